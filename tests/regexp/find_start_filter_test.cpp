// The start filters (leading run inside a group, required literal after leading units or
// at the start, the vector start-set skip, ASCII unit bits of repetitions, the first-character
// test, the strategy choice put off or made at once) never change results:
// single and global searches against a plain per-position loop over MatchNodes, on subjects mixing
// the literal's bytes, separators, multi-byte characters, stray continuation bytes and newlines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "find_util.h"
#include "reference_search.h"
#include "regexp/search_plan.h"
#include "regexp/start_filter.h"

namespace {

// The plain loop's records for the subject s (capacity 1000).
FindResult Reference(RegExpPattern* p, const std::string& s) {
    const uint8_t* src = reinterpret_cast<const uint8_t*>(s.data());
    ReferenceResult r = ReferenceFind(p, src, int32_t(s.size()), 1000);
    return {r.status, ToRecords(r.records.data(), r.count, src)};
}

std::vector<std::string> Subjects() {
    // Pieces: the literals' bytes in both cases, word and space bytes, separators, a
    // two-byte character, a stray continuation byte, newline.
    const char* const pieces[] = {"a",        "b",    "x",  "@",   " ",  "-", "A", "X",
                                  "\xC3\xA9", "\xA9", "\n", "ing", "ab", "_", "."};
    const uint32_t n = sizeof(pieces) / sizeof(pieces[0]);
    std::vector<std::string> out{"", "@", "a@b", "ab@x", "x@", "ing", "sing", "a-b@x"};
    TestRandom rnd(23);
    for (int k = 0; k < 160; ++k) {
        std::string s;
        size_t count = 1 + rnd.Below(14);
        for (size_t j = 0; j < count; ++j) s += pieces[rnd.Below(n)];
        out.push_back(s);
    }
    // Longer ones, so that the 16-byte scans see whole blocks and tails.
    for (int k = 0; k < 40; ++k) {
        std::string s;
        size_t count = 12 + rnd.Below(40);
        for (size_t j = 0; j < count; ++j) s += pieces[rnd.Below(n)];
        out.push_back(s);
    }
    return out;
}

TEST(FindStartFilter, SearchesEqualPlainLoop) {
    const char* const patterns[] = {
        // Required literal after leading units: present, absent, caseless, in UTF-8 text.
        "[\\w.+-]+@[\\w.-]+", "\\w+\\s+x", "\\w+@", "a+@", "[ab]*@", "\\w*?@", "\\w{2}@", "\\w+ab",
        "\\p{L}+x", "[^@ ]+@", "\\W+a", ".+@", "\\w+\xC3\xA9", "\\w+\\xA9", "\\b\\w+@", "\\w+x+",
        "b?\\w+@", "a?x", "(\\w+)@", "(?:a|b)+@", "(a|b)@", "(a)+@", "\\w+@(?<=a@)", "\\w+@(?=x)",
        "(?<=a)\\w+@", "(?<=@)\\w+", "\\w+(?<=a)@", "\\w+\\1@", "[a-z]+ing", "x\\w+@",
        // A leading literal before a group with alternatives.
        "ab(a|b)", "a(x|\\w)@", "\\xA9(a|b)", "A(a|@)", "a+(b|x)", "ing(a|)", "x(?:a|b)*",
        // A leading run inside a group at node 0.
        "([a-z]+)ing", "(\\w+)x", "(?:\\w+)@", "([a-z]+)", "(\\w+)\\s", "(\\w+)(?<=a)b",
        "([a-z]+)(?i)ING", "(\\w+)\\1", "(\\p{L}+)x", "([^ ]+) ", "(\\w+)|x", "(\\w+)+@",
        // Repetitions through the ASCII bits.
        "\\p{L}+", "[a-z]+", "\\w+", "\\S+", "[^\\n]+", "\\d+|\\p{Ll}+", "(?i)[A]+", "\\w+?x",
        // Literal fronts behind option settings, groups and alternations.
        "(?i)ab", "(?i)ing|x", "(?i:ab)@", "(?i:a|X)b", "(ab)", "(?:ab)x", "(?:ab|ba)@",
        "((?:a|ab))b", "(?:a|ab)b", "(?:ab|a)*@", "(?:ab|a)+@", "\\b(?:ab|x)", "(?m)^ab",
        "a(?i)b|(?i)X", "(?:(?i)a|b)@", "(?:x|(?:ab|b))@", "(?i)(?:\xC3\xA9|ab)", "(?:\\xA9|a)b",
        "(?:ing|)x", "(?:a|b)?@", "(?:a|\\w)@", "(?=a)(?:ab|a)", "(a)|(?:b|x)@",
        // The required literal inside the leading group.
        "(?:\\w+@)", "(\\w+@)x", "(?:[a-z]+ing)", "(?:\\p{L}{1,2}?\xC3\xA9)\\p{L}", "((?:\\w)+ab)"};
    const std::vector<std::string> subjects = Subjects();
    int compared = 0;
    for (const char* opts : {"", "i", "g", "gi", "gm", "s"}) {
        for (const char* pat : patterns) {
            TestPattern cp(pat, opts);
            if (cp.status != StatusOk) continue;
            for (const std::string& s : subjects) {
                const FindResult want = Reference(cp.p, s);
                FindResult got = RunFind(cp.p, s, 1000);
                ASSERT_EQ(got.status, want.status)
                    << "/" << pat << "/" << opts << " \"" << s << "\"";
                ASSERT_EQ(got.records, want.records)
                    << "/" << pat << "/" << opts << " \"" << s << "\"";
                FindResult guarded = RunFindGuarded(cp.p, s, 1000);
                ASSERT_EQ(guarded.records, want.records) << "/" << pat << "/" << opts << " guarded";
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 40000);
}

// The first-character test (a literal or single-character atom after zero-width
// assertions, tested before the matcher, ending an anchored search at once), the match of
// a program that is one greedy run (taken without the matcher over ASCII bytes) and the
// strategy choice that short subjects make after their first failed attempt, long ones
// (from 2 KiB) before it: status and records as the plain loop gives them, at budgets on
// both sides of the one the test needs, on subjects on both sides of 2 KiB.
TEST(FindStartFilter, QuickAttemptsAndStrategyChoiceEqualPlainLoop) {
    const char* const patterns[] = {
        "^a@", "^ab", "\\A\\w+@", "^\\d", "^[^@ ]+@", "^\\p{L}+",
        ("^\xC3\xA9"
         "a"),
        "^\\x{e9}", "^[\\x{e9}a]+", "\\b\\bab", "$a", "^?a", "^ab|x", "ab|^x", "\\Ba", "(?m)^ab",
        "\\Ax*@", "a+@", "[ab]+x", "\\w+@", "\xC3\xA9", "ab", "A", "@", "(?i)ab", "ing", "[^a]@",
        ".*@", "(?:ab|x)@", "\\w+ing|@a", "^(a)+", "^\\xA9",
        // Programs that are one greedy run.
        "x*", "a+", "[ab]*", "\\w+", "\\d{2,3}", "[^@ ]+", "[\\x{e9}a]+", "\\s*", "A{2}",
        "[a-c]{0,2}", "\\W+", "[[:alpha:]]+", ".{1,3}", "\\xA9+", "[^\\x{e9}]+"};
    std::vector<std::string> subjects = Subjects();
    TestRandom rnd(31);
    const char* const pieces[] = {"a", "b", "x", "@", " ", "A", "\xC3\xA9", "\xA9", "\n", "ab"};
    for (size_t len : {2040u, 2047u, 2048u, 2100u}) {
        std::string s;
        while (s.size() < len) s += pieces[rnd.Below(10)];
        s.resize(len);  // may cut a character in two
        subjects.push_back(s);
        subjects.push_back("ab@" + s);
    }
    int compared = 0;
    for (const char* opts : {"", "i", "g", "gm", "m"}) {
        for (const char* pat : patterns) {
            TestPattern cp(pat, opts);
            ASSERT_EQ(cp.status, StatusOk) << pat;
            for (int32_t limit :
                 {kDefaultMatchLimit, kPlanAttemptLevels, kPlanAttemptLevels - 1, 1}) {
                ASSERT_EQ(kvosRegExpSetMatchLimit(limit, cp.p), StatusOk);
                for (const std::string& s : subjects) {
                    const FindResult want = Reference(cp.p, s);
                    const FindResult got = RunFindGuarded(cp.p, s, 1000);
                    // The cuts the tail-literal window spares, and those the automaton
                    // spares where it shows that no match exists (it runs on subjects of
                    // 2 KiB and more), are the differences allowed.
                    const bool spared =
                        HintsMaySpareCuts(cp.p) || (s.size() >= size_t(kDfaAlwaysWorth) &&
                                                    got.status == StatusOk && got.records.empty());
                    if (spared && want.status == StatusMatchLimit && got.status != StatusMatchLimit)
                        continue;
                    ASSERT_EQ(got.status, want.status)
                        << "/" << pat << "/" << opts << " limit " << limit << " \"" << s << "\"";
                    ASSERT_EQ(got.records, want.records)
                        << "/" << pat << "/" << opts << " limit " << limit << " \"" << s << "\"";
                    ++compared;
                }
            }
        }
    }
    EXPECT_GT(compared, 100000);
}

// The 128 bits of an atom, found from a class's members, against the one-byte test.
TEST(FindStartFilter, AsciiUnitBitsAgreeWithTheByteTest) {
    const char* const atoms[] = {"[a-c]",
                                 "[^a-c]",
                                 "[^;]",
                                 "[A-Za-z0-9_]",
                                 "[\\d_.-]",
                                 "[^\\s\\w]",
                                 "[Z-a]",
                                 "[@-Z]",
                                 "[[-`]",
                                 "[\\x00-\\x7F]",
                                 "[\\x41-\\xFF]",
                                 "[\\x{100}-\\x{200}]",
                                 "[k\\x{212A}]",
                                 "[\\x{212A}]",
                                 "[\\p{L}x]",
                                 "[^\\P{Lu}]",
                                 "[[:alpha:]]",
                                 "[^[:^digit:]]",
                                 "\\d",
                                 "\\W",
                                 ".",
                                 "x",
                                 "K",
                                 "\\xE9",
                                 "\\p{Ll}",
                                 "\\x{212A}"};
    for (const char* atom : atoms) {
        for (const char* opts : {"", "i", "s", "is"}) {
            TestPattern cp(atom, opts);
            ASSERT_EQ(cp.status, StatusOk) << atom;
            const uint32_t o = cp.p->header.options;
            uint64_t bits[2];
            AsciiUnitBits(cp.p->nodes, 0, o, bits);
            for (uint32_t b = 0; b < 128; ++b)
                ASSERT_EQ(((bits[b >> 6] >> (b & 63)) & 1) != 0,
                          AsciiUnitPasses(cp.p->nodes, 0, b, o))
                    << atom << " /" << opts << " byte " << b;
        }
    }
}

}  // namespace
