// 512-bit set-membership predicates for the scans of scan512.h (one bit per member
// element): the nibble-lookup test for byte sets, permutation lookups for unit sets of 5
// to 16 in long strings, replicated compares for the other small sets, and their
// negation (for trims). WithMembers64 builds the predicate a set gets and hands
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

// Each of N elements replicated into its own vector. Up to four are compared in turn;
// more are combined as the smallest of the lane differences (x ^ element), zero exactly
// in the member lanes, which keeps the work off the mask compares.
template <typename T, int N>
struct ReplicatedMembers64 {
    __m512i rep[N];
    uint64_t operator()(__m512i x) const {
        if (N <= kExactReplicated) {
            uint64_t any = EqualBits64(x, rep[0], T());
            for (int k = 1; k < N; ++k) any |= EqualBits64(x, rep[k], T());
            return any;
        }
        static_assert(N <= kExactReplicated || N % 2 == 0, "larger tests come in pairs");
        __m512i even = _mm512_xor_si512(x, rep[0]), odd = _mm512_xor_si512(x, rep[1]);
        for (int k = 2; k + 1 < N; k += 2) {
            even = Smaller(even, _mm512_xor_si512(x, rep[k]), T());
            odd = Smaller(odd, _mm512_xor_si512(x, rep[k + 1]), T());
        }
        return ZeroBits(Smaller(even, odd, T()), T());
    }
    static __m512i Smaller(__m512i a, __m512i b, uint8_t) { return _mm512_min_epu8(a, b); }
    static __m512i Smaller(__m512i a, __m512i b, uint16_t) { return _mm512_min_epu16(a, b); }
    static uint64_t ZeroBits(__m512i v, uint8_t) { return _mm512_testn_epi8_mask(v, v); }
    static uint64_t ZeroBits(__m512i v, uint16_t) {
        return WideMask(_mm512_testn_epi16_mask(v, v));
    }
};

// Unit sets by the lookup tables of members.h: per table one permutation (which reads
// only the low five bits of each index lane) and one compare.
template <int kTables>
struct UnitTableMembers64 {
    __m512i table[kTables];
    uint64_t operator()(__m512i x) const {
        uint64_t any = 0;
        for (int t = 0; t < kTables; ++t) {
            const __m512i index =
                kUnitTableShift[t] == 0 ? x : _mm512_srli_epi16(x, kUnitTableShift[t]);
            any |= WideMask(_mm512_cmpeq_epi16_mask(_mm512_permutexvar_epi16(index, table[t]), x));
        }
        return any;
    }
};

template <int kTables, typename Use>
static inline auto UseUnitTables64(const UnitTables& tables, Use use) {
    UnitTableMembers64<kTables> members;
    for (int t = 0; t < kTables; ++t) members.table[t] = _mm512_loadu_si512(tables.slot[t]);
    return use(members);
}

// The elements that are not members (one bit per element of T).
template <typename T, typename Members>
struct NotMembers64 {
    const Members& members;  // a reference: the replicated sets are large to copy
    uint64_t operator()(__m512i x) const { return ~members(x) & LowBits64(64 / sizeof(T)); }
};

// Calls use(predicate) with the membership test of set[0, setLen) for a string of
// `bytes` bytes: the unit tables pay for their setup (stores that the table loads
// cannot forward from) only on longer strings.
constexpr int32_t kUnitTablesFromBytes = 512;
template <typename T, typename Use>
static inline auto WithMembers64(const T* set, int32_t setLen, int32_t bytes, Use use) {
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
    } else {
        UnitTables tables;
        if (setLen > kExactReplicated && bytes >= kUnitTablesFromBytes &&
            MakeUnitTables(set, setLen, tables)) {
            switch (tables.count) {
                case 1:
                    return UseUnitTables64<1>(tables, use);
                case 2:
                    return UseUnitTables64<2>(tables, use);
                case 3:
                    return UseUnitTables64<3>(tables, use);
                default:
                    return UseUnitTables64<4>(tables, use);
            }
        }
    }
    return WithReplicatedCount<T>(setLen, [&](auto count) {
        constexpr int N = decltype(count)::kValue;
        ReplicatedMembers64<T, N> members;
        // Every slot filled (repeating the last element), so that none is read unset;
        // unrolled, with exact counts indexing the set directly, so that the vectors
        // stay in registers.
#pragma GCC unroll 16
        for (int k = 0; k < N; ++k)
            members.rep[k] =
                Splat64(ElementAt(set, N <= kExactReplicated || k < setLen ? k : setLen - 1));
        return use(members);
    });
}
