// Start filters of the search plan that look at units rather than literals: the set of
// ASCII bytes a match can begin with (built once a search has shown it needs it), the
// required literal behind leading single-character units, and the leading run whose
// failed attempt covers every start inside it. Used by regexp/search_plan.cpp and
// regexp/matcher.cpp; tested by tests/regexp/find_start_filter_test.cpp and the sweeps.
#pragma once

#include <stdint.h>

#include "regexp/matcher.h"

// State of a start-byte set.
enum StartSetState : int32_t {
    StartSetUnbuilt = 0,  // not built yet
    StartSetReady = 1,    // set holds the possible first bytes
    StartSetUnusable = 2  // the first bytes are not known
};

struct StartSetFilter {
    int32_t state;      // StartSetState
    int32_t rowsReady;  // 1 once rows holds set
    uint8_t set[128];   // ASCII bytes a match can begin with; bytes from 0x80 up always can
    uint8_t rows[16];   // set by low nibble: bit h of row l for byte h * 16 + l
};

// Required literal: node index, the ASCII bytes the units before it may consume (built
// on the first walk back), and the last search for it: from `from` up to `to`, first
// occurrence at (null none); stop is the last ASCII byte before at that no unit takes
// (null none), found by walking back from walk.
struct RequiredLiteralFilter {
    int32_t node;
    int32_t nodeCount;  // the program's
    int32_t caseless;
    int32_t bitsReady;
    uint64_t bits[2];
    const uint8_t* from;
    const uint8_t* to;
    const uint8_t* at;
    const uint8_t* stop;
    const uint8_t* walk;
};

// Whether the ASCII byte b is one unit of the single-character atom at nodes[i] under the
// option word opts (an ASCII byte is always a character of its own); false for kinds
// that are not single-character atoms.
bool AsciiUnitPasses(const Node* nodes, int32_t i, uint32_t b, uint32_t opts);

// The ASCII bytes that are one unit of the single-character atom at nodes[i] under opts,
// as 128 bits (bit b of bits[b / 64]); the same answers as AsciiUnitPasses, found from a
// class's members where they allow it.
void AsciiUnitBits(const Node* nodes, int32_t i, uint32_t opts, uint64_t* bits);

// Node index of the greedy run that begins every attempt and whose failure carries over
// to every start inside it, or -1.
int32_t LeadingRunNode(const RegExpPattern* pattern, int32_t firstTopAlt);

// Node index of the literal that every match reaches after leading single-character
// units only, or -1; the units are looked at only when a search first walks back.
int32_t RequiredLiteralNode(const RegExpPattern* pattern, int32_t firstTopAlt);

// Builds f's set from the program of ctx (state StartSetReady or StartSetUnusable).
void BuildStartSet(StartSetFilter* f, const MatchContext* ctx);

// First position in [pos, stop) whose byte is in f's set or is not ASCII; stop when there
// is none. Reads only [pos, stop).
const uint8_t* SkipNonStarts(StartSetFilter* f, const uint8_t* pos, const uint8_t* stop);

// First start position at or after pos (remaining bytes to the window end) that the
// required literal does not rule out, or null when no start up to the window end can
// match. Only for the start mode that tries every character position.
const uint8_t* RequiredLiteralStart(RequiredLiteralFilter* f, const MatchContext* ctx,
                                    const uint8_t* pos, int32_t remaining);
