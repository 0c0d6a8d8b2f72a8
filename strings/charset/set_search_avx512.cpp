// AVX-512 set search: the nibble-lookup membership test of set_search_avx2.cpp for byte
// sets of more than kReplicatedBytes and replicated compares for smaller ones and for
// small sets of 16-bit units, on the 512-bit scan of the
// vector layer. Interface in set_search.h; tested by tests/charset/set_search_test.cpp on
// every tier.
#include "frame/vector/elements.h"
#include "frame/vector/scan512.h"
#include "strings/charset/set_search.h"

namespace {

struct ByteMembers {
    __m512i low, high, bits;
    uint64_t operator()(__m512i x) const {
        const __m512i nibble = _mm512_set1_epi8(0x0F);
        __m512i lo = _mm512_and_si512(x, nibble);
        __m512i row = _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), _mm512_shuffle_epi8(low, lo),
                                             _mm512_shuffle_epi8(high, lo));
        __m512i hi = _mm512_and_si512(_mm512_srli_epi16(x, 4), nibble);
        return _mm512_test_epi8_mask(row, _mm512_shuffle_epi8(bits, hi));
    }
};

ByteMembers MakeByteMembers(const uint8_t* set, int32_t setLen) {
    ByteSetRows rows = MakeByteSetRows(set, setLen);
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.low));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.high));
    const __m128i bits = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    return {_mm512_maskz_broadcast_i32x4(0xFFFF, low), _mm512_maskz_broadcast_i32x4(0xFFFF, high),
            _mm512_maskz_broadcast_i32x4(0xFFFF, bits)};
}

template <typename T>
struct ReplicatedMembers {
    __m512i rep[kWideUnitSet];
    int32_t count;
    uint64_t operator()(__m512i x) const {
        uint64_t any = 0;
        for (int32_t k = 0; k < count; ++k) any |= EqualBits64(x, rep[k], T());
        return any;
    }
};

}  // namespace

template <typename T, bool Forward>
int32_t FindAnyAvx512(const T* str, int32_t len, const T* set, int32_t setLen) {
    if constexpr (sizeof(T) == 1) {
        if (setLen > kReplicatedBytes) {
            const ByteMembers members = MakeByteMembers(set, setLen);
            return Forward ? ScanForward64(str, len, members) : ScanBackward64(str, len, members);
        }
    }
    ReplicatedMembers<T> members;
    members.count = setLen;
    for (int32_t k = 0; k < setLen; ++k) members.rep[k] = Splat64(ElementAt(set, k));
    return Forward ? ScanForward64(str, len, members) : ScanBackward64(str, len, members);
}

template int32_t FindAnyAvx512<uint8_t, true>(const uint8_t*, int32_t, const uint8_t*, int32_t);
template int32_t FindAnyAvx512<uint8_t, false>(const uint8_t*, int32_t, const uint8_t*, int32_t);
template int32_t FindAnyAvx512<uint16_t, true>(const uint16_t*, int32_t, const uint16_t*, int32_t);
template int32_t FindAnyAvx512<uint16_t, false>(const uint16_t*, int32_t, const uint16_t*, int32_t);
