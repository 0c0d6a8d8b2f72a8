// Literal analysis for the search plan (see literal_analysis.h): a walk over the front of
// the program that grows one literal per path through the leading groups, joining the
// literal nodes that follow each other across group ends. Tested by
// tests/regexp/find_literals_test.cpp and the find sweeps.
#include "regexp/literal_analysis.h"

#include "regexp/node_helpers.h"
#include "regexp/search_plan.h"

namespace {

// Deepest group nesting looked into.
constexpr int32_t kMaxLiteralDepth = 8;

// Matcher levels a path through the walked nodes may take (each node one level, a group's
// opening two and its end one). An attempt at a start the literals rule out fails inside
// its path's literal, so this stays within the budget the plan asks for.
constexpr int32_t kMaxPathLevels = kPlanAttemptLevels - 8;

// The literals grown so far: entry k is lengths[k] bytes at texts + k * kLiteralTextBytes.
// A walk carries a mask of the entries that are still open: they cover everything the
// path matched so far, so the next literal node may be joined to them. The others are
// finished.
struct LiteralWalk {
    const Node* nodes;
    int32_t format;
    uint8_t* texts;
    uint8_t* lengths;
    uint8_t* caseless;
    int32_t found;
    int32_t most;
    int32_t branches;  // groups (and the top level) walked with more than one alternative
    int32_t inexact;   // 1 once a path passed a node the literal does not stand for
};

inline uint64_t Bit(int32_t k) {
    return uint64_t(1) << k;
}

uint64_t WalkAlternatives(LiteralWalk* w, int32_t first, int32_t end, int32_t ordinal,
                          uint32_t opts, int32_t depth, int32_t* levels, uint64_t open);

// Joins the literal node n, matched under opts, to the open entries; returns those that
// stay open (none when the node is the last one a path may join: a quantified literal).
// An entry under the other case rule, or full, is finished as it stands; an empty entry
// does not take a literal that may begin inside a character, and so stays empty.
uint64_t JoinLiteral(LiteralWalk* w, uint64_t open, const Node& n, uint32_t opts, bool last) {
    const uint8_t rule = (opts & OptIgnoreCase) ? 1 : 0;
    uint8_t one;
    const uint8_t* bytes = LiteralBytes(n, &one);
    const int32_t len = LiteralLength(n);
    uint64_t still = 0;
    for (uint64_t m = open; m; m &= m - 1) {
        const int32_t k = __builtin_ctzll(m);
        const int32_t have = w->lengths[k];
        if (have == 0) {
            if (StartsInsideCharacter(w->format, n)) continue;
            w->caseless[k] = rule;
        } else if (w->caseless[k] != rule) {
            continue;
        }
        // A cut literal still begins every match of its path.
        const int32_t take = have + len > kLiteralTextBytes ? kLiteralTextBytes - have : len;
        uint8_t* to = w->texts + k * kLiteralTextBytes + have;
        for (int32_t j = 0; j < take; ++j) to[j] = bytes[j];
        w->lengths[k] = uint8_t(have + take);
        if (take == len && !last) still |= Bit(k);
    }
    return still;
}

// Walks the nodes [k, end) under *opts for the open entries and returns those still open
// at end; *levels counts the matcher levels of the path.
uint64_t WalkSequence(LiteralWalk* w, int32_t k, int32_t end, uint32_t* opts, int32_t depth,
                      int32_t* levels, uint64_t open) {
    const Node* nodes = w->nodes;
    while (k < end && open) {
        if (*levels >= kMaxPathLevels) return 0;
        const Node& n = nodes[k];
        switch (n.kind) {
            case NodeSetOptions:
                *opts = uint32_t(n.a);
                ++*levels;
                ++k;
                continue;
            case NodeAssert:
                // Zero-width: every match passes it and goes on; a quantified one changes
                // nothing here.
                w->inexact = 1;
                ++*levels;
                ++k;
                if (QuantifierAt(nodes, end, k)) ++k;
                continue;
            case NodeChar:
            case NodeString: {
                const bool quantified = QuantifierAt(nodes, end, k + 1);
                if (quantified && nodes[k + 1].a <= 0) return 0;
                ++*levels;
                open = JoinLiteral(w, open, n, *opts, quantified);
                ++k;
                continue;
            }
            case NodeCapture:
            case NodeGroup:
            case NodeOptGroup: {
                const int32_t e = GroupEndOf(nodes, k);
                if (depth >= kMaxLiteralDepth || e >= end) return 0;
                // A repeated group begins with its body's literal but is not matched
                // exactly once, so nothing after it joins.
                const bool quantified = QuantifierAt(nodes, end, e + 1);
                if (quantified && nodes[e + 1].a <= 0) return 0;
                const uint32_t inner = n.kind == NodeOptGroup ? n.c : *opts;
                if (n.kind == NodeCapture) w->inexact = 1;
                *levels += 2;
                open = WalkAlternatives(w, k + 1, e, n.a, inner, depth + 1, levels, open);
                if (quantified || nodes[e].kind != NodeGroupEnd || nodes[e].a <= 0) return 0;
                // The group's end restores the option word in force before it.
                *opts = uint32_t(nodes[e].b);
                ++*levels;
                k = e + 1;
                continue;
            }
            default:
                return 0;
        }
    }
    return open;
}

// Walks each alternative of the group with the given ordinal (0: the whole program)
// between first and end: the first alternative takes the open entries, every further one
// a copy of them as they stood. When the copies do not fit, the open entries are finished
// as they stand (they still begin every match through the group).
uint64_t WalkAlternatives(LiteralWalk* w, int32_t first, int32_t end, int32_t ordinal,
                          uint32_t opts, int32_t depth, int32_t* levels, uint64_t open) {
    int32_t alts = 1;
    for (int32_t s = NextAltOf(w->nodes, first, end, ordinal); s >= 0;
         s = NextAltOf(w->nodes, s + 1, end, ordinal))
        ++alts;
    const int32_t n = __builtin_popcountll(open);
    if (alts > 1) ++w->branches;
    if (int64_t(w->found) + int64_t(n) * (alts - 1) > w->most) return 0;
    const int32_t base = w->found;
    for (int32_t a = 1; a < alts; ++a) {
        for (uint64_t m = open; m; m &= m - 1) {
            const int32_t from = __builtin_ctzll(m), to = w->found++;
            for (int32_t j = 0; j < w->lengths[from]; ++j)
                w->texts[to * kLiteralTextBytes + j] = w->texts[from * kLiteralTextBytes + j];
            w->lengths[to] = w->lengths[from];
            w->caseless[to] = w->caseless[from];
        }
    }
    uint64_t result = 0;
    int32_t deepest = *levels;
    int32_t k = first;
    for (int32_t a = 0;; ++a) {
        const int32_t sep = NextAltOf(w->nodes, k, end, ordinal);
        uint64_t mine = open;
        if (a > 0) {
            mine = 0;
            for (int32_t j = 0; j < n; ++j) mine |= Bit(base + (a - 1) * n + j);
        }
        int32_t pathLevels = *levels;
        uint32_t o = opts;
        result |= WalkSequence(w, k, sep < 0 ? end : sep, &o, depth, &pathLevels, mine);
        if (pathLevels > deepest) deepest = pathLevels;
        if (sep < 0) break;
        opts = uint32_t(w->nodes[sep].b);
        k = sep + 1;
    }
    *levels = deepest;
    return result;
}

}  // namespace

int32_t LeadingLiterals(const RegExpPattern* pattern, uint8_t* texts, uint8_t* lengths,
                        uint8_t* caseless, int32_t most, int32_t* exact) {
    const PatternHeader& h = pattern->header;
    *exact = 0;
    if (h.nodeCount < 1 || most < 1 || most > 64) return -1;
    // The first path's entry gets its text only from a literal reached through zero-width
    // nodes and group openers alone; anything else leaves it empty, which rules out the
    // set. Looking down that path first spares most programs the full walk.
    const Node* nodes = pattern->nodes;
    for (int32_t k = 0;;) {
        if (k >= h.nodeCount) return -1;
        const int32_t kind = nodes[k].kind;
        if (kind == NodeChar || kind == NodeString) {
            // A literal that may be skipped begins no match's text.
            if (OptionalAt(nodes, h.nodeCount, k + 1)) return -1;
            break;
        }
        if (kind == NodeAssert) {
            ++k;
            if (QuantifierAt(nodes, h.nodeCount, k)) ++k;
        } else if (kind == NodeSetOptions || kind == NodeCapture || kind == NodeGroup ||
                   kind == NodeOptGroup) {
            ++k;
        } else {
            return -1;
        }
    }
    LiteralWalk w{nodes, h.format, texts, lengths, caseless, 1, most, 0, 0};
    lengths[0] = 0;
    caseless[0] = 0;
    int32_t levels = 0;
    const uint64_t open = WalkAlternatives(&w, 0, h.nodeCount, 0, h.options, 0, &levels, 1);
    // An entry left empty is a path that begins with something other than a literal.
    for (int32_t k = 0; k < w.found; ++k)
        if (lengths[k] == 0) return -1;
    // Every entry still open at the program's end is its path's whole match. With at most
    // one walked group of alternatives, entry order is the order in which an attempt tries
    // the paths, so the lowest entry occurring at a position is the match there.
    const uint64_t all = w.found >= 64 ? ~uint64_t(0) : (uint64_t(1) << w.found) - 1;
    *exact = open == all && !w.inexact && w.branches <= 1;
    return w.found;
}
