// The candidate check the prepared literal scans share across tiers (search_literals.cpp
// and its AVX2 kernel, search_literals_avx2.cpp). Tested by
// tests/regexp/find_literals_test.cpp on every tier.
#pragma once

#include <immintrin.h>
#include <stdint.h>

#include "regexp/search_literals.h"

// Whether the literal of s occurs at p, with room >= s->length bytes readable from p.
// Internal linkage, so that each tier's file keeps its own copy.
static inline bool LiteralScanAt(const LiteralScan* s, const uint8_t* p, int32_t room) {
    const int32_t head = s->head;
    if (room >= 16) {
        // The head in one compare; lanes past the literal's length do not count.
        const __m128i v = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->fold)));
        const uint32_t same = uint32_t(_mm_movemask_epi8(
            _mm_cmpeq_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->want)))));
        if ((~same & ((1u << head) - 1)) != 0) return false;
    } else {
        for (int32_t j = 0; j < head; ++j)
            if ((p[j] | s->fold[j]) != s->want[j]) return false;
    }
    for (int32_t k = head; k < s->length; ++k) {
        const uint8_t b = s->bytes[k], c = p[k];
        if (c == b) continue;
        const uint8_t l = uint8_t(c | 0x20);
        if (!s->caseless || (c ^ b) != 0x20 || l < 'a' || l > 'z') return false;
    }
    return true;
}
