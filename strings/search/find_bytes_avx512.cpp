// AVX-512 byte substring search: 64 start positions per step filtered by the pattern's
// first and last bytes at their offsets, masked loads for the last positions so nothing
// past the string is read; candidates confirmed lowest (backwards: highest) first.
// Interface in search_tiers.h; tested by tests/search/find_bytes_test.cpp on every tier.
#include "frame/vector/lanes512.h"
#include "strings/search/search_tiers.h"

namespace {

// True when the n bytes at a and b agree (masked loads, nothing outside is read).
inline bool SameBytesWide(const uint8_t* a, const uint8_t* b, int32_t n) {
    int32_t i = 0;
    for (; n - i >= 64; i += 64)
        if (_mm512_cmpneq_epi8_mask(Load64(a + i), Load64(b + i)) != 0) return false;
    const uint32_t rest = uint32_t(n - i);
    return _mm512_cmpneq_epi8_mask(LoadFirst64(a + i, rest), LoadFirst64(b + i, rest)) == 0;
}

// Bit k: start position at + k (of the `count` from at, count <= 64) has the pattern's
// first and last bytes.
inline uint64_t Candidates(const uint8_t* s, int32_t at, uint32_t count, int32_t plen,
                           __m512i first, __m512i last) {
    const __m512i f = count >= 64 ? Load64(s + at) : LoadFirst64(s + at, count);
    const __m512i l =
        count >= 64 ? Load64(s + at + plen - 1) : LoadFirst64(s + at + plen - 1, count);
    return _mm512_cmpeq_epi8_mask(f, first) & _mm512_cmpeq_epi8_mask(l, last) & LowBits64(count);
}

}  // namespace

int32_t FindBytesAvx512(const uint8_t* s, int32_t len, const uint8_t* p, int32_t plen) {
    const int32_t n = len - plen + 1;
    const __m512i first = Splat64(p[0]), last = Splat64(p[plen - 1]);
    // A 64-bit position: the step after the last may pass INT32_MAX.
    for (int64_t at = 0; at < n; at += 64) {
        const uint32_t count = n - at >= 64 ? 64 : uint32_t(n - at);
        for (uint64_t m = Candidates(s, int32_t(at), count, plen, first, last); m != 0;
             m &= m - 1) {
            const int32_t pos = int32_t(at) + __builtin_ctzll(m);
            if (SameBytesWide(s + pos + 1, p + 1, plen - 2)) return pos;
        }
    }
    return -1;
}

int32_t FindBytesRevAvx512(const uint8_t* s, int32_t len, const uint8_t* p, int32_t plen) {
    const int32_t n = len - plen + 1;
    const __m512i first = Splat64(p[0]), last = Splat64(p[plen - 1]);
    for (int32_t end = n; end > 0;) {
        const int32_t at = end >= 64 ? end - 64 : 0;
        uint64_t m = Candidates(s, at, uint32_t(end - at), plen, first, last);
        while (m != 0) {
            const int32_t bit = 63 - __builtin_clzll(m);
            if (SameBytesWide(s + at + bit + 1, p + 1, plen - 2)) return at + bit;
            m &= ~(uint64_t(1) << bit);
        }
        end = at;
    }
    return -1;
}
