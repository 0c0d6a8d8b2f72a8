// The search plan's program-only facts and their keep in the pattern object: a search
// plans from a PlanFacts record, read from the object's frame area when the program and
// the header fields a search reads are those it was made from, else made afresh and kept.
// External interface: PlanFacts, KeptPlanFacts, KeepPlanFacts, ForgetKeptPlan. Tested by
// tests/regexp/plan_keep_test.cpp and, through every search, the find suites.
#pragma once

#include <stdint.h>

#include "regexp/literal_filters.h"
#include "regexp/nodes.h"

// What the plan takes from the program alone: the start mode, the strategy with the facts
// its records are set up from, the quick attempt's facts, and whether the automaton may be
// worth its set-up. The texts the analysis joined follow the record (textCount of
// kLiteralTextBytes each).
struct PlanFacts {
    int32_t mode;           // StartMode
    int32_t firstTopAlt;    // first top-level NodeAlt, -1 none
    int32_t strategy;       // PlanStrategy
    int32_t wholeLiterals;  // SearchPlan fields of the same names
    int32_t exactLiterals;
    int32_t literalMatches;
    int32_t leadIsFirstNode;
    int32_t leadFromNode;  // the leading literal: 1 node 0's, 0 the first text
    int32_t leadLength;
    int32_t leadCaseless;
    int32_t setCount;      // literal set (a strategy's, or the one a single search takes):
    int32_t setEvenNodes;  //   count (0 none) and InitLiteralSet's other arguments
    int32_t setAllCaseless;
    int32_t textCount;     // texts following the record, with lengths and caseless below
    int32_t requiredNode;  // StrategyRequiredLiteral
    int32_t requiredCaseless;
    int32_t runNode;    // MatchContext::runNode
    int32_t firstUnit;  // SearchPlan fields of the same names
    int32_t runAtom;
    int32_t runMin;
    int32_t runMax;
    int32_t groupRisk;  // 1 or 0; -1 when a search finds it out if it needs it
    uint8_t lengths[kMaxSetLiterals];
    uint8_t caseless[kMaxSetLiterals];
};

// Bytes a kept record takes before its texts.
constexpr int32_t kPlanFactsBytes = int32_t((sizeof(PlanFacts) + 15) & ~size_t(15));

inline const uint8_t* KeptPlanTexts(const PlanFacts* facts) {
    return reinterpret_cast<const uint8_t*>(facts) + kPlanFactsBytes;
}

// Programs whose facts are kept: up to this many nodes and pool bytes, so that the check
// of a kept record (a compare of the nodes and the pool) stays small beside a search.
constexpr int32_t kKeptPlanMaxNodes = 256;
constexpr int32_t kKeptPlanMaxPool = 2048;

// The facts kept for pattern when the nodes, the literal pool and the header fields a
// search reads equal those they were made from; null otherwise. The record's literal
// texts follow it (KeptPlanTexts).
const PlanFacts* KeptPlanFacts(const RegExpPattern* pattern);

// Keeps facts (with texts, facts->textCount of kLiteralTextBytes) for pattern in unused room of its
// frame area, when the program is small enough and the room above its own frames and below the
// one-pass keep holds it; otherwise forgets what was kept. topOrdinal is the program's highest
// group ordinal.
void KeepPlanFacts(RegExpPattern* pattern, const PlanFacts* facts, const uint8_t* texts,
                   int32_t topOrdinal);

// Clears what the frame area says about kept facts; a compile calls it first.
void ForgetKeptPlan(RegExpPattern* pattern);
