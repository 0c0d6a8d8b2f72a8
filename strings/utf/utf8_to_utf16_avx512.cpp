// AVX-512 (F, BW, VL) blocks of the UTF-8 to UTF-16 conversion, up to the first byte
// the block decoder does not take: ASCII runs widened 64 bytes at a time, longer text of
// one- and two-byte forms through the 32-byte two-byte block of utf8_blocks256.h, and
// other text 64 bytes at a time, decoded at every position and the characters' units
// packed by compress instructions. The source's last bytes are read with masked loads and
// those blocks' units written with masked stores where spare units could not be covered,
// so nothing outside the caller's buffers or past the units produced is touched.
// Interface in utf8_forms.h; tested by tests/utf/utf_test.cpp on every tier.
#if defined(__GNUC__) && !defined(__clang__)
// GCC's AVX-512 headers start some results from a self-initialised "undefined" vector.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "strings/utf/utf8_blocks256.h"
#include "strings/utf/utf8_blocks512.h"

namespace {

// Units of the positions flagged in `starts` among the 16 units of half (a 256-bit vector
// of 16-bit lanes), in order, at dst; returns their number. With `full`, a full 16-unit
// store whose spare units the next store overwrites (the caller makes sure later units
// cover the last one's), otherwise a masked store of exactly those units.
inline uint32_t StoreStarts16(uint16_t* dst, __m256i half, uint32_t starts, bool full) {
    const __m512i wide = _mm512_cvtepu16_epi32(half);
    const __m256i packed =
        _mm512_cvtepi32_epi16(_mm512_maskz_compress_epi32(__mmask16(starts), wide));
    const uint32_t n = uint32_t(__builtin_popcount(starts));
    if (full)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), packed);
    else
        _mm256_mask_storeu_epi16(dst, __mmask16((1u << n) - 1), packed);
    return n;
}

// Sources from this length on go through the 64-byte decoder only.
constexpr uint32_t kTwoByteBlocksBelow = 256 * 1024;

}  // namespace

namespace {

__attribute__((always_inline)) inline uint32_t Convert(const uint8_t* src, uint32_t available,
                                                       uint16_t* dst, uint32_t capacity, bool swap,
                                                       uint32_t* written) {
    uint32_t si = 0, di = 0;
    while (si < available && di < capacity) {
        const uint32_t left = available - si, room = capacity - di;
        uint32_t count = left < 64 ? left : 64;
        const __m512i v = LoadUpTo64(src + si, count);
        const uint64_t high = _mm512_movepi8_mask(v);
        if (high == 0) {
            uint32_t n;
            si += WidenAscii(src + si, available - si, dst + di, capacity - di, v, count, swap, &n);
            di += n;
            continue;
        }
        const ByteClasses classes = ClassifyBytes(v);
        const uint64_t lead2 = classes.lead2, lead3 = classes.lead3;
        if (lead3 == 0 && left >= 128 && room >= 48 && available < kTwoByteBlocksBelow) {
            // Text of one- and two-byte forms goes 32 bytes a step through the 256-bit
            // two-byte block while it lasts (it measured faster on such text than the
            // decoder below while the output stays in cache; beyond, the decoder's fewer
            // and wider stores win); its spare units stay behind only where 29 more bytes
            // follow and the room holds 48 units, as in utf8_to_utf16_avx2.cpp.
            const uint32_t from = si;
            uint32_t n, used;
            while (available - si >= 64 && capacity - di >= 48 &&
                   (used = DecodeTwoByte32(src + si, Load32(src + si), true, dst + di, swap, &n)) !=
                       0) {
                si += used;
                di += n;
            }
            if (si != from) continue;
        }
        count = TakenBytes(src + si, v, left, count, high, classes);
        if (count == 0) break;
        const uint64_t starts = ~classes.cont & LowBits64(count);
        if (uint32_t(__builtin_popcountll(starts)) > room) break;

        // Each position decoded as if a character started there, in 16-bit lanes in
        // order: 32 positions per vector.
        const __m512i x1 = LoadUpTo64(src + si + 1, left - 1 < 64 ? left - 1 : 64);
        // The third bytes only where a three-byte form starts in the block.
        const bool threes = (lead3 & LowBits64(count)) != 0;
        const __m512i x2 = threes && left >= 2
                               ? LoadUpTo64(src + si + 2, left - 2 < 64 ? left - 2 : 64)
                               : _mm512_setzero_si512();
        const __m512i low6 = _mm512_set1_epi16(0x3F);
        // Full stores leave up to 16 spare units past the block; they stay behind only
        // where the conversion goes on past them for sure: 53 more bytes give at least 16
        // more units (at most three bytes a unit, and a cut-off start of at most five), and
        // the room reaches past them.
        const bool full = left - count >= 53 && room >= 96;
        uint32_t n = 0;
        for (int h = 0; h < 2; ++h) {
            const __m512i b0 = _mm512_cvtepu8_epi16(h ? _mm512_extracti64x4_epi64(v, 1)
                                                      : _mm512_castsi512_si256(v));
            const __m512i b1 = _mm512_cvtepu8_epi16(h ? _mm512_extracti64x4_epi64(x1, 1)
                                                      : _mm512_castsi512_si256(x1));
            const __m512i second = _mm512_and_si512(b1, low6);
            const __m512i two = _mm512_or_si512(
                _mm512_slli_epi16(_mm512_and_si512(b0, _mm512_set1_epi16(0x1F)), 6), second);
            const uint32_t l2 = uint32_t(lead2 >> (32 * h));
            __m512i units = _mm512_mask_mov_epi16(b0, __mmask32(l2), two);
            if (threes) {
                const __m512i b2 = _mm512_cvtepu8_epi16(h ? _mm512_extracti64x4_epi64(x2, 1)
                                                          : _mm512_castsi512_si256(x2));
                const __m512i three = _mm512_or_si512(
                    _mm512_or_si512(_mm512_slli_epi16(b0, 12), _mm512_slli_epi16(second, 6)),
                    _mm512_and_si512(b2, low6));
                units = _mm512_mask_mov_epi16(units, __mmask32(uint32_t(lead3 >> (32 * h))), three);
            }
            if (swap) units = _mm512_shuffle_epi8(units, SwapUnits512());
            const uint32_t s = uint32_t(starts >> (32 * h));
            n += StoreStarts16(dst + di + n, _mm512_castsi512_si256(units), s & 0xFFFF, full);
            n += StoreStarts16(dst + di + n, _mm512_extracti64x4_epi64(units, 1), s >> 16, full);
        }
        si += count;
        di += n;
    }
    *written = di;
    return si;
}

}  // namespace

uint32_t Utf8ToUtf16BlocksAvx512(const uint8_t* src, uint32_t available, uint16_t* dst,
                                 uint32_t capacity, bool swap, uint32_t* written) {
    return Convert(src, available, dst, capacity, swap, written);
}

// The text from `at` on, `at` elements converted to as many. Out of line, so that ASCII
// calls pay no frame of it.
__attribute__((noinline)) static Status ConvertFrom(const uint8_t* src, uint32_t* srcLen,
                                                    uint16_t* dst, uint32_t* dstLen, bool swap,
                                                    uint32_t at) {
    return ConvertAt<Convert>(src, srcLen, dst, dstLen, swap, at, Utf8ToUtf16BlocksAvx512,
                              Utf8ToUtf16Rest);
}

// Longer text apart, so that the short text's entry keeps no frame.
__attribute__((noinline)) static Status LongText(const uint8_t* src, uint32_t* srcLen,
                                                 uint16_t* dst, uint32_t* dstLen,
                                                 int32_t bigEndian) {
    return EnterWithAscii(src, srcLen, dst, dstLen, bigEndian, ConvertFrom);
}

Status Utf8ToUtf16Avx512(const uint8_t* src, uint32_t* srcLen, uint16_t* dst, uint32_t* dstLen,
                         int32_t bigEndian) {
    if (*srcLen > 64) return LongText(src, srcLen, dst, dstLen, bigEndian);
    return EnterFew(src, srcLen, dst, dstLen, bigEndian, ConvertFrom);
}
