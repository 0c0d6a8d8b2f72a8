// AVX2 kernel of the prepared literal scan: both anchors compared for 64 start positions
// per step (two 32-byte blocks), the last positions in one block that overlaps the one
// before. It serves the AVX-512 tier as well: 64-byte vectors lose to it on the short
// distances between the occurrences a global search restarts over. Interface in
// search_literals_tiers.h; tested by tests/regexp/find_literals_test.cpp on every tier.
#include <immintrin.h>

#include "regexp/search_literals_tiers.h"

namespace {

// kFold: the anchors are caseless letters, compared with bit 5 set.
template <bool kFold>
struct Blocks {
    __m256i want1, want2, fold1, fold2;
    int32_t at1, at2;
    // Bit k: both anchors sit at start position at + k (32 positions).
    uint32_t Mask(const uint8_t* src, int32_t at) const {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + at + at1));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + at + at2));
        if (kFold) {
            a = _mm256_or_si256(a, fold1);
            b = _mm256_or_si256(b, fold2);
        }
        return uint32_t(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(a, want1), _mm256_cmpeq_epi8(b, want2))));
    }
};

inline int32_t Confirm(const LiteralScan* s, const uint8_t* src, int32_t len, int32_t at,
                       uint64_t mask) {
    for (; mask; mask &= mask - 1) {
        const int32_t p = at + __builtin_ctzll(mask);
        if (LiteralScanAt(s, src + p, len - p)) return p;
    }
    return -1;
}

template <bool kFold>
int32_t Scan(const LiteralScan* s, const uint8_t* src, int32_t len) {
    const int32_t n = len - s->length + 1;
    const Blocks<kFold> blocks{_mm256_set1_epi8(char(s->want1)),
                               _mm256_set1_epi8(char(s->want2)),
                               _mm256_set1_epi8(char(s->fold1)),
                               _mm256_set1_epi8(char(s->fold2)),
                               s->at1,
                               s->at2};
    int32_t i = 0, r;
    // A block at i reads [i + at, i + at + 32), inside the subject while i + 32 <= n.
    for (; i + 64 <= n; i += 64) {
        const uint64_t m =
            uint64_t(blocks.Mask(src, i)) | (uint64_t(blocks.Mask(src, i + 32)) << 32);
        if (m && (r = Confirm(s, src, len, i, m)) >= 0) return r;
    }
    if (i + 32 <= n) {
        const uint32_t m = blocks.Mask(src, i);
        if (m && (r = Confirm(s, src, len, i, m)) >= 0) return r;
        i += 32;
    }
    if (i < n) {
        const int32_t at = n - 32;
        const uint32_t m = blocks.Mask(src, at) & (~0u << (i - at));
        if (m) return Confirm(s, src, len, at, m);
    }
    return -1;
}

}  // namespace

int32_t FindLiteralScanAvx2(const LiteralScan* s, const uint8_t* src, int32_t len) {
    return (s->fold1 | s->fold2) ? Scan<true>(s, src, len) : Scan<false>(s, src, len);
}
