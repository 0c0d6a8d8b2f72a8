// The 16-unit blocks of the UTF-16 to UTF-8 conversion, for files built with the AVX2
// tier's flags (the AVX2 blocks; the AVX-512 ones take them for longer text):
// units below 0x800 as one or two bytes, others as one to three, each group's bytes
// packed to the front by a shuffle chosen by its units' lengths. Internal linkage. Tested
// through the conversion exports by tests/utf/utf_test.cpp on every tier.
#pragma once

#include "frame/vector/lanes256.h"
#include "strings/utf/utf8_forms.h"

// The characters' bytes are stored group by group, each with a full 16-byte store whose
// spare bytes the next group's store overwrites. The spare bytes of a block's last group
// stay behind only where the conversion goes on past them for sure (16 units follow and
// the room reaches 15 bytes past the block's worst case, so the encoder's later bytes
// cover them); otherwise the block goes through a staging buffer and exactly its bytes
// are copied.
static inline void StoreGroup(uint8_t* at, __m128i bytes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes);
}

// Encodes the 16 units of u, none ASCII-only, into out with full group stores (out must
// hold 64 bytes); returns the bytes produced, or 0 with nothing stored when a unit is a
// surrogate.
__attribute__((always_inline)) static inline uint32_t EncodeBlock(__m256i u, uint8_t* out) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i notAscii = _mm256_set1_epi16(int16_t(0xFF80));
    const __m256i low6 = _mm256_set1_epi16(0x3F), mark = _mm256_set1_epi16(0x80);
    const __m256i one = _mm256_cmpeq_epi16(_mm256_and_si256(u, notAscii), zero);
    const __m256i cont = _mm256_or_si256(_mm256_and_si256(u, low6), mark);
    const __m256i lead2 = _mm256_or_si256(_mm256_srli_epi16(u, 6), _mm256_set1_epi16(0xC0));
    const __m256i two = _mm256_or_si256(lead2, _mm256_slli_epi16(cont, 8));
    const __m256i high = _mm256_and_si256(u, _mm256_set1_epi16(int16_t(0xF800)));
    if (_mm256_testz_si256(high, high)) {
        // One or two bytes per unit: lane k holds its first byte, then its second.
        const __m256i pairs = _mm256_blendv_epi8(two, u, one);
        const uint32_t ascii = Bits32(_mm256_packs_epi16(one, one));
        const uint32_t m0 = ascii & 0xFF, m1 = (ascii >> 16) & 0xFF;
        const __m256i bytes =
            _mm256_shuffle_epi8(pairs, Rows(kByteGather.shuffle[m0], kByteGather.shuffle[m1]));
        const uint32_t n0 = kByteGather.count[m0];
        StoreGroup(out, _mm256_castsi256_si128(bytes));
        StoreGroup(out + n0, _mm256_extracti128_si256(bytes, 1));
        return n0 + kByteGather.count[m1];
    }
    const __m256i surrogate = _mm256_cmpeq_epi16(high, _mm256_set1_epi16(int16_t(0xD800)));
    if (!_mm256_testz_si256(surrogate, surrogate)) return 0;
    // Up to three bytes per unit, in a 32-bit slot each: first, second, third. (The blend
    // takes the mask of units below 0x800 as it is: GCC 12 miscompiled the blend on its
    // negation in the AVX-512 file.)
    const __m256i below800 = _mm256_cmpeq_epi16(high, zero);
    const __m256i mid = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(u, 6), low6), mark);
    const __m256i lead3 = _mm256_or_si256(_mm256_srli_epi16(u, 12), _mm256_set1_epi16(0xE0));
    __m256i first =
        _mm256_blendv_epi8(_mm256_or_si256(lead3, _mm256_slli_epi16(mid, 8)), two, below800);
    first = _mm256_blendv_epi8(first, u, one);
    // Two bits per unit: the low one set from two bytes on, the high one for three.
    const uint32_t lengths = (~Bits32(one) & 0x55555555u) | (~Bits32(below800) & 0xAAAAAAAAu);
    const uint32_t c0 = lengths & 0xFF, c1 = (lengths >> 8) & 0xFF;
    const uint32_t c2 = (lengths >> 16) & 0xFF, c3 = lengths >> 24;
    // unpacklo takes units 0-3 and 8-11, unpackhi units 4-7 and 12-15.
    const __m256i lo = _mm256_shuffle_epi8(_mm256_unpacklo_epi16(first, cont),
                                           Rows(kSlotGather.shuffle[c0], kSlotGather.shuffle[c2]));
    const __m256i hi = _mm256_shuffle_epi8(_mm256_unpackhi_epi16(first, cont),
                                           Rows(kSlotGather.shuffle[c1], kSlotGather.shuffle[c3]));
    const uint8_t* n = kSlotGather.count;
    return StoreFourGroups(out, lo, hi, n[c0], n[c1], n[c2], n[c3]);
}
