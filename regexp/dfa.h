// The lazy automaton search: a byte program built from the node program (regexp/
// dfa_program.cpp) and a lazily built deterministic automaton over it (regexp/
// dfa_search.cpp) that tells the search loop the first start position where a match can
// begin, or that none exists. External interface: DfaInit, DfaNextStart, DfaRelease, and
// DfaEndsRuleOut over the end facts the plan keeps. Tested by
// tests/regexp/dfa_search_test.cpp.
#pragma once

#include <stdint.h>

#include "regexp/nodes.h"

// Byte-program operations. A program is a graph of instructions; every path from the
// start to OpMatch spells one string of the pattern's language (or of a superset of it).
enum DfaOp : uint8_t {
    OpByteSet = 0,   // one byte from the set arg (a 256-bit table), then next
    OpCharTest = 1,  // one whole character that passes node arg under options alt, then next
    OpSplit = 2,     // next or alt, no input
    OpAssert = 3,    // the position test arg (a DfaAssert), then next
    OpMatch = 4,     // a match ends here
    OpNop = 5        // next, no input
};

// Position tests, with the option letters already resolved.
enum DfaAssert : int32_t {
    AssertStart = 0,      // at the start of the subject
    AssertLineStart = 1,  // at the start, or after a newline when bytes remain
    AssertLineEnd = 2,    // at the end, or before a newline
    AssertEndOrLast = 3,  // at the end, or before a newline that is the last byte
    AssertEnd = 4,        // at the end
    AssertWord = 5,       // word byte on exactly one side
    AssertNotWord = 6,    // word bytes on both sides or neither
    AssertAfterLine = 7,  // at the start or after a newline
    AssertNever = 8       // an anchor letter that never passes
};

struct DfaInst {
    uint8_t op;  // a DfaOp
    uint8_t pad[3];
    int32_t next;  // following instruction
    int32_t alt;   // OpSplit: second choice; OpCharTest: option word
    int32_t arg;   // OpByteSet: set index; OpCharTest: node index; OpAssert: DfaAssert
};

constexpr int32_t kDfaMaxInsts = 1024;  // larger programs keep the per-position loop
constexpr int32_t kDfaMaxSets = 128;

// One direction's byte program.
struct DfaProgram {
    DfaInst* insts;
    int32_t count;
    int32_t start;
    uint8_t (*sets)[32];  // byte tables of OpByteSet, shared by both directions
    int32_t setCount;
    int32_t exactEnds;  // 1: the forward scan's last match end is the backtracker's end
};

// Builds the forward and the reverse program of pattern into the given arrays (each of
// kDfaMaxInsts instructions; sets holds kDfaMaxSets tables). False when the program holds
// a construct the automaton does not cover (back-references, look-around, atomic groups,
// conditionals, \X, option changes inside repeated groups) or is too large.
bool BuildDfaPrograms(const RegExpPattern* pattern, DfaInst* fwd, DfaInst* rev, uint8_t (*sets)[32],
                      DfaProgram* forward, DfaProgram* reverse);

// One forward program for the entries of a pattern set (at most kDfaMaxSetEntries): a
// start that splits into the program of every covered entry (bit k of *covered), whose
// match instruction carries the entry index in arg. False when no entry is covered.
constexpr int32_t kDfaMaxSetEntries = 64;
bool BuildDfaSetProgram(const RegExpPattern* const* patterns, int32_t count, DfaInst* insts,
                        int32_t cap, uint8_t (*sets)[32], DfaProgram* out, uint64_t* covered);

// What rules out every match of a program whose matches all end at the subject's end or
// just before a final newline, from the bytes there: worked out from the forward program
// alone, so the plan keeps it between searches (regexp/plan_keep.h).
struct DfaEndFacts {
    int32_t state;           // 0 not worked out yet, 1 the program ends every match at the end
                             // (the fields below hold), 2 it does not, or is not covered
    int32_t empty;           // 1: a match may be empty
    uint64_t atEnd[4];       // bytes that can end a match at the end, bit b of atEnd[b / 64]
    uint64_t beforeLast[4];  // bytes that can end a match just before a final newline
};

inline bool EndFactHolds(const uint64_t* set, uint32_t b) {
    return ((set[b >> 6] >> (b & 63)) & 1) != 0;
}

// Whether f shows that no match exists in [src, end): no empty match, and neither the
// last byte nor (before a final newline) the one before it can end a match.
inline bool DfaEndsRuleOut(const DfaEndFacts* f, const uint8_t* src, const uint8_t* end) {
    if (f->state != 1 || f->empty) return false;
    if (end > src && EndFactHolds(f->atEnd, end[-1])) return false;
    return !(end - src >= 2 && end[-1] == 0x0A && EndFactHolds(f->beforeLast, end[-2]));
}

// Per-search state of the automaton strategy: the working block (from the core layer's
// allocator, released by DfaRelease) and what the search has learnt about the pattern.
struct DfaSearch {
    void* block;            // working block, null until first needed
    int32_t state;          // 0 not tried yet, 1 ready, 2 not usable for this search, 3 no
                            // match in the subject (no block kept)
    int32_t resets;         // state cache clears so far
    int64_t scanned;        // bytes run through the automaton since the last clear
    int64_t steps;          // bytes run through the automaton in this search (for tests)
    int64_t trackedStarts;  // matches whose start the forward scan knew (for tests)
    int64_t pairsLearnt;    // two-byte characters the forward scan reads in one step (tests)
    int32_t rowSearch;      // 1 once known: the program is one row of byte sets, one of them a
                            // single byte, which DfaNextStart finds by itself (no strategy
                            // needs to go before it)
    int32_t endAnchored;    // 1 once known: every match ends at the subject's end or just
                            // before a final newline, so starts are read backwards from there
    int64_t reverseRead;    // bytes those backward readings took in this search
    int32_t shortcuts;      // 1 (DfaInit): the forward scan follows the start, and a row of
                            // byte sets is tested without the automaton; 0 (tests): neither
    DfaEndFacts* ends;      // the end facts kept for the program (worked out here while
                            // their state is 0), or null: worked out for this search alone
    const RegExpPattern* pattern;
    const uint8_t* subjectStart;
    const uint8_t* subjectEnd;
};

enum DfaAnswer {
    DfaFound = 0,    // *start is a position at or before the first start where a match begins
    DfaNone = 1,     // no match begins at any start position up to lastStart
    DfaUnusable = 2  // the automaton gave up: search without it
};

void DfaInit(DfaSearch* dfa, const RegExpPattern* pattern, const uint8_t* subjectStart,
             const uint8_t* subjectEnd);
// Start positions are pos and, up to lastStart, every later byte (FormatBytes) or every
// later character boundary (FormatUtf8); the window runs to the end of the subject.
// DfaFound gives the earliest start position where a match may begin: no match begins
// at any start before it. *end is then the end of the match the backtracker would find
// there when the automaton can tell it (no capture groups, a pattern whose priorities it
// keeps, a match well within the match limit), else null.
int32_t DfaNextStart(DfaSearch* dfa, const uint8_t* pos, const uint8_t* lastStart,
                     const uint8_t** start, const uint8_t** end);
void DfaRelease(DfaSearch* dfa);

// Entries of a pattern set (all of one format) that may match somewhere in the subject:
// bit k of *mayMatch for patterns[k] (set for entries the automaton does not cover). One
// forward scan over the subject. False when the automaton cannot tell (no working block,
// a cache that overflows, a lead byte without its sequence): then every entry must be
// searched. A subject of 16 KiB or more is scanned in four lanes side by side (lanes 1:
// in one, for tests).
bool DfaSetMayMatch(const RegExpPattern* const* patterns, int32_t count, const uint8_t* src,
                    int32_t len, uint64_t* mayMatch, int32_t lanes = 4);

// Subject length from which the automaton is always worth trying; below it DfaWorthTrying
// gives the same answer for every length.
constexpr int32_t kDfaAlwaysWorth = 2048;

// True when a search of pattern over remaining bytes is worth the automaton: a long
// subject, or a program whose nested repetitions can make the backtracker slow.
bool DfaWorthTrying(const RegExpPattern* pattern, int32_t remaining);
