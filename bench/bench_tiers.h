// The vector tiers a benchmark row can force through the test core layer's control
// interface: each tier's name, the feature bits reported absent for it and the bits the
// processor needs for it. Shared by the tier and short-call benchmarks.
#pragma once

#include <cstdint>

#include "core/kvocore_control.h"
#include "kvocore.h"

struct TierChoice {
    const char* name;
    uint64_t off;  // feature bits reported absent
    uint64_t need;
};
inline const TierChoice kTiers[] = {
    {"base", KVO_FEATURE_AVX2, 0},
    {"avx2", KVO_FEATURE_AVX512BW, KVO_FEATURE_AVX2},
    {"avx512", 0, KVO_FEATURE_AVX2 | KVO_FEATURE_AVX512BW},
};

// Forces the tier while it lives (none for a null tier).
struct ForcedTier {
    explicit ForcedTier(const TierChoice* t) {
        if (t && t->off) kvoCoreForceFeature(t->off, 0);
    }
    ~ForcedTier() {
        kvoCoreForceFeature(KVO_FEATURE_AVX2, -1);
        kvoCoreForceFeature(KVO_FEATURE_AVX512BW, -1);
    }
};
