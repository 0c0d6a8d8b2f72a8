// SSE4.2 string-instruction kernel of the set trims. A set of up to one vector is
// compared with equal-any and negated result, giving the first or last element not in
// the set directly; a longer set is taken a vector at a time (the last vector ending at
// the set's end) and the member masks of a block are combined. Entered only after the
// core layer reported the instructions. Interface: TrimSetStringInstructions in
// trim_set.h; tested by tests/trim/trim_set_test.cpp.
#include <immintrin.h>

#include "frame/vector/lanes128.h"
#include "strings/trim/trim_set.h"

namespace {

template <typename T>
constexpr int kLanes = 16 / int(sizeof(T));
template <typename T>
constexpr int kOps = sizeof(T) == 1 ? _SIDD_UBYTE_OPS : _SIDD_UWORD_OPS;
// First / last lane not in the set (lanes past the block's length never count).
template <typename T>
constexpr int kFirstOutside =
    kOps<T> | _SIDD_CMP_EQUAL_ANY | _SIDD_MASKED_NEGATIVE_POLARITY | _SIDD_LEAST_SIGNIFICANT;
template <typename T>
constexpr int kLastOutside =
    kOps<T> | _SIDD_CMP_EQUAL_ANY | _SIDD_MASKED_NEGATIVE_POLARITY | _SIDD_MOST_SIGNIFICANT;
// One bit per lane in the set.
template <typename T>
constexpr int kMembers = kOps<T> | _SIDD_CMP_EQUAL_ANY | _SIDD_BIT_MASK;

inline __m128i Load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

template <typename T>
inline __m128i LoadPart(const T* p, int32_t n) {
    return LoadPieces(p, n * int32_t(sizeof(T)));
}

// ---- Sets of one vector at most ----

// First position of src[0, len) not in the set, or len.
template <typename T>
int32_t FirstKept(const T* src, int32_t len, __m128i set, int setLen) {
    constexpr int L = kLanes<T>;
    int32_t i = 0;
    for (; len - i >= L; i += L) {
        int r = _mm_cmpestri(set, setLen, Load(src + i), L, kFirstOutside<T>);
        if (r < L) return i + r;
    }
    int32_t rest = len - i;
    if (rest == 0) return len;
    int r = _mm_cmpestri(set, setLen, LoadPart(src + i, rest), rest, kFirstOutside<T>);
    return r < rest ? i + r : len;
}

// One past the last position of src[lo, hi) not in the set, or lo.
template <typename T>
int32_t EndOfKept(const T* src, int32_t lo, int32_t hi, __m128i set, int setLen) {
    constexpr int L = kLanes<T>;
    int32_t end = hi;
    for (; end - lo >= L; end -= L) {
        int r = _mm_cmpestri(set, setLen, Load(src + end - L), L, kLastOutside<T>);
        if (r < L) return end - L + r + 1;
    }
    int32_t rest = end - lo;
    if (rest == 0) return lo;
    int r = _mm_cmpestri(set, setLen, LoadPart(src + lo, rest), rest, kLastOutside<T>);
    return r < L ? lo + r + 1 : lo;
}

// ---- Longer sets ----

// Bits of the first n lanes of block whose element is not in set[0, setLen), setLen > L.
template <typename T>
inline unsigned OutsideLanes(const T* set, int32_t setLen, __m128i block, int n) {
    constexpr int L = kLanes<T>;
    const unsigned valid = (1u << n) - 1;
    unsigned members = 0;
    for (int32_t k = 0; k < setLen; k += L) {
        const T* part = setLen - k >= L ? set + k : set + setLen - L;
        members |= unsigned(_mm_cvtsi128_si32(_mm_cmpestrm(Load(part), L, block, n, kMembers<T>)));
        if (members == valid) return 0;
    }
    return ~members & valid;
}

template <typename T>
int32_t FirstKeptLong(const T* src, int32_t len, const T* set, int32_t setLen) {
    constexpr int L = kLanes<T>;
    int32_t i = 0;
    for (; len - i >= L; i += L) {
        unsigned out = OutsideLanes(set, setLen, Load(src + i), L);
        if (out) return i + __builtin_ctz(out);
    }
    int32_t rest = len - i;
    if (rest == 0) return len;
    unsigned out = OutsideLanes(set, setLen, LoadPart(src + i, rest), rest);
    return out ? i + __builtin_ctz(out) : len;
}

template <typename T>
int32_t EndOfKeptLong(const T* src, int32_t lo, int32_t hi, const T* set, int32_t setLen) {
    constexpr int L = kLanes<T>;
    int32_t end = hi;
    for (; end - lo >= L; end -= L) {
        unsigned out = OutsideLanes(set, setLen, Load(src + end - L), L);
        if (out) return end - L + (31 - __builtin_clz(out)) + 1;
    }
    int32_t rest = end - lo;
    if (rest == 0) return lo;
    unsigned out = OutsideLanes(set, setLen, LoadPart(src + lo, rest), rest);
    return out ? lo + (31 - __builtin_clz(out)) + 1 : lo;
}

}  // namespace

template <typename T>
int32_t TrimSetStringInstructions(const T* src, int32_t srcLen, const T* set, int32_t setLen,
                                  TrimEnds ends, T* dst) {
    int32_t start = 0, end = srcLen;
    if (setLen <= kLanes<T>) {
        __m128i s = LoadPart(set, setLen);
        if (ends != TrimEndOnly) {
            start = FirstKept(src, srcLen, s, setLen);
            if (start == srcLen) return 0;
        }
        if (ends != TrimStartOnly) end = EndOfKept(src, start, srcLen, s, setLen);
    } else {
        if (ends != TrimEndOnly) {
            start = FirstKeptLong(src, srcLen, set, setLen);
            if (start == srcLen) return 0;
        }
        if (ends != TrimStartOnly) end = EndOfKeptLong(src, start, srcLen, set, setLen);
    }
    CopyKeptRun(src + start, dst, end - start);
    return end - start;
}

template int32_t TrimSetStringInstructions<uint8_t>(const uint8_t*, int32_t, const uint8_t*,
                                                    int32_t, TrimEnds, uint8_t*);
template int32_t TrimSetStringInstructions<uint16_t>(const uint16_t*, int32_t, const uint16_t*,
                                                     int32_t, TrimEnds, uint16_t*);
