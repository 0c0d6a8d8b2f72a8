// The compiled-pattern format: the 24-byte node record, the node kinds, and the layout of
// a RegExpPattern object (header, group frames, capture slots, node room with the literal
// pool). The one definition shared by the compiler, the matcher and the search driver;
// layout checked by the static_asserts below and by tests/regexp/pattern_object_test.cpp.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kvochw7.h"

// One node of the program. Fields not listed for a kind are written as 0 by the compiler.
struct Node {
    uint32_t kind;        // one of the Node* kinds below
    int32_t a;            // first operand
    int32_t b;            // second operand
    uint32_t c;           // third operand (compared as signed where it holds -1)
    const uint8_t* text;  // NodeString: its bytes in the literal pool; NodeRangeSet: ranges
};

// Node kinds. "member" marks the kinds that may also stand inside a bracket class, where
// c = 0 or -1 (-1 inverts that member: it matches what the plain member does not).
constexpr uint32_t NodeChar = 0x10000000;     // literal byte: a = byte (low 8 bits); top-level tail
                                              // candidate: c = option word; member
constexpr uint32_t NodeString = 0x10000001;   // 2+ literal bytes: b = length, text = bytes in the
                                              // pool; tail candidate: c = option word
constexpr uint32_t NodeBackref = 0x10000002;  // back-reference: a = capture number, b = 0; also the
                                              // group test after NodeCond (a = any group number)
constexpr uint32_t NodeClass = 0x10000003;    // bracket class opener: a = 0 or -1 (negated), b =
                                              // member count; members follow, no end node
constexpr uint32_t NodeClassEscape =
    0x10000004;  // '.' or \d \D \s \S \w \W: a = '.', 'd', 'D', 's', 'S', 'w' or 'W'; member
constexpr uint32_t NodeAssert = 0x10000005;  // zero-width test: a = '^' '$' 'A' 'B' 'G' 'Z' 'b'
                                             // 'z', or 0x80 (line start; only node 0)
constexpr uint32_t NodeAlt =
    0x10000006;  // alternative separator: a = 0 top level, else its group's (signed) ordinal; b =
                 // option word of the next alternative
constexpr uint32_t NodeRange =
    0x10000007;  // class member only: a = low, b = high (inclusive bytes or code points)
constexpr uint32_t NodeRepeatLazy =
    0x10000008;  // lazy quantifier of the item before it: a = min, b = max (kUnbounded = no limit)
constexpr uint32_t NodeRepeat =
    0x10000009;  // greedy quantifier of the item before it: a = min, b = max
constexpr uint32_t NodeLookbehind =
    0x1000000a;  // (?<= opener: a = -ordinal, b = body node count, c = fixed body width
constexpr uint32_t NodeNegLookbehind = 0x1000000b;  // (?<! opener: as NodeLookbehind
constexpr uint32_t NodeLookahead = 0x1000000c;      // (?= opener: a = -ordinal, b = body node count
constexpr uint32_t NodeNegLookahead = 0x1000000d;   // (?! opener: as NodeLookahead
constexpr uint32_t NodeOptGroup =
    0x1000000e;  // (?flags: opener: a = ordinal, b = body node count, c = option word inside
constexpr uint32_t NodeCond =
    0x1000000f;  // (?( opener: a = ordinal, b = body node count (condition and both branches)
constexpr uint32_t NodeCapture =
    0x10000010;  // ( opener: a = ordinal, b = body node count, c = capture number
constexpr uint32_t NodeGroup = 0x10000011;   // (?: opener: a = ordinal, b = body node count
constexpr uint32_t NodeAtomic = 0x10000012;  // (?> opener: a = -ordinal, b = body node count
constexpr uint32_t NodeGroupEnd =
    0x10000013;  // end of every group: a = opener's a, b = option word after the group, c = 1/-1/0
                 // (not read by the matcher)
constexpr uint32_t NodeSetOptions = 0x10000014;  // inline (?flags): a = the new option word
constexpr uint32_t NodeAnyByte = 0x10000015;     // \C: any one byte; no operands
constexpr uint32_t NodeWideChar = 0x10000016;    // one code point: a = code point; member
constexpr uint32_t NodeProperty =
    0x10000017;  // general-category test: a = category code, b = 0 or -1 (negated); member
constexpr uint32_t NodeCodeRange =
    0x10000018;  // code-point range test: a = low, b = high, c = 0 or -1 (negated); member
constexpr uint32_t NodeRangeSet = 0x10000019;  // range-list test: a = 1, b = 0 or -1 (negated), c =
                                               // pair count, text = pairs; member
constexpr uint32_t NodeGrapheme =
    0x1000001a;  // \X: a base character and its following marks; no operands

constexpr uint32_t kFirstNodeKind = NodeChar;
constexpr uint32_t kLastNodeKind = NodeGrapheme;

// Option bits (OptDotAll ... OptGlobal of the public header) as one word.
constexpr uint32_t kOptionMask = OptDotAll | OptMultiline | OptIgnoreCase | OptExtended | OptGlobal;

constexpr int32_t kUnbounded = 0x3FFFFFFF;    // quantifier maximum meaning "no limit"
constexpr int32_t kMaxBoundedRepeat = 65535;  // largest bound written in braces
constexpr int32_t kImplicitAnchor = 0x80;     // NodeAssert a: start of text or after a newline
constexpr uint32_t kPatternTag = 0x78456772;  // "rgEx" in memory order
constexpr int32_t kDefaultMatchLimit = 10000;
constexpr int32_t kMaxGroupOrdinal = 999;   // group ordinals run 1 .. 999
constexpr int32_t kMaxDepth = 999;          // deepest group nesting
constexpr int32_t kMaxCaptureCount = 1000;  // capturing groups + 1
constexpr int32_t kFrameCount = 1000;
constexpr int32_t kCaptureSlotCount = 1000;

// Header of a pattern object: eight 32-bit fields.
struct PatternHeader {
    uint32_t tag;          // kPatternTag once a compile has passed its pre-scan and not failed
    uint32_t options;      // option bits of the options string
    int32_t nodeCount;     // nodes in the node array
    int32_t captureCount;  // capturing groups + 1 (slot 0 is the whole match)
    int32_t tailLiteral;   // index of the tail literal node, -1 none, -2 top-level alternation
    int32_t matchLimit;    // the matcher's depth budget
    int32_t format;        // FormatUtf8 or FormatBytes
    int32_t searchHint;    // 0 none, 1 leading literal, 2 alternation of literals
};

// Matcher state of one group ordinal (frame groups only).
struct GroupFrame {
    int32_t minLeft;    // iterations still required before the group may be left
    int32_t maxLeft;    // iterations still allowed
    int32_t opener;     // node index of the group's opener
    int32_t iterStart;  // remaining subject length when the current iteration started
    int32_t slot;       // capture number (capturing groups)
    int32_t fresh;      // 1 while an iteration started by the group loop has not reached the end
    int32_t undo;       // 1 when the continuation after an iteration failed
    int32_t iterLen;    // bytes of the current iteration so far
};

// One capture: start in the subject and length, -1 when the group took no part.
struct CaptureSlot {
    const uint8_t* start;
    int32_t length;
};

// The whole object: a pattern of len bytes gets room for len + 1 nodes after the fixed
// part; the literal pool follows the last node inside that room.
struct RegExpPattern {
    PatternHeader header;
    GroupFrame frames[kFrameCount];           // indexed by group ordinal
    CaptureSlot captures[kCaptureSlotCount];  // indexed by capture number
    Node nodes[1];                            // really len + 1 entries
};

constexpr int32_t kPatternFixedBytes = 48032;  // header + frames + captures
constexpr int32_t kNodeBytes = 24;
// Bytes of a pattern object for a pattern of len bytes: len * 24 + 48056.
constexpr int64_t PatternObjectBytes(int64_t len) {
    return kPatternFixedBytes + (len + 1) * kNodeBytes;
}
// Longest pattern whose object size fits a signed 32-bit count.
constexpr int32_t kMaxPatternLength = (0x7FFFFFFF - kPatternFixedBytes - kNodeBytes) / kNodeBytes;

static_assert(sizeof(Node) == 24, "node record");
static_assert(offsetof(Node, a) == 4 && offsetof(Node, b) == 8 && offsetof(Node, c) == 12 &&
                  offsetof(Node, text) == 16,
              "node fields");
static_assert(sizeof(PatternHeader) == 32, "header");
static_assert(offsetof(PatternHeader, nodeCount) == 8 && offsetof(PatternHeader, searchHint) == 28,
              "header fields");
static_assert(sizeof(GroupFrame) == 32 && offsetof(GroupFrame, iterLen) == 28, "group frame");
static_assert(sizeof(CaptureSlot) == 16 && offsetof(CaptureSlot, length) == 8, "capture slot");
static_assert(offsetof(RegExpPattern, frames) == 32, "frames follow the header");
static_assert(offsetof(RegExpPattern, captures) == 32032, "captures follow the frames");
static_assert(offsetof(RegExpPattern, nodes) == kPatternFixedBytes, "nodes follow the captures");
static_assert(PatternObjectBytes(0) == 48056 && PatternObjectBytes(3) == 48128, "object size");

inline bool IsRepeatKind(uint32_t kind) {
    return kind == NodeRepeat || kind == NodeRepeatLazy;
}
// Openers of every group kind (look-arounds through atomic).
inline bool IsGroupOpener(uint32_t kind) {
    return kind >= NodeLookbehind && kind <= NodeAtomic;
}
inline bool IsLookaround(uint32_t kind) {
    return kind >= NodeLookbehind && kind <= NodeNegLookahead;
}
// Range table of a NodeRangeSet: c pairs (first, last).
inline const uint32_t* NodeRanges(const Node& n) {
    return reinterpret_cast<const uint32_t*>(n.text);
}
