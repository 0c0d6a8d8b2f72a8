// Multi-literal scans for the literal-set strategy: a packed nibble-table filter for up to
// 64 literals (16 positions at a time, the first one to three bytes of every literal
// looked up by nibble, candidates confirmed by comparison) and a prefix table for larger
// sets (a bit per folded two-byte prefix, confirmed through the literals sorted by that
// prefix). External interface: the two records with their Build and Find functions;
// tested by tests/regexp/find_multi_literal_test.cpp against a plain loop.
#pragma once

#include <stdint.h>

#include "regexp/node_helpers.h"

constexpr int32_t kNibbleBuckets = 8;

constexpr int32_t kMaxNibbleLiterals = 64;

// Room for one literal of a text list (literals joined across group ends are cut there).
constexpr int32_t kLiteralTextBytes = 32;

// The literals of a set, either as literal nodes of a program (literal k is node index[k],
// node 2k when index is null) or, with texts set, as byte strings (literal k is the
// lengths[k] bytes at texts + k * kLiteralTextBytes); compared ASCII-caselessly when
// caseless[k] (allCaseless when caseless is null).
struct LiteralList {
    const Node* nodes;
    const int32_t* index;
    const uint8_t* caseless;
    int32_t allCaseless;
    int32_t count;
    const uint8_t* texts;
    const uint8_t* lengths;
};

inline const Node& ListNode(const LiteralList& l, int32_t k) {
    return l.nodes[l.index ? l.index[k] : 2 * k];
}
inline bool ListCaseless(const LiteralList& l, int32_t k) {
    return l.caseless ? l.caseless[k] != 0 : l.allCaseless != 0;
}
inline int32_t ListLength(const LiteralList& l, int32_t k) {
    return l.texts ? l.lengths[k] : LiteralLength(ListNode(l, k));
}
// The bytes of literal k (a NodeChar's byte is stored in *one).
inline const uint8_t* ListBytes(const LiteralList& l, int32_t k, uint8_t* one) {
    return l.texts ? l.texts + k * kLiteralTextBytes : LiteralBytes(ListNode(l, k), one);
}
// Byte j of literal k (j below its length).
inline uint8_t ListByte(const LiteralList& l, int32_t k, int32_t j) {
    if (l.texts) return l.texts[k * kLiteralTextBytes + j];
    const Node& n = ListNode(l, k);
    return n.kind == NodeChar ? uint8_t(n.a) : n.text[j];
}

// Literals are put into eight buckets; byte j of a position passes for bucket b when its
// low nibble's entry and its high nibble's entry both have bit b. When any literal is
// caseless, every byte looked up has bit 5 set first (so both cases of a letter give one
// entry; the entries are those of the literal bytes with bit 5 set, a superset that the
// comparison settles). Each literal's first eight bytes are kept as a word for that
// comparison, bit 5 set in want and fold where a caseless letter stands.
struct NibbleFilter {
    int32_t width;                            // leading bytes looked up, 1 to 3
    int32_t tier;                             // VectorTier of the scans, fixed when built
    uint8_t fold;                             // 0x20 when bytes are looked up with bit 5 set
    uint8_t low[3][16];                       // bucket bits by the low nibble of byte j
    uint8_t high[3][16];                      // bucket bits by the high nibble of byte j
    uint8_t bucketStart[kNibbleBuckets + 1];  // bucket b: order[bucketStart[b] ..
    uint8_t order[kMaxNibbleLiterals];        //   bucketStart[b + 1]), literal indexes
    int32_t length[kMaxNibbleLiterals];       // literal k's length
    uint64_t want[kMaxNibbleLiterals];        // literal k's first bytes (bit 5 set where
    uint64_t foldBits[kMaxNibbleLiterals];    //   folded), 0x20 in each folded byte, and
    uint64_t keep[kMaxNibbleLiterals];        //   0xFF in each of its bytes
};

// The last block of positions a nibble scan stopped in (at a literal it found), so that
// the next scan of the same subject from inside it resumes from its bucket bits instead of
// looking the bytes up again.
struct NibbleBlock {
    int32_t start;     // first position of the block; -1 none
    int32_t size;      // positions in it, 16 or 32
    uint32_t hits;     // bit k: position start + k passed for the buckets in bits[k]
    uint8_t bits[32];  // bucket bits by position
};

// Larger sets: keys are the first one or two bytes of a literal with 'a'..'z' folded to
// 'A'..'Z'; bits has one bit per key; keys[] and order[] list the literals by key, in
// literal order within a key. All arrays live in block, from the core layer's allocator.
struct PrefixTable {
    int32_t width;  // 1 or 2
    uint64_t* bits;
    uint16_t* keys;
    int32_t* order;
    void* block;  // null when not built
};

// Builds f over the 2 to 64 literals of l, for the widest tier the core layer reports now.
void BuildNibbleFilter(NibbleFilter* f, const LiteralList& l);

// Builds t over the literals of l; false when memory cannot be had (t->block null).
bool BuildPrefixTable(PrefixTable* t, const LiteralList& l);
void ReleasePrefixTable(PrefixTable* t);

// Earliest position from `from` on where one of the literals occurs whole inside
// [src, src + len), or -1; *which receives the lowest literal index occurring there.
// NibbleFind keeps its last block in *last (start -1 before the first call); the calls
// that share one must come with the same src and len.
int32_t NibbleFind(const NibbleFilter* f, const LiteralList& l, const uint8_t* src, int32_t len,
                   int32_t from, int32_t* which, NibbleBlock* last);
int32_t PrefixFind(const PrefixTable* t, const LiteralList& l, const uint8_t* src, int32_t len,
                   int32_t from, int32_t* which);
