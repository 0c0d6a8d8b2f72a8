// Kernels behind kvosFindCAny_* and kvosFindRevCAny_*: the general routines
// (set_search_general.cpp), the SSE4.2 string-instruction kernels (set_search_sse42.cpp)
// and the wide tiers (set_search_avx2.cpp, set_search_avx512.cpp). Each returns the
// position found or -1; lengths are >= 1.
// Tested through the exports by tests/charset/set_search_test.cpp.
#pragma once

#include <stdint.h>

// Largest set, in elements, that the string-instruction kernels take: five vectors.
constexpr int32_t kStringKernelSetBytes = 80;

// Lowest (Forward) or highest position of str[0, len) holding an element of set[0, setLen).
template <typename T, bool Forward>
int32_t FindAnyGeneral(const T* str, int32_t len, const T* set, int32_t setLen);

// The same with the packed string comparison; setLen 1 .. kStringKernelSetBytes / sizeof(T).
// Only to be called when the core layer reports the SSE4.2 string instructions.
template <typename T, bool Forward>
int32_t FindAnyStringInstructions(const T* str, int32_t len, const T* set, int32_t setLen);

// Wide tiers, for strings of at least 32 bytes: any byte set, unit sets of up to
// kWideUnitSet units. Only to be called when ChooseTier reports the tier.
constexpr int32_t kWideUnitSet = 8;
// Byte sets up to this size are compared element by element; larger ones go through the
// nibble lookups, whose setup costs more.
constexpr int32_t kReplicatedBytes = 4;
template <typename T, bool Forward>
int32_t FindAnyAvx2(const T* str, int32_t len, const T* set, int32_t setLen);
template <typename T, bool Forward>
int32_t FindAnyAvx512(const T* str, int32_t len, const T* set, int32_t setLen);

// Rows of the nibble-lookup byte membership test: bit h of low[l] set when the byte
// h * 16 + l (h 0..7) is in the set, bit h - 8 of high[l] for h 8..15.
struct ByteSetRows {
    uint8_t low[16];
    uint8_t high[16];
};
static inline ByteSetRows MakeByteSetRows(const uint8_t* set, int32_t setLen) {
    ByteSetRows rows = {};
    for (int32_t k = 0; k < setLen; ++k) {
        const uint8_t c = set[k];
        (c < 0x80 ? rows.low : rows.high)[c & 15] |= uint8_t(1u << ((c >> 4) & 7));
    }
    return rows;
}
