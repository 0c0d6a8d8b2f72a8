// Simple (one unit to one unit) case mappings of UTF-16 units: a two-stage table of
// property words and the lookups over it. Shared by the Unicode case conversion and the
// caseless UTF-16 comparison; tested by tests/case/case_table_test.cpp.
#pragma once

#include <stdint.h>

// Property word layout: bit 21 set means lower = unit + offset, bit 20 set means
// upper = unit - offset; bits 22..31 hold the offset as a signed 10-bit number. The
// remaining bits are left zero here (nothing in this library reads them).
constexpr uint32_t kCaseHasLower = 1u << 21;
constexpr uint32_t kCaseHasUpper = 1u << 20;
constexpr int kCaseOffsetShift = 22;
constexpr int kCaseBlockSize = 64;      // units per stage-2 block
constexpr int kCaseStage1Count = 1024;  // 65536 / kCaseBlockSize

constexpr int kCaseMaxBlocks = 128;  // room in stage 2; the build checks it suffices
constexpr int kCaseMaxWords = 256;   // stage 2 holds byte word numbers

// stage1[unit >> 6] is the start of the unit's 64-entry block in stage2; stage2 holds
// the number of the unit's property word. Blocks past blockCount are unused.
struct CaseTable {
    uint16_t stage1[kCaseStage1Count];
    uint8_t stage2[kCaseMaxBlocks * kCaseBlockSize];
    uint32_t words[kCaseMaxWords];
    int32_t blockCount;  // distinct stage-2 blocks
    int32_t wordCount;   // distinct property words; word 0 is the empty word
};
extern const CaseTable kCaseTable;

inline uint32_t CaseWord(uint32_t unit) {  // unit < 65536
    uint32_t block = kCaseTable.stage1[unit >> 6];
    return kCaseTable.words[kCaseTable.stage2[block + (unit & 63)]];
}
constexpr int32_t CaseOffset(uint32_t word) {
    return int32_t(word) >> kCaseOffsetShift;
}

// Simple lowercase mapping; the unit itself when it has none.
inline uint16_t LowercaseUnit(uint16_t unit) {
    uint32_t word = CaseWord(unit);
    return (word & kCaseHasLower) ? uint16_t(unit + CaseOffset(word)) : unit;
}
// Simple uppercase mapping; the unit itself when it has none.
inline uint16_t UppercaseUnit(uint16_t unit) {
    uint32_t word = CaseWord(unit);
    return (word & kCaseHasUpper) ? uint16_t(unit - CaseOffset(word)) : unit;
}
