// Layout of the generated Unicode 5.1.0 category and case tables: a two-level index
// (page of 256 code points -> per-code-point record number) over records that hold the
// category code and the simple case mappings as deltas. CharInfoOf is the one reader;
// Category and Fold (regexp/unicode_lookup.cpp) use it. Tested by
// tests/regexp/unicode_tables_test.cpp.
#pragma once

#include <stdint.h>

// One distinct combination of category and case mappings. Every code point maps to one.
struct CharInfo {
    uint16_t category;   // category code (major bit plus minor mask)
    uint16_t listed;     // 1 when UnicodeData.txt lists the code point on its own line
    int32_t upperDelta;  // simple uppercase mapping minus the code point; 0 when none
    int32_t lowerDelta;  // simple lowercase mapping minus the code point; 0 when none
};

// The large first/last ranges of UnicodeData.txt, whose code points are not listed one
// by one; the page index already carries their categories.
struct LargeRange {
    uint32_t first;
    uint32_t last;
    uint32_t category;
};

constexpr int32_t kLargeRangeCount = 10;
constexpr uint32_t kLastCodePoint = 0x10FFFF;
constexpr int kPageShift = 8;
constexpr uint32_t kPageSize = 1u << kPageShift;
constexpr uint32_t kPageCount = (kLastCodePoint + 1) >> kPageShift;  // 0x1100

extern const LargeRange kLargeRanges[kLargeRangeCount];
// Record 0 is the unassigned record (Cn, not listed, no mappings).
extern const CharInfo kCharInfos[];
extern const int32_t kCharInfoCount;
// kPageIndex[cp >> kPageShift] selects a page; the page gives the record number of each
// of its code points.
extern const uint8_t kPageIndex[kPageCount];
extern const uint8_t kPages[][kPageSize];
extern const int32_t kDistinctPageCount;

// The record of a code point; code points above U+10FFFF get the unassigned record.
inline const CharInfo& CharInfoOf(uint32_t cp) {
    if (cp > kLastCodePoint) return kCharInfos[0];
    return kCharInfos[kPages[kPageIndex[cp >> kPageShift]][cp & (kPageSize - 1)]];
}
