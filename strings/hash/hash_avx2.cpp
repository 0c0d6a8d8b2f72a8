// AVX2 forms of the hashes whose formula allows lanes. The polynomial hash
// h = h * 31 + x is a sum of x[i] * 31^(n-1-i): four chains of eight 32-bit lanes take 32
// elements per step (each lane multiplied by 31^32 per step) and are weighted by their
// remaining powers at the end. The 16-bit shift-and-xor hash keeps only the last 32
// units, as each step shifts the older ones one place further out of the 32 bits.
// Interface in hash_tiers.h; tested by tests/hash/hash_test.cpp on every tier.
#include <immintrin.h>

#include "frame/vector/elements.h"
#include "strings/hash/hash_tiers.h"

namespace {

constexpr uint32_t PowerOf31(int e) {
    uint32_t p = 1;
    for (int k = 0; k < e; ++k) p *= 31u;
    return p;
}

// Eight elements at p widened to 32-bit lanes.
inline __m256i Widen8(const uint8_t* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
inline __m256i Widen8(const uint16_t* p) {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Powers 31^(31 - 8j - k) for lane k of chain j.
inline __m256i ChainWeights(int j) {
    const int top = 31 - 8 * j;
    return _mm256_setr_epi32(int(PowerOf31(top)), int(PowerOf31(top - 1)), int(PowerOf31(top - 2)),
                             int(PowerOf31(top - 3)), int(PowerOf31(top - 4)),
                             int(PowerOf31(top - 5)), int(PowerOf31(top - 6)),
                             int(PowerOf31(top - 7)));
}

template <typename T>
uint32_t Polynomial(const T* src, int32_t len) {
    const __m256i step = _mm256_set1_epi32(int(PowerOf31(32)));
    __m256i acc[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                      _mm256_setzero_si256()};
    int32_t i = 0;
    for (; len - i >= 32; i += 32)
        for (int j = 0; j < 4; ++j)
            acc[j] = _mm256_add_epi32(_mm256_mullo_epi32(acc[j], step), Widen8(src + i + 8 * j));
    __m256i sum = _mm256_setzero_si256();
    for (int j = 0; j < 4; ++j)
        sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(acc[j], ChainWeights(j)));
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    uint32_t h = uint32_t(_mm_cvtsi128_si32(s));
    for (; i < len; ++i) h = h * 31u + ElementAt(src, i);
    return h;
}

}  // namespace

uint32_t PolynomialHashAvx2(const uint8_t* src, int32_t len) {
    return Polynomial(src, len);
}
uint32_t PolynomialHashAvx2(const uint16_t* src, int32_t len) {
    return Polynomial(src, len);
}

uint32_t ShiftXorHashUnitsLast32(const uint16_t* src, int32_t len) {
    uint32_t h = 0;
    for (int32_t i = len > 32 ? len - 32 : 0; i < len; ++i) h = (h << 1) ^ ElementAt(src, i);
    return h;
}
