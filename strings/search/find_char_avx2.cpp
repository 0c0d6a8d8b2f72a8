// AVX2 element search over bytes and 16-bit units: one unaligned 32-byte step, then
// 128-byte blocks from the next 32-byte boundary, 32-byte steps, and a last step that
// overlaps bytes already scanned instead of reading past the end. Interface in
// search_tiers.h; tested by tests/search/find_char_test.cpp on every tier.
#include "frame/vector/lanes256.h"
#include "strings/search/search_tiers.h"

namespace {

// Byte offset of the first 32-byte boundary after b, or b + 32 when b does not sit on an
// element boundary (16-bit strings at odd addresses take unaligned loads throughout).
template <typename T>
inline const uint8_t* AlignedAfter(const uint8_t* b) {
    if (uintptr_t(b) % sizeof(T) != 0) return b + 32;
    return reinterpret_cast<const uint8_t*>((uintptr_t(b) + 32) & ~uintptr_t(31));
}

// Needs len * sizeof(T) >= 32.
template <typename T>
int32_t FindForward(const T* s, int32_t len, T v) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(s);
    const uint8_t* end = b + size_t(len) * sizeof(T);
    const __m256i vv = Splat32(v);
    uint32_t m = Bits32(Equal32(Load32(b), vv, T()));
    if (m != 0) return int32_t(__builtin_ctz(m) / sizeof(T));
    const uint8_t* p = AlignedAfter<T>(b);
    for (; end - p >= 128; p += 128) {
        int32_t at =
            FirstOfFour32(Equal32(Load32(p), vv, T()), Equal32(Load32(p + 32), vv, T()),
                          Equal32(Load32(p + 64), vv, T()), Equal32(Load32(p + 96), vv, T()));
        if (at >= 0) return int32_t((p - b + at) / ptrdiff_t(sizeof(T)));
    }
    for (; end - p >= 32; p += 32) {
        m = Bits32(Equal32(Load32(p), vv, T()));
        if (m != 0) return int32_t((p - b + __builtin_ctz(m)) / ptrdiff_t(sizeof(T)));
    }
    if (p < end) {
        // The last 32 bytes; those before p were scanned already.
        const uint8_t* q = end - 32;
        m = Bits32(Equal32(Load32(q), vv, T())) & (~0u << (p - q));
        if (m != 0) return int32_t((q - b + __builtin_ctz(m)) / ptrdiff_t(sizeof(T)));
    }
    return -1;
}

template <typename T>
int32_t FindBackward(const T* s, int32_t len, T v) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(s);
    const uint8_t* end = b + size_t(len) * sizeof(T);
    const __m256i vv = Splat32(v);
    uint32_t m = Bits32(Equal32(Load32(end - 32), vv, T()));
    if (m != 0) return int32_t((end - 32 - b + 31 - __builtin_clz(m)) / ptrdiff_t(sizeof(T)));
    // Down to the 32-byte boundary inside the step just taken.
    const uint8_t* e = end - 32;
    if (uintptr_t(b) % sizeof(T) == 0)
        e = reinterpret_cast<const uint8_t*>((uintptr_t(end) - 1) & ~uintptr_t(31));
    for (; e - b >= 128; e -= 128) {
        const uint8_t* q = e - 128;
        int32_t at =
            LastOfFour32(Equal32(Load32(q), vv, T()), Equal32(Load32(q + 32), vv, T()),
                         Equal32(Load32(q + 64), vv, T()), Equal32(Load32(q + 96), vv, T()));
        if (at >= 0) return int32_t((q - b + at) / ptrdiff_t(sizeof(T)));
    }
    for (; e - b >= 32; e -= 32) {
        m = Bits32(Equal32(Load32(e - 32), vv, T()));
        if (m != 0) return int32_t((e - 32 - b + 31 - __builtin_clz(m)) / ptrdiff_t(sizeof(T)));
    }
    if (e > b) {
        // The first 32 bytes; those from e on were scanned already.
        m = Bits32(Equal32(Load32(b), vv, T())) & ((1u << (e - b)) - 1);
        if (m != 0) return int32_t((31 - __builtin_clz(m)) / sizeof(T));
    }
    return -1;
}

}  // namespace

int32_t FindByteAvx2(const uint8_t* s, int32_t len, uint8_t v) {
    return FindForward(s, len, v);
}
int32_t FindByteRevAvx2(const uint8_t* s, int32_t len, uint8_t v) {
    return FindBackward(s, len, v);
}
int32_t FindUnitAvx2(const uint16_t* s, int32_t len, uint16_t v) {
    return FindForward(s, len, v);
}
int32_t FindUnitRevAvx2(const uint16_t* s, int32_t len, uint16_t v) {
    return FindBackward(s, len, v);
}
