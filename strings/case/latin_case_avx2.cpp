// AVX2 Latin case conversion: 128 bytes per step, then 32-byte steps, and a last step
// that converts the final 32 bytes again (conversion is idempotent, so bytes done twice,
// in place too, keep their value). Interface in latin_case_tiers.h; tested by
// tests/case/latin_case_test.cpp on every tier.
#include "frame/vector/lanes256.h"
#include "strings/case/latin_case_tiers.h"

namespace {

struct ByteChange {
    __m256i low, span, add;
    __m256i operator()(__m256i x) const {
        __m256i t = _mm256_sub_epi8(x, low);
        __m256i in = _mm256_cmpeq_epi8(_mm256_min_epu8(t, span), t);
        return _mm256_add_epi8(x, _mm256_and_si256(in, add));
    }
};
struct UnitChange {
    __m256i low, span, add;
    __m256i operator()(__m256i x) const {
        __m256i t = _mm256_sub_epi16(x, low);
        __m256i in = _mm256_cmpeq_epi16(_mm256_min_epu16(t, span), t);
        return _mm256_add_epi16(x, _mm256_and_si256(in, add));
    }
};

inline void Store32(uint8_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

template <typename Change>
void ConvertBytes(const uint8_t* s, uint8_t* d, size_t bytes, const Change& change) {
    size_t i = 0;
    for (; bytes - i >= 128; i += 128) {
        __m256i a = change(Load32(s + i)), b = change(Load32(s + i + 32));
        __m256i c = change(Load32(s + i + 64)), e = change(Load32(s + i + 96));
        Store32(d + i, a);
        Store32(d + i + 32, b);
        Store32(d + i + 64, c);
        Store32(d + i + 96, e);
    }
    for (; bytes - i >= 32; i += 32) Store32(d + i, change(Load32(s + i)));
    if (i < bytes) Store32(d + bytes - 32, change(Load32(s + bytes - 32)));
}

}  // namespace

void ConvertLatinBytesAvx2(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t low, uint8_t span,
                           uint8_t add) {
    const ByteChange c{Splat32(low), Splat32(span), Splat32(add)};
    ConvertBytes(src, dst, size_t(len), c);
}
void ConvertLatinUnitsAvx2(const uint16_t* src, uint16_t* dst, int32_t len, uint16_t low,
                           uint16_t span, uint16_t add) {
    const UnitChange c{Splat32(low), Splat32(span), Splat32(add)};
    ConvertBytes(reinterpret_cast<const uint8_t*>(src), reinterpret_cast<uint8_t*>(dst),
                 2 * size_t(len), c);
}
