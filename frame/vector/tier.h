// Vector tiers of the string kernels and the per-call choice among them. The baseline
// runs on every processor with AVX; the others only when the core layer reports their
// features. Chosen anew on every call (no cached answer), so tests can force any tier.
// Tests: the tier-parameterised fixtures of each family.
#pragma once

#include <stdint.h>

enum VectorTier : int32_t {
    TierBase = 0,    // 128-bit kernels, AVX baseline
    TierAvx2 = 1,    // 256-bit kernels
    TierAvx512 = 2,  // 512-bit kernels (AVX-512 F, BW and VL)
};

// ChooseTier (frame/core_bridge.h) picks one per call from the core layer's answers.
