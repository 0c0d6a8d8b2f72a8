// Element and substring kernels of every tier: the baseline element kernels
// (find_char.cpp) and those of the wide tiers (find_char_avx2.cpp, find_char_avx512.cpp,
// find_bytes_avx2.cpp, find_bytes_avx512.cpp), and the per-call choice among them for
// the routines of search.h. Same contract as those routines; the AVX2 element kernels
// need at least 32 bytes of string. A wide kernel is only to be called when ChooseTier
// reports its tier. Tested by tests/search/.
#pragma once

#include <stdint.h>

#include "frame/core_bridge.h"
#include "frame/impl.h"

int32_t FindByteBase(const uint8_t* s, int32_t len, uint8_t v);
int32_t FindByteRevBase(const uint8_t* s, int32_t len, uint8_t v);
int32_t FindUnitBase(const uint16_t* s, int32_t len, uint16_t v);
int32_t FindUnitRevBase(const uint16_t* s, int32_t len, uint16_t v);

// The byte kernels in the form the FindC exports end in: the position is written to
// *index and StatusOk returned, so that an export enters its tier's kernel by a jump
// (from FindByteOnTier and FindByteRevOnTier, frame/tier_jumps.S, hence C names).
extern "C" {
Status FindByteBaseTo(const uint8_t* s, int32_t len, uint8_t v, int32_t* index);
Status FindByteRevBaseTo(const uint8_t* s, int32_t len, uint8_t v, int32_t* index);
Status FindByteAvx2To(const uint8_t* s, int32_t len, uint8_t v, int32_t* index);
Status FindByteRevAvx2To(const uint8_t* s, int32_t len, uint8_t v, int32_t* index);
Status FindByteAvx512To(const uint8_t* s, int32_t len, uint8_t v, int32_t* index);
Status FindByteRevAvx512To(const uint8_t* s, int32_t len, uint8_t v, int32_t* index);
}

int32_t FindByteAvx2(const uint8_t* s, int32_t len, uint8_t v);
int32_t FindByteRevAvx2(const uint8_t* s, int32_t len, uint8_t v);
int32_t FindUnitAvx2(const uint16_t* s, int32_t len, uint16_t v);
int32_t FindUnitRevAvx2(const uint16_t* s, int32_t len, uint16_t v);

int32_t FindByteAvx512(const uint8_t* s, int32_t len, uint8_t v);
int32_t FindByteRevAvx512(const uint8_t* s, int32_t len, uint8_t v);
int32_t FindUnitAvx512(const uint16_t* s, int32_t len, uint16_t v);
int32_t FindUnitRevAvx512(const uint16_t* s, int32_t len, uint16_t v);

// Substring search with a pattern of at least 2 elements and at least 32 bytes of start
// positions (32 bytes, 16 units).
int32_t FindUnitsAvx2(const uint16_t* s, int32_t len, const uint16_t* p, int32_t plen);
int32_t FindUnitsRevAvx2(const uint16_t* s, int32_t len, const uint16_t* p, int32_t plen);
int32_t FindUnitsAvx512(const uint16_t* s, int32_t len, const uint16_t* p, int32_t plen);
int32_t FindUnitsRevAvx512(const uint16_t* s, int32_t len, const uint16_t* p, int32_t plen);
int32_t FindBytesAvx2(const uint8_t* s, int32_t len, const uint8_t* p, int32_t plen);
int32_t FindBytesRevAvx2(const uint8_t* s, int32_t len, const uint8_t* p, int32_t plen);
int32_t FindBytesAvx512(const uint8_t* s, int32_t len, const uint8_t* p, int32_t plen);
int32_t FindBytesRevAvx512(const uint8_t* s, int32_t len, const uint8_t* p, int32_t plen);

// Strings of at least this many bytes (substring search: start positions) ask for the
// tier; shorter ones take the baseline kernels, whose tail steps already cover them in a
// few compares.
constexpr int32_t kTierFromBytes = 32;
// The byte element search asks from 65 bytes: up to 64 the baseline's step chain (at
// most four vector steps and four single bytes) costs less than the feature query that
// a wide kernel needs first; from 65 on the single bytes grow to 18.
constexpr int32_t kByteTierFromBytes = 65;

template <typename T>
using FindElementFn = int32_t (*)(const T*, int32_t, T);

// The element search on the widest tier the core layer reports, asked anew on every call
// that is long enough for a wide kernel to pay.
template <typename T, FindElementFn<T> kBase, FindElementFn<T> kAvx2, FindElementFn<T> kAvx512>
inline int32_t FindElementOnTier(const T* s, int32_t len, T v) {
    constexpr int32_t kFrom = (sizeof(T) == 1 ? kByteTierFromBytes : kTierFromBytes) / sizeof(T);
    if (len >= kFrom) {
        switch (ChooseTier()) {
            case TierAvx512:
                return kAvx512(s, len, v);
            case TierAvx2:
                return kAvx2(s, len, v);
            case TierBase:
                break;
        }
    }
    return kBase(s, len, v);
}
