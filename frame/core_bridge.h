// The library's side of the core layer: allocation and release for the InitAlloc and
// Free exports, the feature query asked by the set searches and trims, and ChooseTier
// (declared in frame/vector/tier.h).
#pragma once

#include <stdint.h>

#include "frame/vector/tier.h"
#include "kvocore.h"

// Null for a count below 1 (without asking the allocator), else kvoMalloc's answer.
void* AllocateBlock(int32_t bytes);
// Hands the pointer to kvoFree unchecked, null included.
void ReleaseBlock(void* block);
// True when the SSE4.2 string instructions may be used; asked anew on every call.
// Inline, so that the set searches and trims pay one call, the query's own.
inline bool HaveStringInstructions() {
    return ownGetFeature(KVO_FEATURE_SSE42) != 0;
}
// The tier named by a nonzero answer of the core layer that carries the tier bits (see
// kvocore.h); the AVX-512 tier also needs the AVX2 bit, so forcing AVX2 off leaves the
// baseline.
inline VectorTier TierOfAnswer(int32_t answer) {
    if ((answer & KVO_FEATURE_AVX2) == 0) return TierBase;
    return (answer & KVO_FEATURE_AVX512BW) != 0 ? TierAvx512 : TierAvx2;
}

// The widest tier whose features the core layer reports, asked anew on every call: one
// query, whose answer names the tier; a second only from a core layer whose answers tell
// presence alone. Inline, as callers ask it for short strings too.
inline VectorTier ChooseTier() {
    constexpr int32_t kBoth = KVO_FEATURE_AVX2 | KVO_FEATURE_AVX512BW;
    const int32_t answer = ownGetFeature(KVO_FEATURE_AVX2);
    // The widest tier straight through: one test on the processors that have it.
    if (__builtin_expect((answer & kBoth) == kBoth, 1)) return TierAvx512;
    if ((answer & KVO_FEATURE_AVX2) != 0) return TierAvx2;
    if (answer == 0) return TierBase;
    return ownGetFeature(kBoth) != 0 ? TierAvx512 : TierAvx2;
}

// The tier after a string-instruction answer that the caller has asked anyway: read from
// that answer when it carries the tier bits, else asked.
inline VectorTier ChooseTierAfter(int32_t stringsAnswer) {
    if ((stringsAnswer & KVO_FEATURE_AVX2) != 0) return TierOfAnswer(stringsAnswer);
    return ChooseTier();
}

// The UTF converters' choice, from the same one query: true when the AVX-512 tier and its
// VBMI2 sub-tier (byte permutes, byte and word compresses) may run, else false with *tier
// the widest tier. Forcing AVX2 or AVX-512 off turns the sub-tier off too.
inline bool ChooseByteCompress(VectorTier* tier) {
    constexpr int32_t kAll = KVO_FEATURE_AVX2 | KVO_FEATURE_AVX512BW | KVO_FEATURE_AVX512VBMI2;
    const int32_t answer = ownGetFeature(KVO_FEATURE_AVX2);
    if ((answer & kAll) == kAll) return true;
    if ((answer & KVO_FEATURE_AVX2) != 0 || answer == 0) {
        *tier = TierOfAnswer(answer);
        return false;
    }
    // A core layer whose answers tell presence alone.
    if (ownGetFeature(kAll) != 0) return true;
    *tier = ChooseTier();
    return false;
}
