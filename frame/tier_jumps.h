// The tier dispatchers of frame/tier_jumps.S: each asks the core layer for the tier once
// and jumps into that tier's kernel with its arguments untouched (the kernels named
// beside each, declared in their families' tier headers). Tested through the exports by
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
// {Copy,Move,Zero}Bytes{Base,Avx2,Avx512} (frame/block_tiers.h).
Status CopyBytesOnTier(const uint8_t* s, uint8_t* d, size_t count);
Status MoveBytesOnTier(const uint8_t* s, uint8_t* d, size_t count);
Status ZeroBytesOnTier(uint8_t* d, size_t count);
}
