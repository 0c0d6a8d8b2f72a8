// The UTF-8 to UTF-16 steps shared by the AVX-512 blocks (utf8_to_utf16_avx512.cpp and
// _avx512vbmi2.cpp): byte classes, ASCII widened 64 bytes at a time, and the part of a
// 64-byte block the block decoders take. Internal linkage. Tested through the conversion
// exports by tests/utf/utf_test.cpp on every tier.
#pragma once

#include "frame/vector/lanes512.h"
#include "strings/utf/utf8_forms.h"

// The byte swap of every unit, made in a register where used.
static inline __m512i SwapUnits512() {
    return _mm512_set4_epi32(0x0E0F0C0D, 0x0A0B0809, 0x06070405, 0x02030001);
}

// Bytes lo..hi (unsigned), one bit per byte.
static inline uint64_t InRange64(__m512i v, uint8_t lo, uint8_t hi) {
    return _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(char(lo))),
                                  _mm512_set1_epi8(char(hi - lo)));
}

// The 64 bytes at p, or the first n of them (the rest zero) when fewer remain.
static inline __m512i LoadUpTo64(const uint8_t* p, uint32_t n) {
    return n >= 64 ? _mm512_loadu_si512(p) : LoadFirst64(p, n);
}

// The bytes at src starting with v, `count` ASCII bytes (at most 64): 64 bytes a step while
// an ASCII run lasts, otherwise the count bytes of v, as many as the room takes, widened to
// units. Returns the bytes consumed and stores the units written (the same number).
static inline uint32_t WidenAscii(const uint8_t* src, uint32_t available, uint16_t* dst,
                                  uint32_t capacity, __m512i v, uint32_t count, bool swap,
                                  uint32_t* written) {
    uint32_t si = 0;
    const uint32_t n = count < capacity ? count : capacity;
    do {
        __m512i lo = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(v));
        __m512i hi = _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(v, 1));
        if (swap) {
            lo = _mm512_shuffle_epi8(lo, SwapUnits512());
            hi = _mm512_shuffle_epi8(hi, SwapUnits512());
        }
        if (n < 64) {
            _mm512_mask_storeu_epi16(dst, __mmask32(LowBits64(n)), lo);
            if (n > 32) _mm512_mask_storeu_epi16(dst + 32, __mmask32(LowBits64(n - 32)), hi);
            *written = n;
            return n;
        }
        _mm512_storeu_si512(dst + si, lo);
        _mm512_storeu_si512(dst + si + 32, hi);
        si += 64;
        if (available - si < 64 || capacity - si < 64) break;
        v = _mm512_loadu_si512(src + si);
    } while (_mm512_movepi8_mask(v) == 0);
    *written = si;
    return si;
}

// Classes of the bytes of a block.
struct ByteClasses {
    uint64_t cont;   // 80..BF
    uint64_t lead2;  // C2..DF
    uint64_t lead3;  // E0..EF
};

static inline ByteClasses ClassifyBytes(__m512i v) {
    // Continuation bytes are those below C0 taken as signed, other than ASCII.
    return {_mm512_cmplt_epi8_mask(v, _mm512_set1_epi8(char(0xC0))), InRange64(v, 0xC2, 0xDF),
            InRange64(v, 0xE0, 0xEF)};
}

// The bytes of the block v (`high` those from 0x80) where decoding by blocks cannot go on:
// a byte of no class here (C0, C1, F0 and above), a continuation byte where none is due or
// its absence where one is, the second byte of an overlong E0 form. A character that the
// block's end cuts off is found by CutOff.
static inline uint64_t BadBytes(__m512i v, uint64_t high, const ByteClasses& c) {
    const uint64_t e0 = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(char(0xE0)));
    const uint64_t wanted = (c.lead2 << 1) | (c.lead3 << 1) | (c.lead3 << 2);
    return (high & ~(c.cont | c.lead2 | c.lead3)) | (wanted ^ c.cont) |
           ((e0 << 1) & InRange64(v, 0x80, 0x9F));
}

// The leads of characters not complete before byte `end` of the block.
static inline uint64_t CutOff(const ByteClasses& c, uint32_t end) {
    const uint64_t before = LowBits64(end);
    return ((c.lead2 | c.lead3) & before & ~(before >> 1)) | (c.lead3 & before & ~(before >> 2));
}

// With bytes to spare past the block at src, its end guessed from its last two bytes
// (before a lead in byte 63, or a three-byte lead in byte 62), so that the next block's
// address waits only for those; the callers confirm the guess.
static inline uint32_t GuessEnd(const uint8_t* src) {
    return src[63] >= 0xC0 ? 63 : src[62] >= 0xE0 ? 62 : 64;
}

// How many of the first `count` bytes of the block v at src (`left` bytes available from
// src, `high` its bytes from 0x80) the block decoders take: up to the first bad byte or
// the lead of a character not complete within the count. 0 when the first byte is such.
static inline uint32_t TakenBytes(const uint8_t* src, __m512i v, uint32_t left, uint32_t count,
                                  uint64_t high, const ByteClasses& c) {
    const uint32_t guess = left < 66 ? count : GuessEnd(src);
    const uint64_t bad = BadBytes(v, high, c);
    if (((bad & LowBits64(guess)) | CutOff(c, guess)) == 0) return guess;
    const uint64_t badHere = bad & LowBits64(count);
    if (badHere != 0) count = uint32_t(__builtin_ctzll(badHere));
    const uint64_t cut = CutOff(c, count);
    if (cut != 0) count = uint32_t(__builtin_ctzll(cut));
    return count;
}

// The 64 ASCII bytes of v as units at dst, in the unit order of kSwap.
template <bool kSwap>
static inline void StoreWidened(uint16_t* dst, __m512i v, uint64_t k = ~uint64_t(0)) {
#ifdef __AVX512VBMI__
    // One byte permute per 32 units, the other byte of each zeroed (the low one for the
    // swapped order).
    const __m512i first = _mm512_set_epi8(
        31, 31, 30, 30, 29, 29, 28, 28, 27, 27, 26, 26, 25, 25, 24, 24, 23, 23, 22, 22, 21, 21, 20,
        20, 19, 19, 18, 18, 17, 17, 16, 16, 15, 15, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10, 9, 9, 8,
        8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0, 0);
    const __mmask64 keep = kSwap ? 0xAAAAAAAAAAAAAAAAull : 0x5555555555555555ull;
    const __m512i lo = _mm512_maskz_permutexvar_epi8(keep, first, v);
    const __m512i hi =
        _mm512_maskz_permutexvar_epi8(keep, _mm512_add_epi8(first, _mm512_set1_epi8(32)), v);
#else
    __m512i lo = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(v));
    __m512i hi = _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(v, 1));
    if (kSwap) {
        lo = _mm512_shuffle_epi8(lo, SwapUnits512());
        hi = _mm512_shuffle_epi8(hi, SwapUnits512());
    }
#endif
    if (k == ~uint64_t(0)) {
        _mm512_storeu_si512(dst, lo);
        _mm512_storeu_si512(dst + 32, hi);
    } else {
        _mm512_mask_storeu_epi16(dst, __mmask32(k), lo);
        _mm512_mask_storeu_epi16(dst + 32, __mmask32(k >> 32), hi);
    }
}

// The ASCII text at the start of src widened to units, for a room that holds a unit for
// every byte of the source: 128 bytes a step (one test for both blocks), then 64, the last
// up to 63 by a masked load and masked stores. Returns the bytes converted (as many units
// written), up to the first block holding a byte from 0x80; `available` when the text is
// all ASCII. It runs ahead of the other blocks, so a short or ASCII call takes no more than
// this.
template <bool kSwap>
static inline uint32_t WidenAsciiText(const uint8_t* src, uint32_t available, uint16_t* dst) {
    uint32_t si = 0;
    for (; available - si >= 128; si += 128) {
        const __m512i a = _mm512_loadu_si512(src + si), b = _mm512_loadu_si512(src + si + 64);
        if (_mm512_movepi8_mask(_mm512_or_si512(a, b)) != 0) break;
        StoreWidened<kSwap>(dst + si, a);
        StoreWidened<kSwap>(dst + si + 64, b);
    }
    for (; available - si >= 64; si += 64) {
        const __m512i v = _mm512_loadu_si512(src + si);
        if (_mm512_movepi8_mask(v) != 0) return si;
        StoreWidened<kSwap>(dst + si, v);
    }
    const uint32_t left = available - si;
    if (left == 0) return available;
    const __m512i v = LoadFirst64(src + si, left);
    if (_mm512_movepi8_mask(v) != 0) return si;
    StoreWidened<kSwap>(dst + si, v, LowBits64(left));
    return available;
}

// The entry of a 512-bit tier for sources of up to 64 bytes: text that is all ASCII
// converted here, with no frame; other text handed to `few` (out of line). `few` and
// `from` (for longer text, see EnterWithAscii) take the bytes converted so far, as many
// units.
template <typename Few>
static inline Status EnterFew(const uint8_t* src, uint32_t* srcLen, uint16_t* dst, uint32_t* dstLen,
                              int32_t bigEndian, Few few) {
    const uint32_t available = *srcLen;
    const bool swap = bigEndian != 0;
    if (*dstLen >= available) {
        const __m512i v = LoadUpTo64(src, available);
        if (_mm512_movepi8_mask(v) == 0) {
            if (swap)
                StoreWidened<true>(dst, v, LowBits64(available));
            else
                StoreWidened<false>(dst, v, LowBits64(available));
            *dstLen = available;
            return StatusOk;
        }
    }
    return few(src, srcLen, dst, dstLen, swap, 0);
}

// The same for longer sources: ASCII text by WidenAsciiText, with no frame of the blocks.
template <typename From>
static inline Status EnterWithAscii(const uint8_t* src, uint32_t* srcLen, uint16_t* dst,
                                    uint32_t* dstLen, int32_t bigEndian, From from) {
    const uint32_t available = *srcLen;
    const bool swap = bigEndian != 0;
    uint32_t done = 0;
    if (*dstLen >= available) {
        done = swap ? WidenAsciiText<true>(src, available, dst)
                    : WidenAsciiText<false>(src, available, dst);
        if (done == available) {
            *dstLen = available;
            return StatusOk;
        }
    }
    return from(src, srcLen, dst, dstLen, swap, done);
}
