// Latin case conversion of byte and UTF-16 strings: the eight kvos*caseLatin_* exports.
// One kernel per element size, parameterised by the lowest and highest element to change
// and the amount to add; in-place forms run the copying kernel with source = destination.
// From 32 bytes on the wide tiers' kernels run instead (latin_case_avx2.cpp,
// latin_case_avx512.cpp). Tested by tests/case/latin_case_test.cpp.
#include <immintrin.h>
#include <stdint.h>
#include <string.h>

#include "frame/core_bridge.h"
#include "frame/impl.h"
#include "strings/case/latin_case_tiers.h"
#include "strings/case/unit_access.h"

namespace {

constexpr uint8_t kUpperFirst = 65, kUpperLast = 90;   // A..Z
constexpr uint8_t kLowerFirst = 97, kLowerLast = 122;  // a..z
constexpr int kCaseStep = 32;

// Byte range test as a signed comparison: bias moves `low` to -128, so the range
// becomes -128 .. -128 + (high - low).
struct ByteRule {
    __m128i bias;
    __m128i limit;  // first biased value past the range
    __m128i amount;
    uint8_t low;
    uint8_t span;  // high - low
    uint8_t add;
};

inline ByteRule MakeByteRule(uint8_t low, uint8_t high, int amount) {
    ByteRule r;
    r.bias = _mm_set1_epi8(char(uint8_t(0x80 - low)));
    r.limit = _mm_set1_epi8(char(uint8_t(0x80 + (high - low) + 1)));
    r.amount = _mm_set1_epi8(char(uint8_t(amount)));
    r.low = low;
    r.span = uint8_t(high - low);
    r.add = uint8_t(amount);
    return r;
}

inline __m128i ConvertByteVector(__m128i x, const ByteRule& r) {
    __m128i inRange = _mm_cmpgt_epi8(r.limit, _mm_add_epi8(x, r.bias));
    return _mm_add_epi8(x, _mm_and_si128(inRange, r.amount));
}

inline uint8_t ConvertByte(uint8_t c, const ByteRule& r) {
    return uint8_t(c - r.low) <= r.span ? uint8_t(c + r.add) : c;
}

// Bytes: one unaligned 16-byte step brings the destination to a 16-byte boundary (the
// overlap is converted twice, which changes nothing), then aligned 16-byte stores, then
// one step each of 8 and 4 bytes and the last 1..3 bytes.
void ConvertLatinBytes(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t low, uint8_t high,
                       int amount) {
    const ByteRule r = MakeByteRule(low, high, amount);
    size_t n = size_t(len);
    if (n >= 16) {
        size_t misalign = uintptr_t(dst) & 15;
        if (misalign != 0) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), ConvertByteVector(v, r));
            size_t advance = 16 - misalign;
            src += advance;
            dst += advance;
            n -= advance;
        }
        for (; n >= 16; n -= 16, src += 16, dst += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
            _mm_store_si128(reinterpret_cast<__m128i*>(dst), ConvertByteVector(v, r));
        }
    }
    if (n >= 8) {
        __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), ConvertByteVector(v, r));
        src += 8;
        dst += 8;
        n -= 8;
    }
    if (n >= 4) {
        int32_t word;
        memcpy(&word, src, 4);
        word = _mm_cvtsi128_si32(ConvertByteVector(_mm_cvtsi32_si128(word), r));
        memcpy(dst, &word, 4);
        src += 4;
        dst += 4;
        n -= 4;
    }
    for (size_t i = 0; i < n; ++i) dst[i] = ConvertByte(src[i], r);
}

// UTF-16: signed 16-bit comparisons are exact for ranges below 0x8000 (units from
// 0x8000 up compare as negative and fall outside).
struct UnitRule {
    __m128i below;  // low - 1
    __m128i above;  // high + 1
    __m128i amount;
    uint16_t low;
    uint16_t span;
    uint16_t add;
};

inline UnitRule MakeUnitRule(uint16_t low, uint16_t high, int amount) {
    UnitRule r;
    r.below = _mm_set1_epi16(short(low - 1));
    r.above = _mm_set1_epi16(short(high + 1));
    r.amount = _mm_set1_epi16(short(uint16_t(amount)));
    r.low = low;
    r.span = uint16_t(high - low);
    r.add = uint16_t(amount);
    return r;
}

inline __m128i ConvertUnitVector(__m128i x, const UnitRule& r) {
    __m128i inRange = _mm_and_si128(_mm_cmpgt_epi16(x, r.below), _mm_cmpgt_epi16(r.above, x));
    return _mm_add_epi16(x, _mm_and_si128(inRange, r.amount));
}

inline uint16_t ConvertUnit(uint16_t c, const UnitRule& r) {
    return uint16_t(c - r.low) <= r.span ? uint16_t(c + r.add) : c;
}

// UTF-16: with at least 8 units and an even destination, one unaligned 8-unit step
// brings the destination to a 16-byte boundary, then aligned 8-unit stores; the rest
// (and odd destinations) in 4-unit steps and the last 1..3 units.
void ConvertLatinUnits(const uint16_t* src, uint16_t* dst, int32_t len, uint16_t low, uint16_t high,
                       int amount) {
    const UnitRule r = MakeUnitRule(low, high, amount);
    size_t n = size_t(len);
    if (n >= 8 && (uintptr_t(dst) & 1) == 0) {
        size_t misalign = uintptr_t(dst) & 15;
        if (misalign != 0) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), ConvertUnitVector(v, r));
            size_t advance = (16 - misalign) / 2;
            src += advance;
            dst += advance;
            n -= advance;
        }
        for (; n >= 8; n -= 8, src += 8, dst += 8) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
            _mm_store_si128(reinterpret_cast<__m128i*>(dst), ConvertUnitVector(v, r));
        }
    }
    for (; n >= 4; n -= 4, src += 4, dst += 4) {
        __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), ConvertUnitVector(v, r));
    }
    for (size_t i = 0; i < n; ++i) WriteUnit(dst + i, ConvertUnit(ReadUnit(src + i), r));
}

// Which elements change, and by how much.
struct LatinChange {
    uint8_t low;
    uint8_t high;
    int amount;
};
constexpr LatinChange kToLower = {kUpperFirst, kUpperLast, kCaseStep};
constexpr LatinChange kToUpper = {kLowerFirst, kLowerLast, -kCaseStep};

// From 32 bytes on, the widest tier the core layer reports.
template <typename T>
using WideLatinKernel = void (*)(const T*, T*, int32_t, T, T, T);

template <typename T>
inline void ConvertLatinTiered(const T* src, T* dst, int32_t len, const LatinChange& c,
                               WideLatinKernel<T> avx2, WideLatinKernel<T> avx512,
                               void (*base)(const T*, T*, int32_t, T, T, int)) {
    const T low = T(c.low), span = T(c.high - c.low), add = T(c.amount);
    switch (len * int32_t(sizeof(T)) >= 32 ? ChooseTier() : TierBase) {
        case TierAvx512:
            return avx512(src, dst, len, low, span, add);
        case TierAvx2:
            return avx2(src, dst, len, low, span, add);
        case TierBase:
            return base(src, dst, len, T(c.low), T(c.high), c.amount);
    }
}
inline void ConvertLatin(const uint8_t* src, uint8_t* dst, int32_t len, const LatinChange& c) {
    ConvertLatinTiered(src, dst, len, c, ConvertLatinBytesAvx2, ConvertLatinBytesAvx512,
                       ConvertLatinBytes);
}
inline void ConvertLatin(const uint16_t* src, uint16_t* dst, int32_t len, const LatinChange& c) {
    ConvertLatinTiered(src, dst, len, c, ConvertLatinUnitsAvx2, ConvertLatinUnitsAvx512,
                       ConvertLatinUnits);
}

// The export body, copying and in place (src == dst) alike: argument checks, then the
// conversion.
template <typename T>
Status ConvertChecked(const T* src, T* dst, int32_t len, const LatinChange& c) {
    if (src == nullptr || dst == nullptr) return StatusNullPointer;
    if (len < 0) return StatusNegativeLength;
    if (len != 0) ConvertLatin(src, dst, len, c);
    return StatusOk;
}

}  // namespace

extern "C" Status Impl_kvosLowercaseLatin_8u(const uint8_t* src, uint8_t* dst, int32_t len) {
    return ConvertChecked(src, dst, len, kToLower);
}

extern "C" Status Impl_kvosUppercaseLatin_8u(const uint8_t* src, uint8_t* dst, int32_t len) {
    return ConvertChecked(src, dst, len, kToUpper);
}

extern "C" Status Impl_kvosLowercaseLatin_8u_I(uint8_t* srcDst, int32_t len) {
    return ConvertChecked(srcDst, srcDst, len, kToLower);
}

extern "C" Status Impl_kvosUppercaseLatin_8u_I(uint8_t* srcDst, int32_t len) {
    return ConvertChecked(srcDst, srcDst, len, kToUpper);
}

extern "C" Status Impl_kvosLowercaseLatin_16u(const uint16_t* src, uint16_t* dst, int32_t len) {
    return ConvertChecked(src, dst, len, kToLower);
}

extern "C" Status Impl_kvosUppercaseLatin_16u(const uint16_t* src, uint16_t* dst, int32_t len) {
    return ConvertChecked(src, dst, len, kToUpper);
}

extern "C" Status Impl_kvosLowercaseLatin_16u_I(uint16_t* srcDst, int32_t len) {
    return ConvertChecked(srcDst, srcDst, len, kToLower);
}

extern "C" Status Impl_kvosUppercaseLatin_16u_I(uint16_t* srcDst, int32_t len) {
    return ConvertChecked(srcDst, srcDst, len, kToUpper);
}
