// 512-bit set-membership predicates for the scans of scan512.h (one bit per member
// element): the nibble-lookup test for byte sets, replicated compares for small sets,
// and their negation (for trims). WithMembers64 builds the predicate a set gets and hands
// it to a function. Internal linkage (see lanes128.h); covered by the set search and set
// trim tier tests.
#pragma once

#include "frame/vector/elements.h"
#include "frame/vector/lanes512.h"
#include "frame/vector/members.h"

struct ByteMembers64 {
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

// Each of N elements replicated into its own vector, compared in turn.
template <typename T, int N>
struct ReplicatedMembers64 {
    __m512i rep[N];
    uint64_t operator()(__m512i x) const {
        uint64_t even = EqualBits64(x, rep[0], T());
        if (N == 1) return even;
        uint64_t odd = EqualBits64(x, rep[1], T());
        for (int k = 2; k + 1 < N; k += 2) {
            even |= EqualBits64(x, rep[k], T());
            odd |= EqualBits64(x, rep[k + 1], T());
        }
        if (N % 2) even |= EqualBits64(x, rep[N - 1], T());
        return even | odd;
    }
};

// The elements that are not members (one bit per element of T).
template <typename T, typename Members>
struct NotMembers64 {
    const Members& members;  // a reference: the replicated sets are large to copy
    uint64_t operator()(__m512i x) const { return ~members(x) & LowBits64(64 / sizeof(T)); }
};

template <typename T, typename Use>
static inline auto WithMembers64(const T* set, int32_t setLen, Use use) {
    if constexpr (sizeof(T) == 1) {
        if (setLen > kReplicatedBytes) {
            const ByteSetRows rows = MakeByteSetRows(set, setLen);
            const __m128i bits =
                _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
            // The masked broadcast form: the plain one trips a spurious GCC warning.
            const ByteMembers64 members{
                _mm512_maskz_broadcast_i32x4(
                    0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.low))),
                _mm512_maskz_broadcast_i32x4(
                    0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.high))),
                _mm512_maskz_broadcast_i32x4(0xFFFF, bits)};
            return use(members);
        }
    }
    return WithReplicatedCount<T>(setLen, [&](auto count) {
        constexpr int N = decltype(count)::kValue;
        ReplicatedMembers64<T, N> members;
        // Every slot filled (repeating the last element), so that none is read unset;
        // exact counts index the set directly, so the vectors stay in registers.
        for (int k = 0; k < N; ++k)
            members.rep[k] =
                Splat64(ElementAt(set, N <= kExactReplicated || k < setLen ? k : setLen - 1));
        return use(members);
    });
}
