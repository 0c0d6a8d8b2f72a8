// Literal searches of the search driver (see search_literals.h). The exact searches
// hand over to the byte searches of strings/search; the caseless scans look for the first
// byte in both cases 16 bytes at a time and compare the rest. Tested by
// tests/regexp/find_literals_test.cpp.
#include "regexp/search_literals.h"

#include <emmintrin.h>

#include "strings/search/search.h"

namespace {

inline uint8_t UpperAscii(uint8_t b) {
    return (b >= 'a' && b <= 'z') ? uint8_t(b - 0x20) : b;
}

inline bool CaselessEqualAt(const uint8_t* s, const uint8_t* find, int32_t n) {
    for (int32_t k = 0; k < n; ++k)
        if (UpperAscii(s[k]) != UpperAscii(find[k])) return false;
    return true;
}

}  // namespace

int32_t FindByteFwd(const uint8_t* src, int32_t len, uint8_t val) {
    return len > 0 ? FindByte(src, len, val) : -1;
}

int32_t FindByteBack(const uint8_t* src, int32_t len, uint8_t val) {
    return len > 0 ? FindByteRev(src, len, val) : -1;
}

int32_t FindBytesFwd(const uint8_t* src, int32_t len, const uint8_t* find, int32_t findLen) {
    if (findLen > len || findLen <= 0) return -1;
    return FindBytes(src, len, find, findLen);
}

int32_t FindBytesBack(const uint8_t* src, int32_t len, const uint8_t* find, int32_t findLen) {
    if (findLen > len || findLen <= 0) return -1;
    return FindBytesRev(src, len, find, findLen);
}

int32_t FindLiteralCaseless(const uint8_t* src, int32_t len, const uint8_t* find, int32_t findLen) {
    if (findLen > len || findLen <= 0) return -1;
    const uint8_t up = UpperAscii(find[0]);
    const uint8_t low = (up >= 'A' && up <= 'Z') ? uint8_t(up + 0x20) : up;
    const int32_t lastStart = len - findLen;
    int32_t i = 0;
    const __m128i vu = _mm_set1_epi8(char(up));
    const __m128i vl = _mm_set1_epi8(char(low));
    while (i + 16 <= lastStart + 1) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        uint32_t mask =
            uint32_t(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, vu), _mm_cmpeq_epi8(v, vl))));
        while (mask) {
            int32_t at = i + __builtin_ctz(mask);
            if (CaselessEqualAt(src + at + 1, find + 1, findLen - 1)) return at;
            mask &= mask - 1;
        }
        i += 16;
    }
    for (; i <= lastStart; ++i) {
        if ((src[i] == up || src[i] == low) && CaselessEqualAt(src + i + 1, find + 1, findLen - 1))
            return i;
    }
    return -1;
}

int32_t FindLiteralCaselessRev(const uint8_t* src, int32_t len, const uint8_t* find,
                               int32_t findLen) {
    if (findLen > len || findLen <= 0) return -1;
    const uint8_t up = UpperAscii(find[0]);
    const uint8_t low = (up >= 'A' && up <= 'Z') ? uint8_t(up + 0x20) : up;
    for (int32_t i = len - findLen; i >= 0; --i) {
        if ((src[i] == up || src[i] == low) && CaselessEqualAt(src + i + 1, find + 1, findLen - 1))
            return i;
    }
    return -1;
}
