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

#include "frame/vector/lanes512.h"
#include "strings/utf/utf8_blocks256.h"

namespace {

// Bytes lo..hi (unsigned), one bit per byte.
inline uint64_t InRange64(__m512i v, uint8_t lo, uint8_t hi) {
    return _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(char(lo))),
                                  _mm512_set1_epi8(char(hi - lo)));
}

// The 64 bytes at p, or the first n of them (the rest zero) when fewer remain.
inline __m512i LoadUpTo64(const uint8_t* p, uint32_t n) {
    return n >= 64 ? _mm512_loadu_si512(p) : LoadFirst64(p, n);
}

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

uint32_t Utf8ToUtf16BlocksAvx512(const uint8_t* src, uint32_t available, uint16_t* dst,
                                 uint32_t capacity, bool swap, uint32_t* written) {
    const __m512i swapBytes = _mm512_set4_epi32(0x0E0F0C0D, 0x0A0B0809, 0x06070405, 0x02030001);
    uint32_t si = 0, di = 0;
    while (si < available && di < capacity) {
        const uint32_t left = available - si, room = capacity - di;
        uint32_t count = left < 64 ? left : 64;
        const __m512i v = LoadUpTo64(src + si, count);
        const uint64_t high = _mm512_movepi8_mask(v);
        if (high == 0 && count == 64 && room >= 64) {
            // ASCII runs, 64 bytes a step.
            __m512i w = v;
            do {
                __m512i lo = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(w));
                __m512i hi = _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(w, 1));
                if (swap) {
                    lo = _mm512_shuffle_epi8(lo, swapBytes);
                    hi = _mm512_shuffle_epi8(hi, swapBytes);
                }
                _mm512_storeu_si512(dst + di, lo);
                _mm512_storeu_si512(dst + di + 32, hi);
                si += 64;
                di += 64;
                if (available - si < 64 || capacity - di < 64) break;
                w = _mm512_loadu_si512(src + si);
            } while (_mm512_movepi8_mask(w) == 0);
            continue;
        }
        if (high == 0) {
            const uint32_t n = count < room ? count : room;
            __m512i lo = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(v));
            __m512i hi = _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(v, 1));
            if (swap) {
                lo = _mm512_shuffle_epi8(lo, swapBytes);
                hi = _mm512_shuffle_epi8(hi, swapBytes);
            }
            _mm512_mask_storeu_epi16(dst + di, __mmask32(LowBits64(n)), lo);
            if (n > 32) _mm512_mask_storeu_epi16(dst + di + 32, __mmask32(LowBits64(n - 32)), hi);
            si += n;
            di += n;
            continue;
        }
        // With bytes to spare past the block, its end is guessed from its last two bytes
        // (before a lead in byte 63, or a three-byte lead in byte 62), so that the next
        // block's address waits only for those; the checks below confirm the guess.
        const uint32_t guess = left < 66              ? count
                               : src[si + 63] >= 0xC0 ? 63
                               : src[si + 62] >= 0xE0 ? 62
                                                      : 64;
        // Classes, and the first byte the block does not take: one of no class here (C0,
        // C1, F0 and above), a continuation byte where none is due or its absence where one
        // is, the second byte of an overlong E0 form.
        const uint64_t cont = InRange64(v, 0x80, 0xBF);
        const uint64_t lead2 = InRange64(v, 0xC2, 0xDF);
        const uint64_t lead3 = InRange64(v, 0xE0, 0xEF);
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
        const uint64_t e0 = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(char(0xE0)));
        const uint64_t wanted = (lead2 << 1) | (lead3 << 1) | (lead3 << 2);
        const uint64_t bad = (high & ~(cont | lead2 | lead3)) | (wanted ^ cont) |
                             ((e0 << 1) & InRange64(v, 0x80, 0x9F));
        // A character not complete before `end` ends the block at its lead.
        auto cutOff = [&](uint32_t end) {
            const uint64_t before = LowBits64(end);
            return ((lead2 | lead3) & before & ~(before >> 1)) | (lead3 & before & ~(before >> 2));
        };
        if (((bad & LowBits64(guess)) | cutOff(guess)) == 0) {
            count = guess;
        } else {
            const uint64_t badHere = bad & LowBits64(count);
            if (badHere != 0) count = uint32_t(__builtin_ctzll(badHere));
            const uint64_t cut = cutOff(count);
            if (cut != 0) count = uint32_t(__builtin_ctzll(cut));
            if (count == 0) break;
        }
        const uint64_t starts = ~cont & LowBits64(count);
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
            if (swap) units = _mm512_shuffle_epi8(units, swapBytes);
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
