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
    int64_t before = kvoCoreFeatureQueries();
    HaveStringInstructions();
    HaveStringInstructions();
    EXPECT_EQ(kvoCoreFeatureQueries(), before + 2);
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
