// AVX2 element search over bytes and 16-bit units: the 256-bit scan of the vector layer
// with an equality predicate. Interface in search_tiers.h; tested by
// tests/search/find_char_test.cpp on every tier.
#include "frame/vector/scan256.h"
#include "strings/search/search_tiers.h"

namespace {

template <typename T>
struct EqualTo {
    __m256i vv;
    __m256i operator()(__m256i x) const { return Equal32(x, vv, T()); }
};

}  // namespace

int32_t FindByteAvx2(const uint8_t* s, int32_t len, uint8_t v) {
    return ScanForward32(s, len, EqualTo<uint8_t>{Splat32(v)});
}
int32_t FindByteRevAvx2(const uint8_t* s, int32_t len, uint8_t v) {
    return ScanBackward32(s, len, EqualTo<uint8_t>{Splat32(v)});
}
Status FindByteAvx2To(const uint8_t* s, int32_t len, uint8_t v, int32_t* index) {
    *index = ScanForward32(s, len, EqualTo<uint8_t>{Splat32(v)});
    return StatusOk;
}
Status FindByteRevAvx2To(const uint8_t* s, int32_t len, uint8_t v, int32_t* index) {
    *index = ScanBackward32(s, len, EqualTo<uint8_t>{Splat32(v)});
    return StatusOk;
}
int32_t FindUnitAvx2(const uint16_t* s, int32_t len, uint16_t v) {
    return ScanForward32(s, len, EqualTo<uint16_t>{Splat32(v)});
}
int32_t FindUnitRevAvx2(const uint16_t* s, int32_t len, uint16_t v) {
    return ScanBackward32(s, len, EqualTo<uint16_t>{Splat32(v)});
}
