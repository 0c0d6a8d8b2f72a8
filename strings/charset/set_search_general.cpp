// General set-search routines, used when the string instructions are unavailable or the
// set is too long for them: a nested loop for short strings, replicated set vectors for
// small sets, membership bit tables for large ones (working areas of at most 8 KiB on
// the stack).
// Interface: FindAnyGeneral in set_search.h; tested by tests/charset/set_search_test.cpp.
#include <immintrin.h>
#include <string.h>

#include "frame/block.h"
#include "frame/vector/elements.h"
#include "strings/charset/set_search.h"

namespace {

template <typename T>
constexpr int kLanes = 16 / int(sizeof(T));

inline __m128i Load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

inline __m128i Equal(__m128i a, __m128i b, uint8_t) {
    return _mm_cmpeq_epi8(a, b);
}
inline __m128i Equal(__m128i a, __m128i b, uint16_t) {
    return _mm_cmpeq_epi16(a, b);
}
inline __m128i Replicate(uint8_t c) {
    return _mm_set1_epi8(char(c));
}
inline __m128i Replicate(uint16_t c) {
    return _mm_set1_epi16(short(c));
}

// Positions [from, to), ascending (Forward) or descending, each against every set element.
template <typename T, bool Forward>
int32_t NestedLoop(const T* str, int32_t from, int32_t to, const T* set, int32_t setLen) {
    for (int32_t n = 0; n < to - from; ++n) {
        int32_t p = Forward ? from + n : to - 1 - n;
        for (int32_t k = 0; k < setLen; ++k)
            if (ElementAt(str, p) == ElementAt(set, k)) return p;
    }
    return -1;
}

// Blocks of one vector (length rounded down to whole blocks; forwards from the start,
// backwards from the end); `matches` gives the movemask of the lanes holding a set
// element. The elements left over go through the nested loop.
template <typename T, bool Forward, typename Matches>
inline int32_t ScanBlocks(const T* str, int32_t len, const T* set, int32_t setLen,
                          Matches matches) {
    constexpr int L = kLanes<T>;
    int32_t rest = len % L;
    if (Forward) {
        int32_t full = len - rest;
        for (int32_t i = 0; i < full; i += L) {
            unsigned m = matches(Load(str + i));
            if (m) return i + int32_t(__builtin_ctz(m) / sizeof(T));
        }
        return NestedLoop<T, true>(str, full, len, set, setLen);
    }
    for (int32_t end = len; end > rest; end -= L) {
        unsigned m = matches(Load(str + end - L));
        if (m) return end - L + int32_t((31 - __builtin_clz(m)) / sizeof(T));
    }
    return NestedLoop<T, false>(str, 0, rest, set, setLen);
}

// Sets of 1 to 9 elements: each element replicated into its own vector before the scan.
template <typename T, bool Forward, int N>
int32_t ScanReplicated(const T* str, int32_t len, const T* set) {
    __m128i rep[N];
    for (int k = 0; k < N; ++k) rep[k] = Replicate(ElementAt(set, k));
    return ScanBlocks<T, Forward>(str, len, set, N, [&](__m128i block) {
        __m128i any = Equal(block, rep[0], T());
        for (int k = 1; k < N; ++k) any = _mm_or_si128(any, Equal(block, rep[k], T()));
        return unsigned(_mm_movemask_epi8(any));
    });
}

template <typename T, bool Forward>
int32_t ScanSmallSet(const T* str, int32_t len, const T* set, int32_t setLen) {
    switch (setLen) {
        case 1:
            return ScanReplicated<T, Forward, 1>(str, len, set);
        case 2:
            return ScanReplicated<T, Forward, 2>(str, len, set);
        case 3:
            return ScanReplicated<T, Forward, 3>(str, len, set);
        case 4:
            return ScanReplicated<T, Forward, 4>(str, len, set);
        case 5:
            return ScanReplicated<T, Forward, 5>(str, len, set);
        case 6:
            return ScanReplicated<T, Forward, 6>(str, len, set);
        case 7:
            return ScanReplicated<T, Forward, 7>(str, len, set);
        case 8:
            return ScanReplicated<T, Forward, 8>(str, len, set);
        default:
            return ScanReplicated<T, Forward, 9>(str, len, set);
    }
}

// One membership bit per element value (32 bytes for bytes, 8 KiB for units, so the
// frame stays small on short thread stacks), cleared and marked per call, then a scan
// element by element.
template <typename T>
inline uint32_t Member(const uint32_t* bits, T c) {
    return (bits[c >> 5] >> (c & 31)) & 1u;
}

template <typename T, bool Forward>
__attribute__((noinline)) int32_t ScanFlagTable(const T* str, int32_t len, const T* set,
                                                int32_t setLen) {
    constexpr size_t kWords = (size_t(1) << (8 * sizeof(T))) / 32;
    uint32_t bits[kWords];
    ZeroBytes(bits, int32_t(sizeof bits));
    for (int32_t k = 0; k < setLen; ++k) {
        const T c = ElementAt(set, k);
        bits[c >> 5] |= 1u << (c & 31);
    }
    auto at = [&](int32_t p) { return Member(bits, ElementAt(str, p)); };
    // Four tests per branch keep the loop's branches few; the element is then found
    // among those four.
    if (Forward) {
        int32_t p = 0;
        for (; len - p >= 4; p += 4)
            if (at(p) | at(p + 1) | at(p + 2) | at(p + 3)) break;
        for (; p < len; ++p)
            if (at(p)) return p;
    } else {
        int32_t p = len;
        for (; p >= 4; p -= 4)
            if (at(p - 1) | at(p - 2) | at(p - 3) | at(p - 4)) break;
        for (--p; p >= 0; --p)
            if (at(p)) return p;
    }
    return -1;
}

// UTF-16 sets of 10 units or more, in 8-unit blocks. Sets of up to 4096 units have
// their replicated vectors prepared once, in a working array of at most kPreparedArray
// vectors (2 KiB, so the frame stays small on short thread stacks); the units beyond
// it, and every unit of a longer set, are replicated per block.
constexpr int32_t kPreparedUnits = 4096;
constexpr int32_t kPreparedArray = 128;

template <bool Forward>
__attribute__((noinline)) int32_t ScanLargeUnitSet(const uint16_t* str, int32_t len,
                                                   const uint16_t* set, int32_t setLen) {
    __m128i rep[kPreparedArray];
    int32_t prepared = setLen < kPreparedArray ? setLen : kPreparedArray;
    if (setLen > kPreparedUnits) prepared = 0;
    for (int32_t k = 0; k < prepared; ++k) rep[k] = Replicate(ElementAt(set, k));
    return ScanBlocks<uint16_t, Forward>(str, len, set, setLen, [&](__m128i block) {
        __m128i any = _mm_setzero_si128();
        for (int32_t k = 0; k < prepared; ++k)
            any = _mm_or_si128(any, _mm_cmpeq_epi16(block, rep[k]));
        for (int32_t k = prepared; k < setLen; ++k)
            any = _mm_or_si128(any, _mm_cmpeq_epi16(block, Replicate(ElementAt(set, k))));
        return unsigned(_mm_movemask_epi8(any));
    });
}

// The 65,536-flag table pays off only when the string is long against the set.
inline bool UnitTablePays(int32_t len, int32_t setLen) {
    if (len >= 32768) return setLen >= 10;
    if (len >= 16384) return setLen >= 18;
    if (len >= 8192) return setLen >= 24;
    if (len >= 4096) return setLen >= 58;
    return false;
}

template <bool Forward>
int32_t FindAnyBytes(const uint8_t* str, int32_t len, const uint8_t* set, int32_t setLen) {
    if (len < 16) return NestedLoop<uint8_t, Forward>(str, 0, len, set, setLen);
    if (setLen >= 10) return ScanFlagTable<uint8_t, Forward>(str, len, set, setLen);
    return ScanSmallSet<uint8_t, Forward>(str, len, set, setLen);
}

template <bool Forward>
int32_t FindAnyUnits(const uint16_t* str, int32_t len, const uint16_t* set, int32_t setLen) {
    if (len < 8) return NestedLoop<uint16_t, Forward>(str, 0, len, set, setLen);
    if (UnitTablePays(len, setLen)) return ScanFlagTable<uint16_t, Forward>(str, len, set, setLen);
    if (setLen <= 9) return ScanSmallSet<uint16_t, Forward>(str, len, set, setLen);
    return ScanLargeUnitSet<Forward>(str, len, set, setLen);
}

}  // namespace

template <typename T, bool Forward>
int32_t FindAnyGeneral(const T* str, int32_t len, const T* set, int32_t setLen) {
    if constexpr (sizeof(T) == 1)
        return FindAnyBytes<Forward>(str, len, set, setLen);
    else
        return FindAnyUnits<Forward>(str, len, set, setLen);
}

template int32_t FindAnyGeneral<uint8_t, true>(const uint8_t*, int32_t, const uint8_t*, int32_t);
template int32_t FindAnyGeneral<uint8_t, false>(const uint8_t*, int32_t, const uint8_t*, int32_t);
template int32_t FindAnyGeneral<uint16_t, true>(const uint16_t*, int32_t, const uint16_t*, int32_t);
template int32_t FindAnyGeneral<uint16_t, false>(const uint16_t*, int32_t, const uint16_t*,
                                                 int32_t);
