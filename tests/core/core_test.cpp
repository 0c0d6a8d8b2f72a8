// The stand-in core layer and the library's bridge to it: feature answers, cache-size
// query, allocation failures.
#include <cpuid.h>
#include <gtest/gtest.h>

#include "core/kvocore_control.h"
#include "frame/core_bridge.h"

namespace {

TEST(Core, FeatureAnswerFollowsCpuidAndTheOverride) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    ASSERT_TRUE(__get_cpuid(1, &a, &b, &c, &d));
    int32_t expected = (c & bit_SSE4_2) ? 1 : 0;
    EXPECT_EQ(ownGetFeature(KVO_FEATURE_SSE42) != 0, expected != 0);
    kvoCoreForceFeature(KVO_FEATURE_SSE42, 0);
    EXPECT_EQ(ownGetFeature(KVO_FEATURE_SSE42), 0);
    EXPECT_FALSE(HaveStringInstructions());
    kvoCoreForceFeature(KVO_FEATURE_SSE42, 1);
    EXPECT_NE(ownGetFeature(KVO_FEATURE_SSE42), 0);
    EXPECT_TRUE(HaveStringInstructions());
    kvoCoreForceFeature(KVO_FEATURE_SSE42, -1);
    EXPECT_EQ(ownGetFeature(KVO_FEATURE_SSE42) != 0, expected != 0);
    EXPECT_EQ(ownGetFeature(0), 0);
}

TEST(Core, FeatureIsAskedOnEveryCall) {
    kvoCoreCountFeatureQueries(KVO_FEATURE_SSE42);
    int64_t before = kvoCoreFeatureQueries();
    HaveStringInstructions();
    HaveStringInstructions();
    ChooseTier();  // asks for other features: not counted
    EXPECT_EQ(kvoCoreFeatureQueries(), before + 2);
    // Without a counted feature the query writes nothing shared.
    kvoCoreCountFeatureQueries(0);
    HaveStringInstructions();
    EXPECT_EQ(kvoCoreFeatureQueries(), before + 2);
}

bool CpuHas(uint64_t feature) {
    if (feature == KVO_FEATURE_AVX2)
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
               __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    return CpuHas(KVO_FEATURE_AVX2) && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
}

TEST(Core, WideTierFeaturesFollowTheProcessorAndTheOverride) {
    for (uint64_t f : {uint64_t(KVO_FEATURE_AVX2), uint64_t(KVO_FEATURE_AVX512BW)}) {
        EXPECT_EQ(ownGetFeature(f) != 0, CpuHas(f)) << f;
        EXPECT_EQ(kvoCoreForceFeature(f, 0), 0);
        EXPECT_EQ(ownGetFeature(f), 0);
        EXPECT_EQ(kvoCoreForceFeature(f, 1), CpuHas(f) ? 0 : -1);
        EXPECT_EQ(ownGetFeature(f) != 0, CpuHas(f)) << "a lacking feature stays off";
        EXPECT_EQ(kvoCoreForceFeature(f, -1), 0);
    }
    // A bit no processor reports can never be forced on.
    EXPECT_EQ(kvoCoreForceFeature(0x40000000, 1), -1);
    EXPECT_EQ(ownGetFeature(0x40000000), 0);
}

TEST(Core, TierFollowsTheFeatures) {
    const VectorTier widest = CpuHas(KVO_FEATURE_AVX512BW) ? TierAvx512
                              : CpuHas(KVO_FEATURE_AVX2)   ? TierAvx2
                                                           : TierBase;
    EXPECT_EQ(ChooseTier(), widest);
    kvoCoreForceFeature(KVO_FEATURE_AVX512BW, 0);
    EXPECT_EQ(ChooseTier(), widest == TierBase ? TierBase : TierAvx2);
    kvoCoreForceFeature(KVO_FEATURE_AVX512BW, -1);
    kvoCoreForceFeature(KVO_FEATURE_AVX2, 0);  // leaves the baseline, AVX-512 or not
    EXPECT_EQ(ChooseTier(), TierBase);
    kvoCoreForceFeature(KVO_FEATURE_AVX2, -1);
    EXPECT_EQ(ChooseTier(), widest);
}

TEST(Core, CacheSizeQuery) {
    int32_t size = -1;
    ASSERT_EQ(kvoGetMaxCacheSizeB(&size), 0);
    EXPECT_GT(size, 0);
    EXPECT_NE(kvoGetMaxCacheSizeB(nullptr), 0);
    kvoCoreFailCacheQuery(1);
    int32_t untouched = 7;
    EXPECT_NE(kvoGetMaxCacheSizeB(&untouched), 0);
    EXPECT_EQ(untouched, 7);
    kvoCoreFailCacheQuery(0);
    kvoCoreSetCacheSize(4096);
    ASSERT_EQ(kvoGetMaxCacheSizeB(&size), 0);
    EXPECT_EQ(size, 4096);
    kvoCoreSetCacheSize(0);
}

TEST(Core, AllocationAndItsFailures) {
    int32_t live = kvoCoreLiveBlocks();
    EXPECT_EQ(AllocateBlock(0), nullptr);
    EXPECT_EQ(AllocateBlock(-5), nullptr);
    void* p = AllocateBlock(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    EXPECT_EQ(kvoCoreLiveBlocks(), live + 1);
    ReleaseBlock(p);
    EXPECT_EQ(kvoCoreLiveBlocks(), live);
    ReleaseBlock(nullptr);  // accepted
    kvoCoreFailNextAllocs(2);
    EXPECT_EQ(AllocateBlock(10), nullptr);
    EXPECT_EQ(AllocateBlock(10), nullptr);
    p = AllocateBlock(10);
    EXPECT_NE(p, nullptr);
    ReleaseBlock(p);
    EXPECT_EQ(kvoCoreLiveBlocks(), live);
}

}  // namespace
