// Caseless ordering comparison: kvosCompareIgnoreCaseLatin_8u and _16u fold the Latin
// capitals with a vector range test, only in vectors whose raw elements differ;
// kvosCompareIgnoreCase_16u folds through the Unicode case table.
// Tested by tests/compare/compare_caseless_test.cpp.
#include <immintrin.h>
#include <stdint.h>
#include <string.h>

#include "frame/impl.h"
#include "strings/case/case_table.h"
#include "strings/case/unit_access.h"

namespace {

constexpr uint16_t kFoldFirst = 65, kFoldLast = 90;  // A..Z
constexpr int kFoldAmount = 32;
constexpr size_t kByteVectorThreshold = 17;
constexpr size_t kUnitVectorThreshold = 9;

inline __m128i Load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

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

// Folding rule for one element size: elements low..high get `amount` added.
struct FoldRule {
    __m128i bias;   // bytes: moves low to -128 for a signed range test
    __m128i limit;  // bytes: first biased value past the range
    __m128i below;  // units: low - 1
    __m128i above;  // units: high + 1
    __m128i amount8;
    __m128i amount16;
    uint16_t low;
    uint16_t span;
    int32_t amount;
};

inline FoldRule MakeFoldRule(uint16_t low, uint16_t high, int amount) {
    FoldRule r;
    r.bias = _mm_set1_epi8(char(uint8_t(0x80 - low)));
    r.limit = _mm_set1_epi8(char(uint8_t(0x80 + (high - low) + 1)));
    r.below = _mm_set1_epi16(short(low - 1));
    r.above = _mm_set1_epi16(short(high + 1));
    r.amount8 = _mm_set1_epi8(char(uint8_t(amount)));
    r.amount16 = _mm_set1_epi16(short(uint16_t(amount)));
    r.low = low;
    r.span = uint16_t(high - low);
    r.amount = amount;
    return r;
}

inline int32_t FoldElement(uint32_t c, const FoldRule& r) {
    return uint32_t(c - r.low) <= r.span ? int32_t(c) + r.amount : int32_t(c);
}

inline __m128i FoldBytes(__m128i x, const FoldRule& r) {
    __m128i inRange = _mm_cmpgt_epi8(r.limit, _mm_add_epi8(x, r.bias));
    return _mm_add_epi8(x, _mm_and_si128(inRange, r.amount8));
}

// Signed comparisons are exact for ranges below 0x8000.
inline __m128i FoldUnits(__m128i x, const FoldRule& r) {
    __m128i inRange = _mm_and_si128(_mm_cmpgt_epi16(x, r.below), _mm_cmpgt_epi16(r.above, x));
    return _mm_add_epi16(x, _mm_and_si128(inRange, r.amount16));
}

// One vector step: -1 when the folded vectors agree, else the lane of the first
// folded difference. Folding runs only when some raw lane differs.
inline int DifferentByteLane(__m128i x, __m128i y, const FoldRule& r) {
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) == 0xFFFF) return -1;
    uint32_t m = ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(FoldBytes(x, r), FoldBytes(y, r))));
    m &= 0xFFFF;
    return m ? __builtin_ctz(m) : -1;
}

inline int DifferentUnitLane(__m128i x, __m128i y, const FoldRule& r) {
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(x, y)) == 0xFFFF) return -1;
    uint32_t m = ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(FoldUnits(x, r), FoldUnits(y, r))));
    m &= 0xFFFF;
    return m ? __builtin_ctz(m) / 2 : -1;
}

// Bytes: short strings go to the packed tail; longer ones take one unaligned step
// that aligns the second string, then 16-byte steps, then the packed tail.
int32_t CompareFoldedBytes(const uint8_t* a, const uint8_t* b, size_t n, uint16_t low,
                           uint16_t high, int amount) {
    const FoldRule r = MakeFoldRule(low, high, amount);
    size_t i = 0;
    if (n >= kByteVectorThreshold) {
        size_t misalign = uintptr_t(b) & 15;
        if (misalign != 0) {
            int lane = DifferentByteLane(Load(a), Load(b), r);
            if (lane >= 0) return FoldElement(a[lane], r) - FoldElement(b[lane], r);
            i = 16 - misalign;
        }
        for (; n - i >= 16; i += 16) {
            __m128i y = _mm_load_si128(reinterpret_cast<const __m128i*>(b + i));
            int lane = DifferentByteLane(Load(a + i), y, r);
            if (lane >= 0) return FoldElement(a[i + lane], r) - FoldElement(b[i + lane], r);
        }
    }
    size_t rest = n - i;
    if (rest == 0) return 0;
    int lane = DifferentByteLane(LoadPacked(a + i, rest), LoadPacked(b + i, rest), r);
    return lane >= 0 ? FoldElement(a[i + lane], r) - FoldElement(b[i + lane], r) : 0;
}

// UTF-16: short strings go to the packed tail; an even but unaligned second string
// takes one unaligned 8-unit step that aligns it; then 8-unit steps and the tail.
int32_t CompareFoldedUnits(const uint16_t* a, const uint16_t* b, size_t n, uint16_t low,
                           uint16_t high, int amount) {
    const FoldRule r = MakeFoldRule(low, high, amount);
    size_t i = 0;
    if (n >= kUnitVectorThreshold) {
        size_t misalign = uintptr_t(b) & 15;
        if ((misalign & 1) == 0 && misalign != 0) {
            int lane = DifferentUnitLane(Load(a), Load(b), r);
            if (lane >= 0)
                return FoldElement(ReadUnit(a + lane), r) - FoldElement(ReadUnit(b + lane), r);
            i = (16 - misalign) / 2;
        }
        for (; n - i >= 8; i += 8) {
            int lane = DifferentUnitLane(Load(a + i), Load(b + i), r);
            if (lane >= 0)
                return FoldElement(ReadUnit(a + i + lane), r) -
                       FoldElement(ReadUnit(b + i + lane), r);
        }
    }
    size_t rest = n - i;
    if (rest == 0) return 0;
    int lane = DifferentUnitLane(LoadPacked(a + i, 2 * rest), LoadPacked(b + i, 2 * rest), r);
    return lane >= 0
               ? FoldElement(ReadUnit(a + i + lane), r) - FoldElement(ReadUnit(b + i + lane), r)
               : 0;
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

template <typename T>
Status CheckArguments(const T* a, const T* b, int32_t len, const int32_t* result) {
    if (a == nullptr || b == nullptr || result == nullptr) return StatusNullPointer;
    if (len < 0) return StatusNegativeLength;
    return StatusOk;
}

}  // namespace

extern "C" Status Impl_kvosCompareIgnoreCaseLatin_8u(const uint8_t* src1, const uint8_t* src2,
                                                     int32_t len, int32_t* result) {
    Status s = CheckArguments(src1, src2, len, result);
    if (s != StatusOk) return s;
    *result = CompareFoldedBytes(src1, src2, size_t(len), kFoldFirst, kFoldLast, kFoldAmount);
    return StatusOk;
}

extern "C" Status Impl_kvosCompareIgnoreCaseLatin_16u(const uint16_t* src1, const uint16_t* src2,
                                                      int32_t len, int32_t* result) {
    Status s = CheckArguments(src1, src2, len, result);
    if (s != StatusOk) return s;
    *result = CompareFoldedUnits(src1, src2, size_t(len), kFoldFirst, kFoldLast, kFoldAmount);
    return StatusOk;
}

extern "C" Status Impl_kvosCompareIgnoreCase_16u(const uint16_t* src1, const uint16_t* src2,
                                                 int32_t len, int32_t* result) {
    Status s = CheckArguments(src1, src2, len, result);
    if (s != StatusOk) return s;
    *result = CompareLowercasedUnits(src1, src2, size_t(len));
    return StatusOk;
}
