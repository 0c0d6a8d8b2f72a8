// AVX2 kept run of the element trims: the 256-bit scans of the vector layer for the first
// and the last element that differs from the trimmed one. Interface in
// trim_element_tiers.h; tested by tests/trim/trim_element_test.cpp on every tier.
#include "frame/vector/scan256.h"
#include "strings/trim/trim_element_tiers.h"

namespace {

template <typename T>
struct Differs {
    __m256i vv;
    __m256i operator()(__m256i x) const {
        return _mm256_xor_si256(Equal32(x, vv, T()), _mm256_set1_epi8(-1));
    }
};

template <typename T>
void KeptRun(const T* s, int32_t len, T val, int32_t& start, int32_t& end) {
    const Differs<T> differs{Splat32(val)};
    start = ScanForward32(s, len, differs);
    if (start < 0) {
        start = end = len;
        return;
    }
    end = ScanBackward32(s, len, differs) + 1;
}

}  // namespace

void KeptRunAvx2(const uint8_t* s, int32_t len, uint8_t val, int32_t& start, int32_t& end) {
    KeptRun(s, len, val, start, end);
}
void KeptRunAvx2(const uint16_t* s, int32_t len, uint16_t val, int32_t& start, int32_t& end) {
    KeptRun(s, len, val, start, end);
}
