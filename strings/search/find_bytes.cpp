// Byte substring search: FindBytes / FindBytesRev. Candidate start positions are
// filtered 16 at a time by the pattern's first byte (and, in aligned blocks, its last
// byte); only the survivors get a full comparison. From 32 start positions on, the
// widest tier the core layer reports runs instead (find_bytes_avx2.cpp,
// find_bytes_avx512.cpp). Interface in search.h; tested by tests/search/find_bytes_test.cpp.
#include <immintrin.h>
#include <stdint.h>
#include <string.h>

#include "frame/core_bridge.h"
#include "frame/vector/lanes128.h"
#include "strings/search/search.h"
#include "strings/search/search_tiers.h"

namespace {

// From this many pattern bytes on, the full comparison runs 64 bytes per step.
constexpr int32_t kLongPattern = 79;
// From this many start positions on, the search runs over aligned 16-position blocks.
constexpr int32_t kBlockPositions = 31;

inline bool Equal16(const uint8_t* a, __m128i b) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(Load16(a), b)) == 0xFFFF;
}
inline bool Equal8(const uint8_t* a, const uint8_t* b) {
    uint64_t x, y;
    memcpy(&x, a, 8);
    memcpy(&y, b, 8);
    return x == y;
}

// True when the plen bytes at a equal the pattern p. Long patterns align the pattern
// pointer first and compare 64 bytes per step; then steps of 32, 16, 8 and single bytes.
bool SameBytes(const uint8_t* a, const uint8_t* p, int32_t plen) {
    int32_t rest = plen;
    if (plen >= kLongPattern) {
        uint32_t misalign = uint32_t(uintptr_t(p) & 15);
        if (misalign != 0) {
            if (!Equal16(a, Load16(p))) return false;
            a += 16 - misalign;
            p += 16 - misalign;
            rest -= int32_t(16 - misalign);
        }
        for (; rest >= 64; rest -= 64, a += 64, p += 64) {
            __m128i e0 = _mm_cmpeq_epi8(Load16(a), LoadAligned16(p));
            __m128i e1 = _mm_cmpeq_epi8(Load16(a + 16), LoadAligned16(p + 16));
            __m128i e2 = _mm_cmpeq_epi8(Load16(a + 32), LoadAligned16(p + 32));
            __m128i e3 = _mm_cmpeq_epi8(Load16(a + 48), LoadAligned16(p + 48));
            __m128i all = _mm_and_si128(_mm_and_si128(e0, e1), _mm_and_si128(e2, e3));
            if (_mm_movemask_epi8(all) != 0xFFFF) return false;
        }
    }
    for (; rest >= 32; rest -= 32, a += 32, p += 32) {
        __m128i e0 = _mm_cmpeq_epi8(Load16(a), Load16(p));
        __m128i e1 = _mm_cmpeq_epi8(Load16(a + 16), Load16(p + 16));
        if (_mm_movemask_epi8(_mm_and_si128(e0, e1)) != 0xFFFF) return false;
    }
    if (rest >= 16) {
        if (!Equal16(a, Load16(p))) return false;
        a += 16;
        p += 16;
        rest -= 16;
    }
    if (rest >= 8) {
        if (!Equal8(a, p)) return false;
        a += 8;
        p += 8;
        rest -= 8;
    }
    for (int32_t i = 0; i < rest; ++i)
        if (a[i] != p[i]) return false;
    return true;
}

// Start positions of the aligned block at b whose first and last bytes both agree
// with the pattern's.
inline uint32_t BlockMask(const uint8_t* b, int32_t plen, __m128i first, __m128i last) {
    return MatchMaskAligned16(b, first) & MatchMask16(b + plen - 1, last);
}

// Confirms the candidates in mask (bit i: start position at + i), lowest first.
inline int32_t ConfirmLowest(const uint8_t* s, int32_t at, uint32_t mask, const uint8_t* p,
                             int32_t plen) {
    for (; mask != 0; mask &= mask - 1) {
        int32_t pos = at + Lowest(mask);
        if (SameBytes(s + pos, p, plen)) return pos;
    }
    return -1;
}

// The same, highest first.
inline int32_t ConfirmHighest(const uint8_t* s, int32_t at, uint32_t mask, const uint8_t* p,
                              int32_t plen) {
    while (mask != 0) {
        int32_t bit = Highest(mask);
        if (SameBytes(s + at + bit, p, plen)) return at + bit;
        mask &= ~(1u << bit);
    }
    return -1;
}

}  // namespace

int32_t FindBytes(const uint8_t* s, int32_t len, const uint8_t* p, int32_t plen) {
    if (len < 1 || plen < 1 || len < plen) return -1;
    if (plen == 1) return FindByte(s, len, p[0]);

    // Start positions [pos, n) are still to be looked at.
    const int32_t n = len - plen + 1;
    if (n >= kTierFromBytes) {
        switch (ChooseTier()) {
            case TierAvx512:
                return FindBytesAvx512(s, len, p, plen);
            case TierAvx2:
                return FindBytesAvx2(s, len, p, plen);
            case TierBase:
                break;
        }
    }
    const __m128i first = _mm_set1_epi8(char(p[0]));
    const __m128i last = _mm_set1_epi8(char(p[plen - 1]));
    int32_t pos = 0;
    int32_t r;

    if (n >= kBlockPositions) {
        uint32_t misalign = uint32_t(uintptr_t(s) & 15);
        if (misalign != 0) {
            if ((r = ConfirmLowest(s, 0, MatchMask16(s, first), p, plen)) >= 0) return r;
            pos = int32_t(16 - misalign);
        }
        // Aligned blocks of 16 positions, four to a step. Both filters are taken for
        // every block and one branch tests all four: a branch on the first-byte mask
        // alone would be taken at random for ordinary text and stall the scan. The
        // last-byte load at pos + plen - 1 ends at the string's last byte for the final
        // block.
        for (; n - pos >= 64; pos += 64) {
            uint32_t m0 = BlockMask(s + pos, plen, first, last);
            uint32_t m1 = BlockMask(s + pos + 16, plen, first, last);
            uint32_t m2 = BlockMask(s + pos + 32, plen, first, last);
            uint32_t m3 = BlockMask(s + pos + 48, plen, first, last);
            if ((m0 | m1 | m2 | m3) == 0) continue;
            if (m0 != 0 && (r = ConfirmLowest(s, pos, m0, p, plen)) >= 0) return r;
            if (m1 != 0 && (r = ConfirmLowest(s, pos + 16, m1, p, plen)) >= 0) return r;
            if (m2 != 0 && (r = ConfirmLowest(s, pos + 32, m2, p, plen)) >= 0) return r;
            if (m3 != 0 && (r = ConfirmLowest(s, pos + 48, m3, p, plen)) >= 0) return r;
        }
        for (; n - pos >= 16; pos += 16) {
            uint32_t m = BlockMask(s + pos, plen, first, last);
            if (m != 0 && (r = ConfirmLowest(s, pos, m, p, plen)) >= 0) return r;
        }
    }
    if (n - pos >= 16) {
        if ((r = ConfirmLowest(s, pos, MatchMask16(s + pos, first), p, plen)) >= 0) return r;
        pos += 16;
    }
    if (n - pos >= 8) {
        if ((r = ConfirmLowest(s, pos, MatchMask8(s + pos, first), p, plen)) >= 0) return r;
        pos += 8;
    }
    if (n - pos >= 4) {
        if ((r = ConfirmLowest(s, pos, MatchMask4(s + pos, first), p, plen)) >= 0) return r;
        pos += 4;
    }
    for (; pos < n; ++pos)
        if (s[pos] == p[0] && SameBytes(s + pos, p, plen)) return pos;
    return -1;
}

int32_t FindBytesRev(const uint8_t* s, int32_t len, const uint8_t* p, int32_t plen) {
    if (len < 1 || plen < 1 || len < plen) return -1;
    if (plen == 1) return FindByteRev(s, len, p[0]);

    // Start positions [0, end) are still to be looked at.
    const int32_t n = len - plen + 1;
    if (n >= kTierFromBytes) {
        switch (ChooseTier()) {
            case TierAvx512:
                return FindBytesRevAvx512(s, len, p, plen);
            case TierAvx2:
                return FindBytesRevAvx2(s, len, p, plen);
            case TierBase:
                break;
        }
    }
    const __m128i first = _mm_set1_epi8(char(p[0]));
    const __m128i last = _mm_set1_epi8(char(p[plen - 1]));
    int32_t end = n;
    int32_t r;

    if (n >= kBlockPositions) {
        uint32_t misalign = uint32_t((uintptr_t(s) + uint32_t(n)) & 15);
        if (misalign != 0) {
            if ((r = ConfirmHighest(s, n - 16, MatchMask16(s + n - 16, first), p, plen)) >= 0)
                return r;
            end = n - int32_t(misalign);
        }
        // Aligned blocks downwards, four to a step, highest block first.
        for (; end >= 64; end -= 64) {
            uint32_t m3 = BlockMask(s + end - 16, plen, first, last);
            uint32_t m2 = BlockMask(s + end - 32, plen, first, last);
            uint32_t m1 = BlockMask(s + end - 48, plen, first, last);
            uint32_t m0 = BlockMask(s + end - 64, plen, first, last);
            if ((m0 | m1 | m2 | m3) == 0) continue;
            if (m3 != 0 && (r = ConfirmHighest(s, end - 16, m3, p, plen)) >= 0) return r;
            if (m2 != 0 && (r = ConfirmHighest(s, end - 32, m2, p, plen)) >= 0) return r;
            if (m1 != 0 && (r = ConfirmHighest(s, end - 48, m1, p, plen)) >= 0) return r;
            if (m0 != 0 && (r = ConfirmHighest(s, end - 64, m0, p, plen)) >= 0) return r;
        }
        for (; end >= 16; end -= 16) {
            uint32_t m = BlockMask(s + end - 16, plen, first, last);
            if (m != 0 && (r = ConfirmHighest(s, end - 16, m, p, plen)) >= 0) return r;
        }
    }
    if (end >= 16) {
        if ((r = ConfirmHighest(s, end - 16, MatchMask16(s + end - 16, first), p, plen)) >= 0)
            return r;
        end -= 16;
    }
    if (end >= 8) {
        if ((r = ConfirmHighest(s, end - 8, MatchMask8(s + end - 8, first), p, plen)) >= 0)
            return r;
        end -= 8;
    }
    if (end >= 4) {
        if ((r = ConfirmHighest(s, end - 4, MatchMask4(s + end - 4, first), p, plen)) >= 0)
            return r;
        end -= 4;
    }
    while (end > 0) {
        --end;
        if (s[end] == p[0] && SameBytes(s + end, p, plen)) return end;
    }
    return -1;
}
