// Reading a compiled program: node-kind predicates, the walks from a node to the end of its
// group or to the node after its atom, the bytes of a literal node, and named values of the
// header's analysis codes. Shared by the compiler's analysis, the search plan, the start
// filters and the matcher; covered by tests/regexp/compile_hints_test.cpp and the find tests.
#pragma once

#include <stdint.h>

#include "regexp/nodes.h"

// PatternHeader::searchHint values.
constexpr int32_t kHintNone = 0;                // no literal shortcut
constexpr int32_t kHintLeadingLiteral = 1;      // node 0 is a literal every match begins with
constexpr int32_t kHintLiteralAlternation = 2;  // the program is literal | literal | ...

// PatternHeader::tailLiteral values besides a node index.
constexpr int32_t kTailNone = -1;         // no literal ends every match
constexpr int32_t kTailAlternation = -2;  // the program has a top-level alternation

inline bool IsLiteralKind(uint32_t kind) {
    return kind == NodeChar || kind == NodeString;
}

// Atoms that consume exactly one character (or one byte, for \C) when they match.
inline bool IsUnitKind(uint32_t kind) {
    return kind == NodeChar || kind == NodeClass || kind == NodeClassEscape ||
           kind == NodeAnyByte || kind == NodeWideChar || kind == NodeProperty ||
           kind == NodeCodeRange || kind == NodeRangeSet;
}

// Index of the NodeGroupEnd that closes the group opened at nodes[k].
inline int32_t GroupEndOf(const Node* nodes, int32_t k) {
    return k + nodes[k].b + 1;
}

// Node after the atom at k: a class spans its members, a group its body and end node.
inline int32_t AfterAtom(const Node* nodes, int32_t k) {
    if (nodes[k].kind == NodeClass) return k + nodes[k].b + 1;
    if (IsGroupOpener(nodes[k].kind)) return GroupEndOf(nodes, k) + 1;
    return k + 1;
}

// Whether node j (below count) is a quantifier of the atom before it.
inline bool QuantifierAt(const Node* nodes, int32_t count, int32_t j) {
    return j < count && IsRepeatKind(nodes[j].kind);
}

// Whether node j is a quantifier whose minimum is 0: the atom before it may be skipped.
inline bool OptionalAt(const Node* nodes, int32_t count, int32_t j) {
    return QuantifierAt(nodes, count, j) && nodes[j].a <= 0;
}

// Whether node k is a top-level alternative separator.
inline bool IsTopAlt(const Node& n) {
    return n.kind == NodeAlt && n.a == 0;
}

// Index of the first top-level separator at or after k, or -1.
inline int32_t NextTopAlt(const Node* nodes, int32_t count, int32_t k) {
    for (int32_t j = k; j < count; ++j)
        if (IsTopAlt(nodes[j])) return j;
    return -1;
}

// Index of the first separator of the group with the given ordinal (0: the top level) in
// [k, end), or -1: where the alternative that begins at k ends.
inline int32_t NextAltOf(const Node* nodes, int32_t k, int32_t end, int32_t ordinal) {
    for (int32_t j = k; j < end; ++j)
        if (nodes[j].kind == NodeAlt && nodes[j].a == ordinal) return j;
    return -1;
}

// Length of a literal node, and its bytes (a NodeChar's byte, the low 8 bits of a, is
// stored in *one so that both kinds read as a byte string).
inline int32_t LiteralLength(const Node& n) {
    return n.kind == NodeChar ? 1 : n.b;
}
inline const uint8_t* LiteralBytes(const Node& n, uint8_t* one) {
    *one = uint8_t(n.a);
    return n.kind == NodeChar ? one : n.text;
}

inline uint8_t FirstLiteralByte(const Node& n) {
    return n.kind == NodeChar ? uint8_t(n.a) : n.text[0];
}

// A literal that begins with a continuation byte may begin inside a character, where a
// UTF-8 search never starts an attempt: literal searches for it stand aside.
inline bool StartsInsideCharacter(int32_t format, const Node& n) {
    return format == FormatUtf8 && (FirstLiteralByte(n) & 0xC0) == 0x80;
}
