// Loads of short element runs into a vector without touching any byte past the run:
// used by the set searches (strings/charset) and the set trims (strings/trim) for
// partial sets and string tails. Covered through tests/charset and tests/trim.
#pragma once

#include <immintrin.h>
#include <stdint.h>
#include <string.h>

// The first `bytes` bytes (0..16) at src in the low lanes, zero above; the run is read
// in pieces of 8, 4, 2 and 1 bytes, so nothing after it is read.
inline __m128i LoadPieces(const void* src, int32_t bytes) {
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
