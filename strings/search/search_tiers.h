// Element and substring kernels of the wide tiers (find_char_avx2.cpp,
// find_char_avx512.cpp, find_bytes_avx2.cpp, find_bytes_avx512.cpp), chosen per call by
// the routines of search.h. Same contract as those routines; the AVX2 element kernels
// need at least 32 bytes of string.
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
// tier; shorter ones take the baseline
// kernels, whose tail steps already cover them in a few compares.
constexpr int32_t kTierFromBytes = 32;
