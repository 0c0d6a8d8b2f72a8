// Vector tiers for kernel tests: a GoogleTest fixture parameterised by tier that forces
// the core layer's answers for the test's duration, and skips (naming the tier) when the
// processor lacks it.
//
//   class FindByteTiers : public TierTest {};
//   TEST_P(FindByteTiers, Sweep) { ... }
//   KVO_INSTANTIATE_TIERS(FindByteTiers);
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

enum class Tier { Base, Avx2, Avx512 };

extern const Tier kAllTiers[3];

const char* TierName(Tier t);
inline void PrintTo(Tier t, std::ostream* os) {
    *os << TierName(t);
}
// True when the processor (as the core layer reports it) can run the tier.
bool TierAvailable(Tier t);

// Forces the core layer to report exactly the features of `t` while it lives.
class ScopedTier {
  public:
    explicit ScopedTier(Tier t);
    ~ScopedTier();
    ScopedTier(const ScopedTier&) = delete;
    ScopedTier& operator=(const ScopedTier&) = delete;
};

class TierTest : public ::testing::TestWithParam<Tier> {
  protected:
    void SetUp() override;
    void TearDown() override;

  private:
    ScopedTier* tier_ = nullptr;
};

std::string TierParamName(const ::testing::TestParamInfo<Tier>& info);

// For the kernels that also follow the SSE4.2 answer (set searches, set trims): both
// answers forced, every combination.
class StringsAndTierTest : public ::testing::TestWithParam<std::tuple<bool, Tier>> {
  protected:
    void SetUp() override;
    void TearDown() override;

  private:
    ScopedTier* tier_ = nullptr;
};
std::string StringsAndTierName(const ::testing::TestParamInfo<std::tuple<bool, Tier>>& info);

#define KVO_INSTANTIATE_STRINGS_AND_TIERS(fixture)                                          \
    INSTANTIATE_TEST_SUITE_P(                                                               \
        Feature, fixture,                                                                   \
        ::testing::Combine(::testing::Values(false, true), ::testing::ValuesIn(kAllTiers)), \
        StringsAndTierName)

#define KVO_INSTANTIATE_TIERS(fixture) \
    INSTANTIATE_TEST_SUITE_P(Tiers, fixture, ::testing::ValuesIn(kAllTiers), TierParamName)
