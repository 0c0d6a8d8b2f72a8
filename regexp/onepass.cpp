// The one-pass attempt (see onepass.h): the nodes run forwards along the matcher's first
// path, and when that path fails, a second pass along it checks each choice it made; the
// decoded program kept in the pattern object between searches. External interface:
// OnePassAttempt; tested by tests/regexp/onepass_test.cpp.
//
// Why the answer is the matcher's. The matcher tries the options of every choice in order
// (the longest run first, the alternatives in turn, another iteration before leaving) and
// takes the first way that matches. The pass takes, at each choice, the first option that
// does not fail at its first unit, which is where the matcher's tries of the options
// before it end too; so when the pass matches, it has taken the matcher's first match.
// When it fails, the failure stands only if no other option at its choices could have
// matched. Each option is summed up by the symbols it can begin with: the first byte it
// may consume (bytes from 0x80 up count as one symbol), the end of the subject, or "any"
// when it can reach the end of the program without consuming; a choice passes its check
// when the option taken and the ones after it share no symbol, so that those fail without
// consuming anything. A greedy run whose continuation surely matches without consuming
// also passes: its shorter ways come after one that matches.
//
// Covered: literals, single-character units with greedy quantifiers, anchors and word
// boundaries, option settings, capturing, non-capturing and option groups, plain or
// greedily quantified, and top-level alternatives. Lazy quantifiers, back-references,
// look-around, atomic and conditional groups and \X, or a choice that fails its check,
// leave the rest of the search to the matcher.
#include "regexp/onepass.h"

#include <tmmintrin.h>

#include "frame/block.h"
#include "regexp/char_tests.h"
#include "regexp/node_helpers.h"
#include "regexp/start_filter.h"

namespace {

constexpr int32_t kMaxNesting = 64;  // deepest group nesting a walk follows
constexpr int32_t kRefuse = 2;       // Execute: the program is not covered
constexpr int32_t kAltRefused = -2;  // ChooseAlternative: the group fails its check

// Symbols an option may begin with: ASCII bytes, any byte from 0x80 up, the subject's end.
struct FirstSet {
    uint64_t ascii[2];
    uint32_t high;
    uint32_t end;
};

inline void AddByte(FirstSet* s, uint32_t b) {
    if (b < 0x80)
        s->ascii[b >> 6] |= 1ull << (b & 63);
    else
        s->high = 1;
}

inline void AddAny(FirstSet* s) {
    s->ascii[0] = ~0ull;
    s->ascii[1] = ~0ull;
    s->high = 1;
    s->end = 1;
}

inline void AddSet(FirstSet* s, const FirstSet& t) {
    s->ascii[0] |= t.ascii[0];
    s->ascii[1] |= t.ascii[1];
    s->high |= t.high;
    s->end |= t.end;
}

inline bool Meet(const FirstSet& a, const FirstSet& b) {
    return ((a.ascii[0] & b.ascii[0]) | (a.ascii[1] & b.ascii[1])) != 0 || (a.high & b.high) ||
           (a.end & b.end);
}

inline bool IsAsciiLetter(uint32_t b) {
    const uint32_t l = b | 0x20;
    return l >= 'a' && l <= 'z';
}

// Bits lo .. hi (0 <= lo <= hi <= 127) of a 128-bit set.
inline void AddRange(uint64_t* bits, uint32_t lo, uint32_t hi) {
    const unsigned __int128 one = 1;
    const unsigned __int128 m = ((one << hi) - (one << lo)) | (one << hi);
    bits[0] |= uint64_t(m);
    bits[1] |= uint64_t(m >> 64);
}

// A single-character atom as a run reads it: the ASCII bytes that are one unit, and what
// a character from 0x80 up is.
struct UnitTable {
    uint64_t ascii[2];
    int32_t high;  // 1 every such character is one unit, 0 none is, -1 the matcher's test
    int32_t stop;  // [^c]: the one byte that is no unit (high is then 1); -1 otherwise
};

// ASCII bytes of an escape letter, and whether every character from 0x80 up passes it.
void EscapeUnits(int32_t letter, uint32_t opts, uint64_t* bits, int32_t* allHigh) {
    uint64_t r[2] = {0, 0};
    bool complement = false;
    switch (letter) {
        case 'D':
            complement = true;
            [[fallthrough]];
        case 'd':
            AddRange(r, '0', '9');
            break;
        case 'S':
            complement = true;
            [[fallthrough]];
        case 's':
            AddRange(r, 0x09, 0x0A);
            AddRange(r, 0x0C, 0x0D);
            AddRange(r, 0x20, 0x20);
            break;
        case 'W':
            complement = true;
            [[fallthrough]];
        case 'w':
            AddRange(r, '0', '9');
            AddRange(r, 'A', 'Z');
            AddRange(r, '_', '_');
            AddRange(r, 'a', 'z');
            break;
        case '.':
            complement = true;
            if (!(opts & OptDotAll)) AddRange(r, 0x0A, 0x0A);
            break;
        default:
            break;  // never passes
    }
    bits[0] = complement ? ~r[0] : r[0];
    bits[1] = complement ? ~r[1] : r[1];
    *allHigh = complement ? 1 : 0;
}

// The table of a class or escape at nodes[i] under opts; false for other kinds, and for
// classes whose members need the full test (properties, code points, inverted members).
bool BuildUnitTable(const Node* nodes, int32_t i, uint32_t opts, UnitTable* t) {
    const Node& n = nodes[i];
    t->stop = -1;
    if (n.kind == NodeClass && n.b == 1 && !(opts & OptIgnoreCase)) {
        // One plain ASCII byte, as [c] or [^c].
        const Node& m = nodes[i + 1];
        const uint32_t v = uint32_t(m.a) & 0xFF;
        if (m.kind == NodeChar && m.c == 0 && v < 0x80) {
            const uint64_t bit = 1ull << (v & 63);
            const bool negated = n.a == -1;
            t->ascii[0] = v < 64 ? bit : 0;
            t->ascii[1] = v < 64 ? 0 : bit;
            if (negated) {
                t->ascii[0] = ~t->ascii[0];
                t->ascii[1] = ~t->ascii[1];
                t->stop = int32_t(v);
            }
            t->high = negated;
            return true;
        }
    }
    if (n.kind == NodeClassEscape) {
        EscapeUnits(n.a, opts, t->ascii, &t->high);
        return true;
    }
    if (n.kind != NodeClass) return false;
    const bool caseless = (opts & OptIgnoreCase) != 0;
    uint64_t acc[2] = {0, 0};
    bool allHigh = false;   // a member takes every character from 0x80 up
    bool someHigh = false;  // a member may take some of them
    for (int32_t k = 1; k <= n.b; ++k) {
        const Node& m = nodes[i + k];
        if (int32_t(m.c) == -1) return false;
        if (m.kind == NodeChar) {
            const uint32_t v = uint32_t(m.a) & 0xFF;
            if (v < 0x80)
                acc[v >> 6] |= 1ull << (v & 63);
            else
                someHigh = true;
        } else if (m.kind == NodeRange) {
            const int32_t hi = m.b < 0x80 ? m.b : 0x7F;
            if (m.a >= 0 && m.a <= hi) AddRange(acc, uint32_t(m.a), uint32_t(hi));
            if (m.b >= 0x80) someHigh = true;
        } else if (m.kind == NodeClassEscape) {
            uint64_t e[2];
            int32_t all = 0;
            EscapeUnits(m.a, opts, e, &all);
            acc[0] |= e[0];
            acc[1] |= e[1];
            if (all) allHigh = true;
        } else {
            return false;
        }
    }
    if (caseless) {
        if (someHigh) {
            // A member beyond ASCII may fold onto an ASCII letter.
            AsciiUnitBits(nodes, i, opts, t->ascii);
            t->high = -1;
            return true;
        }
        // Each letter member takes its other case too (the escapes' sets hold both or
        // neither); a character beyond ASCII may fold onto a letter member.
        const uint64_t upper = 0x07FFFFFEull;  // 'A'..'Z' in the upper word
        const uint64_t lower = upper << 32;    // 'a'..'z'
        acc[1] |= ((acc[1] & lower) >> 32) | ((acc[1] & upper) << 32);
        someHigh = true;
    }
    const int32_t high = allHigh ? 1 : (someHigh ? -1 : 0);
    if (n.a == -1) {
        t->ascii[0] = ~acc[0];
        t->ascii[1] = ~acc[1];
        t->high = high < 0 ? -1 : 1 - high;
    } else {
        t->ascii[0] = acc[0];
        t->ascii[1] = acc[1];
        t->high = high;
    }
    return true;
}

inline bool TableHas(const UnitTable& t, uint32_t b) {
    return (t.ascii[b >> 6] >> (b & 63)) & 1;
}

// Adds the first bytes of the literal or unit atom at nodes[i] under opts.
void AddAtomFirst(const Node* nodes, int32_t i, uint32_t opts, FirstSet* s) {
    const Node& n = nodes[i];
    if (n.kind == NodeChar || n.kind == NodeString) {
        const uint32_t b = FirstLiteralByte(n);
        AddByte(s, b);
        if ((opts & OptIgnoreCase) && IsAsciiLetter(b)) AddByte(s, b ^ 0x20);
        return;
    }
    if (n.kind == NodeAnyByte) {
        s->ascii[0] = ~0ull;
        s->ascii[1] = ~0ull;
        s->high = 1;
        return;
    }
    UnitTable t;
    if (!BuildUnitTable(nodes, i, opts, &t)) {
        AsciiUnitBits(nodes, i, opts, t.ascii);
        t.high = -1;
    }
    s->ascii[0] |= t.ascii[0];
    s->ascii[1] |= t.ascii[1];
    if (t.high != 0) s->high = 1;
}

// Whether the node at nodes[k] begins something that must consume: a literal, or a unit
// atom that must take at least one unit. Such an alternative fails at once unless its
// first unit matches.
bool ConsumingFirst(const Node* nodes, int32_t count, int32_t k) {
    if (k >= count) return false;
    const uint32_t kind = nodes[k].kind;
    if (kind == NodeString) return true;
    if (!IsUnitKind(kind)) return false;
    const int32_t q = AfterAtom(nodes, k);
    return q >= count || !IsRepeatKind(nodes[q].kind) || nodes[q].a >= 1;
}

// Whether group g's body o + 1 .. e - 1 holds its own separators.
inline bool BodyHasAlternatives(const Node* nodes, int32_t o, int32_t e, int32_t g) {
    // The common body: one unit atom, quantified or not.
    if (IsUnitKind(nodes[o + 1].kind)) {
        const int32_t q = AfterAtom(nodes, o + 1);
        if (q == e || (q + 1 == e && IsRepeatKind(nodes[q].kind))) return false;
    }
    for (int32_t j = o + 1; j < e; ++j)
        if (nodes[j].kind == NodeAlt && nodes[j].a == g) return true;
    return false;
}

// A walk over the nodes the matcher may pass without consuming, from one option of a
// choice on: the symbols the option may begin with, and what the matcher's failing tries
// there may cost.
struct Walk {
    const MatchContext* ctx;
    FirstSet first;
    int64_t cost;     // matcher steps (and levels) the walked nodes may take
    int32_t unsure;   // an assertion the walk cannot answer, or a group that may not be left,
                      // lies on the way
    int32_t accepts;  // the way reaches the end of the program
    int32_t bad;      // the walk met what it does not cover
};

inline void StartWalk(Walk* w, const MatchContext* ctx) {
    w->ctx = ctx;
    w->first = FirstSet{{0, 0}, 0, 0};
    w->cost = 0;
    w->unsure = 0;
    w->accepts = 0;
    w->bad = 0;
}

int32_t WalkFrom(Walk* w, int32_t k, uint32_t opts, int32_t bound, int32_t depth);

// Adds the first bytes of every alternative of the repeated group at o, the first under
// opts and the others under their separators' words; each must begin with a unit that
// consumes.
void AddIterationFirst(Walk* w, int32_t o, uint32_t opts) {
    const Node* nodes = w->ctx->nodes;
    const int32_t count = w->ctx->nodeEnd;
    const int32_t e = GroupEndOf(nodes, o);
    const int32_t g = nodes[o].a;
    int32_t k = o + 1;
    for (;;) {
        w->cost += 2;
        if (!ConsumingFirst(nodes, count, k)) {
            w->bad = 1;
            return;
        }
        AddAtomFirst(nodes, k, opts, &w->first);
        const int32_t sep = NextAltOf(nodes, k, e, g);
        if (sep < 0) return;
        k = sep + 1;
        opts = uint32_t(nodes[sep].b);
    }
}

// The alternatives of the group at o under opts: adds their first symbols; true when one of
// them can reach the group's end without consuming.
bool WalkAlternatives(Walk* w, int32_t o, uint32_t opts, int32_t depth) {
    const Node* nodes = w->ctx->nodes;
    const int32_t count = w->ctx->nodeEnd;
    const int32_t e = GroupEndOf(nodes, o);
    const int32_t g = nodes[o].a;
    bool through = false;
    int32_t k = o + 1;
    for (;;) {
        w->cost += 2;
        const int32_t sep = NextAltOf(nodes, k, e, g);
        if (ConsumingFirst(nodes, count, k))
            AddAtomFirst(nodes, k, opts, &w->first);
        else if (WalkFrom(w, k, opts, sep < 0 ? e : sep, depth + 1))
            through = true;
        if (w->bad) return false;
        if (sep < 0) return through;
        k = sep + 1;
        opts = uint32_t(nodes[sep].b);
    }
}

// Walks from node k under opts. With bound >= 0 the walk stays inside an alternative of a
// group that ends at bound and returns 1 when it gets there; without a bound it goes on
// through the ends of the groups around k (the pass has set their frames) to the end of
// the program, which any symbol may follow. Returns 0 where a node must consume.
int32_t WalkFrom(Walk* w, int32_t k, uint32_t opts, int32_t bound, int32_t depth) {
    const MatchContext* ctx = w->ctx;
    const Node* nodes = ctx->nodes;
    const int32_t count = ctx->nodeEnd;
    if (depth > kMaxNesting) {
        w->bad = 1;
        return 0;
    }
    for (;;) {
        w->cost += 2;
        if (k == bound) return 1;
        if (k >= count || (nodes[k].kind == NodeAlt && nodes[k].a == 0)) {
            if (bound >= 0) {
                w->bad = 1;
                return 0;
            }
            AddAny(&w->first);
            w->accepts = 1;
            return 0;
        }
        const Node& n = nodes[k];
        switch (n.kind) {
            case NodeString:
                AddAtomFirst(nodes, k, opts, &w->first);
                return 0;
            case NodeAssert: {
                const bool quantified = QuantifierAt(nodes, count, k + 1);
                if (quantified && nodes[k + 1].a <= 0) {
                    k += 2;  // not tested
                    continue;
                }
                if (n.a == '$' || n.a == 'Z' || n.a == 'z') {
                    // Passes only before a newline or at the end: nothing else can follow.
                    if (n.a != 'z') AddByte(&w->first, 0x0A);
                    w->first.end = 1;
                    return 0;
                }
                w->unsure = 1;
                k += quantified ? 2 : 1;
                continue;
            }
            case NodeSetOptions:
                opts = uint32_t(n.a);
                ++k;
                continue;
            case NodeAlt:
                // The end of an alternative of a group around the walk's start.
                if (bound >= 0 || n.a < 0) {
                    w->bad = 1;
                    return 0;
                }
                k = GroupEndOf(nodes, ctx->frames[n.a].opener);
                continue;
            case NodeGroupEnd: {
                if (bound >= 0 || n.a <= 0) {
                    w->bad = 1;
                    return 0;
                }
                const int32_t o = ctx->frames[n.a].opener;
                const bool quantified = QuantifierAt(nodes, count, k + 1);
                if (quantified) {
                    const Node& q = nodes[k + 1];
                    if (q.kind == NodeRepeatLazy) {
                        w->bad = 1;
                        return 0;
                    }
                    // With a minimum of two or more the group cannot be left at every end.
                    if (q.a >= 2) w->unsure = 1;
                    if (q.b >= 2) {
                        const Node& op = nodes[o];
                        AddIterationFirst(w, o, op.kind == NodeOptGroup ? op.c : opts);
                        if (w->bad) return 0;
                    }
                }
                opts = uint32_t(n.b);
                k += quantified ? 2 : 1;
                continue;
            }
            case NodeCapture:
            case NodeGroup:
            case NodeOptGroup: {
                const int32_t e = GroupEndOf(nodes, k);
                int32_t min = 1;
                int32_t max = 1;
                const bool quantified = QuantifierAt(nodes, count, e + 1);
                if (quantified) {
                    if (nodes[e + 1].kind == NodeRepeatLazy) {
                        w->bad = 1;
                        return 0;
                    }
                    min = nodes[e + 1].a;
                    max = nodes[e + 1].b;
                }
                const uint32_t inner = n.kind == NodeOptGroup ? n.c : opts;
                if (min == 0 && max == 0) {
                    opts = inner;
                    k = e + 2;
                    continue;
                }
                const bool through = WalkAlternatives(w, k, inner, depth);
                if (w->bad || (!through && min > 0)) return 0;
                opts = uint32_t(nodes[e].b);
                k = e + (quantified ? 2 : 1);
                continue;
            }
            default: {
                if (!IsUnitKind(n.kind)) {
                    w->bad = 1;
                    return 0;
                }
                AddAtomFirst(nodes, k, opts, &w->first);
                const int32_t q = AfterAtom(nodes, k);
                if (q >= count || !IsRepeatKind(nodes[q].kind) || nodes[q].a >= 1) return 0;
                if (nodes[q].kind == NodeRepeatLazy) {
                    w->bad = 1;
                    return 0;
                }
                k = q + 1;
                continue;
            }
        }
    }
}

// Choices already checked in this search, keyed by node: under the pattern's option word,
// or under the first other word a check was made under (a program that begins with "(?i)").
inline const uint64_t* CheckedSet(const OnePassState* s, const MatchContext* ctx) {
    if (ctx->options == ctx->loop.patternOptions) return s->checked[0];
    return ctx->options == s->otherWord ? s->checked[1] : nullptr;
}

inline bool Checked(const OnePassState* s, const MatchContext* ctx, int32_t key) {
    const uint64_t* set = CheckedSet(s, ctx);
    return key < 256 && set && ((set[key >> 6] >> (key & 63)) & 1);
}

inline void NoteChecked(OnePassState* s, const MatchContext* ctx, int32_t key, int64_t cost) {
    if (cost > s->sideCost) s->sideCost = cost > INT32_MAX ? INT32_MAX : int32_t(cost);
    if (key >= 256) return;
    if (ctx->options != ctx->loop.patternOptions && ctx->options != s->otherWord) {
        const uint64_t* other = s->checked[1];
        if (other[0] | other[1] | other[2] | other[3]) return;  // another word holds it
        s->otherWord = ctx->options;
    }
    uint64_t* set = s->checked[ctx->options == ctx->loop.patternOptions ? 0 : 1];
    set[key >> 6] |= 1ull << (key & 63);
}

// The common continuation of a run: the ends of plain groups, then a literal (its first
// byte, in both cases under the caseless option) or an end anchor ($ \Z \z). Adds its first
// symbols and returns the nodes looked at; 0 for any other continuation.
int32_t PlainContinuation(const MatchContext* ctx, int32_t k, uint32_t opts, FirstSet* s) {
    const Node* nodes = ctx->nodes;
    const int32_t count = ctx->nodeEnd;
    const int32_t from = k;
    while (k < count && nodes[k].kind == NodeGroupEnd && nodes[k].a > 0 &&
           !QuantifierAt(nodes, count, k + 1)) {
        opts = uint32_t(nodes[k].b);
        ++k;
    }
    if (k >= count) return 0;
    const Node& n = nodes[k];
    if (n.kind == NodeString || (n.kind == NodeChar && !OptionalAt(nodes, count, k + 1))) {
        AddAtomFirst(nodes, k, opts, s);
        return k - from + 1;
    }
    if (n.kind == NodeAssert && (n.a == '$' || n.a == 'Z' || n.a == 'z') &&
        !QuantifierAt(nodes, count, k + 1)) {
        if (n.a != 'z') AddByte(s, 0x0A);
        s->end = 1;
        return k - from + 1;
    }
    return 0;
}

// The greedy run of the unit at i with continuation cont (under ctx->options): its units
// and the continuation's first symbols must not meet, unless the continuation matches
// without consuming whatever follows.
bool RunChoiceOk(OnePassState* s, const MatchContext* ctx, int32_t i, int32_t cont) {
    if (Checked(s, ctx, i)) return true;
    const Node* nodes = ctx->nodes;
    Walk w;
    StartWalk(&w, ctx);
    const int32_t plain = PlainContinuation(ctx, cont, ctx->options, &w.first);
    if (plain > 0) {
        w.cost = 2 * plain;
    } else {
        WalkFrom(&w, cont, ctx->options, -1, 0);
        if (w.bad) return false;
    }
    if (!(w.accepts && !w.unsure)) {
        FirstSet units = FirstSet{{0, 0}, 0, 0};
        AddAtomFirst(nodes, i, ctx->options, &units);
        if (Meet(units, w.first)) return false;
    }
    NoteChecked(s, ctx, i, w.cost);
    return true;
}

// The alternatives of group g (0: the top level) from first to end, the first under opts,
// with the walk past the end starting at nodes[after] under afterOpts (after < 0: the end
// of the program): every alternative but the last must begin with a unit that consumes,
// and no two may begin with a common symbol.
bool GroupChoicesOk(OnePassState* s, const MatchContext* ctx, int32_t key, int32_t first,
                    int32_t end, int32_t g, uint32_t opts, int32_t after, uint32_t afterOpts) {
    if (Checked(s, ctx, key)) return true;
    const Node* nodes = ctx->nodes;
    const int32_t count = ctx->nodeEnd;
    FirstSet seen = FirstSet{{0, 0}, 0, 0};
    int64_t cost = 0;
    int32_t k = first;
    for (;;) {
        const int32_t sep = NextAltOf(nodes, k, end, g);
        Walk w;
        StartWalk(&w, ctx);
        if (ConsumingFirst(nodes, count, k)) {
            AddAtomFirst(nodes, k, opts, &w.first);
            w.cost = 2;
        } else {
            if (sep >= 0) return false;
            if (WalkFrom(&w, k, opts, end, 1)) {
                if (after < 0)
                    AddAny(&w.first);
                else
                    WalkFrom(&w, after, afterOpts, -1, 1);
            }
        }
        if (w.bad || Meet(w.first, seen)) return false;
        AddSet(&seen, w.first);
        cost += w.cost;
        if (sep < 0) break;
        k = sep + 1;
        opts = uint32_t(nodes[sep].b);
    }
    NoteChecked(s, ctx, key, cost);
    return true;
}

// Another iteration of the repeated group at o (under iterOpts; every alternative must
// begin with a unit that consumes) or leaving it, to what follows its quantifier: their
// first symbols must not meet.
bool IterationAndLeavingApart(OnePassState* s, const MatchContext* ctx, int32_t key, int32_t o,
                              uint32_t iterOpts) {
    if (Checked(s, ctx, key)) return true;
    const Node* nodes = ctx->nodes;
    const int32_t e = GroupEndOf(nodes, o);
    Walk iter;
    StartWalk(&iter, ctx);
    AddIterationFirst(&iter, o, iterOpts);
    Walk leave;
    StartWalk(&leave, ctx);
    WalkFrom(&leave, e + 2, uint32_t(nodes[e].b), -1, 0);
    if (iter.bad || leave.bad || Meet(iter.first, leave.first)) return false;
    NoteChecked(s, ctx, key, iter.cost + leave.cost + 2);
    return true;
}

// The same from the pass, which keeps its option word (the chosen alternative's).
bool IterateChoiceOk(OnePassState* s, MatchContext* ctx, int32_t key, int32_t o,
                     uint32_t iterOpts) {
    const uint32_t inAlt = ctx->options;
    ctx->options = iterOpts;
    const bool ok = IterationAndLeavingApart(s, ctx, key, o, iterOpts);
    ctx->options = inAlt;
    return ok;
}

// Whether the first unit of the alternative at k (a literal or a unit atom that must take
// one) matches at p under ctx->options.
inline bool FirstUnitMatches(MatchContext* ctx, int32_t k, const uint8_t* p, int32_t r) {
    const Node& n = ctx->nodes[k];
    const bool caseless = (ctx->options & OptIgnoreCase) != 0;
    if (n.kind == NodeString) {
        if (n.b > r) return false;
        for (int32_t j = 0; j < n.b; ++j)
            if (caseless ? !CaselessByteEqual(p[j], n.text[j]) : p[j] != n.text[j]) return false;
        return true;
    }
    if (r <= 0) return false;
    if (n.kind == NodeChar) {
        const uint32_t want = uint32_t(n.a) & 0xFF;
        return caseless ? CaselessByteEqual(p[0], want) : p[0] == want;
    }
    return MatchUnitAt(ctx, k, p, r) >= 0;
}

// How a run tests its units.
enum RunForm : int32_t {
    RunStop = 0,    // [^c]: every unit but the byte c (every character from 0x80 up is one)
    RunRanges = 1,  // up to four ASCII byte ranges, or the bytes outside them
    RunTable = 2,   // a table of the ASCII units (UnitTable)
    RunMatcher = 3  // the matcher's unit test
};

constexpr int32_t kMaxRanges = 4;

// A run's unit test, set up when the run starts.
struct RunTest {
    int32_t form;     // RunForm
    int32_t high;     // RunRanges and RunTable: as UnitTable::high
    int32_t negated;  // RunRanges: units are the ASCII bytes outside the ranges
    int32_t ranges;   // RunRanges: how many
    uint8_t lo[kMaxRanges];
    uint8_t hi[kMaxRanges];
    UnitTable table;  // RunStop (stop) and RunTable
};

// Sets up t for the class or escape at nodes[i] under opts.
void StartRunTest(const Node* nodes, int32_t i, uint32_t opts, RunTest* t) {
    const Node& n = nodes[i];
    if (n.kind == NodeClass && n.b <= kMaxRanges && !(opts & OptIgnoreCase)) {
        // Plain ASCII members: compared directly, without a table.
        int32_t j = 1;
        for (; j <= n.b; ++j) {
            const Node& m = nodes[i + j];
            if (m.c != 0) break;
            if (m.kind == NodeChar && (uint32_t(m.a) & 0xFF) < 0x80) {
                t->lo[j - 1] = uint8_t(m.a);
                t->hi[j - 1] = uint8_t(m.a);
            } else if (m.kind == NodeRange && m.a >= 0 && m.a <= m.b && m.b < 0x80) {
                t->lo[j - 1] = uint8_t(m.a);
                t->hi[j - 1] = uint8_t(m.b);
            } else {
                break;
            }
        }
        if (j > n.b) {
            t->negated = n.a == -1;
            t->high = t->negated;
            t->ranges = n.b;
            t->form = RunRanges;
            if (n.b == 1 && t->negated && t->lo[0] == t->hi[0]) {
                t->form = RunStop;
                t->table.stop = t->lo[0];
            }
            return;
        }
    }
    t->form = BuildUnitTable(nodes, i, opts, &t->table) ? RunTable : RunMatcher;
    t->high = t->table.high;
}

inline bool RangesTake(const RunTest& t, uint32_t b) {
    bool in = false;
    for (int32_t j = 0; j < t.ranges; ++j) in |= b - t.lo[j] <= uint32_t(t.hi[j] - t.lo[j]);
    return in != (t.negated != 0);
}

// Whether the ASCII byte b is one unit under t (RunRanges, RunTable or RunStop).
inline bool AsciiTaken(const RunTest& t, uint32_t b) {
    if (t.form == RunRanges) return RangesTake(t, b);
    if (t.form == RunStop) return b != uint32_t(t.table.stop);
    return TableHas(t.table, b);
}

// First byte from p to end that equals stop, 16 bytes at a time; end when none.
inline const uint8_t* FindStop(const uint8_t* p, const uint8_t* end, uint8_t stop) {
    const __m128i c = _mm_set1_epi8(char(stop));
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const uint32_t eq = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c)));
        if (eq) return p + __builtin_ctz(eq);
    }
    while (p < end && *p != stop) ++p;
    return p;
}

// One plain ASCII class member as a byte range: the bytes b with b - lo <= span.
struct ByteRange {
    uint32_t lo;
    uint32_t span;
};

inline bool PlainMember(const Node& m, ByteRange* out) {
    if (m.c != 0) return false;
    if (m.kind == NodeChar) {
        const uint32_t v = uint32_t(m.a) & 0xFF;
        out->lo = v;
        out->span = 0;
        return v < 0x80;
    }
    if (m.kind != NodeRange || m.a < 0 || m.a > m.b || m.b >= 0x80) return false;
    out->lo = uint32_t(m.a);
    out->span = uint32_t(m.b - m.a);
    return true;
}

// Greedy run of a class of one or two plain ASCII members (r0 and r1, the same for one),
// or of the bytes outside them when negated: a character from 0x80 up is then one unit,
// else none. As TakeUnits.
__attribute__((always_inline)) inline const uint8_t* PlainClassRun(ByteRange r0, ByteRange r1,
                                                                   bool negated, const uint8_t* p,
                                                                   int32_t r, int32_t min,
                                                                   int32_t max, int64_t* taken) {
    const uint8_t* end = p + r;
    if (max == kUnbounded && min <= 1) {
        const uint8_t* q;
        if (negated && r0.span == 0 && r1.lo == r0.lo) {
            q = FindStop(p, end, uint8_t(r0.lo));
        } else {
            q = p;
            for (; q < end; ++q) {
                const uint32_t b = *q;
                const bool in = b - r0.lo <= r0.span || b - r1.lo <= r1.span;
                if (b < 0x80 ? in == negated : !negated) break;
            }
        }
        *taken = q - p;
        return q;
    }
    int32_t count = 0;
    while (count < max && p < end) {
        const uint32_t b = *p;
        if (b >= 0x80) {
            if (!negated) break;
            p += CharStep(p, end).length;
        } else {
            if ((b - r0.lo <= r0.span || b - r1.lo <= r1.span) == negated) break;
            ++p;
        }
        ++count;
    }
    *taken = count;
    return p;
}

// Greedy run of a class or escape through its RunTest, or of any other unit atom through
// the matcher's test; as TakeUnits.
__attribute__((noinline)) const uint8_t* TakeTestedUnits(MatchContext* ctx, int32_t i,
                                                         const uint8_t* p, int32_t r, int32_t min,
                                                         int32_t max, int64_t* taken) {
    const Node& n = ctx->nodes[i];
    int32_t count = 0;
    RunTest t;
    if (n.kind == NodeClass || n.kind == NodeClassEscape)
        StartRunTest(ctx->nodes, i, ctx->options, &t);
    else
        t.form = RunMatcher;
    const uint8_t* end = p + r;
    if (t.form != RunMatcher && t.high >= 0 && max == kUnbounded && min <= 1) {
        // A character from 0x80 up is one unit or none as a whole and never holds an ASCII
        // byte: the run ends at the first byte that begins no unit.
        const uint8_t* q = p;
        if (t.form == RunStop) {
            q = FindStop(p, end, t.table.stop);
        } else {
            const bool high = t.high != 0;
            while (q < end && (*q < 0x80 ? AsciiTaken(t, *q) : high)) ++q;
        }
        *taken = q - p;
        return q;
    }
    while (count < max && r > 0) {
        const uint32_t b = p[0];
        int32_t u;
        if (t.form != RunMatcher && b < 0x80) {
            if (!AsciiTaken(t, b)) break;
            u = 1;
        } else if (t.form != RunMatcher && t.high == 0) {
            break;
        } else if (t.form != RunMatcher && t.high == 1) {
            u = CharStep(p, end).length;
        } else {
            u = MatchUnitAt(ctx, i, p, r);
            if (u < 0) break;
        }
        p += u;
        r -= u;
        ++count;
    }
    *taken = count;
    return p;
}

// Greedy run of the atom at i from p (r bytes left), at most max units: the end of the
// run, with the units in *taken (with no maximum and a minimum of at most one, the bytes
// stand for the units, which they never undercount). Literal bytes and plain classes of
// one or two members here, anything else through TakeTestedUnits.
inline const uint8_t* TakeUnits(MatchContext* ctx, int32_t i, const uint8_t* p, int32_t r,
                                int32_t min, int32_t max, int64_t* taken) {
    const Node& n = ctx->nodes[i];
    if (n.kind == NodeClass && n.b <= 2 && !(ctx->options & OptIgnoreCase)) {
        ByteRange r0;
        ByteRange r1;
        if (PlainMember(ctx->nodes[i + 1], &r0) &&
            (n.b == 1 || PlainMember(ctx->nodes[i + 2], &r1))) {
            if (n.b == 1) r1 = r0;
            return PlainClassRun(r0, r1, n.a == -1, p, r, min, max, taken);
        }
    }
    if (n.kind == NodeChar || n.kind == NodeAnyByte) {
        const uint32_t want = uint32_t(n.a) & 0xFF;
        const int32_t room = max < r ? max : r;
        int32_t count = 0;
        if (n.kind == NodeAnyByte)
            count = room;
        else if (ctx->options & OptIgnoreCase)
            while (count < room && CaselessByteEqual(p[count], want)) ++count;
        else
            while (count < room && p[count] == want) ++count;
        *taken = count;
        return p + count;
    }
    return TakeTestedUnits(ctx, i, p, r, min, max, taken);
}

// The program decoded for the first pass, kept between searches at the top of the pattern
// object's group-frame area, above every frame the program uses: a header, a copy of the
// fields of the nodes it was decoded from, and one Op per node plus one for the program's
// end. A search takes it only when the copy and the header fields still equal the
// program's, so a new compile into the object (or any change to its nodes) makes it be
// decoded afresh.
enum OpCode : uint8_t {
    OpNode = 0,     // run the node itself
    OpEnd = 1,      // the end of the program or of its first top-level alternative
    OpByte = 2,     // one literal byte: (byte | fold) == value
    OpScan = 3,     // greedy run of a unit table without a maximum, minimum 0 or 1: 16 bytes
                    // a step
    OpStop = 4,     // the same for [^c]: the run ends at the next byte c
    OpCount = 5,    // any other greedy run of a unit table (a class without a quantifier is
                    // one unit), unit by unit
    OpOpen = 6,     // opener of a plain group whose whole body is decoded: the start of
                    // its capture slot, when it has one
    OpClose = 7,    // end of such a group: the slot's length
    OpAssert = 8,   // an unquantified zero-width test
    OpAtStart = 9,  // the same for ^ (single-line), \A and \G: the subject's start
    OpAtEnd = 10,   // the same for $ (single-line) and \Z: the end, or before a last newline
    OpOne = 11,     // OpCount of exactly one unit
    OpField = 12    // OpStop with its stop byte joined on: the run ends at the next stop
                    // byte, which must be there, and takes it
};

struct Op {
    uint8_t code;   // OpCode
    uint8_t high;   // runs: 1 every character from 0x80 up is one unit, 0 none is
    uint8_t fold;   // OpByte: 0x20 for a caseless ASCII letter, else 0
    uint8_t value;  // OpByte: the byte with fold set; OpStop: the stop byte
    uint8_t unused0;
    uint8_t then;      // runs and OpClose: 1 the literal byte of the next node follows at once
    uint8_t thenFold;  // that byte as OpByte's fold and value
    uint8_t thenValue;
    int32_t levels;  // nodes the op stands for (the pass counts them)
    int32_t min;     // runs: the quantifier's bounds (1, 1 for a lone class)
    int32_t max;
    int32_t next;      // op after this one (and after the byte that follows, with then)
    int32_t step;      // bytes from this op to that one
    int32_t slot;      // OpOpen, OpClose and a run that is the whole body of a plain group
                       // (whose end follows the run): capture number, -1 none
    int32_t unit;      // OpAssert: the assertion's letter
    uint8_t rows[16];  // runs: the ASCII units by low nibble (bit h of rows[l]: byte 16h + l);
                       // OpStop: the stop byte in each
    uint32_t unused;
};
static_assert(sizeof(Op) == 56, "op record");

inline bool IsRunOp(uint8_t code) {
    return code == OpScan || code == OpStop || code == OpCount || code == OpOne;
}

struct OpCacheHeader {
    uint64_t magic;
    int32_t nodeCount;
    int32_t captureCount;
    uint32_t options;
    int32_t cover;  // the ops from node 0 reach OpEnd without an OpNode
    uint64_t unused2;
};
static_assert(sizeof(OpCacheHeader) == 32, "cache header");

constexpr uint64_t kOpCacheMagic = 0x3270456e6f50706full;
constexpr int32_t kFrameAreaBytes = kFrameCount * int32_t(sizeof(GroupFrame));
// A node's copy: its kind and operands, the fields decoding reads (a literal's text is
// never decoded).
constexpr int32_t kNodeCopyBytes = 16;

// The header lies at the top of the frame area whatever the program's size, so that every
// program kept there writes the same header, and a compile clears it (ForgetKeptProgram):
// what the area holds otherwise is scratch of earlier searches or programs.
inline OpCacheHeader* OpCacheHeaderOf(GroupFrame* frames) {
    return reinterpret_cast<OpCacheHeader*>(reinterpret_cast<uint8_t*>(frames) + kFrameAreaBytes -
                                            int32_t(sizeof(OpCacheHeader)));
}

inline int64_t KeptBytes(int32_t n) {
    return int64_t(n) * kNodeCopyBytes + (int64_t(n) + 1) * int64_t(sizeof(Op));
}

// Where the node copy (then the ops) of a program of n nodes lie in the frame area, below
// the header, or null when they would not leave room for frame 1 up.
inline uint8_t* OpCacheAt(GroupFrame* frames, int32_t n) {
    const int64_t bytes = KeptBytes(n);
    const int64_t room = kFrameAreaBytes - int64_t(sizeof(OpCacheHeader));
    if (n <= 0 || bytes > room - 2 * int64_t(sizeof(GroupFrame))) return nullptr;
    return reinterpret_cast<uint8_t*>(frames) + ((room - bytes) & ~int64_t(15));
}

inline __m128i NodeFields(const Node& n) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&n));
}

// Whether the kind and operands of the n nodes equal the copy, four nodes a step.
bool SameNodes(const uint8_t* copy, const Node* nodes, int32_t n) {
    auto at = [&](int32_t k) {
        return _mm_xor_si128(NodeFields(nodes[k]),
                             _mm_load_si128(reinterpret_cast<const __m128i*>(copy + k * 16)));
    };
    __m128i d0 = _mm_setzero_si128();
    __m128i d1 = _mm_setzero_si128();
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        d0 = _mm_or_si128(d0, _mm_or_si128(at(k), at(k + 1)));
        d1 = _mm_or_si128(d1, _mm_or_si128(at(k + 2), at(k + 3)));
    }
    for (; k < n; ++k) d0 = _mm_or_si128(d0, at(k));
    const __m128i d = _mm_or_si128(d0, d1);
    return _mm_movemask_epi8(_mm_cmpeq_epi8(d, _mm_setzero_si128())) == 0xFFFF;
}

// Fills a run's table and bounds from the unit at u: a class or escape whose ASCII units a
// table holds and whose characters from 0x80 up are all units or none, or an ASCII byte.
// The quantifier (greedy only) follows the atom; false for anything else.
bool DecodeRun(const Node* nodes, int32_t count, int32_t u, uint32_t opts, Op* op) {
    const Node& a = nodes[u];
    const int32_t q = AfterAtom(nodes, u);
    if (q > count) return false;
    const bool quantified = q < count && IsRepeatKind(nodes[q].kind);
    if (quantified && nodes[q].kind != NodeRepeat) return false;
    UnitTable t;
    if (a.kind == NodeChar && quantified && (uint32_t(a.a) & 0xFF) < 0x80) {
        const uint32_t v = uint32_t(a.a) & 0xFF;
        t.ascii[0] = t.ascii[1] = 0;
        t.ascii[v >> 6] |= 1ull << (v & 63);
        if ((opts & OptIgnoreCase) && IsAsciiLetter(v)) t.ascii[1] |= 1ull << ((v ^ 0x20) & 63);
        t.high = 0;
        t.stop = -1;
    } else if (a.kind == NodeClass || (a.kind == NodeClassEscape && quantified)) {
        if (!BuildUnitTable(nodes, u, opts, &t) || t.high < 0) return false;
    } else {
        return false;
    }
    for (int32_t l = 0; l < 16; ++l) {
        uint32_t row = 0;
        for (int32_t h = 0; h < 8; ++h)
            if (TableHas(t, uint32_t(h * 16 + l))) row |= 1u << h;
        op->rows[l] = uint8_t(row);
    }
    op->high = uint8_t(t.high);
    op->min = quantified ? nodes[q].a : 1;
    op->max = quantified ? nodes[q].b : 1;
    op->next = quantified ? q + 1 : q;
    const bool open = op->max == kUnbounded && op->min <= 1;
    op->code = open ? (t.stop >= 0 ? OpStop : OpScan) : OpCount;
    if (op->min == 1 && op->max == 1) op->code = OpOne;
    op->value = uint8_t(t.stop >= 0 ? t.stop : 0);
    // An OpStop run compares 16 bytes at a time with its rows holding the stop byte.
    if (op->code == OpStop)
        for (int32_t l = 0; l < 16; ++l) op->rows[l] = op->value;
    return true;
}

// Decodes node k of the program for the first pass under the pattern's option word opts
// (groups are decoded afterwards, by DecodeGroups).
Op DecodeNode(const Node* nodes, int32_t count, int32_t k, uint32_t opts) {
    Op op;
    ZeroBytes(&op, int32_t(sizeof(op)));
    op.levels = 1;
    op.next = k + 1;
    op.slot = -1;
    op.unit = -1;
    const Node& n = nodes[k];
    if (n.kind == NodeChar && !QuantifierAt(nodes, count, k + 1)) {
        const uint32_t v = uint32_t(n.a) & 0xFF;
        op.code = OpByte;
        op.fold = (opts & OptIgnoreCase) && IsAsciiLetter(v) ? 0x20 : 0;
        op.value = uint8_t(v | op.fold);
    } else if (n.kind == NodeChar || n.kind == NodeClass || n.kind == NodeClassEscape) {
        if (!DecodeRun(nodes, count, k, opts, &op)) op.code = OpNode;
    } else if (n.kind == NodeAlt && n.a == 0) {
        op.code = OpEnd;
    } else if (n.kind == NodeAssert && !QuantifierAt(nodes, count, k + 1)) {
        const bool multi = (opts & OptMultiline) != 0;
        op.code = OpAssert;
        op.unit = n.a;
        if (n.a == 'A' || n.a == 'G' || (n.a == '^' && !multi)) op.code = OpAtStart;
        if (n.a == 'Z' || (n.a == '$' && !multi)) op.code = OpAtEnd;
    }
    return op;
}

// Plain groups (capturing or not, unquantified, left under the pattern's word) whose body
// is all decoded ops: the opener and end become OpOpen and OpClose, or, around a single
// run that writes no slot yet, the run takes both. Inner groups first, so that an outer body sees
// them decoded.
void DecodeGroups(const Node* nodes, int32_t count, uint32_t opts, Op* ops) {
    for (int32_t k = count - 1; k >= 0; --k) {
        const Node& n = nodes[k];
        if (n.kind != NodeCapture && n.kind != NodeGroup) continue;
        const int32_t e = GroupEndOf(nodes, k);
        if (e >= count || QuantifierAt(nodes, count, e + 1) || uint32_t(nodes[e].b) != opts)
            continue;
        int32_t j = k + 1;
        int32_t pieces = 0;
        while (j < e && ops[j].code != OpNode && ops[j].code != OpEnd) {
            j = ops[j].next;
            ++pieces;
        }
        if (j != e) continue;
        const int32_t slot = n.kind == NodeCapture ? int32_t(n.c) : -1;
        const Op& first = ops[k + 1];
        // A run that already writes an inner group's slot keeps it: the group around it
        // then takes opener and end ops of its own.
        if (pieces == 1 && IsRunOp(first.code) && first.slot < 0) {
            ops[k] = first;
            ops[k].levels = 3;
            ops[k].slot = slot;
            ops[k].next = e + 1;
            continue;
        }
        ops[k].code = OpOpen;
        ops[k].slot = slot;
        ops[k].next = k + 1;
        ops[e].code = OpClose;
        ops[e].slot = slot;
        ops[e].next = e + 1;
    }
}

// A run or group end followed by a literal byte tests the byte itself; every op then gets
// its step to the next.
void JoinBytes(Op* ops, int32_t n) {
    for (int32_t k = 0; k < n; ++k) {
        Op& op = ops[k];
        const bool joins = IsRunOp(op.code) || op.code == OpClose;
        if (joins && op.next < n && ops[op.next].code == OpByte) {
            const Op& b = ops[op.next];
            op.then = 1;
            op.thenFold = b.fold;
            op.thenValue = b.value;
            op.levels += 1;
            op.next = b.next;
            if (op.code == OpStop && b.fold == 0 && b.value == op.value) op.code = OpField;
        }
    }
    for (int32_t k = 0; k <= n; ++k) ops[k].step = (ops[k].next - k) * int32_t(sizeof(Op));
}

// Decodes ctx's program into the frame area at `at` (see ProgramOps) and keeps it, unless
// the program's own frames reach that far: null then.
__attribute__((noinline)) const Op* DecodeProgram(OnePassState* s, MatchContext* ctx, uint8_t* at) {
    const int32_t n = ctx->nodeEnd;
    OpCacheHeader* h = OpCacheHeaderOf(ctx->frames);
    uint8_t* copy = at;
    Op* ops = reinterpret_cast<Op*>(at + int64_t(n) * kNodeCopyBytes);
    h->magic = 0;
    int32_t topOrdinal = 0;
    for (int32_t k = 0; k < n; ++k) {
        const Node& nd = ctx->nodes[k];
        if (IsGroupOpener(nd.kind) || nd.kind == NodeGroupEnd || nd.kind == NodeAlt) {
            const int32_t g = nd.a < 0 ? -nd.a : nd.a;
            if (g > topOrdinal) topOrdinal = g;
        }
    }
    if (topOrdinal >= kFrameCount || at < reinterpret_cast<uint8_t*>(&ctx->frames[topOrdinal + 1]))
        return nullptr;
    const uint32_t opts = ctx->loop.patternOptions;
    for (int32_t k = 0; k < n; ++k) {
        _mm_store_si128(reinterpret_cast<__m128i*>(copy + k * 16), NodeFields(ctx->nodes[k]));
        ops[k] = DecodeNode(ctx->nodes, n, k, opts);
    }
    ops[n] = DecodeNode(ctx->nodes, n, 0, opts);
    ops[n].code = OpEnd;
    ops[n].next = n;
    DecodeGroups(ctx->nodes, n, opts, ops);
    JoinBytes(ops, n);
    h->nodeCount = n;
    h->captureCount = ctx->captureCount;
    h->options = opts;
    int32_t k = 0;
    while (ops[k].code != OpNode && ops[k].code != OpEnd) k = ops[k].next;
    h->cover = ops[k].code == OpEnd;
    s->opsCover = h->cover;
    h->unused2 = 0;
    h->magic = kOpCacheMagic;
    return ops;
}

// The decoded program of ctx's pattern from the object, decoding and keeping it when what
// is kept there is not this program's (the node copy is compared unless the plan has
// compared its own, s->nodesChecked); null when there is no room above the frames the
// program uses.
inline const Op* ProgramOps(OnePassState* s, MatchContext* ctx) {
    const int32_t n = ctx->nodeEnd;
    uint8_t* at = OpCacheAt(ctx->frames, n);
    OpCacheHeader* h = OpCacheHeaderOf(ctx->frames);
    // A program that keeps nothing forgets what is kept: its frames may overwrite it.
    if (!at) {
        h->magic = 0;
        return nullptr;
    }
    uint8_t* copy = at;
    Op* ops = reinterpret_cast<Op*>(at + int64_t(n) * kNodeCopyBytes);
    if (h->magic == kOpCacheMagic && h->nodeCount == n && h->captureCount == ctx->captureCount &&
        h->options == ctx->loop.patternOptions &&
        (s->nodesChecked || SameNodes(copy, ctx->nodes, n))) {
        s->opsCover = h->cover;
        return ops;
    }
    return DecodeProgram(s, ctx, at);
}

// The constants of NonUnits: 0x0F in every byte, and bit h at place h below 8.
alignas(16) constexpr uint8_t kLowNibbles[16] = {15, 15, 15, 15, 15, 15, 15, 15,
                                                 15, 15, 15, 15, 15, 15, 15, 15};
alignas(16) constexpr uint8_t kBitOfHigh[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                0, 0, 0, 0, 0,  0,  0,  0};

// Bits of the 16 bytes v that begin no unit of the run op: ASCII bytes by the nibble
// rows, bytes from 0x80 up by op.high.
inline uint32_t NonUnits(const Op& op, __m128i v) {
    const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(kLowNibbles));
    const __m128i bitOf = _mm_load_si128(reinterpret_cast<const __m128i*>(kBitOfHigh));
    const __m128i rows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(op.rows));
    const __m128i lo = _mm_and_si128(v, low);
    const __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), low);
    const __m128i hit = _mm_and_si128(_mm_shuffle_epi8(rows, lo), _mm_shuffle_epi8(bitOf, hi));
    uint32_t out = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(hit, _mm_setzero_si128())));
    if (op.high) out &= ~uint32_t(_mm_movemask_epi8(v));
    return out;
}

inline bool RowsHave(const Op& op, uint32_t b) {
    return (op.rows[b & 15] >> (b >> 4)) & 1;
}

// Bits of the 16 bytes v equal to op.value (OpStop).
inline uint32_t StopBytes(const Op& op, __m128i v) {
    const __m128i stop = _mm_loadu_si128(reinterpret_cast<const __m128i*>(op.rows));
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, stop)));
}

// End of the longest run of op's units from p to end (OpScan, OpStop): 16 bytes a step;
// the last bytes are read as the subject's last 16 when it has that many (wide), else one
// by one.
template <bool kStop>
inline const uint8_t* ScanRun(const Op& op, const uint8_t* p, const uint8_t* end, bool wide) {
    auto stops = [&](const uint8_t* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return kStop ? StopBytes(op, v) : NonUnits(op, v);
    };
    for (; end - p >= 16; p += 16) {
        const uint32_t m = stops(p);
        if (m) return p + __builtin_ctz(m);
    }
    const int32_t rest = int32_t(end - p);
    if (rest == 0) return p;
    if (wide) {
        const uint32_t m = (stops(end - 16) >> (16 - rest)) | (1u << rest);
        return p + __builtin_ctz(m);
    }
    for (; p < end; ++p) {
        const uint32_t b = *p;
        if (kStop ? b == op.value : (b < 0x80 ? !RowsHave(op, b) : !op.high)) break;
    }
    return p;
}

// Greedy run of at most op.max units (OpCount): a character from 0x80 up is one unit when
// op.high says so. The units in *taken.
inline const uint8_t* CountRun(const Op& op, const uint8_t* p, const uint8_t* end, int64_t* taken) {
    int32_t count = 0;
    while (count < op.max && p < end) {
        const uint32_t b = *p;
        if (b < 0x80) {
            if (!RowsHave(op, b)) break;
            ++p;
        } else {
            if (!op.high) break;
            p += CharStep(p, end).length;
        }
        ++count;
    }
    *taken = count;
    return p;
}

// Where the decoded ops leave a pass.
enum OpsExit : int32_t {
    OpsMatched = 0,  // the first alternative matched
    OpsFailed = 1,   // a unit did not match
    OpsAtNode = 2    // at node k, which the ops do not cover
};

// The state of a pass that RunOps carries on.
struct OpsPass {
    const uint8_t* p;  // position
    int32_t k;         // node
    int64_t visits;    // as PassCounts (the units only bound a failed pass's matcher, and a
                       // failed pass is made again by the checking pass)
};

// Runs the decoded ops from node s->k at s->p (the subject ends at end) under the pattern's
// option word, which no op changes: the same steps as Execute takes over the same nodes.
__attribute__((noinline)) int32_t RunOps(const Op* ops, MatchContext* ctx, const uint8_t* end,
                                         OpsPass* s) {
    CaptureSlot* caps = ctx->captures;
    const uint8_t* const first = ctx->subjectStart;
    const bool wide = end - first >= 16;
    const uint8_t* p = s->p;
    const Op* op = ops + s->k;
    int64_t visits = s->visits;
    int32_t exit = OpsFailed;
    for (;; op = reinterpret_cast<const Op*>(reinterpret_cast<const uint8_t*>(op) + op->step)) {
        visits += op->levels;
        const uint8_t* q;
        switch (op->code) {
            case OpEnd:
                exit = OpsMatched;
                goto out;
            case OpByte:
                if (p == end || (p[0] | op->fold) != op->value) goto out;
                ++p;
                continue;
            case OpAtStart:
                if (p != first) goto out;
                continue;
            case OpAtEnd:
                if (p != end && (end - p != 1 || p[0] != 0x0A)) goto out;
                continue;
            case OpAssert:
                if (!MatchAssertAt(ctx, op->unit, p, int32_t(end - p))) goto out;
                continue;
            case OpOpen:
                if (op->slot >= 0) caps[op->slot].start = p;
                continue;
            case OpClose:
                if (op->slot >= 0) caps[op->slot].length = int32_t(p - caps[op->slot].start);
                break;
            case OpStop:
                q = ScanRun<true>(*op, p, end, wide);
                if (q - p < op->min) goto out;
                goto ran;
            case OpField:
                q = ScanRun<true>(*op, p, end, wide);
                if (q == end || q - p < op->min) goto out;
                if (op->slot >= 0) caps[op->slot] = CaptureSlot{p, int32_t(q - p)};
                p = q + 1;
                continue;
            case OpScan:
                q = ScanRun<false>(*op, p, end, wide);
                if (q - p < op->min) goto out;
                goto ran;
            case OpCount: {
                int64_t taken;
                q = CountRun(*op, p, end, &taken);
                if (taken < op->min) goto out;
                goto ran;
            }
            case OpOne:
                if (p == end) goto out;
                if (p[0] < 0x80) {
                    if (!RowsHave(*op, p[0])) goto out;
                    q = p + 1;
                } else {
                    if (!op->high) goto out;
                    q = p + CharStep(p, end).length;
                }
            ran:
                if (op->slot >= 0) caps[op->slot] = CaptureSlot{p, int32_t(q - p)};
                p = q;
                break;
            default:
                exit = OpsAtNode;
                visits -= op->levels;
                goto out;
        }
        // The literal byte joined on.
        if (op->then && (p == end || (p[0] | op->thenFold) != op->thenValue)) goto out;
        p += op->then;
    }
out:
    s->p = p;
    s->k = int32_t(op - ops);
    s->visits = visits;
    return exit;
}

// What a pass did that bounds the matcher's work on the same attempt.
struct PassCounts {
    int64_t visits;  // nodes run along the path
    int64_t units;   // units taken by greedy runs
    int64_t skips;   // alternatives and iterations whose first unit did not match
};

// The alternative of group g (0: the top level) from first to end (the first under opts)
// that the pass takes at p, leaving ctx->options at its word: the first that does not fail
// at its first unit (one that does not begin with a unit that consumes is taken as it
// is); -1 when none. With check, taking one before the last needs the group's check
// (key: the opener, or the node count for the top level; after: where the walk past the
// group's end begins, -1 at the top level); kAltRefused when it fails.
int32_t ChooseAlternative(OnePassState* s, MatchContext* ctx, bool check, int32_t key,
                          int32_t first, int32_t end, int32_t g, uint32_t opts, bool many,
                          int32_t after, uint32_t afterOpts, const uint8_t* p, int32_t r,
                          int64_t* skips) {
    const Node* nodes = ctx->nodes;
    const int32_t count = ctx->nodeEnd;
    const uint32_t firstOpts = opts;
    int32_t k = first;
    for (;;) {
        ctx->options = opts;
        const int32_t sep = many ? NextAltOf(nodes, k, end, g) : -1;
        if (!ConsumingFirst(nodes, count, k) || FirstUnitMatches(ctx, k, p, r)) {
            const bool top = key == count;
            if (check && sep >= 0 && !(top && s->topChecked)) {
                ctx->options = firstOpts;
                const bool ok =
                    GroupChoicesOk(s, ctx, key, first, end, g, firstOpts, after, afterOpts);
                ctx->options = opts;
                if (!ok) return kAltRefused;
                if (top) s->topChecked = 1;
            }
            return k;
        }
        ++*skips;
        if (sep < 0) return -1;
        k = sep + 1;
        opts = uint32_t(nodes[sep].b);
    }
}

// The pass from node 0 at start (r bytes to the subject's end): 0 matched, 1 no match,
// kRefuse when a node is not covered or (with kCheck) a choice fails its check.
template <bool kCheck>
__attribute__((noinline)) int32_t Execute(OnePassState* s, MatchContext* ctx, const uint8_t* start,
                                          int32_t r, PassCounts* out) {
    const Node* nodes = ctx->nodes;
    const int32_t count = ctx->nodeEnd;
    GroupFrame* frames = ctx->frames;
    CaptureSlot* caps = ctx->captures;
    const uint8_t* p = start;
    const Op* ops = static_cast<const Op*>(s->ops);
    const uint32_t patternOpts = ctx->loop.patternOptions;
    int64_t visits = 0;
    int64_t units = 0;
    int64_t skips = 0;
    int32_t res = 0;
    int32_t k = 0;
    // The first pass runs the first top-level alternative only: when it matches, that is
    // the matcher's match; when it fails, the checking pass looks at every alternative.
    if (kCheck && FirstTopAlt(ctx) >= 0) {
        k = ChooseAlternative(s, ctx, kCheck, count, 0, count, 0, ctx->options, true, -1, 0, p, r,
                              &skips);
        if (k < 0) {
            res = k == kAltRefused ? kRefuse : 1;
            goto done;
        }
    }
    for (;;) {
        ++visits;
        if (k >= count) break;
        if (!kCheck && ops && ctx->options == patternOpts) {
            // Decoded nodes, one after another, while the pattern's option word is in force.
            OpsPass run{p, k, visits};
            const uint8_t* const end = p + r;
            const int32_t exit = RunOps(ops, ctx, end, &run);
            p = run.p;
            k = run.k;
            visits = run.visits;
            if (exit == OpsMatched) goto matched;
            if (exit == OpsFailed) goto failed;
            r = int32_t(end - p);
        }
        const Node& n = nodes[k];
        switch (n.kind) {
            case NodeChar:
                if (QuantifierAt(nodes, count, k + 1)) break;
                if (r == 0) goto failed;
                {
                    const uint32_t want = uint32_t(n.a) & 0xFF;
                    if ((ctx->options & OptIgnoreCase) ? !CaselessByteEqual(p[0], want)
                                                       : p[0] != want)
                        goto failed;
                }
                ++p;
                --r;
                ++k;
                continue;
            case NodeString:
                if (!FirstUnitMatches(ctx, k, p, r)) goto failed;
                p += n.b;
                r -= n.b;
                ++k;
                continue;
            case NodeAssert:
                if (QuantifierAt(nodes, count, k + 1)) {
                    if (nodes[k + 1].a > 0 && !MatchAssertAt(ctx, n.a, p, r)) goto failed;
                    k += 2;
                    continue;
                }
                if (!MatchAssertAt(ctx, n.a, p, r)) goto failed;
                ++k;
                continue;
            case NodeSetOptions:
                ctx->options = uint32_t(n.a);
                ++k;
                continue;
            case NodeAlt:
                if (n.a == 0) goto matched;
                if (n.a < 0) goto refused;
                k = GroupEndOf(nodes, frames[n.a].opener);
                continue;
            case NodeGroupEnd: {
                if (n.a <= 0) goto refused;
                GroupFrame* f = &frames[n.a];
                const int32_t o = f->opener;
                const Node& op = nodes[o];
                const int32_t acc = f->iterStart - r;
                f->iterStart = r;
                f->maxLeft -= 1;
                f->minLeft -= 1;
                if (op.kind == NodeCapture) caps[op.c] = CaptureSlot{p - acc, acc};
                const bool quantified = QuantifierAt(nodes, count, k + 1);
                if (f->maxLeft <= 0 || acc == 0) {
                    ctx->options = uint32_t(n.b);
                    k += quantified ? 2 : 1;
                    continue;
                }
                // Another iteration first, then (once the minimum is met) leaving.
                if (op.kind == NodeOptGroup) ctx->options = op.c;
                const uint32_t iter = ctx->options;
                const int32_t alt =
                    ChooseAlternative(s, ctx, kCheck, o, o + 1, k, op.a, iter, f->undo != 0, k + 2,
                                      uint32_t(n.b), p, r, &skips);
                if (alt == kAltRefused) goto refused;
                if (alt >= 0) {
                    if (kCheck && f->minLeft <= 0 && !IterateChoiceOk(s, ctx, k, o, iter))
                        goto refused;
                    k = alt;
                    continue;
                }
                if (f->minLeft > 0) goto failed;
                ctx->options = uint32_t(n.b);
                k += 2;
                continue;
            }
            case NodeCapture:
            case NodeGroup:
            case NodeOptGroup: {
                const int32_t e = k + n.b + 1;
                int32_t min = 1;
                int32_t max = 1;
                const bool quantified = QuantifierAt(nodes, count, e + 1);
                if (quantified) {
                    if (nodes[e + 1].kind == NodeRepeatLazy) goto refused;
                    min = nodes[e + 1].a;
                    max = nodes[e + 1].b;
                }
                if (n.kind == NodeOptGroup) ctx->options = n.c;
                if (min == 0 && max == 0) {
                    k = e + 2;
                    continue;
                }
                if (!kCheck && !quantified && IsUnitKind(nodes[k + 1].kind)) {
                    // A plain group around one run, "(x*)": the run, then the group's end,
                    // in one step (the checking pass takes them one by one).
                    const int32_t u = k + 1;
                    const int32_t q = AfterAtom(nodes, u);
                    const bool runQuantified = q + 1 == e && IsRepeatKind(nodes[q].kind);
                    if ((q == e && nodes[u].kind == NodeClass) ||
                        (runQuantified && nodes[q].kind == NodeRepeat)) {
                        const int32_t runMin = runQuantified ? nodes[q].a : 1;
                        const int32_t runMax = runQuantified ? nodes[q].b : 1;
                        if (r == 0 && runMin >= 1) goto failed;
                        int64_t taken = 0;
                        const uint8_t* end = TakeUnits(ctx, u, p, r, runMin, runMax, &taken);
                        if (u == ctx->runNode && taken < runMax) ctx->report.runEnd = end;
                        if (taken < runMin) goto failed;
                        if (n.kind == NodeCapture) caps[n.c] = CaptureSlot{p, int32_t(end - p)};
                        visits += 2;
                        units += taken;
                        r -= int32_t(end - p);
                        p = end;
                        ctx->options = uint32_t(nodes[e].b);
                        k = e + 1;
                        continue;
                    }
                }
                GroupFrame* f = &frames[n.a];
                f->minLeft = min;
                f->maxLeft = max;
                f->opener = k;
                f->iterStart = r;
                // The frame's undo field (the matcher's, unused here) marks a body with
                // alternatives for the iterations.
                const bool many = BodyHasAlternatives(nodes, k, e, n.a);
                f->undo = many;
                if (!many && min > 0) {
                    ++k;
                    continue;
                }
                const uint32_t entry = ctx->options;
                const int32_t alt =
                    ChooseAlternative(s, ctx, kCheck, k, k + 1, e, n.a, entry, many,
                                      e + (quantified ? 2 : 1), uint32_t(nodes[e].b), p, r, &skips);
                if (alt == kAltRefused) goto refused;
                if (alt >= 0) {
                    if (kCheck && min <= 0 && !IterateChoiceOk(s, ctx, e, k, entry)) goto refused;
                    k = alt;
                    continue;
                }
                if (min > 0) goto failed;
                ctx->options = uint32_t(nodes[e].b);
                k = e + 2;
                continue;
            }
            default:
                if (!IsUnitKind(n.kind)) goto refused;
                break;
        }
        {
            // A single-character unit: a greedy run when quantified (a bracket class always
            // runs), else one unit.
            const int32_t q = AfterAtom(nodes, k);
            const bool quantified = QuantifierAt(nodes, count, q);
            if (!quantified && n.kind != NodeClass) {
                if (r == 0) goto failed;
                const int32_t u = MatchUnitAt(ctx, k, p, r);
                if (u < 0) goto failed;
                p += u;
                r -= u;
                k = q;
                continue;
            }
            if (quantified && nodes[q].kind == NodeRepeatLazy) goto refused;
            const int32_t min = quantified ? nodes[q].a : 1;
            const int32_t max = quantified ? nodes[q].b : 1;
            const int32_t cont = quantified ? q + 1 : q;
            if (r == 0 && min >= 1) goto failed;
            int64_t taken = 0;
            const uint8_t* end = TakeUnits(ctx, k, p, r, min, max, &taken);
            if (k == ctx->runNode && taken < max) ctx->report.runEnd = end;
            if (taken < min) goto failed;
            if (kCheck && min < max && !RunChoiceOk(s, ctx, k, cont)) goto refused;
            units += taken;
            r -= int32_t(end - p);
            p = end;
            k = cont;
        }
    }
matched:
    caps[0].length = int32_t(p - start);
    res = 0;
    goto done;
failed:
    res = 1;
    goto done;
refused:
    res = kRefuse;
done:
    out->visits = visits;
    out->units = units;
    out->skips = skips;
    return res;
}

// Puts the attempt back as the search loop's reset left it.
void ResetAttemptSlots(MatchContext* ctx, const uint8_t* pos) {
    ctx->node = 0;
    ctx->options = ctx->loop.patternOptions;
    ctx->captures[0] = CaptureSlot{pos, 0};
    for (int32_t k = 1; k < ctx->captureCount; ++k) ctx->captures[k] = CaptureSlot{nullptr, -1};
    ctx->report.runEnd = nullptr;
}

}  // namespace

int32_t OnePassAttempt(OnePassState* s, MatchContext* ctx, const uint8_t* pos, int32_t remaining) {
    if (s->check == OnePassUnchecked) {
        s->check = OnePassReady;
        s->sideCost = 0;
        s->topChecked = 0;
        for (int32_t j = 0; j < 4; ++j) {
            s->checked[0][j] = 0;
            s->checked[1][j] = 0;
        }
        s->otherWord = ctx->loop.patternOptions;
        s->opsCover = 0;
        s->ops = ProgramOps(s, ctx);
    }
    // The one-byte retry after an empty match, a window shorter than the subject, or an
    // attempt after the step budget ran out: the matcher's own rules.
    if (ctx->rejectEmpty || pos + remaining != ctx->subjectEnd || ctx->work.stepsLeft < 0)
        return kAttemptUndecided;
    PassCounts c;
    int32_t res;
    if (s->ops && s->opsCover && ctx->options == ctx->loop.patternOptions) {
        // The first pass is the ops' alone (as Execute takes them, one visit for entering).
        OpsPass run{pos, 0, 1};
        res = RunOps(static_cast<const Op*>(s->ops), ctx, pos + remaining, &run);
        if (res == OpsMatched) ctx->captures[0].length = int32_t(run.p - pos);
        c = PassCounts{run.visits, 0, 0};
    } else {
        res = Execute<false>(s, ctx, pos, remaining, &c);
    }
    bool decided = false;
    if (res == 1) {
        // Along the first path again (of each top-level alternative in turn), checking
        // every choice; a match found there is the matcher's as well.
        ResetAttemptSlots(ctx, pos);
        res = Execute<true>(s, ctx, pos, remaining, &c);
        if (res == 0) ++s->checkMatched;
    }
    if (res == 0) {
        // The matcher takes the same path first; on the way it fails each skipped option
        // at its first node.
        decided = c.visits + 2 <= int64_t(ctx->depthBudget) &&
                  c.visits + c.skips + 2 <= ctx->work.stepsLeft;
    } else if (res == 1) {
        // The matcher also tries the other options of each choice, each failing within the
        // side cost, and gives back every unit of each run.
        const int64_t side = s->sideCost;
        decided = c.visits + side + 2 <= int64_t(ctx->depthBudget) &&
                  (c.visits + c.units + 1) * (side + 1) + c.skips <= ctx->work.stepsLeft;
    }
    if (res == kRefuse) s->check = OnePassRefused;
    if (!decided) {
        ResetAttemptSlots(ctx, pos);
        return kAttemptUndecided;
    }
    ++s->decided;
    return res;
}

void ForgetKeptProgram(RegExpPattern* pattern) {
    OpCacheHeaderOf(pattern->frames)->magic = 0;
}

const uint8_t* KeptProgramFloor(const GroupFrame* frames, int32_t n) {
    GroupFrame* area = const_cast<GroupFrame*>(frames);
    const uint8_t* at = OpCacheAt(area, n);
    return at ? at : reinterpret_cast<const uint8_t*>(OpCacheHeaderOf(area));
}
