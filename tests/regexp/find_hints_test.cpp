// The search hints never change results: every small pattern is compiled twice, the
// hints (tail literal, leading literal, literal alternation) are cleared in the second
// object, and both searches must give the same status and records over every subject
// of up to four bytes from {a, b, newline} and some longer random ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "find_util.h"
#include "reference_search.h"

namespace {

const char* const kAtoms[] = {"a",     "b",      "ab",   "ba",  "\\n", ".",      "a*",
                              "b+",    "a?",     "$",    "^",   "\\b", "(?=ab)", "(?!ab)",
                              "(a|b)", "(?<=a)", "[ab]", "\\z", "A"};

std::vector<std::string> Subjects() {
    std::vector<std::string> out{""};
    const char alphabet[] = {'a', 'b', '\n'};
    for (size_t start = 0, len = 1; len <= 4; ++len) {
        size_t end = out.size();
        for (size_t k = start; k < end; ++k)
            for (char c : alphabet) out.push_back(out[k] + c);
        start = end;
    }
    TestRandom rnd(7);
    for (int k = 0; k < 24; ++k) {
        std::string s;
        size_t len = 5 + rnd.Below(12);
        for (size_t j = 0; j < len; ++j) s += "abA\n"[rnd.Below(4)];
        out.push_back(s);
    }
    return out;
}

std::vector<std::string> Patterns() {
    std::vector<std::string> out;
    const size_t n = sizeof(kAtoms) / sizeof(kAtoms[0]);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(kAtoms[i]);
        for (size_t j = 0; j < n; ++j) out.push_back(std::string(kAtoms[i]) + kAtoms[j]);
    }
    TestRandom rnd(11);
    for (int k = 0; k < 700; ++k)
        out.push_back(std::string(kAtoms[rnd.Below(n)]) + kAtoms[rnd.Below(n)] +
                      kAtoms[rnd.Below(n)]);
    for (int k = 0; k < 150; ++k)
        out.push_back(std::string(kAtoms[rnd.Below(n)]) + kAtoms[rnd.Below(n)] + "|" +
                      kAtoms[rnd.Below(n)]);
    // Literal alternations and literal tails.
    for (const char* p :
         {"a|b", "ab|b", "ba|ab|a", "b|ab", "aa|a", "a\\n|b", "x|y", "a.*b", ".*ab", ".+a", "a+b+",
          "ab+", "a$\\n", "(?=ab)a", "(?!ab)a", "a(?=\\n)\\n", "\\ba", "ab\\b"})
        out.push_back(p);
    return out;
}

TEST(FindHints, HintedEqualsUnhinted) {
    const std::vector<std::string> subjects = Subjects();
    const std::vector<std::string> patterns = Patterns();
    int compared = 0;
    int hinted = 0;
    for (const char* opts : {"", "i", "m", "g", "gm"}) {
        for (const std::string& pat : patterns) {
            TestPattern with(pat.c_str(), opts);
            TestPattern without(pat.c_str(), opts);
            if (with.status != StatusOk) continue;
            ASSERT_EQ(without.status, StatusOk);
            without.p->header.tailLiteral = -1;
            without.p->header.searchHint = 0;
            if (with.p->header.tailLiteral >= 0 || with.p->header.searchHint != 0) ++hinted;
            for (const std::string& s : subjects) {
                FindResult a = RunFind(with.p, s);
                FindResult b = RunFind(without.p, s);
                ASSERT_EQ(a.status, b.status)
                    << "/" << pat << "/" << opts << " over \"" << s << "\"";
                ASSERT_EQ(a.records, b.records)
                    << "/" << pat << "/" << opts << " over \"" << s << "\"";
                ++compared;
            }
        }
    }
    EXPECT_GT(hinted, 500);
    EXPECT_GT(compared, 100000);
}

// The search against the plain loop, status included. The compiler's hints may spare
// attempts that a small budget would cut (the window of the tail literal, the literal
// alternation that needs no matcher): only there may the plain loop alone report the cut.
void ExpectSameAsPlainLoop(RegExpPattern* p, const std::string& s, const std::string& label) {
    const uint8_t* src = reinterpret_cast<const uint8_t*>(s.data());
    FindResult got = RunFind(p, s, 1000);
    ReferenceResult ref = ReferenceFind(p, src, int32_t(s.size()), 1000);
    if (HintsMaySpareCuts(p) && ref.status == StatusMatchLimit && got.status != StatusMatchLimit)
        return;
    ASSERT_EQ(got.status, ref.status) << label << " over \"" << s << "\"";
    ASSERT_EQ(got.records, ToRecords(ref.records.data(), ref.count, src))
        << label << " over \"" << s << "\"";
}

TEST(FindHints, SearchEqualsPlainLoop) {
    const std::vector<std::string> subjects = Subjects();
    std::vector<std::string> patterns = Patterns();
    for (const char* p : {".*b", ".+\\n", "(?:.*)a", "\\w+b", "[ab]+\\n", "\\p{L}a", "\\X\\n",
                          "a+?b", "[^a]b", "\\sa", "\\Ab", "^b", "(?i)A", "\xC3\xA9|b", "\\xA9",
                          "a{0,2}$", "(a{1,3})b", "[ab]{0,2}\\n"})
        patterns.push_back(p);
    std::vector<std::string> extra = subjects;
    extra.push_back(
        "ab\xC3\xA9"
        "b\n\xA9"
        "a");
    extra.push_back(
        "\xE2\x82\xAC"
        "\na b\tab");
    extra.push_back("aaaaab\naaa");
    for (const char* opts : {"", "i", "m", "s", "g", "gm", "gi"}) {
        for (size_t k = 0; k < patterns.size(); ++k) {
            TestPattern cp(patterns[k].c_str(), opts);
            if (cp.status != StatusOk) continue;
            // Small budgets on every fifth pattern: each strategy must give the plain
            // loop's answer at any limit.
            for (int32_t limit : {kDefaultMatchLimit, 1, 3, 9, 40}) {
                if (limit != kDefaultMatchLimit && k % 5 != 0) continue;
                // Byte format (every byte a start position) on every third pattern.
                for (int32_t format : {FormatUtf8, FormatBytes}) {
                    if (format == FormatBytes && k % 3 != 0) continue;
                    ASSERT_EQ(kvosRegExpSetMatchLimit(limit, cp.p), StatusOk);
                    ASSERT_EQ(kvosRegExpSetFormat(format, cp.p), StatusOk);
                    const std::string label = "/" + patterns[k] + "/" + opts + " limit " +
                                              std::to_string(limit) + " format " +
                                              std::to_string(format);
                    for (const std::string& s : extra) {
                        ExpectSameAsPlainLoop(cp.p, s, label);
                        if (::testing::Test::HasFatalFailure()) return;
                    }
                }
            }
        }
    }
}

// Alternations of 2 to 100 literals, whole or inside a group with more pattern after it,
// exact and caseless, single and global, against the plain loop on text over the same
// small alphabet (so that matches, near-matches and overlaps are common).
TEST(FindHints, LiteralAlternationsEqualPlainLoop) {
    TestRandom rnd(31);
    std::vector<std::string> subjects;
    for (int k = 0; k < 24; ++k) {
        std::string s;
        const size_t len = 20 + rnd.Below(60);
        for (size_t j = 0; j < len; ++j) s += "abAB x\n"[rnd.Below(7)];
        subjects.push_back(s);
    }
    for (int32_t count : {2, 3, 5, 8, 17, 30, 64, 65, 100}) {
        std::string words;
        for (int32_t w = 0; w < count; ++w) {
            if (w) words += "|";
            const size_t len = 1 + rnd.Below(count > 20 ? 5 : 3);
            for (size_t j = 0; j < len; ++j) words += "abAB"[rnd.Below(4)];
        }
        const std::string forms[] = {words, "(?:" + words + ")x", "(?i)(?:" + words + ") ?",
                                     "(" + words + ")(b|$)"};
        for (const std::string& pat : forms) {
            for (const char* opts : {"", "i", "g", "gi"}) {
                TestPattern cp(pat.c_str(), opts);
                ASSERT_EQ(cp.status, StatusOk) << pat;
                for (const std::string& s : subjects) {
                    ExpectSameAsPlainLoop(cp.p, s, "/" + pat + "/" + opts);
                    if (::testing::Test::HasFatalFailure()) return;
                }
            }
        }
    }
}

// Literal-led patterns over windows long enough for the prepared scans (one literal by
// its anchor bytes, sets of up to three by one such scan each, larger sets by the nibble
// filter), exact and caseless, single and global, against the plain loop.
TEST(FindHints, LongWindowLiteralsEqualPlainLoop) {
    TestRandom rnd(53);
    const std::string words[] = {"abba", "ab", "baab", "abbaabbaabbaabbaabb", "Ba"};
    std::vector<std::string> subjects;
    for (int k = 0; k < 8; ++k) {
        std::string s;
        const size_t len = 300 + rnd.Below(800);
        while (s.size() < len) {
            if (rnd.Below(4) == 0) {
                s += words[rnd.Below(5)];
            } else {
                s += "abAB x\n"[rnd.Below(k % 2 ? 7 : 3)];
            }
        }
        subjects.push_back(s);
    }
    const char* const patterns[] = {"abba",
                                    "a",
                                    "(?i)abba",
                                    "(?:ab)ba",
                                    "(?:ab|ba)a",
                                    "aab|bba",
                                    "abba|ba|x",
                                    "(?:a|ab)(?:b|ba)",
                                    "abbaabbaabbaabbaabb",
                                    "(?i:ABBAABBAABBAABBA)b",
                                    "(?:ab|Ba|aab|x|b a)b",
                                    "(?:aa|bb|ab|ba|a b|b\n)x"};
    for (const char* pat : patterns) {
        for (const char* opts : {"", "i", "g", "gi"}) {
            TestPattern cp(pat, opts);
            ASSERT_EQ(cp.status, StatusOk) << pat;
            for (const std::string& s : subjects) {
                ExpectSameAsPlainLoop(cp.p, s, std::string("/") + pat + "/" + opts);
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
    }
}

// Groups whose literals join what follows them (alternatives, empty ones, captures,
// option changes inside and around, quantified groups), alone and in sequences of two or
// three pieces, at small budgets and in both formats, against the plain loop.
TEST(FindHints, GroupLiteralsEqualPlainLoop) {
    const char* const kPieces[] = {"(?:ab|a)",  "(a|ab)",  "(?i:Ab)", "(?:x(?i))", "(?:a|)",
                                   "(?:ab)?",   "(?:ab)+", "b",       "c",         "bcd",
                                   "(c|bcd)",   "C",       "y",       "\\xA9",     "\xC3\xA9",
                                   "(?:b|\\w)", "\\b",     "(?-i:b)"};
    const size_t n = sizeof(kPieces) / sizeof(kPieces[0]);
    std::vector<std::string> patterns = {
        "(?:ab|a)bc", "(a|ab)(c|bcd)", "(?i:Ab)C", "(?:x(?i))y", "(?:a|)b", "(?:ab)?c",
        "(?i)(?:ab|c)B", "(?i)(?-i:a)b", "(?-i:b)C",
        // Two choices of alternatives: the first literal occurring is not the match.
        "(?:a|ab)(?:c|bcd)", "(?:ab|a)(?:x|bcd|c)", "x(?:a|ab)y(?:c|bcd)",
        // Deep paths: the walk stops before a failed attempt could outgrow the budget.
        "(?:(?:(?:(?:(?:(?:a|b)c|a)b|c)a|b)c|a)b)(?:a|b)(c)abcabcabcabcabcabcabc",
        "(?:a(?:b(?:c(?:a(?:b(?:c(?:a(?:b)c)a)b)c)a)b)c)abcabcabcabcabcabcabcabcabc"};
    std::string chain;
    for (int k = 0; k < 15; ++k) chain += "a(?:b|c)";
    patterns.push_back(chain);
    TestRandom rnd(41);
    for (int k = 0; k < 160; ++k) {
        std::string p = std::string(kPieces[rnd.Below(n)]) + kPieces[rnd.Below(n)];
        if (k % 2) p += kPieces[rnd.Below(n)];
        patterns.push_back(p);
    }
    std::vector<std::string> subjects = {"aB ab Ab AB bC bc BC", "xabcd abbc aabc abab",
                                         "xY xy XY cb ab"};
    const std::string abc = "abcabcabcabcabcabcabcabcabcabcabc";
    subjects.push_back("ab" + abc + "x" + abc);
    subjects.push_back("cbcab" + abc.substr(0, 25) + "cbacab" + abc.substr(0, 22));
    std::string near;
    for (int k = 0; k < 14; ++k) near += k % 3 ? "ab" : "ac";
    subjects.push_back(near + "x" + near + "ab" + near);
    for (int k = 0; k < 30; ++k) {
        std::string s;
        const size_t len = 4 + rnd.Below(30);
        for (size_t j = 0; j < len; ++j) {
            const size_t c = rnd.Below(12);
            s += c < 11 ? std::string(1, "abcdxyABCYB"[c]) : std::string("\xC3\xA9\xA9");
        }
        subjects.push_back(s);
    }
    for (size_t k = 0; k < patterns.size(); ++k) {
        for (const char* opts : {"", "i", "g"}) {
            TestPattern cp(patterns[k].c_str(), opts);
            if (cp.status != StatusOk) continue;
            for (int32_t limit : {kDefaultMatchLimit, 2, 9, 40, 63, 64, 70}) {
                for (int32_t format : {FormatUtf8, FormatBytes}) {
                    ASSERT_EQ(kvosRegExpSetMatchLimit(limit, cp.p), StatusOk);
                    ASSERT_EQ(kvosRegExpSetFormat(format, cp.p), StatusOk);
                    const std::string label = "/" + patterns[k] + "/" + opts + " limit " +
                                              std::to_string(limit) + " format " +
                                              std::to_string(format);
                    for (const std::string& s : subjects) {
                        ExpectSameAsPlainLoop(cp.p, s, label);
                        if (::testing::Test::HasFatalFailure()) return;
                    }
                }
            }
        }
    }
}

// The three cases where a window cut at the tail literal would see a false subject end.
TEST(FindHints, WindowDoesNotCutLookAheadOrEndAssertions) {
    struct {
        const char* pattern;
        const char* subject;
        Records want;
    } cases[] = {
        {"(?=ab)a", "xab", {{1, 1}}},
        {"(?!ab)a", "ab", {}},
        {"a$\n", "a\nb", {}},
        {"(?=a\nb)a\n", "a\nb", {{0, 2}}},
    };
    for (const auto& c : cases) {
        TestPattern cp(c.pattern, "");
        ASSERT_EQ(cp.status, StatusOk);
        EXPECT_GE(cp.p->header.tailLiteral, 0) << c.pattern;
        EXPECT_EQ(RunFind(cp.p, c.subject).records, c.want) << c.pattern;
    }
}

// Option settings inside repeated and lazy groups and inside look-around and atomic
// alternatives, empty option groups with quantifiers and back-references inside their
// own quantified group, each alone and with a tail, hinted against unhinted and against
// the plain loop; the groups without back-references also over subjects long enough for
// more than 32 atomic iterations (back-references backtrack exponentially there at every
// start of the plain loop).
TEST(FindHints, OptionWordsBackReferencesAndLongAtomicRuns) {
    const char* const kGroups[] = {
        "(?:b(?i)a)+",   "(?:a(?i)b)*a", "(?:x(?i))+?[b]", "(?:a(?i))*?b", "(?:(?i)a|b)+?B",
        "(?:a|(?i)b)+A", "(?=a(?i)|)a",  "(?!b(?i)|)A",    "(?>a(?i)|)a",  "(?>b|(?i)|a)+A",
        "(?<=a(?i)|b)A", "(?i:){}A",     "(?i:)*?A",       "(?i:a){0}b",   "(?i:a)??B",
        "(?i:)??ab",     "(?>(a)|.)*b",  "(?>(a)|b)*\\n",  "(?>a|b)*?\\n", "(?>(?>ab){2}|)",
        "(?>a|b)+b",     "(?>(a|b))+\\n"};
    const char* const kBackrefs[] = {"(a*\\1+)a",  "(\\1?\\1b)a", "(a|\\1b)+",
                                     "(\\1*?a)+b", "(a\\1?){2}",  "(b|a\\1)*?a"};
    const std::vector<std::string> subjects = Subjects();
    std::vector<std::string> longSubjects = subjects;
    longSubjects.push_back(std::string(37, 'a') + "\n");
    longSubjects.push_back("b" + std::string(40, 'a') + "b");
    TestRandom rnd(5);
    for (int k = 0; k < 4; ++k) {
        std::string s;
        const size_t len = 40 + rnd.Below(30);
        for (size_t j = 0; j < len; ++j) s += "aabA\n"[rnd.Below(5)];
        longSubjects.push_back(s);
    }
    auto sweep = [](const char* base, const std::vector<std::string>& over) {
        for (const char* tail : {"", "a", "A", "\\n"}) {
            const std::string pat = std::string(base) + tail;
            for (const char* opts : {"", "i", "g"}) {
                TestPattern with(pat.c_str(), opts);
                TestPattern without(pat.c_str(), opts);
                ASSERT_EQ(with.status, StatusOk) << pat;
                without.p->header.tailLiteral = -1;
                without.p->header.searchHint = 0;
                const std::string label = "/" + pat + "/" + opts;
                for (const std::string& s : over) {
                    FindResult a = RunFind(with.p, s);
                    FindResult b = RunFind(without.p, s);
                    ASSERT_EQ(a.status, b.status) << label << " over \"" << s << "\"";
                    ASSERT_EQ(a.records, b.records) << label << " over \"" << s << "\"";
                    ExpectSameAsPlainLoop(with.p, s, label);
                    if (::testing::Test::HasFatalFailure()) return;
                }
            }
        }
    };
    for (const char* p : kGroups) {
        sweep(p, longSubjects);
        if (HasFatalFailure()) return;
    }
    for (const char* p : kBackrefs) {
        sweep(p, subjects);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
