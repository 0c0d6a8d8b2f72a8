// Wide-tier kernels of the exact, equality and Latin caseless comparisons
// (compare_avx2.cpp, compare_avx512.cpp), chosen per call by compare.cpp and
// compare_caseless.cpp. Each kernel writes the export's result and returns StatusOk, so
// that an export ends in a jump to it. Tested by tests/compare/ on every tier.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frame/core_bridge.h"
#include "frame/impl.h"
#include "frame/vector/elements.h"

// What a kernel reports about two strings of n elements.
enum CompareKind : int32_t {
    CompareExact,  // first[i] - second[i] at the first difference, else 0
    CompareEqual,  // 1 when all elements agree, else 0
    CompareLatin,  // the same difference after folding A..Z to a..z
};

// Null pointers first, then a negative length.
template <typename T>
static inline Status CheckArguments(const T* a, const T* b, int32_t len, const int32_t* result) {
    if (a == nullptr || b == nullptr || result == nullptr) return StatusNullPointer;
    if (len < 0) return StatusNegativeLength;
    return StatusOk;
}

// A..Z to a..z, everything else kept.
static inline int32_t FoldLatin(uint32_t c) {
    return c - 65 <= 25 ? int32_t(c) + 32 : int32_t(c);
}

// The result of comparing a and b of n elements whose first difference is at i (n if
// none).
template <CompareKind K, typename T>
static inline int32_t CompareResult(const T* a, const T* b, size_t n, size_t i) {
    if (K == CompareEqual) return i == n ? 1 : 0;
    if (i == n) return 0;
    const uint32_t x = ElementAt(a, ptrdiff_t(i)), y = ElementAt(b, ptrdiff_t(i));
    return K == CompareLatin ? FoldLatin(x) - FoldLatin(y) : int32_t(x) - int32_t(y);
}

// Kernels for n * sizeof(T) >= 32; T is uint8_t or uint16_t.
template <CompareKind K, typename T>
Status CompareAvx2(const T* a, const T* b, size_t n, int32_t* result);
template <CompareKind K, typename T>
Status CompareAvx512(const T* a, const T* b, size_t n, int32_t* result);

// The wide kernels prefetch kPrefetchAhead bytes ahead in strings of kPrefetchFromBytes
// or more (prefetches never fault, wherever they point): it pays only where the
// second-level cache does not hold the strings, and below that costs time.
constexpr size_t kPrefetchFromBytes = 256 * 1024, kPrefetchAhead = 2048;

// Strings of at least this many bytes ask for the tier. Up to 64 bytes the exact
// comparisons' and the caseless byte comparison's baseline steps cost less
// than the feature query that a wide kernel needs; the caseless unit comparison gains
// from the wide kernel from 32 bytes on.
template <CompareKind K, typename T>
constexpr size_t kCompareTierFromBytes = K == CompareLatin && sizeof(T) == 2 ? 32 : 65;

// A baseline comparison: writes the result for n elements and returns StatusOk.
template <typename T>
using CompareKernel = Status (*)(const T* a, const T* b, size_t n, int32_t* result);

// The tier's kernel for strings long enough to ask, else the baseline's.
template <CompareKind K, typename T, CompareKernel<T> kBase>
__attribute__((noinline)) static Status CompareOnTier(const T* a, const T* b, size_t n,
                                                      int32_t* result) {
    switch (ChooseTier()) {
        case TierAvx512:
            return CompareAvx512<K>(a, b, n, result);
        case TierAvx2:
            return CompareAvx2<K>(a, b, n, result);
        case TierBase:
            break;
    }
    return kBase(a, b, n, result);
}

// The body of every Latin and exact comparison export: the argument checks, then the
// short kernel (short strings; inline where it is an inline function, else a jump) or a
// jump to the tier choice (CompareOnTier unless another is given), so that the short
// path saves no registers.
template <CompareKind K, typename T, CompareKernel<T> kBase, CompareKernel<T> kShort = kBase,
          CompareKernel<T> kOnTier = CompareOnTier<K, T, kBase>>
static inline Status CompareExport(const T* a, const T* b, int32_t len, int32_t* result) {
    if (a == nullptr || b == nullptr || result == nullptr) return StatusNullPointer;
    // A negative length reads as a large one here, so the short test also passes over it.
    const size_t n = uint32_t(len);
    if (n * sizeof(T) < kCompareTierFromBytes<K, T>) return kShort(a, b, n, result);
    if (len < 0) return StatusNegativeLength;
    return kOnTier(a, b, n, result);
}

// The byte kernels of the exact comparison, the equality and the caseless comparison on
// each tier, under C names for their dispatchers (CompareBytesOnTier, EqualBytesOnTier,
// LatinBytesOnTier, frame/tier_jumps.S).
extern "C" {
Status CompareBytesBase(const uint8_t* a, const uint8_t* b, size_t n, int32_t* result);
Status CompareBytesAvx2(const uint8_t* a, const uint8_t* b, size_t n, int32_t* result);
Status CompareBytesAvx512(const uint8_t* a, const uint8_t* b, size_t n, int32_t* result);
Status EqualBytesBase(const uint8_t* a, const uint8_t* b, size_t n, int32_t* result);
Status EqualBytesAvx2(const uint8_t* a, const uint8_t* b, size_t n, int32_t* result);
Status EqualBytesAvx512(const uint8_t* a, const uint8_t* b, size_t n, int32_t* result);
// The caseless byte comparison's, for LatinBytesOnTier (strings of 65 bytes or more).
Status LatinBytesBase(const uint8_t* a, const uint8_t* b, size_t n, int32_t* result);
Status LatinBytesAvx2(const uint8_t* a, const uint8_t* b, size_t n, int32_t* result);
Status LatinBytesAvx512(const uint8_t* a, const uint8_t* b, size_t n, int32_t* result);
}
