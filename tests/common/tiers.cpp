// Tier fixture of tests/common/tiers.h: tier forcing through the core layer's control
// interface.
#include "common/tiers.h"

#include "core/kvocore_control.h"

const Tier kAllTiers[3] = {Tier::Base, Tier::Avx2, Tier::Avx512};

const char* TierName(Tier t) {
    switch (t) {
        case Tier::Base:
            return "Base";
        case Tier::Avx2:
            return "Avx2";
        case Tier::Avx512:
            return "Avx512";
    }
    return "?";
}

bool TierAvailable(Tier t) {
    switch (t) {
        case Tier::Base:
            return true;
        case Tier::Avx2:
            return ownGetFeature(KVO_FEATURE_AVX2) != 0;
        case Tier::Avx512:
            return ownGetFeature(KVO_FEATURE_AVX2 | KVO_FEATURE_AVX512BW) != 0;
    }
    return false;
}

// Forcing only switches features off. Avx512 forces nothing, so callers check TierAvailable first,
// as the fixtures do.
ScopedTier::ScopedTier(Tier t) {
    // Base: AVX2 off, which also turns the AVX-512 tier off. Avx2: AVX-512 off.
    if (t == Tier::Base) kvoCoreForceFeature(KVO_FEATURE_AVX2, 0);
    if (t == Tier::Avx2) kvoCoreForceFeature(KVO_FEATURE_AVX512BW, 0);
}
// Resets both features whichever tier was chosen, so the destructor need not remember it.
ScopedTier::~ScopedTier() {
    kvoCoreForceFeature(KVO_FEATURE_AVX2, -1);
    kvoCoreForceFeature(KVO_FEATURE_AVX512BW, -1);
}

void TierTest::SetUp() {
    Tier t = GetParam();
    // The skip returns from SetUp with tier_ still null; TearDown runs all the same, and deleting
    // null does nothing.
    if (!TierAvailable(t)) GTEST_SKIP() << "the processor lacks the " << TierName(t) << " tier";
    // Held by pointer because the forcing must outlive SetUp and last through the test body.
    tier_ = new ScopedTier(t);
}
void TierTest::TearDown() {
    delete tier_;
    tier_ = nullptr;
}

std::string TierParamName(const ::testing::TestParamInfo<Tier>& info) {
    return TierName(info.param);
}

void StringsAndTierTest::SetUp() {
    const bool strings = std::get<0>(GetParam());
    const Tier t = std::get<1>(GetParam());
    // Asks the processor directly, and only when the string instructions are wanted; the other
    // half of the combinations needs no SSE4.2.
    if (strings && !__builtin_cpu_supports("sse4.2")) GTEST_SKIP() << "no SSE4.2";
    if (!TierAvailable(t)) GTEST_SKIP() << "the processor lacks the " << TierName(t) << " tier";
    // Comes after both skips, so a skipped combination forces nothing.
    kvoCoreForceFeature(KVO_FEATURE_SSE42, strings ? 1 : 0);
    tier_ = new ScopedTier(t);
}
void StringsAndTierTest::TearDown() {
    delete tier_;
    tier_ = nullptr;
    kvoCoreForceFeature(KVO_FEATURE_SSE42, -1);
}

// GoogleTest needs unique alphanumeric names: {true, Avx2} gives StringInstructionsAvx2 and
// {false, Base} gives GeneralBase.
std::string StringsAndTierName(const ::testing::TestParamInfo<std::tuple<bool, Tier>>& info) {
    return std::string(std::get<0>(info.param) ? "StringInstructions" : "General") +
           TierName(std::get<1>(info.param));
}
