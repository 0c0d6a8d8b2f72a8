// Replacement templates and the output side of the replacement: the replacer block
// (regexp/replace_template.cpp) and the routines that write the source with matches
// replaced (regexp/replace.cpp), given the match records a search produced. Declared
// here for kvosRegExpReplace_8u and for tests/regexp/replace_*.cpp.
#pragma once

#include <stdint.h>

#include "kvochw7.h"

enum : uint32_t {
    kItemLiteral = 0x10000001,    // value bytes of template text at text
    kItemReference = 0x10000002,  // value = capture number, 0 the whole match
};

// One 16-byte item of a replacer.
struct ReplaceItem {
    uint32_t kind;
    int32_t value;
    const uint8_t* text;  // literal: inside the caller's template; reference: null
};
static_assert(sizeof(ReplaceItem) == 16, "replacement item layout");

// The replacer block: itemCount, the item pointer, then the items themselves.
struct ReplacerHeader {
    int32_t itemCount;
    const uint8_t* items;  // points just past this header
};
static_assert(sizeof(ReplacerHeader) == 16, "replacer header layout");

// Longest template whose replacer size 16 * length + 16 fits in a signed 32-bit value.
constexpr int64_t kLongestTemplate = (0x7FFFFFFF - 16) / 16;

// A template group number too large for 32 bits stands for this (never existing) group.
constexpr int32_t kHugeGroup = 0x7FFFFFFF;

// Source bytes consumed and destination bytes written by one replacement call.
struct ReplaceLengths {
    int32_t src;
    int32_t dst;
};

// Source with at most one match replaced: `count` records of that match (slot 0 first;
// 0 for no match). dstCap >= 1.
ReplaceLengths ReplaceOneMatch(const uint8_t* src, int32_t srcLen, uint8_t* dst, int32_t dstCap,
                               const RegExpMatch* records, int32_t count, const uint8_t* items,
                               int32_t itemCount);

// Source with `matchCount` matches replaced, each with `perMatch` records (slot 0 first),
// in source order. `leftOut` is the start of a further match that is not replaced (its
// records did not fit), or null: output then stops before it.
ReplaceLengths ReplaceEveryMatch(const uint8_t* src, int32_t srcLen, uint8_t* dst, int32_t dstCap,
                                 const RegExpMatch* records, int32_t matchCount, int32_t perMatch,
                                 const uint8_t* leftOut, const uint8_t* items, int32_t itemCount);
