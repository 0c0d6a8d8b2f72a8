// The shared entry of the byte copy and the byte move (block_copy.cpp, block_move.cpp):
// argument checks, the baseline's small-count moves without a tier query, and above them
// the tier chosen per call (the wide tiers' head and tail moves up to kHeadTailBytes). Internal;
// tested by tests/frame/block_test.cpp on every tier.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frame/block_chunks.h"
#include "frame/block_small.h"
#include "frame/core_bridge.h"
#include "kvochw7.h"

typedef void (*WideRegion)(const uint8_t* s, uint8_t* d, size_t count, bool streaming);
typedef void (*BaseRegion)(const uint8_t* s, uint8_t* d, size_t count);

// Counts from the caller's small-count limit on: the widest tier the core layer reports.
// The baseline tier runs its own region routine at every such count; the wide tiers take
// the head and tail moves up to kHeadTailBytes and their region routines above, which
// stream a block larger than the largest cache between blocks apart.
template <WideRegion kAvx512, WideRegion kAvx2, BaseRegion kBase>
inline void RegionOnTier(const uint8_t* s, uint8_t* d, size_t count) {
    const VectorTier tier = ChooseTier();
    if (tier == TierBase) {
        kBase(s, d, count);
        return;
    }
    if (count <= kHeadTailBytes) {
        MoveHeadTail(s, d, count);
        return;
    }
    if (tier == TierAvx512)
        kAvx512(s, d, count, BeyondCache(count));
    else
        kAvx2(s, d, count, BeyondCache(count));
}

// Below kSmallBelow the baseline's own small-count moves run on every tier without asking
// for one (they are the baseline's steps, so every tier gives them); from there the tier
// is asked.
template <size_t kSmallBelow, BaseRegion kSmall, BaseRegion kTiered>
inline void RegionOfAnySize(const uint8_t* s, uint8_t* d, size_t count) {
    if (count < kSmallBelow)
        kSmall(s, d, count);
    else
        kTiered(s, d, count);
}

// A null pointer and then a count below 1 are refused with nothing touched.
template <size_t kSmallBelow, BaseRegion kSmall, BaseRegion kTiered>
inline Status BytesEntry(const void* src, void* dst, int32_t count) {
    if (src == nullptr || dst == nullptr) return StatusNullPointer;
    if (count < 1) return StatusSize;
    RegionOfAnySize<kSmallBelow, kSmall, kTiered>(static_cast<const uint8_t*>(src),
                                                  static_cast<uint8_t*>(dst), size_t(count));
    return StatusOk;
}
