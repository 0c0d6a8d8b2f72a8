// The search plan: set up per search from the program's facts (kept in the pattern object,
// regexp/plan_keep.h), it fixes the start mode, the window, and the strategy that finds the
// next start position worth an attempt, each strategy with its state in its own record.
// External interface: PlanSearch and PlanNextStart, used by FindFirstMatch
// (regexp/search_driver.cpp) for every entry point, and PlanQuickFind. Tested by
// tests/regexp/find_*_test.cpp and plan_keep_test.cpp against the plain per-position search.
#pragma once

#include <stdint.h>

#include "regexp/dfa.h"
#include "regexp/literal_filters.h"
#include "regexp/matcher.h"
#include "regexp/onepass.h"
#include "regexp/plan_keep.h"
#include "regexp/start_filter.h"
#include "regexp/unit_run.h"

// How the next start position is found. Every strategy only leaves out start positions
// where the attempt would fail without cutting a path; adding one means a record in
// SearchPlan, a case in PlanNextStart, a test in ChooseStrategy and what the record is set
// up from in PlanFacts (regexp/plan_keep.h).
enum PlanStrategy : int32_t {
    StrategyEveryPosition = 0,    // each position of the start mode (start-byte set once built)
    StrategyLeadingLiteral = 1,   // the next occurrence of the literal every match begins with
    StrategyLiteralSet = 2,       // the next occurrence of any literal of a set that begins
                                  // every match
    StrategyRequiredLiteral = 3,  // starts that can reach the next occurrence of the literal
                                  // behind the leading units
    StrategyUnitRun = 4           // the program is one greedy run of a character test: the
                                  // next match found by the run scan itself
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
    int32_t literalMatches;          // 1: a literal the strategy finds is the match
    int32_t exactLiterals;           // 1: the literals the analysis found are each their
                                     //   path's whole match, the first occurring the one
                                     //   an attempt takes
    const uint8_t* literalAt;        // a literal strategy's last start, and the length of
    int32_t literalLength;           //   the first literal occurring there
    int32_t leadIsFirstNode;         // 1: StrategyLeadingLiteral searches node 0's literal
    int32_t groupRisk;               // 1: the program's attempts may turn exponential, -1 not
                                     // walked yet
    int32_t shortSubject;            // 1: below the length where the automaton always pays
    int32_t attemptCut;              // 1 once a failed attempt of this search cut a path
    int32_t failedStarts;            // failed attempts, counted until the start set is built
    StartSetFilter startSet;         // StrategyEveryPosition and StrategyRequiredLiteral
    LiteralFilter lead;              // StrategyLeadingLiteral
    LiteralSetFilter literals;       // StrategyLiteralSet
    RequiredLiteralFilter required;  // StrategyRequiredLiteral
    DfaSearch automaton;             // any strategy: the first start where a match can begin
    const uint8_t* knownEnd;         // end of the match at the start PlanNextStart gave, when
                                     // the automaton knows it (null: the matcher decides)
    int32_t passThrough;             // 1: PlanNextStart gives every position as it is (no
                                     // strategy, start set or automaton in use)
    int32_t firstUnit;               // node every attempt's first character must pass, or -1
                                     // (see PlanAttemptAt)
    uint64_t firstBytes[4];          // bytes that pass firstUnit, bit b of firstBytes[b / 64]
    int32_t runAtom;                 // 1: the program is one greedy run of node 0's atom
    int32_t runMin;                  //   and its quantifier's bounds
    int32_t runMax;
    OnePassState onePass;  // any strategy: attempts made without backtracking
    UnitRunScan unitRun;   // StrategyUnitRun
};

// Where a prepared search begins and how it moves between start positions.
struct SearchStart {
    const uint8_t* pos;  // first start position to try
    int32_t mode;        // a StartMode
    int32_t planned;     // 1: pos is the start PlanNextStart gave, with what it set in the plan
};

// Sets up ctx for searches of pattern over [src, src + srcLen) (InitMatchContext) and
// plan for it: the start mode, the window up to the last occurrence of the tail literal,
// the strategy and the first start. False when the plan shows that no match exists (a
// literal every match needs does not occur): start is then not written.
bool PlanSearch(SearchPlan* plan, MatchContext* ctx, RegExpPattern* pattern, const uint8_t* src,
                int32_t srcLen, SearchStart* start);

// Whether the byte at pos (remaining bytes to the window end) passes a first-unit table.
inline bool FirstUnitTablePasses(const uint64_t* table, const uint8_t* pos, int32_t remaining) {
    return remaining > 0 && ((table[pos[0] >> 6] >> (pos[0] & 63)) & 1) != 0;
}

// Whether the first start a search of srcLen bytes asks the plan for goes to the automaton
// before any attempt is made (PlanNextStart under the start mode and the strategy as the
// search takes them, and AutomatonOpen's length rule): where it does, an automaton that
// finds no match ends the search with nothing tried.
inline bool AutomatonAskedFirst(const PlanFacts* f, int32_t srcLen) {
    if (f->literalMatches || f->mode == StartAtLineStarts || f->groupRisk < 0) return false;
    int32_t strategy = f->strategy;
    if (f->mode == StartAtBeginning && srcLen < kDfaAlwaysWorth) strategy = StrategyEveryPosition;
    if (strategy == StrategyUnitRun) {
        if (srcLen >= kUnitRunFrom) return false;
        strategy = StrategyEveryPosition;
    }
    const bool risk = f->groupRisk != 0;
    if (srcLen < kDfaAlwaysWorth && !risk) return false;
    return strategy == StrategyEveryPosition || risk ||
           (strategy == StrategyRequiredLiteral && f->mode == StartAnywhere);
}

// Whether kept facts f alone show that a search of [src, src + srcLen) finds no match:
// the one attempt of an anchored search fails at its first byte (the facts name a first
// unit only for a limit whose step budget covers the test, as PlanAttemptAt asks); or every
// match ends at the end, the bytes there end none, and the first start would ask the
// automaton, which would say so.
inline bool PlanKeptNoMatch(const PlanFacts* f, const uint8_t* src, int32_t srcLen) {
    if (f->mode == StartAtBeginning && f->firstUnit >= 0 &&
        !FirstUnitTablePasses(f->firstBytes, src, srcLen))
        return true;
    return f->ends.state == 1 && AutomatonAskedFirst(f, srcLen) &&
           DfaEndsRuleOut(&f->ends, src, src + srcLen);
}

// Marks the search as holding nothing that EndSearchPlan or ReleaseMatchMemory release.
inline void PlanTakesNothing(SearchPlan* plan, MatchContext* ctx) {
    ctx->work.segments = nullptr;
    ctx->work.current = nullptr;
    plan->literals.count = 0;
    plan->literals.table.block = nullptr;
    plan->automaton.block = nullptr;
}

// PlanSearchWith once the kept facts (if any) have not decided the search.
bool PlanSearchSetUp(const PlanFacts* facts, const uint8_t* window, SearchPlan* plan,
                     MatchContext* ctx, RegExpPattern* pattern, const uint8_t* src, int32_t srcLen,
                     SearchStart* start);

// The same with the facts KeptPlanFacts gave for pattern (null: none kept) and the window's
// end PlanTailWindow gave (null: the plan looks for the tail literal itself). What the kept
// facts answer alone comes before any set-up.
inline bool PlanSearchWith(const PlanFacts* facts, const uint8_t* window, SearchPlan* plan,
                           MatchContext* ctx, RegExpPattern* pattern, const uint8_t* src,
                           int32_t srcLen, SearchStart* start) {
    if (facts && PlanKeptNoMatch(facts, src, srcLen)) {
        PlanTakesNothing(plan, ctx);
        return false;
    }
    return PlanSearchSetUp(facts, window, plan, ctx, pattern, src, srcLen, start);
}

// The tail literal's window (header tailLiteral at least 0): no match ends after the end
// of its last occurrence, so no match starts there either; *lastStart gets that end. False
// when it does not occur. The matcher still sees the whole subject, so look-ahead and the
// end assertions are not cut short. (When the tail literal is node 0's literal and every
// start is one of its occurrences, the window rules out nothing more: the plan leaves it.)
bool PlanTailWindow(const RegExpPattern* pattern, const uint8_t* src, int32_t srcLen,
                    const uint8_t** lastStart);

// A single search of pattern over [src, src + srcLen) that its kept facts f decide with one
// test or scan: an anchored program whose first unit fails at the first byte (-1, no
// match), a program that is one literal (its first occurrence, or -1), a program that is
// one greedy run over ASCII bytes (the first position where it matches, or -1). The match's length
// goes to *length; kAttemptUnknown when the planned search must run.
int32_t PlanQuickFind(const PlanFacts* f, const RegExpPattern* pattern, const uint8_t* src,
                      int32_t srcLen, int32_t* length);

// First start position from pos (remaining bytes to the window end) that the plan does
// not rule out, or null when no start up to the window end or ctx->loop.lastStart can
// match.
const uint8_t* PlanNextStart(SearchPlan* plan, MatchContext* ctx, const uint8_t* pos,
                             int32_t remaining);

// Whether PlanNextStart asks the automaton before anything else, from the position itself,
// for a search over the whole window without rejectEmpty: a program that is one row of
// byte sets, or a search of every position once the automaton is ready.
inline bool PlanAutomatonFirst(const SearchPlan* plan) {
    if (plan->strategy == StrategyUnitRun) return true;
    if (plan->literalMatches && !plan->automaton.rowSearch) return false;
    return (plan->automaton.rowSearch ||
            (plan->strategy == StrategyEveryPosition && plan->automaton.state == 1)) &&
           plan->mode == StartAnywhere;
}

// The direct answer PlanAutomatonFirst announces, for a search from pos over the whole
// window without rejectEmpty: DfaFound with the first start where a match may begin in
// *start (and plan->knownEnd set when the end of that match is known), DfaNone, or
// DfaUnusable when the search must go on without it.
inline int32_t PlanDirectStart(SearchPlan* plan, MatchContext* ctx, const uint8_t* pos,
                               const uint8_t** start) {
    if (plan->strategy == StrategyUnitRun)
        return UnitRunNext(&plan->unitRun, ctx, pos, ctx->loop.lastStart, start, &plan->knownEnd)
                   ? DfaFound
                   : DfaNone;
    return DfaNextStart(&plan->automaton, pos, ctx->loop.lastStart, start, &plan->knownEnd);
}

// For a global search that takes only each match's own record (no groups, nothing left
// out): the records of up to capacity matches from pos when the plan finds them without
// the search loop (the run scan, whose matches are never empty), else -1.
inline int32_t PlanRunRecords(SearchPlan* plan, MatchContext* ctx, const uint8_t* pos,
                              RegExpMatch* matches, int32_t capacity) {
    if (plan->strategy != StrategyUnitRun || plan->unitRun.min < 1) return -1;
    return UnitRunFindAll(&plan->unitRun, ctx, pos, ctx->loop.lastStart, matches, capacity);
}

// Called after an attempt failed: notes a cut path, makes the strategy choice a short
// search put off (with the leading run it reports), and counts the failure for the start
// set, which is built after a few failures.
void PlanAttemptFailed(SearchPlan* plan, MatchContext* ctx);

// Length of the match at pos (remaining bytes to the window end) when the plan knows it
// without the matcher (a program of literal alternatives without groups, pos the literal
// the strategy found), else -1.
inline int32_t PlanMatchAt(const SearchPlan* plan, const uint8_t* pos, int32_t remaining) {
    if (plan->knownEnd) return int32_t(plan->knownEnd - pos);
    if (!plan->literalMatches || pos != plan->literalAt) return -1;
    return plan->literalLength <= remaining ? plan->literalLength : -1;
}

// What PlanAttemptAt knows of the attempt at a start without the matcher.
constexpr int32_t kAttemptUnknown = -2;  // the matcher decides
constexpr int32_t kFirstAltFails = -1;   // the first alternative fails without cutting a path

// The attempt at pos (remaining bytes to the window end, capture slots reset) where the
// plan can tell it alone: kFirstAltFails when the program begins, after zero-width
// assertions only, with a literal or a single-character atom that cannot be skipped
// (plan->firstUnit) and the byte at pos does not pass it; for a program that is one greedy
// run of a single-character atom, the match's length (or kFirstAltFails), as long as the
// run meets only ASCII bytes (the run's end is reported as the matcher would). Only within
// a budget that such attempts cannot exhaust.
// Its two cases: the one-run program, and the first unit.
int32_t PlanRunAttempt(const SearchPlan* plan, MatchContext* ctx, const uint8_t* pos,
                       int32_t remaining);
int32_t PlanFirstUnitAttempt(const SearchPlan* plan, const uint8_t* pos, int32_t remaining);
inline int32_t PlanAttemptAt(const SearchPlan* plan, MatchContext* ctx, const uint8_t* pos,
                             int32_t remaining) {
    if (!plan->runAtom && plan->firstUnit < 0) return kAttemptUnknown;
    if (ctx->work.stepsLeft < kPlanAttemptLevels) return kAttemptUnknown;
    return plan->runAtom ? PlanRunAttempt(plan, ctx, pos, remaining)
                         : PlanFirstUnitAttempt(plan, pos, remaining);
}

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
// whether PlanSearch succeeded or not. Most searches took nothing.
inline void EndSearchPlan(SearchPlan* plan) {
    if (plan->literals.table.block) ReleaseLiteralSet(&plan->literals);
    if (plan->automaton.block) DfaRelease(&plan->automaton);
}

// Whether a search of pattern finds its starts with a literal strategy (the literal scans
// then beat any automaton over the same text).
bool PlanIsLiteralLed(const RegExpPattern* pattern);
