// Block copy, move and fill of the wide tiers (block_avx2.cpp, block_avx512.cpp), chosen
// per call by CopyBytes, MoveBytes and ZeroBytes for the counts that ask for the tier:
// up to four vectors as overlapping head and tail vectors, larger ones in steps of four
// vectors with aligned stores, copies between blocks apart from 32 KiB by repeated string
// moves, and with `streaming` (the block is larger than the largest cache) by
// non-temporal stores; the fill by vectors, from 1 MiB by repeated string stores (fills
// larger than the largest cache keep the streaming clear of block_zero.cpp). Same effect
// as the baseline routines. Tested by tests/frame/block_test.cpp on every tier.
#pragma once

#include <stddef.h>
#include <stdint.h>

void CopyRegionAvx2(const uint8_t* s, uint8_t* d, size_t count, bool streaming);
void MoveRegionAvx2(const uint8_t* s, uint8_t* d, size_t count, bool streaming);
void ZeroRegionAvx2(uint8_t* d, size_t count);

void CopyRegionAvx512(const uint8_t* s, uint8_t* d, size_t count, bool streaming);
void MoveRegionAvx512(const uint8_t* s, uint8_t* d, size_t count, bool streaming);
void ZeroRegionAvx512(uint8_t* d, size_t count);
