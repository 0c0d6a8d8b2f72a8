// The 256-bit scan shared by the AVX2 search kernels: a predicate marks the matching
// lanes of a loaded vector (all-ones lanes), and the scans find the first or the last
// marked element of a string of at least 32 bytes. Forwards: one unaligned 32-byte step,
// 128-byte blocks from the next 32-byte boundary, 32-byte steps, and a last step that
// overlaps bytes already scanned instead of reading past the end; backwards the mirror
// image. Internal linkage (see lanes128.h). Covered by the tier tests of each family.
#pragma once

#include "frame/vector/lanes256.h"

// The first 32-byte boundary after b, or b + 32 when b is not on an element boundary
// (16-bit strings at odd addresses take unaligned loads throughout).
template <typename T>
static inline const uint8_t* AlignedAfter32(const uint8_t* b) {
    if (uintptr_t(b) % sizeof(T) != 0) return b + 32;
    return reinterpret_cast<const uint8_t*>((uintptr_t(b) + 32) & ~uintptr_t(31));
}

// Lowest element of the len elements at s (len * sizeof(T) >= 32) marked by
// marks(__m256i), or -1.
template <typename T, typename Marks>
__attribute__((always_inline)) static inline int32_t ScanForward32(const T* s, int32_t len,
                                                                   const Marks& marks) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(s);
    const uint8_t* end = b + size_t(len) * sizeof(T);
    const ptrdiff_t size = sizeof(T);
    uint32_t m = Bits32(marks(Load32(b)));
    if (m != 0) return int32_t(__builtin_ctz(m) / size);
    const uint8_t* p = AlignedAfter32<T>(b);
    for (; end - p >= 128; p += 128) {
        int32_t at = FirstOfFour32(marks(Load32(p)), marks(Load32(p + 32)), marks(Load32(p + 64)),
                                   marks(Load32(p + 96)));
        if (at >= 0) return int32_t((p - b + at) / size);
    }
    for (; end - p >= 32; p += 32) {
        m = Bits32(marks(Load32(p)));
        if (m != 0) return int32_t((p - b + __builtin_ctz(m)) / size);
    }
    if (p < end) {
        // The last 32 bytes; those before p were scanned already.
        const uint8_t* q = end - 32;
        m = Bits32(marks(Load32(q))) & (~0u << (p - q));
        if (m != 0) return int32_t((q - b + __builtin_ctz(m)) / size);
    }
    return -1;
}

// Highest marked element, or -1; the same contract.
template <typename T, typename Marks>
__attribute__((always_inline)) static inline int32_t ScanBackward32(const T* s, int32_t len,
                                                                    const Marks& marks) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(s);
    const uint8_t* end = b + size_t(len) * sizeof(T);
    const ptrdiff_t size = sizeof(T);
    uint32_t m = Bits32(marks(Load32(end - 32)));
    if (m != 0) return int32_t((end - 32 - b + 31 - __builtin_clz(m)) / size);
    // Down to the 32-byte boundary inside the step just taken.
    const uint8_t* e = end - 32;
    if (uintptr_t(b) % sizeof(T) == 0)
        e = reinterpret_cast<const uint8_t*>((uintptr_t(end) - 1) & ~uintptr_t(31));
    for (; e - b >= 128; e -= 128) {
        const uint8_t* q = e - 128;
        int32_t at = LastOfFour32(marks(Load32(q)), marks(Load32(q + 32)), marks(Load32(q + 64)),
                                  marks(Load32(q + 96)));
        if (at >= 0) return int32_t((q - b + at) / size);
    }
    for (; e - b >= 32; e -= 32) {
        m = Bits32(marks(Load32(e - 32)));
        if (m != 0) return int32_t((e - 32 - b + 31 - __builtin_clz(m)) / size);
    }
    if (e > b) {
        // The first 32 bytes; those from e on were scanned already.
        m = Bits32(marks(Load32(b))) & ((1u << (e - b)) - 1);
        if (m != 0) return int32_t((31 - __builtin_clz(m)) / size);
    }
    return -1;
}
