// The 128-bit part of the library's vector layer: loads (unaligned, aligned, and the
// piece loads that read nothing past a short run), lane-match masks and bit scans. Every
// helper has internal linkage, so a file built for a wider tier never lends its copy to
// a baseline file. Used by the string families; covered by their tests.
#pragma once

#include <immintrin.h>
#include <stdint.h>
#include <string.h>

static inline __m128i Load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
static inline __m128i LoadAligned16(const uint8_t* p) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}

// Bit i set when byte i of the 16 (8, 4) at p equals the value in every lane of vv.
static inline uint32_t MatchMask16(const uint8_t* p, __m128i vv) {
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(Load16(p), vv)));
}
static inline uint32_t MatchMaskAligned16(const uint8_t* p, __m128i vv) {
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(LoadAligned16(p), vv)));
}
static inline uint32_t MatchMask8(const uint8_t* p, __m128i vv) {
    uint64_t w;
    memcpy(&w, p, 8);
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_cvtsi64_si128(int64_t(w)), vv))) & 0xFFu;
}
static inline uint32_t MatchMask4(const uint8_t* p, __m128i vv) {
    uint32_t w;
    memcpy(&w, p, 4);
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_cvtsi32_si128(int32_t(w)), vv))) & 0xFu;
}

// Lowest / highest set bit of a nonzero mask.
static inline int32_t Lowest(uint32_t mask) {
    return __builtin_ctz(mask);
}
static inline int32_t Highest(uint32_t mask) {
    return 31 - __builtin_clz(mask);
}

// Unit i of the UTF-16 string at b. Units may sit at odd addresses, so they are read
// through memcpy.
static inline uint16_t UnitAt(const uint8_t* b, int32_t i) {
    uint16_t u;
    memcpy(&u, b + 2 * size_t(i), 2);
    return u;
}

// The first `bytes` bytes (0..16) at src in the low lanes, zero above; the run is read
// in pieces of 8, 4, 2 and 1 bytes, so nothing after it is read.
static inline __m128i LoadPieces(const void* src, int32_t bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(src);
    if (bytes >= 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    uint64_t lo = 0;
    uint64_t tail = 0;
    int shift = 0;
    if (bytes & 8) {
        memcpy(&lo, p, 8);
        p += 8;
    }
    if (bytes & 4) {
        uint32_t d;
        memcpy(&d, p, 4);
        tail = d;
        shift = 32;
        p += 4;
    }
    if (bytes & 2) {
        uint16_t w;
        memcpy(&w, p, 2);
        tail |= uint64_t(w) << shift;
        shift += 16;
        p += 2;
    }
    if (bytes & 1) tail |= uint64_t(*p) << shift;
    if (bytes & 8) return _mm_set_epi64x(int64_t(tail), int64_t(lo));
    return _mm_set_epi64x(0, int64_t(tail));
}
