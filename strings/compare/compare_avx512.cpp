// AVX-512 first-difference kernels for the exact and the Latin caseless comparisons: 256
// bytes per step while they last, then 64-byte steps, and a masked last step that reads
// nothing past either string. Latin folding runs only on steps whose raw elements differ.
// Interface in compare_tiers.h; tested by tests/compare/.
#include "frame/vector/lanes512.h"
#include "strings/compare/compare_tiers.h"

namespace {

// One bit per element that differs (after Latin folding when kFold).
inline uint64_t Differ(__m512i x, __m512i y, uint8_t) {
    return _mm512_cmpneq_epi8_mask(x, y);
}
inline uint64_t Differ(__m512i x, __m512i y, uint16_t) {
    return _mm512_cmpneq_epi16_mask(x, y);
}
inline __m512i FoldLatin(__m512i x, uint8_t) {
    __mmask64 upper =
        _mm512_cmple_epu8_mask(_mm512_sub_epi8(x, _mm512_set1_epi8(65)), _mm512_set1_epi8(25));
    return _mm512_mask_add_epi8(x, upper, x, _mm512_set1_epi8(32));
}
inline __m512i FoldLatin(__m512i x, uint16_t) {
    __mmask32 upper =
        _mm512_cmple_epu16_mask(_mm512_sub_epi16(x, _mm512_set1_epi16(65)), _mm512_set1_epi16(25));
    return _mm512_mask_add_epi16(x, upper, x, _mm512_set1_epi16(32));
}

template <typename T, bool kFold>
inline uint64_t DiffBits(__m512i x, __m512i y) {
    uint64_t d = Differ(x, y, T());
    if (!kFold || d == 0) return d;
    return Differ(FoldLatin(x, T()), FoldLatin(y, T()), T());
}

template <typename T, bool kFold>
size_t FirstDifference(const T* a, const T* b, size_t n) {
    const uint8_t* pa = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* pb = reinterpret_cast<const uint8_t*>(b);
    const size_t bytes = n * sizeof(T);
    size_t i = 0;
    for (; bytes - i >= 256; i += 256) {
        __m512i d = _mm512_setzero_si512();
        for (size_t k = 0; k < 256; k += 64)
            d = _mm512_or_si512(d, _mm512_xor_si512(Load64(pa + i + k), Load64(pb + i + k)));
        if (_mm512_test_epi64_mask(d, d) == 0) continue;
        for (size_t k = 0; k < 256; k += 64) {
            uint64_t m = DiffBits<T, kFold>(Load64(pa + i + k), Load64(pb + i + k));
            if (m != 0) return (i + k) / sizeof(T) + __builtin_ctzll(m);
        }
    }
    for (; bytes - i >= 64; i += 64) {
        uint64_t m = DiffBits<T, kFold>(Load64(pa + i), Load64(pb + i));
        if (m != 0) return i / sizeof(T) + __builtin_ctzll(m);
    }
    if (i < bytes) {
        const uint32_t rest = uint32_t(bytes - i);
        uint64_t m = DiffBits<T, kFold>(LoadFirst64(pa + i, rest), LoadFirst64(pb + i, rest));
        if (m != 0) return i / sizeof(T) + __builtin_ctzll(m);
    }
    return n;
}

}  // namespace

size_t FirstDifferentBytesAvx512(const uint8_t* a, const uint8_t* b, size_t n) {
    return FirstDifference<uint8_t, false>(a, b, n);
}
size_t FirstDifferentUnitsAvx512(const uint16_t* a, const uint16_t* b, size_t n) {
    return FirstDifference<uint16_t, false>(a, b, n);
}
size_t FirstFoldedBytesAvx512(const uint8_t* a, const uint8_t* b, size_t n) {
    return FirstDifference<uint8_t, true>(a, b, n);
}
size_t FirstFoldedUnitsAvx512(const uint16_t* a, const uint16_t* b, size_t n) {
    return FirstDifference<uint16_t, true>(a, b, n);
}
