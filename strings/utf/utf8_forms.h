// UTF-8 sequence forms shared by both conversion directions: the shortest-form length
// of a value and the UTF-16 unit byte order. Internal to strings/utf/; tested through
// the conversion exports by tests/utf/utf_test.cpp.
#pragma once

#include <immintrin.h>

#include <cstdint>

// Number of bytes of the shortest UTF-8 form of value (at most 0x7FFFFFFF): one
// comparison against the limits of the 1- to 4-byte forms, whose mask of exceeded
// limits counts the bytes; the 5- and 6-byte limits are looked at only past all four.
inline uint32_t ShortestFormLength(uint32_t value) {
    const __m128i limits = _mm_setr_epi32(0x7F, 0x7FF, 0xFFFF, 0x1FFFFF);
    __m128i exceeded = _mm_cmpgt_epi32(_mm_set1_epi32(int32_t(value)), limits);
    uint32_t mask = uint32_t(_mm_movemask_ps(_mm_castsi128_ps(exceeded)));
    if (mask != 0xF) return 1 + uint32_t(__builtin_ctz(~mask));  // mask is 0, 1, 3 or 7
    return value <= 0x3FFFFFF ? 5 : 6;
}

// A UTF-16 unit in the requested byte order (swap: big-endian units).
inline uint16_t OrderUnit(uint32_t unit, bool swap) {
    uint16_t u = uint16_t(unit);
    return swap ? __builtin_bswap16(u) : u;
}
