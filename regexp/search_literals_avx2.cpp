// AVX2 kernel of the prepared literal scan: both anchors compared for 64 start positions
// per step (two 32-byte blocks), the last positions in one block that overlaps the one
// before. It serves the AVX-512 tier as well: 64-byte vectors lose to it on the short
// distances between the occurrences a global search restarts over. Interface in
// search_literals.h; tested by tests/regexp/find_literals_test.cpp on every tier.
#include <immintrin.h>

#include "regexp/search_literals_tiers.h"

namespace {

struct Lanes256 {
    using Vec = __m256i;
    static constexpr int32_t kBytes = 32;
    static Vec Splat(uint8_t v) { return _mm256_set1_epi8(char(v)); }
    static Vec Load(const uint8_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
    static Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
    static Vec Equal(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
    static uint64_t Bits(Vec v) { return uint32_t(_mm256_movemask_epi8(v)); }
};

}  // namespace

int32_t FindLiteralScanAvx2(const LiteralScan* s, const uint8_t* src, int32_t len) {
    return (s->fold1 | s->fold2) ? ScanAnchorBlocks<Lanes256, true>(s, src, len)
                                 : ScanAnchorBlocks<Lanes256, false>(s, src, len);
}
