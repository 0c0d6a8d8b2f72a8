// The one-run scan's gap skip on the AVX2 tier: 64 bytes a step, then 32, then one last
// overlapping 32 bytes from the end. Interface in unit_run_skip.h; tested by
// tests/regexp/unit_run_test.cpp on every tier.
#include <immintrin.h>

#include "regexp/unit_run_skip.h"

namespace {

struct Tables256 {
    __m256i rows;
    __m256i bits;
    __m256i low;
};

// Nonzero bytes where v holds a hit.
inline __m256i Hits(const Tables256& t, __m256i v) {
    const __m256i row = _mm256_shuffle_epi8(t.rows, v);
    const __m256i bit =
        _mm256_shuffle_epi8(t.bits, _mm256_and_si256(_mm256_srli_epi16(v, 4), t.low));
    return _mm256_andnot_si256(row, bit);
}

inline uint32_t HitMask(__m256i h) {
    return ~uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(h, _mm256_setzero_si256())));
}

inline __m256i Load(const uint8_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

}  // namespace

const uint8_t* SkipNonMembersAvx2(const UnitRunScan* s, const uint8_t* q, const uint8_t* stop) {
    if (stop - q < 32) return SkipNonMembersBase(s, q, stop);
    const Tables256 t = {
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s->skipRows))),
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s->skipBits))),
        _mm256_set1_epi8(0x0F)};
    for (; stop - q >= 64; q += 64) {
        const __m256i a = Hits(t, Load(q));
        const __m256i b = Hits(t, Load(q + 32));
        const __m256i any = _mm256_or_si256(a, b);
        if (!_mm256_testz_si256(any, any)) {
            const uint64_t m = HitMask(a) | (uint64_t(HitMask(b)) << 32);
            return q + __builtin_ctzll(m);
        }
    }
    if (stop - q >= 32) {
        const uint32_t m = HitMask(Hits(t, Load(q)));
        if (m) return q + __builtin_ctz(m);
        q += 32;
    }
    if (q == stop) return stop;
    // The last 32 bytes of the range: those before q were seen without a hit.
    const uint32_t m = HitMask(Hits(t, Load(stop - 32)));
    return m ? stop - 32 + __builtin_ctz(m) : stop;
}
