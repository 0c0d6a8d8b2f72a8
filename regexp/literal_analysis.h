// Literal analysis of a compiled program for the search plan: the literals one of which
// begins every match, seen through leading option settings, assertions, option groups,
// capturing and non-capturing groups and alternations. External interface:
// LeadingLiterals; tested by tests/regexp/find_literals_test.cpp and the find sweeps.
#pragma once

#include <stdint.h>

#include "regexp/nodes.h"

// Fills nodes[] and caseless[] with up to most literal nodes (with whether each is matched
// ASCII-caselessly) such that every match of pattern begins with one of them, and returns
// their count; -1 when no such set of at most most literals is known.
int32_t LeadingLiterals(const RegExpPattern* pattern, int32_t* nodes, uint8_t* caseless,
                        int32_t most);
