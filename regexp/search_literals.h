// Literal searches of the search driver: exact forward and backward searches for a byte
// or a byte string, the ASCII-caseless forward and backward scans ('a'..'z' fold to
// 'A'..'Z' on both sides), and the prepared scan of one literal by its two rarest bytes.
// Each returns the position or -1 and never reads outside [src, src + len). Tested by
// tests/regexp/find_literals_test.cpp.
#pragma once

#include <stdint.h>

#include "frame/vector/tier.h"

int32_t FindByteFwd(const uint8_t* src, int32_t len, uint8_t val);
int32_t FindByteBack(const uint8_t* src, int32_t len, uint8_t val);
int32_t FindBytesFwd(const uint8_t* src, int32_t len, const uint8_t* find, int32_t findLen);
int32_t FindBytesBack(const uint8_t* src, int32_t len, const uint8_t* find, int32_t findLen);
int32_t FindLiteralCaseless(const uint8_t* src, int32_t len, const uint8_t* find, int32_t findLen);
int32_t FindLiteralCaselessRev(const uint8_t* src, int32_t len, const uint8_t* find,
                               int32_t findLen);

// A literal prepared for repeated forward searches: two anchor bytes, the rarest of the
// literal by a fixed table of byte frequencies in text, are looked for at their offsets
// a vector at a time, and each position where both sit is compared whole. Caseless
// letters are compared with bit 5 set on both sides (only the two cases of the letter
// give the same byte then). Built once per search, which is also when the vector tier is
// chosen; the bytes stay the caller's (read only past the first 16, which are copied).
struct LiteralScan {
    const uint8_t* bytes;  // the literal
    int32_t length;        // at least 1
    int32_t caseless;      // ASCII-caseless
    int32_t tier;          // VectorTier the scans run
    int32_t at1, at2;      // anchor offsets (equal for a one-byte literal)
    uint8_t want1, want2;  // anchor bytes, bit 5 set where it is folded
    uint8_t fold1, fold2;  // 0x20 for a caseless letter anchor, else 0
    int32_t head;          // bytes of the literal in want/fold below, min(length, 16)
    uint8_t want[16];      // the literal's first head bytes, bit 5 set where folded
    uint8_t fold[16];      // 0x20 at each caseless letter, else 0
};

// Fills s for the length >= 1 bytes at bytes, compared ASCII-caselessly when caseless,
// with the widest tier the core layer reports now.
void PrepareLiteralScan(LiteralScan* s, const uint8_t* bytes, int32_t length, bool caseless);

// The scans FindLiteralScan chooses from: the wide kernel (search_literals_avx2.cpp) for
// windows of at least kScanTierPositions start positions on the AVX2 and AVX-512 tiers,
// and the baseline, which hands an exact one-byte literal to the byte search.
int32_t FindLiteralScanAvx2(const LiteralScan* s, const uint8_t* src, int32_t len);
int32_t FindLiteralScanBaseTier(const LiteralScan* s, const uint8_t* src, int32_t len);
constexpr int32_t kScanTierPositions = 64;

// First occurrence of s's literal in [src, src + len), or -1, in the tier of s. Inline,
// as a global search asks it once per match.
inline int32_t FindLiteralScan(const LiteralScan* s, const uint8_t* src, int32_t len) {
    const int32_t n = len - s->length + 1;
    if (n <= 0) return -1;
    if (n >= kScanTierPositions && s->tier != TierBase && (s->length > 1 || s->fold1))
        return FindLiteralScanAvx2(s, src, len);
    return FindLiteralScanBaseTier(s, src, len);
}
