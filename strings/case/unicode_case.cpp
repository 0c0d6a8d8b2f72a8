// Unicode simple case conversion of UTF-16 strings through the case table: the exports
// kvosLowercase_16u, kvosUppercase_16u and their in-place forms. Copying forms run a plain
// loop unrolled by 12; in-place forms convert 32-byte-aligned blocks of 16 units with
// gathered table words and vector arithmetic. Tested by tests/case/unicode_case_test.cpp.
#include <immintrin.h>
#include <stdint.h>
#include <string.h>

#include "frame/impl.h"
#include "strings/case/case_table.h"
#include "strings/case/unit_access.h"

namespace {

// Lowercasing adds the offset of units with the lowercase flag; uppercasing subtracts
// the offset of units with the uppercase flag.
template <bool kLower>
inline uint16_t MapUnit(uint16_t unit) {
    uint32_t word = CaseWord(unit);
    // Branch-free: the flag bit widened to a mask selects the offset.
    uint32_t flag = (word >> (kLower ? 21 : 20)) & 1;
    int32_t delta = CaseOffset(word) & -int32_t(flag);
    return uint16_t(kLower ? unit + delta : unit - delta);
}

// Twelve units per turn; each unit is read before its destination is written, so a
// destination equal to the source is allowed.
template <bool kLower>
void MapUnitsCopy(const uint16_t* src, uint16_t* dst, size_t n) {
    size_t i = 0;
    for (; i + 12 <= n; i += 12)
        for (int k = 0; k < 12; ++k) WriteUnit(dst + i + k, MapUnit<kLower>(ReadUnit(src + i + k)));
    for (; i < n; ++i) WriteUnit(dst + i, MapUnit<kLower>(ReadUnit(src + i)));
}

// Offsets of eight units as 16-bit lanes, zero where the direction's flag is clear:
// the words are gathered by scalar lookups, flag and offset taken out by vector code.
template <bool kLower>
inline __m128i EightOffsets(const uint16_t* units) {
    const __m128i flag = _mm_set1_epi32(int(kLower ? kCaseHasLower : kCaseHasUpper));
    __m128i w0 = _mm_setr_epi32(int(CaseWord(units[0])), int(CaseWord(units[1])),
                                int(CaseWord(units[2])), int(CaseWord(units[3])));
    __m128i w1 = _mm_setr_epi32(int(CaseWord(units[4])), int(CaseWord(units[5])),
                                int(CaseWord(units[6])), int(CaseWord(units[7])));
    __m128i m0 = _mm_cmpeq_epi32(_mm_and_si128(w0, flag), flag);
    __m128i m1 = _mm_cmpeq_epi32(_mm_and_si128(w1, flag), flag);
    __m128i o0 = _mm_and_si128(_mm_srai_epi32(w0, kCaseOffsetShift), m0);
    __m128i o1 = _mm_and_si128(_mm_srai_epi32(w1, kCaseOffsetShift), m1);
    return _mm_packs_epi32(o0, o1);  // offsets fit in 10 bits
}

template <bool kLower>
inline void MapEightAligned(uint16_t* s) {
    __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(s));
    __m128i off = EightOffsets<kLower>(s);
    v = kLower ? _mm_add_epi16(v, off) : _mm_sub_epi16(v, off);
    _mm_store_si128(reinterpret_cast<__m128i*>(s), v);
}

// With an even start and at least 16 units from the first 32-byte boundary on: the
// head one by one, then 16-unit blocks, one 8-unit group, and the last units singly.
template <bool kLower>
void MapUnitsInPlace(uint16_t* s, size_t n) {
    if ((uintptr_t(s) & 1) == 0) {
        size_t head = ((32 - (uintptr_t(s) & 31)) & 31) / 2;
        if (n >= head + 16) {
            for (size_t i = 0; i < head; ++i) s[i] = MapUnit<kLower>(s[i]);
            s += head;
            n -= head;
            for (; n >= 16; n -= 16, s += 16) {
                MapEightAligned<kLower>(s);
                MapEightAligned<kLower>(s + 8);
            }
            if (n >= 8) {
                MapEightAligned<kLower>(s);
                s += 8;
                n -= 8;
            }
        }
    }
    for (size_t i = 0; i < n; ++i) WriteUnit(s + i, MapUnit<kLower>(ReadUnit(s + i)));
}

template <bool kLower>
Status ConvertCopy(const uint16_t* src, uint16_t* dst, int32_t len) {
    if (src == nullptr || dst == nullptr) return StatusNullPointer;
    if (len < 0) return StatusNegativeLength;
    MapUnitsCopy<kLower>(src, dst, size_t(len));
    return StatusOk;
}

template <bool kLower>
Status ConvertInPlace(uint16_t* s, int32_t len) {
    if (s == nullptr) return StatusNullPointer;
    if (len < 0) return StatusNegativeLength;
    MapUnitsInPlace<kLower>(s, size_t(len));
    return StatusOk;
}

}  // namespace

extern "C" Status Impl_kvosLowercase_16u(const uint16_t* src, uint16_t* dst, int32_t len) {
    return ConvertCopy<true>(src, dst, len);
}

extern "C" Status Impl_kvosUppercase_16u(const uint16_t* src, uint16_t* dst, int32_t len) {
    return ConvertCopy<false>(src, dst, len);
}

extern "C" Status Impl_kvosLowercase_16u_I(uint16_t* srcDst, int32_t len) {
    return ConvertInPlace<true>(srcDst, len);
}

extern "C" Status Impl_kvosUppercase_16u_I(uint16_t* srcDst, int32_t len) {
    return ConvertInPlace<false>(srcDst, len);
}
