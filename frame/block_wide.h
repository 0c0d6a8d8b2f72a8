// The wide tiers' block routines over one vector width, shared by block_avx2.cpp and
// block_avx512.cpp: each defines a record V with the width W and its Load, Store,
// StoreAligned, Stream (non-temporal), Zero and the small-count move MoveUpTo(s, d, n)
// for n <= W, and includes this file. Every move loads a step's vectors before storing
// any, so forward steps are correct when the destination lies below the source and
// backward steps when it lies above. Internal linkage; tested by
// tests/frame/block_test.cpp on every tier.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frame/block_string.h"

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

// Head and tail vectors, then aligned steps of four vectors; from 1 MiB repeated string
// stores.
template <typename V>
static inline void ZeroRegionWide(uint8_t* d, size_t n) {
    constexpr size_t W = V::W, kStep = 4 * W;
    if (n >= kWideStringStoreBytes) {
        KVO_STRING_STORE_BYTES(d, n, 0);
        return;
    }
    const auto z = V::Zero();
    if (n <= 2 * W) {
        V::ZeroUpTo2W(d, n, z);
        return;
    }
    V::Store(d, z);
    V::Store(d + n - W, z);
    if (n <= 4 * W) {
        V::Store(d + W, z);
        V::Store(d + n - 2 * W, z);
        return;
    }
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
