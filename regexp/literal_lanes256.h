// 32-byte lanes for the literal scans' AVX2 files (see literal_lanes.h), the 16-byte
// tables repeated in both halves for the in-lane byte shuffles. Covered by the tier tests
// of tests/regexp/find_literals_test.cpp and find_multi_literal_test.cpp.
#pragma once

#ifndef __AVX2__
#error "literal_lanes256.h belongs to files built with the AVX2 tier's flags"
#endif

#include <immintrin.h>
#include <stdint.h>

namespace {

struct Lanes256 {
    using Vec = __m256i;
    static constexpr int32_t kBytes = 32;
    static Vec Table(const uint8_t* t) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
    }
    static Vec Splat(uint8_t v) { return _mm256_set1_epi8(char(v)); }
    static Vec Load(const uint8_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static void Store(uint8_t* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
    static Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
    static Vec Equal(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
    static Vec Shuffle(Vec table, Vec index) { return _mm256_shuffle_epi8(table, index); }
    static Vec High(Vec v) { return _mm256_srli_epi16(v, 4); }
    static uint64_t Bits(Vec v) { return uint32_t(_mm256_movemask_epi8(v)); }
    static uint32_t Set(Vec v) {
        return ~uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
    }
};

}  // namespace
