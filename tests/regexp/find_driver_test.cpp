// Search-driver tests: argument checks and their order, record counts and the +12
// warning in single and global searches, the depth budget with its -188 report, the
// native stack guard on threads with default and small stacks, and the stack bytes a
// matcher level takes.
#include <gtest/gtest.h>
#include <pthread.h>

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

// The 6,000 x "ab" case: each iteration of (?:ab)* nests two levels, so the default
// budget stops the repetition after 4,999 iterations.
struct DepthRun {
    Status status = 1;
    Records records;
};

void* RunDepthCase(void* arg) {
    DepthRun* out = static_cast<DepthRun*>(arg);
    Program prog({N(NodeGroup, 1, 1), Str("ab"), N(NodeGroupEnd, 1), Rep(0, U)});
    std::string s;
    for (int k = 0; k < 6000; ++k) s += "ab";
    FindResult r = RunFind(prog.p, s);
    out->status = r.status;
    out->records = r.records;
    return nullptr;
}

DepthRun RunOnThread(size_t stackBytes) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stackBytes) pthread_attr_setstacksize(&attr, stackBytes);
    pthread_t t;
    DepthRun out;
    EXPECT_EQ(pthread_create(&t, &attr, RunDepthCase, &out), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    return out;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST(FindDriver, DepthBudgetOnMainThread) {
    DepthRun out;
    RunDepthCase(&out);
    if (kSanitized && out.records.empty()) GTEST_SKIP() << "instrumented frames exceed the stack";
    EXPECT_EQ(out.status, StatusOk);
    EXPECT_EQ(out.records, (Records{{0, 9998}}));
}

TEST(FindDriver, DepthBudgetOnDefaultThread) {
    DepthRun out = RunOnThread(0);
    if (kSanitized && out.records.empty()) GTEST_SKIP() << "instrumented frames exceed the stack";
    EXPECT_EQ(out.status, StatusOk);
    EXPECT_EQ(out.records, (Records{{0, 9998}}));
}

TEST(FindDriver, SmallStackFailsThePathInsteadOfCrashing) {
    // 64 KiB cannot hold 10,000 levels: the guard cuts the path, which gives a shorter
    // match (the repetition gives back iterations) and no crash.
    DepthRun out = RunOnThread(64 * 1024);
    ASSERT_EQ(out.records.size(), 1u);
    EXPECT_EQ(out.records[0].first, 0);
    EXPECT_GT(out.records[0].second, 0);
    EXPECT_LT(out.records[0].second, 9998);
    EXPECT_EQ(out.records[0].second % 2, 0);
}

TEST(FindDriver, StackBytesPerLevel) {
    // Nesting depth d of (?:ab)* costs d levels of the budget; measure the stack used.
    Program prog({N(NodeGroup, 1, 1), Str("ab"), N(NodeGroupEnd, 1), Rep(0, U)});
    std::string s;
    for (int k = 0; k < 2000; ++k) s += "ab";
    MatchContext ctx;
    InitMatchContext(&ctx, prog.p, reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()));
    ASSERT_EQ(FindFirstMatch(ctx.subjectStart, int32_t(s.size()), &ctx, StartAnywhere), 0);
    EXPECT_EQ(prog.p->captures[0].length, 4000);
    double perLevel = double(ctx.stack.entry - ctx.stack.deepest) / 4000.0;
    RecordProperty("StackBytesPerLevel", std::to_string(perLevel));
    printf("stack bytes per matcher level: %.1f\n", perLevel);
    if (!kSanitized) {
        EXPECT_LT(perLevel, 400.0);
    }
}

}  // namespace
