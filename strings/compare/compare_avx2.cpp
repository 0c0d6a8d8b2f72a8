// AVX2 first-difference kernels for the exact and the Latin caseless comparisons: 128
// bytes per step while they last, then 32-byte steps and a last step that overlaps bytes
// already found equal instead of reading past the end. Latin folding runs only on steps
// whose raw bytes differ. Interface in compare_tiers.h; tested by tests/compare/.
#include "frame/vector/lanes256.h"
#include "strings/compare/compare_tiers.h"

namespace {

// Latin capitals A..Z (65..90) get 32 added; everything else is kept.
inline __m256i FoldLatin(__m256i x, uint8_t) {
    __m256i t = _mm256_sub_epi8(x, _mm256_set1_epi8(65));
    __m256i upper = _mm256_cmpeq_epi8(_mm256_min_epu8(t, _mm256_set1_epi8(25)), t);
    return _mm256_add_epi8(x, _mm256_and_si256(upper, _mm256_set1_epi8(32)));
}
inline __m256i FoldLatin(__m256i x, uint16_t) {
    __m256i t = _mm256_sub_epi16(x, _mm256_set1_epi16(65));
    __m256i upper = _mm256_cmpeq_epi16(_mm256_min_epu16(t, _mm256_set1_epi16(25)), t);
    return _mm256_add_epi16(x, _mm256_and_si256(upper, _mm256_set1_epi16(32)));
}

// Bits of the bytes whose elements differ at pa and pb (after folding when kFold).
template <typename T, bool kFold>
inline uint32_t DiffBits(const uint8_t* pa, const uint8_t* pb) {
    __m256i x = Load32(pa), y = Load32(pb);
    uint32_t d = ~Bits32(Equal32(x, y, T()));
    if (!kFold || d == 0) return d;
    return ~Bits32(Equal32(FoldLatin(x, T()), FoldLatin(y, T()), T()));
}

template <typename T, bool kFold>
size_t FirstDifference(const T* a, const T* b, size_t n) {
    const uint8_t* pa = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* pb = reinterpret_cast<const uint8_t*>(b);
    const size_t bytes = n * sizeof(T);
    size_t i = 0;
    for (; bytes - i >= 128; i += 128) {
        __m256i x0 = Load32(pa + i), x1 = Load32(pa + i + 32);
        __m256i x2 = Load32(pa + i + 64), x3 = Load32(pa + i + 96);
        __m256i d = _mm256_or_si256(_mm256_or_si256(_mm256_xor_si256(x0, Load32(pb + i)),
                                                    _mm256_xor_si256(x1, Load32(pb + i + 32))),
                                    _mm256_or_si256(_mm256_xor_si256(x2, Load32(pb + i + 64)),
                                                    _mm256_xor_si256(x3, Load32(pb + i + 96))));
        if (_mm256_testz_si256(d, d)) continue;
        for (size_t k = 0; k < 128; k += 32) {
            uint32_t m = DiffBits<T, kFold>(pa + i + k, pb + i + k);
            if (m != 0) return (i + k + __builtin_ctz(m)) / sizeof(T);
        }
    }
    for (; bytes - i >= 32; i += 32) {
        uint32_t m = DiffBits<T, kFold>(pa + i, pb + i);
        if (m != 0) return (i + __builtin_ctz(m)) / sizeof(T);
    }
    if (i < bytes) {
        // The last 32 bytes; those before i are known to agree.
        const size_t q = bytes - 32;
        uint32_t m = DiffBits<T, kFold>(pa + q, pb + q) & (~0u << (i - q));
        if (m != 0) return (q + __builtin_ctz(m)) / sizeof(T);
    }
    return n;
}

}  // namespace

size_t FirstDifferentBytesAvx2(const uint8_t* a, const uint8_t* b, size_t n) {
    return FirstDifference<uint8_t, false>(a, b, n);
}
size_t FirstDifferentUnitsAvx2(const uint16_t* a, const uint16_t* b, size_t n) {
    return FirstDifference<uint16_t, false>(a, b, n);
}
size_t FirstFoldedBytesAvx2(const uint8_t* a, const uint8_t* b, size_t n) {
    return FirstDifference<uint8_t, true>(a, b, n);
}
size_t FirstFoldedUnitsAvx2(const uint16_t* a, const uint16_t* b, size_t n) {
    return FirstDifference<uint16_t, true>(a, b, n);
}
