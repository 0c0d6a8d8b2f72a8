// AVX2 set search. Byte sets of more than kReplicatedBytes: a membership test by two
// nibble lookups (below); smaller byte sets and unit sets of up to kWideUnitSet units:
// replicated compares. All run the 256-bit scan of the vector layer. Interface in set_search.h;
// tested by tests/charset/set_search_test.cpp on every tier.
#include "frame/vector/elements.h"
#include "frame/vector/scan256.h"
#include "strings/charset/set_search.h"

namespace {

// Byte membership: for each low nibble, `low` holds one bit per high nibble 0..7 whose
// byte is in the set and `high` the same for high nibbles 8..15. A byte x is a member
// when the table of its top bit, looked up by its low nibble, has the bit of its high
// nibble's low three bits set.
struct ByteMembers {
    __m256i low, high, bits;
    __m256i operator()(__m256i x) const {
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        __m256i lo = _mm256_and_si256(x, nibble);
        __m256i row =
            _mm256_blendv_epi8(_mm256_shuffle_epi8(low, lo), _mm256_shuffle_epi8(high, lo), x);
        __m256i hi = _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble);
        __m256i bit = _mm256_shuffle_epi8(bits, hi);
        return _mm256_cmpeq_epi8(_mm256_and_si256(row, bit), bit);
    }
};

ByteMembers MakeByteMembers(const uint8_t* set, int32_t setLen) {
    ByteSetRows rows = MakeByteSetRows(set, setLen);
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.low));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.high));
    const __m128i bits = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    return {_mm256_broadcastsi128_si256(low), _mm256_broadcastsi128_si256(high),
            _mm256_broadcastsi128_si256(bits)};
}

// Small sets (bytes: up to kReplicatedBytes, units: up to kWideUnitSet): each element
// replicated into its own vector, compared in turn.
template <typename T>
struct ReplicatedMembers {
    __m256i rep[kWideUnitSet];
    int32_t count;
    __m256i operator()(__m256i x) const {
        __m256i any = Equal32(x, rep[0], T());
        for (int32_t k = 1; k < count; ++k) any = _mm256_or_si256(any, Equal32(x, rep[k], T()));
        return any;
    }
};

}  // namespace

template <typename T, bool Forward>
int32_t FindAnyAvx2(const T* str, int32_t len, const T* set, int32_t setLen) {
    if constexpr (sizeof(T) == 1) {
        if (setLen > kReplicatedBytes) {
            const ByteMembers members = MakeByteMembers(set, setLen);
            return Forward ? ScanForward32(str, len, members) : ScanBackward32(str, len, members);
        }
    }
    ReplicatedMembers<T> members;
    members.count = setLen;
    for (int32_t k = 0; k < setLen; ++k) members.rep[k] = Splat32(ElementAt(set, k));
    return Forward ? ScanForward32(str, len, members) : ScanBackward32(str, len, members);
}

template int32_t FindAnyAvx2<uint8_t, true>(const uint8_t*, int32_t, const uint8_t*, int32_t);
template int32_t FindAnyAvx2<uint8_t, false>(const uint8_t*, int32_t, const uint8_t*, int32_t);
template int32_t FindAnyAvx2<uint16_t, true>(const uint16_t*, int32_t, const uint16_t*, int32_t);
template int32_t FindAnyAvx2<uint16_t, false>(const uint16_t*, int32_t, const uint16_t*, int32_t);
