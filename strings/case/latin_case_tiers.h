// Latin case conversion kernels of the wide tiers (latin_case_avx2.cpp,
// latin_case_avx512.cpp), chosen per call by latin_case.cpp: elements low .. low + span
// get `add` added (modulo the element width), all others are copied. dst may equal src
// (in place); otherwise the two must not overlap. The AVX2 kernels need at least 32 bytes.
// Tested by tests/case/latin_case_test.cpp on every tier.
#pragma once

#include <stdint.h>

void ConvertLatinBytesAvx2(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t low, uint8_t span,
                           uint8_t add);
void ConvertLatinUnitsAvx2(const uint16_t* src, uint16_t* dst, int32_t len, uint16_t low,
                           uint16_t span, uint16_t add);
void ConvertLatinBytesAvx512(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t low,
                             uint8_t span, uint8_t add);
void ConvertLatinUnitsAvx512(const uint16_t* src, uint16_t* dst, int32_t len, uint16_t low,
                             uint16_t span, uint16_t add);
