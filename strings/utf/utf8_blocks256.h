// The 32-byte blocks of the UTF-8 to UTF-16 conversion, for files built with the AVX2
// tier's flags (the AVX2 blocks; the AVX-512 ones take the two-byte block for text of
// one- and two-byte forms): ASCII and two-byte forms, or ASCII, two- and three-byte forms,
// decoded at every position and the characters' units packed by shuffles. Internal
// linkage. Tested through the conversion exports by tests/utf/utf_test.cpp on every tier.
#pragma once

#include <string.h>

#include "frame/vector/lanes256.h"
#include "strings/utf/utf8_forms.h"

// The byte swap of every unit, made in a register where used: a vector constant at
// namespace scope would be filled in by a load-time initialiser, in writable memory.
static inline __m256i SwapBytesOrder() {
    return _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0, 3, 2, 5, 4,
                            7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
}

static inline __m256i Widen(__m128i bytes) {
    return _mm256_cvtepu8_epi16(bytes);
}
static inline void StoreUnits16(uint16_t* dst, __m256i units, bool swap) {
    if (swap) units = _mm256_shuffle_epi8(units, SwapBytesOrder());
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), units);
}

// Signed-byte range test lo <= x <= hi (bytes taken as signed).
static inline uint32_t InRange(__m256i x, int8_t lo, int8_t hi) {
    __m256i belowLo = _mm256_cmpgt_epi8(_mm256_set1_epi8(char(lo)), x);
    __m256i aboveHi = _mm256_cmpgt_epi8(x, _mm256_set1_epi8(char(hi)));
    return ~Bits32(_mm256_or_si256(belowLo, aboveHi));
}

// Copies exactly n units (8 to 32) from staged to dst, by two overlapping copies.
static inline void CopyUnitsExactly(uint16_t* dst, const uint16_t* staged, uint32_t n) {
    if (n >= 16) {
        memcpy(dst, staged, 32);
        memcpy(dst + n - 16, staged + n - 16, 32);
    } else {
        memcpy(dst, staged, 16);
        memcpy(dst + n - 8, staged + n - 8, 16);
    }
}

// The units of the positions flagged in starts (bit i: position i starts a character),
// in order, from units[0] (positions 0-7 and 16-23, as the byte unpacks give them) and
// units[1] (8-15 and 24-31), stored into out by full 8-unit group stores (out must hold
// 40 units); returns their number.
static inline uint32_t StoreStarts32(const __m256i* units, uint32_t starts, uint16_t* out) {
    const uint32_t s0 = starts & 0xFF, s1 = (starts >> 8) & 0xFF;
    const uint32_t s2 = (starts >> 16) & 0xFF, s3 = starts >> 24;
    const __m256i lo =
        _mm256_shuffle_epi8(units[0], Rows(kUnitGather.shuffle[s0], kUnitGather.shuffle[s2]));
    const __m256i hi =
        _mm256_shuffle_epi8(units[1], Rows(kUnitGather.shuffle[s1], kUnitGather.shuffle[s3]));
    const uint8_t* n = kUnitGather.count;
    return StoreFourGroups(out, lo, hi, n[s0], n[s1], n[s2], n[s3]);
}

// The 32 bytes from src + 1 (Next1) or src + 2 (Next2): loaded when `loadable` (that many
// bytes follow), else v moved down with zeros above, which only a character cut off by the
// block's end would look at, and such a character is not taken.
static inline __m256i Next1(const uint8_t* src, __m256i v, bool loadable) {
    if (loadable) return Load32(src + 1);
    return _mm256_alignr_epi8(_mm256_permute2x128_si256(v, v, 0x81), v, 1);
}
static inline __m256i Next2(const uint8_t* src, __m256i v, bool loadable) {
    if (loadable) return Load32(src + 2);
    return _mm256_alignr_epi8(_mm256_permute2x128_si256(v, v, 0x81), v, 2);
}

// 32 bytes at src (v) holding only ASCII and two-byte forms with leads C2..DF (always well
// formed and of shortest form); a lead in byte 31 is left for the next step. Reads src[32]
// too when `more` (34 bytes or more available). Stores the units as StoreStarts32 does;
// returns the bytes
// consumed (31 or 32), or 0 with nothing stored when the block holds anything else.
__attribute__((always_inline)) static inline uint32_t DecodeTwoByte32(const uint8_t* src, __m256i v,
                                                                      bool more, uint16_t* out,
                                                                      bool swap,
                                                                      uint32_t* produced) {
    const uint32_t ascii = ~Bits32(v);
    const uint32_t cont = InRange(v, int8_t(0x80), int8_t(0xBF));
    const uint32_t lead = InRange(v, int8_t(0xC2), int8_t(0xDF));
    if ((ascii | cont | lead) != 0xFFFFFFFFu || cont != (lead << 1)) return 0;
    const uint32_t keep = (lead >> 31) ? 0x7FFFFFFFu : 0xFFFFFFFFu;
    const __m256i x1 = Next1(src, v, more);
    __m256i units[2];
    for (int h = 0; h < 2; ++h) {
        const __m256i pair = h ? _mm256_unpackhi_epi8(v, x1) : _mm256_unpacklo_epi8(v, x1);
        const __m256i first = _mm256_and_si256(pair, _mm256_set1_epi16(0xFF));
        const __m256i two =
            _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(pair, _mm256_set1_epi16(0x1F)), 6),
                            _mm256_and_si256(_mm256_srli_epi16(pair, 8), _mm256_set1_epi16(0x3F)));
        const __m256i u =
            _mm256_blendv_epi8(first, two, _mm256_cmpgt_epi16(first, _mm256_set1_epi16(0xBF)));
        units[h] = swap ? _mm256_shuffle_epi8(u, SwapBytesOrder()) : u;
    }
    *produced = StoreStarts32(units, ~cont & keep, out);
    return keep == 0xFFFFFFFFu ? 32 : 31;
}

// The 32 bytes at src (v) when they hold only ASCII and two- and three-byte forms
// (leads C2..EF, E0 followed by A0 or more, every lead followed by exactly its
// continuation bytes): such forms are always well formed and of shortest form, and the
// values of ED forms (D800..DFFF) are taken as they are, so the units are the byte-by-byte
// decoder's. A character cut off by byte 31 is left for the next step. Reads src[32] and
// src[33] too when `more` (34 bytes or more available). Stores the units as StoreStarts32
// does; returns the bytes
// consumed (30 to 32), or 0 with nothing stored when the block holds anything else.
__attribute__((always_inline)) static inline uint32_t DecodeThreeByte32(const uint8_t* src,
                                                                        __m256i v, bool more,
                                                                        uint16_t* out, bool swap,
                                                                        uint32_t* produced) {
    const uint32_t ascii = ~Bits32(v);
    const uint32_t cont = InRange(v, int8_t(0x80), int8_t(0xBF));
    const uint32_t lead2 = InRange(v, int8_t(0xC2), int8_t(0xDF));
    const uint32_t lead3 = InRange(v, int8_t(0xE0), int8_t(0xEF));
    if ((ascii | cont | lead2 | lead3) != 0xFFFFFFFFu) return 0;
    if (((lead2 << 1) | (lead3 << 1) | (lead3 << 2)) != cont) return 0;
    // E0 needs a second byte of A0 or more (below it the form is overlong).
    const uint32_t e0 = Bits32(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(char(0xE0))));
    if (((e0 << 1) & InRange(v, int8_t(0x80), int8_t(0x9F))) != 0) return 0;
    // A lead in byte 31, or a three-byte lead in byte 30, ends the block before it.
    const uint32_t cut = (lead2 | lead3) >> 31 ? 31 : (lead3 >> 30) & 1 ? 30 : 32;
    const uint32_t starts = ~cont & uint32_t((uint64_t(1) << cut) - 1);

    // Each position decoded as if a character started there, in 16-bit lanes: the
    // unpacks take positions 0-7 and 16-23 (lo), 8-15 and 24-31 (hi).
    const __m256i x0 = v, x1 = Next1(src, v, more), x2 = Next2(src, v, more);
    const __m256i zero = _mm256_setzero_si256(), low6 = _mm256_set1_epi16(0x3F);
    __m256i units[2];
    for (int h = 0; h < 2; ++h) {
        const __m256i pair = h ? _mm256_unpackhi_epi8(x0, x1) : _mm256_unpacklo_epi8(x0, x1);
        const __m256i third = h ? _mm256_unpackhi_epi8(x2, zero) : _mm256_unpacklo_epi8(x2, zero);
        const __m256i first = _mm256_and_si256(pair, _mm256_set1_epi16(0xFF));
        const __m256i second = _mm256_and_si256(_mm256_srli_epi16(pair, 8), low6);
        const __m256i two = _mm256_or_si256(
            _mm256_slli_epi16(_mm256_and_si256(pair, _mm256_set1_epi16(0x1F)), 6), second);
        const __m256i three = _mm256_or_si256(
            _mm256_or_si256(_mm256_slli_epi16(pair, 12), _mm256_slli_epi16(second, 6)),
            _mm256_and_si256(third, low6));
        __m256i u =
            _mm256_blendv_epi8(first, two, _mm256_cmpgt_epi16(first, _mm256_set1_epi16(0xBF)));
        u = _mm256_blendv_epi8(u, three, _mm256_cmpgt_epi16(first, _mm256_set1_epi16(0xDF)));
        units[h] = swap ? _mm256_shuffle_epi8(u, SwapBytesOrder()) : u;
    }
    *produced = StoreStarts32(units, starts, out);
    return cut;
}
