// The shared entry of the byte copy and the byte move (block_copy.cpp, block_move.cpp):
// argument checks, the baseline's small-count moves without a tier query, and above them
// a jump into the tier dispatcher (frame/tier_jumps.S), which asks once. Internal; tested by
// tests/frame/block_test.cpp on every tier.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kvochw7.h"

typedef void (*SmallRegion)(const uint8_t* s, uint8_t* d, size_t count);
typedef Status (*TierRegion)(const uint8_t* s, uint8_t* d, size_t count);

// Below kSmallBelow the baseline's own small-count moves run on every tier without asking
// for one (they are the baseline's steps, so every tier gives them); from there the tier
// is asked.
template <size_t kSmallBelow, SmallRegion kSmall, TierRegion kTiered>
__attribute__((always_inline)) inline Status RegionOfAnySize(const uint8_t* s, uint8_t* d,
                                                             size_t count) {
    if (count < kSmallBelow) {
        kSmall(s, d, count);
        return StatusOk;
    }
    return kTiered(s, d, count);
}

// A null pointer and then a count below 1 are refused with nothing touched. The small
// counts are told from the refused and the large ones by one unsigned compare.
template <size_t kSmallBelow, SmallRegion kSmall, TierRegion kTiered>
__attribute__((always_inline)) inline Status BytesEntry(const void* src, void* dst, int32_t count) {
    if ((src == nullptr) | (dst == nullptr)) return StatusNullPointer;
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* d = static_cast<uint8_t*>(dst);
    if (__builtin_expect(uint32_t(count) - 1 < kSmallBelow - 1, 1)) {
        kSmall(s, d, size_t(count));
        return StatusOk;
    }
    if (count < 1) return StatusSize;
    return kTiered(s, d, size_t(count));
}
