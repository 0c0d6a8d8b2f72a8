// UTF-8 to UTF-16 conversion, incremental over caller buffers, with the fallbacks for
// malformed input; runs of ASCII and text of one- and two-byte characters go 16 bytes
// at a time; on the wide tiers, the entries of utf8_to_utf16_avx2.cpp, _avx512.cpp or
// _avx512vbmi2.cpp go first (convert_entry.h).
// External interface: kvosConvertUTF_8u16u; tested by tests/utf/utf_test.cpp.
//
// Sequences cut off by the end of the source. When the last bytes of the source are
// the start of a sequence that could still become well formed (a lead byte of a 2- to
// 6-byte form, followed only by continuation bytes, whose value can still reach the
// form's range), the call stops before them and does not count them as consumed: the
// caller converting a stream in pieces passes them again with the next piece, and gets
// exactly the output of one call over the whole text. A tail that is already malformed
// (a continuation byte of the wrong form, or a lead whose value is overlong whatever
// follows, such as C0, C1 or E0 80) is converted by the fallback as anywhere else.
// So, at the true end of the input, a call can return with source left over although
// the destination still has room for two units; those bytes (at most five) are such a
// cut-off start, and a caller that wants them converted takes each byte as its own
// unit (0x80 to 0xFF), which is what the fallback gives for them. A caller must not
// simply call again with the same bytes: nothing more will be consumed.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "frame/impl.h"
#include "frame/vector/elements.h"
#include "strings/utf/convert_entry.h"
#include "strings/utf/utf8_forms.h"

namespace {

// Stores 16 ASCII bytes as 16 units.
inline void WidenAscii16(__m128i bytes, uint16_t* dst, bool swap) {
    const __m128i zero = _mm_setzero_si128();
    __m128i lo, hi;
    if (swap) {  // the byte goes into the high half of each stored unit
        lo = _mm_unpacklo_epi8(zero, bytes);
        hi = _mm_unpackhi_epi8(zero, bytes);
    } else {
        lo = _mm_unpacklo_epi8(bytes, zero);
        hi = _mm_unpackhi_epi8(bytes, zero);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8), hi);
}

// Count of leading 1-bits of a byte 0x80..0xFF: 1 to 8.
inline uint32_t LeadingOnes(uint32_t b) {
    return uint32_t(__builtin_clz(~(b << 24)));
}

// Stores the first n units of staged (n >= 3) at dst and nothing else, by two
// overlapping copies.
inline void StoreUnits(uint16_t* dst, const uint16_t* staged, uint32_t n) {
    if (n >= 4) {
        std::memcpy(dst, staged, 8);
        std::memcpy(dst + n - 4, staged + n - 4, 8);
    } else {
        std::memcpy(dst, staged, 4);
        std::memcpy(dst + n - 2, staged + n - 2, 4);
    }
}

// Decodes the 16 bytes of v when they hold only ASCII and complete two-byte sequences
// with leads C2..DF (text in Cyrillic, Greek, Hebrew, Arabic and the like); a lead in
// the last byte is left for the next step. Such sequences are always well formed and
// of shortest form, so the result is that of the byte-by-byte decoder. Needs room for
// 16 units; writes exactly the units produced. Returns the bytes consumed (15 or 16),
// or 0 when the block holds anything else.
inline uint32_t DecodeTwoByteBlock(__m128i v, uint16_t* dst, bool swap, uint32_t* written) {
    __m128i cont = _mm_cmpgt_epi8(_mm_set1_epi8(-64), v);  // 80..BF
    __m128i lead = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(-63)),
                                 _mm_cmpgt_epi8(_mm_set1_epi8(-32), v));  // C2..DF
    __m128i ascii = _mm_cmpgt_epi8(v, _mm_set1_epi8(-1));
    uint32_t c = uint32_t(_mm_movemask_epi8(cont));
    uint32_t l = uint32_t(_mm_movemask_epi8(lead));
    uint32_t a = uint32_t(_mm_movemask_epi8(ascii));
    // Every byte of a known class, and a continuation exactly after each lead.
    if ((a | c | l) != 0xFFFF || c != ((l << 1) & 0xFFFF)) return 0;
    uint32_t keep = (l & 0x8000) ? 0x7FFF : 0xFFFF;
    uint32_t starts = ~c & keep;

    // Lane i holds bytes i and i + 1; bytes 0..7 in the low half, 8..15 in the high.
    const __m128i low5 = _mm_set1_epi16(0x1F), low6 = _mm_set1_epi16(0x3F);
    const __m128i low8 = _mm_set1_epi16(0xFF);
    const __m128i swapBytes = _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    __m128i next = _mm_srli_si128(v, 1);
    __m128i halves[2] = {_mm_unpacklo_epi8(v, next), _mm_unpackhi_epi8(v, next)};
    __m128i leads[2] = {_mm_unpacklo_epi8(lead, lead), _mm_unpackhi_epi8(lead, lead)};
    uint32_t n[2] = {kUnitGather.count[starts & 0xFF], kUnitGather.count[starts >> 8]};
    alignas(16) uint16_t staged[2][8];
    for (int h = 0; h < 2; ++h) {
        __m128i pairs = halves[h];
        __m128i two = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(pairs, low5), 6),
                                   _mm_and_si128(_mm_srli_epi16(pairs, 8), low6));
        __m128i units = _mm_blendv_epi8(_mm_and_si128(pairs, low8), two, leads[h]);
        if (swap) units = _mm_shuffle_epi8(units, swapBytes);
        uint32_t m = h == 0 ? starts & 0xFF : starts >> 8;
        units = _mm_shuffle_epi8(
            units, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kUnitGather.shuffle[m])));
        _mm_store_si128(reinterpret_cast<__m128i*>(staged[h]), units);
    }
    // The low half starts at least 4 characters, the high half at least 3.
    StoreUnits(dst, staged[0], n[0]);
    StoreUnits(dst + n[0], staged[1], n[1]);
    *written = n[0] + n[1];
    return keep == 0xFFFF ? 16 : 15;
}

}  // namespace

// The conversion from si and di on, where the wide tier's blocks (when there are any)
// stopped: element by element and by the 16-byte steps, with the blocks tried again after
// each step of this loop; that step converts one character (or its own block) and skips
// them for the next 16 elements, so text they never take costs them one attempt per 16
// elements. Out of line, so that calls the blocks finish pay no frame of this loop.
__attribute__((noinline)) Status Utf8ToUtf16Rest(const uint8_t* src, uint32_t* srcLen,
                                                 uint16_t* dst, uint32_t* dstLen, uint32_t swap,
                                                 Utf8Blocks blocks, uint32_t si, uint32_t di) {
    const uint32_t available = *srcLen, capacity = *dstLen;
    uint32_t wideFrom = si + 16;
    while (si < available && di < capacity) {
        if (blocks != nullptr && si >= wideFrom) {
            uint32_t n;
            si += blocks(src + si, available - si, dst + di, capacity - di, swap, &n);
            di += n;
            wideFrom = si + 16;
            if (si >= available || di >= capacity) break;
        }
        const uint32_t b = src[si];
        if (available - si >= 16 && capacity - di >= 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + si));
            uint32_t high = uint32_t(_mm_movemask_epi8(v));
            if (high == 0) {
                // Stay in the ASCII run while it lasts.
                do {
                    WidenAscii16(v, dst + di, swap);
                    si += 16;
                    di += 16;
                    if (available - si < 16 || capacity - di < 16) break;
                    v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + si));
                } while (_mm_movemask_epi8(v) == 0);
                continue;
            }
            uint32_t written;
            if (uint32_t used = DecodeTwoByteBlock(v, dst + di, swap, &written)) {
                // Stay with 16-byte blocks while the text allows.
                do {
                    si += used;
                    di += written;
                    if (available - si < 16 || capacity - di < 16) break;
                    v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + si));
                    used = DecodeTwoByteBlock(v, dst + di, swap, &written);
                } while (used != 0);
                continue;
            }
            if (b < 0x80) {
                // The ASCII bytes before the first byte with its top bit set.
                uint32_t run = uint32_t(__builtin_ctz(high));
                for (uint32_t k = 0; k < run; ++k)
                    SetElement(dst, di + k, OrderUnit(src[si + k], swap));
                si += run;
                di += run;
                continue;
            }
        }
        if (b < 0x80) {
            SetElement(dst, di++, OrderUnit(b, swap));
            ++si;
            continue;
        }

        // A multi-byte sequence, or a byte converted on its own.
        uint32_t value = b;
        uint32_t length = 1;
        const uint32_t n = LeadingOnes(b);
        if (n >= 2 && n <= 6) {
            const uint32_t present = available - si < n ? available - si : n;
            uint32_t v = b & (0x7Fu >> n);
            bool wellFormed = true;
            for (uint32_t k = 1; k < present; ++k) {
                uint32_t c = src[si + k];
                if ((c & 0xC0) != 0x80) {
                    wellFormed = false;
                    break;
                }
                v = (v << 6) | (c & 0x3F);
            }
            if (wellFormed && present < n) {
                // Cut off by the end of the source: wait for the rest if the largest
                // completion still has the form's length.
                uint32_t restBits = 6 * (n - present);
                uint32_t largest = (v << restBits) | ((1u << restBits) - 1);
                if (ShortestFormLength(largest) == n) break;
                wellFormed = false;
            }
            if (wellFormed && ShortestFormLength(v) == n) {
                value = v;
                length = n;
            }
        }

        if (value <= 0xFFFF) {
            SetElement(dst, di++, OrderUnit(value, swap));
        } else {
            if (capacity - di < 2) break;  // the pair does not fit: not consumed
            uint32_t above = value - 0x10000;
            SetElement(dst, di, OrderUnit(0xD800 + ((above >> 10) & 0x3FF), swap));
            SetElement(dst, di + 1, OrderUnit(0xDC00 + (value & 0x3FF), swap));
            di += 2;
        }
        si += length;
    }

    *srcLen = si;
    *dstLen = di;
    return StatusOk;
}

extern "C" Status Impl_kvosConvertUTF_8u16u(const uint8_t* src, uint32_t* srcLen, uint16_t* dst,
                                            uint32_t* dstLen, int32_t bigEndian) {
    if (src == nullptr || srcLen == nullptr || dst == nullptr || dstLen == nullptr)
        return StatusNullPointer;
    return ConvertByTier(src, srcLen, dst, dstLen, bigEndian, 32, Utf8ToUtf16Vbmi2,
                         Utf8ToUtf16Avx512, Utf8ToUtf16Avx2, Utf8ToUtf16Rest);
}
