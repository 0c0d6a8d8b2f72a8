// AVX-512 kept run of the element trims: the 512-bit scans of the vector layer for the
// first and the last element that differs from the trimmed one. Interface in
// trim_element_tiers.h; tested by tests/trim/trim_element_test.cpp on every tier.
#include "frame/vector/scan512.h"
#include "strings/trim/trim_element_tiers.h"

namespace {

template <typename T>
struct Differs {
    __m512i vv;
    uint64_t operator()(__m512i x) const {
        return ~EqualBits64(x, vv, T()) & LowBits64(64 / sizeof(T));
    }
};

template <typename T>
void KeptRun(const T* s, int32_t len, T val, int32_t& start, int32_t& end) {
    const Differs<T> differs{Splat64(val)};
    start = ScanForward64(s, len, differs);
    if (start < 0) {
        start = end = len;
        return;
    }
    end = ScanBackward64(s, len, differs) + 1;
}

}  // namespace

void KeptRunAvx512(const uint8_t* s, int32_t len, uint8_t val, int32_t& start, int32_t& end) {
    KeptRun(s, len, val, start, end);
}
void KeptRunAvx512(const uint16_t* s, int32_t len, uint16_t val, int32_t& start, int32_t& end) {
    KeptRun(s, len, val, start, end);
}
