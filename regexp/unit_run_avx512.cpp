// The one-run scan's gap skip on the AVX-512 tier: 128 bytes a step, then 64, then the
// rest in one masked load (masked-off bytes are not read). Interface in unit_run_skip.h;
// tested by tests/regexp/unit_run_test.cpp on every tier.
#include <immintrin.h>

#include "regexp/unit_run_skip.h"

namespace {

struct Tables512 {
    __m512i rows;
    __m512i bits;
    __m512i low;
};

// Nonzero bytes where v holds a hit.
inline __m512i Hits(const Tables512& t, __m512i v) {
    const __m512i row = _mm512_shuffle_epi8(t.rows, v);
    const __m512i bit =
        _mm512_shuffle_epi8(t.bits, _mm512_and_si512(_mm512_srli_epi16(v, 4), t.low));
    // ~row & bit (the plain and-not form trips a spurious GCC warning).
    return _mm512_ternarylogic_epi64(row, bit, bit, 0x0C);
}

inline uint64_t HitMask(__m512i h) {
    return _mm512_test_epi8_mask(h, h);
}

}  // namespace

const uint8_t* SkipNonMembersAvx512(const UnitRunScan* s, const uint8_t* q, const uint8_t* stop) {
    const Tables512 t = {
        _mm512_maskz_broadcast_i32x4(
            0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->skipRows))),
        _mm512_maskz_broadcast_i32x4(
            0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->skipBits))),
        _mm512_set1_epi8(0x0F)};
    for (; stop - q >= 128; q += 128) {
        const __m512i a = Hits(t, _mm512_loadu_si512(q));
        const __m512i b = Hits(t, _mm512_loadu_si512(q + 64));
        const uint64_t any = HitMask(_mm512_ternarylogic_epi64(a, b, b, 0xFC));
        if (any) {
            const uint64_t m = HitMask(a);
            return m ? q + __builtin_ctzll(m) : q + 64 + __builtin_ctzll(HitMask(b));
        }
    }
    if (stop - q >= 64) {
        const uint64_t m = HitMask(Hits(t, _mm512_loadu_si512(q)));
        if (m) return q + __builtin_ctzll(m);
        q += 64;
    }
    const int32_t rest = int32_t(stop - q);
    if (rest == 0) return stop;
    const __mmask64 keep = ~uint64_t(0) >> (64 - rest);
    const uint64_t m = HitMask(Hits(t, _mm512_maskz_loadu_epi8(keep, q))) & keep;
    return m ? q + __builtin_ctzll(m) : stop;
}
