// Pieces shared by the exact and the caseless comparisons (compare.cpp,
// compare_caseless.cpp): the unaligned vector load of the baseline kernels. Internal to
// strings/compare/; covered by the tests in tests/compare/.
#pragma once

#include <immintrin.h>
#include <stdint.h>

#include "frame/impl.h"

inline __m128i Load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
