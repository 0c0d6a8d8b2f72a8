// Group handlers of the matcher: EnterGroup and GroupEnd for capturing, non-capturing,
// option and conditional groups (GroupFrame bookkeeping with fresh, undo and iterLen),
// atomic groups greedy and lazy (iterating, not one native level per iteration),
// look-ahead and fixed-width look-behind. Called by MatchNodes (regexp/matcher.cpp);
// tested by tests/regexp/match_groups_test.cpp and the find_* tests.
#include "regexp/char_tests.h"
#include "regexp/matcher.h"

namespace {

// Next separator of group g after node k (exclusive) and before e, or -1.
int32_t NextSeparator(const MatchContext* ctx, int32_t k, int32_t e, int32_t g) {
    for (int32_t j = k; j < e; ++j) {
        const Node& n = ctx->nodes[j];
        if (n.kind == NodeAlt && n.a == g) return j;
    }
    return -1;
}

// Each alternative of a group without a frame (atomic, look-around) from k0 in turn, the
// first with firstOptions, the others with their separator's word; 0 at the first that
// reaches the end of the range.
int32_t TryAlternatives(MatchContext* ctx, int32_t k0, int32_t e, int32_t g, uint32_t firstOptions,
                        const uint8_t* pos, int32_t r) {
    int32_t k = k0;
    uint32_t opts = firstOptions;
    for (;;) {
        ctx->node = k;
        ctx->options = opts;
        if (MatchNodes(pos, r, ctx) == 0) return 0;
        int32_t j = NextSeparator(ctx, k, e, g);
        if (j < 0) return 1;
        k = j + 1;
        opts = uint32_t(ctx->nodes[j].b);
    }
}

// The body o + 1 .. e - 1 of an atomic or look-around group as its own range at pos.
// The reject-empty rule of the one-byte retry applies to the whole match only, so it is
// suspended inside the body. Returns the bytes consumed, or -1 when no alternative
// matched; slot 0 is left as found (the caller keeps it at the body's position).
int32_t BodyOnce(MatchContext* ctx, int32_t o, int32_t e, uint32_t firstOptions, const uint8_t* pos,
                 int32_t r) {
    const int32_t savedEnd = ctx->nodeEnd;
    const int32_t savedReject = ctx->rejectEmpty;
    const int32_t len0 = ctx->captures[0].length;
    ctx->nodeEnd = e;
    ctx->rejectEmpty = 0;
    int32_t res = TryAlternatives(ctx, o + 1, e, ctx->nodes[o].a, firstOptions, pos, r);
    ctx->nodeEnd = savedEnd;
    ctx->rejectEmpty = savedReject;
    int32_t consumed = ctx->captures[0].length - len0;
    ctx->captures[0].length = len0;
    return res == 0 ? consumed : -1;
}

// Frame-group iteration over the alternatives from k0 (only the chosen branch of a
// conditional); the bookkeeping gives back a counted iteration whose continuation failed.
int32_t IterateAlternatives(MatchContext* ctx, GroupFrame* f, int32_t k0, int32_t e, int32_t g,
                            uint32_t firstOptions, bool oneBranch, const uint8_t* pos, int32_t r) {
    int32_t k = k0;
    uint32_t opts = firstOptions;
    CaptureSlot& s0 = ctx->captures[0];
    for (;;) {
        f->fresh = 1;
        f->undo = 0;
        ctx->node = k;
        ctx->options = opts;
        if (MatchNodes(pos, r, ctx) == 0) return 0;
        f->fresh = 0;
        if (f->undo) {
            f->undo = 0;
            f->minLeft += 1;
            f->maxLeft += 1;
        }
        s0.length = int32_t(pos - s0.start);
        f->iterStart = r;
        if (oneBranch) return 1;
        int32_t j = NextSeparator(ctx, k, e, g);
        if (j < 0) return 1;
        k = j + 1;
        opts = uint32_t(ctx->nodes[j].b);
    }
}

// The branch a conditional at o takes at pos: writes its first node and option word.
void ChooseBranch(MatchContext* ctx, int32_t o, int32_t e, const uint8_t* pos, int32_t r,
                  int32_t* k0, uint32_t* opts) {
    const Node& test = ctx->nodes[o + 1];
    bool holds;
    int32_t yes;
    if (test.kind == NodeBackref) {
        holds = test.a >= 0 && test.a < ctx->captureCount && ctx->captures[test.a].length != -1;
        yes = o + 2;
    } else {
        const int32_t m = test.b;
        const int32_t savedEnd = ctx->nodeEnd;
        const int32_t savedReject = ctx->rejectEmpty;
        const uint32_t savedOpts = ctx->options;
        ctx->node = o + 1;
        ctx->nodeEnd = o + m + 3;
        ctx->rejectEmpty = 0;
        holds = MatchNodes(pos, r, ctx) == 0;
        ctx->nodeEnd = savedEnd;
        ctx->rejectEmpty = savedReject;
        ctx->options = savedOpts;
        yes = o + m + 3;
    }
    if (holds) {
        *k0 = yes;
        return;
    }
    int32_t j = NextSeparator(ctx, yes, e, ctx->nodes[o].a);
    if (j >= 0) {
        *k0 = j + 1;
        *opts = uint32_t(ctx->nodes[j].b);
    } else {
        // No no-branch: an empty iteration that reaches the group end.
        *k0 = e;
    }
}

// Fails out of GroupEnd: keeps the iteration's length, asks the loop that started the
// iteration to give its count back, and puts the entry options back.
inline int32_t GroupEndFail(MatchContext* ctx, GroupFrame* f, int32_t acc, uint32_t entryOpts) {
    f->iterLen = acc;
    f->undo = 1;
    ctx->options = entryOpts;
    return 1;
}

// Characters (as CharStep delimits them from the subject start) that an alternative of a
// look-behind body spans, from its byte width: literal bytes written in the pattern were
// counted one by one, so each continuation byte among them is not a character of its own.
int32_t BodyCharWidth(const MatchContext* ctx, int32_t k, int32_t end, int32_t width) {
    int32_t chars = width;
    for (int32_t j = k; j < end; ++j) {
        const Node& n = ctx->nodes[j];
        if (IsGroupOpener(n.kind)) {
            j += n.b + 1;  // nested groups keep their byte width
            continue;
        }
        if (n.kind == NodeClass) {
            j += n.b;
            continue;
        }
        if ((n.kind == NodeChar || n.kind == NodeString) &&
            !(j + 1 < end && IsRepeatKind(ctx->nodes[j + 1].kind))) {
            if (n.kind == NodeChar) {
                if ((uint32_t(n.a) & 0xC0) == 0x80) --chars;
            } else {
                for (int32_t t = 0; t < n.b; ++t)
                    if ((n.text[t] & 0xC0) == 0x80) --chars;
            }
        }
    }
    return chars < 0 ? 0 : chars;
}

// Start of the look-behind body: the character `chars` characters before pos, counting
// characters as CharStep delimits them from the subject start; pos - width bytes when
// fewer characters precede pos.
const uint8_t* LookBehindStart(const MatchContext* ctx, const uint8_t* pos, int32_t chars,
                               int32_t width) {
    const uint8_t* start = ctx->subjectStart;
    const uint8_t* end = ctx->subjectEnd;
    // A byte that is not a continuation byte always begins a character, so walking from
    // the chars-th such byte before pos gives the same boundaries as walking from start.
    const uint8_t* sync = pos;
    int32_t seen = 0;
    while (sync > start && seen < chars) {
        --sync;
        if ((*sync & 0xC0) != 0x80) ++seen;
    }
    int32_t count = 0;
    for (const uint8_t* q = sync; q < pos; q += CharStep(q, end).length) ++count;
    if (count < chars) return pos - width;  // only when the walk began at the start
    const uint8_t* s = sync;
    for (int32_t skip = count - chars; skip > 0; --skip) s += CharStep(s, end).length;
    return s;
}

// End of a look-around whose body ends at node e: when its test passed, the nodes after
// it are matched at pos under the option word in force at e; 0 matched, 1 failed (the
// option word back at entryOpts).
int32_t LeaveLookAround(const uint8_t* pos, int32_t r, MatchContext* ctx, int32_t e, bool passed,
                        uint32_t entryOpts) {
    if (passed) {
        ctx->options = uint32_t(ctx->nodes[e].b);
        ctx->node = e + 1;
        if (MatchNodes(pos, r, ctx) == 0) return 0;
    }
    ctx->options = entryOpts;
    return 1;
}

}  // namespace

int32_t EnterGroup(const uint8_t* pos, int32_t r, MatchContext* ctx) {
    const int32_t o = ctx->node;
    const Node& op = ctx->nodes[o];
    const int32_t g = op.a;
    const int32_t e = o + op.b + 1;
    GroupFrame* f = &ctx->frames[g];
    if (op.kind == NodeOptGroup) ctx->options = op.c;
    const uint32_t entryOpts = ctx->options;
    bool lazy = false;
    bool greedy = false;
    int32_t min = 1;
    int32_t max = 1;
    if (e + 1 < ctx->nodeEnd && IsRepeatKind(ctx->nodes[e + 1].kind)) {
        lazy = ctx->nodes[e + 1].kind == NodeRepeatLazy;
        greedy = !lazy;
        min = ctx->nodes[e + 1].a;
        max = ctx->nodes[e + 1].b;
    }
    (void)greedy;
    if (min == 0 && max == 0) {
        ctx->node = e + 2;
        return MatchNodes(pos, r, ctx);
    }
    // An outer repetition may enter this group again while an earlier activation still
    // needs its frame on backtracking: keep the old frame and give it back on failure.
    const GroupFrame outer = *f;
    f->minLeft = min;
    f->maxLeft = max;
    f->opener = o;
    f->iterStart = r;
    f->iterLen = 0;
    f->fresh = 0;
    f->undo = 0;
    CaptureSlot saved = {nullptr, -1};
    int32_t slot = -1;
    if (op.kind == NodeCapture) {
        slot = int32_t(op.c);
        f->slot = slot;
        saved = ctx->captures[slot];
        ctx->captures[slot].start = pos;
        ctx->captures[slot].length = 0;
    }
    if (lazy && min <= 0) {
        if (slot >= 0) ctx->captures[slot] = saved;
        ctx->node = e + 2;
        if (MatchNodes(pos, r, ctx) == 0) return 0;
        ctx->options = entryOpts;
        ctx->node = o;
    }
    int32_t k0 = o + 1;
    uint32_t opts = entryOpts;
    if (op.kind == NodeCond) ChooseBranch(ctx, o, e, pos, r, &k0, &opts);
    if (IterateAlternatives(ctx, f, k0, e, g, opts, op.kind == NodeCond, pos, r) == 0) return 0;
    if (slot >= 0) ctx->captures[slot] = saved;
    if (min <= 0 && !lazy) {
        ctx->options = uint32_t(ctx->nodes[e].b);
        ctx->node = e + 2;
        if (MatchNodes(pos, r, ctx) == 0) return 0;
    }
    *f = outer;
    ctx->options = entryOpts;
    return 1;
}

int32_t GroupEnd(const uint8_t* pos, int32_t r, MatchContext* ctx) {
    const int32_t e = ctx->node;
    const Node& end = ctx->nodes[e];
    const int32_t g = end.a;
    GroupFrame* f = &ctx->frames[g];
    const int32_t o = f->opener;
    const Node& op = ctx->nodes[o];
    const uint32_t entryOpts = ctx->options;
    int32_t iterLen = f->iterStart - r;
    f->iterStart = r;
    if (f->fresh) {
        f->fresh = 0;
        f->maxLeft -= 1;
        f->minLeft -= 1;
        f->iterLen = iterLen;
    } else {
        f->iterLen += iterLen;
    }
    const int32_t acc = f->iterLen;
    int32_t slot = -1;
    if (op.kind == NodeCapture) {
        slot = f->slot;
        ctx->captures[slot].start = pos - acc;
        ctx->captures[slot].length = acc;
    }
    const bool hasQuant = e + 1 < ctx->nodeEnd && IsRepeatKind(ctx->nodes[e + 1].kind);
    const bool lazy = hasQuant && ctx->nodes[e + 1].kind == NodeRepeatLazy;
    if ((f->maxLeft <= 0 && !lazy) || acc == 0) {
        ctx->options = uint32_t(end.b);
        ctx->node = e + 1 + (hasQuant ? 1 : 0);
        if (MatchNodes(pos, r, ctx) == 0) return 0;
        return GroupEndFail(ctx, f, acc, entryOpts);
    }
    // Another iteration; it starts with the option word in force at the group's start.
    const uint32_t iterOpts = op.kind == NodeOptGroup ? op.c : uint32_t(end.b);
    const CaptureSlot saved = slot >= 0 ? ctx->captures[slot] : CaptureSlot{nullptr, -1};
    if (lazy && f->minLeft <= 0) {
        ctx->options = uint32_t(end.b);
        ctx->node = e + 2;
        if (MatchNodes(pos, r, ctx) == 0) return 0;
        if (slot >= 0) ctx->captures[slot] = saved;
    }
    if (f->maxLeft <= 0) return GroupEndFail(ctx, f, acc, entryOpts);
    int32_t k0 = o + 1;
    uint32_t opts = iterOpts;
    ctx->options = iterOpts;
    if (op.kind == NodeCond) ChooseBranch(ctx, o, e, pos, r, &k0, &opts);
    if (IterateAlternatives(ctx, f, k0, e, g, opts, op.kind == NodeCond, pos, r) == 0) return 0;
    if (slot >= 0) ctx->captures[slot] = saved;
    if (f->minLeft > 0 || lazy) return GroupEndFail(ctx, f, acc, entryOpts);
    ctx->options = uint32_t(end.b);
    ctx->node = e + 2;
    if (MatchNodes(pos, r, ctx) == 0) return 0;
    if (slot >= 0) ctx->captures[slot] = saved;
    return GroupEndFail(ctx, f, acc, entryOpts);
}

int32_t AtomicGroup(const uint8_t* pos, int32_t r, MatchContext* ctx, int32_t min, int32_t max) {
    const int32_t o = ctx->node;
    const int32_t e = o + ctx->nodes[o].b + 1;
    const int32_t leave =
        e + 1 + ((e + 1 < ctx->nodeEnd && ctx->nodes[e + 1].kind == NodeRepeat) ? 1 : 0);
    const uint32_t entryOpts = ctx->options;
    const uint32_t afterOpts = uint32_t(ctx->nodes[e].b);
    CaptureSlot& s0 = ctx->captures[0];
    const int32_t len0 = s0.length;
    // Offsets after the last kRing iterations; older ones are found again by replaying
    // the body from the start.
    constexpr int32_t kRing = 32;
    int32_t ring[kRing];
    int32_t count = 0;
    int32_t off = 0;
    while (count < max) {
        s0.length = len0 + off;
        int32_t c = BodyOnce(ctx, o, e, entryOpts, pos + off, r - off);
        if (c < 0) {
            if (count < min) {
                ctx->options = entryOpts;
                return 1;
            }
            break;
        }
        if (c == 0) break;
        off += c;
        ++count;
        ring[count % kRing] = off;
    }
    const int32_t lowest = count < min ? count : min;
    int32_t ringFirst = count - kRing + 1;  // oldest iteration count the ring holds
    for (int32_t j = count; j >= lowest; --j) {
        int32_t at = 0;
        if (j > 0) {
            if (j < ringFirst) {
                // Replay the first j iterations to learn the offsets of j - kRing + 1 .. j.
                int32_t replayOff = 0;
                int32_t done = 0;
                while (done < j) {
                    s0.length = len0 + replayOff;
                    int32_t c = BodyOnce(ctx, o, e, entryOpts, pos + replayOff, r - replayOff);
                    if (c <= 0) break;
                    replayOff += c;
                    ++done;
                    ring[done % kRing] = replayOff;
                }
                if (done < j) break;
                ringFirst = j - kRing + 1;
            }
            at = ring[j % kRing];
        }
        s0.length = len0 + at;
        ctx->options = afterOpts;
        ctx->node = leave;
        if (MatchNodes(pos + at, r - at, ctx) == 0) return 0;
    }
    s0.length = len0;
    ctx->options = entryOpts;
    return 1;
}

int32_t AtomicGroupLazy(const uint8_t* pos, int32_t r, MatchContext* ctx, int32_t min,
                        int32_t max) {
    const int32_t o = ctx->node;
    const int32_t e = o + ctx->nodes[o].b + 1;
    const uint32_t entryOpts = ctx->options;
    const uint32_t afterOpts = uint32_t(ctx->nodes[e].b);
    CaptureSlot& s0 = ctx->captures[0];
    const int32_t len0 = s0.length;
    int32_t off = 0;
    for (;;) {
        if (min <= 0) {
            s0.length = len0 + off;
            ctx->options = afterOpts;
            ctx->node = e + 2;
            if (MatchNodes(pos + off, r - off, ctx) == 0) return 0;
        }
        if (max <= 0) break;
        s0.length = len0 + off;
        int32_t c = BodyOnce(ctx, o, e, entryOpts, pos + off, r - off);
        if (c < 0) break;
        if (c == 0) {
            s0.length = len0 + off;
            ctx->options = afterOpts;
            ctx->node = e + 2;
            if (MatchNodes(pos + off, r - off, ctx) == 0) return 0;
            break;
        }
        off += c;
        --min;
        --max;
    }
    s0.length = len0;
    ctx->options = entryOpts;
    return 1;
}

int32_t LookAhead(const uint8_t* pos, int32_t r, MatchContext* ctx) {
    const int32_t o = ctx->node;
    const Node& op = ctx->nodes[o];
    const int32_t e = o + op.b + 1;
    const uint32_t entryOpts = ctx->options;
    bool matched = BodyOnce(ctx, o, e, entryOpts, pos, r) >= 0;
    return LeaveLookAround(pos, r, ctx, e, matched == (op.kind == NodeLookahead), entryOpts);
}

int32_t LookBehind(const uint8_t* pos, int32_t r, MatchContext* ctx) {
    const int32_t o = ctx->node;
    const Node& op = ctx->nodes[o];
    const int32_t e = o + op.b + 1;
    const int32_t g = op.a;
    const int32_t width = int32_t(op.c);
    const bool positive = op.kind == NodeLookbehind;
    const uint32_t entryOpts = ctx->options;
    bool matched = false;
    if (pos - ctx->subjectStart >= width) {
        const int32_t savedEnd = ctx->nodeEnd;
        const int32_t savedReject = ctx->rejectEmpty;
        const int32_t len0 = ctx->captures[0].length;
        ctx->nodeEnd = e;
        ctx->rejectEmpty = 0;
        int32_t k = o + 1;
        uint32_t opts = entryOpts;
        for (;;) {
            int32_t j = NextSeparator(ctx, k, e, g);
            int32_t chars = BodyCharWidth(ctx, k, j < 0 ? e : j, width);
            const uint8_t* s = LookBehindStart(ctx, pos, chars, width);
            ctx->node = k;
            ctx->options = opts;
            int32_t res = MatchNodes(s, int32_t(pos - s) + r, ctx);
            ctx->captures[0].length = len0;
            if (res == 0) {
                matched = true;
                break;
            }
            if (j < 0) break;
            k = j + 1;
            opts = uint32_t(ctx->nodes[j].b);
        }
        ctx->nodeEnd = savedEnd;
        ctx->rejectEmpty = savedReject;
    }
    return LeaveLookAround(pos, r, ctx, e, matched == positive, entryOpts);
}
