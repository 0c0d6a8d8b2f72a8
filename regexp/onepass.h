// Attempts without backtracking: one forward pass along the matcher's first path (the
// longest run, the first alternative whose first unit matches, another iteration before
// leaving) gives the matcher's match and records when it matches; its failure stands when
// the next byte decided every choice it made. External interface: OnePassAttempt, asked by
// the search plan before every attempt (regexp/search_plan.h); it keeps the program decoded
// in unused room of the pattern object's group frames. Tested by
// tests/regexp/onepass_test.cpp.
#pragma once

#include <stdint.h>

#include "regexp/matcher.h"

// What a search knows of its program's shape.
enum OnePassCheck : int32_t {
    OnePassUnchecked = 0,  // no attempt of this search has asked yet
    OnePassReady = 1,      // nothing refused so far: each choice is checked when an
                           // attempt first meets it
    OnePassRefused = 2     // a node or a choice is not covered: the matcher makes every
                           // attempt of this search
};

// An attempt's answer besides 0 (matched) and 1 (no match at this start): the matcher must
// make this attempt.
constexpr int32_t kAttemptUndecided = -1;

// Per-search state of the strategy, on the search's stack.
struct OnePassState {
    int32_t check;           // OnePassCheck
    int32_t decided;         // attempts of this search decided without the matcher
    int32_t checkMatched;    // attempts where the first pass failed and the checking pass
                             // matched (another top-level alternative's match)
    int32_t nodesChecked;    // 1: the plan found the program equal to the copy kept with its
                             // facts, which no kept program here predates (see
                             // NoteProgramKept): the kept program needs no check of its own
    int32_t sideCost;        // most matcher steps the options a checked choice leaves may take
    int32_t topChecked;      // 1 once the top-level alternatives were checked
    uint64_t checked[2][4];  // choice nodes below 256 checked: under the pattern's option
                             // word, and under otherWord
    uint32_t otherWord;      // the one other option word whose checks are kept
    const void* ops;         // the program's decoded nodes kept in the pattern object (see
                             // onepass.cpp), null when there are none
    int32_t opsCover;        // 1: the ops cover the first alternative from node 0 to its end
};

inline void InitOnePass(OnePassState* s) {
    s->check = OnePassUnchecked;
    s->decided = 0;
    s->checkMatched = 0;
    s->nodesChecked = 0;
}

// Decides the attempt at pos (remaining bytes to the end of the subject) after the caller
// has reset the attempt's slots: 0 matched (slots as the matcher leaves them), 1 no match
// starts at pos, kAttemptUndecided when the matcher must decide (the program is not
// covered, or this attempt's matcher could reach the depth or step budget, which only the
// matcher reports). Slots and options are as the reset left them whenever the answer is
// kAttemptUndecided.
int32_t OnePassAttempt(OnePassState* s, MatchContext* ctx, const uint8_t* pos, int32_t remaining);

// Clears what the object's frame area says about a kept program; a compile calls it first,
// since the area may hold what earlier programs or searches left there.
void ForgetKeptProgram(RegExpPattern* pattern);

// Called whenever another copy of the program is kept in the object (the plan's facts):
// the kept program is forgotten, so that one kept later was decoded from the program that
// copy holds, and a search that finds the program equal to the copy may set nodesChecked.
inline void NoteProgramKept(RegExpPattern* pattern) {
    ForgetKeptProgram(pattern);
}

// Lowest byte of the frame area the kept program of an n-node program may take: other keeps
// lie below it, above the program's own frames.
const uint8_t* KeptProgramFloor(const GroupFrame* frames, int32_t n);
