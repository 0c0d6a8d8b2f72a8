// Search-driver tests: argument checks and their order, record counts and the +12
// warning in single and global searches, the depth budget with its -188 report. The
// depth cases on threads of every stack size are in match_stack_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "common/frame_test_util.h"
#include "find_util.h"

namespace {

TEST(FindDriver, NotServedByPlaceholder) {
    EXPECT_FALSE(ServedByPlaceholder("kvosRegExpFind_8u"));
}

TEST(FindDriver, ArgumentChecksInOrder) {
    TestPattern cp("a", "");
    const uint8_t src[] = {'a'};
    RegExpMatch m[2] = {{nullptr, -7}, {nullptr, -7}};
    int32_t n = 2;
    // A null pointer wins over a negative length, a zero capacity and a wrong tag.
    EXPECT_EQ(kvosRegExpFind_8u(nullptr, -1, cp.p, m, &n), StatusNullPointer);
    EXPECT_EQ(kvosRegExpFind_8u(src, 1, nullptr, m, &n), StatusNullPointer);
    EXPECT_EQ(kvosRegExpFind_8u(src, 1, cp.p, nullptr, &n), StatusNullPointer);
    EXPECT_EQ(kvosRegExpFind_8u(src, 1, cp.p, m, nullptr), StatusNullPointer);
    n = 0;
    EXPECT_EQ(kvosRegExpFind_8u(src, -1, cp.p, m, &n), StatusNegativeLength);
    EXPECT_EQ(kvosRegExpFind_8u(src, 1, cp.p, m, &n), StatusSize);
    EXPECT_EQ(n, 0);
    cp.p->header.tag = 0;
    EXPECT_EQ(kvosRegExpFind_8u(src, 1, cp.p, m, &n), StatusSize);
    n = 2;
    EXPECT_EQ(kvosRegExpFind_8u(src, 1, cp.p, m, &n), StatusNotPattern);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(m[0].length, -7);
    EXPECT_EQ(m[0].start, nullptr);
}

TEST(FindDriver, SingleSearchCounts) {
    TestPattern cp("(a)(b)?", "");
    FindResult r = RunFind(cp.p, "xa", 1);
    EXPECT_EQ(r.status, StatusWarnTruncated);
    EXPECT_EQ(r.records, (Records{{1, 1}}));
    r = RunFind(cp.p, "xa", 3);
    EXPECT_EQ(r.status, StatusOk);
    EXPECT_EQ(r.records, (Records{{1, 1}, {1, 1}, {-1, -1}}));
    r = RunFind(cp.p, "xa", 10);
    EXPECT_EQ(r.records.size(), 3u);
    r = RunFind(cp.p, "xyz", 3);
    EXPECT_EQ(r.status, StatusOk);
    EXPECT_TRUE(r.records.empty());
}

TEST(FindDriver, GlobalSearchCounts) {
    TestPattern cp("(a)(b)", "g");
    FindResult r = RunFind(cp.p, "abab", 3);
    EXPECT_EQ(r.status, StatusOk);
    EXPECT_EQ(r.records, (Records{{0, 1}, {1, 1}, {2, 1}}));
    r = RunFind(cp.p, "abab", 1);
    EXPECT_EQ(r.status, StatusWarnTruncated);
    EXPECT_EQ(r.records, (Records{{0, 1}}));
    TestPattern plain("b", "g");
    r = RunFind(plain.p, "abab", 1);
    EXPECT_EQ(r.status, StatusOk);
    EXPECT_EQ(r.records, (Records{{1, 1}}));
}

TEST(FindDriver, FormatBytesStepsByByte) {
    // A pattern starting at a continuation byte only matches there in byte format.
    TestPattern cp("\\xA9", "");
    EXPECT_TRUE(RunFind(cp.p, "\xC3\xA9").records.empty());
    ASSERT_EQ(kvosRegExpSetFormat(FormatBytes, cp.p), StatusOk);
    EXPECT_EQ(RunFind(cp.p, "\xC3\xA9").records, (Records{{1, 1}}));
    TestPattern two("\\xA9|z", "");
    EXPECT_TRUE(RunFind(two.p, "\xC3\xA9").records.empty());
    TestPattern g("\\C", "g");
    EXPECT_EQ(RunFind(g.p, "\xC3\xA9").records, (Records{{0, 1}, {1, 1}}));
}

TEST(FindDriver, MatchLimitZeroReportsTheCut) {
    TestPattern cp("a", "");
    ASSERT_EQ(kvosRegExpSetMatchLimit(0, cp.p), StatusOk);
    FindResult r = RunFind(cp.p, "a");
    EXPECT_EQ(r.status, StatusMatchLimit);
    EXPECT_TRUE(r.records.empty());
    // A literal alternation in a single search does not use the matcher.
    TestPattern alt("ab|cd", "");
    ASSERT_EQ(kvosRegExpSetMatchLimit(0, alt.p), StatusOk);
    EXPECT_EQ(RunFind(alt.p, "xcd").records, (Records{{1, 2}}));
    // A global search of the same alternation answers as the matcher does: one level is
    // too few to reach the end of a literal alternative, two are enough.
    TestPattern galt("ab|cd", "g");
    ASSERT_EQ(kvosRegExpSetMatchLimit(1, galt.p), StatusOk);
    r = RunFind(galt.p, "xcdab");
    EXPECT_EQ(r.status, StatusMatchLimit);
    EXPECT_TRUE(r.records.empty());
    ASSERT_EQ(kvosRegExpSetMatchLimit(2, galt.p), StatusOk);
    r = RunFind(galt.p, "xcdab");
    EXPECT_EQ(r.status, StatusOk);
    EXPECT_EQ(r.records, (Records{{1, 2}, {3, 2}}));
    // Single search: a cut path that still ends in a match is no error.
    TestPattern one("(?:ab)+", "");
    ASSERT_EQ(kvosRegExpSetMatchLimit(8, one.p), StatusOk);
    r = RunFind(one.p, "abababababab");
    EXPECT_EQ(r.status, StatusOk);
    EXPECT_EQ(r.records, (Records{{0, 6}}));
    // Global: when the search ends in an attempt whose paths were cut, -188 is returned
    // and the matches found before are kept and counted.
    TestPattern g("(?:ab)+c", "g");
    ASSERT_EQ(kvosRegExpSetMatchLimit(8, g.p), StatusOk);
    r = RunFind(g.p, "abc ababababab c");
    EXPECT_EQ(r.status, StatusMatchLimit);
    EXPECT_EQ(r.records, (Records{{0, 3}}));
    ASSERT_EQ(kvosRegExpSetMatchLimit(kDefaultMatchLimit, g.p), StatusOk);
    r = RunFind(g.p, "abc ababababab c");
    EXPECT_EQ(r.status, StatusOk);
    EXPECT_EQ(r.records, (Records{{0, 3}}));
}

}  // namespace
