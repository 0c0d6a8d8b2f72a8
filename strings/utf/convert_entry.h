// The UTF converters' shared entry after their argument checks: the blocks of the widest
// tier the core layer reports, then the element loop where they stopped. For the baseline
// files utf8_to_utf16.cpp and utf16_to_utf8.cpp only. Tested by tests/utf/utf_test.cpp on
// every tier.
#pragma once

#include <stdint.h>

#include "frame/core_bridge.h"
#include "frame/impl.h"

// Sources and rooms of at least `from` elements go to the blocks: the VBMI2 ones (their
// short form for sources of up to 64 elements), else those of ChooseTier's tier; `rest`
// (out of line) converts from where they stopped, and everything when no blocks run.
template <typename S, typename D, typename Blocks, typename Rest>
static inline Status ConvertByBlocks(const S* src, uint32_t* srcLen, D* dst, uint32_t* dstLen,
                                     int32_t bigEndian, uint32_t from, Blocks shortVbmi2,
                                     Blocks vbmi2, Blocks avx512, Blocks avx2, Rest rest) {
    const uint32_t available = *srcLen;
    const uint32_t capacity = *dstLen;
    Blocks blocks = nullptr;
    if (available >= from && capacity >= from) {
        VectorTier tier;
        if (ChooseByteCompress(&tier)) {
            blocks = available <= 64 ? shortVbmi2 : vbmi2;
        } else {
            if (tier == TierAvx512) blocks = avx512;
            if (tier == TierAvx2) blocks = avx2;
        }
    }
    // A word, not a bool: a bool kept across the feature query is spilled as a byte and
    // reloaded as a word, which stalls the first block call.
    const uint32_t swap = bigEndian != 0 ? 1 : 0;
    uint32_t si = 0, di = 0;
    if (blocks != nullptr) si = blocks(src, available, dst, capacity, swap, &di);
    if (si < available && di < capacity)
        return rest(src, available, dst, capacity, swap, blocks, si, di, srcLen, dstLen);
    *srcLen = si;
    *dstLen = di;
    return StatusOk;
}
