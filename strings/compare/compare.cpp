// Exact comparison and equality of byte and UTF-16 strings: kvosCompare_8u, kvosEqual_8u,
// kvosCompare_16u and kvosEqual_16u. The baseline kernels here find the first differing
// element with 128-bit compares above a length threshold and plain word loops below it;
// from 65 bytes on, the widest tier the core layer reports runs instead (compare_avx2.cpp,
// compare_avx512.cpp, entered through CompareExport in compare_tiers.h).
// Tested by tests/compare/compare_test.cpp.
#include <immintrin.h>
#include <stdint.h>
#include <string.h>

#include "frame/impl.h"
#include "frame/tier_jumps.h"
#include "strings/case/unit_access.h"
#include "strings/compare/compare_common.h"
#include "strings/compare/compare_tiers.h"

namespace {

inline __m128i LoadAligned(const void* p) {
    return _mm_load_si128(static_cast<const __m128i*>(p));
}
inline uint32_t Load32(const void* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Bit k set when byte k of the two vectors differs.
inline uint32_t DiffBits(__m128i x, __m128i y) {
    return ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFF;
}
inline uint32_t DiffBits16(__m128i x, __m128i y) {
    return ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(x, y))) & 0xFFFF;
}

// ---- Bytes ----

constexpr size_t kByteBlockThreshold = 79;

// 64 bytes as four 16-byte compares; on a difference the position of its first
// differing byte, else 64. Second string aligned when kAligned.
template <bool kAligned>
inline size_t Diff64Bytes(const uint8_t* a, const uint8_t* b) {
    __m128i e0 = _mm_cmpeq_epi8(Load(a), kAligned ? LoadAligned(b) : Load(b));
    __m128i e1 = _mm_cmpeq_epi8(Load(a + 16), kAligned ? LoadAligned(b + 16) : Load(b + 16));
    __m128i e2 = _mm_cmpeq_epi8(Load(a + 32), kAligned ? LoadAligned(b + 32) : Load(b + 32));
    __m128i e3 = _mm_cmpeq_epi8(Load(a + 48), kAligned ? LoadAligned(b + 48) : Load(b + 48));
    __m128i all = _mm_and_si128(_mm_and_si128(e0, e1), _mm_and_si128(e2, e3));
    if (_mm_movemask_epi8(all) == 0xFFFF) return 64;
    // The first differing vector and its lowest differing byte, as one bit scan.
    uint64_t same = uint64_t(uint32_t(_mm_movemask_epi8(e0))) |
                    (uint64_t(uint32_t(_mm_movemask_epi8(e1))) << 16) |
                    (uint64_t(uint32_t(_mm_movemask_epi8(e2))) << 32) |
                    (uint64_t(uint32_t(_mm_movemask_epi8(e3))) << 48);
    return size_t(__builtin_ctzll(~same));
}

// From byte i on, below kByteBlockThreshold bytes: one step each of 64, 32, 16 and 8
// bytes where they fit, then single bytes. The position of the first differing byte, or
// n. Inline, so that the short exports run it without a call or a stack frame.
__attribute__((always_inline)) inline size_t FirstDifferentByteSteps(const uint8_t* a,
                                                                     const uint8_t* b, size_t i,
                                                                     size_t n) {
    if (n - i >= 64) {
        size_t d = Diff64Bytes<false>(a + i, b + i);
        if (d != 64) return i + d;
        i += 64;
    }
    if (n - i >= 32) {
        uint32_t m = DiffBits(Load(a + i), Load(b + i)) |
                     (DiffBits(Load(a + i + 16), Load(b + i + 16)) << 16);
        if (m) return i + __builtin_ctz(m);
        i += 32;
    }
    if (n - i >= 16) {
        uint32_t m = DiffBits(Load(a + i), Load(b + i));
        if (m) return i + __builtin_ctz(m);
        i += 16;
    }
    if (n - i >= 8) {
        uint32_t m = DiffBits(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + i)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + i))) &
                     0xFF;
        if (m) return i + __builtin_ctz(m);
        i += 8;
    }
    // Single bytes, two per round: half the loop's jumps.
    for (; i + 1 < n; i += 2) {
        if (a[i] != b[i]) return i;
        if (a[i + 1] != b[i + 1]) return i + 1;
    }
    if (i < n && a[i] != b[i]) return i;
    return n;
}

// Position of the first differing byte, or n.
size_t FirstDifferentByte(const uint8_t* a, const uint8_t* b, size_t n) {
    size_t i = 0;
    if (n >= kByteBlockThreshold) {
        size_t misalign = uintptr_t(b) & 15;
        if (misalign != 0) {
            uint32_t m = DiffBits(Load(a), Load(b));
            if (m) return __builtin_ctz(m);
            i = 16 - misalign;
        }
        for (; n - i >= 64; i += 64) {
            size_t d = Diff64Bytes<true>(a + i, b + i);
            if (d != 64) return i + d;
        }
    }
    return FirstDifferentByteSteps(a, b, i, n);
}

// ---- UTF-16 ordering ----

constexpr size_t kUnitVectorThreshold = 25;

// Four units as two 32-bit words (the low half of a word is the earlier unit), then
// single units.
size_t FirstDifferentUnitPlain(const uint16_t* a, const uint16_t* b, size_t i, size_t n) {
    for (; n - i >= 4; i += 4) {
        uint32_t x0 = Load32(a + i), y0 = Load32(b + i);
        uint32_t x1 = Load32(a + i + 2), y1 = Load32(b + i + 2);
        if (x0 != y0) return i + ((x0 & 0xFFFF) == (y0 & 0xFFFF) ? 1 : 0);
        if (x1 != y1) return i + 2 + ((x1 & 0xFFFF) == (y1 & 0xFFFF) ? 1 : 0);
    }
    for (; i < n; ++i)
        if (ReadUnit(a + i) != ReadUnit(b + i)) return i;
    return n;
}

size_t FirstDifferentUnit(const uint16_t* a, const uint16_t* b, size_t n) {
    size_t i = 0;
    if ((uintptr_t(b) & 1) == 0 && n >= kUnitVectorThreshold) {
        uint32_t m = DiffBits16(Load(a), Load(b));
        if (m) return __builtin_ctz(m) / 2;
        i = (16 - (uintptr_t(b) & 15)) / 2;  // a whole vector when already aligned
        for (; n - i >= 32; i += 32) {
            __m128i e0 = _mm_cmpeq_epi16(Load(a + i), LoadAligned(b + i));
            __m128i e1 = _mm_cmpeq_epi16(Load(a + i + 8), LoadAligned(b + i + 8));
            __m128i e2 = _mm_cmpeq_epi16(Load(a + i + 16), LoadAligned(b + i + 16));
            __m128i e3 = _mm_cmpeq_epi16(Load(a + i + 24), LoadAligned(b + i + 24));
            __m128i all = _mm_and_si128(_mm_and_si128(e0, e1), _mm_and_si128(e2, e3));
            if (_mm_movemask_epi8(all) == 0xFFFF) continue;
            uint64_t bits =
                uint64_t(_mm_movemask_epi8(e0)) | (uint64_t(_mm_movemask_epi8(e1)) << 16) |
                (uint64_t(_mm_movemask_epi8(e2)) << 32) | (uint64_t(_mm_movemask_epi8(e3)) << 48);
            return i + size_t(__builtin_ctzll(~bits)) / 2;
        }
        if (n - i >= 16) {
            uint32_t m0 = DiffBits16(Load(a + i), LoadAligned(b + i));
            uint32_t m1 = DiffBits16(Load(a + i + 8), LoadAligned(b + i + 8));
            uint32_t both = m0 | (m1 << 16);
            if (both) return i + __builtin_ctz(both) / 2;
            i += 16;
        }
    }
    return FirstDifferentUnitPlain(a, b, i, n);
}

// ---- UTF-16 equality ----

constexpr size_t kEqualVectorThreshold = 64;

// 14 units per step as seven 32-bit words, then one step each of 6, 4, 2 and 1 units.
bool EqualUnitsPlain(const uint16_t* a, const uint16_t* b, size_t i, size_t n) {
    for (; n - i >= 14; i += 14) {
        uint32_t d =
            (Load32(a + i) ^ Load32(b + i)) | (Load32(a + i + 2) ^ Load32(b + i + 2)) |
            (Load32(a + i + 4) ^ Load32(b + i + 4)) | (Load32(a + i + 6) ^ Load32(b + i + 6)) |
            (Load32(a + i + 8) ^ Load32(b + i + 8)) | (Load32(a + i + 10) ^ Load32(b + i + 10)) |
            (Load32(a + i + 12) ^ Load32(b + i + 12));
        if (d) return false;
    }
    if (n - i >= 6) {
        uint32_t d = (Load32(a + i) ^ Load32(b + i)) | (Load32(a + i + 2) ^ Load32(b + i + 2)) |
                     (Load32(a + i + 4) ^ Load32(b + i + 4));
        if (d) return false;
        i += 6;
    }
    if (n - i >= 4) {
        uint32_t d = (Load32(a + i) ^ Load32(b + i)) | (Load32(a + i + 2) ^ Load32(b + i + 2));
        if (d) return false;
        i += 4;
    }
    if (n - i >= 2) {
        if (Load32(a + i) != Load32(b + i)) return false;
        i += 2;
    }
    if (n - i >= 1) return ReadUnit(a + i) == ReadUnit(b + i);
    return true;
}

// All equal lanes of n vectors starting at a and b.
template <bool kAligned>
inline bool EqualVectors(const uint16_t* a, const uint16_t* b, int vectors) {
    __m128i all = _mm_set1_epi8(-1);
    for (int k = 0; k < vectors; ++k) {
        __m128i x = kAligned ? LoadAligned(a + 8 * k) : Load(a + 8 * k);
        __m128i y = kAligned ? LoadAligned(b + 8 * k) : Load(b + 8 * k);
        all = _mm_and_si128(all, _mm_cmpeq_epi16(x, y));
    }
    return _mm_movemask_epi8(all) == 0xFFFF;
}

bool EqualUnits(const uint16_t* a, const uint16_t* b, size_t n) {
    size_t i = 0;
    if (n >= kEqualVectorThreshold) {
        size_t misA = uintptr_t(a) & 15, misB = uintptr_t(b) & 15;
        if (misB != 0 && (misA & 1) != 0) return EqualUnitsPlain(a, b, 0, n);
        if (misA == misB) {
            // Both aligned, or brought there together by one unaligned 8-unit step.
            if (misA != 0) {
                if (!EqualVectors<false>(a, b, 1)) return false;
                i = (16 - misA) / 2;
            }
            for (; n - i >= 64; i += 64)
                if (!EqualVectors<true>(a + i, b + i, 8)) return false;
        } else {
            for (; n - i >= 32; i += 32)
                if (!EqualVectors<false>(a + i, b + i, 4)) return false;
        }
    }
    return EqualUnitsPlain(a, b, i, n);
}

// The baseline kernels in the form CompareExport takes, and the short forms that it runs
// inline below the tier threshold.
__attribute__((always_inline)) inline Status CompareBytesShort(const uint8_t* a, const uint8_t* b,
                                                               size_t n, int32_t* result) {
    size_t i = FirstDifferentByteSteps(a, b, 0, n);
    *result = i < n ? int32_t(a[i]) - int32_t(b[i]) : 0;
    return StatusOk;
}
__attribute__((always_inline)) inline Status EqualBytesShort(const uint8_t* a, const uint8_t* b,
                                                             size_t n, int32_t* result) {
    *result = FirstDifferentByteSteps(a, b, 0, n) == n ? 1 : 0;
    return StatusOk;
}
Status CompareUnitsBase(const uint16_t* a, const uint16_t* b, size_t n, int32_t* result) {
    size_t i = FirstDifferentUnit(a, b, n);
    *result = i < n ? int32_t(ReadUnit(a + i)) - int32_t(ReadUnit(b + i)) : 0;
    return StatusOk;
}
Status EqualUnitsBase(const uint16_t* a, const uint16_t* b, size_t n, int32_t* result) {
    *result = EqualUnits(a, b, n) ? 1 : 0;
    return StatusOk;
}

}  // namespace

Status CompareBytesBase(const uint8_t* a, const uint8_t* b, size_t n, int32_t* result) {
    size_t i = FirstDifferentByte(a, b, n);
    *result = i < n ? int32_t(a[i]) - int32_t(b[i]) : 0;
    return StatusOk;
}
Status EqualBytesBase(const uint8_t* a, const uint8_t* b, size_t n, int32_t* result) {
    *result = FirstDifferentByte(a, b, n) == n ? 1 : 0;
    return StatusOk;
}

// The short exports start on a 64-byte boundary: their inline steps then lie in the
// fewest fetch windows, wherever the link puts them.
extern "C" __attribute__((aligned(64))) Status Impl_kvosCompare_8u(const uint8_t* src1,
                                                                   const uint8_t* src2, int32_t len,
                                                                   int32_t* result) {
    return CompareExport<CompareExact, uint8_t, CompareBytesBase, CompareBytesShort,
                         CompareBytesOnTier>(src1, src2, len, result);
}

extern "C" __attribute__((aligned(64))) Status Impl_kvosEqual_8u(const uint8_t* src1,
                                                                 const uint8_t* src2, int32_t len,
                                                                 int32_t* result) {
    return CompareExport<CompareEqual, uint8_t, EqualBytesBase, EqualBytesShort, EqualBytesOnTier>(
        src1, src2, len, result);
}

extern "C" Status Impl_kvosCompare_16u(const uint16_t* src1, const uint16_t* src2, int32_t len,
                                       int32_t* result) {
    return CompareExport<CompareExact, uint16_t, CompareUnitsBase>(src1, src2, len, result);
}

extern "C" Status Impl_kvosEqual_16u(const uint16_t* src1, const uint16_t* src2, int32_t len,
                                     int32_t* result) {
    return CompareExport<CompareEqual, uint16_t, EqualUnitsBase>(src1, src2, len, result);
}
