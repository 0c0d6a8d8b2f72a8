// The backtracking matcher and the per-position search loop: MatchContext, MatchNodes
// (regexp/matcher.cpp), the group, atomic and look-around handlers (regexp/groups.cpp)
// and FindFirstMatch (regexp/search_driver.cpp), shared with the replacement loop; the
// context setup is inline here. Tested by tests/regexp/match_*_test.cpp and find_*_test.cpp.
#pragma once

#include <stdint.h>

#include "regexp/nodes.h"

constexpr int32_t kClassCacheSize = 4;
// Evaluations after which an atom's ASCII bits are cached: building them costs about as
// many evaluations, so a short search never pays for more than it saves.
constexpr int32_t kAtomCacheAfter = 32;

struct SearchPlan;

// Results of single-character atoms (bracket classes, escapes, properties) for the ASCII
// bytes, built by the matcher once an atom has been evaluated often: node index (-1
// free), option word, one bit per byte, and the same bits by low nibble (bit h of row l is
// set for the byte h * 16 + l), built only once a run has 16 bytes to scan (rowsReady).
struct AtomCache {
    int32_t evals;
    int32_t node[kClassCacheSize];
    uint32_t options[kClassCacheSize];
    uint64_t bits[kClassCacheSize][2];
    uint8_t rows[kClassCacheSize][16];
    int32_t rowsReady[kClassCacheSize];
};

// The stack the matcher's levels run on: the native one down to kNativeStackBytes below
// where the search began, then segments from the core layer's allocator, one after the
// other, so that the depth a search reaches never depends on the thread's stack.
struct StackGuard {
    uintptr_t low;      // a level that starts below this moves on to the next segment
    uintptr_t entry;    // address near the native stack top when the search began
    uintptr_t deepest;  // lowest native stack address a matcher level has used
};

struct StackSegment;

// The matcher's bookkeeping of one search.
struct MatchWork {
    uint32_t captureEdits;   // writes that changed a group's capture slot (wraps)
    int64_t stepBudget;      // matcher steps (node entries) each attempt may take
    int64_t stepsLeft;       // steps the attempt may still take; below 0 once an attempt ran
                             // out of steps or of stack memory: every later step fails
    StackSegment* segments;  // the search's first stack segment, null until it goes deep
    StackSegment* current;   // segment the current level runs on, null on the native stack
};

// What the matcher tells the search loop besides matched / not matched.
struct MatchReport {
    int32_t pathsCut;       // 1 once a path failed for the depth or work budget or memory
    const uint8_t* runEnd;  // where the greedy run at MatchContext::runNode last stopped
                            // below its maximum; null when it has not
};

// The search loop's part: the window and the plan that chooses the start positions.
struct SearchLoop {
    const uint8_t* lastStart;  // FindFirstMatch tries no start position after this one
    uint32_t patternOptions;   // the pattern's compile-time option word
    int32_t firstTopAlt;       // index of the first top-level NodeAlt, -1 when none,
                               // kTopAltUnknown until FirstTopAlt looks
    SearchPlan* plan;          // start filters of this search; null: every position
};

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
    // Beyond the fields above, one record per owner:
    const uint8_t* subjectEnd;  // one past the last byte of the caller's subject
    int32_t runNode;            // node whose run end goes to report.runEnd, -1 none
    MatchReport report;         // written by the matcher, read by the search loop
    AtomCache atoms;            // the matcher's
    StackGuard stack;           // the matcher's
    MatchWork work;             // the matcher's
    SearchLoop loop;            // the search loop's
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
// program, the pattern's options, budget and format, no start limit, no plan (every
// start position of the mode is tried), no run reported.
inline void InitMatchContext(MatchContext* ctx, RegExpPattern* pattern, const uint8_t* src,
                             int32_t srcLen);

// SearchLoop::firstTopAlt before the program has been scanned for it.
constexpr int32_t kTopAltUnknown = -2;

// Index of the first top-level NodeAlt of ctx's program, -1 when none; the scan is made
// the first time a search asks.
int32_t FirstTopAlt(MatchContext* ctx);

// Tries successive start positions from pos (remaining bytes to the window end, may be
// 0) and each top-level alternative there. 0 when a match was found (capture slot 0 and
// the others hold it), 1 when none.
int32_t FindFirstMatch(const uint8_t* pos, int32_t remaining, MatchContext* ctx, int32_t mode);

// One unit of the single-character atom at nodes[i] at pos (r > 0 bytes left) under
// ctx->options, as the matcher takes it: its length, or -1 when it does not match.
int32_t MatchUnitAt(MatchContext* ctx, int32_t i, const uint8_t* pos, int32_t r);

// Whether the assertion with letter `letter` passes at pos (r bytes left in the window)
// under ctx->options.
bool MatchAssertAt(const MatchContext* ctx, int32_t letter, const uint8_t* pos, int32_t r);

// Handlers of groups.cpp, called by MatchNodes with ctx->node at the node named.
int32_t EnterGroup(const uint8_t* pos, int32_t remaining, MatchContext* ctx);
int32_t GroupEnd(const uint8_t* pos, int32_t remaining, MatchContext* ctx);
int32_t AtomicGroup(const uint8_t* pos, int32_t remaining, MatchContext* ctx, int32_t min,
                    int32_t max);
int32_t AtomicGroupLazy(const uint8_t* pos, int32_t remaining, MatchContext* ctx, int32_t min,
                        int32_t max);
int32_t LookAhead(const uint8_t* pos, int32_t remaining, MatchContext* ctx);
int32_t LookBehind(const uint8_t* pos, int32_t remaining, MatchContext* ctx);

// Runs MatchNodes on the next stack segment (taking it from the core layer's allocator
// the first time); called by MatchNodes when a level would start below ctx->stack.low.
int32_t MatchOnNextSegment(const uint8_t* pos, int32_t remaining, MatchContext* ctx);

// Releases the stack segments a deep search took; every search that ran the matcher ends
// with it.
void ReleaseMatchMemory(MatchContext* ctx);

// Steps an attempt may take: kStepsPerLimit for each unit of the match limit (five
// million at the default 10000) and kStepsPerByte for each subject byte, so that work
// linear in the subject is never cut.
constexpr int64_t kStepsPerLimit = 500;
constexpr int64_t kStepsPerByte = 2;

// Native stack the matcher's levels may use below the search's entry; a segment's size;
// room kept free at a segment's low end for the last level started there.
constexpr uintptr_t kNativeStackBytes = 16 * 1024;
constexpr int32_t kSegmentBytes = 256 * 1024;
constexpr uintptr_t kSegmentReserve = 8 * 1024;

// Sets up the matcher's part of ctx for a search over srcLen bytes: the step budget from
// the match limit, the native stack bound below the caller's frame, no segment yet.
inline void InitMatcherState(MatchContext* ctx, int32_t matchLimit, int32_t srcLen) {
    ctx->stack.entry = uintptr_t(__builtin_frame_address(0));
    ctx->stack.low = ctx->stack.entry - kNativeStackBytes;
    ctx->stack.deepest = ctx->stack.entry;
    ctx->work.captureEdits = 0;
    ctx->work.stepBudget = kStepsPerLimit * (matchLimit > 0 ? matchLimit : 0) +
                           kStepsPerByte * (srcLen > 0 ? srcLen : 0);
    ctx->work.stepsLeft = ctx->work.stepBudget;
    ctx->work.segments = nullptr;
    ctx->work.current = nullptr;
}

// Gives the attempt at a new start position its step budget, unless an earlier attempt of
// the search has run out (then every attempt fails at once and the search reports the cut).
inline void StartMatchAttempt(MatchContext* ctx) {
    if (ctx->work.stepsLeft >= 0) ctx->work.stepsLeft = ctx->work.stepBudget;
}

inline void InitMatchContext(MatchContext* ctx, RegExpPattern* pattern, const uint8_t* src,
                             int32_t srcLen) {
    const PatternHeader& h = pattern->header;
    ctx->node = 0;
    ctx->nodeEnd = h.nodeCount;
    ctx->options = h.options;
    ctx->rejectEmpty = 0;
    ctx->captureCount = h.captureCount;
    ctx->depthBudget = h.matchLimit;
    ctx->format = h.format;
    ctx->subjectStart = src;
    ctx->nodes = pattern->nodes;
    ctx->captures = pattern->captures;
    ctx->frames = pattern->frames;
    ctx->subjectEnd = src + srcLen;
    ctx->runNode = -1;
    ctx->report.pathsCut = 0;
    ctx->report.runEnd = nullptr;
    ctx->atoms.evals = 0;
    for (int32_t k = 0; k < kClassCacheSize; ++k) ctx->atoms.node[k] = -1;
    InitMatcherState(ctx, h.matchLimit, srcLen);
    ctx->loop.lastStart = src + srcLen;
    ctx->loop.patternOptions = h.options;
    ctx->loop.firstTopAlt = kTopAltUnknown;
    ctx->loop.plan = nullptr;
}
