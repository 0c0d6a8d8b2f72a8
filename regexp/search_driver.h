// The search setup and the global search loop of regexp/search_driver.cpp, shared by
// kvosRegExpFind_8u and the replacement (regexp/replace.cpp). Tested by
// tests/regexp/find_*_test.cpp, replace_*_test.cpp and replace_search_test.cpp.
#pragma once

#include <stdint.h>

#include "regexp/matcher.h"

// Where a prepared search begins and how it moves between start positions.
struct SearchStart {
    const uint8_t* pos;  // first start position to try
    int32_t mode;        // a StartMode
};

// Sets up ctx for searches of pattern over [src, src + srcLen) (InitMatchContext), then
// limits the start window by the last occurrence of the tail literal, skips to the first
// occurrence of a leading literal and chooses the start mode. False when one of those
// literals does not occur at all: no match exists and start is not written.
bool PrepareSearch(MatchContext* ctx, RegExpPattern* pattern, const uint8_t* src, int32_t srcLen,
                   SearchStart* start);

// Global search from a prepared start: every match in turn, the next search beginning
// where the match ended, an empty match followed by one try at the same place that must
// consume a character. Each match contributes perMatch records, capture slots firstSlot
// up, as far as the array of *numMatches records holds them; *numMatches receives the
// records written. With leftOut null the search stops once the array is full. Otherwise
// it goes on, to find a further match whose records do not all fit: that match's start
// goes to *leftOut and ends the search, and *wholeMatches counts the matches whose
// records were all written. StatusMatchLimit when the depth budget or the stack cut the
// search short (a budget overrun while taking a match leaves *numMatches as it was).
Status SearchEveryMatch(MatchContext* ctx, const SearchStart& start, int32_t firstSlot,
                        int32_t perMatch, RegExpMatch* matches, int32_t* numMatches,
                        int32_t* wholeMatches, const uint8_t** leftOut);
