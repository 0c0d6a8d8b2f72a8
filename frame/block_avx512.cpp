// AVX-512-tier block routines: the wide moves and fill of block_wide.h over 64-byte
// vectors; counts up to 64 bytes as one masked load and store, which touch no byte
// outside the block. Interface in block_tiers.h; tested by tests/frame/block_test.cpp on
// every tier.
#include <immintrin.h>

#include "frame/block_tiers.h"
#include "frame/block_wide.h"

namespace {

inline __mmask64 FirstBytes(size_t n) {
    return n >= 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1;
}

struct V64 {
    static constexpr size_t W = 64;
    typedef __m512i Type;
    static __m512i Load(const uint8_t* p) { return _mm512_loadu_si512(p); }
    static void Store(uint8_t* p, __m512i v) { _mm512_storeu_si512(p, v); }
    static void StoreAligned(uint8_t* p, __m512i v) { _mm512_store_si512(p, v); }
    static void Stream(uint8_t* p, __m512i v) {
        _mm512_stream_si512(reinterpret_cast<__m512i*>(p), v);
    }
    static __m512i Zero() {
        __m512i z = _mm512_setzero_si512();
        __asm__("" : "+v"(z));
        return z;
    }
    static void MoveUpTo(const uint8_t* s, uint8_t* d, size_t n) {
        const __mmask64 k = FirstBytes(n);
        _mm512_mask_storeu_epi8(d, k, _mm512_maskz_loadu_epi8(k, s));
    }
};

}  // namespace

// Each on a 64-byte boundary, so that its head and tail moves sit in the fewest fetch
// windows.
__attribute__((aligned(64))) Status CopyBytesAvx512(const uint8_t* s, uint8_t* d, size_t count) {
    return CopyTierWide<V64>(s, d, count);
}
__attribute__((aligned(64))) Status MoveBytesAvx512(const uint8_t* s, uint8_t* d, size_t count) {
    return MoveTierWide<V64>(s, d, count);
}
__attribute__((aligned(64))) Status ZeroBytesAvx512(uint8_t* d, size_t count) {
    return ZeroTierWide<V64>(d, count);
}
