// AVX-512 (F, BW, VL) blocks of the UTF-16 to UTF-8 conversion, up to the first
// surrogate: ASCII runs narrowed to bytes 64 units at a time, longer text through the
// 16-unit blocks of utf16_blocks256.h, and short text, the ends and the units before a
// surrogate 32 at a time, their bytes packed to the front of each group by a shuffle
// chosen by the units' lengths. The source's last units are read with a masked load and
// those blocks' last bytes written with masked stores, so nothing outside the caller's
// buffers or past the bytes produced is touched. Interface in utf8_forms.h; tested by
// tests/utf/utf_test.cpp on every tier.
#if defined(__GNUC__) && !defined(__clang__)
// GCC's AVX-512 headers start some results from a self-initialised "undefined" vector.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "strings/utf/utf16_blocks256.h"
#include "strings/utf/utf16_blocks512.h"

namespace {

// Four 16-byte table rows, one per 128-bit lane.
inline __m512i Rows4(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, const uint8_t* r3) {
    const __m512i low = _mm512_castsi256_si512(
        _mm256_inserti128_si256(_mm256_castsi128_si256(Row(r0)), Row(r1), 1));
    const __m256i high = _mm256_inserti128_si256(_mm256_castsi128_si256(Row(r2)), Row(r3), 1);
    return _mm512_inserti64x4(low, high, 1);
}

// Stores one group of a block: the first n bytes of lane at dst + at. With `full`, a full
// 16-byte store (the next group's store overwrites the spare bytes; the caller makes sure
// later bytes cover the last one's); otherwise a masked store of the group's bytes among
// the block's first `total`. Returns the offset of the next group.
inline uint32_t PutGroup(uint8_t* dst, uint32_t at, __m128i lane, uint32_t n, uint32_t total,
                         bool full) {
    if (full) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), lane);
    } else if (at < total) {
        const uint32_t m = total - at < n ? total - at : n;
        _mm_mask_storeu_epi8(dst + at, __mmask16((1u << m) - 1), lane);
    }
    return at + n;
}

}  // namespace

namespace {

__attribute__((always_inline)) inline uint32_t Convert(const uint16_t* src, uint32_t available,
                                                       uint8_t* dst, uint32_t capacity, bool swap,
                                                       uint32_t* written) {
    const __m512i notAscii = _mm512_set1_epi16(int16_t(0xFF80));
    const __m512i low6 = _mm512_set1_epi16(0x3F), mark = _mm512_set1_epi16(0x80);
    const __m512i top5 = _mm512_set1_epi16(int16_t(0xF800));
    uint32_t si = 0, di = 0;
    while (si < available && di < capacity) {
        const uint32_t left = available - si, room = capacity - di;
        uint32_t count = left < 32 ? left : 32;
        __m512i u = LoadUnits32(src + si, count, swap);
        uint32_t two = _mm512_test_epi16_mask(u, notAscii);
        if (two == 0) {
            uint32_t n;
            si +=
                NarrowAscii(src + si, available - si, dst + di, capacity - di, u, count, swap, &n);
            di += n;
            continue;
        }
        uint32_t three = _mm512_test_epi16_mask(u, top5);
        if (three != 0 && !BeforeSurrogate(&u, &count, &two, &three)) break;
        if (count == 32 && left >= 64 && room >= 112) {
            // Longer text goes 16 units a step through the 256-bit blocks while they last
            // (faster on it than the 512-bit groups below, which take the short text,
            // the ends and the units before a surrogate). Their spare bytes stay behind
            // only where 16 more units follow and the room reaches 15 bytes past the
            // worst case, as in utf16_to_utf8_avx2.cpp.
            const uint32_t from = si;
            do {
                __m256i half = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + si));
                if (swap) half = _mm256_shuffle_epi8(half, _mm512_castsi512_si256(SwapUnits512()));
                const uint32_t n = EncodeBlock(half, dst + di);
                if (n == 0) break;
                si += 16;
                di += n;
            } while (available - si >= 32 && capacity - di >= 64);
            if (si != from) continue;
        }
        // Bytes produced by the counted units (the zero units past them add one each
        // after those).
        const uint32_t bytes =
            count + uint32_t(__builtin_popcount(two) + __builtin_popcount(three));
        if (bytes > room) break;
        // Full stores leave up to 12 spare bytes past the block; they stay behind only
        // where 32 more units follow (32 bytes or more) and the room reaches past them.
        const bool full = count == 32 && left >= 64 && room >= 112;
        const __m512i cont = _mm512_or_si512(_mm512_and_si512(u, low6), mark);
        const __m512i lead2 = _mm512_or_si512(_mm512_srli_epi16(u, 6), _mm512_set1_epi16(0xC0));
        const __m512i pair = _mm512_or_si512(lead2, _mm512_slli_epi16(cont, 8));
        const __m512i first = _mm512_mask_mov_epi16(pair, ~two, u);
        uint8_t* out = dst + di;
        if (three == 0) {
            // One or two bytes per unit: lane k holds its first byte, then its second.
            const uint32_t a0 = ~two & 0xFF, a1 = (~two >> 8) & 0xFF;
            const uint32_t a2 = (~two >> 16) & 0xFF, a3 = ~two >> 24;
            const __m512i packed =
                _mm512_shuffle_epi8(first, Rows4(kByteGather.shuffle[a0], kByteGather.shuffle[a1],
                                                 kByteGather.shuffle[a2], kByteGather.shuffle[a3]));
            uint32_t at = PutGroup(out, 0, _mm512_castsi512_si128(packed), kByteGather.count[a0],
                                   bytes, full);
            at = PutGroup(out, at, _mm512_extracti32x4_epi32(packed, 1), kByteGather.count[a1],
                          bytes, full);
            at = PutGroup(out, at, _mm512_extracti32x4_epi32(packed, 2), kByteGather.count[a2],
                          bytes, full);
            PutGroup(out, at, _mm512_extracti32x4_epi32(packed, 3), kByteGather.count[a3], bytes,
                     full);
        } else {
            // Up to three bytes per unit, in a 32-bit slot each: first, second, third.
            const __m512i mid =
                _mm512_or_si512(_mm512_and_si512(_mm512_srli_epi16(u, 6), low6), mark);
            const __m512i lead3 =
                _mm512_or_si512(_mm512_srli_epi16(u, 12), _mm512_set1_epi16(0xE0));
            const __m512i start = _mm512_mask_mov_epi16(
                first, three, _mm512_or_si512(lead3, _mm512_slli_epi16(mid, 8)));
            // Two bits per unit: the low one set from two bytes on, the high one for three;
            // byte k describes units 4k to 4k + 3.
            const uint64_t lengths =
                _pdep_u64(two, 0x5555555555555555ull) | _pdep_u64(three, 0xAAAAAAAAAAAAAAAAull);
            uint32_t c[8];
            for (int k = 0; k < 8; ++k) c[k] = uint32_t(lengths >> (8 * k)) & 0xFF;
            // In lane j, unpacklo takes units 8j to 8j + 3, unpackhi units 8j + 4 to 8j + 7.
            const __m512i lo =
                _mm512_shuffle_epi8(_mm512_unpacklo_epi16(start, cont),
                                    Rows4(kSlotGather.shuffle[c[0]], kSlotGather.shuffle[c[2]],
                                          kSlotGather.shuffle[c[4]], kSlotGather.shuffle[c[6]]));
            const __m512i hi =
                _mm512_shuffle_epi8(_mm512_unpackhi_epi16(start, cont),
                                    Rows4(kSlotGather.shuffle[c[1]], kSlotGather.shuffle[c[3]],
                                          kSlotGather.shuffle[c[5]], kSlotGather.shuffle[c[7]]));
            const uint8_t* n = kSlotGather.count;
            uint32_t at = PutGroup(out, 0, _mm512_castsi512_si128(lo), n[c[0]], bytes, full);
            at = PutGroup(out, at, _mm512_castsi512_si128(hi), n[c[1]], bytes, full);
            at = PutGroup(out, at, _mm512_extracti32x4_epi32(lo, 1), n[c[2]], bytes, full);
            at = PutGroup(out, at, _mm512_extracti32x4_epi32(hi, 1), n[c[3]], bytes, full);
            at = PutGroup(out, at, _mm512_extracti32x4_epi32(lo, 2), n[c[4]], bytes, full);
            at = PutGroup(out, at, _mm512_extracti32x4_epi32(hi, 2), n[c[5]], bytes, full);
            at = PutGroup(out, at, _mm512_extracti32x4_epi32(lo, 3), n[c[6]], bytes, full);
            PutGroup(out, at, _mm512_extracti32x4_epi32(hi, 3), n[c[7]], bytes, full);
        }
        si += count;
        di += bytes;
    }
    *written = di;
    return si;
}

}  // namespace

uint32_t Utf16ToUtf8BlocksAvx512(const uint16_t* src, uint32_t available, uint8_t* dst,
                                 uint32_t capacity, bool swap, uint32_t* written) {
    return Convert(src, available, dst, capacity, swap, written);
}

// The text from `at` on, `at` elements converted to as many. Out of line, so that ASCII
// calls pay no frame of it.
__attribute__((noinline)) static Status ConvertFrom(const uint16_t* src, uint32_t* srcLen,
                                                    uint8_t* dst, uint32_t* dstLen, bool swap,
                                                    uint32_t at) {
    return ConvertAt<Convert>(src, srcLen, dst, dstLen, swap, at, Utf16ToUtf8BlocksAvx512,
                              Utf16ToUtf8Rest);
}

// Longer text apart, so that the short text's entry keeps no frame.
__attribute__((noinline)) static Status LongText(const uint16_t* src, uint32_t* srcLen,
                                                 uint8_t* dst, uint32_t* dstLen,
                                                 int32_t bigEndian) {
    return EnterWithAscii(src, srcLen, dst, dstLen, bigEndian, ConvertFrom);
}

Status Utf16ToUtf8Avx512(const uint16_t* src, uint32_t* srcLen, uint8_t* dst, uint32_t* dstLen,
                         int32_t bigEndian) {
    if (*srcLen > 64) return LongText(src, srcLen, dst, dstLen, bigEndian);
    return EnterFew(src, srcLen, dst, dstLen, bigEndian, ConvertFrom);
}
