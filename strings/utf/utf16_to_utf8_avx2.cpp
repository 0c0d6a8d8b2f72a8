// AVX2 blocks of the UTF-16 to UTF-8 conversion: runs of ASCII units, 32 or 16 at a
// time, narrowed to bytes; other text is left to the unit-by-unit encoder and its 8-unit
// windows (a 16-unit window of two-byte forms measured no faster than those). Interface in
// utf8_forms.h; tested by tests/utf/utf_test.cpp on every tier.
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

}  // namespace

uint32_t Utf16ToUtf8BlocksAvx2(const uint16_t* src, uint32_t available, uint8_t* dst,
                               uint32_t capacity, bool swap, uint32_t* written) {
    uint32_t si = 0, di = 0;
    while (available - si >= 32 && capacity - di >= 32) {
        const __m256i a = LoadUnits(src + si, swap);
        if (!AllAscii(a)) break;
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
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + di), _mm256_castsi256_si128(packed));
            si += 16;
            di += 16;
        }
    }
    *written = di;
    return si;
}
