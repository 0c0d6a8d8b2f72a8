// Element-search kernels of the wide tiers (find_char_avx2.cpp, find_char_avx512.cpp),
// chosen per call by FindByte, FindByteRev, FindUnit and FindUnitRev (find_char.cpp).
// Same contract as those routines; the AVX2 kernels need at least 32 bytes of string.
// Only to be called when ChooseTier reports the tier. Tested by tests/search/.
#pragma once

#include <stdint.h>

int32_t FindByteAvx2(const uint8_t* s, int32_t len, uint8_t v);
int32_t FindByteRevAvx2(const uint8_t* s, int32_t len, uint8_t v);
int32_t FindUnitAvx2(const uint16_t* s, int32_t len, uint16_t v);
int32_t FindUnitRevAvx2(const uint16_t* s, int32_t len, uint16_t v);

int32_t FindByteAvx512(const uint8_t* s, int32_t len, uint8_t v);
int32_t FindByteRevAvx512(const uint8_t* s, int32_t len, uint8_t v);
int32_t FindUnitAvx512(const uint16_t* s, int32_t len, uint16_t v);
int32_t FindUnitRevAvx512(const uint16_t* s, int32_t len, uint16_t v);

// Strings of at least this many bytes ask for the tier; shorter ones take the baseline
// kernels, whose tail steps already cover them in a few compares.
constexpr int32_t kTierFromBytes = 32;
