// Group handlers of the matcher: EnterGroup and GroupEnd for capturing, non-capturing,
// option and conditional groups (GroupFrame bookkeeping with fresh, undo and iterLen),
// atomic groups greedy and lazy (iterating, not one native level per iteration),
// look-ahead and fixed-width look-behind. Called by MatchNodes (regexp/matcher.cpp);
// tested by tests/regexp/match_groups_test.cpp and the find_* tests.
#include "frame/core_bridge.h"
#include "regexp/char_tests.h"
#include "regexp/matcher.h"

namespace {

// Writes a capture slot of a group, counting the writes that change it: a repetition
// whose units are empty tries its continuation again only when that count moved.
inline void SetSlot(MatchContext* ctx, int32_t slot, CaptureSlot value) {
    CaptureSlot& s = ctx->captures[slot];
    if (s.start == value.start && s.length == value.length) return;
    s = value;
    ++ctx->work.captureEdits;
}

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
// reaches the end of the range. The option word is left as the one the deciding
// alternative started with (the one that matched, or else the last one tried): that is
// the word in force after the group, whatever the body set on its way.
int32_t TryAlternatives(MatchContext* ctx, int32_t k0, int32_t e, int32_t g, uint32_t firstOptions,
                        const uint8_t* pos, int32_t r) {
    int32_t k = k0;
    uint32_t opts = firstOptions;
    for (;;) {
        ctx->node = k;
        ctx->options = opts;
        const int32_t res = MatchNodes(pos, r, ctx);
        ctx->options = opts;
        if (res == 0) return 0;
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
// it are matched at pos under the word the body's deciding alternative started with (left
// in ctx->options by TryAlternatives); 0 matched, 1 failed (the option word back at
// entryOpts).
int32_t LeaveLookAround(const uint8_t* pos, int32_t r, MatchContext* ctx, int32_t e, bool passed,
                        uint32_t entryOpts) {
    if (passed) {
        ctx->node = e + 1;
        if (MatchNodes(pos, r, ctx) == 0) return 0;
    }
    ctx->options = entryOpts;
    return 1;
}

// Where an atomic group's iterations ended: the offset from the group's start and the
// option word the deciding alternative started with (the next iteration and the
// continuation run under it). A local array first; a group that iterates more often
// moves its marks to a block from the core layer's allocator, doubled as needed.
struct IterMark {
    int32_t offset;
    uint32_t options;
};

constexpr int32_t kLocalMarks = 32;

struct MarkList {
    IterMark* marks;
    int32_t capacity;
    IterMark local[kLocalMarks];
};

inline void InitMarks(MarkList* list, uint32_t entryOpts) {
    list->marks = list->local;
    list->capacity = kLocalMarks;
    list->marks[0] = IterMark{0, entryOpts};
}

bool GrowMarks(MarkList* list) {
    const int64_t bytes = int64_t(list->capacity) * 2 * int64_t(sizeof(IterMark));
    if (bytes > INT32_MAX) return false;
    IterMark* grown = static_cast<IterMark*>(AllocateBlock(int32_t(bytes)));
    if (!grown) return false;
    for (int32_t k = 0; k < list->capacity; ++k) grown[k] = list->marks[k];
    if (list->marks != list->local) ReleaseBlock(list->marks);
    list->marks = grown;
    list->capacity *= 2;
    return true;
}

inline void ReleaseMarks(MarkList* list) {
    if (list->marks != list->local) ReleaseBlock(list->marks);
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
        SetSlot(ctx, slot, CaptureSlot{pos, 0});
    }
    if (lazy && min <= 0) {
        if (slot >= 0) SetSlot(ctx, slot, saved);
        ctx->node = e + 2;
        if (MatchNodes(pos, r, ctx) == 0) return 0;
        ctx->options = entryOpts;
        ctx->node = o;
    }
    int32_t k0 = o + 1;
    uint32_t opts = entryOpts;
    if (op.kind == NodeCond) ChooseBranch(ctx, o, e, pos, r, &k0, &opts);
    if (IterateAlternatives(ctx, f, k0, e, g, opts, op.kind == NodeCond, pos, r) == 0) return 0;
    if (slot >= 0) SetSlot(ctx, slot, saved);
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
        SetSlot(ctx, slot, CaptureSlot{pos - acc, acc});
    }
    const bool hasQuant = e + 1 < ctx->nodeEnd && IsRepeatKind(ctx->nodes[e + 1].kind);
    const bool lazy = hasQuant && ctx->nodes[e + 1].kind == NodeRepeatLazy;
    if ((f->maxLeft <= 0 && !lazy) || acc == 0) {
        ctx->options = uint32_t(end.b);
        ctx->node = e + 1 + (hasQuant ? 1 : 0);
        if (MatchNodes(pos, r, ctx) == 0) return 0;
        return GroupEndFail(ctx, f, acc, entryOpts);
    }
    // Another iteration. An option group starts it with its own word; any other group
    // goes on under the word in force here, so an inline setting in the body stays in
    // force for the next iteration, and a lazy group's continuation runs under it too.
    const uint32_t iterOpts = op.kind == NodeOptGroup ? op.c : entryOpts;
    const CaptureSlot saved = slot >= 0 ? ctx->captures[slot] : CaptureSlot{nullptr, -1};
    if (lazy && f->minLeft <= 0) {
        ctx->options = iterOpts;
        ctx->node = e + 2;
        if (MatchNodes(pos, r, ctx) == 0) return 0;
        if (slot >= 0) SetSlot(ctx, slot, saved);
    }
    if (f->maxLeft <= 0) return GroupEndFail(ctx, f, acc, entryOpts);
    int32_t k0 = o + 1;
    uint32_t opts = iterOpts;
    ctx->options = iterOpts;
    if (op.kind == NodeCond) ChooseBranch(ctx, o, e, pos, r, &k0, &opts);
    if (IterateAlternatives(ctx, f, k0, e, g, opts, op.kind == NodeCond, pos, r) == 0) return 0;
    if (slot >= 0) SetSlot(ctx, slot, saved);
    if (f->minLeft > 0 || lazy) return GroupEndFail(ctx, f, acc, entryOpts);
    ctx->options = uint32_t(end.b);
    ctx->node = e + 2;
    if (MatchNodes(pos, r, ctx) == 0) return 0;
    if (slot >= 0) SetSlot(ctx, slot, saved);
    return GroupEndFail(ctx, f, acc, entryOpts);
}

int32_t AtomicGroup(const uint8_t* pos, int32_t r, MatchContext* ctx, int32_t min, int32_t max) {
    const int32_t o = ctx->node;
    const int32_t e = o + ctx->nodes[o].b + 1;
    const int32_t leave =
        e + 1 + ((e + 1 < ctx->nodeEnd && ctx->nodes[e + 1].kind == NodeRepeat) ? 1 : 0);
    const uint32_t entryOpts = ctx->options;
    CaptureSlot& s0 = ctx->captures[0];
    const int32_t len0 = s0.length;
    MarkList list;
    InitMarks(&list, entryOpts);
    // Iterate as often as the body matches, remembering where each iteration ended.
    int32_t count = 0;
    bool empty = false;  // the last try matched without consuming: it ends the loop
    uint32_t emptyOpts = entryOpts;
    while (count < max) {
        const IterMark at = list.marks[count];
        s0.length = len0 + at.offset;
        int32_t c = BodyOnce(ctx, o, e, at.options, pos + at.offset, r - at.offset);
        if (c < 0) break;
        if (c == 0) {
            empty = true;
            emptyOpts = ctx->options;
            break;
        }
        if (count + 1 == list.capacity && !GrowMarks(&list)) {
            ctx->report.pathsCut = 1;  // no memory for the marks: the path is cut
            break;
        }
        ++count;
        list.marks[count] = IterMark{at.offset + c, ctx->options};
    }
    // Leave after count iterations, then after fewer, down to min; an iteration that
    // matched empty stands for all those still required.
    int32_t res = 1;
    const int32_t lowest = (empty && count < min) ? count : min;
    for (int32_t j = count; j >= lowest; --j) {
        const IterMark at = list.marks[j];
        s0.length = len0 + at.offset;
        ctx->options = (empty && j == count) ? emptyOpts : at.options;
        ctx->node = leave;
        if (MatchNodes(pos + at.offset, r - at.offset, ctx) == 0) {
            res = 0;
            break;
        }
    }
    ReleaseMarks(&list);
    if (res == 0) return 0;
    s0.length = len0;
    ctx->options = entryOpts;
    return 1;
}

int32_t AtomicGroupLazy(const uint8_t* pos, int32_t r, MatchContext* ctx, int32_t min,
                        int32_t max) {
    const int32_t o = ctx->node;
    const int32_t e = o + ctx->nodes[o].b + 1;
    const uint32_t entryOpts = ctx->options;
    CaptureSlot& s0 = ctx->captures[0];
    const int32_t len0 = s0.length;
    int32_t off = 0;
    uint32_t opts = entryOpts;  // the word the last iteration's alternative started with
    for (;;) {
        if (min <= 0) {
            s0.length = len0 + off;
            ctx->options = opts;
            ctx->node = e + 2;
            if (MatchNodes(pos + off, r - off, ctx) == 0) return 0;
        }
        if (max <= 0) break;
        s0.length = len0 + off;
        int32_t c = BodyOnce(ctx, o, e, opts, pos + off, r - off);
        if (c < 0) break;
        opts = ctx->options;
        if (c == 0) {
            s0.length = len0 + off;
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
            ctx->options = opts;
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
