// AVX-512 Latin case conversion: 256 bytes per step, 64-byte steps, and a masked last
// step that reads and writes only the string's own bytes. Interface in
// latin_case_tiers.h; tested by tests/case/latin_case_test.cpp on every tier.
#include "frame/vector/lanes512.h"
#include "strings/case/latin_case_tiers.h"

namespace {

struct ByteChange {
    __m512i low, span, add;
    __m512i operator()(__m512i x) const {
        // Subtracting low wraps modulo 256, so one unsigned compare checks both ends: with low 65
        // and span 25, 90 gives 25 and matches, while 64 gives 255 and does not.
        __mmask64 in = _mm512_cmple_epu8_mask(_mm512_sub_epi8(x, low), span);
        // The sum wraps too, so a negative change works: add 224 (-32) takes 97 to 65.
        return _mm512_mask_add_epi8(x, in, x, add);
    }
};
struct UnitChange {
    __m512i low, span, add;
    __m512i operator()(__m512i x) const {
        __mmask32 in = _mm512_cmple_epu16_mask(_mm512_sub_epi16(x, low), span);
        return _mm512_mask_add_epi16(x, in, x, add);
    }
};

template <typename Change>
void ConvertBytes(const uint8_t* s, uint8_t* d, size_t bytes, const Change& change) {
    size_t i = 0;
    // i never passes bytes, so the unsigned difference cannot wrap.
    for (; bytes - i >= 256; i += 256) {
        __m512i a = change(Load64(s + i)), b = change(Load64(s + i + 64));
        __m512i c = change(Load64(s + i + 128)), e = change(Load64(s + i + 192));
        _mm512_storeu_si512(d + i, a);
        _mm512_storeu_si512(d + i + 64, b);
        _mm512_storeu_si512(d + i + 128, c);
        _mm512_storeu_si512(d + i + 192, e);
    }
    for (; bytes - i >= 64; i += 64) _mm512_storeu_si512(d + i, change(Load64(s + i)));
    if (i < bytes) {
        const uint32_t rest = uint32_t(bytes - i);
        // rest is 1..63 here; 70 bytes leave 6 after one 64-byte step. For UTF-16 input it is
        // even, so the byte mask never splits a unit.
        _mm512_mask_storeu_epi8(d + i, LowBits64(rest), change(LoadFirst64(s + i, rest)));
    }
}

}  // namespace

// len must not be negative, since size_t would make it huge; zero stores nothing.
void ConvertLatinBytesAvx512(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t low,
                             uint8_t span, uint8_t add) {
    const ByteChange c{Splat64(low), Splat64(span), Splat64(add)};
    ConvertBytes(src, dst, size_t(len), c);
}
void ConvertLatinUnitsAvx512(const uint16_t* src, uint16_t* dst, int32_t len, uint16_t low,
                             uint16_t span, uint16_t add) {
    const UnitChange c{Splat64(low), Splat64(span), Splat64(add)};
    // Widening len before doubling keeps the byte count from overflowing int32_t.
    ConvertBytes(reinterpret_cast<const uint8_t*>(src), reinterpret_cast<uint8_t*>(dst),
                 2 * size_t(len), c);
}
