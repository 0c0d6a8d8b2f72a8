// Literal analysis of a compiled program for the search plan: the literals one of which
// begins every match, seen through leading option settings, assertions, option groups,
// capturing and non-capturing groups and alternations, and joined with the literals that
// follow a group's end. External interface: LeadingLiterals; tested by
// tests/regexp/find_literals_test.cpp and the find sweeps.
#pragma once

#include <stdint.h>

#include "regexp/multi_literal.h"
#include "regexp/nodes.h"

// Fills texts (most * kLiteralTextBytes bytes), lengths[] and caseless[] with up to most
// literals (with whether each is matched ASCII-caselessly) such that every match of
// pattern begins with one of them, and returns their count; -1 when no such set of at
// most most non-empty literals is known. Literal k is the lengths[k] bytes at
// texts + k * kLiteralTextBytes; most is at most 64. *exact is set to 1 when every match
// is exactly one of the literals and, of those occurring at a position, the lowest is the
// one an attempt there matches (no assertion, capture, repetition or cut on any path and at
// most one choice of alternatives), else to 0.
int32_t LeadingLiterals(const RegExpPattern* pattern, uint8_t* texts, uint8_t* lengths,
                        uint8_t* caseless, int32_t most, int32_t* exact);
