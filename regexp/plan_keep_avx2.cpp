// The kept program's compare in 256-bit blocks, for programs long enough to pay for the
// tier query (see plan_keep.h). External interface: EqualProgramBytesAvx2. Tested by
// tests/regexp/plan_keep_test.cpp.
#include <immintrin.h>

#include "regexp/plan_keep.h"

bool EqualProgramBytesAvx2(const uint8_t* a, const uint8_t* b, int32_t n) {
    auto diff = [&](int32_t k) {
        return _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k)),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k)));
    };
    // The last 32 bytes as one block that may overlap the ones before.
    __m256i d = diff(n - 32);
    int32_t k = 0;
    for (; k + 128 <= n; k += 128)
        d = _mm256_or_si256(_mm256_or_si256(d, _mm256_or_si256(diff(k), diff(k + 32))),
                            _mm256_or_si256(diff(k + 64), diff(k + 96)));
    for (; k + 32 < n; k += 32) d = _mm256_or_si256(d, diff(k));
    return _mm256_testz_si256(d, d) != 0;
}
