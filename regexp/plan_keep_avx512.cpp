// The kept program's compare in 512-bit blocks (see plan_keep.h). External interface:
// EqualProgramBytesAvx512. Tested by tests/regexp/plan_keep_test.cpp.
#include <immintrin.h>

#include "regexp/plan_keep.h"

bool EqualProgramBytesAvx512(const uint8_t* a, const uint8_t* b, int32_t n) {
    auto diff = [&](int32_t k) {
        return _mm512_xor_si512(_mm512_loadu_si512(a + k), _mm512_loadu_si512(b + k));
    };
    // The last 64 bytes as one block that may overlap the ones before.
    __m512i d = diff(n - 64);
    int32_t k = 0;
    for (; k + 256 <= n; k += 256)
        d = _mm512_or_si512(_mm512_or_si512(d, _mm512_or_si512(diff(k), diff(k + 64))),
                            _mm512_or_si512(diff(k + 128), diff(k + 192)));
    for (; k + 64 < n; k += 64) d = _mm512_or_si512(d, diff(k));
    return _mm512_test_epi64_mask(d, d) == 0;
}
