// The shared entry of the byte copy and the byte move (block_copy.cpp, block_move.cpp):
// argument checks, the head and tail moves up to kHeadTailBytes, and above them the tier
// chosen per call. Internal; tested by tests/frame/block_test.cpp on every tier.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frame/block_chunks.h"
#include "frame/block_small.h"
#include "frame/core_bridge.h"
#include "kvochw7.h"

typedef void (*WideRegion)(const uint8_t* s, uint8_t* d, size_t count, bool streaming);
typedef void (*BaseRegion)(const uint8_t* s, uint8_t* d, size_t count);

// count > kHeadTailBytes: the region routine of the widest tier the core layer reports;
// the wide tiers stream a block larger than the largest cache between blocks apart.
template <WideRegion kAvx512, WideRegion kAvx2, BaseRegion kBase>
inline void RegionOnTier(const uint8_t* s, uint8_t* d, size_t count) {
    switch (ChooseTier()) {
        case TierAvx512:
            kAvx512(s, d, count, BeyondCache(count));
            return;
        case TierAvx2:
            kAvx2(s, d, count, BeyondCache(count));
            return;
        case TierBase:
            break;
    }
    kBase(s, d, count);
}

// The head and tail moves are the same on every tier and cost less than the feature
// query, so the tier is asked only above them.
template <BaseRegion kTiered>
inline void RegionOfAnySize(const uint8_t* s, uint8_t* d, size_t count) {
    if (count <= kHeadTailBytes)
        MoveHeadTail(s, d, count);
    else
        kTiered(s, d, count);
}

// A null pointer and then a count below 1 are refused with nothing touched; one compare
// sends the counts of the head and tail moves their way.
template <BaseRegion kTiered>
inline Status BytesEntry(const void* src, void* dst, int32_t count) {
    if (src == nullptr || dst == nullptr) return StatusNullPointer;
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* d = static_cast<uint8_t*>(dst);
    if (IsHeadTailCount(count)) {
        MoveHeadTail(s, d, uint32_t(count));
        return StatusOk;
    }
    if (count < 1) return StatusSize;
    kTiered(s, d, size_t(count));
    return StatusOk;
}
