// First-difference kernels of the wide tiers for the exact and the Latin caseless
// comparisons (compare_avx2.cpp, compare_avx512.cpp), chosen per call by compare.cpp and
// compare_caseless.cpp. Each returns the index of the first element where the two strings
// differ (Folded: where their Latin-folded elements differ), or n when there is none.
// The AVX2 kernels need n * element size >= 32. Tested by tests/compare/ on every tier.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frame/core_bridge.h"

size_t FirstDifferentBytesAvx2(const uint8_t* a, const uint8_t* b, size_t n);
size_t FirstDifferentUnitsAvx2(const uint16_t* a, const uint16_t* b, size_t n);
size_t FirstFoldedBytesAvx2(const uint8_t* a, const uint8_t* b, size_t n);
size_t FirstFoldedUnitsAvx2(const uint16_t* a, const uint16_t* b, size_t n);

size_t FirstDifferentBytesAvx512(const uint8_t* a, const uint8_t* b, size_t n);
size_t FirstDifferentUnitsAvx512(const uint16_t* a, const uint16_t* b, size_t n);
size_t FirstFoldedBytesAvx512(const uint8_t* a, const uint8_t* b, size_t n);
size_t FirstFoldedUnitsAvx512(const uint16_t* a, const uint16_t* b, size_t n);

// Strings of at least this many bytes ask for the tier.
constexpr size_t kCompareTierFromBytes = 32;

// The tier for comparing `bytes` bytes: the baseline below the threshold, without
// asking the core layer.
static inline VectorTier CompareTier(size_t bytes) {
    return bytes >= kCompareTierFromBytes ? ChooseTier() : TierBase;
}

template <typename T>
using FirstDifferenceFn = size_t (*)(const T*, const T*, size_t);

// The kernel of a wide tier (tier is TierAvx2 or TierAvx512).
template <typename T>
static inline size_t FirstDifferenceOn(VectorTier tier, const T* a, const T* b, size_t n,
                                       FirstDifferenceFn<T> avx2, FirstDifferenceFn<T> avx512) {
    return tier == TierAvx512 ? avx512(a, b, n) : avx2(a, b, n);
}
