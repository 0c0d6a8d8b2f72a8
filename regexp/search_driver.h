// The global search loop of regexp/search_driver.cpp over a planned search
// (regexp/search_plan.h), shared by kvosRegExpFind_8u and the replacement
// (regexp/replace.cpp). Tested by tests/regexp/find_*_test.cpp, replace_*_test.cpp and
// replace_search_test.cpp.
#pragma once

#include <stdint.h>

#include "regexp/search_plan.h"

// Global search from a planned start: every match in turn, the next search beginning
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
