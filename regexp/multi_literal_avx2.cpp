// AVX2 kernel of the nibble filter: 32 positions per step, the tables repeated in both
// 128-bit lanes for the in-lane byte shuffles and kept in registers (one loop per width);
// the positions too close to the end for a whole vector go back to the baseline code.
// Interface in multi_literal_tiers.h; tested by tests/regexp/find_multi_literal_test.cpp
// on every tier.
#include <immintrin.h>

#include "regexp/multi_literal_tiers.h"

namespace {

template <int32_t kWidth>
int32_t Scan(const NibbleFilter* f, const LiteralList& l, const uint8_t* src, int32_t len,
             int32_t from, int32_t* which, int32_t* next, NibbleBlock* last) {
    __m256i low[kWidth], high[kWidth];
    for (int32_t j = 0; j < kWidth; ++j) {
        low[j] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(f->low[j])));
        high[j] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(f->high[j])));
    }
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i fold = _mm256_set1_epi8(char(f->fold));
    int32_t i = from;
    // Every load of byte j reads [i + j, i + j + 32), inside the subject.
    for (; i + 31 + kWidth <= len; i += 32) {
        __m256i pass = _mm256_set1_epi8(-1);
        for (int32_t j = 0; j < kWidth; ++j) {
            const __m256i v = _mm256_or_si256(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + j)), fold);
            const __m256i lo = _mm256_shuffle_epi8(low[j], _mm256_and_si256(v, nibble));
            const __m256i hi =
                _mm256_shuffle_epi8(high[j], _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
            pass = _mm256_and_si256(pass, _mm256_and_si256(lo, hi));
        }
        const uint32_t hits =
            ~uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(pass, _mm256_setzero_si256())));
        if (!hits) continue;
        // The kept block is overwritten: it holds again only if a literal is found.
        last->start = -1;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(last->bits), pass);
        const int32_t q = ConfirmHits(f, l, src, len, i, hits, last->bits, which);
        if (q >= 0) {
            last->start = i;
            last->size = 32;
            last->hits = hits;
            return q;
        }
    }
    *next = i;
    return -1;
}

}  // namespace

int32_t NibbleFindAvx2(const NibbleFilter* f, const LiteralList& l, const uint8_t* src, int32_t len,
                       int32_t from, int32_t* which, int32_t* next, NibbleBlock* last) {
    switch (f->width) {
        case 1:
            return Scan<1>(f, l, src, len, from, which, next, last);
        case 2:
            return Scan<2>(f, l, src, len, from, which, next, last);
        default:
            return Scan<3>(f, l, src, len, from, which, next, last);
    }
}
