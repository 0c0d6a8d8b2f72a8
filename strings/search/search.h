// Element and substring search over byte and UTF-16 strings: the routines behind the
// twelve Find exports, called directly by splitting and the regex search driver.
// Kernels in find_char.cpp, find_bytes.cpp, find_units.cpp; tested by tests/search/.
#pragma once

#include <stdint.h>

#include "strings/search/search_tiers.h"

// Every routine returns the position found (elements from s) or -1. None checks its
// arguments: s and p are valid for len and plen elements, len >= 0 and plen >= 0.
// Nothing outside [s, s + len) and [p, p + plen) is read.

// Lowest / highest position of the byte v in s. Inline, so that a caller enters the
// kernel of its tier directly.
inline int32_t FindByte(const uint8_t* s, int32_t len, uint8_t v) {
    return FindElementOnTier<uint8_t, FindByteBase, FindByteAvx2, FindByteAvx512>(s, len, v);
}
inline int32_t FindByteRev(const uint8_t* s, int32_t len, uint8_t v) {
    return FindElementOnTier<uint8_t, FindByteRevBase, FindByteRevAvx2, FindByteRevAvx512>(s, len,
                                                                                           v);
}
// Lowest / highest start of the byte string p in s; -1 for an empty p.
int32_t FindBytes(const uint8_t* s, int32_t len, const uint8_t* p, int32_t plen);
int32_t FindBytesRev(const uint8_t* s, int32_t len, const uint8_t* p, int32_t plen);

// The same for 16-bit units; s and p need not be 2-byte aligned.
inline int32_t FindUnit(const uint16_t* s, int32_t len, uint16_t v) {
    return FindElementOnTier<uint16_t, FindUnitBase, FindUnitAvx2, FindUnitAvx512>(s, len, v);
}
inline int32_t FindUnitRev(const uint16_t* s, int32_t len, uint16_t v) {
    return FindElementOnTier<uint16_t, FindUnitRevBase, FindUnitRevAvx2, FindUnitRevAvx512>(s, len,
                                                                                            v);
}
int32_t FindUnits(const uint16_t* s, int32_t len, const uint16_t* p, int32_t plen);
int32_t FindUnitsRev(const uint16_t* s, int32_t len, const uint16_t* p, int32_t plen);
