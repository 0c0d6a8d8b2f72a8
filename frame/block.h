// Block copy, move and fill shared by the editing, trimming and regular-expression
// code. Each returns StatusNullPointer for a null pointer and StatusSize for a count
// below 1, touching nothing then; StatusOk otherwise. Counts are signed 32-bit.
#pragma once

#include <stdint.h>

#include "kvochw7.h"

// count bytes from src to dst; the blocks must not overlap.
Status CopyBytes(const void* src, void* dst, int32_t count);
// count 16-bit units from src to dst; the blocks must not overlap.
Status CopyUnits(const uint16_t* src, uint16_t* dst, int32_t count);
// count bytes from src to dst; correct for overlapping blocks.
Status MoveBytes(const void* src, void* dst, int32_t count);
// count 16-bit units from src to dst; correct for overlapping blocks.
Status MoveUnits(const uint16_t* src, uint16_t* dst, int32_t count);
// Sets count bytes at dst to zero.
Status ZeroBytes(void* dst, int32_t count);
