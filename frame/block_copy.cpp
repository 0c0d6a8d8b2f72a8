// Non-overlapping block copies: CopyBytes and CopyUnits of frame/block.h. Below 256 bytes
// vector chunks on every tier, without asking for one; from 256 bytes on the baseline tier
// aligned 256-byte and backward 64-byte blocks and repeated string moves from 32 KiB, on
// the wide tiers the routines of block_tiers.h. Tested by tests/frame/block_test.cpp.
#include <immintrin.h>

#include "frame/block.h"
#include "frame/block_chunks.h"
#include "frame/block_entry.h"
#include "frame/block_tiers.h"
#include "frame/tier_jumps.h"

namespace {

// Blocks of kVectors vectors of kWidth bytes, forwards, with aligned stores (loads aligned
// when kAlignedLoads); returns the bytes copied.
template <size_t kWidth, int kVectors, bool kAlignedLoads>
inline size_t CopyBlocks(const uint8_t* s, uint8_t* d, size_t count) {
    constexpr size_t kBlock = kWidth * kVectors;
    size_t done = 0;
    for (; count - done >= kBlock; done += kBlock)
        MoveBlock<kWidth, kVectors, kAlignedLoads>(s + done, d + done);
    return done;
}

// count >= 16384 with the destination on a 32-byte boundary: the last 64 bytes as two
// unaligned 32-byte moves, then 64-byte blocks of 16-byte moves from the end down.
template <bool kAlignedLoads>
inline void CopyBackward64(const uint8_t* s, uint8_t* d, size_t count) {
    Copy32(s + count - 64, d + count - 64);
    Copy32(s + count - 32, d + count - 32);
    size_t pos = count & ~size_t(63);
    while (pos > 0) {
        pos -= 64;
        MoveBlock<16, 4, kAlignedLoads>(s + pos, d + pos);
    }
}

}  // namespace

// count >= 256 on the baseline tier, entered through CopyBytesOnTier.
Status CopyBytesBase(const uint8_t* s, uint8_t* d, size_t count) {
    if (count >= kStringMoveBytes) {
        CopyByStringMoves(s, d, count);
        return StatusOk;
    }
    size_t misalign = reinterpret_cast<uintptr_t>(d) & 31;
    if (misalign != 0) {
        // The bytes this chunk copies past the boundary are copied again below.
        Copy32(s, d);
        size_t step = 32 - misalign;
        s += step;
        d += step;
        count -= step;
    }
    uintptr_t srcAlign = reinterpret_cast<uintptr_t>(s) & 31;
    size_t done;
    if (srcAlign == 0 && count < kBackwardCopyBytes) {
        done = CopyBlocks<32, 8, true>(s, d, count);  // 256-byte blocks
    } else if (count >= kBackwardCopyBytes) {
        if (srcAlign == 0)
            CopyBackward64<true>(s, d, count);
        else
            CopyBackward64<false>(s, d, count);
        return StatusOk;
    } else if ((srcAlign & 15) == 0) {
        done = CopyBlocks<32, 8, false>(s, d, count);  // 256-byte blocks, unaligned loads
    } else {
        done = CopyBlocks<16, 4, false>(s, d, count);  // 64-byte blocks, unaligned loads
    }
    CopySmall(s + done, d + done, count - done);
    return StatusOk;
}

// On a 64-byte boundary, so that the short path sits in the fewest fetch windows wherever
// the link places it.
__attribute__((aligned(64))) Status CopyBytes(const void* src, void* dst, int32_t count) {
    return BytesEntry<kBlockLoopBytes, CopySmall, CopyBytesOnTier>(src, dst, count);
}

Status CopyUnits(const uint16_t* src, uint16_t* dst, int32_t count) {
    if (src == nullptr || dst == nullptr) return StatusNullPointer;
    if (count < 1) return StatusSize;
    // Keep each byte count within a signed 32-bit value.
    const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
    uint8_t* d = reinterpret_cast<uint8_t*>(dst);
    size_t remaining = size_t(count);
    while (remaining > 0x3FFFFFFF) {
        RegionOfAnySize<kBlockLoopBytes, CopySmall, CopyBytesOnTier>(s, d, size_t(0x7FFFFFE0));
        s += 0x7FFFFFE0;
        d += 0x7FFFFFE0;
        remaining -= 0x3FFFFFF0;
    }
    return RegionOfAnySize<kBlockLoopBytes, CopySmall, CopyBytesOnTier>(s, d, 2 * remaining);
}
