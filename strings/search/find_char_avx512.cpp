// AVX-512 element search over bytes and 16-bit units: the 512-bit scan of the vector
// layer with an equality predicate. Interface in search_tiers.h; tested by
// tests/search/find_char_test.cpp on every tier.
#include "frame/vector/scan512.h"
#include "strings/search/search_tiers.h"

namespace {

template <typename T>
struct EqualTo {
    __m512i vv;
    uint64_t operator()(__m512i x) const { return EqualBits64(x, vv, T()); }
};

}  // namespace

int32_t FindByteAvx512(const uint8_t* s, int32_t len, uint8_t v) {
    return ScanForward64(s, len, EqualTo<uint8_t>{Splat64(v)});
}
int32_t FindByteRevAvx512(const uint8_t* s, int32_t len, uint8_t v) {
    return ScanBackward64(s, len, EqualTo<uint8_t>{Splat64(v)});
}
Status FindByteAvx512To(const uint8_t* s, int32_t len, uint8_t v, int32_t* index) {
    *index = ScanForward64(s, len, EqualTo<uint8_t>{Splat64(v)});
    return StatusOk;
}
Status FindByteRevAvx512To(const uint8_t* s, int32_t len, uint8_t v, int32_t* index) {
    *index = ScanBackward64(s, len, EqualTo<uint8_t>{Splat64(v)});
    return StatusOk;
}
int32_t FindUnitAvx512(const uint16_t* s, int32_t len, uint16_t v) {
    return ScanForward64(s, len, EqualTo<uint16_t>{Splat64(v)});
}
int32_t FindUnitRevAvx512(const uint16_t* s, int32_t len, uint16_t v) {
    return ScanBackward64(s, len, EqualTo<uint16_t>{Splat64(v)});
}
