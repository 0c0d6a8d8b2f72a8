// Element-typed wrappers over the block routines for the editing family: copies and
// overlap-safe moves of n elements (nothing for n < 1) and the delimiter search.
// Internal to strings/edit/; tested through the exports by tests/edit/.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frame/block.h"

inline void CopyElements(const uint8_t* src, uint8_t* dst, int32_t n) {
    if (n >= 1) CopyBytes(src, dst, n);
}
inline void CopyElements(const uint16_t* src, uint16_t* dst, int32_t n) {
    if (n >= 1) CopyUnits(src, dst, n);
}
inline void MoveElements(const uint8_t* src, uint8_t* dst, int32_t n) {
    if (n >= 1) MoveBytes(src, dst, n);
}
inline void MoveElements(const uint16_t* src, uint16_t* dst, int32_t n) {
    if (n >= 1) MoveUnits(src, dst, n);
}

// Position of the first element equal to value among the len elements at s, or -1.
int32_t FindDelimiter(const uint8_t* s, int32_t len, uint8_t value);
int32_t FindDelimiter(const uint16_t* s, int32_t len, uint16_t value);
