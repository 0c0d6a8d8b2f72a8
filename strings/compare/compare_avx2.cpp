// AVX2 kernels of the exact, equality and Latin caseless comparisons: up to 128 bytes
// two or four 32-byte steps from both ends; longer strings 128-byte blocks (unaligned:
// aligning one string measured no faster), then the last 128 bytes again from the end,
// so nothing past either string is read and no short tail loop runs.
// Interface in compare_tiers.h; tested by tests/compare/ on every tier.
#include "frame/vector/lanes256.h"
#include "strings/compare/compare_tiers.h"

namespace {

// Lanes that are nonzero exactly where x and y differ (after folding A..Z when kFold).
// Folded, two elements agree when they are equal, or differ only in 32 with x | 32 a
// small letter: the difference x ^ y loses that 32 in the letter lanes. The letter test
// is one signed compare: x | 32 biased so that 'a' becomes the lowest signed value.
template <typename T, bool kFold>
inline __m256i Residual(__m256i x, __m256i y) {
    const __m256i d = _mm256_xor_si256(x, y);
    if (!kFold) return d;
    __m256i bit, letter;
    if (sizeof(T) == 1) {
        bit = _mm256_set1_epi8(32);
        const __m256i biased = _mm256_add_epi8(_mm256_or_si256(x, bit), _mm256_set1_epi8(0x1F));
        letter = _mm256_cmpgt_epi8(_mm256_set1_epi8(-128 + 26), biased);
    } else {
        bit = _mm256_set1_epi16(32);
        const __m256i biased =
            _mm256_add_epi16(_mm256_or_si256(x, bit), _mm256_set1_epi16(short(0x8000 - 'a')));
        letter = _mm256_cmpgt_epi16(_mm256_set1_epi16(short(-32768 + 26)), biased);
    }
    return _mm256_andnot_si256(_mm256_and_si256(letter, bit), d);
}

// One bit per byte of the lanes whose residual is nonzero (both bits of a 16-bit lane).
template <typename T>
inline uint32_t Nonzero(__m256i r) {
    return ~Bits32(Equal32(r, _mm256_setzero_si256(), T()));
}

// The four 32-byte steps at byte offsets p, p + 32, q and q + 32 of both strings
// (ascending; overlaps allowed where the overlapped bytes agree): the index of the first
// differing element, or n. The offsets stay in registers (offsets stored to the stack on
// every step would slow the streaming loads).
template <typename T, bool kFold>
__attribute__((always_inline)) inline size_t FirstOfFourAt(const uint8_t* pa, const uint8_t* pb,
                                                           size_t p, size_t q, size_t n) {
    const __m256i r0 = Residual<T, kFold>(Load32(pa + p), Load32(pb + p));
    const __m256i r1 = Residual<T, kFold>(Load32(pa + p + 32), Load32(pb + p + 32));
    const __m256i r2 = Residual<T, kFold>(Load32(pa + q), Load32(pb + q));
    const __m256i r3 = Residual<T, kFold>(Load32(pa + q + 32), Load32(pb + q + 32));
    const __m256i any = _mm256_or_si256(_mm256_or_si256(r0, r1), _mm256_or_si256(r2, r3));
    if (_mm256_testz_si256(any, any)) return n;
    uint32_t m;
    if ((m = Nonzero<T>(r0)) != 0) return (p + __builtin_ctz(m)) / sizeof(T);
    if ((m = Nonzero<T>(r1)) != 0) return (p + 32 + __builtin_ctz(m)) / sizeof(T);
    if ((m = Nonzero<T>(r2)) != 0) return (q + __builtin_ctz(m)) / sizeof(T);
    return (q + 32 + __builtin_ctz(Nonzero<T>(r3))) / sizeof(T);
}

// Index of the first element where the strings differ (folded when kFold), or n;
// n * sizeof(T) >= 32. Every length is covered by loads that stay inside the strings,
// overlapping where the length is not a multiple of the step.
template <typename T, bool kFold>
__attribute__((always_inline)) inline size_t FirstDifference(const T* a, const T* b, size_t n) {
    constexpr size_t kSize = sizeof(T);
    const uint8_t* pa = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* pb = reinterpret_cast<const uint8_t*>(b);
    const size_t bytes = n * kSize;
    if (bytes <= 64) {
        // Two 32-byte halves, the second overlapping the first unless bytes is 64.
        const size_t q = bytes - 32;
        const __m256i r0 = Residual<T, kFold>(Load32(pa), Load32(pb));
        const __m256i r1 = Residual<T, kFold>(Load32(pa + q), Load32(pb + q));
        const __m256i any = _mm256_or_si256(r0, r1);
        if (_mm256_testz_si256(any, any)) return n;
        const uint32_t m = Nonzero<T>(r0);
        if (m != 0) return __builtin_ctz(m) / kSize;
        return (q + __builtin_ctz(Nonzero<T>(r1))) / kSize;
    }
    if (bytes <= 128) {
        return FirstOfFourAt<T, kFold>(pa, pb, 0, bytes - 64, n);
    }
    size_t i = 0;
    const size_t last = bytes - 128;
    if (bytes >= kPrefetchFromBytes) {
        for (; i < last; i += 128) {
            for (size_t k = 0; k < 128; k += 64) {
                _mm_prefetch(reinterpret_cast<const char*>(pa + i + kPrefetchAhead + k),
                             _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(pb + i + kPrefetchAhead + k),
                             _MM_HINT_T0);
            }
            const size_t at = FirstOfFourAt<T, kFold>(pa, pb, i, i + 64, n);
            if (at != n) return at;
        }
    }
    for (; i < last; i += 128) {
        const size_t at = FirstOfFourAt<T, kFold>(pa, pb, i, i + 64, n);
        if (at != n) return at;
    }
    // The last 128 bytes, of which those before i are known to agree.
    return FirstOfFourAt<T, kFold>(pa, pb, bytes - 128, bytes - 64, n);
}

}  // namespace

template <CompareKind K, typename T>
Status CompareAvx2(const T* a, const T* b, size_t n, int32_t* result) {
    *result = CompareResult<K>(a, b, n, FirstDifference<T, K == CompareLatin>(a, b, n));
    return StatusOk;
}

template Status CompareAvx2<CompareExact>(const uint16_t*, const uint16_t*, size_t, int32_t*);
template Status CompareAvx2<CompareEqual>(const uint16_t*, const uint16_t*, size_t, int32_t*);
template Status CompareAvx2<CompareLatin>(const uint16_t*, const uint16_t*, size_t, int32_t*);

Status CompareBytesAvx2(const uint8_t* a, const uint8_t* b, size_t n, int32_t* result) {
    *result = CompareResult<CompareExact>(a, b, n, FirstDifference<uint8_t, false>(a, b, n));
    return StatusOk;
}
Status EqualBytesAvx2(const uint8_t* a, const uint8_t* b, size_t n, int32_t* result) {
    *result = CompareResult<CompareEqual>(a, b, n, FirstDifference<uint8_t, false>(a, b, n));
    return StatusOk;
}
Status LatinBytesAvx2(const uint8_t* a, const uint8_t* b, size_t n, int32_t* result) {
    *result = CompareResult<CompareLatin>(a, b, n, FirstDifference<uint8_t, true>(a, b, n));
    return StatusOk;
}
