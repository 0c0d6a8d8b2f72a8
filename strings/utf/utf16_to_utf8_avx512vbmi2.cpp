// AVX-512 VBMI2 blocks of the UTF-16 to UTF-8 conversion, 32 units a step up to the first
// surrogate: ASCII narrowed to bytes, units below 0x800 made into their one or two bytes in
// 16-bit lanes, other text into one to three bytes in 32-bit lanes (16 units at a time), the
// bytes of each lane picked by a bit-field select and the wanted ones packed by a byte
// compress. The source's last units are read with a masked load and the bytes written with
// masked stores where spare bytes could not be covered, so nothing outside the caller's
// buffers or past the bytes produced is touched. Interface in utf8_forms.h; tested by
// tests/utf/utf_test.cpp on every tier.
#if defined(__GNUC__) && !defined(__clang__)
// GCC's AVX-512 headers start some results from a self-initialised "undefined" vector.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "strings/utf/utf16_blocks512.h"

namespace {

// Bytes from dst on that a store may write: `reach` bytes the conversion writes in order
// from there, so that the later stores cover a full store's spare bytes; kFull where the
// caller makes sure later bytes cover them.
constexpr uint32_t kFull = ~uint32_t(0);

// The first n bytes (at most 64) of v at dst: one full 64-byte store when the reach takes
// it (masked stores cost much more), otherwise a masked store.
inline void PutBytes(uint8_t* dst, __m512i v, uint32_t n, uint32_t reach) {
    if (reach >= 64)
        _mm512_storeu_si512(dst, v);
    else
        _mm512_mask_storeu_epi8(dst, __mmask64(LowBits64(n)), v);
}

// Bit-field selects: in 16-bit lanes (units below 0x800) byte 0 takes the unit's bits from
// 6 on and byte 1 its low bits; in 32-bit lanes bytes 0, 1 and 2 take the bits from 12,
// from 6 and from 0.
inline __m512i PickTwo() {
    return _mm512_set1_epi64(0x3036202610160006);
}
inline __m512i PickThree() {
    return _mm512_set1_epi64(0x2020262C0000060C);
}

// The `bytes` bytes of the `count` units of u (the others zero), all below 0x800, those
// flagged in `two` not ASCII, stored as PutBytes does with `reach`.
inline void EncodeTwo(__m512i u, uint32_t count, uint32_t two, uint8_t* dst, uint32_t bytes,
                      uint32_t reach) {
    // Lane k: its first byte, then its continuation byte, kept when not ASCII.
    const __m512i pairs = _mm512_ternarylogic_epi32(_mm512_multishift_epi64_epi8(PickTwo(), u),
                                                    _mm512_set1_epi16(0x3F1F),
                                                    _mm512_set1_epi16(int16_t(0x80C0)), 0xEA);
    const __m512i w = _mm512_mask_mov_epi16(u, __mmask32(two), pairs);
    // One compare keeps the first byte of each counted unit (at least 0) and its second
    // when not zero (at least 1); the lanes past the count, zero, keep nothing.
    const __m512i least = count >= 32 ? _mm512_set1_epi16(0x0100)
                                      : _mm512_mask_blend_epi16(__mmask32(LowBits64(count)),
                                                                _mm512_set1_epi16(int16_t(0xFFFF)),
                                                                _mm512_set1_epi16(0x0100));
    const __mmask64 keep = _mm512_cmp_epu8_mask(w, least, _MM_CMPINT_NLT);
    PutBytes(dst, _mm512_maskz_compress_epi8(keep, w), bytes, reach);
}

// The bytes of the `count` units of u (the others zero), none a surrogate, those flagged in
// `two` not ASCII and in `three` 0x800 or more: up to three bytes per unit in 32-bit lanes
// (first, second, third), with the masks and marks of three-byte units, of two-byte units
// (whose bytes are the second and third), or of ASCII (the third alone); stored as PutBytes
// does with `reach`, 16 units a store.
inline void EncodeThree(__m512i u, uint32_t count, uint32_t two, uint32_t three, uint8_t* dst,
                        uint32_t reach) {
    uint32_t at = 0;
    for (uint32_t h = 0; h < 2 && 16 * h < count; ++h) {
        const uint32_t units = count - 16 * h < 16 ? count - 16 * h : 16;
        const __m512i d =
            _mm512_cvtepu16_epi32(h ? _mm512_extracti64x4_epi64(u, 1) : _mm512_castsi512_si256(u));
        const __mmask16 t2 = __mmask16(two >> (16 * h));
        const __mmask16 t3 = __mmask16(three >> (16 * h));
        const __m512i keepBits = _mm512_mask_blend_epi32(t2, _mm512_set1_epi32(0x007F0000),
                                                         _mm512_set1_epi32(0x003F3F0F));
        const __m512i marks =
            _mm512_mask_blend_epi32(t3, _mm512_maskz_mov_epi32(t2, _mm512_set1_epi32(0x0080C000)),
                                    _mm512_set1_epi32(0x008080E0));
        const __m512i r = _mm512_ternarylogic_epi32(_mm512_multishift_epi64_epi8(PickThree(), d),
                                                    keepBits, marks, 0xEA);
        // The third byte of every counted unit, and its first and second when not zero (the
        // dropped ones are), by one compare; the lanes past the count keep nothing.
        const __m512i least = units >= 16 ? _mm512_set1_epi32(int32_t(0xFF000101))
                                          : _mm512_mask_blend_epi32(
                                                __mmask16(LowBits64(units)), _mm512_set1_epi32(-1),
                                                _mm512_set1_epi32(int32_t(0xFF000101)));
        const __mmask64 keep = _mm512_cmp_epu8_mask(r, least, _MM_CMPINT_NLT);
        const uint32_t n = uint32_t(__builtin_popcountll(uint64_t(keep)));
        PutBytes(dst + at, _mm512_maskz_compress_epi8(keep, r), n, reach - at);
        at += n;
    }
}

// One block from *si and *di: ASCII by NarrowAscii, other text up to its first surrogate
// when its bytes fit. False, with nothing done, where the block decoder stops.
__attribute__((always_inline)) inline bool Step(const uint16_t* src, uint32_t available,
                                                uint8_t* dst, uint32_t capacity, bool swap,
                                                uint32_t* si, uint32_t* di) {
    const uint32_t left = available - *si, room = capacity - *di;
    uint32_t count = left < 32 ? left : 32;
    __m512i u = LoadUnits32(src + *si, count, swap);
    uint32_t two = _mm512_test_epi16_mask(u, _mm512_set1_epi16(int16_t(0xFF80)));
    if (two == 0) {
        uint32_t n;
        *si += NarrowAscii(src + *si, left, dst + *di, room, u, count, swap, &n);
        *di += n;
        return true;
    }
    uint32_t three = _mm512_test_epi16_mask(u, _mm512_set1_epi16(int16_t(0xF800)));
    if (three != 0 && !BeforeSurrogate(&u, &count, &two, &three)) return false;
    const uint32_t bytes = count + uint32_t(__builtin_popcount(two) + __builtin_popcount(three));
    if (bytes > room) return false;
    // Full stores leave up to 64 spare bytes past the block; they stay behind only where 64
    // more units follow (64 bytes or more) and the room reaches 3 bytes past them, so that
    // the conversion surely writes over them.
    const bool full = left - count >= 64 && room - bytes >= 67;
    if (three == 0)
        EncodeTwo(u, count, two, dst + *di, bytes, full ? kFull : bytes);
    else
        EncodeThree(u, count, two, three, dst + *di, full ? kFull : bytes);
    *si += count;
    *di += bytes;
    return true;
}

// A source of up to 64 units without surrogates whose bytes fit, all at once: both blocks
// loaded and measured together and encoded without the steps' branches (ASCII narrowed, one
// to two bytes a unit below U+0800, else up to three). False, with nothing written, for
// other text.
__attribute__((always_inline)) inline bool EncodeFew(const uint16_t* src, uint32_t available,
                                                     uint8_t* dst, uint32_t capacity, bool swap,
                                                     uint32_t* written) {
    const uint32_t rest = available > 32 ? available - 32 : 0, first = available - rest;
    const __m512i u0 = LoadUnits32(src, first, swap), u1 = LoadUnits32(src + 32, rest, swap);
    const __m512i top5 = _mm512_set1_epi16(int16_t(0xF800));
    const __m512i notAscii = _mm512_set1_epi16(int16_t(0xFF80));
    const uint32_t two0 = _mm512_test_epi16_mask(u0, notAscii);
    const uint32_t two1 = _mm512_test_epi16_mask(u1, notAscii);
    const uint32_t three0 = _mm512_test_epi16_mask(u0, top5);
    const uint32_t three1 = _mm512_test_epi16_mask(u1, top5);
    const uint32_t bytes0 = first + uint32_t(__builtin_popcount(two0) + __builtin_popcount(three0));
    const uint32_t bytes =
        bytes0 + rest + uint32_t(__builtin_popcount(two1) + __builtin_popcount(three1));
    if (bytes > capacity) return false;
    if ((two0 | two1) == 0) {
        // ASCII: the units narrowed to bytes.
        const __m512i laneOrder = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
        const __m512i narrow = _mm512_permutexvar_epi64(laneOrder, _mm512_packus_epi16(u0, u1));
        if (available == 64)
            _mm512_storeu_si512(dst, narrow);
        else
            _mm512_mask_storeu_epi8(dst, __mmask64(LowBits64(available)), narrow);
    } else if ((three0 | three1) == 0) {
        EncodeTwo(u0, first, two0, dst, bytes0, bytes);
        if (rest != 0) EncodeTwo(u1, rest, two1, dst + bytes0, bytes - bytes0, bytes - bytes0);
    } else {
        const __m512i d800 = _mm512_set1_epi16(int16_t(0xD800));
        if ((_mm512_cmpeq_epi16_mask(_mm512_and_si512(u0, top5), d800) |
             _mm512_cmpeq_epi16_mask(_mm512_and_si512(u1, top5), d800)) != 0)
            return false;
        EncodeThree(u0, first, two0, three0, dst, bytes);
        if (rest != 0) EncodeThree(u1, rest, two1, three1, dst + bytes0, bytes - bytes0);
    }
    *written = bytes;
    return true;
}

// The blocks of long text (more than 64 elements).
__attribute__((always_inline)) inline uint32_t Convert(const uint16_t* src, uint32_t available,
                                                       uint8_t* dst, uint32_t capacity, bool swap,
                                                       uint32_t* written) {
    const __m512i notAscii = _mm512_set1_epi16(int16_t(0xFF80));
    const __m512i top5 = _mm512_set1_epi16(int16_t(0xF800));
    uint32_t si = 0, di = 0;
    while (si < available && di < capacity) {
        // Long text without surrogates goes through here with full stores: 64 more units
        // follow each block and the room reaches 67 bytes past its worst case (see below).
        while (available - si >= 96 && capacity - di >= 96 + 67) {
            const __m512i u = LoadUnits32(src + si, 32, swap);
            const uint32_t two = _mm512_test_epi16_mask(u, notAscii);
            const uint32_t three = _mm512_test_epi16_mask(u, top5);
            if (two == 0) break;  // ASCII goes by its runs
            if (three == 0) {
                const uint32_t bytes = 32 + uint32_t(__builtin_popcount(two));
                EncodeTwo(u, 32, two, dst + di, bytes, kFull);
                di += bytes;
            } else {
                const uint32_t surrogates = _mm512_cmpeq_epi16_mask(
                    _mm512_and_si512(u, top5), _mm512_set1_epi16(int16_t(0xD800)));
                if (surrogates != 0) break;
                EncodeThree(u, 32, two, three, dst + di, kFull);
                di += 32 + uint32_t(__builtin_popcount(two) + __builtin_popcount(three));
            }
            si += 32;
        }
        if (si >= available || di >= capacity) break;
        // The last 64 units or fewer at once where they allow.
        uint32_t n;
        if (available - si <= 64 &&
            EncodeFew(src + si, available - si, dst + di, capacity - di, swap, &n)) {
            si = available;
            di += n;
            break;
        }
        if (!Step(src, available, dst, capacity, swap, &si, &di)) break;
    }
    *written = di;
    return si;
}

}  // namespace

uint32_t Utf16ToUtf8BlocksVbmi2(const uint16_t* src, uint32_t available, uint8_t* dst,
                                uint32_t capacity, bool swap, uint32_t* written) {
    return Convert(src, available, dst, capacity, swap, written);
}

// The text from `at` on (more than 64 elements), `at` elements converted to as many. Out of
// line, so that ASCII calls pay no frame of it.
__attribute__((noinline)) static Status ConvertFrom(const uint16_t* src, uint32_t* srcLen,
                                                    uint8_t* dst, uint32_t* dstLen, bool swap,
                                                    uint32_t at) {
    return ConvertAt<Convert>(src, srcLen, dst, dstLen, swap, at, Utf16ToUtf8BlocksVbmi2,
                              Utf16ToUtf8Rest);
}

// Text of up to 64 units that EncodeFew does not take: at most two blocks.
__attribute__((noinline)) static Status ConvertFewBySteps(const uint16_t* src, uint32_t* srcLen,
                                                          uint8_t* dst, uint32_t* dstLen,
                                                          bool swap) {
    return ConvertInTwoSteps<Step>(src, srcLen, dst, dstLen, swap, Utf16ToUtf8BlocksVbmi2,
                                   Utf16ToUtf8Rest);
}

// Text of up to 64 units (the entry goes straight here, ASCII included: a separate ASCII
// test ahead cost short non-ASCII text more than it saved ASCII): all at once by EncodeFew,
// with no frame of the steps, else by ConvertFewBySteps.
__attribute__((noinline)) static Status ConvertFew(const uint16_t* src, uint32_t* srcLen,
                                                   uint8_t* dst, uint32_t* dstLen, bool swap,
                                                   uint32_t) {
    uint32_t written;
    if (!EncodeFew(src, *srcLen, dst, *dstLen, swap, &written))
        return ConvertFewBySteps(src, srcLen, dst, dstLen, swap);
    *dstLen = written;
    return StatusOk;
}

// Longer text apart, so that the short text's entry keeps no frame.
__attribute__((noinline)) static Status LongText(const uint16_t* src, uint32_t* srcLen,
                                                 uint8_t* dst, uint32_t* dstLen,
                                                 int32_t bigEndian) {
    return EnterWithAscii(src, srcLen, dst, dstLen, bigEndian, ConvertFrom);
}

Status Utf16ToUtf8Vbmi2(const uint16_t* src, uint32_t* srcLen, uint8_t* dst, uint32_t* dstLen,
                        int32_t bigEndian) {
    if (*srcLen > 64) return LongText(src, srcLen, dst, dstLen, bigEndian);
    return ConvertFew(src, srcLen, dst, dstLen, bigEndian != 0, 0);
}
