// Group tests: frame groups under greedy and lazy quantifiers, captures restored after a
// failed path, conditionals, atomic groups greedy and lazy over long subjects (no native
// level per iteration, offsets recovered past the remembered ones), look-ahead and
// look-behind, including multi-byte literal bodies.
#include <gtest/gtest.h>

#include "find_util.h"

namespace {

void Expect(const char* pattern, const char* options, const std::string& subject,
            const Records& want) {
    TestPattern cp(pattern, options);
    ASSERT_EQ(cp.status, StatusOk) << pattern;
    FindResult r = RunFindGuarded(cp.p, subject);
    EXPECT_EQ(r.status, StatusOk) << pattern;
    EXPECT_EQ(r.records, want) << "/" << pattern << "/ over \"" << subject << "\"";
}

TEST(MatchGroups, FrameGroupRepetition) {
    Expect("(ab){2,3}", "", "abababab", {{0, 6}, {4, 2}});
    Expect("(ab){2,3}?", "", "abababab", {{0, 4}, {2, 2}});
    Expect("(ab){2,3}?c", "", "abababc", {{0, 7}, {4, 2}});
    Expect("(a|ab)*c", "", "abac", {{0, 4}, {2, 1}});
    Expect("(?:(a)|b)*", "", "ab", {{0, 2}, {0, 1}});
    Expect("(a|b)*?b", "", "aab", {{0, 3}, {1, 1}});
    // A capture of a path that failed is put back.
    Expect("(a)?(a)b|ac", "", "ac", {{0, 2}, {-1, -1}, {-1, -1}});
    Expect("(?:(a)b|a)c", "", "ac", {{0, 2}, {-1, -1}});
    // Nested repeated groups: the inner frame is re-entered in every outer iteration.
    Expect("(?:(a|ab)(c|bcd))*x", "", "abcdabcx", {{0, 8}, {4, 2}, {6, 1}});
    Expect("((a)|b)+", "", "ab", {{0, 2}, {1, 1}, {0, 1}});
    // Backtracking into an earlier outer iteration finds the inner frame as that
    // iteration left it, not as a later re-entry of the inner group did.
    Expect("((.)+)*(a)", "", "aaaab", {{0, 4}, {0, 3}, {2, 1}, {3, 1}});
    Expect("(?:a(?i)b)*c", "", "abaBc", {{0, 5}});
    Expect("(?:a(?i)b)+A", "", "abab", {});
}

TEST(MatchGroups, Conditionals) {
    Expect("(a)?(?(1)b|c)d", "", "abd cd", {{0, 3}, {0, 1}});
    Expect("(a)?(?(1)b|c)d", "", "bd cd", {{3, 2}, {-1, -1}});
    Expect("(?(?<=a)b|c)", "", "cab", {{0, 1}});
    Expect("(?(?!a)b|a)", "", "ab", {{0, 1}});
    Expect("(?(2)a|b)", "", "ab", {{1, 1}});
    Expect("(?:(?(1)b|(a)))+", "", "abab", {{0, 2}, {0, 1}});
}

TEST(MatchGroups, AtomicGroupsOverLongSubjects) {
    // 200,000 iterations would not fit the native stack one level per iteration.
    std::string s;
    for (int k = 0; k < 100000; ++k) s += "ab";
    Expect("(?>ab)*", "", s, {{0, 200000}});
    Expect("(?>ab)*?$", "", s, {{0, 200000}});
    // Stepping back past the remembered offsets replays the body.
    std::string a(100, 'a');
    Expect("(?>a)*a{70}", "", a, {{0, 100}});
    Expect("(?>a|b)*a{70}b", "", a + "b", {{0, 101}});
    Expect("(?>a){40,}a{70}", "", a, {});
    Expect("(?>a){30,}a{70}", "", a, {{0, 100}});
}

TEST(MatchGroups, AtomicGroupCounts) {
    Expect("(?>a+)b", "", "aaab", {{0, 4}});
    Expect("(?>a+)ab", "", "aaab", {});
    Expect("(?>(a)|b)+", "", "ab", {{0, 2}, {0, 1}});
    Expect("(?>a*){2}b", "", "aab", {{0, 3}});
    Expect("(?>a|)+b", "", "aab", {{0, 3}});
    Expect("(?>a)??a", "", "aa", {{0, 1}});
    Expect("(?>a){2,3}?a", "", "aaaa", {{0, 3}});
}

TEST(MatchGroups, LookAround) {
    Expect("(?=(a))a", "", "a", {{0, 1}, {0, 1}});
    Expect("a(?=b|c)", "", "aaac", {{2, 1}});
    Expect("(?!a|b)\\w", "", "abc", {{2, 1}});
    Expect("(?<=\\xC3\\xA9)x", "", "ax\xC3\xA9x", {{4, 1}});
    Expect("(?<=\xC3\xA9)x", "", "ax\xC3\xA9x", {{4, 1}});
    Expect("(?<=\xC3\xA9.)x", "", "\xC3\xA9\xE2\x82\xACx", {{5, 1}});
    Expect("(?<!\xC3\xA9)x", "", "\xC3\xA9xax", {{4, 1}});
    Expect("(?<=a.)x", "", "a\xE2\x82\xACx", {{4, 1}});
    Expect("(?<=^)b", "m", "a\nb", {{2, 1}});
    Expect("(?<=ab|cd)x", "", "cdx", {{2, 1}});
    // The look-behind start is counted in characters from the subject start.
    Expect("(?<=.)b", "",
           "\xE2\x82\xAC"
           "b",
           {{3, 1}});
    // Fewer than the body's bytes before the position.
    Expect("(?<!ab)c", "", "bc", {{1, 1}});
}

TEST(MatchGroups, RetryAfterEmptyMatchSeesGroups) {
    // The one-byte retry rejects only an empty whole match, not empty group bodies.
    Expect("(?=\\b)a*?", "g", "a", {{0, 0}, {0, 1}, {1, 0}});
    Expect("(?=a)|a", "g", "a", {{0, 0}, {0, 1}});
    // The retry window is one byte: a look-ahead past it fails.
    Expect("(?:a(?=b))*?", "g", "ab", {{0, 0}, {1, 0}, {2, 0}});
}

}  // namespace
