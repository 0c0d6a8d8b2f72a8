// kvosRegExpFind_8u: argument checks, the single and global searches, and FindFirstMatch
// over the start positions the search plan (regexp/search_plan.h) leaves and the
// top-level alternatives (FindFirstMatch is shared through regexp/matcher.h), the global
// search loop with the replacement through regexp/search_driver.h. Tested by
// tests/regexp/find_*_test.cpp and replace_search_test.cpp.
#include "regexp/search_driver.h"

#include "frame/impl.h"
#include "regexp/char_tests.h"
#include "regexp/matcher.h"
#include "regexp/node_helpers.h"
#include "regexp/search_literals.h"

namespace {

inline void ResetAttempt(MatchContext* ctx, const uint8_t* pos) {
    StartMatchAttempt(ctx);
    ctx->node = 0;
    ctx->options = ctx->loop.patternOptions;
    ctx->captures[0].start = pos;
    ctx->captures[0].length = 0;
    for (int32_t k = 1; k < ctx->captureCount; ++k) {
        ctx->captures[k].start = nullptr;
        ctx->captures[k].length = -1;
    }
}

inline void CopySlot(RegExpMatch* m, const CaptureSlot& s) {
    if (s.length < 0) {
        m->start = nullptr;
        m->length = -1;
    } else {
        m->start = s.start;
        m->length = s.length;
    }
}

// Length of the step from a failed start position (remaining > 0 bytes in the window).
inline int32_t StartStep(const MatchContext* ctx, const uint8_t* pos) {
    if (ctx->format == FormatUtf8) return CharStep(pos, ctx->subjectEnd).length;
    return 1;
}

}  // namespace

int32_t FirstTopAlt(MatchContext* ctx) {
    if (ctx->loop.firstTopAlt == kTopAltUnknown)
        ctx->loop.firstTopAlt = NextTopAlt(ctx->nodes, ctx->nodeEnd, 0);
    return ctx->loop.firstTopAlt;
}

namespace {

// FindFirstMatch; with planned, pos is the start PlanNextStart has just given (with what
// it set in the plan), so the first round does not ask it again.
int32_t FindFrom(const uint8_t* pos, int32_t remaining, MatchContext* ctx, int32_t mode,
                 bool planned) {
    const Node* nodes = ctx->nodes;
    const int32_t nodeCount = ctx->nodeEnd;
    SearchPlan* plan = ctx->loop.plan;
    for (;; planned = false) {
        if (remaining < 0 || pos > ctx->loop.lastStart) return 1;
        if (plan && !plan->passThrough) {
            if (!planned) {
                const uint8_t* q = PlanNextStart(plan, ctx, pos, remaining);
                if (!q) return 1;
                remaining -= int32_t(q - pos);
                pos = q;
            }
            const int32_t known = PlanMatchAt(plan, pos, remaining);
            if (known >= 0) {
                ResetAttempt(ctx, pos);
                ctx->captures[0].length = known;
                return 0;
            }
        }
        ResetAttempt(ctx, pos);
        ctx->report.runEnd = nullptr;
        const int32_t cutBefore = ctx->report.pathsCut;
        // The plan may tell the attempt without the matcher: a match, or a first unit
        // that rules out the first alternative; then the one-pass attempt may decide it.
        const int32_t quick = plan ? PlanAttemptAt(plan, ctx, pos, remaining) : kAttemptUnknown;
        if (quick >= 0) {
            ctx->captures[0].length = quick;
            return 0;
        }
        const bool firstFails = quick == kFirstAltFails;
        const int32_t planned =
            plan && !firstFails ? PlanAttempt(plan, ctx, pos, remaining) : kAttemptUndecided;
        if (planned == 0) return 0;
        if (planned == kAttemptUndecided) {
            if (!firstFails && MatchNodes(pos, remaining, ctx) == 0) return 0;
            for (int32_t k = FirstTopAlt(ctx); k >= 0;) {
                ctx->options = uint32_t(nodes[k].b);
                ctx->captures[0].start = pos;
                ctx->captures[0].length = 0;
                ctx->node = k + 1;
                if (MatchNodes(pos, remaining, ctx) == 0) return 0;
                k = NextTopAlt(nodes, nodeCount, k + 1);
            }
        }
        if (mode == StartAtBeginning || remaining == 0) return 1;
        if (plan) PlanAttemptFailed(plan, ctx);
        if (mode == StartAtLineStarts) {
            // The next candidate follows the next newline byte (never inside a character).
            int32_t room = remaining;
            if (ctx->loop.lastStart - pos < room) room = int32_t(ctx->loop.lastStart - pos);
            int32_t q = FindByteFwd(pos, room, 0x0A);
            if (q < 0) return 1;
            pos += q + 1;
            remaining -= q + 1;
            continue;
        }
        int32_t step = StartStep(ctx, pos);
        // A run that stopped below its maximum, in an attempt that cut no path, rules out
        // every start inside it.
        const uint8_t* runEnd = ctx->report.runEnd;
        if (runEnd && !cutBefore && !ctx->report.pathsCut && runEnd > pos + step &&
            runEnd <= pos + remaining)
            step = int32_t(runEnd - pos);
        pos += step;
        remaining -= step;
    }
}

// Whether PlanNextStart, asked over the whole window without rejectEmpty, would ask the
// automaton before anything else (only a call that runs more than the automaton changes
// that).
inline bool AutomatonFirst(const MatchContext* ctx) {
    const SearchPlan* plan = ctx->loop.plan;
    return plan && !plan->passThrough && PlanAutomatonFirst(plan);
}

// FindFirstMatch from pos (at most ctx->loop.lastStart) over the whole window, rejectEmpty
// clear. Where *direct (AutomatonFirst) holds, the automaton is asked here as PlanNextStart
// would ask it, and a match whose end it knows is taken at once: a dense run of short
// matches pays for the scan and little else. *direct is brought up to date.
inline int32_t NextMatch(const uint8_t* pos, MatchContext* ctx, int32_t mode, bool* direct) {
    const uint8_t* from = pos;
    bool planned = false;
    if (*direct) {
        SearchPlan* plan = ctx->loop.plan;
        plan->knownEnd = nullptr;
        const uint8_t* s = nullptr;
        const int32_t answer = PlanDirectStart(plan, ctx, pos, &s);
        if (answer == DfaNone) return 1;
        if (answer == DfaFound) {
            if (plan->knownEnd) {
                // The automaton's match is the one the attempt at s would take.
                ResetAttempt(ctx, s);
                ctx->captures[0].length = int32_t(plan->knownEnd - s);
                return 0;
            }
            from = s;
            planned = true;
        }
        // DfaUnusable: PlanNextStart takes the search on from pos without the automaton.
    }
    const int32_t found = FindFrom(from, int32_t(ctx->subjectEnd - from), ctx, mode, planned);
    *direct = AutomatonFirst(ctx);
    return found;
}

}  // namespace

int32_t FindFirstMatch(const uint8_t* pos, int32_t remaining, MatchContext* ctx, int32_t mode) {
    return FindFrom(pos, remaining, ctx, mode, false);
}

Status SearchEveryMatch(MatchContext* ctx, const SearchStart& start, int32_t firstSlot,
                        int32_t perMatch, RegExpMatch* matches, int32_t* numMatches,
                        int32_t* wholeMatches, const uint8_t** leftOut) {
    const CaptureSlot* captures = ctx->captures;
    const int32_t capacity = *numMatches;
    const int32_t mode = start.mode;
    const uint8_t* windowEnd = ctx->loop.lastStart;
    int32_t count = 0;
    const uint8_t* pos = start.pos;

    // Copies the match's records as far as they fit; false when they do not all fit
    // (the match is then the one left out).
    auto takeMatch = [&]() {
        const int32_t n = capacity - count < perMatch ? capacity - count : perMatch;
        if (n == 1) {
            CopySlot(&matches[count], captures[firstSlot]);
        } else {
            for (int32_t k = 0; k < n; ++k) CopySlot(&matches[count + k], captures[firstSlot + k]);
        }
        count += n;
        if (n < perMatch) {
            if (leftOut) *leftOut = captures[0].start;
            return false;
        }
        if (wholeMatches) ++*wholeMatches;
        return true;
    };
    if (perMatch == 1 && !leftOut && !wholeMatches && ctx->loop.plan) {
        const int32_t n = PlanRunRecords(ctx->loop.plan, ctx, pos, matches, capacity);
        if (n >= 0) {
            *numMatches = n;
            return StatusOk;
        }
    }
    bool direct = AutomatonFirst(ctx);
    while (pos <= windowEnd && (leftOut || count < capacity)) {
        ctx->report.pathsCut = 0;
        if (NextMatch(pos, ctx, mode, &direct) != 0) {
            // The search ends in an attempt whose paths were cut: -188, with the
            // records of the matches found before it counted.
            if (ctx->report.pathsCut || ctx->depthBudget < 0) {
                *numMatches = count;
                return StatusMatchLimit;
            }
            break;
        }
        bool whole = takeMatch();
        if (ctx->depthBudget < 0) return StatusMatchLimit;
        if (!whole) break;
        const uint8_t* s = captures[0].start;
        const int32_t len = captures[0].length;
        if (len > 0) {
            pos = s + len;
            continue;
        }
        if (s >= windowEnd) break;
        // Empty match: one more try at the same place that must consume something, over
        // a window of one character, then go on after that character. With the array
        // full it is not made: a match found there would be left out behind the empty
        // one just taken, and the caller's next call would meet that empty match again.
        int32_t step = StartStep(ctx, s);
        if (count < capacity) {
            ctx->rejectEmpty = 1;
            ctx->report.pathsCut = 0;
            const uint8_t* savedLast = ctx->loop.lastStart;
            ctx->loop.lastStart = s + step;
            int32_t found = FindFirstMatch(s, step, ctx, mode);
            ctx->loop.lastStart = savedLast;
            ctx->rejectEmpty = 0;
            direct = AutomatonFirst(ctx);
            if (found == 0) {
                whole = takeMatch();
                if (ctx->depthBudget < 0) return StatusMatchLimit;
                if (!whole) break;
            } else if (ctx->report.pathsCut) {
                *numMatches = count;
                return StatusMatchLimit;
            }
        }
        pos = s + step;
    }
    *numMatches = count;
    return (count > 0 && count < perMatch) ? StatusWarnTruncated : StatusOk;
}

namespace {

// The find export's search once its arguments have passed.
Status PlannedFind(const PlanFacts* facts, const uint8_t* window, SearchPlan* plan,
                   MatchContext* context, const uint8_t* src, int32_t srcLen,
                   RegExpPattern* pattern, RegExpMatch* matches, int32_t* numMatches) {
    const PatternHeader& h = pattern->header;
    const int32_t capacity = *numMatches;
    const int32_t cc = h.captureCount;
    MatchContext& ctx = *context;
    SearchStart start;
    if (!PlanSearchWith(facts, window, plan, &ctx, pattern, src, srcLen, &start)) {
        *numMatches = 0;
        return StatusOk;
    }
    if ((h.options & OptGlobal) == 0) {
        if (plan->wholeLiterals) {
            // Every match is one of the literals: the earliest one is the match; the
            // matcher is not needed.
            int32_t len = 0;
            const int32_t q = PlanWholeLiteral(plan, &ctx, &len);
            *numMatches = q < 0 ? 0 : 1;
            if (q >= 0) {
                matches[0].start = src + q;
                matches[0].length = len;
            }
            return StatusOk;
        }
        const int32_t count = capacity < cc ? capacity : cc;
        if (FindFrom(start.pos, int32_t(ctx.subjectEnd - start.pos), &ctx, start.mode,
                     start.planned != 0) != 0) {
            // No match, but the depth or work budget (or missing memory) cut some path: the
            // answer may only mean that the search was cut short. Nothing was written.
            *numMatches = 0;
            if (ctx.depthBudget < 0 || ctx.report.pathsCut) return StatusMatchLimit;
            return StatusOk;
        }
        for (int32_t k = 0; k < count; ++k) CopySlot(&matches[k], pattern->captures[k]);
        *numMatches = count;
        return count < cc ? StatusWarnTruncated : StatusOk;
    }
    // Each match brings its groups, or slot 0 alone when there are none.
    const int32_t perMatch = cc > 1 ? cc - 1 : 1;
    const int32_t firstSlot = cc > 1 ? 1 : 0;
    return SearchEveryMatch(&ctx, start, firstSlot, perMatch, matches, numMatches, nullptr,
                            nullptr);
}

}  // namespace

extern "C" Status Impl_kvosRegExpFind_8u(const uint8_t* src, int32_t srcLen, RegExpPattern* pattern,
                                         RegExpMatch* matches, int32_t* numMatches) {
    if (!src || !pattern || !matches || !numMatches) return StatusNullPointer;
    if (srcLen < 0) return StatusNegativeLength;
    if (*numMatches < 1) return StatusSize;
    if (pattern->header.tag != kPatternTag) return StatusNotPattern;
    // A tail literal past node 0 of a program that cannot be anchored is looked for first:
    // without it there is no match, whatever else the plan would find.
    const PatternHeader& h = pattern->header;
    const uint8_t* window = nullptr;
    if (h.tailLiteral > 0 && !(h.nodeCount > 0 && pattern->nodes[0].kind == NodeAssert)) {
        window = src + srcLen;
        if (!PlanTailWindow(pattern, src, srcLen, &window)) {
            *numMatches = 0;
            return StatusOk;
        }
    }
    const PlanFacts* facts = KeptPlanFacts(pattern);
    if (facts && facts->quickFind && (pattern->header.options & OptGlobal) == 0) {
        int32_t len = 0;
        const int32_t q = PlanQuickFind(facts, pattern, src, srcLen, &len);
        if (q != kAttemptUnknown) {
            // Such programs have no groups: the match is slot 0 alone.
            *numMatches = q < 0 ? 0 : 1;
            if (q >= 0) {
                pattern->captures[0] = CaptureSlot{src + q, len};
                matches[0].start = src + q;
                matches[0].length = len;
            }
            return StatusOk;
        }
    }
    SearchPlan plan;
    MatchContext ctx;
    const Status st =
        PlannedFind(facts, window, &plan, &ctx, src, srcLen, pattern, matches, numMatches);
    if (ctx.work.segments) ReleaseMatchMemory(&ctx);
    EndSearchPlan(&plan);
    return st;
}
