// Tests of the kvo tool, run as a user runs it: each subcommand on small files against
// literal expected output and exit codes, the bad-input messages, and, where the
// answers agree by definition, comparisons with grep -F/-E, sed, iconv and tr on the
// same generated input (skipped when those programs are missing).
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <fstream>
#include <random>
#include <sstream>

#include "cli/run_tool.h"

namespace {

class Tool : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kvo-cli-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { RunProgram({"rm", "-rf", dir_}, ""); }

    std::string Write(const std::string& name, const std::string& data) {
        std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << data;
        return path;
    }
    std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // kvo with the arguments; `input` becomes its standard input.
    RunResult Kvo(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), KVO_TOOL);
        return RunProgram(args, Write(".stdin", input));
    }
    // Another program over a file (for the comparisons); C locale.
    RunResult Other(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), {"env", "LC_ALL=C"});
        return RunProgram(args, Write(".stdin", input));
    }

    std::string dir_;
};

struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string out;
    int code;
};

void RunTable(Tool* t, const std::vector<Case>& cases,
              const std::function<RunResult(const Case&)>& run) {
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += "'" + a + "' ";
        RunResult r = run(c);
        EXPECT_EQ(r.out, c.out) << shown << "stderr: " << r.err;
        EXPECT_EQ(r.code, c.code) << shown << "stderr: " << r.err;
    }
    (void)t;
}

TEST_F(Tool, GrepSelectsLines) {
    const std::vector<Case> cases = {
        {{"hello"}, "hello world\nfoo\nHello\n", "hello world\n", 0},
        {{"nothing"}, "hello\n", "", 1},
        {{"-i", "hello"}, "hello world\nfoo\nHello\n", "hello world\nHello\n", 0},
        {{"-n", "o"}, "a\nfoo\nb\nbo\n", "2:foo\n4:bo\n", 0},
        {{"-c", "o"}, "a\nfoo\nb\nbo\n", "2\n", 0},
        {{"-c", "z"}, "a\n", "0\n", 1},
        {{"-v", "o"}, "a\nfoo\nb\nbo\n", "a\nb\n", 0},
        {{"-vc", "o"}, "a\nfoo\nb\nbo", "2\n", 0},
        {{"-o", "l+"}, "hello world\nx\n", "ll\nl\n", 0},
        {{"-o", "x*"}, "axxb\nc\n", "xx\n", 0},  // empty matches print nothing
        {{"-on", "[0-9]+"}, "a1b22\n\n333\n", "1:1\n1:22\n3:333\n", 0},
        {{"-w", "ab"}, "abc\nab-c\nxab\n ab\n", "ab-c\n ab\n", 0},
        {{"-w", "a.*"}, "ab cd_\n", "ab cd_\n", 0},  // the longest word-bounded match
        {{"-i", "-w", "ab"}, "AB\nxAb\naB-c\n", "AB\naB-c\n", 0},
        {{"-i", "-o", "-F", "a.C"}, "xA.cA.C\nabc\n", "A.c\nA.C\n", 0},
        {{"-F", "a.c"}, "abc\na.c\n", "a.c\n", 0},
        {{"-F", "-w", "a+"}, "a+b\nxa+\n(a+)\na+ b\n", "(a+)\na+ b\n", 0},
        {{"-e", "foo", "-e", "^b"}, "foo\nbar\nabc\n", "foo\nbar\n", 0},
        {{"-F", "x\ny"}, "ax\nb\nyy\n", "ax\nyy\n", 0},  // one pattern per line
        // Patterns that refer to their own groups are searched as a pattern set.
        {{"-e", "(a)\\1", "-e", "(b)\\1"}, "aa\nbb\nab\nba\n", "aa\nbb\n", 0},
        {{"-o", "-e", "(a)\\1", "-e", "(b)\\1+"}, "xaabbbx\nab\n", "aa\nbbb\n", 0},
        {{"-c", "-e", "^$", "-e", "(a)\\1"}, "\naa\nab\n", "2\n", 0},
        {{"-w", "-v", "-e", "(a)\\1", "-e", "b"}, "aax\naa b\nc\n", "aax\nc\n", 0},
        {{"-O", "x", "a b  # a comment"}, "ab\na b\n", "ab\n", 0},
        {{""}, "a\n\nb\n", "a\n\nb\n", 0},
        {{"-c", "^$"}, "a\n\nb\n", "1\n", 0},
        {{"-c", "$"}, "a\nb\n", "2\n", 0},
        {{"b$"}, "ab\nba\nb", "ab\nb\n", 0},  // the last line has no newline
        {{"^b"}, "ab\nba\n", "ba\n", 0},
        {{"-e", "^b", "-O", "m"}, "ab\nba\n", "ba\n", 0},
        // Patterns that could match across a newline select each line on its own.
        {{"a\\sb"}, "a\nb\na b\n", "a b\n", 0},
        {{"x\\s*$"}, "x \n\ny\n", "x \n", 0},
        {{"-O", "s", "a.b"}, "a\nb\naxb\n", "axb\n", 0},
        {{"-c", "[^a]"}, "a\naa\nab\n", "1\n", 0},
        // Look-around, anchors of the subject and atomic groups see the line alone.
        {{"a(?!\\n)"}, "a\nb\n", "a\n", 0},
        {{"\\Aa"}, "a\nba\nab\n", "a\nab\n", 0},
        {{"a\\z"}, "ba\nab\n", "ba\n", 0},
        {{"(?<!x)b"}, "x\nb\nxb\n", "b\n", 0},
        {{"(?>a\\s*)$"}, "a\nx\n", "a\n", 0},
        {{"a(?=b)"}, "a\nb\nab\n", "ab\n", 0},
        // Matches start at any byte by default, only at characters in UTF-8 mode.
        {{"-c", "\\xa9"}, "\xc3\xa9\n", "1\n", 0},
        {{"-c", "-U", "\\xa9"}, "\xc3\xa9\n", "0\n", 1},
        {{"-c", "-U", "^.$"}, "\xc3\xa9\n", "1\n", 0},
        {{"-c", "-F", "\xa9"}, "\xc3\xa9\n", "1\n", 0},
        {{"-c", "-U", "-F", "\xa9"}, "\xc3\xa9\n", "0\n", 1},
        // Matches over a newline inside many-line windows: the next line is searched
        // again from its start.
        {{"-c", "x[^a]*x"}, "x-x a x\nbxcxb a\nc\n", "2\n", 0},
    };
    RunTable(this, cases, [&](const Case& c) {
        std::vector<std::string> args = {"grep"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        return Kvo(args, c.input);
    });
}

TEST_F(Tool, GrepFilesDirectoriesAndNames) {
    Write("a.txt", "one\ntwo\n");
    Write("b.txt", "three\n");
    mkdir((dir_ + "/sub").c_str(), 0755);
    Write("sub/c.txt", "two too\n");
    const std::string a = dir_ + "/a.txt", b = dir_ + "/b.txt";
    const std::vector<Case> cases = {
        {{"t", a, b}, "", a + ":two\n" + b + ":three\n", 0},
        {{"-h", "t", a, b}, "", "two\nthree\n", 0},
        {{"-H", "t", a}, "", a + ":two\n", 0},
        {{"-c", "t", a, b}, "", a + ":1\n" + b + ":1\n", 0},
        {{"-l", "o", a, b, "-"}, "no\n", a + "\n(standard input)\n", 0},
        {{"-r", "two", dir_}, "", dir_ + "/a.txt:two\n" + dir_ + "/sub/c.txt:two too\n", 0},
        {{"-q", "t", a, b}, "", "", 0},
        {{"-q", "zz", a}, "", "", 1},
    };
    RunTable(this, cases, [&](const Case& c) {
        std::vector<std::string> args = {"grep"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        return Kvo(args, c.input);
    });
}

TEST_F(Tool, GrepBadInput) {
    const std::string a = Write("a.txt", "one\n");
    // A missing file and a directory: a message each, the other file still searched, 2.
    RunResult r = Kvo({"grep", "one", dir_ + "/missing", a, dir_});
    EXPECT_EQ(r.out, a + ":one\n");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("missing: No such file or directory"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(dir_ + ": is a directory"), std::string::npos) << r.err;
    // -s keeps quiet about them but the exit code still says so.
    r = Kvo({"grep", "-s", "one", dir_ + "/missing", a});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 2);

    // A file that opens but fails to read.
    r = Kvo({"grep", "x", "/proc/self/mem"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("/proc/self/mem: Input/output error"), std::string::npos) << r.err;

    // An unreadable file (root reads everything: then the check says nothing).
    const std::string locked = Write("locked.txt", "one\n");
    chmod(locked.c_str(), 0);
    if (access(locked.c_str(), R_OK) != 0) {
        r = Kvo({"grep", "one", locked});
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    }

    // A bad pattern: the status and a caret under the error offset.
    r = Kvo({"grep", "ab)c", a});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("StatusBadSyntax"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(-186)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\n  ab)c\n    ^ (byte 2)\n"), std::string::npos) << r.err;
    r = Kvo({"grep", "-e", "ok", "-e", "x{3,1}", a});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("StatusBadQuantifier"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\n  x{3,1}\n"), std::string::npos) << r.err;
    r = Kvo({"grep", "-O", "q", "a", a});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("StatusBadOption"), std::string::npos) << r.err;

    // Bad options and missing arguments.
    for (std::vector<std::string> args : {std::vector<std::string>{"grep", "-Z", "a"},
                                          {"grep", "--nope", "a"},
                                          {"grep", "-e"},
                                          {"grep"},
                                          {"grep", "-j", "0", "a"},
                                          {"grep", "--color=sometimes", "a"}}) {
        r = Kvo(args);
        EXPECT_EQ(r.code, 2) << args[1];
        EXPECT_EQ(r.out, "") << args[1];
        EXPECT_EQ(r.err.rfind("kvo grep: ", 0), 0u) << r.err;
    }

    // Binary input: one line saying so; -a searches it as text; -c still counts.
    const std::string bin = Write("bin", std::string("a\0b\nab\n", 7));
    r = Kvo({"grep", "a", bin});
    EXPECT_EQ(r.out, "Binary file " + bin + " matches\n");
    EXPECT_EQ(r.code, 0);
    r = Kvo({"grep", "-a", "b$", bin});
    EXPECT_EQ(r.out, std::string("a\0b\nab\n", 7));
    r = Kvo({"grep", "-c", "a", bin});
    EXPECT_EQ(r.out, "2\n");

    // Invalid UTF-8 in UTF-8 mode: the lines before it are searched, then the message
    // gives the byte offset and the line.
    const std::string bad = Write("bad", "ok\nfine\nno \xff here\nok again\n");
    r = Kvo({"grep", "-U", "o", bad});
    EXPECT_EQ(r.out, "ok\n");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("invalid UTF-8 at byte 11 (line 3)"), std::string::npos) << r.err;
    // The same in a later window, with the count of the lines before it.
    std::string lines;
    for (int i = 0; i < 400000; ++i) lines += "abcd\n";
    r = Kvo({"grep", "-U", "-c", "a", Write("late", lines + "\xff\n")});
    EXPECT_EQ(r.out, "400000\n");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("invalid UTF-8 at byte 2000000 (line 400001)"), std::string::npos)
        << r.err;
    // Without UTF-8 mode those are ordinary bytes.
    r = Kvo({"grep", "-c", "o", bad});
    EXPECT_EQ(r.out, "3\n");
}

TEST_F(Tool, GrepColour) {
    RunResult r = Kvo({"grep", "--color=always", "-n", "o", "-H", "-"}, "foo\nbar\n");
    const std::string m = "\33[01;31m\33[K", e = "\33[m\33[K";
    EXPECT_EQ(r.out, "\33[35m\33[K(standard input)" + e + "\33[36m\33[K:" + e + "\33[32m\33[K1" +
                         e + "\33[36m\33[K:" + e + "f" + m + "o" + e + m + "o" + e + "\n");
    // Not a terminal: auto means no colour.
    r = Kvo({"grep", "--color=auto", "o"}, "foo\n");
    EXPECT_EQ(r.out, "foo\n");
}

// Random lines over a small alphabet make matches, near-matches and long lines common.
std::string RandomLines(size_t bytes, unsigned seed, size_t longLine = 0) {
    std::mt19937 gen(seed);
    const char alphabet[] = "abcab c-x\n";
    std::string text;
    while (text.size() < bytes) {
        text += alphabet[gen() % (sizeof alphabet - 1)];
        if (longLine && text.size() == bytes / 3) text += std::string(longLine, 'b') + "abc\n";
    }
    return text + "\n";
}

TEST_F(Tool, GrepAgreesWithGnuGrep) {
    if (!HaveProgram("grep")) GTEST_SKIP() << "grep not installed";
    // Several windows and a line longer than one read (the window grows for it).
    const std::string text = RandomLines(3 << 19, 7, 1500000);
    const std::string file = Write("text", text);
    const std::vector<std::vector<std::string>> runs = {
        {"-E", "abc"},
        {"-E", "-c", "a+b"},
        {"-E", "-n", "^c.a"},
        {"-E", "-v", "b"},
        {"-E", "-c", "(ab|ba)c$"},
        {"-E", "-o", "c[ab]+x"},
        {"-E", "-i", "AXC"},
        {"-E", "-w", "-c", "ab"},
        {"-E", "-c", "^$"},
        {"-F", "-c", "a-x"},
        {"-F", "-n", "-e", "cc", "-e", "xb"},
        {"-E", "-c", "x[^a]*x"},
    };
    for (const std::vector<std::string>& run : runs) {
        std::vector<std::string> ours = {"grep"}, theirs = {"grep"};
        for (const std::string& a : run)
            if (a != "-E") ours.push_back(a);
        theirs.insert(theirs.end(), run.begin(), run.end());
        ours.push_back(file);
        theirs.push_back(file);
        RunResult mine = Kvo(ours), ref = Other(theirs);
        EXPECT_EQ(mine.code, ref.code) << run.back() << mine.err;
        EXPECT_TRUE(mine.out == ref.out)
            << run.back() << ": " << mine.out.size() << " bytes vs " << ref.out.size();
    }
}

TEST_F(Tool, GrepThreadsKeepFileOrder) {
    std::vector<std::string> args = {"grep", "-n", "abc"};
    for (int k = 0; k < 30; ++k)
        args.push_back(Write("f" + std::to_string(100 + k), RandomLines(40000 + 3000 * k, k)));
    RunResult one = Kvo([&] {
        std::vector<std::string> a = args;
        a.insert(a.begin() + 1, {"-j", "1"});
        return a;
    }());
    RunResult many = Kvo([&] {
        std::vector<std::string> a = args;
        a.insert(a.begin() + 1, {"-j", "8"});
        return a;
    }());
    EXPECT_EQ(one.code, 0);
    EXPECT_EQ(many.code, 0);
    EXPECT_GT(one.out.size(), 1000u);
    EXPECT_TRUE(one.out == many.out);
    if (HaveProgram("grep")) {
        std::vector<std::string> theirs = args;
        RunResult ref = Other(theirs);
        EXPECT_TRUE(ref.out == many.out);
    }
}

TEST_F(Tool, Replace) {
    const std::vector<Case> cases = {
        {{"b", "X"}, "abc\nabc\n", "aXc\nabc\n", 0},
        {{"-g", "b", "X"}, "abc\nabc\n", "aXc\naXc\n", 0},
        {{"-g", "a", "<$&>"}, "aba", "<a>b<a>", 0},
        {{"-g", "(\\w+)@(\\w+)", "$2 at $1"},
         "me@here, you@there\n",
         "here at me, there at you\n",
         0},
        {{"-g", "(a)|(b)", "[$1$2]"}, "abc", "[a][b]c", 0},  // a group that took no part: ""
        {{"-g", "x*", "-"}, "ab", "-a-b-", 0},
        {{"-g", "o", ""}, "foo\n", "f\n", 0},
        {{"-g", "-i", "A", "<$&>"}, "aA\n", "<a><A>\n", 0},
        {{"-g", "(a)", "$1\\1"}, "ab", "a1b", 0},  // a backslash ends a reference
        {{"-F", "-g", "a.", "!"}, "a.ab\n", "!ab\n", 0},
        {{"z", "y"}, "abc\n", "abc\n", 1},
        {{"-g", "^", ">"}, "a\nb\n", ">a\nb\n", 0},
    };
    RunTable(this, cases, [&](const Case& c) {
        std::vector<std::string> args = {"replace"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        return Kvo(args, c.input);
    });
    RunResult r = Kvo({"replace", "a", "$x"}, "a");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("StatusBadReference"), std::string::npos) << r.err;
    r = Kvo({"replace", "a"}, "a");
    EXPECT_EQ(r.code, 2);
}

TEST_F(Tool, ReplaceStreamsLargeInputLikeSed) {
    if (!HaveProgram("sed")) GTEST_SKIP() << "sed not installed";
    // Each match grows twenty-fold: the output outruns every destination size, and
    // many windows each need several resumed calls.
    const std::string file = Write("text", RandomLines(3 << 20, 11));
    RunResult mine = Kvo({"replace", "-g", "a(b|c)", "<<<<$1$1$1$1$1$1$1$1$1$1>>>>", file});
    RunResult ref = Other({"sed", "-E", "s/a(b|c)/<<<<\\1\\1\\1\\1\\1\\1\\1\\1\\1\\1>>>>/g", file});
    EXPECT_EQ(mine.code, 0) << mine.err;
    EXPECT_TRUE(mine.out == ref.out) << mine.out.size() << " vs " << ref.out.size();
    // Without -g only the first match of the whole input changes.
    mine = Kvo({"replace", "c-", "C", file});
    std::string expect = Read(file);
    expect.replace(expect.find("c-"), 2, "C");
    EXPECT_TRUE(mine.out == expect);
}

// Text with one- to four-byte characters.
std::string MixedUtf8(size_t bytes, unsigned seed) {
    std::mt19937 gen(seed);
    const char* pieces[] = {"a",
                            "z ",
                            "\n",
                            "\xc3\xa9",
                            "\xce\xa9",
                            "\xe2\x82\xac",
                            "\xe4\xb8\xad",
                            "\xf0\x9f\x98\x80",
                            "\xf4\x8f\xbf\xbf"};
    std::string text;
    while (text.size() < bytes) text += pieces[gen() % 9];
    return text;
}

TEST_F(Tool, ConvertAgreesWithIconv) {
    if (!HaveProgram("iconv")) GTEST_SKIP() << "iconv not installed";
    // Several windows, so characters and surrogate pairs fall across their edges.
    const std::string utf8 = Write("utf8", MixedUtf8((2 << 20) + 12345, 3));
    for (const char* enc : {"utf16le", "utf16be"}) {
        const std::string iconvName = enc == std::string("utf16le") ? "UTF-16LE" : "UTF-16BE";
        RunResult mine = Kvo({"convert", "-t", enc, utf8});
        RunResult ref = Other({"iconv", "-f", "UTF-8", "-t", iconvName, utf8});
        EXPECT_EQ(mine.code, 0) << mine.err;
        EXPECT_EQ(mine.err, "");
        ASSERT_TRUE(mine.out == ref.out) << enc;
        const std::string wide = Write(std::string("wide-") + enc, ref.out);
        RunResult back = Kvo({"convert", "-f", enc, wide});
        EXPECT_EQ(back.code, 0) << back.err;
        EXPECT_TRUE(back.out == Read(utf8)) << enc;
        RunResult swapped = Kvo({"convert", "-f", enc, "-t",
                                 enc == std::string("utf16le") ? "utf16be" : "utf16le", wide});
        RunResult refSwap = Other({"iconv", "-f", iconvName, "-t",
                                   iconvName == "UTF-16LE" ? "UTF-16BE" : "UTF-16LE", wide});
        EXPECT_TRUE(swapped.out == refSwap.out) << enc;
    }
}

TEST_F(Tool, ConvertFallbacksAreCounted) {
    struct Fallback {
        std::vector<std::string> args;
        std::string input, out, err;
        int code;
    };
    const std::vector<Fallback> cases = {
        // A stray byte, an overlong form (its lead and its continuation) and FE.
        {{"-t", "utf16le"},
         "a\xff\xc0\x80\xfe",
         std::string("a\0\xff\0\xc0\0\x80\0\xfe\0", 10),
         "4 bytes were not valid UTF-8",
         0},
        // A sequence cut off by the end of the input: each byte stands for itself.
        {{"-t", "utf16be"}, "a\xe2\x82", std::string("\0a\0\xe2\0\x82", 6), "2 bytes", 0},
        // An unpaired surrogate is encoded on its own.
        {{"-f", "utf16le"},
         std::string("\x3d\xd8"
                     "A\0",
                     4),
         "\xed\xa0\xbd"
         "A",
         "2 bytes",
         0},
        // Half a unit at the end is said, not dropped silently.
        {{"-f", "utf16le"}, std::string("A\0B", 3), "A", "middle of a UTF-16 unit", 2},
        {{"-f", "latin1"}, "", "", "unknown encoding", 2},
        {{"-f", "utf8", "-t", "utf-8"}, "", "", "the same", 2},
    };
    for (const Fallback& c : cases) {
        std::vector<std::string> args = {"convert"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = Kvo(args, c.input);
        EXPECT_TRUE(r.out == c.out) << c.err;
        EXPECT_EQ(r.code, c.code) << c.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

TEST_F(Tool, CaseHashTrimFind) {
    const std::vector<Case> cases = {
        {{"case", "upper"}, "abc \xc3\xa9 xyz\n", "ABC \xc3\xa9 XYZ\n", 0},
        {{"case", "lower"}, "ABC \xc3\x89\n", "abc \xc3\x89\n", 0},
        {{"case", "upper", "-u"},
         "h\xc3\xa9llo \xc3\xbf \xce\xb1\n",
         "H\xc3\x89LLO \xc5\xb8 \xce\x91\n",
         0},
        {{"case", "lower", "--unicode"}, "\xc3\x89\xce\xa9Z\n", "\xc3\xa9\xcf\x89z\n", 0},
        {{"hash"}, "abc", "291\n", 0},
        {{"hash", "-a", "sj2"}, "abc", "96354\n", 0},
        {{"hash", "-a", "mscs"}, std::string("ab\0cd", 5), "5860902\n", 0},
        {{"hash", "-a", "mscs"}, "", "5381\n", 0},
        {{"hash", "-l", "-a", "sj2"}, "abc\n\nabc", "96354\n0\n96354\n", 0},
        {{"trim"}, "  ab  \n\txy\t\nz", "ab\nxy\nz", 0},
        {{"trim", "--start"}, "  ab  \n", "ab  \n", 0},
        {{"trim", "--end", "-s", "xy"}, "xyaxy\n", "xya\n", 0},
        {{"trim", "-s", "xy"}, "xyaxy\nxxyy\n", "a\n\n", 0},
        {{"trim", "-s", "\\x2c"}, ",,a,\n", "a\n", 0},
        {{"find", "aa"}, "aaaa\n", "0\n1\n2\n", 0},
        {{"find", "zz"}, "aaaa\n", "", 1},
        {{"find", "-e", "(a)(x)?"}, "ba\nca\n", "1 1 1 1 -\n4 1 4 1 -\n", 0},
        {{"find", "-e", "x*"}, "a\n\n", "0 0\n1 0\n2 0\n", 0},
        {{"find", "-i", "-e", "B+"}, "abbB\n", "1 3\n", 0},
    };
    RunTable(this, cases, [&](const Case& c) { return Kvo(c.args, c.input); });
    for (std::vector<std::string> args : {std::vector<std::string>{"case", "title"},
                                          {"hash", "-a", "md5"},
                                          {"trim", "-s", "\\q"},
                                          {"find"},
                                          {"find", ""},
                                          {"find", "-e", "("}}) {
        RunResult r = Kvo(args);
        EXPECT_EQ(r.code, 2) << args[0] << " " << args.back();
        EXPECT_EQ(r.err.rfind("kvo " + args[0] + ": ", 0), 0u) << r.err;
    }
}

TEST_F(Tool, CaseAgreesWithTr) {
    if (!HaveProgram("tr")) GTEST_SKIP() << "tr not installed";
    std::string bytes;
    std::mt19937 gen(5);
    for (int i = 0; i < (3 << 20) / 2; ++i) bytes += (char)(gen() & 0xFF);
    const std::string file = Write("bytes", bytes);
    RunResult mine = Kvo({"case", "upper", file}), ref = Other({"tr", "a-z", "A-Z"}, bytes);
    EXPECT_TRUE(mine.out == ref.out);
    mine = Kvo({"case", "lower", file}), ref = Other({"tr", "A-Z", "a-z"}, bytes);
    EXPECT_TRUE(mine.out == ref.out);
}

// Plain formulas, for the hash of a file larger than one window.
TEST_F(Tool, HashOfManyWindows) {
    std::string text = RandomLines((5 << 20) / 2, 9);
    uint32_t shift = 0, sj2 = 0;
    for (unsigned char c : text) shift = (shift << 1) ^ c, sj2 = sj2 * 31 + c;
    const std::string file = Write("text", text);
    EXPECT_EQ(Kvo({"hash", file}).out, std::to_string(shift) + "\n");
    EXPECT_EQ(Kvo({"hash", "-a", "sj2", file}).out, std::to_string(sj2) + "\n");
    RunResult two = Kvo({"hash", "-a", "sj2", file, "-"}, "abc");
    EXPECT_EQ(two.out, std::to_string(sj2) + "  " + file + "\n96354  (standard input)\n");
}

TEST_F(Tool, FindAcrossWindows) {
    // Occurrences at, before and across the edges of the 1 MiB reads.
    std::string text(3 << 20, '.');
    const size_t at[] = {0, (1 << 20) - 3, (1 << 20) + 1, (2 << 20) - 1, (3 << 20) - 4};
    std::string expect;
    for (size_t p : at) text.replace(p, 4, "NEED"), expect += std::to_string(p) + "\n";
    const std::string file = Write("text", text);
    RunResult r = Kvo({"find", "NEED", file});
    EXPECT_EQ(r.out, expect);
    EXPECT_EQ(r.code, 0);
}

TEST_F(Tool, ManyMatchesInOneLine) {
    // More matches than one call's records: every one is listed, in order, once.
    const std::string line = std::string(10000, 'a') + "b\n";
    std::string offsets, groups, parts;
    for (int i = 0; i < 10000; ++i) {
        offsets += std::to_string(i) + " 1\n";
        groups += std::to_string(i) + (i == 9999 ? " 2 " : " 1 ") + std::to_string(i) + " 1 " +
                  (i == 9999 ? "10000 1" : "-") + "\n";
        parts += "a\n";
    }
    RunResult r = Kvo({"find", "-e", "a"}, line);
    EXPECT_TRUE(r.out == offsets) << r.out.size() << " bytes; " << r.err;
    r = Kvo({"find", "-e", "(a)(b)?"}, line);
    EXPECT_TRUE(r.out == groups) << r.out.size() << " bytes; " << r.err;
    r = Kvo({"grep", "-o", "a"}, line);
    EXPECT_TRUE(r.out == parts) << r.out.size() << " bytes; " << r.err;
}

TEST_F(Tool, MissingInputIsAnErrorForEveryCommand) {
    const std::string missing = dir_ + "/missing";
    for (std::vector<std::string> args : {std::vector<std::string>{"replace", "a", "b"},
                                          {"convert"},
                                          {"case", "upper"},
                                          {"hash"},
                                          {"trim"},
                                          {"find", "a"},
                                          {"find", "-e", "a"}}) {
        args.push_back(missing);
        RunResult r = Kvo(args);
        EXPECT_EQ(r.code, 2) << args[0];
        EXPECT_EQ(r.err, "kvo " + args[0] + ": " + missing + ": No such file or directory\n");
    }
}

TEST_F(Tool, PipedInputLikeFiles) {
    // A pipe hands out windows of whatever has arrived; the answers stay those of a file.
    const std::string file = Write("text", RandomLines(3 << 20, 13, 700000));
    for (std::vector<std::string> args : {std::vector<std::string>{"grep", "-n", "c-x"},
                                          {"grep", "-c", "-i", "ABC"},
                                          {"find", "bb"},
                                          {"convert"},
                                          {"replace", "-g", "b+", "<$&>"}}) {
        std::string line = std::string("cat ") + file + " | " + KVO_TOOL;
        for (const std::string& a : args) line += " '" + a + "'";
        RunResult piped = RunProgram({"sh", "-c", line}, "");
        args.push_back(file);
        RunResult direct = Kvo(args);
        EXPECT_EQ(piped.code, direct.code) << args[0];
        EXPECT_TRUE(piped.out == direct.out) << args[0] << " " << args[1];
    }
}

TEST_F(Tool, HelpVersionAndCommands) {
    RunResult r = Kvo({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("grep"), std::string::npos);
    for (const char* sub : {"grep", "replace", "convert", "case", "hash", "trim", "find"}) {
        r = Kvo({sub, "--help"}, "never read");
        EXPECT_EQ(r.code, 0) << sub;
        EXPECT_EQ(r.out.rfind("usage: kvo " + std::string(sub), 0), 0u) << sub;
    }
    r = Kvo({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("8.2.3 (r48108)"), std::string::npos) << r.out;
    r = Kvo({"frobnicate"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("unknown command 'frobnicate'"), std::string::npos);
    r = Kvo({});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
}

}  // namespace
