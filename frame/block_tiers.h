// Block copy, move and fill of each tier (wide tiers in block_avx2.cpp, block_avx512.cpp),
// entered by CopyBytes, MoveBytes and ZeroBytes through one dispatcher each for the counts
// that ask for the tier (256 bytes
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

// Each tier's routines under C names for their dispatchers (CopyBytesOnTier,
// MoveBytesOnTier and ZeroBytesOnTier, frame/tier_jumps.S); the baseline's in
// block_copy.cpp, block_move.cpp and block_zero.cpp.
extern "C" {
Status CopyBytesBase(const uint8_t* s, uint8_t* d, size_t count);
Status MoveBytesBase(const uint8_t* s, uint8_t* d, size_t count);
Status ZeroBytesBase(uint8_t* d, size_t count);

Status CopyBytesAvx2(const uint8_t* s, uint8_t* d, size_t count);
Status MoveBytesAvx2(const uint8_t* s, uint8_t* d, size_t count);
Status ZeroBytesAvx2(uint8_t* d, size_t count);

Status CopyBytesAvx512(const uint8_t* s, uint8_t* d, size_t count);
Status MoveBytesAvx512(const uint8_t* s, uint8_t* d, size_t count);
Status ZeroBytesAvx512(uint8_t* d, size_t count);
}
