// The 256-bit scan shared by the AVX2 search kernels: a predicate marks the matching
// lanes of a loaded vector (all-ones lanes), and the scans find the first or the last
// marked element of a string of at least 32 bytes. Up to 256 bytes they are two, four or
// eight vectors from both ends under one test; longer strings forwards: one unaligned 32-byte step,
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

// 65 to 256 bytes [b, e) from both ends under one test: the first and the last 64 bytes
// and, above 128 bytes, the 64 after the first and the 64 before the last, as pairs of
// 32-byte marks, into m[0..3] (the pairs at b, b + 64, e - 128, e - 64; zero for the
// middle two up to 128 bytes). False when nothing is marked.
template <typename Marks>
__attribute__((always_inline)) static inline bool MarksOfEnds32(const uint8_t* b, const uint8_t* e,
                                                                const Marks& marks, uint64_t m[4]) {
    auto pair = [](__m256i lo, __m256i hi) {
        return uint64_t(Bits32(lo)) | (uint64_t(Bits32(hi)) << 32);
    };
    const __m256i c0 = marks(Load32(b)), c1 = marks(Load32(b + 32));
    const __m256i c6 = marks(Load32(e - 64)), c7 = marks(Load32(e - 32));
    __m256i any = _mm256_or_si256(_mm256_or_si256(c0, c1), _mm256_or_si256(c6, c7));
    m[1] = m[2] = 0;
    if (e - b > 128) {
        const __m256i c2 = marks(Load32(b + 64)), c3 = marks(Load32(b + 96));
        const __m256i c4 = marks(Load32(e - 128)), c5 = marks(Load32(e - 96));
        const __m256i mid = _mm256_or_si256(_mm256_or_si256(c2, c3), _mm256_or_si256(c4, c5));
        if (_mm256_testz_si256(_mm256_or_si256(any, mid), _mm256_or_si256(any, mid))) return false;
        m[1] = pair(c2, c3);
        m[2] = pair(c4, c5);
    } else if (_mm256_testz_si256(any, any)) {
        return false;
    }
    m[0] = pair(c0, c1);
    m[3] = pair(c6, c7);
    return true;
}

// Lowest element of the len elements at s (len * sizeof(T) >= 32) marked by
// marks(__m256i), or -1.
template <typename T, typename Marks>
__attribute__((always_inline)) static inline int32_t ScanForward32(const T* s, int32_t len,
                                                                   const Marks& marks) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(s);
    const uint8_t* end = b + size_t(len) * sizeof(T);
    const ptrdiff_t size = sizeof(T);
    if (end - b <= 64) {
        // The first and the last 32 bytes, overlapping unless there are 64.
        const uint64_t m =
            uint64_t(Bits32(marks(Load32(b)))) | (uint64_t(Bits32(marks(Load32(end - 32)))) << 32);
        if (m == 0) return -1;
        if (uint32_t(m) != 0) return int32_t(__builtin_ctz(uint32_t(m)) / size);
        return int32_t((end - 32 - b + __builtin_ctzll(m >> 32)) / size);
    }
    if (end - b <= 256) {
        // A hit where two vectors overlap is found in the earlier one first.
        uint64_t e[4];
        if (!MarksOfEnds32(b, end, marks, e)) return -1;
        if (e[0]) return int32_t(__builtin_ctzll(e[0]) / size);
        if (e[1]) return int32_t((64 + __builtin_ctzll(e[1])) / size);
        if (e[2]) return int32_t((end - 128 - b + __builtin_ctzll(e[2])) / size);
        return int32_t((end - 64 - b + __builtin_ctzll(e[3])) / size);
    }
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
    if (end - b <= 64) {
        const uint64_t m =
            uint64_t(Bits32(marks(Load32(b)))) | (uint64_t(Bits32(marks(Load32(end - 32)))) << 32);
        if (m == 0) return -1;
        if ((m >> 32) != 0) return int32_t((end - b - 1 - __builtin_clzll(m)) / size);
        return int32_t((31 - __builtin_clz(uint32_t(m))) / size);
    }
    if (end - b <= 256) {
        // The mirror image of the forward scan's: the later vector first.
        uint64_t e[4];
        if (!MarksOfEnds32(b, end, marks, e)) return -1;
        if (e[3]) return int32_t((end - 64 - b + 63 - __builtin_clzll(e[3])) / size);
        if (e[2]) return int32_t((end - 128 - b + 63 - __builtin_clzll(e[2])) / size);
        if (e[1]) return int32_t((64 + 63 - __builtin_clzll(e[1])) / size);
        return int32_t((63 - __builtin_clzll(e[0])) / size);
    }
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
