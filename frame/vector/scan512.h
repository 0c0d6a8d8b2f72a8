// The 512-bit scan shared by the AVX-512 search kernels: a predicate gives one bit per
// matching element of a loaded vector, and the scans find the first or the last matching
// element of a string. 32 to 64 bytes are one vector of both ends, up to 256 bytes two
// or four vectors from both ends under one test; longer strings take 256-byte blocks
// from the first 64-byte boundary, 64-byte steps and a last step that overlaps elements
// already scanned; only strings under 32 bytes take a masked load
// (masked-off lanes are zero and their bits are dropped). No byte outside the string is
// accessed. Internal linkage (see lanes128.h). Covered by the tier tests of each family.
#pragma once

#include "frame/vector/lanes256.h"
#include "frame/vector/lanes512.h"

// 32 to 64 bytes at b as one vector without a masked load (which costs more than two
// plain ones on some processors): the first 32 bytes in the low half, the last 32 in the
// high half, overlapping the low half unless there are 64.
static inline __m512i LoadEnds64(const uint8_t* b, size_t bytes) {
    // The masked form: the plain one trips a spurious GCC warning.
    return _mm512_maskz_inserti64x4(0xFF, _mm512_castsi256_si512(Load32(b)), Load32(b + bytes - 32),
                                    1);
}

// 65 to 256 bytes [b, e): the marks of the first and the last vector and, above 128
// bytes, of the second and the one before the last (zero otherwise), into m[0..3]; false
// when none is marked.
template <typename Marks>
static inline bool MarksOfEnds(const uint8_t* b, const uint8_t* e, const Marks& marks,
                               uint64_t m[4]) {
    const bool four = e - b > 128;
    m[0] = marks(Load64(b));
    m[1] = four ? marks(Load64(b + 64)) : 0;
    m[2] = four ? marks(Load64(e - 128)) : 0;
    m[3] = marks(Load64(e - 64));
    return (m[0] | m[1] | m[2] | m[3]) != 0;
}

// Lowest element of the len elements at s marked by marks(__m512i), or -1.
template <typename T, typename Marks>
__attribute__((always_inline)) static inline int32_t ScanForward64(const T* s, int32_t len,
                                                                   const Marks& marks) {
    constexpr ptrdiff_t kSize = sizeof(T), kPer = 64 / kSize;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(s);
    const uint8_t* end = b + size_t(len) * kSize;
    const uint8_t* p = b;
    if (end - b >= 32 && end - b <= 64) {
        // Low half: elements from 0; high half: from the last 32 bytes' first element.
        const uint64_t m = marks(LoadEnds64(b, size_t(end - b)));
        const uint64_t lo = m & LowBits64(kPer / 2), hi = m >> (kPer / 2);
        if (lo != 0) return __builtin_ctzll(lo);
        if (hi != 0) return int32_t((end - 32 - b) / kSize) + __builtin_ctzll(hi);
        return -1;
    }
    if (end - b > 64 && end - b <= 256) {
        // A hit where two vectors overlap is found in the earlier one first.
        uint64_t m[4];
        if (!MarksOfEnds(b, end, marks, m)) return -1;
        if (m[0]) return __builtin_ctzll(m[0]);
        if (m[1]) return int32_t(kPer + __builtin_ctzll(m[1]));
        if (m[2]) return int32_t((end - 128 - b) / kSize) + __builtin_ctzll(m[2]);
        return int32_t((end - 64 - b) / kSize) + __builtin_ctzll(m[3]);
    }
    if (end - b > 64) {
        uint64_t m = marks(Load64(b));
        if (m != 0) return __builtin_ctzll(m);
        p = b + 64;
        if (uintptr_t(b) % kSize == 0)
            p = reinterpret_cast<const uint8_t*>((uintptr_t(b) + 64) & ~uintptr_t(63));
        for (; end - p >= 256; p += 256) {
            uint64_t m0 = marks(Load64(p)), m1 = marks(Load64(p + 64));
            uint64_t m2 = marks(Load64(p + 128)), m3 = marks(Load64(p + 192));
            if (__builtin_expect((m0 | m1 | m2 | m3) == 0, 1)) continue;
            const int32_t at = int32_t((p - b) / kSize);
            if (m0) return at + __builtin_ctzll(m0);
            if (m1) return at + kPer + __builtin_ctzll(m1);
            if (m2) return at + 2 * kPer + __builtin_ctzll(m2);
            return at + 3 * kPer + __builtin_ctzll(m3);
        }
        for (; end - p >= 64; p += 64) {
            m = marks(Load64(p));
            if (m != 0) return int32_t((p - b) / kSize) + __builtin_ctzll(m);
        }
        if (p < end) {
            // The last 64 bytes; those before p were scanned already.
            const uint8_t* q = end - 64;
            m = marks(Load64(q)) & ~LowBits64(uint32_t((p - q) / kSize));
            if (m != 0) return int32_t((q - b) / kSize) + __builtin_ctzll(m);
        }
        return -1;
    }
    const uint32_t rest = uint32_t(end - p);
    uint64_t m = marks(LoadFirst64(p, rest)) & LowBits64(rest / kSize);
    if (m != 0) return int32_t((p - b) / kSize) + __builtin_ctzll(m);
    return -1;
}

// Highest marked element, or -1.
template <typename T, typename Marks>
__attribute__((always_inline)) static inline int32_t ScanBackward64(const T* s, int32_t len,
                                                                    const Marks& marks) {
    constexpr ptrdiff_t kSize = sizeof(T), kPer = 64 / kSize;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(s);
    const uint8_t* e = b + size_t(len) * kSize;
    if (e - b >= 32 && e - b <= 64) {
        const uint64_t m = marks(LoadEnds64(b, size_t(e - b)));
        const uint64_t lo = m & LowBits64(kPer / 2), hi = m >> (kPer / 2);
        if (hi != 0) return int32_t((e - 32 - b) / kSize) + 63 - __builtin_clzll(hi);
        if (lo != 0) return 63 - __builtin_clzll(lo);
        return -1;
    }
    if (e - b > 64 && e - b <= 256) {
        // The mirror image of the forward scan's: the later vector first.
        uint64_t m[4];
        if (!MarksOfEnds(b, e, marks, m)) return -1;
        if (m[3]) return int32_t((e - 64 - b) / kSize) + 63 - __builtin_clzll(m[3]);
        if (m[2]) return int32_t((e - 128 - b) / kSize) + 63 - __builtin_clzll(m[2]);
        if (m[1]) return int32_t(kPer + 63 - __builtin_clzll(m[1]));
        return 63 - __builtin_clzll(m[0]);
    }
    if (e - b > 64) {
        uint64_t m = marks(Load64(e - 64));
        if (m != 0) return int32_t((e - 64 - b) / kSize) + 63 - __builtin_clzll(m);
        const uint8_t* top = e;
        e -= 64;
        if (uintptr_t(b) % kSize == 0)
            e = reinterpret_cast<const uint8_t*>((uintptr_t(top) - 1) & ~uintptr_t(63));
        for (; e - b >= 256; e -= 256) {
            const uint8_t* q = e - 256;
            uint64_t m0 = marks(Load64(q)), m1 = marks(Load64(q + 64));
            uint64_t m2 = marks(Load64(q + 128)), m3 = marks(Load64(q + 192));
            if (__builtin_expect((m0 | m1 | m2 | m3) == 0, 1)) continue;
            const int32_t at = int32_t((q - b) / kSize);
            if (m3) return at + 3 * kPer + 63 - __builtin_clzll(m3);
            if (m2) return at + 2 * kPer + 63 - __builtin_clzll(m2);
            if (m1) return at + kPer + 63 - __builtin_clzll(m1);
            return at + 63 - __builtin_clzll(m0);
        }
        for (; e - b >= 64; e -= 64) {
            m = marks(Load64(e - 64));
            if (m != 0) return int32_t((e - 64 - b) / kSize) + 63 - __builtin_clzll(m);
        }
        // The first 64 bytes; those from e on were scanned already.
        m = marks(Load64(b)) & LowBits64(uint32_t((e - b) / kSize));
        return m != 0 ? 63 - __builtin_clzll(m) : -1;
    }
    const uint32_t rest = uint32_t(e - b);
    uint64_t m = marks(LoadFirst64(b, rest)) & LowBits64(rest / kSize);
    if (m != 0) return 63 - __builtin_clzll(m);
    return -1;
}
