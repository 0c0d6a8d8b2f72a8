// AVX2 blocks of the UTF-16 to UTF-8 conversion, 16 units at a time while no unit is a
// surrogate: ASCII narrowed to bytes (32 units at a time in runs), units below 0x800 as
// one or two bytes, others as one to three, each group's bytes packed to the front by a
// shuffle chosen by its units' lengths. A block with a surrogate is left to the unit-by-unit
// encoder. Interface in utf8_forms.h; tested by tests/utf/utf_test.cpp on every tier.
#include "strings/utf/utf16_blocks256.h"

namespace {

inline __m256i LoadUnits(const uint16_t* p, bool swap) {
    __m256i v = Load32(p);
    if (swap) v = _mm256_or_si256(_mm256_slli_epi16(v, 8), _mm256_srli_epi16(v, 8));
    return v;
}

}  // namespace

namespace {

__attribute__((always_inline)) inline uint32_t Convert(const uint16_t* src, uint32_t available,
                                                       uint8_t* dst, uint32_t capacity, bool swap,
                                                       uint32_t* written) {
    const __m256i notAscii = _mm256_set1_epi16(int16_t(0xFF80));
    uint32_t si = 0, di = 0;
    while (available - si >= 16 && capacity - di >= 16) {
        const uint32_t room = capacity - di;
        const __m256i u = LoadUnits(src + si, swap);
        if (_mm256_testz_si256(u, notAscii)) {
            // An ASCII run: 32 units a step in a loop of its own (one test for both halves)
            // while it lasts.
            const uint32_t from = si;
            while (available - si >= 32 && capacity - di >= 32) {
                const __m256i a = LoadUnits(src + si, swap), b = LoadUnits(src + si + 16, swap);
                if (!_mm256_testz_si256(_mm256_or_si256(a, b), notAscii)) break;
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + di),
                                    _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
                si += 32;
                di += 32;
            }
            if (si != from) continue;
            if (available - si >= 32 && room >= 32) {
                const __m256i b = LoadUnits(src + si + 16, swap);
                if (_mm256_testz_si256(b, notAscii)) {
                    // packus interleaves the 128-bit halves of u and b; the permute
                    // restores their order.
                    const __m256i packed =
                        _mm256_permute4x64_epi64(_mm256_packus_epi16(u, b), 0xD8);
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + di), packed);
                    si += 32;
                    di += 32;
                    continue;
                }
            }
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(u, u), 0x08);
            StoreGroup(dst + di, _mm256_castsi256_si128(packed));
            si += 16;
            di += 16;
            continue;
        }
        const bool direct = available - si >= 32 && room >= 64;
        alignas(32) uint8_t staged[64];
        const uint32_t n = EncodeBlock(u, direct ? dst + di : staged);
        if (n == 0 || n > room) break;
        if (!direct) CopyBytesExactly(dst + di, staged, n);
        si += 16;
        di += n;
    }
    // Fewer than 16 units left: the last 16 units of the source as one block, those already
    // converted zeroed (a byte each, at the front of its output, dropped).
    const uint32_t rest = available - si;
    if (rest != 0 && rest < 16 && available >= 16) {
        const uint32_t skip = 16 - rest;
        const __m256i lane =
            _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m256i kept = _mm256_cmpgt_epi16(lane, _mm256_set1_epi16(int16_t(skip - 1)));
        const __m256i u = _mm256_and_si256(LoadUnits(src + available - 16, swap), kept);
        alignas(32) uint8_t staged[64];
        const uint32_t n = EncodeBlock(u, staged);
        if (n != 0 && n - skip <= capacity - di) {
            CopyFewBytes(dst + di, staged + skip, n - skip);
            si = available;
            di += n - skip;
        }
    }
    *written = di;
    return si;
}

}  // namespace

uint32_t Utf16ToUtf8BlocksAvx2(const uint16_t* src, uint32_t available, uint8_t* dst,
                               uint32_t capacity, bool swap, uint32_t* written) {
    return Convert(src, available, dst, capacity, swap, written);
}

Status Utf16ToUtf8Avx2(const uint16_t* src, uint32_t* srcLen, uint8_t* dst, uint32_t* dstLen,
                       int32_t bigEndian) {
    return ConvertAt<Convert>(src, srcLen, dst, dstLen, bigEndian != 0, 0, Utf16ToUtf8BlocksAvx2,
                              Utf16ToUtf8Rest);
}
