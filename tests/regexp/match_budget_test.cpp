// The matcher's step budget: runaway attempts end in -188 instead of running for minutes,
// the budget belongs to one attempt (a search with many positions or matches never runs
// out), an attempt that ran out ends the search, and atomic repetition costs steps linear
// in its iterations.
#include <gtest/gtest.h>

#include <string>

#include "limit_case.h"

namespace {

// The look-ahead (?!x), which every start here passes, keeps the automaton out: these
// attempts are the backtracker's.
const RegexCase kCases[] = {
    // Exponential backtracking over a few bytes: the first attempt runs out.
    {"(?!x)(.?\?(.?a?a?)a?a?)*z", "", "aaaaaaaaa\nz", {}, StatusMatchLimit},
    {"^(?!x)(a+)+$", "", std::string(24, 'a') + "b", {}, StatusMatchLimit},
    {"(?!x)(a|a)*b", "", std::string(25, 'a') + "cb", {}, StatusMatchLimit},
    // An attempt that ran out ends the search: the "c" after it is not reported.
    {"(?!x)(a|a)*b|c", "", std::string(25, 'a') + "xc", {}, StatusMatchLimit},
    // The same backtracking over fewer bytes fits the default budget, not a small one.
    {"(?!x)(a|a)*b", "", std::string(16, 'a') + "cb", {{17, 1}, {-1, -1}}, StatusOk},
    {"(?!x)(a|a)*b", "", std::string(16, 'a') + "cb", {}, StatusMatchLimit, FormatUtf8, 100},
    // Atomic repetition remembers its iterations: 2,000 of them at the first start.
    {"(?>a|a)*b", "", std::string(2000, 'a') + "cb", {{2001, 1}}, StatusOk},
    // Without the look-ahead the automaton finds where a match can start, and the
    // backtracker runs there only.
    {"(.?\?(.?a?a?)a?a?)*z", "", "aaaaaaaaa\nz", {{10, 1}, {10, 0}, {10, 0}}, StatusOk},
    {"^(a+)+$", "", std::string(24, 'a') + "b", {}, StatusOk},
    {"(a|a)*b", "", std::string(25, 'a') + "cb", {{26, 1}, {-1, -1}}, StatusOk},
};

TEST(MatchBudget, RunawayAttemptsAreCut) {
    for (const RegexCase& c : kCases) {
        FindResult r = RunLimitCase(c);
        EXPECT_EQ(r.status, c.status) << c.pattern << " limit " << c.matchLimit;
        EXPECT_EQ(r.records, c.want) << c.pattern << " limit " << c.matchLimit;
    }
}

// Steps one attempt at the subject's start takes.
int64_t AttemptSteps(const char* pattern, const std::string& s) {
    TestPattern cp(pattern, "");
    EXPECT_EQ(cp.status, StatusOk);
    MatchContext ctx;
    const uint8_t* src = reinterpret_cast<const uint8_t*>(s.data());
    InitMatchContext(&ctx, cp.p, src, int32_t(s.size()));
    StartMatchAttempt(&ctx);
    ctx.node = 0;
    cp.p->captures[0] = CaptureSlot{src, 0};
    MatchNodes(src, int32_t(s.size()), &ctx);
    ReleaseMatchMemory(&ctx);
    EXPECT_GE(ctx.work.stepsLeft, 0);
    return ctx.work.stepBudget - ctx.work.stepsLeft;
}

TEST(MatchBudget, AtomicRepetitionIsLinearInItsIterations) {
    for (const char* pattern : {"(?>a|a)*b", "(?>(a)|.)*c", "(?>a|a)*?b"}) {
        const int64_t small = AttemptSteps(pattern, std::string(1000, 'a') + "cb");
        const int64_t large = AttemptSteps(pattern, std::string(4000, 'a') + "cb");
        EXPECT_GT(small, 1000) << pattern;
        EXPECT_LT(large, 5 * small) << pattern;
    }
}

TEST(MatchBudget, EveryAttemptHasItsOwnBudget) {
    // At limit 10 an attempt may take 5,000 steps and 2 per subject byte; this global
    // search takes about 4 per byte in all, in 10,000 small attempts.
    TestPattern cp("(?:a|b)(?:a|b)(?:a|b)", "g");
    ASSERT_EQ(cp.status, StatusOk);
    ASSERT_EQ(kvosRegExpSetMatchLimit(10, cp.p), StatusOk);
    std::string s;
    for (int k = 0; k < 10000; ++k) s += "aba";
    FindResult r = RunFind(cp.p, s, 20000);
    EXPECT_EQ(r.status, StatusOk);
    ASSERT_EQ(r.records.size(), 10000u);
    EXPECT_EQ(r.records.back(), (std::pair<int32_t, int32_t>{29997, 3}));
}

}  // namespace
