// Unicode 5.1.0 data for the regular-expression engine: general categories and simple
// case folding per code point, the script range tables and the block table. The
// tables live in generated sources (tools/gen_unicode_tables.py writes them).
#pragma once

#include <stdint.h>

// Category codes: one major-class bit above the low seven bits, and a mask of minor
// classes in the low seven bits.
constexpr uint32_t kCategoryUnassigned = 0x2010;  // Cn

// General category of a code point (kCategoryUnassigned for anything not listed).
uint32_t Category(uint32_t cp);
// Simple case fold (lowercase mapping) of a code point; cp itself when it has none.
uint32_t Fold(uint32_t cp);

struct ScriptTable {
    const char* name;        // "Common", "Latin", ... in lookup order
    int32_t pairCount;       // number of (first, last) pairs at ranges
    const uint32_t* ranges;  // pairCount pairs of inclusive code points, ascending
};

struct BlockTable {
    const char* name;  // "InBasicLatin", ... in code-point order
    uint32_t first;
    uint32_t last;
};

extern const ScriptTable kScripts[];
extern const int32_t kScriptCount;  // 77
extern const BlockTable kBlocks[];
extern const int32_t kBlockCount;  // 171
