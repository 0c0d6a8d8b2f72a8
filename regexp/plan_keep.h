// The search plan's program-only facts and their keep in the pattern object: a search
// plans from a PlanFacts record, read from the object's frame area when the program and
// the header fields a search reads are those it was made from, else made afresh and kept.
// External interface: PlanFacts, KeptPlanFacts, KeepPlanFacts, ForgetKeptPlan. Tested by
// tests/regexp/plan_keep_test.cpp and, through every search, the find suites.
#pragma once

#include <smmintrin.h>
#include <stdint.h>

#include "regexp/dfa.h"
#include "regexp/literal_filters.h"
#include "regexp/nodes.h"

// What the plan takes from the program alone: the start mode, the strategy with the facts
// its records are set up from, the quick attempt's facts, and whether the automaton may be
// worth its set-up, with its end facts once a search has worked them out. The texts the
// analysis joined follow the record (textCount of kLiteralTextBytes each).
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
    int32_t groupRisk;      // 1 or 0; -1 when a search finds it out if it needs it
    int32_t leadScanReady;  // StrategyLeadingLiteral: its literal's scan, prepared
    LiteralScan leadScan;
    uint64_t firstBytes[4];  // bytes that pass firstUnit, bit b of firstBytes[b / 64]
    int32_t quickFind;       // 1: PlanQuickFind may decide a single search
    DfaEndFacts ends;        // state 0 until the automaton's first set-up works them out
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

// Frame 0's bytes while facts are kept (no group ordinal uses it). The record at `offset`
// bytes into the frame area is: a copy of the header, the facts, their texts, and a copy
// of the nodes and the pool (copyBytes, a multiple of 8, from the first node).
struct KeptPlanHeader {
    uint64_t magic;
    int32_t offset;
    int32_t copyBytes;
    int32_t textBytes;
    int32_t unused[3];
};
static_assert(sizeof(KeptPlanHeader) == sizeof(GroupFrame), "the header fills frame 0");

constexpr uint64_t kKeptPlanMagic = 0x6e616c5074706b65ull;

// Whether the n bytes (a multiple of 8, at least 16) at a and b are equal: 64 at a time,
// then 16 at a time, the last 16 read as one block that may overlap the ones before.
inline bool EqualProgramBytes(const uint8_t* a, const uint8_t* b, int32_t n) {
    auto diff = [&](int32_t k) {
        return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k)));
    };
    __m128i d = diff(n - 16);
    int32_t k = 0;
    for (; k + 64 <= n; k += 64)
        d = _mm_or_si128(_mm_or_si128(d, _mm_or_si128(diff(k), diff(k + 16))),
                         _mm_or_si128(diff(k + 32), diff(k + 48)));
    for (; k + 16 < n; k += 16) d = _mm_or_si128(d, diff(k));
    return _mm_testz_si128(d, d) != 0;
}

// The byte strings' equality (strings/compare), whose wide tiers take long programs.
extern "C" Status Impl_kvosEqual_8u(const uint8_t* src1, const uint8_t* src2, int32_t len,
                                    int32_t* result);
constexpr int32_t kWideCompareBytes = 512;

// The facts kept for pattern when the nodes, the literal pool and the header fields a
// search reads equal those they were made from; null otherwise. The record's literal
// texts follow it (KeptPlanTexts).
inline const PlanFacts* KeptPlanFacts(const RegExpPattern* pattern) {
    const uint8_t* area = reinterpret_cast<const uint8_t*>(pattern->frames);
    const KeptPlanHeader* h = reinterpret_cast<const KeptPlanHeader*>(area);
    if (h->magic != kKeptPlanMagic) return nullptr;
    const uint8_t* at = area + h->offset;
    const uint8_t* header = reinterpret_cast<const uint8_t*>(&pattern->header);
    static_assert(sizeof(PatternHeader) == 32, "the header compare");
    if (!EqualProgramBytes(at, header, 32)) return nullptr;
    const uint8_t* copy = at + sizeof(PatternHeader) + kPlanFactsBytes + h->textBytes;
    const uint8_t* nodes = reinterpret_cast<const uint8_t*>(pattern->nodes);
    const int32_t n = h->copyBytes;
    int32_t equal = 0;
    const bool same = n < kWideCompareBytes
                          ? EqualProgramBytes(copy, nodes, n)
                          : Impl_kvosEqual_8u(copy, nodes, n, &equal) == StatusOk && equal != 0;
    if (!same) return nullptr;
    return reinterpret_cast<const PlanFacts*>(at + sizeof(PatternHeader));
}

// Keeps facts (with texts, facts->textCount of kLiteralTextBytes) for pattern in unused room of its
// frame area, when the program is small enough and the room above its own frames and below the
// one-pass keep holds it; otherwise forgets what was kept. topOrdinal is the program's highest
// group ordinal. The kept record is returned (null: none), for what the search fills in later.
PlanFacts* KeepPlanFacts(RegExpPattern* pattern, const PlanFacts* facts, const uint8_t* texts,
                         int32_t topOrdinal);

// Clears what the frame area says about kept facts; a compile calls it first.
void ForgetKeptPlan(RegExpPattern* pattern);
