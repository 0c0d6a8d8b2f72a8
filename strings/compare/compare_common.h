// Pieces shared by the exact and the caseless comparisons (compare.cpp,
// compare_caseless.cpp): the unaligned vector load and the argument checks of the
// exports. Internal to strings/compare/; covered by the tests in tests/compare/.
#pragma once

#include <immintrin.h>
#include <stdint.h>

#include "frame/impl.h"

inline __m128i Load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// Null pointers first, then a negative length.
template <typename T>
Status CheckArguments(const T* a, const T* b, int32_t len, const int32_t* result) {
    if (a == nullptr || b == nullptr || result == nullptr) return StatusNullPointer;
    if (len < 0) return StatusNegativeLength;
    return StatusOk;
}
