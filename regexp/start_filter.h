// Start filters of the search loop, for speed only: the leading run whose failed attempt
// lets the next start skip to the run's end, and the required literal after leading units
// (a start before the last byte that none of those units consumes cannot reach the next
// occurrence of the literal). Used by regexp/search_driver.cpp and regexp/matcher.cpp;
// tested by tests/regexp/find_start_filter_test.cpp and the find_hints sweeps.
#pragma once

#include <stdint.h>

#include "regexp/matcher.h"

// Whether the ASCII byte b is one unit of the single-character atom at nodes[i] under the
// option word opts (an ASCII byte is always a character of its own); false for kinds
// that are not single-character atoms.
bool AsciiUnitPasses(const Node* nodes, int32_t i, uint32_t b, uint32_t opts);

// Node index of the unbounded greedy run that begins every attempt and whose failure
// carries over to every start inside it, or -1.
int32_t LeadingRunNode(const RegExpPattern* pattern, int32_t firstTopAlt);

// Sets up ctx's start filters for pattern: the required literal (ctx->reqLiteral -1 when
// none) and the vector form of the start set (built on first use).
void InitStartFilters(MatchContext* ctx, const RegExpPattern* pattern);

// First position in [pos, stop) whose byte is in ctx->startSet or is not ASCII; stop
// when there is none. Reads only [pos, stop).
const uint8_t* SkipNonStarts(MatchContext* ctx, const uint8_t* pos, const uint8_t* stop);

// First start position at or after pos (remaining bytes to the window end) that the
// required literal does not rule out, or null when no start up to the window end can
// match. Only for the start mode that tries every character position.
const uint8_t* RequiredLiteralStart(MatchContext* ctx, const uint8_t* pos, int32_t remaining);
