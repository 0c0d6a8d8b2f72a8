// The kept run of the element trims on the wide tiers (trim_element_avx2.cpp,
// trim_element_avx512.cpp): start is the first position whose element differs from val
// (len when none does), end one past the last such position. Needs len * element size
// >= 32. Only to be called when ChooseTier reports the tier. Tested by
// tests/trim/trim_element_test.cpp on every tier.
#pragma once

#include <stdint.h>

void KeptRunAvx2(const uint8_t* s, int32_t len, uint8_t val, int32_t& start, int32_t& end);
void KeptRunAvx2(const uint16_t* s, int32_t len, uint16_t val, int32_t& start, int32_t& end);
void KeptRunAvx512(const uint8_t* s, int32_t len, uint8_t val, int32_t& start, int32_t& end);
void KeptRunAvx512(const uint16_t* s, int32_t len, uint16_t val, int32_t& start, int32_t& end);
