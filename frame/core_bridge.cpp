// Calls into libkvocore-8.2.so: allocation, release, the feature queries and the tier
// choice. Tested by tests/core/core_test.cpp.
#include "frame/core_bridge.h"

#include "kvocore.h"

void* AllocateBlock(int32_t bytes) {
    if (bytes < 1) return nullptr;
    return kvoMalloc(bytes);
}

void ReleaseBlock(void* block) {
    kvoFree(block);
}

bool HaveStringInstructions() {
    return ownGetFeature(KVO_FEATURE_SSE42) != 0;
}

VectorTier ChooseTier() {
    // One query on processors with every tier; the AVX-512 tier also needs the AVX2 bit,
    // so forcing AVX2 off leaves the baseline.
    if (ownGetFeature(KVO_FEATURE_AVX2 | KVO_FEATURE_AVX512BW) != 0) return TierAvx512;
    if (ownGetFeature(KVO_FEATURE_AVX2) != 0) return TierAvx2;
    return TierBase;
}
