// Literal analysis for the search plan (see literal_analysis.h): a walk over the front of
// the program that stops at the first consuming node of every alternative. Tested by
// tests/regexp/find_literals_test.cpp and the find sweeps.
#include "regexp/literal_analysis.h"

#include "regexp/node_helpers.h"

namespace {

// Deepest group nesting looked into: a failed attempt at a skipped start stays within a
// few levels per group, well inside the budget the plan asks for.
constexpr int32_t kMaxLiteralDepth = 8;

struct LiteralWalk {
    const Node* nodes;
    int32_t count;
    int32_t format;
    int32_t* out;
    uint8_t* caseless;
    int32_t found;
    int32_t most;
};

bool AlternativesLiterals(LiteralWalk* w, int32_t first, int32_t end, int32_t ordinal,
                          uint32_t opts, int32_t depth);

// Adds the literal that begins every match of the nodes [k, end) under the option word
// opts; false when there is none (an empty or optional front, a consuming node that is
// not a literal, a construct not looked into).
bool FrontLiteral(LiteralWalk* w, int32_t k, int32_t end, uint32_t opts, int32_t depth) {
    const Node* nodes = w->nodes;
    while (k < end) {
        const Node& n = nodes[k];
        switch (n.kind) {
            case NodeSetOptions:
                opts = uint32_t(n.a);
                ++k;
                continue;
            case NodeAssert:
                // Zero-width and decided at once; a quantified one changes nothing here.
                ++k;
                if (QuantifierAt(nodes, end, k)) ++k;
                continue;
            case NodeChar:
            case NodeString:
                if (OptionalAt(nodes, end, k + 1) || StartsInsideCharacter(w->format, n))
                    return false;
                if (w->found == w->most) return false;
                w->out[w->found] = k;
                w->caseless[w->found] = (opts & OptIgnoreCase) ? 1 : 0;
                ++w->found;
                return true;
            case NodeCapture:
            case NodeGroup:
            case NodeOptGroup: {
                const int32_t e = GroupEndOf(nodes, k);
                if (depth >= kMaxLiteralDepth || OptionalAt(nodes, w->count, e + 1)) return false;
                const uint32_t inner = n.kind == NodeOptGroup ? n.c : opts;
                return AlternativesLiterals(w, k + 1, e, n.a, inner, depth + 1);
            }
            default:
                return false;
        }
    }
    return false;
}

// Every alternative of the group with the given ordinal (0: the whole program) between
// first and end contributes its front literal.
bool AlternativesLiterals(LiteralWalk* w, int32_t first, int32_t end, int32_t ordinal,
                          uint32_t opts, int32_t depth) {
    int32_t k = first;
    for (;;) {
        const int32_t sep = NextAltOf(w->nodes, k, end, ordinal);
        if (!FrontLiteral(w, k, sep < 0 ? end : sep, opts, depth)) return false;
        if (sep < 0) return true;
        opts = uint32_t(w->nodes[sep].b);
        k = sep + 1;
    }
}

}  // namespace

int32_t LeadingLiterals(const RegExpPattern* pattern, int32_t* nodes, uint8_t* caseless,
                        int32_t most) {
    const PatternHeader& h = pattern->header;
    LiteralWalk w{pattern->nodes, h.nodeCount, h.format, nodes, caseless, 0, most};
    if (h.nodeCount < 1) return -1;
    if (!AlternativesLiterals(&w, 0, h.nodeCount, 0, h.options, 0)) return -1;
    return w.found;
}
