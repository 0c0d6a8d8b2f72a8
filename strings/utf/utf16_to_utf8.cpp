// UTF-16 to UTF-8 conversion, incremental over caller buffers; unpaired surrogates are
// encoded on their own (3 bytes), runs of ASCII go 16 or 8 units at a time, and text
// below U+0800 8 units at a time; on the wide tiers, the entries of utf16_to_utf8_avx2.cpp,
// _avx512.cpp or _avx512vbmi2.cpp (units below 0x10000 other than surrogates) go first
// (convert_entry.h). External interface: kvosConvertUTF_16u8u; tested by
// tests/utf/utf_test.cpp.
//
// A high surrogate in the last source unit is converted on its own, as any unpaired
// one: a caller converting a stream in pieces keeps the two units of a pair in the
// same piece.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "frame/impl.h"
#include "frame/vector/elements.h"
#include "strings/utf/convert_entry.h"
#include "strings/utf/utf8_forms.h"

namespace {

inline __m128i LoadUnits(const uint16_t* p, bool swap) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (swap) v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    return v;
}

// Bit 2k (and 2k + 1) set when unit k of v is not ASCII.
inline uint32_t NonAsciiMask(__m128i v) {
    __m128i ascii =
        _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(int16_t(0xFF80))), _mm_setzero_si128());
    return ~uint32_t(_mm_movemask_epi8(ascii)) & 0xFFFF;
}

// Encodes the 8 units of v when all are below 0x800 (one- and two-byte forms, no
// surrogates), as the unit-by-unit encoder would. Needs room for 16 bytes; writes
// exactly the bytes produced and returns their number, or 0 when a unit is larger.
inline uint32_t EncodeTwoByteWindow(__m128i v, uint8_t* dst) {
    const __m128i zero = _mm_setzero_si128();
    if (_mm_movemask_epi8(
            _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(int16_t(0xF800))), zero)) != 0xFFFF)
        return 0;
    __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(int16_t(0xFF80))), zero);
    __m128i lead = _mm_or_si128(_mm_srli_epi16(v, 6), _mm_set1_epi16(0xC0));
    __m128i cont = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
    // Lane i: its first byte, then its continuation byte (dropped for ASCII lanes).
    __m128i pairs = _mm_or_si128(_mm_blendv_epi8(lead, v, ascii), _mm_slli_epi16(cont, 8));
    uint32_t mask = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(ascii, zero))) & 0xFF;
    __m128i bytes = _mm_shuffle_epi8(
        pairs, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kByteGather.shuffle[mask])));
    // 8 to 16 bytes: two 8-byte copies, the second ending at the last byte.
    uint32_t n = kByteGather.count[mask];
    alignas(16) uint8_t staged[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(staged), bytes);
    std::memcpy(dst, staged, 8);
    std::memcpy(dst + n - 8, staged + n - 8, 8);
    return n;
}

// Encodes value (at most 0x1FFFFF) into out in its shortest form; returns the length.
inline uint32_t EncodeShortest(uint32_t value, uint8_t* out) {
    uint32_t length = ShortestFormLength(value);
    switch (length) {
        case 1:
            out[0] = uint8_t(value);
            break;
        case 2:
            out[0] = uint8_t(0xC0 | (value >> 6));
            out[1] = uint8_t(0x80 | (value & 0x3F));
            break;
        case 3:
            out[0] = uint8_t(0xE0 | (value >> 12));
            out[1] = uint8_t(0x80 | ((value >> 6) & 0x3F));
            out[2] = uint8_t(0x80 | (value & 0x3F));
            break;
        default:
            out[0] = uint8_t(0xF0 | (value >> 18));
            out[1] = uint8_t(0x80 | ((value >> 12) & 0x3F));
            out[2] = uint8_t(0x80 | ((value >> 6) & 0x3F));
            out[3] = uint8_t(0x80 | (value & 0x3F));
            break;
    }
    return length;
}

}  // namespace

// The conversion from si and di on, unit by unit and by the 8- and 16-unit steps, with the
// blocks tried again as in utf8_to_utf16.cpp.
__attribute__((noinline)) Status Utf16ToUtf8Rest(const uint16_t* src, uint32_t* srcLen,
                                                 uint8_t* dst, uint32_t* dstLen, uint32_t swap,
                                                 Utf16Blocks blocks, uint32_t si, uint32_t di) {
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
        const uint32_t u = OrderUnit(ElementAt(src, si), swap);
        if (available - si >= 8 && capacity - di >= 8) {
            __m128i a = LoadUnits(src + si, swap);
            uint32_t highA = NonAsciiMask(a);
            if (highA == 0) {
                if (available - si >= 16 && capacity - di >= 16) {
                    __m128i b = LoadUnits(src + si + 8, swap);
                    if (NonAsciiMask(b) == 0) {
                        // 16 units at a time while the ASCII run lasts.
                        for (;;) {
                            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + di),
                                             _mm_packus_epi16(a, b));
                            si += 16;
                            di += 16;
                            if (available - si < 16 || capacity - di < 16) break;
                            a = LoadUnits(src + si, swap);
                            b = LoadUnits(src + si + 8, swap);
                            if (NonAsciiMask(_mm_or_si128(a, b)) != 0) break;
                        }
                        continue;
                    }
                }
                _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + di), _mm_packus_epi16(a, a));
                si += 8;
                di += 8;
                continue;
            }
            if (capacity - di >= 16) {
                if (uint32_t written = EncodeTwoByteWindow(a, dst + di)) {
                    // Stay with 8-unit windows while the text allows.
                    do {
                        si += 8;
                        di += written;
                        if (available - si < 8 || capacity - di < 16 ||
                            (blocks != nullptr && si >= wideFrom))
                            break;
                        written = EncodeTwoByteWindow(LoadUnits(src + si, swap), dst + di);
                    } while (written != 0);
                    continue;
                }
            }
            if (u < 0x80) {
                // The ASCII units before the first other one.
                uint32_t run = uint32_t(__builtin_ctz(highA)) / 2;
                for (uint32_t k = 0; k < run; ++k)
                    dst[di + k] = uint8_t(OrderUnit(ElementAt(src, si + k), swap));
                si += run;
                di += run;
                continue;
            }
        }
        if (u < 0x80) {
            dst[di++] = uint8_t(u);
            ++si;
            continue;
        }

        uint32_t value = u;
        uint32_t units = 1;
        if (u >= 0xD800 && u <= 0xDBFF && available - si >= 2) {
            uint32_t low = OrderUnit(ElementAt(src, si + 1), swap);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                value = (((u & 0x3FF) << 10) | (low & 0x3FF)) + 0x10000;
                units = 2;
            }
        }
        uint8_t staged[4];
        uint32_t length = EncodeShortest(value, staged);
        if (capacity - di < length) break;  // does not fit: not consumed
        for (uint32_t k = 0; k < length; ++k) dst[di + k] = staged[k];  // 1 to 4 bytes
        di += length;
        si += units;
    }

    *srcLen = si;
    *dstLen = di;
    return StatusOk;
}

extern "C" Status Impl_kvosConvertUTF_16u8u(const uint16_t* src, uint32_t* srcLen, uint8_t* dst,
                                            uint32_t* dstLen, int32_t bigEndian) {
    if (src == nullptr || srcLen == nullptr || dst == nullptr || dstLen == nullptr)
        return StatusNullPointer;
    return ConvertByTier(src, srcLen, dst, dstLen, bigEndian, 16, Utf16ToUtf8Vbmi2,
                         Utf16ToUtf8Avx512, Utf16ToUtf8Avx2, Utf16ToUtf8Rest);
}
