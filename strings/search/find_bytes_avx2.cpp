// AVX2 substring search over bytes and 16-bit units: 32 bytes of start positions per
// step (32 bytes, 16 units), filtered by the pattern's first and last elements compared
// at their offsets; the candidates of a step are confirmed lowest first (backwards:
// highest first). The last step overlaps positions already looked at instead of reading
// past the string. Interface in search_tiers.h; tested by tests/search/find_bytes_test.cpp
// and find_units_test.cpp on every tier.
#include <string.h>

#include "frame/vector/elements.h"
#include "frame/vector/lanes256.h"
#include "strings/search/search_tiers.h"

namespace {

// True when the n bytes at a and b agree; overlapping pieces, nothing outside is read.
inline bool SameBytesWide(const uint8_t* a, const uint8_t* b, size_t n) {
    if (n >= 32) {
        size_t i = 0;
        for (; n - i > 32; i += 32)
            if (Bits32(_mm256_cmpeq_epi8(Load32(a + i), Load32(b + i))) != ~0u) return false;
        return Bits32(_mm256_cmpeq_epi8(Load32(a + n - 32), Load32(b + n - 32))) == ~0u;
    }
    if (n >= 16) {
        __m128i x = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
        __m128i y = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + n - 16)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n - 16)));
        return _mm_movemask_epi8(_mm_and_si128(x, y)) == 0xFFFF;
    }
    if (n >= 8) {
        uint64_t x0, y0, x1, y1;
        memcpy(&x0, a, 8), memcpy(&y0, b, 8), memcpy(&x1, a + n - 8, 8), memcpy(&y1, b + n - 8, 8);
        return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    }
    if (n >= 4) {
        uint32_t x0, y0, x1, y1;
        memcpy(&x0, a, 4), memcpy(&y0, b, 4), memcpy(&x1, a + n - 4, 4), memcpy(&y1, b + n - 4, 4);
        return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    }
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

template <typename T>
struct Substring {
    static constexpr int32_t kPer = 32 / int32_t(sizeof(T));  // positions per step
    const T* s;
    const T* p;
    int32_t plen;
    __m256i first, last;

    // Bit k: start position at + k has the pattern's first and last elements.
    uint32_t Candidates(int32_t at) const {
        __m256i f = Equal32(Load32(s + at), first, T());
        __m256i l = Equal32(Load32(s + at + plen - 1), last, T());
        uint32_t m = Bits32(_mm256_and_si256(f, l));
        return sizeof(T) == 1 ? m : _pext_u32(m, 0x55555555u);  // one bit per unit
    }
    // The elements between the first and the last agree too.
    bool Confirmed(int32_t pos) const {
        return SameBytesWide(reinterpret_cast<const uint8_t*>(s + pos + 1),
                             reinterpret_cast<const uint8_t*>(p + 1), size_t(plen - 2) * sizeof(T));
    }
};

template <typename T>
Substring<T> MakeSubstring(const T* s, const T* p, int32_t plen) {
    return {s, p, plen, Splat32(ElementAt(p, 0)), Splat32(ElementAt(p, plen - 1))};
}

// Needs at least kPer start positions.
template <typename T>
int32_t FindForward(const T* s, int32_t len, const T* p, int32_t plen) {
    constexpr int32_t kPer = Substring<T>::kPer;
    const int32_t n = len - plen + 1;
    const Substring<T> sub = MakeSubstring(s, p, plen);
    for (int32_t at = 0;; at += kPer) {
        uint32_t m;
        if (n - at >= kPer) {
            m = sub.Candidates(at);
        } else {
            if (at == n) return -1;
            // The last kPer positions; those below `at` were looked at already.
            const int32_t top = n - kPer;
            m = sub.Candidates(top) & (~0u << (at - top));
            at = top;
        }
        for (; m != 0; m &= m - 1) {
            const int32_t pos = at + __builtin_ctz(m);
            if (sub.Confirmed(pos)) return pos;
        }
        if (at == n - kPer) return -1;
    }
}

template <typename T>
int32_t FindBackward(const T* s, int32_t len, const T* p, int32_t plen) {
    constexpr int32_t kPer = Substring<T>::kPer;
    const int32_t n = len - plen + 1;
    const Substring<T> sub = MakeSubstring(s, p, plen);
    // Positions [0, end) are still to be looked at.
    for (int32_t end = n;;) {
        uint32_t m;
        int32_t at;
        if (end >= kPer) {
            at = end - kPer;
            m = sub.Candidates(at);
        } else {
            if (end == 0) return -1;
            at = 0;
            m = sub.Candidates(0) & ((1u << end) - 1);
        }
        while (m != 0) {
            const int32_t bit = 31 - __builtin_clz(m);
            if (sub.Confirmed(at + bit)) return at + bit;
            m &= ~(1u << bit);
        }
        if (at == 0) return -1;
        end = at;
    }
}

}  // namespace

int32_t FindBytesAvx2(const uint8_t* s, int32_t len, const uint8_t* p, int32_t plen) {
    return FindForward(s, len, p, plen);
}
int32_t FindBytesRevAvx2(const uint8_t* s, int32_t len, const uint8_t* p, int32_t plen) {
    return FindBackward(s, len, p, plen);
}
int32_t FindUnitsAvx2(const uint16_t* s, int32_t len, const uint16_t* p, int32_t plen) {
    return FindForward(s, len, p, plen);
}
int32_t FindUnitsRevAvx2(const uint16_t* s, int32_t len, const uint16_t* p, int32_t plen) {
    return FindBackward(s, len, p, plen);
}
