// MatchNodes: the recursive backtracking matcher in continuation style, with the entry
// rules, the step budget, the handlers of every node that consumes characters or tests a
// position, the repetition of single nodes (greedy repetitions walk forward and step back
// without one native level per unit) and the stack segments deep searches run on (see
// regexp/match_stack.cpp). Groups live in regexp/groups.cpp. Tested by
// tests/regexp/match_nodes_test.cpp, match_budget_test.cpp and the find_* tests.
#include "regexp/matcher.h"

#include <tmmintrin.h>

#include "frame/core_bridge.h"
#include "regexp/char_tests.h"
#include "regexp/start_filter.h"

namespace {

inline bool QuantifierAt(const MatchContext* ctx, int32_t j) {
    return j < ctx->nodeEnd && IsRepeatKind(ctx->nodes[j].kind);
}

// Adds k bytes to the match, continues at node j from pos + k; undoes the addition when
// that fails.
inline int32_t GoOn(MatchContext* ctx, int32_t j, const uint8_t* pos, int32_t r, int32_t k) {
    ctx->captures[0].length += k;
    ctx->node = j;
    if (MatchNodes(pos + k, r - k, ctx) == 0) return 0;
    ctx->captures[0].length -= k;
    return 1;
}

inline bool HasAsciiUnits(uint32_t kind) {
    return kind == NodeClass || kind == NodeClassEscape || kind == NodeProperty ||
           kind == NodeCodeRange || kind == NodeRangeSet || kind == NodeWideChar;
}

// Remembers the atom at node i for the ASCII bytes under the current options, in a free
// cache entry (the evaluation count then starts again for the next atom).
void CacheUnits(MatchContext* ctx, int32_t i) {
    ctx->atoms.evals = 0;
    for (int32_t k = 0; k < kClassCacheSize; ++k) {
        if (ctx->atoms.node[k] >= 0) continue;
        ctx->atoms.bits[k][0] = 0;
        ctx->atoms.bits[k][1] = 0;
        AsciiUnitBits(ctx->nodes, i, ctx->options, ctx->atoms.bits[k]);
        ctx->atoms.rowsReady[k] = 0;
        ctx->atoms.options[k] = ctx->options;
        ctx->atoms.node[k] = i;
        return;
    }
}

// The remembered ASCII bits of the atom at node i under the current options, or null.
inline const uint64_t* CachedUnits(const MatchContext* ctx, int32_t i) {
    for (int32_t k = 0; k < kClassCacheSize; ++k) {
        if (ctx->atoms.node[k] == i && ctx->atoms.options[k] == ctx->options)
            return ctx->atoms.bits[k];
    }
    return nullptr;
}

// As CachedUnits, building the bits once the atom has been met often in this search.
inline const uint64_t* UnitBits(MatchContext* ctx, int32_t i) {
    if (!HasAsciiUnits(ctx->nodes[i].kind)) return nullptr;
    const uint64_t* bits = CachedUnits(ctx, i);
    if (bits) return bits;
    if (++ctx->atoms.evals >= kAtomCacheAfter) {
        CacheUnits(ctx, i);
        bits = CachedUnits(ctx, i);
    }
    return bits;
}

inline bool BitSet(const uint64_t* bits, uint32_t b) {
    return (bits[b >> 6] >> (b & 63)) & 1;
}

// Bytes from p (at most room) that are ASCII units of the cache entry whose bits are
// given: 16 at a time through its nibble rows, then one at a time. Bytes from 0x80 up
// select an empty row bit and so end the run.
int32_t AsciiRun(MatchContext* ctx, const uint64_t* bits, const uint8_t* p, int32_t room) {
    int32_t k = 0;
    if (room >= 16) {
        const int32_t entry = int32_t((bits - &ctx->atoms.bits[0][0]) / 2);
        if (!ctx->atoms.rowsReady[entry]) {
            uint8_t* rows = ctx->atoms.rows[entry];
            for (int32_t l = 0; l < 16; ++l) rows[l] = 0;
            for (uint32_t b = 0; b < 128; ++b)
                if (BitSet(bits, b)) rows[b & 15] |= uint8_t(1u << (b >> 4));
            ctx->atoms.rowsReady[entry] = 1;
        }
        const __m128i rows =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(ctx->atoms.rows[entry]));
        const __m128i select = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
        const __m128i low = _mm_set1_epi8(0x0F);
        for (; k + 16 <= room; k += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
            __m128i row = _mm_shuffle_epi8(rows, _mm_and_si128(v, low));
            __m128i bit = _mm_shuffle_epi8(select, _mm_and_si128(_mm_srli_epi16(v, 4), low));
            __m128i none = _mm_cmpeq_epi8(_mm_and_si128(row, bit), _mm_setzero_si128());
            uint32_t miss = uint32_t(_mm_movemask_epi8(none));
            if (miss) return k + __builtin_ctz(miss);
        }
    }
    while (k < room && p[k] < 0x80 && BitSet(bits, p[k])) ++k;
    return k;
}

// Leading bytes of p (at most room, 16 at a time) that a class of one case-sensitive ASCII
// byte member takes, [c] or [^c]: the run stops at the first byte from 0x80 up, which the
// caller tests in full. 0 for any other class, and for the tail shorter than 16 bytes.
int32_t OneByteClassRun(const MatchContext* ctx, int32_t i, const uint8_t* p, int32_t room) {
    const Node& cls = ctx->nodes[i];
    const Node& m = ctx->nodes[i + 1];
    if (cls.b != 1 || m.kind != NodeChar || (uint32_t(m.a) & 0xFF) >= 0x80 ||
        (ctx->options & OptIgnoreCase))
        return 0;
    // The class takes the byte equal to c unless exactly one of class and member is negated.
    const bool others = (cls.a == -1) != (int32_t(m.c) == -1);
    const __m128i c = _mm_set1_epi8(char(uint32_t(m.a) & 0xFF));
    int32_t k = 0;
    for (; k + 16 <= room; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        const uint32_t eq = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c)));
        const uint32_t stop = others ? (eq | uint32_t(_mm_movemask_epi8(v))) : (~eq & 0xFFFFu);
        if (stop) return k + __builtin_ctz(stop);
    }
    return k;
}

// Length of one unit of the atom at node i when it matches at pos (r > 0 bytes left in
// the window), else -1.
int32_t UnitLength(MatchContext* ctx, int32_t i, const uint8_t* pos, int32_t r) {
    const Node& n = ctx->nodes[i];
    const uint8_t* end = ctx->subjectEnd;
    uint32_t opts = ctx->options;
    switch (n.kind) {
        case NodeChar: {
            uint32_t want = uint32_t(n.a) & 0xFF;
            bool eq = (opts & OptIgnoreCase) ? CaselessByteEqual(pos[0], want) : pos[0] == want;
            return eq ? 1 : -1;
        }
        case NodeAnyByte:
            return 1;
        case NodeClassEscape: {
            CharStepResult c = CharStep(pos, end);
            return EscapeTest(n.a, pos[0], opts) >= 0 ? c.length : -1;
        }
        case NodeClass: {
            if (pos[0] < 0x80) {
                const uint64_t* bits = CachedUnits(ctx, i);
                if (bits) return BitSet(bits, pos[0]) ? 1 : -1;
                if (++ctx->atoms.evals == kAtomCacheAfter) CacheUnits(ctx, i);
                const int32_t t = AsciiClassTest(ctx->nodes, i, pos[0], opts);
                if (t >= 0) return t ? 1 : -1;
            }
            int32_t len;
            return ClassMatches(ctx->nodes, i, pos, end, opts, &len) ? len : -1;
        }
        case NodeWideChar:
        case NodeProperty:
        case NodeCodeRange:
        case NodeRangeSet: {
            CharStepResult c = CharStep(pos, end);
            return PropertyTest(n, c.value, opts) ? c.length : -1;
        }
        case NodeGrapheme: {
            CharStepResult c = CharStep(pos, end);
            if (!IsGraphemeBase(c)) return -1;
            int32_t len = c.length;
            while (len < r) {
                CharStepResult m = CharStep(pos + len, end);
                if (!IsGraphemeMark(m)) break;
                len += m.length;
            }
            return len;
        }
        case NodeBackref: {
            const CaptureSlot& s = ctx->captures[n.a];
            int32_t len = s.length;
            if (len < 0 || len > r) return -1;
            if (opts & OptIgnoreCase) {
                for (int32_t k = 0; k < len; ++k)
                    if (!CaselessByteEqual(pos[k], s.start[k])) return -1;
            } else {
                for (int32_t k = 0; k < len; ++k)
                    if (pos[k] != s.start[k]) return -1;
            }
            return len;
        }
        default:
            return -1;
    }
}

// Length of the last unit of a greedy run that began at first and now ends at pos.
int32_t UnitBack(const MatchContext* ctx, int32_t i, const uint8_t* first, const uint8_t* pos,
                 int32_t backrefLen) {
    switch (ctx->nodes[i].kind) {
        case NodeChar:
        case NodeAnyByte:
            return 1;
        case NodeBackref:
            return backrefLen;
        case NodeGrapheme: {
            // Marks back to the base character that began the unit.
            const uint8_t* q = pos;
            for (;;) {
                q -= CharStepBack(first, q, ctx->subjectEnd);
                if (q <= first || !IsGraphemeMark(CharStep(q, ctx->subjectEnd))) break;
            }
            return int32_t(pos - q);
        }
        default:
            return CharStepBack(first, pos, ctx->subjectEnd);
    }
}

// What the continuation at cont needs of the next byte, when it begins with a unit that
// no quantifier makes optional: 1 the byte *arg (a literal), 2 a first byte that passes
// the escape test of letter *arg; 0 nothing known. Repetitions test the byte before
// they try a continuation that would fail at once.
inline int32_t ContinuationNeed(const MatchContext* ctx, int32_t cont, uint32_t* arg) {
    if (cont >= ctx->nodeEnd) return 0;
    if (ctx->nodes[cont].kind == NodeGroupEnd) {
        // The end of a frame group that no quantifier follows always goes on with the
        // node after it, under the option word it carries; look at that node when the
        // word is the one in force and the budget covers both levels (so skipping the
        // attempt hides no cut path). Not through a capturing group's end: it writes the
        // capture even when the node after it fails, and a back-reference sees that.
        const Node& e = ctx->nodes[cont];
        if (e.a <= 0 || uint32_t(e.b) != ctx->options || ctx->depthBudget < 2 ||
            cont + 1 >= ctx->nodeEnd || IsRepeatKind(ctx->nodes[cont + 1].kind) ||
            ctx->nodes[ctx->frames[e.a].opener].kind == NodeCapture)
            return 0;
        ++cont;
    }
    const Node& n = ctx->nodes[cont];
    if (n.kind == NodeString) {
        *arg = n.text[0];
        return 1;
    }
    if (n.kind != NodeChar && n.kind != NodeClassEscape) return 0;
    if (QuantifierAt(ctx, cont + 1) && ctx->nodes[cont + 1].a <= 0) return 0;
    if (n.kind == NodeClassEscape) {
        *arg = uint32_t(n.a);
        return 2;
    }
    *arg = uint32_t(n.a) & 0xFF;
    return 1;
}

inline bool NextMayMatch(const MatchContext* ctx, int32_t need, uint32_t arg, const uint8_t* p,
                         int32_t left) {
    if (need == 0) return true;
    if (left <= 0) return false;
    if (need == 2) return EscapeTest(int32_t(arg), p[0], ctx->options) >= 0;
    return (ctx->options & OptIgnoreCase) ? CaselessByteEqual(p[0], arg) : p[0] == arg;
}

// Repetition of the atom at node i, quantifier (min, max, lazy) and continuation at cont.
int32_t Repeat(MatchContext* ctx, int32_t i, int32_t min, int32_t max, bool lazy, int32_t cont,
               const uint8_t* pos, int32_t r) {
    if (r == 0 && min >= 1) return 1;
    CaptureSlot& s0 = ctx->captures[0];
    const int32_t len0 = s0.length;
    const uint8_t* p = pos;
    int32_t left = r;
    int32_t lastLen = 0;
    if (lazy) {
        if (min > r) return 1;
        int32_t count = 0;
        for (; count < min; ++count) {
            if (left <= 0) return 1;
            int32_t u = UnitLength(ctx, i, p, left);
            if (u < 0) return 1;
            p += u;
            left -= u;
        }
        uint32_t needArg = 0;
        const int32_t need = ContinuationNeed(ctx, cont, &needArg);
        const uint32_t opts = ctx->options;
        const int32_t limit = max < r ? max : r;
        for (;;) {
            const uint32_t edits = ctx->work.captureEdits;
            if (NextMayMatch(ctx, need, needArg, p, left)) {
                s0.length = len0 + int32_t(p - pos);
                ctx->node = cont;
                if (MatchNodes(p, left, ctx) == 0) return 0;
                ctx->options = opts;
            }
            if (count + 1 > limit || left <= 0) break;
            int32_t u = UnitLength(ctx, i, p, left);
            if (u < 0) break;
            // An empty back-reference unit leaves the position as it is: the next try
            // can only differ from the last when that one changed a capture slot.
            if (u == 0 && ctx->work.captureEdits == edits) break;
            p += u;
            left -= u;
            ++count;
        }
        s0.length = len0;
        return 1;
    }
    int32_t count = 0;
    const uint64_t* bits = UnitBits(ctx, i);
    if (!bits && ctx->nodes[i].kind == NodeClass) {
        // Uncached class: its ASCII prefix from the members in one loop; the byte that
        // stops it (a miss, a byte from 0x80 up, a member needing the full test) goes
        // through UnitLength below. The bytes count towards caching the class.
        const int32_t room = max < left ? max : left;
        int32_t k = OneByteClassRun(ctx, i, p, room);
        while (k < room && p[k] < 0x80 && AsciiClassTest(ctx->nodes, i, p[k], ctx->options) > 0)
            ++k;
        if (k > 0) {
            lastLen = 1;
            p += k;
            left -= k;
            count += k;
            ctx->atoms.evals += k;
        }
    }
    bool ended = false;
    const Node& atom = ctx->nodes[i];
    if (!bits && (atom.kind == NodeChar || atom.kind == NodeClassEscape)) {
        // A one-byte literal, or an escape over ASCII bytes (each a unit of one byte): the
        // run in one loop. Only an escape's stop at a byte from 0x80 up needs UnitLength.
        const int32_t room = max < left ? max : left;
        const uint32_t opts = ctx->options;
        int32_t k;
        if (atom.kind == NodeChar) {
            k = LiteralByteRun(p, room, uint32_t(atom.a) & 0xFF, (opts & OptIgnoreCase) != 0);
            ended = true;
        } else {
            k = AsciiEscapeRun(p, room, atom.a, opts);
            ended = k == room || p[k] < 0x80;
        }
        if (k > 0) {
            lastLen = 1;
            p += k;
            left -= k;
            count += k;
        }
    }
    while (!ended && count < max && left > 0) {
        if (bits) {
            // ASCII units straight from the bits; any other byte takes the full test.
            const int32_t room = max - count < left ? max - count : left;
            const int32_t k = AsciiRun(ctx, bits, p, room);
            if (k > 0) {
                lastLen = 1;
                p += k;
                left -= k;
                count += k;
            }
            if (k == room || p[0] < 0x80) break;
        }
        int32_t u = UnitLength(ctx, i, p, left);
        if (u < 0) break;
        lastLen = u;
        p += u;
        left -= u;
        ++count;
        if (u == 0) break;  // empty back-reference: more units change nothing
    }
    // A run cut at its maximum says nothing about later starts, whose runs go further.
    if (i == ctx->runNode && count < max) ctx->report.runEnd = p;
    // After an empty back-reference unit every further one is empty too: the count runs
    // to max without moving, and each count down to min tries the continuation at the
    // same place, which can answer differently only when the try before it changed a
    // capture slot.
    const bool emptyUnits = count > 0 && lastLen == 0;
    if (emptyUnits) {
        count = max;
    } else if (count < min) {
        return 1;
    }
    const uint32_t opts = ctx->options;
    uint32_t needArg = 0;
    const int32_t need = ContinuationNeed(ctx, cont, &needArg);
    for (;;) {
        const uint32_t edits = ctx->work.captureEdits;
        if (NextMayMatch(ctx, need, needArg, p, left)) {
            s0.length = len0 + int32_t(p - pos);
            ctx->node = cont;
            if (MatchNodes(p, left, ctx) == 0) return 0;
            ctx->options = opts;
        }
        if (count <= min) break;
        if (emptyUnits) {
            if (ctx->work.captureEdits == edits) break;
            --count;
            continue;
        }
        int32_t u = UnitBack(ctx, i, pos, p, lastLen);
        p -= u;
        left += u;
        --count;
    }
    s0.length = len0;
    return 1;
}

bool AssertPasses(const MatchContext* ctx, int32_t letter, const uint8_t* pos, int32_t r) {
    const bool atStart = pos == ctx->subjectStart;
    const bool multi = (ctx->options & OptMultiline) != 0;
    switch (letter) {
        case '^':
            return atStart || (multi && r > 0 && pos[-1] == 0x0A);
        case '$':
            if (multi) return r == 0 || (r > 0 && pos[0] == 0x0A);
            return r == 0 || (r == 1 && pos[0] == 0x0A);
        case 'A':
        case 'G':
            return atStart;
        case 'Z':
            return r == 0 || (r == 1 && pos[0] == 0x0A);
        case 'z':
            return r == 0;
        case 'b':
        case 'B': {
            bool before = !atStart && IsWordByte(pos[-1]);
            bool after = pos < ctx->subjectEnd && IsWordByte(pos[0]);
            return (before != after) == (letter == 'b');
        }
        case kImplicitAnchor:
            return atStart || pos[-1] == 0x0A;
        default:
            return false;
    }
}

int32_t RunNode(const uint8_t* pos, int32_t r, MatchContext* ctx) {
    const int32_t i = ctx->node;
    const Node& n = ctx->nodes[i];
    switch (n.kind) {
        case NodeString: {
            int32_t len = n.b;
            if (len > r || r == 0) return 1;
            if (ctx->options & OptIgnoreCase) {
                for (int32_t k = 0; k < len; ++k)
                    if (!CaselessByteEqual(pos[k], n.text[k])) return 1;
            } else {
                for (int32_t k = 0; k < len; ++k)
                    if (pos[k] != n.text[k]) return 1;
            }
            return GoOn(ctx, i + 1, pos, r, len);
        }
        case NodeAssert: {
            if (QuantifierAt(ctx, i + 1)) {
                if (ctx->nodes[i + 1].a <= 0) return GoOn(ctx, i + 2, pos, r, 0);
                if (!AssertPasses(ctx, n.a, pos, r)) return 1;
                return GoOn(ctx, i + 2, pos, r, 0);
            }
            if (!AssertPasses(ctx, n.a, pos, r)) return 1;
            return GoOn(ctx, i + 1, pos, r, 0);
        }
        case NodeSetOptions:
            ctx->options = uint32_t(n.a);
            ctx->node = i + 1;
            return MatchNodes(pos, r, ctx);
        case NodeAlt:
            if (n.a <= 0) return (ctx->rejectEmpty && ctx->captures[0].length == 0) ? 1 : 0;
            {
                int32_t o = ctx->frames[n.a].opener;
                ctx->node = o + ctx->nodes[o].b + 1;
            }
            return GroupEnd(pos, r, ctx);
        case NodeGroupEnd:
            if (n.a <= 0) return 1;
            return GroupEnd(pos, r, ctx);
        case NodeCapture:
        case NodeGroup:
        case NodeOptGroup:
        case NodeCond:
            return EnterGroup(pos, r, ctx);
        case NodeAtomic: {
            int32_t e = i + n.b + 1;
            if (QuantifierAt(ctx, e + 1)) {
                const Node& q = ctx->nodes[e + 1];
                if (q.kind == NodeRepeatLazy) return AtomicGroupLazy(pos, r, ctx, q.a, q.b);
                return AtomicGroup(pos, r, ctx, q.a, q.b);
            }
            return AtomicGroup(pos, r, ctx, 1, 1);
        }
        case NodeLookahead:
        case NodeNegLookahead:
            return LookAhead(pos, r, ctx);
        case NodeLookbehind:
        case NodeNegLookbehind:
            return LookBehind(pos, r, ctx);
        case NodeClass: {
            int32_t q = i + n.b + 1;
            if (QuantifierAt(ctx, q)) {
                const Node& rq = ctx->nodes[q];
                return Repeat(ctx, i, rq.a, rq.b, rq.kind == NodeRepeatLazy, q + 1, pos, r);
            }
            return Repeat(ctx, i, 1, 1, false, q, pos, r);
        }
        case NodeChar:
        case NodeBackref:
        case NodeClassEscape:
        case NodeAnyByte:
        case NodeWideChar:
        case NodeProperty:
        case NodeCodeRange:
        case NodeRangeSet:
        case NodeGrapheme: {
            if (QuantifierAt(ctx, i + 1)) {
                const Node& rq = ctx->nodes[i + 1];
                return Repeat(ctx, i, rq.a, rq.b, rq.kind == NodeRepeatLazy, i + 2, pos, r);
            }
            if (r == 0) return 1;
            int32_t u = UnitLength(ctx, i, pos, r);
            if (u < 0) return 1;
            return GoOn(ctx, i + 1, pos, r, u);
        }
        default:
            return 1;
    }
}

}  // namespace

int32_t MatchUnitAt(MatchContext* ctx, int32_t i, const uint8_t* pos, int32_t r) {
    return UnitLength(ctx, i, pos, r);
}

bool MatchAssertAt(const MatchContext* ctx, int32_t letter, const uint8_t* pos, int32_t r) {
    return AssertPasses(ctx, letter, pos, r);
}

int32_t MatchNodes(const uint8_t* pos, int32_t remaining, MatchContext* ctx) {
    if (ctx->depthBudget - 1 < 0) {
        ctx->report.pathsCut = 1;
        return 1;
    }
    const uintptr_t here = uintptr_t(__builtin_frame_address(0));
    if (here < ctx->stack.low) return MatchOnNextSegment(pos, remaining, ctx);
    if (here < ctx->stack.deepest && !ctx->work.current) ctx->stack.deepest = here;
    // Out of steps: this attempt and every later one of the search fail, and the search
    // reports the cut.
    if (--ctx->work.stepsLeft < 0) {
        ctx->work.stepsLeft = -1;
        ctx->report.pathsCut = 1;
        return 1;
    }
    if (remaining < 0 && ctx->node != ctx->nodeEnd) return 1;
    if (ctx->node == ctx->nodeEnd) {
        return (ctx->rejectEmpty && ctx->captures[0].length == 0) ? 1 : 0;
    }
    uint32_t kind = ctx->nodes[ctx->node].kind;
    if (kind < kFirstNodeKind || kind > kLastNodeKind || kind == NodeRange || IsRepeatKind(kind))
        return 1;
    --ctx->depthBudget;
    int32_t result = RunNode(pos, remaining, ctx);
    ++ctx->depthBudget;
    return result;
}
