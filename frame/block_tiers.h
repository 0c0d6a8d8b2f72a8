// Block copy, move and fill of the wide tiers (block_avx2.cpp, block_avx512.cpp), entered
// by CopyBytes, MoveBytes and ZeroBytes for the counts that ask for the tier (256 bytes
// and more for the copy and the fill, 64 and more for the move): up to 512 bytes
// overlapping head and tail vectors, all loaded before the first store; above, steps of
// four vectors with aligned stores, copies between blocks apart from 32 KiB by repeated
// string moves, and copies between blocks apart larger than the largest cache by
// non-temporal stores; the fill from 1 MiB by repeated string stores (fills larger than
// the largest cache keep the streaming clear of block_zero.cpp). Same effect as the
// baseline routines; each returns StatusOk. Tested by tests/frame/block_test.cpp on
// every tier.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kvochw7.h"

Status CopyTierAvx2(const uint8_t* s, uint8_t* d, size_t count);
Status MoveTierAvx2(const uint8_t* s, uint8_t* d, size_t count);
Status ZeroTierAvx2(uint8_t* d, size_t count);

Status CopyTierAvx512(const uint8_t* s, uint8_t* d, size_t count);
Status MoveTierAvx512(const uint8_t* s, uint8_t* d, size_t count);
Status ZeroTierAvx512(uint8_t* d, size_t count);
