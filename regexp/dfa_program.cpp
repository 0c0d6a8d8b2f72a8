// Byte programs for the lazy automaton: BuildDfaPrograms turns the node program into a
// forward program and a reverse one (the same language read backwards). Each item is
// emitted with its continuation already known, so a concatenation is built back to front
// (forward) or front to back (reverse). Repetitions are unrolled up to their bound.
// Tested through tests/regexp/dfa_search_test.cpp.
#include "regexp/char_tests.h"
#include "regexp/dfa.h"

namespace {

struct Builder {
    const Node* nodes;
    int32_t nodeCount;
    DfaInst* insts;
    int32_t count;
    uint8_t (*sets)[32];
    int32_t* setCount;
    bool reverse;
    bool ok;
    bool exactEnds;  // no repeated group whose body can match the empty string
    int32_t depth;
    int32_t cap;    // room for instructions
    uint8_t entry;  // pattern-set entry the instructions belong to
};

// One item of a concatenation: a unit (one node or a class) or a group, with its
// quantifier, or a zero-width assertion, or nothing (an option change, a skipped
// assertion, a group repeated zero times).
enum ItemKind { ItemNone, ItemUnit, ItemString, ItemAssert, ItemGroup };

struct Item {
    int32_t kind;
    int32_t node;  // first node of the item
    int32_t end;   // node after the item and its quantifier
    int32_t min;
    int32_t max;
    uint32_t opts;     // option word the item is matched with
    uint32_t after;    // option word after the item
    bool bodyRepeats;  // group body may run more than once
    bool lazy;         // lazy quantifier: fewer repetitions first
};

int32_t NewInst(Builder* b, uint8_t op, int32_t next, int32_t alt, int32_t arg) {
    if (!b->ok || b->count >= b->cap) {
        b->ok = false;
        return 0;
    }
    DfaInst& in = b->insts[b->count];
    in.op = op;
    in.pad[0] = b->entry;
    in.pad[1] = in.pad[2] = 0;
    in.next = next;
    in.alt = alt;
    in.arg = arg;
    return b->count++;
}

int32_t NewSet(Builder* b, const uint8_t* table) {
    for (int32_t k = 0; k < *b->setCount; ++k) {
        int32_t i = 0;
        while (i < 32 && b->sets[k][i] == table[i]) ++i;
        if (i == 32) return k;
    }
    if (*b->setCount >= kDfaMaxSets) {
        b->ok = false;
        return 0;
    }
    for (int32_t i = 0; i < 32; ++i) b->sets[*b->setCount][i] = table[i];
    return (*b->setCount)++;
}

inline void AddByte(uint8_t* table, uint32_t v) {
    table[v >> 3] |= uint8_t(1u << (v & 7));
}

int32_t ByteInst(Builder* b, uint32_t byte, bool caseless, int32_t next) {
    uint8_t table[32] = {};
    AddByte(table, byte);
    uint32_t l = byte | 0x20;
    if (caseless && l >= 'a' && l <= 'z') AddByte(table, byte ^ 0x20);
    return NewInst(b, OpByteSet, next, 0, NewSet(b, table));
}

int32_t AssertCode(int32_t letter, uint32_t opts) {
    const bool multi = (opts & OptMultiline) != 0;
    switch (letter) {
        case '^':
            return multi ? AssertLineStart : AssertStart;
        case '$':
            return multi ? AssertLineEnd : AssertEndOrLast;
        case 'A':
        case 'G':
            return AssertStart;
        case 'Z':
            return AssertEndOrLast;
        case 'z':
            return AssertEnd;
        case 'b':
            return AssertWord;
        case 'B':
            return AssertNotWord;
        case kImplicitAnchor:
            return AssertAfterLine;
        default:
            return AssertNever;
    }
}

// True when the unit at node i can only match one ASCII byte: then it is a byte set.
bool AsciiOnlyUnit(const Node* nodes, int32_t i, uint32_t opts) {
    const Node& n = nodes[i];
    auto plainEscape = [](int32_t a) { return a == 'd' || a == 's' || a == 'w'; };
    if (n.kind == NodeClassEscape) return plainEscape(n.a);
    if (n.kind != NodeClass || n.a != 0) return false;
    for (int32_t k = i + 1; k <= i + n.b; ++k) {
        const Node& m = nodes[k];
        if (m.c != 0) return false;
        if (m.kind == NodeChar && (uint32_t(m.a) & 0xFF) < 0x80) continue;
        // A caseless range also holds characters that fold into it (the Kelvin sign).
        if (m.kind == NodeRange && m.b < 0x80 && m.a >= 0 && !(opts & OptIgnoreCase)) continue;
        if (m.kind == NodeClassEscape && plainEscape(m.a)) continue;
        return false;
    }
    return true;
}

int32_t EmitUnit(Builder* b, int32_t i, uint32_t opts, int32_t next) {
    const Node& n = b->nodes[i];
    const bool caseless = (opts & OptIgnoreCase) != 0;
    switch (n.kind) {
        case NodeChar:
            return ByteInst(b, uint32_t(n.a) & 0xFF, caseless, next);
        case NodeAnyByte: {
            uint8_t table[32];
            for (uint8_t& t : table) t = 0xFF;
            return NewInst(b, OpByteSet, next, 0, NewSet(b, table));
        }
        default:
            break;
    }
    if (AsciiOnlyUnit(b->nodes, i, opts)) {
        uint8_t table[32] = {};
        for (uint32_t v = 0; v < 0x80; ++v) {
            const uint8_t byte = uint8_t(v);
            int32_t len;
            bool pass = n.kind == NodeClass
                            ? ClassMatches(b->nodes, i, &byte, &byte + 1, opts, &len)
                            : EscapeTest(n.a, v, opts) >= 0;
            if (pass) AddByte(table, v);
        }
        return NewInst(b, OpByteSet, next, 0, NewSet(b, table));
    }
    return NewInst(b, OpCharTest, next, int32_t(opts), i);
}

bool ParseItem(Builder* b, int32_t i, int32_t to, uint32_t opts, bool inRepeat, Item* it) {
    const Node* nodes = b->nodes;
    const Node& n = nodes[i];
    it->node = i;
    it->opts = opts;
    it->after = opts;
    it->min = it->max = 1;
    it->bodyRepeats = false;
    it->lazy = false;
    auto quantAt = [&](int32_t j) { return j < to && IsRepeatKind(nodes[j].kind); };
    switch (n.kind) {
        case NodeSetOptions:
            // Inside a repeated group the word would carry over into the next iteration.
            if (inRepeat) return false;
            it->kind = ItemNone;
            it->end = i + 1;
            it->after = uint32_t(n.a);
            return true;
        case NodeAssert:
            it->kind = ItemAssert;
            it->end = i + 1;
            if (quantAt(i + 1)) {
                if (nodes[i + 1].a == 0) it->kind = ItemNone;  // never tested
                it->end = i + 2;
            }
            return true;
        case NodeString:
            it->kind = ItemString;
            it->end = i + 1;
            return true;
        case NodeChar:
        case NodeAnyByte:
        case NodeClassEscape:
        case NodeClass:
        case NodeWideChar:
        case NodeProperty:
        case NodeCodeRange:
        case NodeRangeSet: {
            int32_t unitEnd = n.kind == NodeClass ? i + n.b + 1 : i + 1;
            if (unitEnd > to) return false;
            it->kind = ItemUnit;
            it->end = unitEnd;
            if (quantAt(unitEnd)) {
                it->min = nodes[unitEnd].a;
                it->max = nodes[unitEnd].b;
                it->lazy = nodes[unitEnd].kind == NodeRepeatLazy;
                it->end = unitEnd + 1;
            }
            return true;
        }
        case NodeCapture:
        case NodeGroup:
        case NodeOptGroup: {
            const int32_t e = i + n.b + 1;
            if (e >= to || nodes[e].kind != NodeGroupEnd) return false;
            it->kind = ItemGroup;
            it->end = e + 1;
            bool lazy = false;
            if (quantAt(e + 1)) {
                it->min = nodes[e + 1].a;
                it->max = nodes[e + 1].b;
                lazy = nodes[e + 1].kind == NodeRepeatLazy;
                it->end = e + 2;
            }
            it->lazy = lazy;
            // An option group skipped or left lazily keeps its own word for what follows.
            if (n.kind == NodeOptGroup && (lazy || it->max == 0) && n.c != uint32_t(nodes[e].b))
                return false;
            if (it->max == 0) {
                it->kind = ItemNone;
                return true;
            }
            it->after = uint32_t(nodes[e].b);
            it->bodyRepeats = inRepeat || it->max > 1;
            return true;
        }
        default:
            return false;  // back-references, look-around, atomic, conditional, \X
    }
}

int32_t EmitAlternatives(Builder* b, int32_t from, int32_t to, int32_t ordinal, uint32_t opts,
                         bool inRepeat, int32_t next);

// True when some alternative of the nodes [from, to) of group ordinal can match without
// consuming a byte.
bool Nullable(Builder* b, int32_t from, int32_t to, int32_t ordinal) {
    if (++b->depth > 4 * kDfaMaxInsts) {
        b->ok = false;
        return false;
    }
    bool any = false;
    int32_t i = from;
    bool all = true;
    while (i <= to && !any) {
        if (i == to || (b->nodes[i].kind == NodeAlt && b->nodes[i].a == ordinal)) {
            if (all) any = true;
            all = true;
            ++i;
            continue;
        }
        Item it;
        if (!ParseItem(b, i, to, 0, false, &it)) {
            b->ok = false;
            break;
        }
        bool empty = it.kind == ItemNone || it.kind == ItemAssert || it.min == 0;
        if (!empty && it.kind == ItemGroup) {
            const Node& g = b->nodes[it.node];
            empty = Nullable(b, it.node + 1, it.node + g.b + 1, g.a);
        }
        if (!empty) all = false;
        i = it.end;
    }
    --b->depth;
    return any;
}

// One copy of the item's repeated part (the unit or the group body) before next.
int32_t EmitOnce(Builder* b, const Item& it, int32_t next) {
    if (it.kind == ItemUnit) return EmitUnit(b, it.node, it.opts, next);
    const Node& g = b->nodes[it.node];
    const uint32_t bodyOpts = g.kind == NodeOptGroup ? g.c : it.opts;
    return EmitAlternatives(b, it.node + 1, it.node + g.b + 1, g.a, bodyOpts, it.bodyRepeats, next);
}

int32_t EmitItem(Builder* b, const Item& it, int32_t next) {
    switch (it.kind) {
        case ItemNone:
            return next;
        case ItemAssert:
            return NewInst(b, OpAssert, next, 0, AssertCode(b->nodes[it.node].a, it.opts));
        case ItemString: {
            const Node& s = b->nodes[it.node];
            const bool caseless = (it.opts & OptIgnoreCase) != 0;
            int32_t cur = next;
            for (int32_t k = 0; k < s.b; ++k) {
                int32_t idx = b->reverse ? k : s.b - 1 - k;
                cur = ByteInst(b, s.text[idx], caseless, cur);
            }
            return cur;
        }
        default:
            break;
    }
    if (it.min > kDfaMaxInsts || (it.max < kUnbounded && it.max > kDfaMaxInsts)) {
        b->ok = false;
        return 0;
    }
    // The first choice of a split has the higher priority: another repetition for a
    // greedy quantifier, leaving for a lazy one (the forward scan keeps that order).
    if (it.kind == ItemGroup && it.max > 1 &&
        Nullable(b, it.node + 1, it.node + b->nodes[it.node].b + 1, b->nodes[it.node].a))
        b->exactEnds = false;
    int32_t cur = next;
    if (it.max >= kUnbounded) {
        const int32_t loop = NewInst(b, OpSplit, 0, 0, 0);
        const int32_t body = EmitOnce(b, it, loop);
        if (!b->ok) return 0;
        b->insts[loop].next = it.lazy ? next : body;
        b->insts[loop].alt = it.lazy ? body : next;
        cur = loop;
    } else {
        for (int32_t k = it.min; k < it.max && b->ok; ++k) {
            const int32_t body = EmitOnce(b, it, cur);
            cur = it.lazy ? NewInst(b, OpSplit, next, body, 0) : NewInst(b, OpSplit, body, next, 0);
        }
    }
    for (int32_t k = 0; k < it.min && b->ok; ++k) cur = EmitOnce(b, it, cur);
    return cur;
}

// Forward concatenation of the items from i: the rest is emitted first.
int32_t EmitConcatForward(Builder* b, int32_t i, int32_t to, uint32_t opts, bool inRepeat,
                          int32_t next) {
    if (i >= to || !b->ok) return next;
    if (++b->depth > 4 * kDfaMaxInsts) {
        b->ok = false;
        return 0;
    }
    Item it;
    if (!ParseItem(b, i, to, opts, inRepeat, &it)) {
        b->ok = false;
        return 0;
    }
    int32_t rest = EmitConcatForward(b, it.end, to, it.after, inRepeat, next);
    --b->depth;
    return EmitItem(b, it, rest);
}

// Reverse concatenation: the first item is read last, so it is emitted first.
int32_t EmitConcatReverse(Builder* b, int32_t i, int32_t to, uint32_t opts, bool inRepeat,
                          int32_t next) {
    int32_t cur = next;
    while (i < to && b->ok) {
        Item it;
        if (!ParseItem(b, i, to, opts, inRepeat, &it)) {
            b->ok = false;
            return 0;
        }
        cur = EmitItem(b, it, cur);
        opts = it.after;
        i = it.end;
    }
    return cur;
}

int32_t EmitAlternatives(Builder* b, int32_t from, int32_t to, int32_t ordinal, uint32_t opts,
                         bool inRepeat, int32_t next) {
    if (++b->depth > 4 * kDfaMaxInsts) {
        b->ok = false;
        return 0;
    }
    // Alternatives are tried in order by the backtracker; for the language the order
    // does not matter, so they are chained as splits from the last one back.
    int32_t entry = -1;
    int32_t altEnd = to;
    for (int32_t j = to - 1; j >= from - 1 && b->ok; --j) {
        if (j >= from && !(b->nodes[j].kind == NodeAlt && b->nodes[j].a == ordinal)) continue;
        const int32_t altStart = j + 1;
        const uint32_t altOpts = j >= from ? uint32_t(b->nodes[j].b) : opts;
        int32_t e = b->reverse ? EmitConcatReverse(b, altStart, altEnd, altOpts, inRepeat, next)
                               : EmitConcatForward(b, altStart, altEnd, altOpts, inRepeat, next);
        entry = entry < 0 ? e : NewInst(b, OpSplit, e, entry, 0);
        altEnd = j;
    }
    --b->depth;
    return entry;
}

void InitBuilder(Builder* b, const RegExpPattern* pattern, DfaInst* insts, int32_t first,
                 int32_t cap, uint8_t (*sets)[32], int32_t* setCount, bool reverse) {
    b->nodes = pattern->nodes;
    b->nodeCount = pattern->header.nodeCount;
    b->insts = insts;
    b->count = first;
    b->sets = sets;
    b->setCount = setCount;
    b->reverse = reverse;
    b->ok = true;
    b->exactEnds = true;
    b->depth = 0;
    b->cap = cap;
    b->entry = 0;
}

bool BuildOne(const RegExpPattern* pattern, DfaInst* insts, uint8_t (*sets)[32], int32_t* setCount,
              bool reverse, DfaProgram* out) {
    Builder b;
    InitBuilder(&b, pattern, insts, 0, kDfaMaxInsts, sets, setCount, reverse);
    const int32_t match = NewInst(&b, OpMatch, 0, 0, 0);
    int32_t start = EmitAlternatives(&b, 0, b.nodeCount, 0, pattern->header.options, false, match);
    if (!b.ok) return false;
    out->insts = insts;
    out->count = b.count;
    out->start = start;
    out->sets = sets;
    out->exactEnds = b.exactEnds ? 1 : 0;
    return true;
}

}  // namespace

bool BuildDfaPrograms(const RegExpPattern* pattern, DfaInst* fwd, DfaInst* rev, uint8_t (*sets)[32],
                      DfaProgram* forward, DfaProgram* reverse) {
    int32_t setCount = 0;
    if (!BuildOne(pattern, fwd, sets, &setCount, false, forward)) return false;
    if (!BuildOne(pattern, rev, sets, &setCount, true, reverse)) return false;
    forward->setCount = reverse->setCount = setCount;
    return true;
}

bool BuildDfaSetProgram(const RegExpPattern* const* patterns, int32_t count, DfaInst* insts,
                        int32_t cap, uint8_t (*sets)[32], DfaProgram* out, uint64_t* covered) {
    int32_t setCount = 0;
    int32_t used = 0;
    int32_t root = -1;
    *covered = 0;
    for (int32_t k = 0; k < count; ++k) {
        // An entry the automaton does not cover is left out (and searched on its own).
        Builder b;
        InitBuilder(&b, patterns[k], insts, used, cap, sets, &setCount, false);
        b.entry = uint8_t(k);
        const int32_t match = NewInst(&b, OpMatch, 0, 0, k);
        const int32_t start =
            EmitAlternatives(&b, 0, b.nodeCount, 0, patterns[k]->header.options, false, match);
        const int32_t joined = root < 0 ? start : NewInst(&b, OpSplit, root, start, 0);
        if (!b.ok) continue;
        root = joined;
        used = b.count;
        *covered |= uint64_t(1) << k;
    }
    out->insts = insts;
    out->count = used;
    out->start = root;
    out->sets = sets;
    out->setCount = setCount;
    out->exactEnds = 0;
    return root >= 0;
}
