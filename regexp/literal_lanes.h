// The lane types the literal scans' block loops run over (search_literals_tiers.h,
// multi_literal_tiers.h): 16-byte lanes here for the baseline files, 32-byte lanes in
// literal_lanes256.h for the AVX2 files. Internal linkage, so each tier's file keeps its
// own copy. Covered by the tier tests of tests/regexp/find_literals_test.cpp and
// find_multi_literal_test.cpp.
#pragma once

#include <immintrin.h>
#include <stdint.h>

namespace {

struct Lanes128 {
    using Vec = __m128i;
    static constexpr int32_t kBytes = 16;
    // A 16-byte table as it stands.
    static Vec Table(const uint8_t* t) { return Load(t); }
    static Vec Splat(uint8_t v) { return _mm_set1_epi8(char(v)); }
    static Vec Load(const uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static void Store(uint8_t* p, Vec v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
    static Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
    static Vec Equal(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
    static Vec Shuffle(Vec table, Vec index) { return _mm_shuffle_epi8(table, index); }
    static Vec High(Vec v) { return _mm_srli_epi16(v, 4); }
    // One bit per byte with its top bit set; one per nonzero byte.
    static uint64_t Bits(Vec v) { return uint32_t(_mm_movemask_epi8(v)); }
    static uint32_t Set(Vec v) {
        return ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()))) & 0xFFFF;
    }
};

}  // namespace
