// AVX-512 kernels of the exact, equality and Latin caseless comparisons. Up to 64 bytes
// take one vector of both ends (cheaper here than one masked load), up to 256 bytes two
// or four 64-byte steps from both ends; longer strings 256-byte blocks (unaligned:
// aligning one string measured no faster), then the last 256 bytes again from the end,
// so nothing past either string is read and no short tail loop runs.
// Interface in compare_tiers.h; tested by tests/compare/ on every tier.
#include "frame/vector/lanes512.h"
#include "frame/vector/scan512.h"  // LoadEnds64
#include "strings/compare/compare_tiers.h"

namespace {

inline __m512i Splat(uint8_t, int v) {
    return _mm512_set1_epi8(char(v));
}
inline __m512i Splat(uint16_t, int v) {
    return _mm512_set1_epi16(short(v));
}

// Lanes that are nonzero exactly where x and y differ (after folding A..Z when kFold).
// Folded, two elements agree when they are equal, or differ only in 32 with x | 32 a
// small letter: the difference x ^ y loses that 32 in the letter lanes.
template <typename T, bool kFold>
inline __m512i Residual(__m512i x, __m512i y) {
    const __m512i d = _mm512_xor_si512(x, y);
    if (!kFold) return d;
    const __m512i bit = Splat(T(), 32);
    const __m512i small = _mm512_or_si512(x, bit);
    const __m512i kept = _mm512_and_si512(d, Splat(T(), ~32));
    if (sizeof(T) == 1) {
        const __mmask64 letter =
            _mm512_cmplt_epu8_mask(_mm512_sub_epi8(small, Splat(T(), 'a')), Splat(T(), 26));
        return _mm512_mask_mov_epi8(d, letter, kept);
    }
    const __mmask32 letter =
        _mm512_cmplt_epu16_mask(_mm512_sub_epi16(small, Splat(T(), 'a')), Splat(T(), 26));
    return _mm512_mask_mov_epi16(d, letter, kept);
}

// One bit per element whose residual lane is nonzero.
inline uint64_t Nonzero(__m512i r, uint8_t) {
    return _mm512_test_epi8_mask(r, r);
}
inline uint64_t Nonzero(__m512i r, uint16_t) {
    return WideMask(_mm512_test_epi16_mask(r, r));
}

// The four 64-byte steps at byte offsets p, p + 64, q and q + 64 of both strings
// (ascending; overlaps allowed where the overlapped bytes agree): the index of the first
// differing element, or n. The offsets stay in registers (offsets stored to the stack on
// every step would slow the streaming loads).
template <typename T, bool kFold>
__attribute__((always_inline)) inline size_t FirstOfFourAt(const uint8_t* pa, const uint8_t* pb,
                                                           size_t p, size_t q, size_t n) {
    const __m512i r0 = Residual<T, kFold>(Load64(pa + p), Load64(pb + p));
    const __m512i r1 = Residual<T, kFold>(Load64(pa + p + 64), Load64(pb + p + 64));
    const __m512i r2 = Residual<T, kFold>(Load64(pa + q), Load64(pb + q));
    const __m512i r3 = Residual<T, kFold>(Load64(pa + q + 64), Load64(pb + q + 64));
    const __m512i any = _mm512_or_si512(_mm512_or_si512(r0, r1), _mm512_or_si512(r2, r3));
    if (_mm512_test_epi64_mask(any, any) == 0) return n;
    uint64_t m;
    if ((m = Nonzero(r0, T())) != 0) return p / sizeof(T) + __builtin_ctzll(m);
    if ((m = Nonzero(r1, T())) != 0) return (p + 64) / sizeof(T) + __builtin_ctzll(m);
    if ((m = Nonzero(r2, T())) != 0) return q / sizeof(T) + __builtin_ctzll(m);
    return (q + 64) / sizeof(T) + __builtin_ctzll(Nonzero(r3, T()));
}

// Index of the first element where the strings differ (folded when kFold), or n;
// 32 <= n * sizeof(T) <= 256. Every length is covered by loads that stay inside the
// strings, overlapping where the length is not a multiple of the step.
template <typename T, bool kFold>
__attribute__((always_inline)) inline size_t FirstDifferenceShort(const T* a, const T* b,
                                                                  size_t n) {
    constexpr size_t kSize = sizeof(T);
    const uint8_t* pa = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* pb = reinterpret_cast<const uint8_t*>(b);
    const size_t bytes = n * kSize;
    if (bytes <= 64) {
        // Low half: elements from 0; high half: from the last 32 bytes' first element.
        constexpr uint32_t kHalf = 32 / kSize;
        const uint64_t m =
            Nonzero(Residual<T, kFold>(LoadEnds64(pa, bytes), LoadEnds64(pb, bytes)), T());
        const uint64_t lo = m & ((uint64_t(1) << kHalf) - 1), hi = m >> kHalf;
        if (lo != 0) return __builtin_ctzll(lo);
        return hi != 0 ? (bytes - 32) / kSize + __builtin_ctzll(hi) : n;
    }
    if (bytes <= 128) {
        const __m512i r0 = Residual<T, kFold>(Load64(pa), Load64(pb));
        const __m512i r1 = Residual<T, kFold>(Load64(pa + bytes - 64), Load64(pb + bytes - 64));
        uint64_t m = Nonzero(_mm512_or_si512(r0, r1), T());
        if (m == 0) return n;
        if ((m = Nonzero(r0, T())) != 0) return __builtin_ctzll(m);
        return (bytes - 64) / kSize + __builtin_ctzll(Nonzero(r1, T()));
    }
    return FirstOfFourAt<T, kFold>(pa, pb, 0, bytes - 128, n);
}

// The same for n * sizeof(T) > 256: 256-byte blocks, then the last 256 bytes again.
template <typename T, bool kFold>
__attribute__((always_inline)) inline size_t FirstDifferenceLong(const T* a, const T* b, size_t n) {
    const uint8_t* pa = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* pb = reinterpret_cast<const uint8_t*>(b);
    const size_t bytes = n * sizeof(T);
    size_t i = 0;
    const size_t last = bytes - 256;
    if (bytes >= kPrefetchFromBytes) {
        // Strings beyond the second-level cache: ask for the lines 2 KiB ahead.
        for (; i < last; i += 256) {
            for (size_t k = 0; k < 256; k += 64) {
                _mm_prefetch(reinterpret_cast<const char*>(pa + i + kPrefetchAhead + k),
                             _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(pb + i + kPrefetchAhead + k),
                             _MM_HINT_T0);
            }
            const size_t at = FirstOfFourAt<T, kFold>(pa, pb, i, i + 128, n);
            if (at != n) return at;
        }
    }
    for (; i < last; i += 256) {
        const size_t at = FirstOfFourAt<T, kFold>(pa, pb, i, i + 128, n);
        if (at != n) return at;
    }
    // The last 256 bytes, of which those before i are known to agree.
    return FirstOfFourAt<T, kFold>(pa, pb, bytes - 256, bytes - 128, n);
}

template <typename T, bool kFold>
__attribute__((always_inline)) inline size_t FirstDifference(const T* a, const T* b, size_t n) {
    return n * sizeof(T) <= 256 ? FirstDifferenceShort<T, kFold>(a, b, n)
                                : FirstDifferenceLong<T, kFold>(a, b, n);
}

// Out of line, entered by a jump: the registers of the block loop (the folding kernels
// need more than the caller-saved ones) are then saved on long strings only, and the
// paths up to 256 bytes keep no stack frame.
template <CompareKind K, typename T>
__attribute__((noinline)) Status CompareLongAvx512(const T* a, const T* b, size_t n,
                                                   int32_t* result) {
    *result = CompareResult<K>(a, b, n, FirstDifferenceLong<T, K == CompareLatin>(a, b, n));
    return StatusOk;
}

template <CompareKind K, typename T>
__attribute__((always_inline)) inline Status CompareOnAvx512(const T* a, const T* b, size_t n,
                                                             int32_t* result) {
    if (n * sizeof(T) > 256) return CompareLongAvx512<K>(a, b, n, result);
    *result = CompareResult<K>(a, b, n, FirstDifferenceShort<T, K == CompareLatin>(a, b, n));
    return StatusOk;
}

}  // namespace

template <CompareKind K, typename T>
Status CompareAvx512(const T* a, const T* b, size_t n, int32_t* result) {
    return CompareOnAvx512<K>(a, b, n, result);
}

template Status CompareAvx512<CompareExact>(const uint16_t*, const uint16_t*, size_t, int32_t*);
template Status CompareAvx512<CompareEqual>(const uint16_t*, const uint16_t*, size_t, int32_t*);
template Status CompareAvx512<CompareLatin>(const uint16_t*, const uint16_t*, size_t, int32_t*);

Status CompareBytesAvx512(const uint8_t* a, const uint8_t* b, size_t n, int32_t* result) {
    *result = CompareResult<CompareExact>(a, b, n, FirstDifference<uint8_t, false>(a, b, n));
    return StatusOk;
}
Status EqualBytesAvx512(const uint8_t* a, const uint8_t* b, size_t n, int32_t* result) {
    *result = CompareResult<CompareEqual>(a, b, n, FirstDifference<uint8_t, false>(a, b, n));
    return StatusOk;
}
Status LatinBytesAvx512(const uint8_t* a, const uint8_t* b, size_t n, int32_t* result) {
    return CompareOnAvx512<CompareLatin>(a, b, n, result);
}
