// Copy of the kept run for the set trims: aligned vector stores, loads matched to the
// source's alignment. Interface: CopyKeptRun in trim_set.h; tested through the trims in
// tests/trim/trim_set_test.cpp.
#include <immintrin.h>
#include <string.h>

#include "strings/trim/trim_set.h"

namespace {

// Source on a 16-byte boundary.
struct AlignedLoad {
    static __m128i Load(const uint8_t* p) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    }
};
// Source on an 8-byte boundary: two 8-byte loads.
struct HalvesLoad {
    static __m128i Load(const uint8_t* p) {
        uint64_t lo, hi;
        memcpy(&lo, p, 8);
        memcpy(&hi, p + 8, 8);
        return _mm_set_epi64x(int64_t(hi), int64_t(lo));
    }
};
// Source on a 4-byte boundary: four 4-byte loads.
struct WordsLoad {
    static __m128i Load(const uint8_t* p) {
        uint32_t w[4];
        memcpy(w, p, 16);
        return _mm_set_epi32(int(w[3]), int(w[2]), int(w[1]), int(w[0]));
    }
};
// Any other source address.
struct UnalignedLoad {
    static __m128i Load(const uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
};

// dst on a 16-byte boundary; returns the bytes left (< 16).
template <typename Loads>
size_t CopyAlignedBlocks(const uint8_t*& s, uint8_t*& d, size_t bytes) {
    for (; bytes >= 48; bytes -= 48, s += 48, d += 48) {
        __m128i a = Loads::Load(s), b = Loads::Load(s + 16), c = Loads::Load(s + 32);
        _mm_store_si128(reinterpret_cast<__m128i*>(d), a);
        _mm_store_si128(reinterpret_cast<__m128i*>(d + 16), b);
        _mm_store_si128(reinterpret_cast<__m128i*>(d + 32), c);
    }
    for (; bytes >= 16; bytes -= 16, s += 16, d += 16)
        _mm_store_si128(reinterpret_cast<__m128i*>(d), Loads::Load(s));
    return bytes;
}

}  // namespace

template <typename T>
void CopyKeptRun(const T* src, T* dst, int32_t count) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
    uint8_t* d = reinterpret_cast<uint8_t*>(dst);
    size_t bytes = size_t(count) * sizeof(T);
    if (count >= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
        size_t step = 16 - (reinterpret_cast<uintptr_t>(d) & 15);
        s += step;
        d += step;
        bytes -= step;
        uintptr_t misalign = reinterpret_cast<uintptr_t>(s) & 15;
        if (misalign == 0)
            bytes = CopyAlignedBlocks<AlignedLoad>(s, d, bytes);
        else if (misalign == 8)
            bytes = CopyAlignedBlocks<HalvesLoad>(s, d, bytes);
        else if ((misalign & 3) == 0)
            bytes = CopyAlignedBlocks<WordsLoad>(s, d, bytes);
        else
            bytes = CopyAlignedBlocks<UnalignedLoad>(s, d, bytes);
    }
    // Single elements; a 16-bit run whose destination started on an odd address ends
    // with one byte.
    for (; bytes >= sizeof(T); bytes -= sizeof(T), s += sizeof(T), d += sizeof(T))
        memcpy(d, s, sizeof(T));
    if (bytes) *d = *s;
}

template void CopyKeptRun<uint8_t>(const uint8_t*, uint8_t*, int32_t);
template void CopyKeptRun<uint16_t>(const uint16_t*, uint16_t*, int32_t);
