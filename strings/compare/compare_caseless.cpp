// Caseless ordering comparison: kvosCompareIgnoreCaseLatin_8u and _16u fold the Latin
// capitals with a vector range test, only in vectors whose raw elements differ;
// kvosCompareIgnoreCase_16u folds through the Unicode case table. Byte strings of up to
// 64 bytes take the baseline's steps on every tier, inline in the export; longer ones, and
// UTF-16 strings from 32 bytes, run the widest tier the core layer reports
// (compare_avx2.cpp, compare_avx512.cpp).
// Tested by tests/compare/compare_caseless_test.cpp.
#include <immintrin.h>
#include <stdint.h>
#include <string.h>

#include "frame/impl.h"
#include "frame/tier_jumps.h"
#include "strings/case/case_table.h"
#include "strings/case/unit_access.h"
#include "strings/compare/compare_common.h"
#include "strings/compare/compare_tiers.h"

namespace {

constexpr uint16_t kFoldFirst = 65, kFoldLast = 90;  // A..Z
constexpr uint16_t kFoldAmount = 32;
constexpr size_t kByteVectorThreshold = 17;
constexpr size_t kUnitVectorThreshold = 9;

// Up to 7 bytes into the low end of a zeroed 64-bit value, reading only those bytes.
inline uint64_t LoadShort(const uint8_t* p, size_t n) {
    uint64_t v = 0;
    size_t k = 0;
    if (n & 4) {
        uint32_t t;
        memcpy(&t, p, 4);
        v = t;
        k = 4;
    }
    if (n & 2) {
        uint16_t t;
        memcpy(&t, p + k, 2);
        v |= uint64_t(t) << (8 * k);
        k += 2;
    }
    if (n & 1) v |= uint64_t(p[k]) << (8 * k);
    return v;
}

// Up to 16 bytes into a zero-filled vector, reading only those bytes.
inline __m128i LoadPacked(const void* src, size_t bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(src);
    if (bytes == 16) return Load(p);
    if (bytes >= 8) {
        uint64_t lo;
        memcpy(&lo, p, 8);
        return _mm_set_epi64x(int64_t(LoadShort(p + 8, bytes - 8)), int64_t(lo));
    }
    return _mm_set_epi64x(0, int64_t(LoadShort(p, bytes)));
}

// Latin folding: elements low..high get `amount` added. `amount` is one bit that is
// clear in every element of the range, so the folded copies are the range with that bit
// set, and two elements fold alike exactly when they are equal or differ only in that
// bit with (x | amount) among the folded copies. The vector steps test that directly.
template <uint16_t kLow, uint16_t kHigh, uint16_t kAmount>
struct FoldRule {
    static_assert((kAmount & (kAmount - 1)) == 0 && kAmount != 0, "one bit");
    static_assert((kLow & kAmount) == 0 && (kHigh & kAmount) == 0 &&
                      kLow / (2 * kAmount) == kHigh / (2 * kAmount),
                  "the bit is clear throughout the range");
    static constexpr uint16_t kFoldedLow = kLow + kAmount;
    static constexpr uint16_t kSpan = kHigh - kLow;

    static int32_t Fold(uint32_t c) {
        return uint32_t(c - kLow) <= kSpan ? int32_t(c) + kAmount : int32_t(c);
    }
    // Nonzero lanes where x and y (d = x ^ y) fold differently: signed range test on
    // x | amount, biased so that the folded range starts at the lowest signed value.
    static __m128i FoldedDiffBytes(__m128i x, __m128i d) {
        const __m128i bit = _mm_set1_epi8(char(kAmount));
        const __m128i bias = _mm_set1_epi8(char(uint8_t(0x80 - kFoldedLow)));
        const __m128i limit = _mm_set1_epi8(char(uint8_t(0x80 + kSpan + 1)));
        __m128i inRange = _mm_cmpgt_epi8(limit, _mm_add_epi8(_mm_or_si128(x, bit), bias));
        return _mm_andnot_si128(_mm_and_si128(inRange, bit), d);
    }
    static __m128i FoldedDiffUnits(__m128i x, __m128i d) {
        const __m128i bit = _mm_set1_epi16(short(kAmount));
        const __m128i bias = _mm_set1_epi16(short(uint16_t(0x8000 - kFoldedLow)));
        const __m128i limit = _mm_set1_epi16(short(uint16_t(0x8000 + kSpan + 1)));
        __m128i inRange = _mm_cmpgt_epi16(limit, _mm_add_epi16(_mm_or_si128(x, bit), bias));
        return _mm_andnot_si128(_mm_and_si128(inRange, bit), d);
    }
};

using LatinRule = FoldRule<kFoldFirst, kFoldLast, kFoldAmount>;

inline bool AllZero(__m128i v) {
    return _mm_testz_si128(v, v) != 0;
}

// Lowest nonzero byte lane of v (v must not be all zero).
inline int FirstNonzeroByte(__m128i v) {
    uint32_t zero = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
    return __builtin_ctz(~zero & 0xFFFF);
}
inline int FirstNonzeroUnit(__m128i v) {
    uint32_t zero = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_setzero_si128())));
    return __builtin_ctz(~zero & 0xFFFF) / 2;
}

// One vector step: -1 when x and y fold alike, else the first lane that does not.
// Folding runs only when some raw lane differs.
template <typename Rule>
inline int DifferentByteLane(__m128i x, __m128i y) {
    __m128i d = _mm_xor_si128(x, y);
    if (AllZero(d)) return -1;
    __m128i r = Rule::FoldedDiffBytes(x, d);
    return AllZero(r) ? -1 : FirstNonzeroByte(r);
}

template <typename Rule>
inline int DifferentUnitLane(__m128i x, __m128i y) {
    __m128i d = _mm_xor_si128(x, y);
    if (AllZero(d)) return -1;
    __m128i r = Rule::FoldedDiffUnits(x, d);
    return AllZero(r) ? -1 : FirstNonzeroUnit(r);
}

// Four consecutive vector steps at once (64 bytes): -1 when all fold alike, else the
// first element that does not. kUnits selects 16-bit lanes.
template <typename Rule, bool kUnits>
inline int DifferentInFour(const void* a, const void* b) {
    const uint8_t* pa = static_cast<const uint8_t*>(a);
    const uint8_t* pb = static_cast<const uint8_t*>(b);
    __m128i x0 = Load(pa), x1 = Load(pa + 16), x2 = Load(pa + 32), x3 = Load(pa + 48);
    __m128i d0 = _mm_xor_si128(x0, Load(pb)), d1 = _mm_xor_si128(x1, Load(pb + 16));
    __m128i d2 = _mm_xor_si128(x2, Load(pb + 32)), d3 = _mm_xor_si128(x3, Load(pb + 48));
    if (AllZero(_mm_or_si128(_mm_or_si128(d0, d1), _mm_or_si128(d2, d3)))) return -1;
    __m128i r0 = kUnits ? Rule::FoldedDiffUnits(x0, d0) : Rule::FoldedDiffBytes(x0, d0);
    __m128i r1 = kUnits ? Rule::FoldedDiffUnits(x1, d1) : Rule::FoldedDiffBytes(x1, d1);
    __m128i r2 = kUnits ? Rule::FoldedDiffUnits(x2, d2) : Rule::FoldedDiffBytes(x2, d2);
    __m128i r3 = kUnits ? Rule::FoldedDiffUnits(x3, d3) : Rule::FoldedDiffBytes(x3, d3);
    if (AllZero(_mm_or_si128(_mm_or_si128(r0, r1), _mm_or_si128(r2, r3)))) return -1;
    // The zero bytes of the four vectors as one 64-bit mask: its lowest clear bit is the
    // first byte (halved: the first unit) that folds differently. Kept in registers; an
    // array of the four vectors searched in a loop went through the stack.
    const __m128i zero = _mm_setzero_si128();
    const uint64_t same = uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(r0, zero)))) |
                          (uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(r1, zero)))) << 16) |
                          (uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(r2, zero)))) << 32) |
                          (uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(r3, zero)))) << 48);
    const int byte = __builtin_ctzll(~same);
    return kUnits ? byte / 2 : byte;
}

// Bytes: short strings go to the packed tail; longer ones take one unaligned step
// that aligns the second string, then 16-byte steps (four at a time while 64 bytes
// remain), then the packed tail.
template <typename Rule>
__attribute__((always_inline)) inline int32_t CompareFoldedBytes(const uint8_t* a, const uint8_t* b,
                                                                 size_t n) {
    size_t i = 0;
    if (n >= kByteVectorThreshold) {
        size_t misalign = uintptr_t(b) & 15;
        if (misalign != 0) {
            int lane = DifferentByteLane<Rule>(Load(a), Load(b));
            if (lane >= 0) return Rule::Fold(a[lane]) - Rule::Fold(b[lane]);
            i = 16 - misalign;
        }
        for (; n - i >= 64; i += 64) {
            int k = DifferentInFour<Rule, false>(a + i, b + i);
            if (k >= 0) return Rule::Fold(a[i + k]) - Rule::Fold(b[i + k]);
        }
        for (; n - i >= 16; i += 16) {
            int lane = DifferentByteLane<Rule>(Load(a + i), Load(b + i));
            if (lane >= 0) return Rule::Fold(a[i + lane]) - Rule::Fold(b[i + lane]);
        }
    }
    size_t rest = n - i;
    if (rest == 0) return 0;
    int lane = DifferentByteLane<Rule>(LoadPacked(a + i, rest), LoadPacked(b + i, rest));
    return lane >= 0 ? Rule::Fold(a[i + lane]) - Rule::Fold(b[i + lane]) : 0;
}

// UTF-16: short strings go to the packed tail; an even but unaligned second string
// takes one unaligned 8-unit step that aligns it; then 8-unit steps (four at a time
// while 32 units remain) and the tail.
template <typename Rule>
int32_t CompareFoldedUnits(const uint16_t* a, const uint16_t* b, size_t n) {
    size_t i = 0;
    if (n >= kUnitVectorThreshold) {
        size_t misalign = uintptr_t(b) & 15;
        if ((misalign & 1) == 0 && misalign != 0) {
            int lane = DifferentUnitLane<Rule>(Load(a), Load(b));
            if (lane >= 0) return Rule::Fold(ReadUnit(a + lane)) - Rule::Fold(ReadUnit(b + lane));
            i = (16 - misalign) / 2;
        }
        for (; n - i >= 32; i += 32) {
            int k = DifferentInFour<Rule, true>(a + i, b + i);
            if (k >= 0) return Rule::Fold(ReadUnit(a + i + k)) - Rule::Fold(ReadUnit(b + i + k));
        }
        for (; n - i >= 8; i += 8) {
            int lane = DifferentUnitLane<Rule>(Load(a + i), Load(b + i));
            if (lane >= 0)
                return Rule::Fold(ReadUnit(a + i + lane)) - Rule::Fold(ReadUnit(b + i + lane));
        }
    }
    size_t rest = n - i;
    if (rest == 0) return 0;
    int lane = DifferentUnitLane<Rule>(LoadPacked(a + i, 2 * rest), LoadPacked(b + i, 2 * rest));
    return lane >= 0 ? Rule::Fold(ReadUnit(a + i + lane)) - Rule::Fold(ReadUnit(b + i + lane)) : 0;
}

// Units are folded only where they differ raw: equal units fold alike.
int32_t CompareLowercasedUnits(const uint16_t* a, const uint16_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        uint16_t u = ReadUnit(a + i), v = ReadUnit(b + i);
        if (u == v) continue;
        int32_t x = LowercaseUnit(u), y = LowercaseUnit(v);
        if (x != y) return x - y;
    }
    return 0;
}

// Up to 64 bytes the baseline's steps run inline in the export on every tier, with no
// tier query: below that length the query would cost more than a wide kernel saves.
static_assert(kCompareTierFromBytes<CompareLatin, uint8_t> <= 65, "short strings end at 64");

__attribute__((always_inline)) inline Status CompareLatinBytesShort(const uint8_t* a,
                                                                    const uint8_t* b, size_t n,
                                                                    int32_t* result) {
    *result = CompareFoldedBytes<LatinRule>(a, b, n);
    return StatusOk;
}

// The baseline kernel of UTF-16 strings in the form CompareExport takes.
Status CompareLatinUnitsBase(const uint16_t* a, const uint16_t* b, size_t n, int32_t* result) {
    *result = CompareFoldedUnits<LatinRule>(a, b, n);
    return StatusOk;
}

}  // namespace

// The baseline tier's kernel from 65 bytes: the steps of CompareFoldedBytes.
Status LatinBytesBase(const uint8_t* a, const uint8_t* b, size_t n, int32_t* result) {
    *result = CompareFoldedBytes<LatinRule>(a, b, n);
    return StatusOk;
}

// On a 64-byte boundary, so that the inline short steps lie in the fewest fetch
// windows wherever the link puts it.
extern "C" __attribute__((aligned(64))) Status Impl_kvosCompareIgnoreCaseLatin_8u(
    const uint8_t* src1, const uint8_t* src2, int32_t len, int32_t* result) {
    return CompareExport<CompareLatin, uint8_t, LatinBytesBase, CompareLatinBytesShort,
                         LatinBytesOnTier>(src1, src2, len, result);
}

extern "C" Status Impl_kvosCompareIgnoreCaseLatin_16u(const uint16_t* src1, const uint16_t* src2,
                                                      int32_t len, int32_t* result) {
    return CompareExport<CompareLatin, uint16_t, CompareLatinUnitsBase>(src1, src2, len, result);
}

extern "C" Status Impl_kvosCompareIgnoreCase_16u(const uint16_t* src1, const uint16_t* src2,
                                                 int32_t len, int32_t* result) {
    Status s = CheckArguments(src1, src2, len, result);
    if (s != StatusOk) return s;
    *result = CompareLowercasedUnits(src1, src2, size_t(len));
    return StatusOk;
}
