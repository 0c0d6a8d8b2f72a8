// The dispatchers of frame/tier_jumps.S: each asks the core layer once and jumps on with
// its arguments untouched, into the tier's kernel or to the routine named beside it
// (declared in their families' headers). Tested through the exports by
// the tier fixtures of tests/search/, tests/compare/ and tests/frame/block_test.cpp.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frame/impl.h"

extern "C" {
// FindByte{,Rev}{BaseTo,Avx2To,Avx512To} (strings/search/search_tiers.h).
Status FindByteOnTier(const uint8_t* s, int32_t len, uint8_t v, int32_t* index);
Status FindByteRevOnTier(const uint8_t* s, int32_t len, uint8_t v, int32_t* index);
// {Compare,Equal,Latin}Bytes{Base,Avx2,Avx512} (strings/compare/compare_tiers.h).
Status CompareBytesOnTier(const uint8_t* a, const uint8_t* b, size_t n, int32_t* result);
Status EqualBytesOnTier(const uint8_t* a, const uint8_t* b, size_t n, int32_t* result);
Status LatinBytesOnTier(const uint8_t* a, const uint8_t* b, size_t n, int32_t* result);
// The set searches' query of the string instructions, then FindAny{,Rev}Answered{8,16}
// (strings/charset/set_search.cpp) with the answer.
Status FindAnyAsk8(const uint8_t* str, int32_t len, const uint8_t* set, int32_t setLen,
                   int32_t* index);
Status FindAnyAsk16(const uint16_t* str, int32_t len, const uint16_t* set, int32_t setLen,
                    int32_t* index);
Status FindAnyRevAsk8(const uint8_t* str, int32_t len, const uint8_t* set, int32_t setLen,
                      int32_t* index);
Status FindAnyRevAsk16(const uint16_t* str, int32_t len, const uint16_t* set, int32_t setLen,
                       int32_t* index);
// {Copy,Move,Zero}Bytes{Base,Avx2,Avx512} (frame/block_tiers.h).
Status CopyBytesOnTier(const uint8_t* s, uint8_t* d, size_t count);
Status MoveBytesOnTier(const uint8_t* s, uint8_t* d, size_t count);
Status ZeroBytesOnTier(uint8_t* d, size_t count);
}
