// The backtracking matcher and the per-position search loop: MatchContext, MatchNodes
// (regexp/matcher.cpp), the group, atomic and look-around handlers (regexp/groups.cpp)
// and FindFirstMatch with the context setup (regexp/search_driver.cpp), shared with the
// replacement loop. Tested by tests/regexp/match_*_test.cpp and find_*_test.cpp.
#pragma once

#include <stdint.h>

#include "regexp/dfa.h"
#include "regexp/nodes.h"

constexpr int32_t kClassCacheSize = 4;

// Per-search state; one lives on the search driver's stack for the whole call.
struct MatchContext {
    int32_t node;          // index of the node to match next
    int32_t nodeEnd;       // end (exclusive) of the node range being matched
    uint32_t options;      // option word in force (OptDotAll, OptMultiline, OptIgnoreCase read)
    int32_t rejectEmpty;   // nonzero: an empty overall match fails (one-byte retry)
    int32_t captureCount;  // the pattern's captureCount
    int32_t depthBudget;   // remaining nesting budget
    int32_t format;        // FormatUtf8 or FormatBytes (read by the search loop only)
    const uint8_t* subjectStart;  // first byte of the caller's subject
    const Node* nodes;
    CaptureSlot* captures;
    GroupFrame* frames;
    // Beyond the fields above:
    const uint8_t* subjectEnd;  // one past the last byte of the caller's subject
    const uint8_t* lastStart;   // FindFirstMatch tries no start position after this one
    uint32_t patternOptions;    // the pattern's compile-time option word
    int32_t leadLiteral;        // node 0 when every match begins with that literal, else -1
    int32_t firstTopAlt;        // index of the first top-level NodeAlt, -1 when none
    int32_t startSetState;      // 0 not built yet, 1 startSet in use, 2 not usable
    int32_t failedStarts;       // start positions tried in vain (the set is built after a few)
    uint8_t startSet[128];      // ASCII bytes a match can begin with (node 0's first unit)
    int32_t startRowsReady;     // 1 once startRows holds startSet
    uint8_t startRows[16];      // startSet by low nibble: bit h of row l for byte h * 16 + l
    // When node 0 is an unbounded greedy run of one-character units, an attempt that
    // failed after the run reached runEnd fails at every start inside the run too.
    int32_t skipRuns;
    int32_t runNode;  // node of that run (0, or 1 inside a group at node 0), -1 none
    const uint8_t* runEnd;
    // Required literal: node index (-1 none), the ASCII bytes that the units before it
    // may consume, and the last search for it: from reqFrom up to reqTo, first
    // occurrence reqAt (null none); reqStop is the last ASCII byte before reqAt that no
    // unit takes (null none), found by walking back from reqWalk.
    int32_t reqLiteral;
    uint64_t reqBits[2];
    const uint8_t* reqFrom;
    const uint8_t* reqTo;
    const uint8_t* reqAt;
    const uint8_t* reqStop;
    const uint8_t* reqWalk;
    // Results of single-character atoms (bracket classes, escapes, properties) for the
    // ASCII bytes, built once an atom has been evaluated often: node index (-1 free),
    // option word, one bit per byte.
    int32_t classEvals;
    int32_t classNode[kClassCacheSize];
    uint32_t classOptions[kClassCacheSize];
    uint64_t classBits[kClassCacheSize][2];
    // The same bits by low nibble: bit h of row l is set for the byte h * 16 + l.
    uint8_t classRows[kClassCacheSize][16];
    uintptr_t stackLow;      // lowest native stack address a matcher level may use
    uintptr_t stackEntry;    // address near the stack top when the search began
    int32_t stackKnown;      // 1 once stackLow holds the thread's real stack bound
    uintptr_t stackDeepest;  // lowest stack address a matcher level has used
    int32_t pathsCut;        // 1 once a path failed for the depth budget or the stack
    DfaSearch dfa;           // lazy automaton telling where a match can begin (DfaRelease)
};

enum StartMode {
    StartAnywhere = 0,      // every character position
    StartAtLineStarts = 1,  // the first position, then only after a newline byte
    StartAtBeginning = 2    // only the first position
};

// Matches nodes ctx->node .. ctx->nodeEnd - 1 at pos with remaining bytes left in the
// search window. 0 matched, 1 no match.
int32_t MatchNodes(const uint8_t* pos, int32_t remaining, MatchContext* ctx);

// Sets up ctx for searches of pattern over the subject [src, src + srcLen): the whole
// program, the pattern's options, budget and format, no start limit.
void InitMatchContext(MatchContext* ctx, RegExpPattern* pattern, const uint8_t* src,
                      int32_t srcLen);

// Tries successive start positions from pos (remaining bytes to the window end, may be
// 0) and each top-level alternative there. 0 when a match was found (capture slot 0 and
// the others hold it), 1 when none.
int32_t FindFirstMatch(const uint8_t* pos, int32_t remaining, MatchContext* ctx, int32_t mode);

// Handlers of groups.cpp, called by MatchNodes with ctx->node at the node named.
int32_t EnterGroup(const uint8_t* pos, int32_t remaining, MatchContext* ctx);
int32_t GroupEnd(const uint8_t* pos, int32_t remaining, MatchContext* ctx);
int32_t AtomicGroup(const uint8_t* pos, int32_t remaining, MatchContext* ctx, int32_t min,
                    int32_t max);
int32_t AtomicGroupLazy(const uint8_t* pos, int32_t remaining, MatchContext* ctx, int32_t min,
                        int32_t max);
int32_t LookAhead(const uint8_t* pos, int32_t remaining, MatchContext* ctx);
int32_t LookBehind(const uint8_t* pos, int32_t remaining, MatchContext* ctx);

// Native stack kept free below the deepest matcher level.
constexpr uintptr_t kStackReserve = 16 * 1024;
