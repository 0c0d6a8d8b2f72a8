// AVX-512 element search over bytes and 16-bit units: 64-byte vectors, 256-byte blocks
// from the first 64-byte boundary, and masked loads for short strings and the tail, so
// no byte outside the string is accessed. Interface in search_tiers.h; tested by
// tests/search/find_char_test.cpp on every tier.
#include "frame/vector/lanes512.h"
#include "strings/search/search_tiers.h"

namespace {

constexpr uint32_t kLanes = 64;

// Bits of the elements equal to vv among the first `bytes` bytes at p (bytes <= 64).
template <typename T>
inline uint64_t HitsFirst(const uint8_t* p, uint32_t bytes, __m512i vv) {
    return EqualBits64(LoadFirst64(p, bytes), vv, T()) & LowBits64(bytes / sizeof(T));
}
template <typename T>
inline uint64_t Hits(const uint8_t* p, __m512i vv) {
    return EqualBits64(Load64(p), vv, T());
}

template <typename T>
int32_t FindForward(const T* s, int32_t len, T v) {
    constexpr int32_t kSize = sizeof(T);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(s);
    const uint8_t* end = b + size_t(len) * kSize;
    const __m512i vv = Splat64(v);
    const uint8_t* p = b;
    if (end - b > ptrdiff_t(kLanes)) {
        uint64_t m = Hits<T>(b, vv);
        if (m != 0) return __builtin_ctzll(m);
        p = b + kLanes;
        if (uintptr_t(b) % kSize == 0)
            p = reinterpret_cast<const uint8_t*>((uintptr_t(b) + kLanes) & ~uintptr_t(kLanes - 1));
        for (; end - p >= 4 * ptrdiff_t(kLanes); p += 4 * kLanes) {
            uint64_t m0 = Hits<T>(p, vv), m1 = Hits<T>(p + 64, vv);
            uint64_t m2 = Hits<T>(p + 128, vv), m3 = Hits<T>(p + 192, vv);
            if ((m0 | m1 | m2 | m3) == 0) continue;
            const int32_t at = int32_t((p - b) / kSize), per = 64 / kSize;
            if (m0) return at + __builtin_ctzll(m0);
            if (m1) return at + per + __builtin_ctzll(m1);
            if (m2) return at + 2 * per + __builtin_ctzll(m2);
            return at + 3 * per + __builtin_ctzll(m3);
        }
        for (; end - p >= ptrdiff_t(kLanes); p += kLanes) {
            m = Hits<T>(p, vv);
            if (m != 0) return int32_t((p - b) / kSize) + __builtin_ctzll(m);
        }
    }
    uint64_t m = HitsFirst<T>(p, uint32_t(end - p), vv);
    if (m != 0) return int32_t((p - b) / kSize) + __builtin_ctzll(m);
    return -1;
}

template <typename T>
int32_t FindBackward(const T* s, int32_t len, T v) {
    constexpr int32_t kSize = sizeof(T);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(s);
    const uint8_t* e = b + size_t(len) * kSize;
    const __m512i vv = Splat64(v);
    if (e - b > ptrdiff_t(kLanes)) {
        uint64_t m = Hits<T>(e - kLanes, vv);
        if (m != 0) return int32_t((e - kLanes - b) / kSize) + 63 - __builtin_clzll(m);
        const uint8_t* top = e;
        e -= kLanes;
        if (uintptr_t(b) % kSize == 0)
            e = reinterpret_cast<const uint8_t*>((uintptr_t(top) - 1) & ~uintptr_t(kLanes - 1));
        for (; e - b >= 4 * ptrdiff_t(kLanes); e -= 4 * kLanes) {
            const uint8_t* q = e - 4 * kLanes;
            uint64_t m0 = Hits<T>(q, vv), m1 = Hits<T>(q + 64, vv);
            uint64_t m2 = Hits<T>(q + 128, vv), m3 = Hits<T>(q + 192, vv);
            if ((m0 | m1 | m2 | m3) == 0) continue;
            const int32_t at = int32_t((q - b) / kSize), per = 64 / kSize;
            if (m3) return at + 3 * per + 63 - __builtin_clzll(m3);
            if (m2) return at + 2 * per + 63 - __builtin_clzll(m2);
            if (m1) return at + per + 63 - __builtin_clzll(m1);
            return at + 63 - __builtin_clzll(m0);
        }
        for (; e - b >= ptrdiff_t(kLanes); e -= kLanes) {
            m = Hits<T>(e - kLanes, vv);
            if (m != 0) return int32_t((e - kLanes - b) / kSize) + 63 - __builtin_clzll(m);
        }
    }
    uint64_t m = HitsFirst<T>(b, uint32_t(e - b), vv);
    if (m != 0) return 63 - __builtin_clzll(m);
    return -1;
}

}  // namespace

int32_t FindByteAvx512(const uint8_t* s, int32_t len, uint8_t v) {
    return FindForward(s, len, v);
}
int32_t FindByteRevAvx512(const uint8_t* s, int32_t len, uint8_t v) {
    return FindBackward(s, len, v);
}
int32_t FindUnitAvx512(const uint16_t* s, int32_t len, uint16_t v) {
    return FindForward(s, len, v);
}
int32_t FindUnitRevAvx512(const uint16_t* s, int32_t len, uint16_t v) {
    return FindBackward(s, len, v);
}
