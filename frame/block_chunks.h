// Chunk helpers shared by the block copy, move and fill routines: fixed-size unaligned
// moves, the block step of vector loads then aligned stores, the small-count copy and fill
// by the bits of the count, and the forward copy by repeated string moves. Internal to
// frame/block_*.cpp; tested by tests/frame/block_test.cpp.
#pragma once

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "frame/block_string.h"
#include "kvocore.h"

// Counts from which the block routines change method.
constexpr size_t kBlockLoopBytes = 256;           // aligned block loops
constexpr size_t kBackwardCopyBytes = 16384;      // backward 64-byte copy / fill
constexpr size_t kStringMoveBytes = 32768;        // repeated string moves / backward fill
constexpr size_t kCacheAwareZeroBytes = 2097152;  // cache-size query, non-temporal stores

// True when count is above the largest cache the core layer reports; a failed query or a
// size below 1 gives false. Out of line, so that its callers keep no stack slot for it.
static __attribute__((noinline)) bool AboveCacheSize(size_t count) {
    int32_t cacheBytes = 0;
    return kvoGetMaxCacheSizeB(&cacheBytes) == 0 && cacheBytes >= 1 && count > size_t(cacheBytes);
}
// The same, with the size asked only for counts above 2 MiB.
static inline bool BeyondCache(size_t count) {
    return count > kCacheAwareZeroBytes && AboveCacheSize(count);
}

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

// count < 8: chunks of 4, 2 and 1 bytes by the bits of the count, from the start
// forwards.
inline void CopyBelow8(const uint8_t* s, uint8_t* d, size_t count) {
    if (count & 4) {
        CopyScalar<4>(s, d);
        s += 4;
        d += 4;
    }
    if (count & 2) {
        CopyScalar<2>(s, d);
        s += 2;
        d += 2;
    }
    if (count & 1) *d = *s;
}

// count < 64: chunks of 32, 16 and 8 bytes by the bits of the count, then the rest as
// in CopyBelow8; from the start forwards, unaligned.
inline void CopyBelow64(const uint8_t* s, uint8_t* d, size_t count) {
    if (count & 32) {
        Copy32(s, d);
        s += 32;
        d += 32;
    }
    if (count & 16) {
        Copy16(s, d);
        s += 16;
        d += 16;
    }
    if (count & 8) {
        CopyScalar<8>(s, d);
        s += 8;
        d += 8;
    }
    CopyBelow8(s, d, count);
}

// count < 256: chunks of 128 and 64 bytes by the bits of the count, then the rest as in
// CopyBelow64; from the start forwards, unaligned.
inline void CopySmall(const uint8_t* s, uint8_t* d, size_t count) {
    if (count & 128) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32));
        __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 64));
        __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 96));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 64), c);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 96), e);
        s += 128;
        d += 128;
    }
    if (count & 64) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), b);
        s += 64;
        d += 64;
    }
    CopyBelow64(s, d, count);
}

// count < 256: zero chunks of 128, 64, 32, 16, 8, 4, 2 and 1 bytes by the bits of the
// count, largest first, unaligned.
inline void ZeroSmall(uint8_t* d, size_t count) {
    const __m256i z = _mm256_setzero_si256();
    if (count & 128) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), z);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), z);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 64), z);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 96), z);
        d += 128;
    }
    if (count & 64) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), z);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), z);
        d += 64;
    }
    if (count & 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), z);
        d += 32;
    }
    if (count & 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_setzero_si128());
        d += 16;
    }
    if (count & 8) {
        uint64_t v = 0;
        memcpy(d, &v, 8);
        d += 8;
    }
    if (count & 4) {
        uint32_t v = 0;
        memcpy(d, &v, 4);
        d += 4;
    }
    if (count & 2) {
        uint16_t v = 0;
        memcpy(d, &v, 2);
        d += 2;
    }
    if (count & 1) *d = 0;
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
