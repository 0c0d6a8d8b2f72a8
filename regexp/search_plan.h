// The search plan: read once per search from the compiled program, it fixes the start mode,
// the window, and the strategy that finds the next start position worth an attempt, each
// strategy with its state in its own record. External interface: PlanSearch and
// PlanNextStart, used by FindFirstMatch (regexp/search_driver.cpp) for every entry point.
// Tested by tests/regexp/find_*_test.cpp against the plain per-position search.
#pragma once

#include <stdint.h>

#include "regexp/dfa.h"
#include "regexp/literal_filters.h"
#include "regexp/matcher.h"
#include "regexp/onepass.h"
#include "regexp/start_filter.h"

// How the next start position is found. Every strategy only leaves out start positions
// where the attempt would fail without cutting a path; adding one means a record in
// SearchPlan, a case in PlanNextStart and a test in ChooseStrategy.
enum PlanStrategy : int32_t {
    StrategyEveryPosition = 0,   // each position of the start mode (start-byte set once built)
    StrategyLeadingLiteral = 1,  // the next occurrence of the literal every match begins with
    StrategyLiteralSet = 2,      // the next occurrence of any literal of a set that begins
                                 // every match
    StrategyRequiredLiteral = 3  // starts that can reach the next occurrence of the literal
                                 // behind the leading units
};

// Budget a failed attempt at a skipped start may take: a strategy that skips positions on
// its analysis is only used when the match limit covers it, so that the plain attempt
// there would have failed without cutting a path.
constexpr int32_t kPlanAttemptLevels = 64;

struct SearchPlan {
    int32_t mode;                    // StartMode
    int32_t strategy;                // PlanStrategy
    int32_t wholeLiterals;           // 1: the program is one alternation of the literals in
                                     // `literals` (a single search needs no matcher)
    int32_t literalMatches;          // 1: a literal the set strategy finds is the match
    const uint8_t* literalAt;        // the set strategy's last start, and the length of
    int32_t literalLength;           //   the first literal occurring there
    int32_t riskyAttempts;           // 1: a literal strategy's attempts may turn exponential
    int32_t attemptCut;              // 1 once a failed attempt of this search cut a path
    int32_t failedStarts;            // failed attempts, counted until the start set is built
    StartSetFilter startSet;         // StrategyEveryPosition and StrategyRequiredLiteral
    LiteralFilter lead;              // StrategyLeadingLiteral
    LiteralSetFilter literals;       // StrategyLiteralSet
    RequiredLiteralFilter required;  // StrategyRequiredLiteral
    DfaSearch automaton;             // any strategy: the first start where a match can begin
    const uint8_t* knownEnd;         // end of the match at the start PlanNextStart gave, when
                                     // the automaton knows it (null: the matcher decides)
    OnePassState onePass;            // any strategy: attempts made without backtracking
};

// Where a prepared search begins and how it moves between start positions.
struct SearchStart {
    const uint8_t* pos;  // first start position to try
    int32_t mode;        // a StartMode
};

// Sets up ctx for searches of pattern over [src, src + srcLen) (InitMatchContext) and
// plan for it: the start mode, the window up to the last occurrence of the tail literal,
// the strategy and the first start. False when the plan shows that no match exists (a
// literal every match needs does not occur): start is then not written.
bool PlanSearch(SearchPlan* plan, MatchContext* ctx, RegExpPattern* pattern, const uint8_t* src,
                int32_t srcLen, SearchStart* start);

// First start position from pos (remaining bytes to the window end) that the plan does
// not rule out, or null when no start up to the window end or ctx->loop.lastStart can
// match.
const uint8_t* PlanNextStart(SearchPlan* plan, MatchContext* ctx, const uint8_t* pos,
                             int32_t remaining);

// Called after an attempt failed: notes a cut path, and counts the failure for the start
// set, which is built after a few failures.
void PlanAttemptFailed(SearchPlan* plan, MatchContext* ctx);

// Length of the match at pos (remaining bytes to the window end) when the plan knows it
// without the matcher (a program of literal alternatives without groups, pos the literal
// the strategy found), else -1.
int32_t PlanMatchAt(const SearchPlan* plan, const uint8_t* pos, int32_t remaining);

// For a plan with wholeLiterals: the position of the match a single search finds (the
// earliest occurrence of any literal, the earlier alternative first on a tie) with its
// length, or -1.
int32_t PlanWholeLiteral(SearchPlan* plan, MatchContext* ctx, int32_t* length);

// The attempt at pos (remaining bytes to the window end), after the search loop's reset,
// when the plan can make it without the matcher: 0 matched, 1 no match starts there,
// kAttemptUndecided when the matcher must make it.
inline int32_t PlanAttempt(SearchPlan* plan, MatchContext* ctx, const uint8_t* pos,
                           int32_t remaining) {
    if (plan->onePass.check == OnePassRefused) return kAttemptUndecided;
    return OnePassAttempt(&plan->onePass, ctx, pos, remaining);
}

// Releases what the strategies took for this search; every planned search ends with it,
// whether PlanSearch succeeded or not.
void EndSearchPlan(SearchPlan* plan);

// Whether a search of pattern finds its starts with a literal strategy (the literal scans
// then beat any automaton over the same text).
bool PlanIsLiteralLed(const RegExpPattern* pattern);
