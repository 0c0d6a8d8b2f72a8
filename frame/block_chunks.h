// Chunk helpers shared by the block copy, move and fill routines: fixed-size unaligned
// moves, the block step of vector loads then aligned stores, the small-count copy and fill
// by the bits of the count, and the forward copy by repeated string moves. Internal to
// frame/block_*.cpp; tested by tests/frame/block_test.cpp.
#pragma once

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "frame/block_cache.h"
#include "frame/block_string.h"

// Counts from which the block routines change method.
constexpr size_t kBlockLoopBytes = 256;       // aligned block loops
constexpr size_t kBackwardCopyBytes = 16384;  // backward 64-byte copy / fill
constexpr size_t kStringMoveBytes = 32768;    // repeated string moves / backward fill

inline void Copy32(const uint8_t* s, uint8_t* d) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
}

inline void Copy16(const uint8_t* s, uint8_t* d) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
}

// Vector loads (aligned when kAligned) and aligned stores of one width, 16 or 32 bytes.
template <size_t kWidth>
struct VectorOf;
template <>
struct VectorOf<16> {
    typedef __m128i Type;
};
template <>
struct VectorOf<32> {
    typedef __m256i Type;
};

template <bool kAligned>
inline void LoadVector(const uint8_t* p, __m128i& v) {
    const __m128i* q = reinterpret_cast<const __m128i*>(p);
    v = kAligned ? _mm_load_si128(q) : _mm_loadu_si128(q);
}
template <bool kAligned>
inline void LoadVector(const uint8_t* p, __m256i& v) {
    const __m256i* q = reinterpret_cast<const __m256i*>(p);
    v = kAligned ? _mm256_load_si256(q) : _mm256_loadu_si256(q);
}
inline void StoreVectorAligned(uint8_t* p, __m128i v) {
    _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
}
inline void StoreVectorAligned(uint8_t* p, __m256i v) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
}

// One block of kVectors vectors of kWidth bytes: all are loaded from s (aligned when
// kAlignedLoads) before any is stored at d, which is on a kWidth-byte boundary. The
// loops are unrolled so that the vectors stay in registers; as plain loops GCC kept
// them in a stack array and copied it out.
template <size_t kWidth, int kVectors, bool kAlignedLoads>
inline void MoveBlock(const uint8_t* s, uint8_t* d) {
    typename VectorOf<kWidth>::Type v[kVectors];
#pragma GCC unroll 8
    for (int k = 0; k < kVectors; ++k) LoadVector<kAlignedLoads>(s + kWidth * k, v[k]);
#pragma GCC unroll 8
    for (int k = 0; k < kVectors; ++k) StoreVectorAligned(d + kWidth * k, v[k]);
}

// Each move loads all its bytes before it stores any, so that a chunk is safe also
// when source and destination overlap.
template <size_t N>
inline void CopyScalar(const uint8_t* s, uint8_t* d) {
    uint8_t tmp[N];
    memcpy(tmp, s, N);
    memcpy(d, tmp, N);
}

// The small-count chains below take each chunk whose bit is set in the count, largest
// first, each chunk loaded before it is stored. They branch once per nibble of the count
// into straight-line code for that nibble's chunks (a jump table), rather than once per
// bit, so that a short call takes two branches whatever its count.
// Every case of a switch on a nibble, 0 to 15 (the switches mark any other value unreachable).
#define KVO_NIBBLE_CASES(F) \
    F(0) F(1) F(2) F(3) F(4) F(5) F(6) F(7) F(8) F(9) F(10) F(11) F(12) F(13) F(14) F(15)

// The chunks of 8, 4, 2 and 1 bytes named by the bits of kLow, from s and d forwards.
template <unsigned kLow>
__attribute__((always_inline)) inline void CopyLowChunks(const uint8_t* s, uint8_t* d) {
    constexpr size_t o8 = 0, o4 = o8 + (kLow & 8), o2 = o4 + (kLow & 4), o1 = o2 + (kLow & 2);
    if (kLow & 8) CopyScalar<8>(s + o8, d + o8);
    if (kLow & 4) CopyScalar<4>(s + o4, d + o4);
    if (kLow & 2) CopyScalar<2>(s + o2, d + o2);
    if (kLow & 1) d[o1] = s[o1];
}

// The chunks of 128, 64, 32 and 16 bytes named by the bits of kHigh (bit 3: 128 bytes),
// from s and d forwards.
template <unsigned kHigh>
__attribute__((always_inline)) inline void CopyHighChunks(const uint8_t* s, uint8_t* d) {
    constexpr size_t o128 = 0, o64 = o128 + 16 * (kHigh & 8), o32 = o64 + 16 * (kHigh & 4),
                     o16 = o32 + 16 * (kHigh & 2);
    if (kHigh & 8) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + o128));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + o128 + 32));
        __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + o128 + 64));
        __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + o128 + 96));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + o128), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + o128 + 32), b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + o128 + 64), c);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + o128 + 96), e);
    }
    if (kHigh & 4) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + o64));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + o64 + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + o64), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + o64 + 32), b);
    }
    if (kHigh & 2) Copy32(s + o32, d + o32);
    if (kHigh & 1) Copy16(s + o16, d + o16);
}

// count < 16: chunks of 8, 4, 2 and 1 bytes by the bits of the count, forwards.
__attribute__((always_inline)) inline void CopyBelow16(const uint8_t* s, uint8_t* d, size_t count) {
    switch (unsigned(count) & 15) {
#define KVO_LOW_CASE(k)         \
    case k:                     \
        CopyLowChunks<k>(s, d); \
        break;
        KVO_NIBBLE_CASES(KVO_LOW_CASE)
#undef KVO_LOW_CASE
        default:
            __builtin_unreachable();
    }
}

// count < 8: chunks of 4, 2 and 1 bytes by the bits of the count, forwards.
inline void CopyBelow8(const uint8_t* s, uint8_t* d, size_t count) {
    CopyBelow16(s, d, count & 7);
}

// count < 256: chunks of 128, 64, 32 and 16 bytes by the bits of the count, then the
// rest as in CopyBelow16; from the start forwards, unaligned.
__attribute__((always_inline)) inline void CopySmall(const uint8_t* s, uint8_t* d, size_t count) {
    switch ((unsigned(count) >> 4) & 15) {
        // Counts of whole 16-byte chunks (the usual sizes) return from their case, without a
        // second branch or a jump to a shared tail.
#define KVO_HIGH_CASE(k)                                    \
    case k:                                                 \
        CopyHighChunks<k>(s, d);                            \
        if (__builtin_expect((count & 15) == 0, 1)) return; \
        break;
        KVO_NIBBLE_CASES(KVO_HIGH_CASE)
#undef KVO_HIGH_CASE
        default:
            __builtin_unreachable();
    }
    const size_t done = count & 0xF0;
    CopyBelow16(s + done, d + done, count);
}

// count < 64: chunks of 32, 16, 8, 4, 2 and 1 bytes by the bits of the count, as in
// CopySmall.
__attribute__((always_inline)) inline void CopyBelow64(const uint8_t* s, uint8_t* d, size_t count) {
    CopySmall(s, d, count & 63);
}

// Zeros over the chunks of 128, 64, 32, 16, 8, 4, 2 and 1 bytes named by the bits of
// kChunks (bit 7: 128 bytes), forwards from d.
template <unsigned kChunks>
__attribute__((always_inline)) inline void ZeroChunks(uint8_t* d, __m256i z) {
    size_t o = 0;
    if (kChunks & 128) {
        for (int k = 0; k < 4; ++k)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + o + 32 * k), z);
        o += 128;
    }
    if (kChunks & 64) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + o), z);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + o + 32), z);
        o += 64;
    }
    if (kChunks & 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + o), z);
        o += 32;
    }
    if (kChunks & 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + o), _mm256_castsi256_si128(z));
        o += 16;
    }
    const uint64_t zero = 0;
    if (kChunks & 8) {
        memcpy(d + o, &zero, 8);
        o += 8;
    }
    if (kChunks & 4) {
        memcpy(d + o, &zero, 4);
        o += 4;
    }
    if (kChunks & 2) {
        memcpy(d + o, &zero, 2);
        o += 2;
    }
    if (kChunks & 1) d[o] = 0;
}

// count < 256: zero chunks of 128, 64, 32, 16, 8, 4, 2 and 1 bytes by the bits of the
// count, largest first, unaligned; one branch per nibble as in CopySmall.
__attribute__((always_inline)) inline void ZeroSmall(uint8_t* d, size_t count) {
    const __m256i z = _mm256_setzero_si256();
    switch ((unsigned(count) >> 4) & 15) {
#define KVO_ZERO_HIGH_CASE(k)                               \
    case k:                                                 \
        ZeroChunks<16 * k>(d, z);                           \
        if (__builtin_expect((count & 15) == 0, 1)) return; \
        break;
        KVO_NIBBLE_CASES(KVO_ZERO_HIGH_CASE)
#undef KVO_ZERO_HIGH_CASE
        default:
            __builtin_unreachable();
    }
    d += count & 0xF0;
    switch (unsigned(count) & 15) {
#define KVO_ZERO_LOW_CASE(k) \
    case k:                  \
        ZeroChunks<k>(d, z); \
        break;
        KVO_NIBBLE_CASES(KVO_ZERO_LOW_CASE)
#undef KVO_ZERO_LOW_CASE
        default:
            __builtin_unreachable();
    }
}

// Forward copy by repeated string moves in the widest unit (8, 4, 2 or 1 bytes) in which
// source and destination agree: single moves of 1, 2 and 4 bytes by the destination's low
// bits first, the bulk in that unit, then 4-, 2- and 1-byte moves for the rest. Correct
// also for overlapping blocks when the source does not lie before the destination.
// count must be at least 8.
inline void CopyByStringMoves(const uint8_t* s, uint8_t* d, size_t count) {
    uintptr_t agree = (reinterpret_cast<uintptr_t>(s) ^ reinterpret_cast<uintptr_t>(d)) & 7;
    size_t unit = agree == 0 ? 8 : (agree & 3) == 0 ? 4 : (agree & 1) == 0 ? 2 : 1;
    if (unit >= 2 && (reinterpret_cast<uintptr_t>(d) & 1)) {
        *d++ = *s++;
        --count;
    }
    if (unit >= 4 && (reinterpret_cast<uintptr_t>(d) & 2)) {
        CopyScalar<2>(s, d);
        s += 2;
        d += 2;
        count -= 2;
    }
    if (unit >= 8 && (reinterpret_cast<uintptr_t>(d) & 4)) {
        CopyScalar<4>(s, d);
        s += 4;
        d += 4;
        count -= 4;
    }
    size_t bulk = count / unit;
    count -= bulk * unit;
    switch (unit) {
        case 8:
            KVO_STRING_MOVE("movsq", s, d, bulk);
            break;
        case 4:
            KVO_STRING_MOVE("movsl", s, d, bulk);
            break;
        case 2:
            KVO_STRING_MOVE("movsw", s, d, bulk);
            break;
        default:
            KVO_STRING_MOVE("movsb", s, d, bulk);
            break;
    }
    CopyBelow8(s, d, count);
}
