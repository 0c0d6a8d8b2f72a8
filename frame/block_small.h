// Counts of 1 to 512 bytes for the wide tiers of the block copy, move and fill:
// overlapping head and tail moves. Every load comes before the first store, so the moves
// are also correct for overlapping blocks in either direction. Internal to frame/block_*.cpp;
// tested by tests/frame/block_test.cpp.
#pragma once

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

// Up to this count the wide tiers copy, move and fill by the head and tail moves below.
constexpr size_t kHeadTailBytes = 512;

template <typename T>
inline T LoadAt(const uint8_t* p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}
template <typename T>
inline void StoreAt(uint8_t* p, T v) {
    memcpy(p, &v, sizeof v);
}

inline __m128i Load16U(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store16U(uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline __m256i Load32U(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Store32U(uint8_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// 1 <= n < 16: two overlapping words of 8 or 4 bytes, or for 1 to 3 bytes the first, the
// middle and the last byte (the same byte up to three times for n = 1).
inline void MoveBelow16(const uint8_t* s, uint8_t* d, size_t n) {
    if (n >= 8) {
        const uint64_t a = LoadAt<uint64_t>(s), b = LoadAt<uint64_t>(s + n - 8);
        StoreAt(d, a);
        StoreAt(d + n - 8, b);
    } else if (n >= 4) {
        const uint32_t a = LoadAt<uint32_t>(s), b = LoadAt<uint32_t>(s + n - 4);
        StoreAt(d, a);
        StoreAt(d + n - 4, b);
    } else {
        const uint8_t a = s[0], b = s[n / 2], c = s[n - 1];
        d[0] = a;
        d[n / 2] = b;
        d[n - 1] = c;
    }
}

// Eight vectors, 256 bytes, held in registers between a load and a store.
struct Vectors8 {
    __m256i v0, v1, v2, v3, v4, v5, v6, v7;
};
inline Vectors8 Load8(const uint8_t* s) {
    return Vectors8{Load32U(s),       Load32U(s + 32),  Load32U(s + 64),  Load32U(s + 96),
                    Load32U(s + 128), Load32U(s + 160), Load32U(s + 192), Load32U(s + 224)};
}
inline void Store8(uint8_t* d, const Vectors8& v) {
    Store32U(d, v.v0);
    Store32U(d + 32, v.v1);
    Store32U(d + 64, v.v2);
    Store32U(d + 96, v.v3);
    Store32U(d + 128, v.v4);
    Store32U(d + 160, v.v5);
    Store32U(d + 192, v.v6);
    Store32U(d + 224, v.v7);
}

// 1 <= n <= 512: the first and the last 16, 32, 64, 128 or 256 bytes of the block.
__attribute__((always_inline)) inline void MoveHeadTail(const uint8_t* s, uint8_t* d, size_t n) {
    if (n <= 32) {
        if (n < 16) {
            MoveBelow16(s, d, n);
            return;
        }
        const __m128i a = Load16U(s), b = Load16U(s + n - 16);
        Store16U(d, a);
        Store16U(d + n - 16, b);
        return;
    }
    if (n > 256) {
        // Sixteen vectors: every register of the baseline's register file.
        const Vectors8 head = Load8(s), tail = Load8(s + n - 256);
        Store8(d, head);
        Store8(d + n - 256, tail);
        return;
    }
    const __m256i a = Load32U(s), b = Load32U(s + n - 32);
    if (n <= 64) {
        Store32U(d, a);
        Store32U(d + n - 32, b);
        return;
    }
    const __m256i c = Load32U(s + 32), e = Load32U(s + n - 64);
    if (n <= 128) {
        Store32U(d, a);
        Store32U(d + 32, c);
        Store32U(d + n - 64, e);
        Store32U(d + n - 32, b);
        return;
    }
    const __m256i f = Load32U(s + 64), g = Load32U(s + 96);
    const __m256i h = Load32U(s + n - 128), k = Load32U(s + n - 96);
    Store32U(d, a);
    Store32U(d + 32, c);
    Store32U(d + 64, f);
    Store32U(d + 96, g);
    Store32U(d + n - 128, h);
    Store32U(d + n - 96, k);
    Store32U(d + n - 64, e);
    Store32U(d + n - 32, b);
}

// 1 <= n <= 512: zeros over the first and the last 16, 32, 64, 128 or 256 bytes, or as
// in MoveBelow16 below 16 bytes.
__attribute__((always_inline)) inline void ZeroHeadTail(uint8_t* d, size_t n) {
    if (n < 16) {
        if (n >= 8) {
            StoreAt<uint64_t>(d, 0);
            StoreAt<uint64_t>(d + n - 8, 0);
        } else if (n >= 4) {
            StoreAt<uint32_t>(d, 0);
            StoreAt<uint32_t>(d + n - 4, 0);
        } else {
            d[0] = 0;
            d[n / 2] = 0;
            d[n - 1] = 0;
        }
        return;
    }
    if (n <= 32) {
        const __m128i z = _mm_setzero_si128();
        Store16U(d, z);
        Store16U(d + n - 16, z);
        return;
    }
    const __m256i z = _mm256_setzero_si256();
    Store32U(d, z);
    Store32U(d + n - 32, z);
    if (n <= 64) return;
    Store32U(d + 32, z);
    Store32U(d + n - 64, z);
    if (n <= 128) return;
    Store32U(d + 64, z);
    Store32U(d + 96, z);
    Store32U(d + n - 128, z);
    Store32U(d + n - 96, z);
    if (n <= 256) return;
#pragma GCC unroll 4
    for (size_t k = 128; k < 256; k += 32) {
        Store32U(d + k, z);
        Store32U(d + n - 32 - k, z);
    }
}
