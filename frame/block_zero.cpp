// Block fill: ZeroBytes of frame/block.h. Vector stores up to 2 MiB (chunks below 256
// bytes on every tier, 256-byte blocks forwards, from 32 KiB 64-byte blocks from the end
// down); larger regions that exceed the largest cache are cleared with non-temporal
// stores; otherwise from 256 bytes the wide tiers take the fill of block_tiers.h. Tested by
// tests/frame/block_test.cpp.
#include <immintrin.h>

#include "frame/block.h"
#include "frame/block_chunks.h"
#include "frame/block_tiers.h"
#include "frame/tier_jumps.h"

// count >= 256 on the baseline tier, entered through ZeroBytesOnTier.
Status ZeroBytesBase(uint8_t* d, size_t count) {
    // The zero vectors are made opaque to the compiler, which would otherwise turn the
    // block loops below into memset calls or string stores.
    __m256i z = _mm256_setzero_si256();
    __asm__("" : "+x"(z));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), z);
    size_t step = (32 - (reinterpret_cast<uintptr_t>(d) & 31)) & 31;
    d += step;
    count -= step;
    if (count < kStringMoveBytes) {
        for (; count >= 256; count -= 256, d += 256)
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k)
                _mm256_store_si256(reinterpret_cast<__m256i*>(d + 32 * k), z);
        ZeroSmall(d, count);
        return StatusOk;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + count - 64), z);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + count - 32), z);
    __m128i z16 = _mm_setzero_si128();
    __asm__("" : "+x"(z16));
    size_t pos = count & ~size_t(63);
    while (pos > 0) {
        pos -= 64;
        for (int k = 0; k < 4; ++k)
            _mm_store_si128(reinterpret_cast<__m128i*>(d + pos + 16 * k), z16);
    }
    return StatusOk;
}

namespace {

// Non-temporal clear for regions larger than the largest cache.
__attribute__((noinline)) Status ZeroRegionStreaming(uint8_t* d, size_t count) {
    size_t head = (64 - (reinterpret_cast<uintptr_t>(d) & 63)) & 63;
    ZeroSmall(d, head);
    d += head;
    count -= head;
    const __m256i z = _mm256_setzero_si256();
    for (; count >= 64; count -= 64, d += 64) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(d), z);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(d + 32), z);
    }
    ZeroSmall(d, count);
    _mm_sfence();
    return StatusOk;
}

// count > 2 MiB: the streaming clear beyond the largest cache, else the tier's fill. Out
// of line, so that the entry keeps no frame for the cache query.
__attribute__((noinline)) Status ZeroAbove2MiB(uint8_t* d, size_t count) {
    if (AboveCacheSize(count)) return ZeroRegionStreaming(d, count);
    return ZeroBytesOnTier(d, count);
}

}  // namespace

// The chunks below 256 bytes are the baseline's and cost less than the feature query, so
// every tier takes them without asking. On a 64-byte boundary, as CopyBytes.
__attribute__((aligned(64))) Status ZeroBytes(void* dst, int32_t count) {
    if (dst == nullptr) return StatusNullPointer;
    uint8_t* d = static_cast<uint8_t*>(dst);
    if (__builtin_expect(uint32_t(count) - 1 < kBlockLoopBytes - 1, 1)) {
        ZeroSmall(d, size_t(count));
        return StatusOk;
    }
    if (count < 1) return StatusSize;
    if (size_t(count) > kCacheAwareZeroBytes) return ZeroAbove2MiB(d, size_t(count));
    return ZeroBytesOnTier(d, size_t(count));
}
