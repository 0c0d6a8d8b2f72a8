// AVX2-tier block routines: the wide moves and fill of block_wide.h over 32-byte vectors,
// counts below 32 bytes as overlapping pairs of 16-, 8-, 4- and 2-byte moves. Interface in
// block_tiers.h; tested by tests/frame/block_test.cpp on every tier.
#include <immintrin.h>
#include <string.h>

#include "frame/block_tiers.h"
#include "frame/block_wide.h"

namespace {

template <size_t N>
inline void MovePair(const uint8_t* s, uint8_t* d, size_t n) {
    uint8_t a[N], b[N];
    memcpy(a, s, N);
    memcpy(b, s + n - N, N);
    memcpy(d, a, N);
    memcpy(d + n - N, b, N);
}

struct V32 {
    static constexpr size_t W = 32;
    typedef __m256i Type;
    static __m256i Load(const uint8_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static void Store(uint8_t* p, __m256i v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
    static void StoreAligned(uint8_t* p, __m256i v) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
    }
    static void Stream(uint8_t* p, __m256i v) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v);
    }
    static __m256i Zero() {
        // Opaque to the compiler, which would otherwise turn the fill into memset.
        __m256i z = _mm256_setzero_si256();
        __asm__("" : "+x"(z));
        return z;
    }
    static void MoveUpTo(const uint8_t* s, uint8_t* d, size_t n) {
        if (n >= 16) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), a);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n - 16), b);
        } else if (n >= 8) {
            MovePair<8>(s, d, n);
        } else if (n >= 4) {
            MovePair<4>(s, d, n);
        } else if (n >= 2) {
            MovePair<2>(s, d, n);
        } else if (n == 1) {
            *d = *s;
        }
    }
};

}  // namespace

// Each on a 64-byte boundary, so that its head and tail moves sit in the fewest fetch
// windows.
__attribute__((aligned(64))) Status CopyBytesAvx2(const uint8_t* s, uint8_t* d, size_t count) {
    return CopyTierWide<V32>(s, d, count);
}
__attribute__((aligned(64))) Status MoveBytesAvx2(const uint8_t* s, uint8_t* d, size_t count) {
    return MoveTierWide<V32>(s, d, count);
}
__attribute__((aligned(64))) Status ZeroBytesAvx2(uint8_t* d, size_t count) {
    return ZeroTierWide<V32>(d, count);
}
