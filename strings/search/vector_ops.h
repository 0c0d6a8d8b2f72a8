// Loads, lane-match masks and bit scans shared by the search kernels of this folder
// (find_char.cpp, find_bytes.cpp, find_units.cpp). Internal to strings/search/; covered
// by the tests in tests/search/.
#pragma once

#include <immintrin.h>
#include <stdint.h>
#include <string.h>

inline __m128i Load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m128i LoadAligned16(const uint8_t* p) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}

// Bit i set when byte i of the 16 (8, 4) at p equals the value in every lane of vv.
inline uint32_t MatchMask16(const uint8_t* p, __m128i vv) {
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(Load16(p), vv)));
}
inline uint32_t MatchMaskAligned16(const uint8_t* p, __m128i vv) {
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(LoadAligned16(p), vv)));
}
inline uint32_t MatchMask8(const uint8_t* p, __m128i vv) {
    uint64_t w;
    memcpy(&w, p, 8);
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_cvtsi64_si128(int64_t(w)), vv))) & 0xFFu;
}
inline uint32_t MatchMask4(const uint8_t* p, __m128i vv) {
    uint32_t w;
    memcpy(&w, p, 4);
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_cvtsi32_si128(int32_t(w)), vv))) & 0xFu;
}

// Lowest / highest set bit of a nonzero mask.
inline int32_t Lowest(uint32_t mask) {
    return __builtin_ctz(mask);
}
inline int32_t Highest(uint32_t mask) {
    return 31 - __builtin_clz(mask);
}

// Unit i of the UTF-16 string at b. Units may sit at odd addresses, so they are read
// through memcpy.
inline uint16_t UnitAt(const uint8_t* b, int32_t i) {
    uint16_t u;
    memcpy(&u, b + 2 * size_t(i), 2);
    return u;
}
