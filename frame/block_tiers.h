// Block copy, move and fill of the wide tiers (block_avx2.cpp, block_avx512.cpp), chosen
// per call by CopyBytes, MoveBytes and ZeroBytes: small counts as overlapping head and
// tail vectors, larger ones in steps of four vectors, forward copies from 4 KiB by
// repeated string moves. Same effect as the baseline routines; Zero takes counts up to
// 2 MiB (larger fills keep the cache-aware path). Tested by tests/frame/block_test.cpp on
// every tier.
#pragma once

#include <stddef.h>
#include <stdint.h>

void CopyRegionAvx2(const uint8_t* s, uint8_t* d, size_t count);
void MoveRegionAvx2(const uint8_t* s, uint8_t* d, size_t count);
void ZeroRegionAvx2(uint8_t* d, size_t count);

void CopyRegionAvx512(const uint8_t* s, uint8_t* d, size_t count);
void MoveRegionAvx512(const uint8_t* s, uint8_t* d, size_t count);
void ZeroRegionAvx512(uint8_t* d, size_t count);
