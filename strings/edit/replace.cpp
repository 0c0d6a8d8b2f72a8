// Element replacement: kvosReplaceC_8u and kvosReplaceC_16u, with 16-byte vector kernels
// (compare with the replicated old value, blend in the new one) and plain tails; the
// destination may be the source itself. Tested by tests/edit/replace_test.cpp.
#include <immintrin.h>
#include <string.h>

#include "frame/impl.h"

namespace {

inline __m128i Load16(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
inline void Store16(void* p, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

// The compare sets matching bytes to 0xFF and the others to 0, and the blend takes newv wherever a
// mask byte has its top bit set.
inline __m128i ReplaceBytes16(__m128i v, __m128i oldv, __m128i newv) {
    return _mm_blendv_epi8(v, newv, _mm_cmpeq_epi8(v, oldv));
}
// The compare works on whole units, so both mask bytes of a lane agree and the byte blend never
// mixes halves: a unit equal to oldv in one byte only is kept.
inline __m128i ReplaceUnits8(__m128i v, __m128i oldv, __m128i newv) {
    return _mm_blendv_epi8(v, newv, _mm_cmpeq_epi16(v, oldv));
}

// Aligning uses up at most 15 bytes, so from 79 on at least 64 remain and the block loop runs at
// least once.
constexpr int32_t kByteBlockThreshold = 79;

// Requires len >= 0, which the export checks, because the length becomes unsigned here.
void ReplaceBytes(const uint8_t* s, uint8_t* d, int32_t len, uint8_t oldVal, uint8_t newVal) {
    const __m128i oldv = _mm_set1_epi8(char(oldVal));
    const __m128i newv = _mm_set1_epi8(char(newVal));
    size_t n = size_t(len);
    if (len >= kByteBlockThreshold) {
        size_t misalign = reinterpret_cast<uintptr_t>(d) & 15;
        if (misalign != 0) {
            // The bytes of this vector past the boundary are done again below, which
            // gives the same result, in place too.
            Store16(d, ReplaceBytes16(Load16(s), oldv, newv));
            // With d 5 bytes past a boundary, step is 11 and bytes 11 to 15 are processed twice.
            // In place, the second pass finds oldVal there only if newVal equals it.
            size_t step = 16 - misalign;
            s += step;
            d += step;
            n -= step;
        }
        // d is now on a 16-byte boundary, as the aligned store requires; s may not be, hence the
        // unaligned loads.
        for (; n >= 64; n -= 64, s += 64, d += 64) {
            __m128i v[4];
            for (int k = 0; k < 4; ++k) v[k] = ReplaceBytes16(Load16(s + 16 * k), oldv, newv);
            for (int k = 0; k < 4; ++k)
                _mm_store_si128(reinterpret_cast<__m128i*>(d + 16 * k), v[k]);
        }
    }
    // Each smaller step runs at most once, so the byte loop can get more than 7 bytes: a length of
    // 78 goes to 46, 30, then 22.
    if (n >= 32) {
        __m128i a = ReplaceBytes16(Load16(s), oldv, newv);
        __m128i b = ReplaceBytes16(Load16(s + 16), oldv, newv);
        Store16(d, a);
        Store16(d + 16, b);
        s += 32;
        d += 32;
        n -= 32;
    }
    if (n >= 16) {
        Store16(d, ReplaceBytes16(Load16(s), oldv, newv));
        s += 16;
        d += 16;
        n -= 16;
    }
    // The load zeroes the upper eight lanes, which match when oldVal is 0, but only the low eight
    // bytes are stored.
    if (n >= 8) {
        __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), ReplaceBytes16(v, oldv, newv));
        s += 8;
        d += 8;
        n -= 8;
    }
    for (size_t i = 0; i < n; ++i) d[i] = s[i] == oldVal ? newVal : s[i];
}

// Units through memcpy: the plain path also serves odd addresses.
inline uint16_t LoadUnit(const uint16_t* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
inline void StoreUnit(uint16_t* p, uint16_t v) {
    memcpy(p, &v, 2);
}

void ReplaceUnits(const uint16_t* s, uint16_t* d, int32_t len, uint16_t oldVal, uint16_t newVal) {
    size_t n = size_t(len);
    uintptr_t from = reinterpret_cast<uintptr_t>(s);
    uintptr_t to = reinterpret_cast<uintptr_t>(d);
    // The first store writes eight units unconditionally, hence n >= 8. Both addresses must be
    // even, since whole-unit steps from an odd one never reach a 16-byte boundary.
    if (n >= 8 && (to & 1) == 0 && ((to - from) & 1) == 0) {
        const __m128i oldv = _mm_set1_epi16(short(oldVal));
        const __m128i newv = _mm_set1_epi16(short(newVal));
        Store16(d, ReplaceUnits8(Load16(s), oldv, newv));
        // If to ends in 6, step is 10 / 2 = 5 units. The outer mask turns 16 into 0 for an aligned
        // d, whose first vector is then simply redone.
        size_t step = ((16 - (to & 15)) & 15) / 2;
        s += step;
        d += step;
        n -= step;
        // s is aligned here only if it shared d's offset within 16 bytes.
        if ((reinterpret_cast<uintptr_t>(s) & 15) == 0) {
            for (; n >= 8; n -= 8, s += 8, d += 8) {
                __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(s));
                _mm_store_si128(reinterpret_cast<__m128i*>(d), ReplaceUnits8(v, oldv, newv));
            }
        } else {
            for (; n >= 8; n -= 8, s += 8, d += 8)
                _mm_store_si128(reinterpret_cast<__m128i*>(d),
                                ReplaceUnits8(Load16(s), oldv, newv));
        }
    }
    // Handles up to 7 units after the vector loops, or the whole string when they were skipped.
    for (size_t i = 0; i < n; ++i) {
        uint16_t v = LoadUnit(s + i);
        StoreUnit(d + i, v == oldVal ? newVal : v);
    }
}

}  // namespace

// Pointers are checked before the length, so a null pointer is an error even for len 0.
extern "C" Status Impl_kvosReplaceC_8u(const uint8_t* src, uint8_t* dst, int32_t len,
                                       uint8_t oldVal, uint8_t newVal) {
    if (src == nullptr || dst == nullptr) return StatusNullPointer;
    if (len < 0) return StatusNegativeLength;
    ReplaceBytes(src, dst, len, oldVal, newVal);
    return StatusOk;
}

extern "C" Status Impl_kvosReplaceC_16u(const uint16_t* src, uint16_t* dst, int32_t len,
                                        uint16_t oldVal, uint16_t newVal) {
    if (src == nullptr || dst == nullptr) return StatusNullPointer;
    if (len < 0) return StatusNegativeLength;
    ReplaceUnits(src, dst, len, oldVal, newVal);
    return StatusOk;
}
