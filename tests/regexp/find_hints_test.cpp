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

TEST(FindHints, HintedEqualsUnhinted) {
    const std::vector<std::string> subjects = Subjects();
    const std::vector<std::string> patterns = Patterns();
    int compared = 0;
    int hinted = 0;
    for (const char* opts : {"", "i", "m", "g", "gm"}) {
        for (const std::string& pat : patterns) {
            Compiled with(pat.c_str(), opts);
            Compiled without(pat.c_str(), opts);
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
    for (const char* opts : {"", "i", "m", "s"}) {
        for (const std::string& pat : patterns) {
            Compiled cp(pat.c_str(), opts);
            if (cp.status != StatusOk) continue;
            for (const std::string& s : extra) {
                FindResult got = RunFind(cp.p, s, 1000);
                Records want = ReferenceSingle(cp.p, s);
                ASSERT_EQ(got.records, want)
                    << "/" << pat << "/" << opts << " over \"" << s << "\"";
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 100000);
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
        Compiled cp(c.pattern, "");
        ASSERT_EQ(cp.status, StatusOk);
        EXPECT_GE(cp.p->header.tailLiteral, 0) << c.pattern;
        EXPECT_EQ(RunFind(cp.p, c.subject).records, c.want) << c.pattern;
    }
}

}  // namespace
