// AVX-512 substring search over bytes and 16-bit units: 64 bytes of start positions per
// step filtered by the pattern's first and last elements at their offsets, masked loads
// for the last positions so nothing past the string is read; candidates confirmed lowest
// (backwards: highest) first. Interface in search_tiers.h; tested by
// tests/search/find_bytes_test.cpp and find_units_test.cpp on every tier.
#include "frame/vector/elements.h"
#include "frame/vector/lanes512.h"
#include "strings/search/search_tiers.h"

namespace {

// True when the n bytes at a and b agree (masked loads, nothing outside is read).
inline bool SameBytesWide(const uint8_t* a, const uint8_t* b, size_t n) {
    size_t i = 0;
    for (; n - i >= 64; i += 64)
        if (_mm512_cmpneq_epi8_mask(Load64(a + i), Load64(b + i)) != 0) return false;
    const uint32_t rest = uint32_t(n - i);
    return _mm512_cmpneq_epi8_mask(LoadFirst64(a + i, rest), LoadFirst64(b + i, rest)) == 0;
}

template <typename T>
struct Substring {
    static constexpr int32_t kPer = 64 / int32_t(sizeof(T));
    const T* s;
    const T* p;
    int32_t plen;
    __m512i first, last;

    // Bit k: start position at + k (of the `count` from at, count <= kPer) has the
    // pattern's first and last elements.
    uint64_t Candidates(int32_t at, uint32_t count) const {
        const uint32_t bytes = count * uint32_t(sizeof(T));
        const __m512i f = count >= uint32_t(kPer) ? Load64(s + at) : LoadFirst64(s + at, bytes);
        const __m512i l = count >= uint32_t(kPer) ? Load64(s + at + plen - 1)
                                                  : LoadFirst64(s + at + plen - 1, bytes);
        return EqualBits64(f, first, T()) & EqualBits64(l, last, T()) & LowBits64(count);
    }
    bool Confirmed(int32_t pos) const {
        return SameBytesWide(reinterpret_cast<const uint8_t*>(s + pos + 1),
                             reinterpret_cast<const uint8_t*>(p + 1), size_t(plen - 2) * sizeof(T));
    }
};

template <typename T>
Substring<T> MakeSubstring(const T* s, const T* p, int32_t plen) {
    return {s, p, plen, Splat64(ElementAt(p, 0)), Splat64(ElementAt(p, plen - 1))};
}

template <typename T>
int32_t FindForward(const T* s, int32_t len, const T* p, int32_t plen) {
    constexpr int32_t kPer = Substring<T>::kPer;
    const int32_t n = len - plen + 1;
    const Substring<T> sub = MakeSubstring(s, p, plen);
    // A 64-bit position: the step after the last may pass INT32_MAX.
    for (int64_t at = 0; at < n; at += kPer) {
        const uint32_t count = n - at >= kPer ? uint32_t(kPer) : uint32_t(n - at);
        for (uint64_t m = sub.Candidates(int32_t(at), count); m != 0; m &= m - 1) {
            const int32_t pos = int32_t(at) + __builtin_ctzll(m);
            if (sub.Confirmed(pos)) return pos;
        }
    }
    return -1;
}

template <typename T>
int32_t FindBackward(const T* s, int32_t len, const T* p, int32_t plen) {
    constexpr int32_t kPer = Substring<T>::kPer;
    const int32_t n = len - plen + 1;
    const Substring<T> sub = MakeSubstring(s, p, plen);
    for (int32_t end = n; end > 0;) {
        const int32_t at = end >= kPer ? end - kPer : 0;
        uint64_t m = sub.Candidates(at, uint32_t(end - at));
        while (m != 0) {
            const int32_t bit = 63 - __builtin_clzll(m);
            if (sub.Confirmed(at + bit)) return at + bit;
            m &= ~(uint64_t(1) << bit);
        }
        end = at;
    }
    return -1;
}

}  // namespace

int32_t FindBytesAvx512(const uint8_t* s, int32_t len, const uint8_t* p, int32_t plen) {
    return FindForward(s, len, p, plen);
}
int32_t FindBytesRevAvx512(const uint8_t* s, int32_t len, const uint8_t* p, int32_t plen) {
    return FindBackward(s, len, p, plen);
}
int32_t FindUnitsAvx512(const uint16_t* s, int32_t len, const uint16_t* p, int32_t plen) {
    return FindForward(s, len, p, plen);
}
int32_t FindUnitsRevAvx512(const uint16_t* s, int32_t len, const uint16_t* p, int32_t plen) {
    return FindBackward(s, len, p, plen);
}
