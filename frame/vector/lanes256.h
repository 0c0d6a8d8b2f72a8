// The 256-bit part of the vector layer, for files built with the AVX2 tier's flags:
// loads, byte and 16-bit lane-match masks, and the first hit among four vectors. Internal
// linkage throughout (see lanes128.h). Covered by the tier tests of each family.
#pragma once

#ifndef __AVX2__
#error "lanes256.h belongs to files built with the AVX2 tier's flags"
#endif

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

static inline __m256i Load32(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

// Value replicated into every lane of the element's width.
static inline __m256i Splat32(uint8_t v) {
    return _mm256_set1_epi8(char(v));
}
static inline __m256i Splat32(uint16_t v) {
    return _mm256_set1_epi16(short(v));
}

// All-ones lanes where the elements are equal.
static inline __m256i Equal32(__m256i a, __m256i b, uint8_t) {
    return _mm256_cmpeq_epi8(a, b);
}
static inline __m256i Equal32(__m256i a, __m256i b, uint16_t) {
    return _mm256_cmpeq_epi16(a, b);
}

// One bit per byte (two per 16-bit lane).
static inline uint32_t Bits32(__m256i v) {
    return uint32_t(_mm256_movemask_epi8(v));
}

// Four comparison results covering 128 bytes: the byte offset of the first set lane,
// or -1 when none is set.
static inline int32_t FirstOfFour32(__m256i c0, __m256i c1, __m256i c2, __m256i c3) {
    __m256i any = _mm256_or_si256(_mm256_or_si256(c0, c1), _mm256_or_si256(c2, c3));
    if (_mm256_testz_si256(any, any)) return -1;
    uint64_t lo = uint64_t(Bits32(c0)) | (uint64_t(Bits32(c1)) << 32);
    if (lo != 0) return __builtin_ctzll(lo);
    uint64_t hi = uint64_t(Bits32(c2)) | (uint64_t(Bits32(c3)) << 32);
    return 64 + __builtin_ctzll(hi);
}

// The same from the end: the byte offset of the last set lane, or -1.
static inline int32_t LastOfFour32(__m256i c0, __m256i c1, __m256i c2, __m256i c3) {
    __m256i any = _mm256_or_si256(_mm256_or_si256(c0, c1), _mm256_or_si256(c2, c3));
    if (_mm256_testz_si256(any, any)) return -1;
    uint64_t hi = uint64_t(Bits32(c2)) | (uint64_t(Bits32(c3)) << 32);
    if (hi != 0) return 64 + 63 - __builtin_clzll(hi);
    uint64_t lo = uint64_t(Bits32(c0)) | (uint64_t(Bits32(c1)) << 32);
    return 63 - __builtin_clzll(lo);
}
