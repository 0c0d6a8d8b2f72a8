// Hash forms of the wide tiers (hash_avx2.cpp; the AVX-512 tier uses them too), chosen
// per call by hash.cpp for strings of at least kHashTierFrom elements. Same values as the
// element-by-element formulas. Tested by tests/hash/hash_test.cpp on every tier.
#pragma once

#include <stdint.h>

constexpr int32_t kHashTierFrom = 64;

uint32_t PolynomialHashAvx2(const uint8_t* src, int32_t len);
uint32_t PolynomialHashAvx2(const uint16_t* src, int32_t len);
// The 16-bit shift-and-xor hash from the last 32 units (all of them when fewer).
uint32_t ShiftXorHashUnitsLast32(const uint16_t* src, int32_t len);
