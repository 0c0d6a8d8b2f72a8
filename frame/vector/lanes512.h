// The 512-bit part of the vector layer, for files built with the AVX-512 tier's flags
// (F, BW, VL): loads, masked loads that touch no byte outside their mask (so short runs
// and tails are read without crossing into a neighbouring page), and lane-match masks.
// Internal linkage throughout (see lanes128.h). Covered by the tier tests of each family.
#pragma once

#if !defined(__AVX512BW__) || !defined(__AVX512VL__)
#error "lanes512.h belongs to files built with the AVX-512 tier's flags"
#endif

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

static inline __m512i Load64(const void* p) {
    return _mm512_loadu_si512(p);
}

// The first n bytes (0..64) at p, zero above; bytes past n are not accessed.
static inline __m512i LoadFirst64(const void* p, uint32_t n) {
    const __mmask64 k = n >= 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1;
    return _mm512_maskz_loadu_epi8(k, p);
}

// Mask of the lowest n bits, n 0..64.
static inline uint64_t LowBits64(uint32_t n) {
    return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
}

static inline __m512i Splat64(uint8_t v) {
    return _mm512_set1_epi8(char(v));
}
static inline __m512i Splat64(uint16_t v) {
    return _mm512_set1_epi16(short(v));
}

// A 32-lane mask as a 64-bit word. The value passes through a 32-bit register on
// purpose: left to itself, GCC 12 may fold the widening into a 4-byte kmovd spill and
// later read the whole 8-byte slot, upper half unwritten.
static inline uint64_t WideMask(__mmask32 k) {
    uint32_t v = _cvtmask32_u32(k);
    __asm__("" : "+r"(v));
    return v;
}

// One bit per element where a and b are equal (64 bytes or 32 units).
static inline uint64_t EqualBits64(__m512i a, __m512i b, uint8_t) {
    return _mm512_cmpeq_epi8_mask(a, b);
}
static inline uint64_t EqualBits64(__m512i a, __m512i b, uint16_t) {
    return WideMask(_mm512_cmpeq_epi16_mask(a, b));
}
