// UTF-8 sequence forms shared by both conversion directions: the shortest-form length
// of a value, the UTF-16 unit byte order, the gathering shuffles of the block converters
// (baseline and AVX2), and the interfaces between the exports, the tiers' entries and
// blocks and the element loops. Internal linkage, as wide-tier files include it too.
// Internal to strings/utf/; tested through the conversion exports by
// tests/utf/utf_test.cpp.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "kvochw7.h"

// Number of bytes of the shortest UTF-8 form of value (at most 0x7FFFFFFF): one
// comparison against the limits of the 1- to 4-byte forms, whose mask of exceeded
// limits counts the bytes; the 5- and 6-byte limits are looked at only past all four.
static inline uint32_t ShortestFormLength(uint32_t value) {
    const __m128i limits = _mm_setr_epi32(0x7F, 0x7FF, 0xFFFF, 0x1FFFFF);
    __m128i exceeded = _mm_cmpgt_epi32(_mm_set1_epi32(int32_t(value)), limits);
    uint32_t mask = uint32_t(_mm_movemask_ps(_mm_castsi128_ps(exceeded)));
    if (mask != 0xF) return 1 + uint32_t(__builtin_ctz(~mask));  // mask is 0, 1, 3 or 7
    return value <= 0x3FFFFFF ? 5 : 6;
}

// A UTF-16 unit in the requested byte order (swap: big-endian units).
static inline uint16_t OrderUnit(uint32_t unit, bool swap) {
    uint16_t u = uint16_t(unit);
    return swap ? __builtin_bswap16(u) : u;
}

// For each set of character starts among 8 lanes (bit i: lane i starts a character),
// the byte shuffle that gathers those 16-bit lanes to the front, and their number.
struct UnitGather {
    uint8_t shuffle[256][16];
    uint8_t count[256];
};

static constexpr UnitGather MakeUnitGather() {
    UnitGather g{};
    for (int mask = 0; mask < 256; ++mask) {
        int n = 0;
        for (int lane = 0; lane < 8; ++lane) {
            if (mask & (1 << lane)) {
                g.shuffle[mask][2 * n] = uint8_t(2 * lane);
                g.shuffle[mask][2 * n + 1] = uint8_t(2 * lane + 1);
                ++n;
            }
        }
        for (int k = 2 * n; k < 16; ++k) g.shuffle[mask][k] = 0x80;
        g.count[mask] = uint8_t(n);
    }
    return g;
}

inline constexpr UnitGather kUnitGather = MakeUnitGather();

// For each set of ASCII lanes among 8 (bit i: lane i is ASCII), the byte shuffle that
// keeps both bytes of the other lanes and the first byte of the ASCII ones, in order,
// and the number of bytes kept.
struct ByteGather {
    uint8_t shuffle[256][16];
    uint8_t count[256];
};

static constexpr ByteGather MakeByteGather() {
    ByteGather g{};
    for (int mask = 0; mask < 256; ++mask) {
        int n = 0;
        for (int lane = 0; lane < 8; ++lane) {
            g.shuffle[mask][n++] = uint8_t(2 * lane);
            if (!(mask & (1 << lane))) g.shuffle[mask][n++] = uint8_t(2 * lane + 1);
        }
        for (int k = n; k < 16; ++k) g.shuffle[mask][k] = 0x80;
        g.count[mask] = uint8_t(n);
    }
    return g;
}

inline constexpr ByteGather kByteGather = MakeByteGather();

// For each set of lengths of four characters in 32-bit slots (two bits each, character
// k in bits 2k and 2k + 1: 0 one byte, 1 two, 3 three), the byte shuffle that keeps the
// first `length` bytes of each slot, in order, and the number of bytes kept.
struct SlotGather {
    uint8_t shuffle[256][16];
    uint8_t count[256];
};

static constexpr SlotGather MakeSlotGather() {
    SlotGather g{};
    for (int code = 0; code < 256; ++code) {
        int n = 0;
        for (int slot = 0; slot < 4; ++slot) {
            const int bits = (code >> (2 * slot)) & 3;
            const int length = bits == 0 ? 1 : bits == 1 ? 2 : 3;
            for (int b = 0; b < length; ++b) g.shuffle[code][n++] = uint8_t(4 * slot + b);
        }
        for (int k = n; k < 16; ++k) g.shuffle[code][k] = 0x80;
        g.count[code] = uint8_t(n);
    }
    return g;
}

inline constexpr SlotGather kSlotGather = MakeSlotGather();

#ifdef __AVX2__
// Rows of the tables above as shuffle controls: one, or two for the 128-bit halves.
static inline __m128i Row(const uint8_t* row) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
}
static inline __m256i Rows(const uint8_t* low, const uint8_t* high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Row(low)), Row(high), 1);
}

// Four packed groups, lane 0 of lo, lane 0 of hi, lane 1 of lo and lane 1 of hi, holding
// n0 to n3 elements, stored one after another at out, each with a full 16-byte store
// whose spare elements the next store overwrites (the callers decide where the last one's
// may stay); returns the elements stored.
template <typename T>
static inline uint32_t StoreFourGroups(T* out, __m256i lo, __m256i hi, uint32_t n0, uint32_t n1,
                                       uint32_t n2, uint32_t n3) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(lo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n0), _mm256_castsi256_si128(hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n0 + n1), _mm256_extracti128_si256(lo, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n0 + n1 + n2),
                     _mm256_extracti128_si256(hi, 1));
    return n0 + n1 + n2 + n3;
}
#endif

// Copies exactly n bytes (16 to 64) from staged to dst, by two overlapping copies.
static inline void CopyBytesExactly(uint8_t* dst, const uint8_t* staged, uint32_t n) {
    if (n >= 32) {
        std::memcpy(dst, staged, 32);
        std::memcpy(dst + n - 32, staged + n - 32, 32);
    } else {
        std::memcpy(dst, staged, 16);
        std::memcpy(dst + n - 16, staged + n - 16, 16);
    }
}

// Copies exactly n bytes (1 to 64) from staged to dst, by two overlapping copies of a
// fixed size (one byte alone for n = 1).
static inline void CopyFewBytes(uint8_t* dst, const uint8_t* staged, uint32_t n) {
    if (n >= 16) {
        CopyBytesExactly(dst, staged, n);
    } else if (n >= 8) {
        std::memcpy(dst, staged, 8);
        std::memcpy(dst + n - 8, staged + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(dst, staged, 4);
        std::memcpy(dst + n - 4, staged + n - 4, 4);
    } else if (n >= 2) {
        std::memcpy(dst, staged, 2);
        std::memcpy(dst + n - 2, staged + n - 2, 2);
    } else {
        dst[0] = staged[0];
    }
}

// Wide-tier block converters (utf8_to_utf16_avx2.cpp, utf16_to_utf8_avx2.cpp): convert
// whole blocks from the start of the source while at least 32 elements remain on both
// sides and each block holds only text they take (ASCII; for UTF-8 also two- and
// three-byte forms; for UTF-16 units below 0x10000 other than surrogates), with the results of the
// element-by-element converters. They return the source elements consumed (0 when the first block
// is not theirs) and store the destination elements written. Only to be called when ChooseTier
// reports AVX2 or wider.
using Utf8Blocks = uint32_t (*)(const uint8_t*, uint32_t, uint16_t*, uint32_t, bool, uint32_t*);
using Utf16Blocks = uint32_t (*)(const uint16_t*, uint32_t, uint8_t*, uint32_t, bool, uint32_t*);
uint32_t Utf8ToUtf16BlocksAvx2(const uint8_t* src, uint32_t available, uint16_t* dst,
                               uint32_t capacity, bool swap, uint32_t* written);
uint32_t Utf16ToUtf8BlocksAvx2(const uint16_t* src, uint32_t available, uint8_t* dst,
                               uint32_t capacity, bool swap, uint32_t* written);
// The AVX-512 blocks (utf8_to_utf16_avx512.cpp, utf16_to_utf8_avx512.cpp) take any
// lengths and convert up to the first element they do not take (a surrogate; in UTF-8 any
// byte outside the ASCII, two- and three-byte forms, or a character cut off by the end).
// Only to be called when ChooseTier reports AVX-512.
uint32_t Utf8ToUtf16BlocksAvx512(const uint8_t* src, uint32_t available, uint16_t* dst,
                                 uint32_t capacity, bool swap, uint32_t* written);
uint32_t Utf16ToUtf8BlocksAvx512(const uint16_t* src, uint32_t available, uint8_t* dst,
                                 uint32_t capacity, bool swap, uint32_t* written);
// The AVX-512 VBMI2 blocks (utf8_to_utf16_avx512vbmi2.cpp, utf16_to_utf8_avx512vbmi2.cpp):
// the same contract as the AVX-512 ones, packing by byte compresses and permutes. Only to
// be called when ChooseByteCompress reports them.
uint32_t Utf8ToUtf16BlocksVbmi2(const uint8_t* src, uint32_t available, uint16_t* dst,
                                uint32_t capacity, bool swap, uint32_t* written);
uint32_t Utf16ToUtf8BlocksVbmi2(const uint16_t* src, uint32_t available, uint8_t* dst,
                                uint32_t capacity, bool swap, uint32_t* written);

// The element loops of the baseline files: convert from si and di on (everything from 0
// and 0 on the baseline), with `blocks` (when not null) tried again as they go, and store
// the counts. *srcLen and *dstLen still hold the source available and the room.
Status Utf8ToUtf16Rest(const uint8_t* src, uint32_t* srcLen, uint16_t* dst, uint32_t* dstLen,
                       uint32_t swap, Utf8Blocks blocks, uint32_t si, uint32_t di);
Status Utf16ToUtf8Rest(const uint16_t* src, uint32_t* srcLen, uint8_t* dst, uint32_t* dstLen,
                       uint32_t swap, Utf16Blocks blocks, uint32_t si, uint32_t di);

// The tiers' entries: the export's arguments once checked, with sources and rooms of at
// least 32 (UTF-8) or 16 (UTF-16) elements; each runs its blocks and hands what they leave
// to the element loop. Only to be called when the core layer reports the tier.
Status Utf8ToUtf16Avx2(const uint8_t* src, uint32_t* srcLen, uint16_t* dst, uint32_t* dstLen,
                       int32_t bigEndian);
Status Utf8ToUtf16Avx512(const uint8_t* src, uint32_t* srcLen, uint16_t* dst, uint32_t* dstLen,
                         int32_t bigEndian);
Status Utf8ToUtf16Vbmi2(const uint8_t* src, uint32_t* srcLen, uint16_t* dst, uint32_t* dstLen,
                        int32_t bigEndian);
Status Utf16ToUtf8Avx2(const uint16_t* src, uint32_t* srcLen, uint8_t* dst, uint32_t* dstLen,
                       int32_t bigEndian);
Status Utf16ToUtf8Avx512(const uint16_t* src, uint32_t* srcLen, uint8_t* dst, uint32_t* dstLen,
                         int32_t bigEndian);
Status Utf16ToUtf8Vbmi2(const uint16_t* src, uint32_t* srcLen, uint8_t* dst, uint32_t* dstLen,
                        int32_t bigEndian);

// The end of a tier's entry once its blocks stopped at si and di: the counts stored, or the
// rest handed to the element loop (which tries `blocks` again after its steps).
template <typename S, typename D, typename Blocks, typename Rest>
static inline Status EndAfterBlocks(const S* src, uint32_t* srcLen, D* dst, uint32_t* dstLen,
                                    uint32_t available, uint32_t capacity, bool swap, uint32_t si,
                                    uint32_t di, Blocks blocks, Rest rest) {
    if (__builtin_expect(si < available && di < capacity, 0))
        return rest(src, srcLen, dst, dstLen, swap, blocks, si, di);
    *srcLen = si;
    *dstLen = di;
    return StatusOk;
}

// A tier's conversion from `at` on, the `at` elements before converted to as many (ASCII):
// kConvert (the tier's blocks, a template argument so that the call is direct and can be
// inlined) from there, then the end as EndAfterBlocks has it.
template <auto kConvert, typename S, typename D, typename Blocks, typename Rest>
static inline Status ConvertAt(const S* src, uint32_t* srcLen, D* dst, uint32_t* dstLen, bool swap,
                               uint32_t at, Blocks blocks, Rest rest) {
    const uint32_t available = *srcLen, capacity = *dstLen;
    uint32_t di;
    const uint32_t si = at + kConvert(src + at, available - at, dst + at, capacity - at, swap, &di);
    return EndAfterBlocks(src, srcLen, dst, dstLen, available, capacity, swap, si, di + at, blocks,
                          rest);
}

// Short text (at most two of kStep's blocks) by kStep from the start: a second step where the
// first went through and left source and room, then the end as EndAfterBlocks has it.
template <auto kStep, typename S, typename D, typename Blocks, typename Rest>
static inline Status ConvertInTwoSteps(const S* src, uint32_t* srcLen, D* dst, uint32_t* dstLen,
                                       bool swap, Blocks blocks, Rest rest) {
    const uint32_t available = *srcLen, capacity = *dstLen;
    uint32_t si = 0, di = 0;
    if (kStep(src, available, dst, capacity, swap, &si, &di) && si < available && di < capacity)
        kStep(src, available, dst, capacity, swap, &si, &di);
    return EndAfterBlocks(src, srcLen, dst, dstLen, available, capacity, swap, si, di, blocks,
                          rest);
}
