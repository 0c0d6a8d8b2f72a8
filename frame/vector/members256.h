// 256-bit set-membership predicates for the scans of scan256.h: the nibble-lookup test
// for byte sets, replicated compares for small sets, and their negation (for trims).
// WithMembers32 builds the predicate a set gets and hands it to a function. Internal
// linkage (see lanes128.h); covered by the set search and set trim tier tests.
#pragma once

#include "frame/vector/elements.h"
#include "frame/vector/lanes256.h"
#include "frame/vector/members.h"

// Byte membership: for each low nibble, `low` holds one bit per high nibble 0..7 whose
// byte is in the set and `high` the same for high nibbles 8..15. A byte x is a member
// when the row of its top bit, looked up by its low nibble, has the bit of its high
// nibble's low three bits set.
struct ByteMembers32 {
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

// Each of N elements replicated into its own vector; the compares are combined in two
// chains so that they overlap.
template <typename T, int N>
struct ReplicatedMembers32 {
    __m256i rep[N];
    __m256i operator()(__m256i x) const {
        __m256i even = Equal32(x, rep[0], T());
        if (N == 1) return even;
        __m256i odd = Equal32(x, rep[1], T());
        for (int k = 2; k + 1 < N; k += 2) {
            even = _mm256_or_si256(even, Equal32(x, rep[k], T()));
            odd = _mm256_or_si256(odd, Equal32(x, rep[k + 1], T()));
        }
        if (N % 2) even = _mm256_or_si256(even, Equal32(x, rep[N - 1], T()));
        return _mm256_or_si256(even, odd);
    }
};

// The lanes that are not members.
template <typename Members>
struct NotMembers32 {
    const Members& members;  // a reference: the replicated sets are large to copy
    __m256i operator()(__m256i x) const {
        return _mm256_xor_si256(members(x), _mm256_set1_epi8(-1));
    }
};

// Calls use(predicate) with the membership test of set[0, setLen): any byte set, unit
// sets of up to kReplicatedUnits elements.
template <typename T, typename Use>
static inline auto WithMembers32(const T* set, int32_t setLen, Use use) {
    if constexpr (sizeof(T) == 1) {
        if (setLen > kReplicatedBytes) {
            const ByteSetRows rows = MakeByteSetRows(set, setLen);
            const __m128i bits =
                _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
            const ByteMembers32 members{_mm256_broadcastsi128_si256(_mm_loadu_si128(
                                            reinterpret_cast<const __m128i*>(rows.low))),
                                        _mm256_broadcastsi128_si256(_mm_loadu_si128(
                                            reinterpret_cast<const __m128i*>(rows.high))),
                                        _mm256_broadcastsi128_si256(bits)};
            return use(members);
        }
    }
    return WithReplicatedCount<T>(setLen, [&](auto count) {
        constexpr int N = decltype(count)::kValue;
        ReplicatedMembers32<T, N> members;
        // Every slot filled (repeating the last element), so that none is read unset;
        // unrolled, with exact counts indexing the set directly, so that the vectors
        // stay in registers.
#pragma GCC unroll 16
        for (int k = 0; k < N; ++k)
            members.rep[k] =
                Splat32(ElementAt(set, N <= kExactReplicated || k < setLen ? k : setLen - 1));
        return use(members);
    });
}
