// What the prepared literal scans share across tiers (search_literals.cpp and its AVX2
// kernel, search_literals_avx2.cpp): the candidate check and the block loop, written once
// over a lane type that each tier's file defines for its vectors. Tested by
// tests/regexp/find_literals_test.cpp on every tier.
#pragma once

#include <immintrin.h>
#include <stdint.h>

#include "regexp/search_literals.h"

// Whether the literal of s occurs at p, with room >= s->length bytes readable from p.
// Internal linkage, so that each tier's file keeps its own copy.
static inline bool LiteralScanAt(const LiteralScan* s, const uint8_t* p, int32_t room) {
    const int32_t head = s->head;
    if (room >= 16) {
        // The head in one compare; lanes past the literal's length do not count.
        const __m128i v = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->fold)));
        const uint32_t same = uint32_t(_mm_movemask_epi8(
            _mm_cmpeq_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->want)))));
        if ((~same & ((1u << head) - 1)) != 0) return false;
    } else {
        for (int32_t j = 0; j < head; ++j)
            if ((p[j] | s->fold[j]) != s->want[j]) return false;
    }
    for (int32_t k = head; k < s->length; ++k) {
        const uint8_t b = s->bytes[k], c = p[k];
        if (c == b) continue;
        const uint8_t l = uint8_t(c | 0x20);
        if (!s->caseless || (c ^ b) != 0x20 || l < 'a' || l > 'z') return false;
    }
    return true;
}

// The first candidate in mask (bit k: position at + k) where the literal occurs, or -1.
static inline int32_t ConfirmScan(const LiteralScan* s, const uint8_t* src, int32_t len, int32_t at,
                                  uint64_t mask) {
    for (; mask; mask &= mask - 1) {
        const int32_t p = at + __builtin_ctzll(mask);
        if (LiteralScanAt(s, src + p, len - p)) return p;
    }
    return -1;
}

// The block loop over the n >= Lanes::kBytes start positions of [src, src + len): two
// blocks of Lanes::kBytes positions per step, then one, then a last block that overlaps
// the one before. Lanes gives Vec, kBytes, Splat(byte), Load(p), Or, And, Equal and
// Bits (one bit per byte); kFold: an anchor is a caseless letter, compared with bit 5 set.
template <typename Lanes, bool kFold>
static inline int32_t ScanAnchorBlocks(const LiteralScan* s, const uint8_t* src, int32_t len) {
    using Vec = typename Lanes::Vec;
    constexpr int32_t kBytes = Lanes::kBytes;
    const int32_t n = len - s->length + 1;
    const Vec want1 = Lanes::Splat(s->want1), want2 = Lanes::Splat(s->want2);
    const Vec fold1 = Lanes::Splat(s->fold1), fold2 = Lanes::Splat(s->fold2);
    const uint8_t* a1 = src + s->at1;
    const uint8_t* a2 = src + s->at2;
    // Bit k: both anchors sit at start position at + k. A block at i reads
    // [i + at, i + at + kBytes), inside the subject while i + kBytes <= n.
    auto mask = [&](int32_t at) -> uint64_t {
        Vec a = Lanes::Load(a1 + at), b = Lanes::Load(a2 + at);
        if (kFold) {
            a = Lanes::Or(a, fold1);
            b = Lanes::Or(b, fold2);
        }
        return Lanes::Bits(Lanes::And(Lanes::Equal(a, want1), Lanes::Equal(b, want2)));
    };
    int32_t i = 0, r;
    for (; i + 2 * kBytes <= n; i += 2 * kBytes) {
        const uint64_t m = mask(i) | (mask(i + kBytes) << kBytes);
        if (m && (r = ConfirmScan(s, src, len, i, m)) >= 0) return r;
    }
    if (i + kBytes <= n) {
        const uint64_t m = mask(i);
        if (m && (r = ConfirmScan(s, src, len, i, m)) >= 0) return r;
        i += kBytes;
    }
    if (i < n) {
        const int32_t at = n - kBytes;
        const uint64_t m = mask(at) & (~uint64_t(0) << (i - at));
        if (m) return ConfirmScan(s, src, len, at, m);
    }
    return -1;
}
