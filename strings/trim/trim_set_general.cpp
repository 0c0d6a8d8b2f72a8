// General kernel of the set trims: each end element is tested against the whole set at
// once, the set loaded by its size (one element; one masked group or vector up to 16
// bytes; 8-byte chunks up to 56 bytes; 16-byte chunks beyond, the last chunk overlapping
// so that nothing past the set is read). Interface: TrimSetGeneral in trim_set.h;
// tested by tests/trim/trim_set_test.cpp.
#include <immintrin.h>
#include <string.h>

#include "frame/vector/elements.h"
#include "frame/vector/lanes128.h"
#include "strings/trim/trim_set.h"

namespace {

inline __m128i Replicate(uint8_t c) {
    return _mm_set1_epi8(char(c));
}
inline __m128i Replicate(uint16_t c) {
    return _mm_set1_epi16(short(c));
}
inline __m128i Equal(__m128i a, __m128i b, uint8_t) {
    return _mm_cmpeq_epi8(a, b);
}
inline __m128i Equal(__m128i a, __m128i b, uint16_t) {
    return _mm_cmpeq_epi16(a, b);
}

inline __m128i Load8(const uint8_t* p) {
    uint64_t q;
    memcpy(&q, p, 8);
    return _mm_cvtsi64_si128(int64_t(q));
}

// Trims with the membership test `inSet`; src[start] stops the backward scan of a
// both-ends trim, as it is known to be kept.
template <typename T, typename Member>
inline int32_t TrimWith(const T* src, int32_t srcLen, TrimEnds ends, T* dst, Member inSet) {
    int32_t start = 0, end = srcLen;
    if (ends != TrimEndOnly) {
        while (start < srcLen && inSet(ElementAt(src, start))) ++start;
        if (start == srcLen) return 0;
    }
    if (ends != TrimStartOnly)
        while (end > start && inSet(ElementAt(src, end - 1))) --end;
    CopyKeptRun(src + start, dst, end - start);
    return end - start;
}

}  // namespace

template <typename T>
int32_t TrimSetGeneral(const T* src, int32_t srcLen, const T* set, int32_t setLen, TrimEnds ends,
                       T* dst) {
    const size_t n = size_t(setLen) * sizeof(T);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(set);
    if (setLen == 1) {
        const T only = ElementAt(set, 0);
        return TrimWith(src, srcLen, ends, dst, [only](T c) { return c == only; });
    }
    if (n <= 16) {
        // 2, 3-4, 5-8 and 9-16 bytes: one group read in pieces, masked to the set's lanes.
        const __m128i group = LoadPieces(b, int32_t(n));
        const int lanes = int((1u << n) - 1);
        return TrimWith(src, srcLen, ends, dst, [group, lanes](T c) {
            return (_mm_movemask_epi8(Equal(group, Replicate(c), T())) & lanes) != 0;
        });
    }
    if (n <= 56) {
        // Up to seven 8-byte chunks, the last one ending at the set's end; two per vector.
        const size_t chunks = (n + 7) / 8;
        __m128i c[8];
        for (size_t k = 0; k + 1 < chunks; ++k) c[k] = Load8(b + 8 * k);
        c[chunks - 1] = Load8(b + n - 8);
        c[chunks] = c[chunks - 1];
        const int pairs = int((chunks + 1) / 2);
        __m128i v[4];
        for (int k = 0; k < pairs; ++k) v[k] = _mm_unpacklo_epi64(c[2 * k], c[2 * k + 1]);
        for (int k = pairs; k < 4; ++k) v[k] = v[pairs - 1];
        return TrimWith(src, srcLen, ends, dst, [&v](T c) {
            __m128i r = Replicate(c);
            __m128i any = _mm_or_si128(_mm_or_si128(Equal(v[0], r, T()), Equal(v[1], r, T())),
                                       _mm_or_si128(Equal(v[2], r, T()), Equal(v[3], r, T())));
            return _mm_movemask_epi8(any) != 0;
        });
    }
    // 16-byte chunks read from the set, the last one ending at the set's end.
    const size_t last = n - 16;
    return TrimWith(src, srcLen, ends, dst, [b, last](T c) {
        __m128i r = Replicate(c);
        for (size_t off = 0; off < last; off += 16) {
            __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + off));
            if (_mm_movemask_epi8(Equal(chunk, r, T()))) return true;
        }
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + last));
        return _mm_movemask_epi8(Equal(chunk, r, T())) != 0;
    });
}

template int32_t TrimSetGeneral<uint8_t>(const uint8_t*, int32_t, const uint8_t*, int32_t, TrimEnds,
                                         uint8_t*);
template int32_t TrimSetGeneral<uint16_t>(const uint16_t*, int32_t, const uint16_t*, int32_t,
                                          TrimEnds, uint16_t*);
