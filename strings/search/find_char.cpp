// Baseline element search kernels behind FindByte / FindByteRev over bytes and FindUnit /
// FindUnitRev over 16-bit units: 128-bit vectors with plain loops for short strings and
// tails. The routines of search.h hand longer strings to the widest tier the core layer
// reports (find_char_avx2.cpp, find_char_avx512.cpp). Interface in search_tiers.h; tested
// by tests/search/find_char_test.cpp.
#include <immintrin.h>
#include <stdint.h>
#include <string.h>

#include "frame/vector/lanes128.h"
#include "strings/search/find_byte_steps.h"
#include "strings/search/search_tiers.h"

namespace {

// From this many bytes on, the byte search runs over aligned 64-byte blocks.
constexpr int32_t kByteBlockThreshold = 79;
// Below this many units (or at an odd address) the unit search is a plain loop.
constexpr int32_t kUnitVectorThreshold = 8;

// Units [from, to) of the string at b: four per step, then singly.
int32_t FindUnitPlain(const uint8_t* b, int32_t from, int32_t to, uint16_t v) {
    int32_t i = from;
    for (; to - i >= 4; i += 4) {
        if (UnitAt(b, i) == v) return i;
        if (UnitAt(b, i + 1) == v) return i + 1;
        if (UnitAt(b, i + 2) == v) return i + 2;
        if (UnitAt(b, i + 3) == v) return i + 3;
    }
    for (; i < to; ++i)
        if (UnitAt(b, i) == v) return i;
    return -1;
}

// Units [from, to), highest first.
int32_t FindUnitRevPlain(const uint8_t* b, int32_t from, int32_t to, uint16_t v) {
    int32_t i = to;
    for (; i - from >= 4; i -= 4) {
        if (UnitAt(b, i - 1) == v) return i - 1;
        if (UnitAt(b, i - 2) == v) return i - 2;
        if (UnitAt(b, i - 3) == v) return i - 3;
        if (UnitAt(b, i - 4) == v) return i - 4;
    }
    for (; i > from; --i)
        if (UnitAt(b, i - 1) == v) return i - 1;
    return -1;
}

// Byte mask of 16-bit lanes equal to vv: two bits per matching unit.
inline uint32_t UnitMask(__m128i x, __m128i vv) {
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(x, vv)));
}

}  // namespace

namespace {

// The bodies of FindByteBase and FindByteRevBase, shared with their writing forms.
__attribute__((always_inline)) inline int32_t ScanBytes(const uint8_t* s, int32_t len, uint8_t v) {
    const __m128i vv = _mm_set1_epi8(char(v));
    if (len < kByteBlockThreshold) return FindByteSteps(s, s, len, v, vv);

    const uint8_t* p = s;
    const uint8_t* end = s + len;
    uint32_t misalign = uint32_t(uintptr_t(s) & 15);
    if (misalign != 0) {
        uint32_t m = MatchMask16(s, vv);
        if (m != 0) return Lowest(m);
        p = s + (16 - misalign);
    }
    while (end - p >= 64) {
        __m128i c0 = _mm_cmpeq_epi8(LoadAligned16(p), vv);
        __m128i c1 = _mm_cmpeq_epi8(LoadAligned16(p + 16), vv);
        __m128i c2 = _mm_cmpeq_epi8(LoadAligned16(p + 32), vv);
        __m128i c3 = _mm_cmpeq_epi8(LoadAligned16(p + 48), vv);
        __m128i any = _mm_or_si128(_mm_or_si128(c0, c1), _mm_or_si128(c2, c3));
        if (_mm_movemask_epi8(any) != 0) {
            uint32_t m;
            int32_t at = int32_t(p - s);
            if ((m = uint32_t(_mm_movemask_epi8(c0))) != 0) return at + Lowest(m);
            if ((m = uint32_t(_mm_movemask_epi8(c1))) != 0) return at + 16 + Lowest(m);
            if ((m = uint32_t(_mm_movemask_epi8(c2))) != 0) return at + 32 + Lowest(m);
            return at + 48 + Lowest(uint32_t(_mm_movemask_epi8(c3)));
        }
        p += 64;
    }
    return FindByteSteps(s, p, int32_t(end - p), v, vv);
}

__attribute__((always_inline)) inline int32_t ScanBytesRev(const uint8_t* s, int32_t len,
                                                           uint8_t v) {
    const __m128i vv = _mm_set1_epi8(char(v));
    const uint8_t* e = s + len;
    if (len < kByteBlockThreshold) return FindByteRevSteps(s, e, len, v, vv);

    uint32_t misalign = uint32_t(uintptr_t(e) & 15);
    if (misalign != 0) {
        uint32_t m = MatchMask16(e - 16, vv);
        if (m != 0) return int32_t(e - 16 - s) + Highest(m);
        e -= misalign;
    }
    while (e - s >= 64) {
        __m128i c0 = _mm_cmpeq_epi8(LoadAligned16(e - 64), vv);
        __m128i c1 = _mm_cmpeq_epi8(LoadAligned16(e - 48), vv);
        __m128i c2 = _mm_cmpeq_epi8(LoadAligned16(e - 32), vv);
        __m128i c3 = _mm_cmpeq_epi8(LoadAligned16(e - 16), vv);
        __m128i any = _mm_or_si128(_mm_or_si128(c0, c1), _mm_or_si128(c2, c3));
        if (_mm_movemask_epi8(any) != 0) {
            uint32_t m;
            int32_t at = int32_t(e - 64 - s);
            if ((m = uint32_t(_mm_movemask_epi8(c3))) != 0) return at + 48 + Highest(m);
            if ((m = uint32_t(_mm_movemask_epi8(c2))) != 0) return at + 32 + Highest(m);
            if ((m = uint32_t(_mm_movemask_epi8(c1))) != 0) return at + 16 + Highest(m);
            return at + Highest(uint32_t(_mm_movemask_epi8(c0)));
        }
        e -= 64;
    }
    return FindByteRevSteps(s, e, int32_t(e - s), v, vv);
}

}  // namespace

int32_t FindByteBase(const uint8_t* s, int32_t len, uint8_t v) {
    return ScanBytes(s, len, v);
}
int32_t FindByteRevBase(const uint8_t* s, int32_t len, uint8_t v) {
    return ScanBytesRev(s, len, v);
}
Status FindByteBaseTo(const uint8_t* s, int32_t len, uint8_t v, int32_t* index) {
    *index = ScanBytes(s, len, v);
    return StatusOk;
}
Status FindByteRevBaseTo(const uint8_t* s, int32_t len, uint8_t v, int32_t* index) {
    *index = ScanBytesRev(s, len, v);
    return StatusOk;
}

int32_t FindUnitBase(const uint16_t* s, int32_t len, uint16_t v) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(s);
    if ((uintptr_t(b) & 1) != 0 || len < kUnitVectorThreshold) return FindUnitPlain(b, 0, len, v);

    const __m128i vv = _mm_set1_epi16(short(v));
    uint32_t m = UnitMask(Load16(b), vv);
    if (m != 0) return Lowest(m) / 2;
    // To the next 16-byte boundary: a full 8 units when already on one.
    int32_t i = 8 - int32_t((uintptr_t(b) & 15) / 2);
    // Blocks of 32 units: one test for the four vectors, then the first with a hit.
    for (; len - i >= 32; i += 32) {
        const uint8_t* p = b + 2 * size_t(i);
        __m128i c0 = _mm_cmpeq_epi16(LoadAligned16(p), vv);
        __m128i c1 = _mm_cmpeq_epi16(LoadAligned16(p + 16), vv);
        __m128i c2 = _mm_cmpeq_epi16(LoadAligned16(p + 32), vv);
        __m128i c3 = _mm_cmpeq_epi16(LoadAligned16(p + 48), vv);
        __m128i any = _mm_or_si128(_mm_or_si128(c0, c1), _mm_or_si128(c2, c3));
        if (_mm_movemask_epi8(any) == 0) continue;
        if ((m = uint32_t(_mm_movemask_epi8(c0))) != 0) return i + Lowest(m) / 2;
        if ((m = uint32_t(_mm_movemask_epi8(c1))) != 0) return i + 8 + Lowest(m) / 2;
        if ((m = uint32_t(_mm_movemask_epi8(c2))) != 0) return i + 16 + Lowest(m) / 2;
        return i + 24 + Lowest(uint32_t(_mm_movemask_epi8(c3))) / 2;
    }
    return FindUnitPlain(b, i, len, v);
}

int32_t FindUnitRevBase(const uint16_t* s, int32_t len, uint16_t v) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(s);
    if ((uintptr_t(b) & 1) != 0 || len < kUnitVectorThreshold)
        return FindUnitRevPlain(b, 0, len, v);

    const __m128i vv = _mm_set1_epi16(short(v));
    uint32_t m = UnitMask(Load16(b + 2 * size_t(len) - 16), vv);
    if (m != 0) return len - 8 + Highest(m) / 2;
    // Down to the 16-byte boundary below the end: a full 8 units when already on one.
    uintptr_t endMisalign = (uintptr_t(b) + 2 * size_t(len)) & 15;
    int32_t i = len - (endMisalign != 0 ? int32_t(endMisalign / 2) : 8);
    // Blocks of 32 units downwards: one test, then the last vector with a hit.
    for (; i >= 32; i -= 32) {
        const uint8_t* p = b + 2 * size_t(i);
        __m128i c3 = _mm_cmpeq_epi16(LoadAligned16(p - 16), vv);
        __m128i c2 = _mm_cmpeq_epi16(LoadAligned16(p - 32), vv);
        __m128i c1 = _mm_cmpeq_epi16(LoadAligned16(p - 48), vv);
        __m128i c0 = _mm_cmpeq_epi16(LoadAligned16(p - 64), vv);
        __m128i any = _mm_or_si128(_mm_or_si128(c0, c1), _mm_or_si128(c2, c3));
        if (_mm_movemask_epi8(any) == 0) continue;
        if ((m = uint32_t(_mm_movemask_epi8(c3))) != 0) return i - 8 + Highest(m) / 2;
        if ((m = uint32_t(_mm_movemask_epi8(c2))) != 0) return i - 16 + Highest(m) / 2;
        if ((m = uint32_t(_mm_movemask_epi8(c1))) != 0) return i - 24 + Highest(m) / 2;
        return i - 32 + Highest(uint32_t(_mm_movemask_epi8(c0))) / 2;
    }
    return FindUnitRevPlain(b, 0, i, v);
}
