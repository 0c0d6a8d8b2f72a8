// The UTF-16 to UTF-8 steps shared by the AVX-512 blocks (utf16_to_utf8_avx512.cpp and
// _avx512vbmi2.cpp): the 32-unit load in either byte order and the narrowing of ASCII.
// Internal linkage. Tested through the conversion exports by tests/utf/utf_test.cpp on
// every tier.
#pragma once

#include "frame/vector/lanes512.h"
#include "strings/utf/utf8_forms.h"

// The byte swap of every unit, made in a register where used.
static inline __m512i SwapUnits512() {
    return _mm512_set4_epi32(0x0E0F0C0D, 0x0A0B0809, 0x06070405, 0x02030001);
}

// The n units at p (n at most 32; units past n read as zero and not accessed), in the
// machine's order.
static inline __m512i LoadUnits32(const uint16_t* p, uint32_t n, bool swap) {
    __m512i u =
        n >= 32 ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi16(__mmask32(LowBits64(n)), p);
    if (swap) u = _mm512_shuffle_epi8(u, SwapUnits512());
    return u;
}

// The units at src starting with u, `count` ASCII units (at most 32): 64 units a step while
// an ASCII run lasts, otherwise the count units of u, as many as the room takes, narrowed
// to bytes. Returns the units consumed and stores the bytes written (the same number).
static inline uint32_t NarrowAscii(const uint16_t* src, uint32_t available, uint8_t* dst,
                                   uint32_t capacity, __m512i u, uint32_t count, bool swap,
                                   uint32_t* written) {
    // packus interleaves the 128-bit lanes of its two inputs; this restores their order.
    const __m512i laneOrder = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
    const __m512i notAscii = _mm512_set1_epi16(int16_t(0xFF80));
    uint32_t si = 0;
    while (count == 32 && available - si >= 64 && capacity - si >= 64) {
        const __m512i b = LoadUnits32(src + si + 32, 32, swap);
        if (_mm512_test_epi16_mask(b, notAscii) != 0) break;
        _mm512_storeu_si512(dst + si,
                            _mm512_permutexvar_epi64(laneOrder, _mm512_packus_epi16(u, b)));
        si += 64;
        if (available - si < 32) break;
        u = LoadUnits32(src + si, 32, swap);
        if (_mm512_test_epi16_mask(u, notAscii) != 0) break;
    }
    if (si == 0) {
        si = count < capacity ? count : capacity;
        const __m256i narrow = _mm512_cvtepi16_epi8(u);
        if (si == 32)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), narrow);
        else
            _mm256_mask_storeu_epi8(dst, __mmask32(LowBits64(si)), narrow);
    }
    *written = si;
    return si;
}

// Cuts the block u of *count units, of which those flagged in *three are 0x800 or more,
// before its first surrogate: the units from there on zeroed and their bits cleared in
// *two and *three. False when the first unit is a surrogate.
static inline bool BeforeSurrogate(__m512i* u, uint32_t* count, uint32_t* two, uint32_t* three) {
    const __m512i top5 = _mm512_set1_epi16(int16_t(0xF800));
    const uint32_t surrogates =
        _mm512_cmpeq_epi16_mask(_mm512_and_si512(*u, top5), _mm512_set1_epi16(int16_t(0xD800)));
    if (surrogates == 0) return true;
    *count = uint32_t(__builtin_ctz(surrogates));
    const uint32_t kept = uint32_t(LowBits64(*count));
    *u = _mm512_maskz_mov_epi16(__mmask32(kept), *u);
    *two &= kept;
    *three &= kept;
    return *count != 0;
}

// The ASCII text at the start of src narrowed to bytes, for a room that holds a byte for
// every unit of the source: 64 units a step, the last up to 63 by masked loads and a masked
// store. Returns the units converted (as many bytes written), up to the first 64 units
// holding one from 0x80; `available` when the text is all ASCII. It runs ahead of the
// other blocks, so a short or ASCII call takes no more than this.
static inline uint32_t NarrowAsciiText(const uint16_t* src, uint32_t available, uint8_t* dst,
                                       bool swap) {
    const __m512i laneOrder = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
    // The ASCII test comes before the byte swap: a swapped ASCII unit has its byte on top.
    const __m512i notAscii = _mm512_set1_epi16(int16_t(swap ? 0x80FF : 0xFF80));
    auto narrow = [&](__m512i a, __m512i b) {
        if (swap) {
            a = _mm512_srli_epi16(a, 8);
            b = _mm512_srli_epi16(b, 8);
        }
        return _mm512_permutexvar_epi64(laneOrder, _mm512_packus_epi16(a, b));
    };
    uint32_t si = 0;
    for (; available - si >= 64; si += 64) {
        const __m512i a = _mm512_loadu_si512(src + si), b = _mm512_loadu_si512(src + si + 32);
        if (_mm512_test_epi16_mask(_mm512_or_si512(a, b), notAscii) != 0) return si;
        _mm512_storeu_si512(dst + si, narrow(a, b));
    }
    const uint32_t left = available - si;
    if (left == 0) return available;
    const uint64_t k = LowBits64(left);
    const __m512i a = _mm512_maskz_loadu_epi16(__mmask32(k), src + si);
    const __m512i b = left > 32 ? _mm512_maskz_loadu_epi16(__mmask32(k >> 32), src + si + 32)
                                : _mm512_setzero_si512();
    if (_mm512_test_epi16_mask(_mm512_or_si512(a, b), notAscii) != 0) return si;
    _mm512_mask_storeu_epi8(dst + si, __mmask64(k), narrow(a, b));
    return available;
}

// The entry of a 512-bit tier for sources of up to 64 units: text that is all ASCII
// converted here, with no frame; other text handed to `few` (out of line). `few` and
// `from` (for longer text, see EnterWithAscii) take the units converted so far, as many
// bytes.
template <typename Few>
static inline Status EnterFew(const uint16_t* src, uint32_t* srcLen, uint8_t* dst, uint32_t* dstLen,
                              int32_t bigEndian, Few few) {
    const uint32_t available = *srcLen;
    const bool swap = bigEndian != 0;
    if (*dstLen >= available && NarrowAsciiText(src, available, dst, swap) == available) {
        *dstLen = available;
        return StatusOk;
    }
    return few(src, srcLen, dst, dstLen, swap, 0);
}

// The same for longer sources: ASCII text by NarrowAsciiText, with no frame of the blocks.
template <typename From>
static inline Status EnterWithAscii(const uint16_t* src, uint32_t* srcLen, uint8_t* dst,
                                    uint32_t* dstLen, int32_t bigEndian, From from) {
    const uint32_t available = *srcLen;
    const bool swap = bigEndian != 0;
    uint32_t done = 0;
    if (*dstLen >= available) {
        done = NarrowAsciiText(src, available, dst, swap);
        if (done == available) {
            *dstLen = available;
            return StatusOk;
        }
    }
    return from(src, srcLen, dst, dstLen, swap, done);
}
