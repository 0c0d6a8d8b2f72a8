// AVX2 kernel of the nibble filter: 32 positions per step, the tables repeated in both
// 128-bit lanes for the in-lane byte shuffles; the positions too close to the end for a
// whole vector go back to the baseline code. Interface in multi_literal_tiers.h; tested
// by tests/regexp/find_multi_literal_test.cpp on every tier.
#include <immintrin.h>

#include "regexp/multi_literal_tiers.h"

int32_t NibbleFindAvx2(const NibbleFilter* f, const LiteralList& l, const uint8_t* src, int32_t len,
                       int32_t from, int32_t* which, int32_t* next) {
    const int32_t width = f->width;
    __m256i low[3], high[3];
    for (int32_t j = 0; j < width; ++j) {
        low[j] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(f->low[j])));
        high[j] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(f->high[j])));
    }
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i fold = _mm256_set1_epi8(char(f->fold));
    int32_t i = from;
    // Every load of byte j reads [i + j, i + j + 32), inside the subject.
    for (; i + 31 + width <= len; i += 32) {
        __m256i pass = _mm256_set1_epi8(-1);
        for (int32_t j = 0; j < width; ++j) {
            const __m256i v = _mm256_or_si256(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + j)), fold);
            const __m256i lo = _mm256_shuffle_epi8(low[j], _mm256_and_si256(v, nibble));
            const __m256i hi =
                _mm256_shuffle_epi8(high[j], _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
            pass = _mm256_and_si256(pass, _mm256_and_si256(lo, hi));
        }
        uint32_t hits =
            ~uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(pass, _mm256_setzero_si256())));
        if (!hits) continue;
        alignas(32) uint8_t bucketBits[32];
        _mm256_store_si256(reinterpret_cast<__m256i*>(bucketBits), pass);
        for (; hits; hits &= hits - 1) {
            const int32_t at = i + __builtin_ctz(hits);
            const int32_t k = ConfirmBuckets(f, l, bucketBits[at - i], src + at, len - at);
            if (k >= 0) {
                *which = k;
                return at;
            }
        }
    }
    *next = i;
    return -1;
}
