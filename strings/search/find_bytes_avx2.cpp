// AVX2 byte substring search: 32 start positions per step, filtered by the pattern's
// first and last bytes compared at their offsets; the candidates of a step are confirmed
// lowest first (backwards: highest first). The last step overlaps positions already
// looked at instead of reading past the string. Interface in search_tiers.h; tested by
// tests/search/find_bytes_test.cpp on every tier.
#include <string.h>

#include "frame/vector/lanes256.h"
#include "strings/search/search_tiers.h"

namespace {

// True when the n bytes at a and b agree; overlapping pieces, nothing outside is read.
inline bool SameBytesWide(const uint8_t* a, const uint8_t* b, int32_t n) {
    if (n >= 32) {
        int32_t i = 0;
        for (; n - i > 32; i += 32)
            if (Bits32(_mm256_cmpeq_epi8(Load32(a + i), Load32(b + i))) != ~0u) return false;
        return Bits32(_mm256_cmpeq_epi8(Load32(a + n - 32), Load32(b + n - 32))) == ~0u;
    }
    if (n >= 16) {
        __m128i x = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
        __m128i y = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + n - 16)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n - 16)));
        return _mm_movemask_epi8(_mm_and_si128(x, y)) == 0xFFFF;
    }
    if (n >= 8) {
        uint64_t x0, y0, x1, y1;
        memcpy(&x0, a, 8), memcpy(&y0, b, 8), memcpy(&x1, a + n - 8, 8), memcpy(&y1, b + n - 8, 8);
        return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    }
    if (n >= 4) {
        uint32_t x0, y0, x1, y1;
        memcpy(&x0, a, 4), memcpy(&y0, b, 4), memcpy(&x1, a + n - 4, 4), memcpy(&y1, b + n - 4, 4);
        return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    }
    for (int32_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Bit k: start position at + k has the pattern's first and last bytes.
inline uint32_t Candidates(const uint8_t* s, int32_t at, int32_t plen, __m256i first,
                           __m256i last) {
    __m256i f = _mm256_cmpeq_epi8(Load32(s + at), first);
    __m256i l = _mm256_cmpeq_epi8(Load32(s + at + plen - 1), last);
    return Bits32(_mm256_and_si256(f, l));
}

// The bytes between the first and the last agree too.
inline bool Confirmed(const uint8_t* s, int32_t pos, const uint8_t* p, int32_t plen) {
    return SameBytesWide(s + pos + 1, p + 1, plen - 2);
}

}  // namespace

int32_t FindBytesAvx2(const uint8_t* s, int32_t len, const uint8_t* p, int32_t plen) {
    const int32_t n = len - plen + 1;  // start positions, at least 32
    const __m256i first = Splat32(p[0]), last = Splat32(p[plen - 1]);
    int32_t at = 0;
    for (;; at += 32) {
        uint32_t m;
        if (n - at >= 32) {
            m = Candidates(s, at, plen, first, last);
        } else {
            if (at == n) return -1;
            // The last 32 positions; those below `at` were looked at already.
            const int32_t top = n - 32;
            m = Candidates(s, top, plen, first, last) & (~0u << (at - top));
            at = top;
        }
        for (; m != 0; m &= m - 1) {
            const int32_t pos = at + __builtin_ctz(m);
            if (Confirmed(s, pos, p, plen)) return pos;
        }
        if (at == n - 32) return -1;
    }
}

int32_t FindBytesRevAvx2(const uint8_t* s, int32_t len, const uint8_t* p, int32_t plen) {
    const int32_t n = len - plen + 1;
    const __m256i first = Splat32(p[0]), last = Splat32(p[plen - 1]);
    // Positions [0, end) are still to be looked at.
    for (int32_t end = n;;) {
        uint32_t m;
        int32_t at;
        if (end >= 32) {
            at = end - 32;
            m = Candidates(s, at, plen, first, last);
        } else {
            if (end == 0) return -1;
            at = 0;
            m = Candidates(s, 0, plen, first, last) & ((1u << end) - 1);
        }
        while (m != 0) {
            const int32_t bit = 31 - __builtin_clz(m);
            if (Confirmed(s, at + bit, p, plen)) return at + bit;
            m &= ~(1u << bit);
        }
        if (at == 0) return -1;
        end = at;
    }
}
