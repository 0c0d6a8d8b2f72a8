// The wide tiers' block routines over one vector width, shared by block_avx2.cpp and
// block_avx512.cpp: each defines a record V with the width W and its Load, Store, Zero
// and the small-count move MoveUpTo(s, d, n) for n <= W, and includes this file. Every
// move loads a step's vectors before storing any, so forward steps are correct when the
// destination lies below the source and backward steps when it lies above. Internal
// linkage; tested by tests/frame/block_test.cpp on every tier.
#pragma once

#include <stddef.h>
#include <stdint.h>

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

template <typename V>
static inline void MoveStep4(const uint8_t* s, uint8_t* d) {
    constexpr size_t W = V::W;
    auto a = V::Load(s), b = V::Load(s + W), c = V::Load(s + 2 * W), e = V::Load(s + 3 * W);
    V::Store(d, a);
    V::Store(d + W, b);
    V::Store(d + 2 * W, c);
    V::Store(d + 3 * W, e);
}

// Front to back; correct for d <= s or disjoint blocks: a step's stores end at or below
// the next step's source.
template <typename V>
static inline void MoveForwardWide(const uint8_t* s, uint8_t* d, size_t n) {
    constexpr size_t kStep = 4 * V::W;
    size_t i = 0;
    for (; n - i > kStep; i += kStep) MoveStep4<V>(s + i, d + i);
    MoveSmallWide<V>(s + i, d + i, n - i);
}

// Back to front; correct for d >= s.
template <typename V>
static inline void MoveBackwardWide(const uint8_t* s, uint8_t* d, size_t n) {
    constexpr size_t kStep = 4 * V::W;
    size_t e = n;
    for (; e > kStep; e -= kStep) MoveStep4<V>(s + e - kStep, d + e - kStep);
    MoveSmallWide<V>(s, d, e);
}

// Forward copy by repeated string moves (fast from a few KiB on processors of this class).
static inline void CopyByStringMovesWide(const uint8_t* s, uint8_t* d, size_t n) {
    __asm__ volatile("rep movsb" : "+S"(s), "+D"(d), "+c"(n) : : "memory");
}

constexpr size_t kWideStringMoveBytes = 4096;

template <typename V>
static inline void CopyRegionWide(const uint8_t* s, uint8_t* d, size_t n) {
    if (n >= kWideStringMoveBytes)
        CopyByStringMovesWide(s, d, n);
    else
        MoveForwardWide<V>(s, d, n);
}

template <typename V>
static inline void MoveRegionWide(const uint8_t* s, uint8_t* d, size_t n) {
    if (s == d) return;
    if (d < s) {
        if (n >= kWideStringMoveBytes)
            CopyByStringMovesWide(s, d, n);  // forward, and the direction flag is clear
        else
            MoveForwardWide<V>(s, d, n);
    } else {
        MoveBackwardWide<V>(s, d, n);
    }
}

// Head and tail vectors, then aligned steps of four vectors.
template <typename V>
static inline void ZeroRegionWide(uint8_t* d, size_t n) {
    constexpr size_t W = V::W, kStep = 4 * W;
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
