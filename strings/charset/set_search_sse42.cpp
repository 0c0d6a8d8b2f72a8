// SSE4.2 string-instruction kernels of the set search: one kernel per direction and
// number of set vectors (1 to 5), shared by bytes and 16-bit units. Entered only after
// the core layer reported the instructions. Interface: FindAnyStringInstructions in
// set_search.h; tested by tests/charset/set_search_test.cpp.
#include <immintrin.h>

#include "frame/vector/lanes128.h"
#include "strings/charset/set_search.h"

namespace {

// Shuffle control at offset k moves byte k + j to byte j and clears the top k bytes.
alignas(32) const uint8_t kShiftDown[32] = {
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

template <typename T>
constexpr int kLanes = 16 / int(sizeof(T));

template <typename T, bool Forward>
constexpr int kMode = (sizeof(T) == 1 ? _SIDD_UBYTE_OPS : _SIDD_UWORD_OPS) | _SIDD_CMP_EQUAL_ANY |
                      (Forward ? _SIDD_LEAST_SIGNIFICANT : _SIDD_MOST_SIGNIFICANT);

inline __m128i Load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// The set in V vectors: V - 1 full ones and a last one of `last` elements, assembled in
// pieces so that nothing past the set is read.
template <typename T, int V>
struct SetVectors {
    __m128i v[V];
    int last;
};

template <typename T, int V>
inline void LoadSet(const T* set, int32_t setLen, SetVectors<T, V>& s) {
    constexpr int L = kLanes<T>;
    for (int k = 0; k < V - 1; ++k) s.v[k] = Load(set + k * L);
    s.last = setLen - (V - 1) * L;
    s.v[V - 1] = LoadPieces(set + (V - 1) * L, s.last * int32_t(sizeof(T)));
}

// Lowest lane among the first n of block that holds a set element, or L when none.
template <typename T, int V>
inline int FirstLane(const SetVectors<T, V>& s, __m128i block, int n) {
    constexpr int L = kLanes<T>;
    constexpr int mode = kMode<T, true>;
    int best = L;
    for (int k = 0; k < V; ++k) {
        int r = _mm_cmpestri(s.v[k], k == V - 1 ? s.last : L, block, n, mode);
        best = r < best ? r : best;
    }
    return best;
}

// Highest lane among the first n of block that holds a set element, or -1 when none.
template <typename T, int V>
inline int LastLane(const SetVectors<T, V>& s, __m128i block, int n) {
    constexpr int L = kLanes<T>;
    constexpr int mode = kMode<T, false>;
    int best = -1;
    for (int k = 0; k < V; ++k) {
        int r = _mm_cmpestri(s.v[k], k == V - 1 ? s.last : L, block, n, mode);
        r = r == L ? -1 : r;
        best = r > best ? r : best;
    }
    return best;
}

template <typename T, int V>
int32_t FindFirst(const T* str, int32_t len, const T* set, int32_t setLen) {
    constexpr int L = kLanes<T>;
    SetVectors<T, V> s;
    LoadSet(set, setLen, s);
    int32_t i = 0;
    // Two blocks per step keep two comparisons in flight.
    for (; len - i >= 2 * L; i += 2 * L) {
        int r0 = FirstLane(s, Load(str + i), L);
        int r1 = FirstLane(s, Load(str + i + L), L);
        if (r0 < L) return i + r0;
        if (r1 < L) return i + L + r1;
    }
    for (; len - i >= L; i += L) {
        int r = FirstLane(s, Load(str + i), L);
        if (r < L) return i + r;
    }
    int32_t rest = len - i;
    if (rest == 0) return -1;
    __m128i block;
    if (i > 0) {
        // The vector that ends at the string's end, shifted so that the unscanned
        // elements stand at its start.
        block = Load(str + len - L);
        block = _mm_shuffle_epi8(block, Load(kShiftDown + (L - rest) * int(sizeof(T))));
    } else {
        block = LoadPieces(str, rest * int32_t(sizeof(T)));
    }
    int r = FirstLane(s, block, rest);
    return r < rest ? i + r : -1;
}

template <typename T, int V>
int32_t FindLast(const T* str, int32_t len, const T* set, int32_t setLen) {
    constexpr int L = kLanes<T>;
    SetVectors<T, V> s;
    LoadSet(set, setLen, s);
    int32_t end = len;
    for (; end >= 2 * L; end -= 2 * L) {
        int r1 = LastLane(s, Load(str + end - L), L);
        int r0 = LastLane(s, Load(str + end - 2 * L), L);
        if (r1 >= 0) return end - L + r1;
        if (r0 >= 0) return end - 2 * L + r0;
    }
    for (; end >= L; end -= L) {
        int r = LastLane(s, Load(str + end - L), L);
        if (r >= 0) return end - L + r;
    }
    if (end == 0) return -1;
    // The unscanned elements are the first `end`: the vector at the string's start
    // holds them when the string has a full vector, else they are assembled.
    __m128i block = len >= L ? Load(str) : LoadPieces(str, end * int32_t(sizeof(T)));
    return LastLane(s, block, end);
}

template <typename T>
using Kernel = int32_t (*)(const T*, int32_t, const T*, int32_t);

template <typename T>
constexpr Kernel<T> kFirstKernels[5] = {FindFirst<T, 1>, FindFirst<T, 2>, FindFirst<T, 3>,
                                        FindFirst<T, 4>, FindFirst<T, 5>};
template <typename T>
constexpr Kernel<T> kLastKernels[5] = {FindLast<T, 1>, FindLast<T, 2>, FindLast<T, 3>,
                                       FindLast<T, 4>, FindLast<T, 5>};

}  // namespace

template <typename T, bool Forward>
int32_t FindAnyStringInstructions(const T* str, int32_t len, const T* set, int32_t setLen) {
    int vectors = (setLen - 1) / kLanes<T>;
    return Forward ? kFirstKernels<T>[vectors](str, len, set, setLen)
                   : kLastKernels<T>[vectors](str, len, set, setLen);
}

template int32_t FindAnyStringInstructions<uint8_t, true>(const uint8_t*, int32_t, const uint8_t*,
                                                          int32_t);
template int32_t FindAnyStringInstructions<uint8_t, false>(const uint8_t*, int32_t, const uint8_t*,
                                                           int32_t);
template int32_t FindAnyStringInstructions<uint16_t, true>(const uint16_t*, int32_t,
                                                           const uint16_t*, int32_t);
template int32_t FindAnyStringInstructions<uint16_t, false>(const uint16_t*, int32_t,
                                                            const uint16_t*, int32_t);
