// The three 32-bit string hashes in byte and UTF-16 form: shift-and-xor, the
// multiply-by-31 polynomial and the multiply-by-33-xor hash that stops at a zero.
// On the wide tiers the polynomial and the 16-bit shift-and-xor hash take the forms of
// hash_avx2.cpp from 64 elements on. External interface: the six kvosHash* exports;
// tested by tests/hash/hash_test.cpp.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "frame/core_bridge.h"
#include "frame/impl.h"
#include "frame/vector/elements.h"
#include "strings/hash/hash_tiers.h"

namespace {

// ---- Shift-and-xor hash: h = (h << 1) ^ x for each element ----
//
// Unrolled, h(b[0..n)) = XOR of b[i] << (n - 1 - i). Within a block the first element
// gets the largest shift, so two halves of a block combine as (h(first) << half) ^
// h(second). On little-endian words the earlier byte sits in the low half of each
// lane, which is the half shifted further.

// Combines the elements of each 64-bit lane of v: on return each lane holds the hash of
// its eight bytes in its low 32 bits (only 15 bits can be set).
inline __m128i ShiftXorLanes64(__m128i v) {
    const __m128i low8 = _mm_set1_epi16(0x00FF);
    const __m128i low16 = _mm_set1_epi32(0x0000FFFF);
    const __m128i low32 = _mm_set_epi32(0, -1, 0, -1);
    // 16-bit lanes: (b0 << 1) ^ b1.
    v = _mm_xor_si128(_mm_slli_epi16(_mm_and_si128(v, low8), 1), _mm_srli_epi16(v, 8));
    // 32-bit lanes: (p0 << 2) ^ p1.
    v = _mm_xor_si128(_mm_slli_epi32(_mm_and_si128(v, low16), 2), _mm_srli_epi32(v, 16));
    // 64-bit lanes: (q0 << 4) ^ q1.
    return _mm_xor_si128(_mm_slli_epi64(_mm_and_si128(v, low32), 4), _mm_srli_epi64(v, 32));
}

// Hash of the 16 bytes of v, as a 32-bit value (only 23 bits can be set).
inline uint32_t ShiftXorBlock16(__m128i v) {
    v = ShiftXorLanes64(v);
    // The two 64-bit halves: (r0 << 8) ^ r1.
    uint32_t r0 = uint32_t(_mm_cvtsi128_si32(v));
    uint32_t r1 = uint32_t(_mm_extract_epi32(v, 2));
    return (r0 << 8) ^ r1;
}

// Hash of the last 32 bytes at p: both 16-byte blocks are reduced side by side, their
// 64-bit partial results interleaved into one vector and combined there.
inline uint32_t ShiftXorLast32(const uint8_t* p) {
    __m128i a = ShiftXorLanes64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    __m128i b = ShiftXorLanes64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
    // a = [a0, a1], b = [b0, b1] (eight bytes each) -> lo = [a0, b0], hi = [a1, b1].
    __m128i lo = _mm_unpacklo_epi64(a, b);
    __m128i hi = _mm_unpackhi_epi64(a, b);
    __m128i s = _mm_xor_si128(_mm_slli_epi64(lo, 8), hi);  // [h(a), h(b)], 23 bits each
    uint32_t ha = uint32_t(_mm_cvtsi128_si32(s));
    uint32_t hb = uint32_t(_mm_extract_epi32(s, 2));
    return (ha << 16) ^ hb;
}

inline uint32_t ShiftXor8(const uint8_t* p) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    x = ((x & 0x00FF00FF00FF00FFull) << 1) ^ ((x >> 8) & 0x00FF00FF00FF00FFull);
    x = ((x & 0x0000FFFF0000FFFFull) << 2) ^ ((x >> 16) & 0x0000FFFF0000FFFFull);
    return uint32_t(((x & 0xFFFFFFFFull) << 4) ^ (x >> 32));
}

inline uint32_t ShiftXor4(const uint8_t* p) {
    uint32_t x;
    std::memcpy(&x, p, 4);
    x = ((x & 0x00FF00FFu) << 1) ^ ((x >> 8) & 0x00FF00FFu);
    return ((x & 0xFFFFu) << 2) ^ (x >> 16);
}

uint32_t ShiftXorHashBytes(const uint8_t* src, int32_t len) {
    // Bytes more than 31 places before the end are shifted out of the 32-bit value.
    if (len >= 32) return ShiftXorLast32(src + (len - 32));
    // Shorter strings: one chunk per set bit of the length, the smallest chunk first.
    uint32_t h = 0;
    const uint8_t* p = src;
    if (len & 1) {
        h = p[0];
        p += 1;
    }
    if (len & 2) {
        h = (h << 2) ^ (uint32_t(p[0]) << 1) ^ p[1];
        p += 2;
    }
    if (len & 4) {
        h = (h << 4) ^ ShiftXor4(p);
        p += 4;
    }
    if (len & 8) {
        h = (h << 8) ^ ShiftXor8(p);
        p += 8;
    }
    if (len & 16) {
        h = (h << 16) ^ ShiftXorBlock16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    return h;
}

uint32_t ShiftXorHashUnits(const uint16_t* src, int32_t len) {
    uint32_t h = 0;
    int32_t i = 0;
    for (; len - i >= 9; i += 9) {
        const uint16_t* p = src + i;
        uint32_t x = 0;
        for (int k = 0; k < 9; ++k) x ^= uint32_t(ElementAt(p, k)) << (8 - k);
        h = (h << 9) ^ x;
    }
    for (; i < len; ++i) h = (h << 1) ^ ElementAt(src, i);
    return h;
}

// ---- Polynomial hash: h = h * 31 + x, two elements per step ----
template <typename T>
uint32_t PolynomialHash(const T* src, int32_t len) {
    uint32_t h = 0;
    int32_t i = 0;
    for (; len - i >= 2; i += 2)
        h = h * (31u * 31u) + uint32_t(ElementAt(src, i)) * 31u + ElementAt(src, i + 1);
    if (i < len) h = h * 31u + ElementAt(src, i);
    return h;
}

// ---- h = (h * 33) ^ x from 5381, up to the length or the first zero element ----
template <typename T>
uint32_t ZeroStopHash(const T* src, int32_t len) {
    uint32_t h = 5381;
    for (int32_t i = 0; i < len; ++i) {
        const T x = ElementAt(src, i);
        if (x == 0) break;
        h = (h * 33u) ^ x;
    }
    return h;
}

// The export body: argument checks, then the hash of src[0, len) into *hashVal.
template <typename T, uint32_t (*kHash)(const T*, int32_t)>
Status HashInto(const T* src, int32_t len, uint32_t* hashVal) {
    if (src == nullptr || hashVal == nullptr) return StatusNullPointer;
    if (len < 0) return StatusNegativeLength;
    *hashVal = kHash(src, len);
    return StatusOk;
}

// From kHashTierFrom elements on, the wide tiers' forms.
uint32_t ShiftXorHashUnitsTiered(const uint16_t* src, int32_t len) {
    if (len >= kHashTierFrom && ChooseTier() != TierBase) return ShiftXorHashUnitsLast32(src, len);
    return ShiftXorHashUnits(src, len);
}
template <typename T>
uint32_t PolynomialHashTiered(const T* src, int32_t len) {
    if (len >= kHashTierFrom && ChooseTier() != TierBase) return PolynomialHashAvx2(src, len);
    return PolynomialHash(src, len);
}

}  // namespace

extern "C" Status Impl_kvosHash_8u32u(const uint8_t* src, int32_t len, uint32_t* hashVal) {
    return HashInto<uint8_t, ShiftXorHashBytes>(src, len, hashVal);
}

extern "C" Status Impl_kvosHash_16u32u(const uint16_t* src, int32_t len, uint32_t* hashVal) {
    return HashInto<uint16_t, ShiftXorHashUnitsTiered>(src, len, hashVal);
}

extern "C" Status Impl_kvosHashSJ2_8u32u(const uint8_t* src, int32_t len, uint32_t* hashVal) {
    return HashInto<uint8_t, PolynomialHashTiered<uint8_t>>(src, len, hashVal);
}

extern "C" Status Impl_kvosHashSJ2_16u32u(const uint16_t* src, int32_t len, uint32_t* hashVal) {
    return HashInto<uint16_t, PolynomialHashTiered<uint16_t>>(src, len, hashVal);
}

extern "C" Status Impl_kvosHashMSCS_8u32u(const uint8_t* src, int32_t len, uint32_t* hashVal) {
    return HashInto<uint8_t, ZeroStopHash<uint8_t>>(src, len, hashVal);
}

extern "C" Status Impl_kvosHashMSCS_16u32u(const uint16_t* src, int32_t len, uint32_t* hashVal) {
    return HashInto<uint16_t, ZeroStopHash<uint16_t>>(src, len, hashVal);
}
