// The wide tiers' block routines over one vector width, shared by block_avx2.cpp and
// block_avx512.cpp: each defines a record V with the width W, the vector Type and its
// Load, Store, StoreAligned, Stream (non-temporal), Zero and the small-count move
// MoveUpTo(s, d, n) for n <= W, and includes this file; the tier's entries are
// CopyTierWide, MoveTierWide and ZeroTierWide. Every move loads a step's vectors before storing
// any, so forward steps are correct when the destination lies below the source and
// backward steps when it lies above. Internal linkage; tested by
// tests/frame/block_test.cpp on every tier.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frame/block_cache.h"
#include "frame/block_string.h"
#include "kvochw7.h"

// Up to this count the wide tiers copy, move and fill by head and tail vectors.
constexpr size_t kHeadTailBytes = 512;

// n <= 4 * W bytes: the head and the tail vectors (overlapping), all loaded first.
template <typename V>
static inline void MoveSmallWide(const uint8_t* s, uint8_t* d, size_t n) {
    constexpr size_t W = V::W;
    if (n <= W) {
        V::MoveUpTo(s, d, n);
    } else if (n <= 2 * W) {
        auto a = V::Load(s), b = V::Load(s + n - W);
        V::Store(d, a);
        V::Store(d + n - W, b);
    } else {
        auto a = V::Load(s), b = V::Load(s + W);
        auto c = V::Load(s + n - 2 * W), e = V::Load(s + n - W);
        V::Store(d, a);
        V::Store(d + W, b);
        V::Store(d + n - 2 * W, c);
        V::Store(d + n - W, e);
    }
}

// Four vectors held in registers between their loads and their stores.
template <typename V>
struct Four {
    typename V::Type a, b, c, e;
};
template <typename V>
static inline Four<V> Load4(const uint8_t* s) {
    constexpr size_t W = V::W;
    return Four<V>{V::Load(s), V::Load(s + W), V::Load(s + 2 * W), V::Load(s + 3 * W)};
}
template <typename V>
static inline void Store4(uint8_t* d, const Four<V>& v) {
    constexpr size_t W = V::W;
    V::Store(d, v.a);
    V::Store(d + W, v.b);
    V::Store(d + 2 * W, v.c);
    V::Store(d + 3 * W, v.e);
}

// W <= n <= kHeadTailBytes: the first and the last 1, 2, 4 or 8 vectors of the block
// (overlapping), every load before the first store, so that the move needs no direction
// test. Eight vectors a side only where 8 * W < kHeadTailBytes (32-byte vectors: sixteen
// registers, the whole register file).
template <typename V>
__attribute__((always_inline)) static inline void MoveHeadTailWide(const uint8_t* s, uint8_t* d,
                                                                   size_t n) {
    constexpr size_t W = V::W;
    if (n <= 4 * W) {
        const auto a = V::Load(s), b = V::Load(s + n - W);
        if (n <= 2 * W) {
            V::Store(d, a);
            V::Store(d + n - W, b);
            return;
        }
        const auto c = V::Load(s + W), e = V::Load(s + n - 2 * W);
        V::Store(d, a);
        V::Store(d + W, c);
        V::Store(d + n - 2 * W, e);
        V::Store(d + n - W, b);
        return;
    }
    if (8 * W >= kHeadTailBytes || n <= 8 * W) {
        const Four<V> head = Load4<V>(s), tail = Load4<V>(s + n - 4 * W);
        Store4<V>(d, head);
        Store4<V>(d + n - 4 * W, tail);
        return;
    }
    const Four<V> head = Load4<V>(s), head2 = Load4<V>(s + 4 * W);
    const Four<V> tail2 = Load4<V>(s + n - 8 * W), tail = Load4<V>(s + n - 4 * W);
    Store4<V>(d, head);
    Store4<V>(d + 4 * W, head2);
    Store4<V>(d + n - 8 * W, tail2);
    Store4<V>(d + n - 4 * W, tail);
}

// W <= n <= kHeadTailBytes: zeros over the first and the last 1, 2, 4 or 8 vectors.
template <typename V>
__attribute__((always_inline)) static inline void ZeroHeadTailWide(uint8_t* d, size_t n) {
    constexpr size_t W = V::W;
    const auto z = V::Zero();
    V::Store(d, z);
    V::Store(d + n - W, z);
    if (n <= 2 * W) return;
    V::Store(d + W, z);
    V::Store(d + n - 2 * W, z);
    if (n <= 4 * W) return;
    V::Store(d + 2 * W, z);
    V::Store(d + 3 * W, z);
    V::Store(d + n - 4 * W, z);
    V::Store(d + n - 3 * W, z);
    if (8 * W >= kHeadTailBytes || n <= 8 * W) return;
#pragma GCC unroll 4
    for (size_t k = 4 * W; k < 8 * W; k += W) {
        V::Store(d + k, z);
        V::Store(d + n - W - k, z);
    }
}

// Four vectors from s (any alignment) to d, which is on a W-byte boundary; all loaded
// before any is stored.
template <typename V>
static inline void MoveStep4Aligned(const uint8_t* s, uint8_t* d) {
    constexpr size_t W = V::W;
    auto a = V::Load(s), b = V::Load(s + W), c = V::Load(s + 2 * W), e = V::Load(s + 3 * W);
    V::StoreAligned(d, a);
    V::StoreAligned(d + W, b);
    V::StoreAligned(d + 2 * W, c);
    V::StoreAligned(d + 3 * W, e);
}

// Front to back; correct for d <= s or disjoint blocks: a step's stores end at or below
// the next step's source. Above four vectors the first and the last vector are loaded
// before anything is stored and written last, and the steps between store at W-byte
// boundaries (a store across a cache line costs two).
template <typename V>
static inline void MoveForwardWide(const uint8_t* s, uint8_t* d, size_t n) {
    constexpr size_t W = V::W, kStep = 4 * W;
    if (n <= kStep) {
        MoveSmallWide<V>(s, d, n);
        return;
    }
    const auto head = V::Load(s), tail = V::Load(s + n - W);
    size_t i = W - (reinterpret_cast<uintptr_t>(d) & (W - 1));
    for (; n - i > kStep; i += kStep) MoveStep4Aligned<V>(s + i, d + i);
    for (; n - i > W; i += W) V::StoreAligned(d + i, V::Load(s + i));
    V::Store(d + n - W, tail);
    V::Store(d, head);
}

// Back to front; correct for d >= s. The mirror image of MoveForwardWide: the steps
// store at W-byte boundaries from the end's boundary down.
template <typename V>
static inline void MoveBackwardWide(const uint8_t* s, uint8_t* d, size_t n) {
    constexpr size_t W = V::W, kStep = 4 * W;
    if (n <= kStep) {
        MoveSmallWide<V>(s, d, n);
        return;
    }
    const auto head = V::Load(s), tail = V::Load(s + n - W);
    size_t e = n - ((reinterpret_cast<uintptr_t>(d) + n) & (W - 1));
    for (; e > kStep + W; e -= kStep) MoveStep4Aligned<V>(s + e - kStep, d + e - kStep);
    for (; e > W; e -= W) V::StoreAligned(d + e - W, V::Load(s + e - W));
    V::Store(d + n - W, tail);
    V::Store(d, head);
}

// Forward copy with non-temporal stores, for blocks larger than the largest cache: the
// first bytes up to the destination's 64-byte boundary and the last few as ordinary
// moves, whole cache lines streamed between, then a store fence. Correct for d <= s or
// disjoint blocks; n > 8 * W.
template <typename V>
static inline void CopyStreamingWide(const uint8_t* s, uint8_t* d, size_t n) {
    constexpr size_t W = V::W, kStep = 4 * W;
    size_t i = 64 - (reinterpret_cast<uintptr_t>(d) & 63);
    MoveSmallWide<V>(s, d, i);
    for (; n - i >= kStep; i += kStep) {
        auto a = V::Load(s + i), b = V::Load(s + i + W);
        auto c = V::Load(s + i + 2 * W), e = V::Load(s + i + 3 * W);
        V::Stream(d + i, a);
        V::Stream(d + i + W, b);
        V::Stream(d + i + 2 * W, c);
        V::Stream(d + i + 3 * W, e);
    }
    MoveSmallWide<V>(s + i, d + i, n - i);
    _mm_sfence();
}

// Forward copy by repeated byte moves: on processors of this class faster than the
// vector steps once source and destination no longer fit the first-level cache.
static inline void CopyByStringMovesWide(const uint8_t* s, uint8_t* d, size_t n) {
    KVO_STRING_MOVE("movsb", s, d, n);
}

constexpr size_t kWideStringMoveBytes = 32768;

// streaming: the caller found the block larger than the largest cache.
template <typename V>
static inline void CopyRegionWide(const uint8_t* s, uint8_t* d, size_t n, bool streaming) {
    if (streaming)
        CopyStreamingWide<V>(s, d, n);
    else if (n >= kWideStringMoveBytes)
        CopyByStringMovesWide(s, d, n);
    else
        MoveForwardWide<V>(s, d, n);
}

// Blocks apart are copied (streaming as above). Overlapping blocks move by vectors, also
// forwards: repeated string moves slow down badly when the destination lies only a few
// bytes below the source, and streaming gains nothing where the source lines are read
// into the cache anyway.
template <typename V>
static inline void MoveRegionWide(const uint8_t* s, uint8_t* d, size_t n, bool streaming) {
    if (s == d) return;
    if (d + n <= s || d >= s + n)
        CopyRegionWide<V>(s, d, n, streaming);
    else if (d < s)
        MoveForwardWide<V>(s, d, n);
    else
        MoveBackwardWide<V>(s, d, n);
}

// From 1 MiB the repeated string store clears faster than vector stores on processors of
// this class.
constexpr size_t kWideStringStoreBytes = size_t(1) << 20;

// n > 4 * W: head and tail vectors, then aligned steps of four vectors; from 1 MiB
// repeated string stores.
template <typename V>
static inline void ZeroRegionWide(uint8_t* d, size_t n) {
    constexpr size_t W = V::W, kStep = 4 * W;
    if (n >= kWideStringStoreBytes) {
        KVO_STRING_STORE_BYTES(d, n, 0);
        return;
    }
    const auto z = V::Zero();
    V::Store(d, z);
    V::Store(d + n - W, z);
    uint8_t* p =
        reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(d) + W) & ~uintptr_t(W - 1));
    uint8_t* end = d + n;
    for (; end - p >= ptrdiff_t(kStep); p += kStep) {
        V::StoreAligned(p, z);
        V::StoreAligned(p + W, z);
        V::StoreAligned(p + 2 * W, z);
        V::StoreAligned(p + 3 * W, z);
    }
    for (; end - p >= ptrdiff_t(W); p += W) V::StoreAligned(p, z);
    // The last bytes are covered by the tail vector stored first.
}

// Above kHeadTailBytes, out of line: the region routines keep a frame and registers that
// the head and tail moves do without.
template <typename V>
__attribute__((noinline)) static Status CopyLargeWide(const uint8_t* s, uint8_t* d, size_t n) {
    CopyRegionWide<V>(s, d, n, BeyondCache(n));
    return StatusOk;
}
template <typename V>
__attribute__((noinline)) static Status MoveLargeWide(const uint8_t* s, uint8_t* d, size_t n) {
    MoveRegionWide<V>(s, d, n, BeyondCache(n));
    return StatusOk;
}
template <typename V>
__attribute__((noinline)) static Status ZeroLargeWide(uint8_t* d, size_t n) {
    ZeroRegionWide<V>(d, n);
    return StatusOk;
}

// The tier's entries, from the counts that ask for the tier (at least W bytes): the head
// and tail moves without a frame, larger counts by a jump to the region routines.
template <typename V>
static inline Status CopyTierWide(const uint8_t* s, uint8_t* d, size_t n) {
    if (n > kHeadTailBytes) return CopyLargeWide<V>(s, d, n);
    MoveHeadTailWide<V>(s, d, n);
    return StatusOk;
}
template <typename V>
static inline Status MoveTierWide(const uint8_t* s, uint8_t* d, size_t n) {
    if (n > kHeadTailBytes) return MoveLargeWide<V>(s, d, n);
    MoveHeadTailWide<V>(s, d, n);
    return StatusOk;
}
template <typename V>
static inline Status ZeroTierWide(uint8_t* d, size_t n) {
    if (n > kHeadTailBytes) return ZeroLargeWide<V>(d, n);
    ZeroHeadTailWide<V>(d, n);
    return StatusOk;
}
