// Structural checks of a compiled program: the layout rules of nodes.h that the matcher
// relies on (group counts and end nodes, class members, repeats, capture numbers, the
// literal pool inside the object). For tests and the compile fuzzer.
#pragma once

#include <stdint.h>

#include "regexp/node_helpers.h"

// Returns false from the enclosing function at the first broken rule; the do/while wrapper makes
// it one statement, so it can follow an unbraced if.
#define KVO_REQUIRE(cond)          \
    do {                           \
        if (!(cond)) return false; \
    } while (0)

// Structural invariants the matcher relies on.
inline bool ProgramIsWellFormed(const RegExpPattern* obj, int32_t len, int64_t objBytes) {
    const PatternHeader& h = obj->header;
    const Node* nodes = obj->nodes;
    int32_t count = h.nodeCount;
    KVO_REQUIRE(h.tag == kPatternTag);
    // An empty pattern may have one node, a 3-byte pattern up to four.
    KVO_REQUIRE(count >= 0 && count <= len + 1);
    KVO_REQUIRE(h.captureCount >= 1 && h.captureCount <= kMaxCaptureCount);
    // These are the defaults, so the check suits a freshly compiled object, before SetMatchLimit
    // or SetFormat changes it.
    KVO_REQUIRE(h.matchLimit == kDefaultMatchLimit && h.format == FormatUtf8);
    KVO_REQUIRE(h.searchHint >= kHintNone && h.searchHint <= kHintLiteralAlternation);
    KVO_REQUIRE(h.tailLiteral >= kTailAlternation && h.tailLiteral < count);
    const uint8_t* poolStart = reinterpret_cast<const uint8_t*>(nodes + count);
    const uint8_t* objEnd = reinterpret_cast<const uint8_t*>(obj) + objBytes;
    int32_t openEnd[kMaxDepth + 1], openOrdinal[kMaxDepth + 1];  // groups around node i
    int32_t depth = 0;
    for (int32_t i = 0; i < count; ++i) {
        const Node& n = nodes[i];
        // Popped before the NodeAlt check, so that an alternative is compared with the group that
        // really encloses it.
        if (depth > 0 && i == openEnd[depth - 1]) --depth;  // its end node, checked below
        // An alternative carries its group's ordinal, sign included, or 0 at top level.
        if (n.kind == NodeAlt) KVO_REQUIRE(n.a == (depth > 0 ? openOrdinal[depth - 1] : 0));
        if (IsGroupOpener(n.kind)) {
            // Tested before the writes: kMaxDepth is the last valid index of both arrays.
            KVO_REQUIRE(depth <= kMaxDepth);
            // b counts the nodes between opener and end: an opener at 4 with b = 3 ends at 8.
            openEnd[depth] = i + n.b + 1;
            openOrdinal[depth] = n.a;
            ++depth;
        }
        KVO_REQUIRE(n.kind >= kFirstNodeKind && n.kind <= kLastNodeKind);
        if (n.kind == NodeString) {
            KVO_REQUIRE(n.b >= 2 && n.text >= poolStart && n.text + n.b <= objEnd);
        }
        if (IsRepeatKind(n.kind)) {
            // Also guards the read of nodes[i - 1].
            KVO_REQUIRE(i > 0);
            uint32_t pk = nodes[i - 1].kind;
            KVO_REQUIRE(pk != NodeString && pk != NodeAlt && pk != NodeSetOptions &&
                        !IsRepeatKind(pk));
            // Bounds 2 and 5 pass, 5 and 2 fail; a minimum of 0 is allowed.
            KVO_REQUIRE(n.a >= 0 && n.a <= n.b);
            // Merged runs (".{65535}.") may pass 65535; nothing passes the unbounded mark.
            KVO_REQUIRE(n.b <= kUnbounded);
        }
        if (IsGroupOpener(n.kind)) {
            int32_t e = i + n.b + 1;
            // The end index must be in range before nodes[e] is read.
            KVO_REQUIRE(n.b >= 0 && e < count);
            KVO_REQUIRE(nodes[e].kind == NodeGroupEnd && nodes[e].a == n.a);
            // Atomic groups and lookarounds store their ordinal negated, so -3 stands for ordinal
            // 3.
            int32_t ord = n.a < 0 ? -n.a : n.a;
            KVO_REQUIRE(ord >= 1 && ord <= kMaxGroupOrdinal);
            bool negated = n.kind == NodeAtomic || IsLookaround(n.kind);
            KVO_REQUIRE(negated == (n.a < 0));
            // Capture numbers start at 1 and stay below captureCount: a count of 3 allows 1 and 2.
            if (n.kind == NodeCapture) KVO_REQUIRE(n.c >= 1 && int32_t(n.c) < h.captureCount);
            if (n.kind == NodeCond) {
                // The condition is the first node of the body, so the body cannot be empty.
                KVO_REQUIRE(n.b >= 1);
                KVO_REQUIRE(nodes[i + 1].kind == NodeBackref || IsLookaround(nodes[i + 1].kind));
            }
        }
        // A backreference right after NodeCond is that group's condition and is exempt from this
        // range.
        if (n.kind == NodeBackref && !(i > 0 && nodes[i - 1].kind == NodeCond))
            KVO_REQUIRE(n.a >= 1 && n.a < h.captureCount);
        if (n.kind == NodeClass) {
            KVO_REQUIRE(n.b >= 1 && i + n.b < count);
            for (int32_t k = i + 1; k <= i + n.b; ++k) {
                uint32_t mk = nodes[k].kind;
                KVO_REQUIRE(mk == NodeChar || mk == NodeRange || mk == NodeClassEscape ||
                            mk == NodeWideChar || mk == NodeProperty || mk == NodeCodeRange ||
                            mk == NodeRangeSet);
            }
            // Skips the members, already checked above: a class at 10 with b = 3 resumes at 14. No
            // group end can be jumped over, since NodeGroupEnd is not an accepted member kind.
            i += n.b;
        }
    }
    return true;
}

#undef KVO_REQUIRE
