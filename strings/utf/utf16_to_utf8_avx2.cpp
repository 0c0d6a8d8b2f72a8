// AVX2 blocks of the UTF-16 to UTF-8 conversion: runs of ASCII units, 32 or 16 at a
// time, narrowed to bytes, and windows of 16 units below 0x800 (one- and two-byte forms,
// no surrogates) encoded as the unit-by-unit encoder would; other text is left to it. Interface in
// utf8_forms.h; tested by tests/utf/utf_test.cpp on every tier.
#include <string.h>

#include "frame/vector/lanes256.h"
#include "strings/utf/utf8_forms.h"

namespace {

inline __m256i LoadUnits(const uint16_t* p, bool swap) {
    __m256i v = Load32(p);
    if (swap) v = _mm256_or_si256(_mm256_slli_epi16(v, 8), _mm256_srli_epi16(v, 8));
    return v;
}

inline bool AllAscii(__m256i v) {
    return _mm256_testz_si256(v, _mm256_set1_epi16(int16_t(0xFF80))) != 0;
}

// The 16 units of v, when all are below 0x800, as one- and two-byte forms at dst (room
// for 32 bytes; exactly the bytes produced are written). Returns their number, or 0 when
// a unit is larger.
inline uint32_t EncodeTwoByteWindow(__m256i v, uint8_t* dst) {
    if (!_mm256_testz_si256(v, _mm256_set1_epi16(int16_t(0xF800)))) return 0;
    const __m256i ascii = _mm256_cmpgt_epi16(_mm256_set1_epi16(0x80), v);
    const __m256i lead = _mm256_or_si256(_mm256_srli_epi16(v, 6), _mm256_set1_epi16(0xC0));
    const __m256i cont =
        _mm256_or_si256(_mm256_and_si256(v, _mm256_set1_epi16(0x3F)), _mm256_set1_epi16(0x80));
    // Lane i: its first byte, then its continuation byte (dropped for ASCII lanes).
    const __m256i pairs =
        _mm256_or_si256(_mm256_blendv_epi8(lead, v, ascii), _mm256_slli_epi16(cont, 8));
    const uint32_t mask = _pext_u32(Bits32(ascii), 0x55555555u);  // one bit per unit
    const uint32_t lo = mask & 0xFF, hi = mask >> 8;
    const __m128i first = _mm_shuffle_epi8(
        _mm256_castsi256_si128(pairs),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kByteGather.shuffle[lo])));
    const __m128i second = _mm_shuffle_epi8(
        _mm256_extracti128_si256(pairs, 1),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kByteGather.shuffle[hi])));
    const uint32_t n0 = kByteGather.count[lo], n = n0 + kByteGather.count[hi];
    alignas(32) uint8_t staged[32];
    _mm_store_si128(reinterpret_cast<__m128i*>(staged), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(staged + n0), second);
    // 16 to 32 bytes: two 16-byte copies, the second ending at the last byte.
    memcpy(dst, staged, 16);
    memcpy(dst + n - 16, staged + n - 16, 16);
    return n;
}

}  // namespace

uint32_t Utf16ToUtf8BlocksAvx2(const uint16_t* src, uint32_t available, uint8_t* dst,
                               uint32_t capacity, bool swap, uint32_t* written) {
    uint32_t si = 0, di = 0;
    while (available - si >= 32 && capacity - di >= 32) {
        const __m256i a = LoadUnits(src + si, swap);
        if (AllAscii(a)) {
            const __m256i b = LoadUnits(src + si + 16, swap);
            if (AllAscii(b)) {
                // packus interleaves the 128-bit halves of a and b; the permute restores
                // their order.
                const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + di), packed);
                si += 32;
                di += 32;
            } else {
                const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, a), 0x08);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + di),
                                 _mm256_castsi256_si128(packed));
                si += 16;
                di += 16;
            }
            continue;
        }
        const uint32_t n = EncodeTwoByteWindow(a, dst + di);
        if (n == 0) break;
        si += 16;
        di += n;
    }
    *written = di;
    return si;
}
