// AVX-512 VBMI2 blocks of the UTF-8 to UTF-16 conversion, 64 bytes a step up to the first
// byte the block decoder does not take: ASCII widened, other text of one-, two- and
// three-byte forms decoded from its characters' first bytes only. The positions of the
// characters' starts are packed by a byte compress, each character's bytes gathered into
// its 16-bit lane by a byte permute and the unit made there, so the work follows the
// number of characters rather than of bytes. The source's last bytes are read with masked
// loads and the units written with masked stores where spare units could not be covered,
// so nothing outside the caller's buffers or past the units produced is touched.
// Interface in utf8_forms.h; tested by tests/utf/utf_test.cpp on every tier.
#if defined(__GNUC__) && !defined(__clang__)
// GCC's AVX-512 headers start some results from a self-initialised "undefined" vector.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "strings/utf/utf8_blocks512.h"

namespace {

// Byte k holds k: compressed by the starts, the starts' positions.
alignas(64) constexpr uint8_t kPositions[64] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
    44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

// Byte k holds k / 2: permuting by it puts byte k of the first 32 into both bytes of
// lane k.
alignas(64) constexpr uint8_t kBothBytes[64] = {
    0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
    11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18, 19, 19, 20, 20, 21, 21,
    22, 22, 23, 23, 24, 24, 25, 25, 26, 26, 27, 27, 28, 28, 29, 29, 30, 30, 31, 31};

// Decodes the characters of the block v that start at the positions flagged in `starts`
// (`total` of them, every one complete in the block and of a form the classes take) into
// dst: with `full`, 32-unit stores whose spare units the caller makes sure later units
// cover, otherwise masked stores of exactly the units.
inline void DecodeStarts(__m512i v, const ByteClasses& classes, uint64_t starts, uint32_t total,
                         uint16_t* dst, bool full, bool swap) {
    // Multipliers of the byte pairs: the first byte's bits times 64 plus the second's.
    const __m512i weights = _mm512_set1_epi16(0x0140);
    // Bit k: the k-th character of the block has two bytes, or three.
    const uint64_t twos = _pext_u64(classes.lead2, starts);
    const uint64_t threes = _pext_u64(classes.lead3, starts);
    // Byte k: the position of the k-th character's first byte.
    const __m512i at = _mm512_maskz_compress_epi8(starts, _mm512_load_si512(kPositions));
    for (uint32_t h = 0; 32 * h < total; ++h) {
        // Lane k: the first byte of character 32h + k, then the byte after it (the
        // positions wrap inside the block; characters never reach past it).
        const __m512i bothBytes = _mm512_load_si512(kBothBytes);
        const __m512i lanes = h ? _mm512_add_epi8(bothBytes, _mm512_set1_epi8(32)) : bothBytes;
        const __m512i index =
            _mm512_add_epi8(_mm512_permutexvar_epi8(lanes, at), _mm512_set1_epi16(0x0100));
        const __m512i pairs = _mm512_permutexvar_epi8(index, v);
        const uint32_t t2 = uint32_t(twos >> (32 * h)), t3 = uint32_t(threes >> (32 * h));
        __m512i units = _mm512_and_si512(pairs, _mm512_set1_epi16(0xFF));
        units = _mm512_mask_mov_epi16(
            units, __mmask32(t2),
            _mm512_maddubs_epi16(_mm512_and_si512(pairs, _mm512_set1_epi16(0x3F1F)), weights));
        if (t3 != 0) {
            // The top ten bits from the first two bytes, the low six from the third.
            const __m512i top =
                _mm512_maddubs_epi16(_mm512_and_si512(pairs, _mm512_set1_epi16(0x3F0F)), weights);
            const __m512i third = _mm512_maskz_permutexvar_epi8(
                0x5555555555555555ull, _mm512_add_epi8(index, _mm512_set1_epi16(2)), v);
            units =
                _mm512_mask_mov_epi16(units, __mmask32(t3),
                                      _mm512_ternarylogic_epi32(_mm512_slli_epi16(top, 6), third,
                                                                _mm512_set1_epi16(0x3F), 0xF8));
        }
        if (swap) units = _mm512_shuffle_epi8(units, SwapUnits512());
        const uint32_t n = total - 32 * h < 32 ? total - 32 * h : 32;
        // Masked stores cost much more than plain ones: only the last group takes one.
        if (full || n == 32)
            _mm512_storeu_si512(dst + 32 * h, units);
        else
            _mm512_mask_storeu_epi16(dst + 32 * h, __mmask32(LowBits64(n)), units);
    }
}

// One block from *si and *di: ASCII by WidenAscii, other text up to the first byte the block
// decoder does not take when its units fit. False, with nothing done, where it stops.
__attribute__((always_inline)) inline bool Step(const uint8_t* src, uint32_t available,
                                                uint16_t* dst, uint32_t capacity, bool swap,
                                                uint32_t* si, uint32_t* di) {
    const uint32_t left = available - *si, room = capacity - *di;
    uint32_t count = left < 64 ? left : 64;
    const __m512i v = LoadUpTo64(src + *si, count);
    const uint64_t high = _mm512_movepi8_mask(v);
    if (high == 0) {
        uint32_t n;
        *si += WidenAscii(src + *si, left, dst + *di, room, v, count, swap, &n);
        *di += n;
        return true;
    }
    const ByteClasses classes = ClassifyBytes(v);
    count = TakenBytes(src + *si, v, left, count, high, classes);
    if (count == 0) return false;
    const uint64_t starts = ~classes.cont & LowBits64(count);
    const uint32_t total = uint32_t(__builtin_popcountll(starts));
    if (total > room) return false;
    // Full stores leave up to 31 spare units past the block; they stay behind only where the
    // conversion goes on past them for sure: 101 more bytes give at least 32 more units (at
    // most three bytes a unit, and a cut-off start of at most five), and the room reaches
    // past them.
    const bool full = left - count >= 101 && room - total >= 33;
    DecodeStarts(v, classes, starts, total, dst + *di, full, swap);
    *si += count;
    *di += total;
    return true;
}

// The blocks of long text (more than 64 elements).
__attribute__((always_inline)) inline uint32_t Convert(const uint8_t* src, uint32_t available,
                                                       uint16_t* dst, uint32_t capacity, bool swap,
                                                       uint32_t* written) {
    uint32_t si = 0, di = 0;
    while (si < available && di < capacity) {
        // Long text goes through here with full stores while each block's guessed end holds:
        // 101 more bytes follow each and the room reaches 33 units past it (see below).
        while (available - si >= 64 + 101 && capacity - di >= 64 + 33) {
            const __m512i v = _mm512_loadu_si512(src + si);
            const uint64_t high = _mm512_movepi8_mask(v);
            if (high == 0) break;  // ASCII goes by its runs
            const ByteClasses classes = ClassifyBytes(v);
            const uint32_t end = GuessEnd(src + si);
            if (((BadBytes(v, high, classes) & LowBits64(end)) | CutOff(classes, end)) != 0) break;
            const uint64_t starts = ~classes.cont & LowBits64(end);
            const uint32_t total = uint32_t(__builtin_popcountll(starts));
            DecodeStarts(v, classes, starts, total, dst + di, true, swap);
            si += end;
            di += total;
        }
        if (si >= available || di >= capacity ||
            !Step(src, available, dst, capacity, swap, &si, &di))
            break;
    }
    *written = di;
    return si;
}

}  // namespace

uint32_t Utf8ToUtf16BlocksVbmi2(const uint8_t* src, uint32_t available, uint16_t* dst,
                                uint32_t capacity, bool swap, uint32_t* written) {
    return Convert(src, available, dst, capacity, swap, written);
}

// The text from `at` on (more than 64 elements), `at` elements converted to as many. Out of
// line, so that ASCII calls pay no frame of it.
__attribute__((noinline)) static Status ConvertFrom(const uint8_t* src, uint32_t* srcLen,
                                                    uint16_t* dst, uint32_t* dstLen, bool swap,
                                                    uint32_t at) {
    return ConvertAt<Convert>(src, srcLen, dst, dstLen, swap, at, Utf8ToUtf16BlocksVbmi2,
                              Utf8ToUtf16Rest);
}

// Text of up to 64 bytes that one block does not take: at most two blocks.
__attribute__((noinline)) static Status ConvertFewBySteps(const uint8_t* src, uint32_t* srcLen,
                                                          uint16_t* dst, uint32_t* dstLen,
                                                          bool swap) {
    return ConvertInTwoSteps<Step>(src, srcLen, dst, dstLen, swap, Utf8ToUtf16BlocksVbmi2,
                                   Utf8ToUtf16Rest);
}

// Text of up to 64 bytes that is not all ASCII (nothing converted yet): one block takes
// most, with no frame of the rest; other text starts over in ConvertFewBySteps (which
// writes the same units again).
__attribute__((noinline)) static Status ConvertFew(const uint8_t* src, uint32_t* srcLen,
                                                   uint16_t* dst, uint32_t* dstLen, bool swap,
                                                   uint32_t) {
    const uint32_t available = *srcLen;
    uint32_t si = 0, di = 0;
    if (!Step(src, available, dst, *dstLen, swap, &si, &di) || si != available)
        return ConvertFewBySteps(src, srcLen, dst, dstLen, swap);
    *dstLen = di;
    return StatusOk;
}

// Longer text apart, so that the short text's entry keeps no frame.
__attribute__((noinline)) static Status LongText(const uint8_t* src, uint32_t* srcLen,
                                                 uint16_t* dst, uint32_t* dstLen,
                                                 int32_t bigEndian) {
    return EnterWithAscii(src, srcLen, dst, dstLen, bigEndian, ConvertFrom);
}

Status Utf8ToUtf16Vbmi2(const uint8_t* src, uint32_t* srcLen, uint16_t* dst, uint32_t* dstLen,
                        int32_t bigEndian) {
    if (*srcLen > 64) return LongText(src, srcLen, dst, dstLen, bigEndian);
    return EnterFew(src, srcLen, dst, dstLen, bigEndian, ConvertFew);
}
