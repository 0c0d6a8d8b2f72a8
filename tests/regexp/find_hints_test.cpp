// The search hints never change results: every small pattern is compiled twice, the
// hints (tail literal, leading literal, literal alternation) are cleared in the second
// object, and both searches must give the same status and records over every subject
// of up to four bytes from {a, b, newline} and some longer random ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "find_util.h"
#include "regexp/char_tests.h"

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

// Each pattern compiled twice, the second copy without hints; both searches must agree
// over every subject. Counts the comparisons and the patterns that had a hint.
void CompareHinted(const std::vector<std::string>& patterns,
                   const std::vector<std::string>& subjects, int* compared, int* hinted) {
    for (const char* opts : {"", "i", "m", "g", "gm"}) {
        for (const std::string& pat : patterns) {
            Compiled with(pat.c_str(), opts);
            Compiled without(pat.c_str(), opts);
            if (with.status != StatusOk) continue;
            ASSERT_EQ(without.status, StatusOk);
            without.p->header.tailLiteral = -1;
            without.p->header.searchHint = 0;
            if (with.p->header.tailLiteral >= 0 || with.p->header.searchHint != 0) ++*hinted;
            for (const std::string& s : subjects) {
                FindResult a = RunFind(with.p, s);
                FindResult b = RunFind(without.p, s);
                ASSERT_EQ(a.status, b.status)
                    << "/" << pat << "/" << opts << " over \"" << s << "\"";
                ASSERT_EQ(a.records, b.records)
                    << "/" << pat << "/" << opts << " over \"" << s << "\"";
                ++*compared;
            }
        }
    }
}

TEST(FindHints, HintedEqualsUnhinted) {
    int compared = 0;
    int hinted = 0;
    CompareHinted(Patterns(), Subjects(), &compared, &hinted);
    EXPECT_GT(hinted, 500);
    EXPECT_GT(compared, 100000);
}

// Plain per-position reference for a single search: every character position from the
// subject start, every top-level alternative, straight through MatchNodes; no window,
// no literal search, no start set, no start mode.
Records ReferenceSingle(RegExpPattern* p, const std::string& subject) {
    const uint8_t* src = reinterpret_cast<const uint8_t*>(subject.data());
    const int32_t len = int32_t(subject.size());
    MatchContext ctx;
    InitMatchContext(&ctx, p, src, len);
    const int32_t n = p->header.nodeCount;
    const uint8_t* pos = src;
    for (int32_t remaining = len; remaining >= 0;) {
        for (int32_t k = -1; k < n; ++k) {
            if (k >= 0 && !(p->nodes[k].kind == NodeAlt && p->nodes[k].a == 0)) continue;
            ctx.node = k + 1;
            ctx.options = k < 0 ? p->header.options : uint32_t(p->nodes[k].b);
            p->captures[0] = CaptureSlot{pos, 0};
            if (k < 0)
                for (int32_t c = 1; c < p->header.captureCount; ++c)
                    p->captures[c] = CaptureSlot{nullptr, -1};
            if (MatchNodes(pos, remaining, &ctx) == 0) {
                Records out;
                for (int32_t c = 0; c < p->header.captureCount; ++c) {
                    const CaptureSlot& slot = p->captures[c];
                    if (slot.length < 0) {
                        out.push_back({-1, -1});
                    } else {
                        out.push_back({int32_t(slot.start - src), slot.length});
                    }
                }
                return out;
            }
        }
        if (remaining == 0) break;
        int32_t step = p->header.format == FormatUtf8 ? CharStep(pos, src + len).length : 1;
        pos += step;
        remaining -= step;
    }
    return {};
}

// Single searches against the plain per-position loop over every subject.
void CompareWithPlainLoop(const std::vector<std::string>& patterns,
                          const std::vector<std::string>& subjects, int* compared) {
    for (const char* opts : {"", "i", "m", "s"}) {
        for (const std::string& pat : patterns) {
            Compiled cp(pat.c_str(), opts);
            if (cp.status != StatusOk) continue;
            for (const std::string& s : subjects) {
                FindResult got = RunFind(cp.p, s, 1000);
                Records want = ReferenceSingle(cp.p, s);
                ASSERT_EQ(got.records, want)
                    << "/" << pat << "/" << opts << " over \"" << s << "\"";
                ++*compared;
            }
        }
    }
}

TEST(FindHints, SingleSearchEqualsPlainLoop) {
    const std::vector<std::string> subjects = Subjects();
    std::vector<std::string> patterns = Patterns();
    for (const char* p : {".*b", ".+\\n", "(?:.*)a", "\\w+b", "[ab]+\\n", "\\p{L}a", "\\X\\n",
                          "a+?b", "[^a]b", "\\sa", "\\Ab", "^b", "(?i)A", "\xC3\xA9|b", "\\xA9"})
        patterns.push_back(p);
    std::vector<std::string> extra = subjects;
    extra.push_back(
        "ab\xC3\xA9"
        "b\n\xA9"
        "a");
    extra.push_back(
        "\xE2\x82\xAC"
        "\na b\tab");
    int compared = 0;
    CompareWithPlainLoop(patterns, extra, &compared);
    EXPECT_GT(compared, 100000);
}

// Option settings inside repeated and lazy groups and inside look-around and atomic
// alternatives, empty option groups with quantifiers and back-references inside their
// own quantified group, each alone and with a tail, in both sweeps; groups without
// back-references also over subjects long enough for more than 32 atomic iterations
// (back-references there backtrack exponentially at every start of the plain loop).
TEST(FindHints, OptionWordsBackReferencesAndLongAtomicRuns) {
    const char* const kGroups[] = {
        "(?:b(?i)a)+",   "(?:a(?i)b)*a", "(?:x(?i))+?[b]", "(?:a(?i))*?b", "(?:(?i)a|b)+?B",
        "(?:a|(?i)b)+A", "(?=a(?i)|)a",  "(?!b(?i)|)A",    "(?>a(?i)|)a",  "(?>b|(?i)|a)+A",
        "(?<=a(?i)|b)A", "(?i:){}A",     "(?i:)*?A",       "(?i:a){0}b",   "(?i:a)??B",
        "(?i:)??ab",     "(?>(a)|.)*b",  "(?>(a)|b)*\\n",  "(?>a|b)*?\\n", "(?>(?>ab){2}|)",
        "(?>a|b)+b",     "(?>(a|b))+\\n"};
    const char* const kBackrefs[] = {"(a*\\1+)a",  "(\\1?\\1b)a", "(a|\\1b)+",
                                     "(\\1*?a)+b", "(a\\1?){2}",  "(b|a\\1)*?a"};
    auto withTails = [](const char* p, std::vector<std::string>* out) {
        out->push_back(p);
        for (const char* tail : {"a", "A", "\\n"}) out->push_back(std::string(p) + tail);
    };
    std::vector<std::string> groups;
    std::vector<std::string> backrefs;
    for (const char* p : kGroups) withTails(p, &groups);
    for (const char* p : kBackrefs) withTails(p, &backrefs);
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
    int compared = 0;
    int hinted = 0;
    CompareHinted(groups, longSubjects, &compared, &hinted);
    CompareWithPlainLoop(groups, longSubjects, &compared);
    CompareHinted(backrefs, subjects, &compared, &hinted);
    CompareWithPlainLoop(backrefs, subjects, &compared);
    EXPECT_GT(hinted, 0);
}

}  // namespace
