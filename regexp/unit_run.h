// The one-run strategy: a program that is a single greedy repetition of one character
// test (a class, an escape or a property) is searched without the matcher or the
// automaton. External interface: UnitRunShape, InitUnitRun, UnitRunNext and UnitRunFindAll,
// used by the search plan (regexp/search_plan.h). Tested by tests/regexp/unit_run_test.cpp.
#pragma once

#include <stdint.h>

#include "frame/vector/tier.h"
#include "regexp/matcher.h"

// Per-search state, on the search's stack inside the plan. What the character test says
// of the characters of one or two bytes is kept in bit tables: ASCII byte b at
// bit b % 64 of word b / 64, the two-byte form of lead l and continuation c at bit c % 64
// of word l % 32 (words 0 and 1, the leads 0xC0 and 0xC1 of overlong forms, stay clear).
struct UnitRunScan {
    int32_t min;  // the repetition's bounds
    int32_t max;
    int32_t utf8;       // start positions step by characters (FormatUtf8)
    int32_t asciiOnly;  // 1: no character whose first byte is from 0x80 up passes the test
    uint8_t rows[16];   // ASCII members by low nibble: bit h of row l for byte h * 16 + l
    // The gap skip's tables: the rows inverted, and the bit of each high nibble, 0xFF from
    // 0x80 up unless every member is ASCII (see SkipHits in unit_run_skip.h).
    uint8_t skipRows[16];
    uint8_t skipBits[16];
    VectorTier tier;        // the gap skip's kernel, chosen once at set-up
    uint64_t asciiPass[2];  // ASCII bytes known to pass
    uint64_t asciiFail[2];  // and to fail
    uint64_t pass[32];      // two-byte forms known to pass
    uint64_t fail[32];      // and to fail
    // Long subjects learn a lead's 64 forms at once, the first time one of them is met;
    // a lead all of whose forms pass is marked for the block run.
    int32_t wholeRows;         // 1: rows are learnt whole
    uint32_t rowsLearnt;       // bit l % 32 for lead l
    uint8_t fullLeads[2][16];  // by high nibble 0xC and 0xD, then low nibble: 0xFF when every
                               // form of that lead passes
};

// Whether the program is one greedy repetition of a class, an escape or a property (no
// group, no capture, no other node) with a budget the matcher's attempts cannot exhaust:
// then the match at a start is the longest run the bounds allow, and a start fails
// without cutting a path.
bool UnitRunShape(const RegExpPattern* pattern);

// Subject length from which the run scan is used: its set-up (every ASCII byte tested, and
// each lead's forms once met) is paid back there; shorter subjects keep the per-position
// loop, as they do without the automaton.
constexpr int32_t kUnitRunFrom = 2048;

// Sets up s for a search of a program UnitRunShape accepts (only for subjects of at
// least kUnitRunFrom bytes); asks the core layer for the vector tier once.
void InitUnitRun(UnitRunScan* s, const RegExpPattern* pattern);

// The gap skip: the first position in [q, stop) whose byte is an ASCII member, or (unless
// every member is ASCII) a byte from 0x80 up; stop when there is none. Reads only
// [q, stop). Runs the kernel of s->tier.
const uint8_t* UnitRunSkip(const UnitRunScan* s, const uint8_t* q, const uint8_t* stop);

// The first start position from pos up to lastStart (ctx's start stepping: characters
// under FormatUtf8, bytes otherwise) where the program matches, with the end of the match
// the matcher takes there; false when there is none. For a search over the whole window
// without rejectEmpty; ctx->options is set to the pattern's option word.
bool UnitRunNext(UnitRunScan* s, MatchContext* ctx, const uint8_t* pos, const uint8_t* lastStart,
                 const uint8_t** start, const uint8_t** end);

// The global search's records with a minimum of at least 1 (no match is empty): up to
// capacity matches from pos, one after another, each the first that UnitRunNext finds
// from the end of the one before; returns how many were written.
int32_t UnitRunFindAll(UnitRunScan* s, MatchContext* ctx, const uint8_t* pos,
                       const uint8_t* lastStart, RegExpMatch* matches, int32_t capacity);
