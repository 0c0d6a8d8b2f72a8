// The stand-in core layer and the library's bridge to it: feature answers, cache-size
// query, allocation failures.
#include <cpuid.h>
#include <gtest/gtest.h>

#include <string>

#include "core/kvocore_control.h"
#include "frame/core_bridge.h"
#include "kvochw7.h"

namespace {

TEST(Core, FeatureAnswerFollowsCpuidAndTheOverride) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    ASSERT_TRUE(__get_cpuid(1, &a, &b, &c, &d));
    int32_t expected = (c & bit_SSE4_2) ? 1 : 0;
    // Only zero against nonzero is compared, because a nonzero answer can carry tier bits besides
    // the 1.
    EXPECT_EQ(ownGetFeature(KVO_FEATURE_SSE42) != 0, expected != 0);
    kvoCoreForceFeature(KVO_FEATURE_SSE42, 0);
    EXPECT_EQ(ownGetFeature(KVO_FEATURE_SSE42), 0);
    EXPECT_FALSE(HaveStringInstructions());
    // Unlike the wide tiers' features, this one reads as present once forced on, whatever CPUID
    // reported.
    kvoCoreForceFeature(KVO_FEATURE_SSE42, 1);
    EXPECT_NE(ownGetFeature(KVO_FEATURE_SSE42), 0);
    EXPECT_TRUE(HaveStringInstructions());
    // -1 drops the override and brings back the detected answer. Overrides outlive the test that
    // sets them, so each must be dropped before later tests run.
    kvoCoreForceFeature(KVO_FEATURE_SSE42, -1);
    EXPECT_EQ(ownGetFeature(KVO_FEATURE_SSE42) != 0, expected != 0);
    EXPECT_EQ(ownGetFeature(0), 0);
}

TEST(Core, FeatureIsAskedOnEveryCall) {
    kvoCoreCountFeatureQueries(KVO_FEATURE_SSE42);
    // The counter is compared with a starting value, so the test does not depend on what ran
    // before it.
    int64_t before = kvoCoreFeatureQueries();
    HaveStringInstructions();
    HaveStringInstructions();
    ChooseTier();  // asks for other features: not counted
    // Two calls, two queries: the answer is not cached between calls, which is why an override
    // takes effect at the very next call.
    EXPECT_EQ(kvoCoreFeatureQueries(), before + 2);
    // Without a counted feature the query writes nothing shared.
    kvoCoreCountFeatureQueries(0);
    HaveStringInstructions();
    EXPECT_EQ(kvoCoreFeatureQueries(), before + 2);
}

// The tests' own view of the processor, taken from the compiler's CPU detection and not from the
// core layer. The features nest: VBMI2 requires AVX-512BW, which requires AVX2, which here
// includes BMI, BMI2 and POPCNT. Any value other than the first two falls through to the VBMI2
// answer, so pass only these three features.
bool CpuHas(uint64_t feature) {
    if (feature == KVO_FEATURE_AVX2)
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
               __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    if (feature == KVO_FEATURE_AVX512BW)
        return CpuHas(KVO_FEATURE_AVX2) && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    return CpuHas(KVO_FEATURE_AVX512BW) && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512vbmi2");
}

TEST(Core, WideTierFeaturesFollowTheProcessorAndTheOverride) {
    for (uint64_t f : {uint64_t(KVO_FEATURE_AVX2), uint64_t(KVO_FEATURE_AVX512BW),
                       uint64_t(KVO_FEATURE_AVX512VBMI2)}) {
        EXPECT_EQ(ownGetFeature(f) != 0, CpuHas(f)) << f;
        EXPECT_EQ(kvoCoreForceFeature(f, 0), 0);
        EXPECT_EQ(ownGetFeature(f), 0);
        // Forcing on succeeds only where the processor has the feature; otherwise the call returns
        // -1 and the feature still reads as absent. Code for a wide tier therefore cannot be
        // switched on where it would fault.
        EXPECT_EQ(kvoCoreForceFeature(f, 1), CpuHas(f) ? 0 : -1);
        EXPECT_EQ(ownGetFeature(f) != 0, CpuHas(f)) << "a lacking feature stays off";
        EXPECT_EQ(kvoCoreForceFeature(f, -1), 0);
    }
    // A bit no processor reports can never be forced on.
    EXPECT_EQ(kvoCoreForceFeature(0x40000000, 1), -1);
    EXPECT_EQ(ownGetFeature(0x40000000), 0);
}

TEST(Core, TierFollowsTheFeatures) {
    // CpuHas(KVO_FEATURE_AVX512BW) already implies AVX2, so testing the widest tier first is
    // enough.
    const VectorTier widest = CpuHas(KVO_FEATURE_AVX512BW) ? TierAvx512
                              : CpuHas(KVO_FEATURE_AVX2)   ? TierAvx2
                                                           : TierBase;
    EXPECT_EQ(ChooseTier(), widest);
    kvoCoreForceFeature(KVO_FEATURE_AVX512BW, 0);
    // Losing AVX-512 drops one step, to AVX2; a processor already at the baseline stays there.
    EXPECT_EQ(ChooseTier(), widest == TierBase ? TierBase : TierAvx2);
    // Restored first, so that the next check has AVX2 as the only feature forced off.
    kvoCoreForceFeature(KVO_FEATURE_AVX512BW, -1);
    kvoCoreForceFeature(KVO_FEATURE_AVX2, 0);  // leaves the baseline, AVX-512 or not
    EXPECT_EQ(ChooseTier(), TierBase);
    kvoCoreForceFeature(KVO_FEATURE_AVX2, -1);
    EXPECT_EQ(ChooseTier(), widest);
}

// The UTF converters' VBMI2 sub-tier runs only with AVX2, AVX-512 and VBMI2 all reported;
// otherwise they take the tier ChooseTier names.
TEST(Core, ByteCompressNeedsEveryBitOfItsTier) {
    // 0 stands for nothing forced off; the other rounds each remove one of the three required
    // features.
    const uint64_t offs[] = {0, KVO_FEATURE_AVX512VBMI2, KVO_FEATURE_AVX512BW, KVO_FEATURE_AVX2};
    for (uint64_t off : offs) {
        if (off) kvoCoreForceFeature(off, 0);
        // Marks the tier as not yet written, so the comparison below also shows that a refusal
        // fills it in.
        VectorTier tier = VectorTier(-1);
        const bool compress = ChooseByteCompress(&tier);
        EXPECT_EQ(compress, off == 0 && CpuHas(KVO_FEATURE_AVX512VBMI2)) << off;
        if (!compress) {
            EXPECT_EQ(tier, ChooseTier()) << off;
        }
        kvoCoreForceFeature(off, -1);
    }
}

// A nonzero answer is 1 plus the tier bits present (as forced), whatever was asked, and
// the tier read from it is the one ChooseTier asks for.
TEST(Core, NonzeroAnswerCarriesTheTierBits) {
    // Each expected bit is the feature constant itself, or 0 where the processor lacks the
    // feature.
    const int32_t avx2 = CpuHas(KVO_FEATURE_AVX2) ? int32_t(KVO_FEATURE_AVX2) : 0;
    const int32_t avx512 = CpuHas(KVO_FEATURE_AVX512BW) ? int32_t(KVO_FEATURE_AVX512BW) : 0;
    const int32_t vbmi2 = CpuHas(KVO_FEATURE_AVX512VBMI2) ? int32_t(KVO_FEATURE_AVX512VBMI2) : 0;
    // Forced on so that the answer is nonzero on every processor; a zero answer would carry no
    // tier bits.
    kvoCoreForceFeature(KVO_FEATURE_SSE42, 1);
    struct Case {
        uint64_t off;  // forced absent
        int32_t answer;
    };
    // The bits are reported independently of one another: with AVX2 off, the AVX-512 bits stay in
    // the answer although the tier falls to the baseline. Reading the tier from an answer must
    // therefore check the AVX2 bit as well.
    const Case cases[] = {
        {0, 1 | avx2 | avx512 | vbmi2},
        {KVO_FEATURE_AVX512BW, 1 | avx2 | vbmi2},
        {KVO_FEATURE_AVX2, 1 | avx512 | vbmi2},
        {KVO_FEATURE_AVX2 | KVO_FEATURE_AVX512BW, 1 | vbmi2},
        {KVO_FEATURE_AVX512VBMI2, 1 | avx2 | avx512},
    };
    for (const Case& c : cases) {
        if (c.off) kvoCoreForceFeature(c.off, 0);
        const int32_t answer = ownGetFeature(KVO_FEATURE_SSE42);
        EXPECT_EQ(answer, c.answer) << c.off;
        EXPECT_EQ(ChooseTierAfter(answer), ChooseTier()) << c.off;
        EXPECT_EQ(TierOfAnswer(answer), ChooseTier()) << c.off;
        kvoCoreForceFeature(KVO_FEATURE_AVX2, -1);
        kvoCoreForceFeature(KVO_FEATURE_AVX512BW, -1);
        kvoCoreForceFeature(KVO_FEATURE_AVX512VBMI2, -1);
    }
    kvoCoreForceFeature(KVO_FEATURE_SSE42, -1);
    // An answer of presence alone (another core layer's) leaves the tier to be asked.
    EXPECT_EQ(ChooseTierAfter(1), ChooseTier());
    EXPECT_EQ(ChooseTierAfter(0), ChooseTier());
}

// Which calls ask for the tier, and how often: short strings never, longer ones once;
// the set search reads it from its string-instruction answer.
TEST(Core, TierQueriesPerCall) {
    // The skip returns before any override or counter is set, so there is nothing to restore.
    if (!CpuHas(KVO_FEATURE_AVX2)) GTEST_SKIP() << "the processor has no AVX2";
    // The strings are equal, and neither 9 nor any member of the set occurs in them, so no call
    // can finish early on a match or a difference. Their 80 bytes cover the longest case, 65.
    uint8_t a[80] = {}, b[80] = {};
    const uint8_t set[4] = {1, 2, 3, 4};
    int32_t r;
    struct Case {
        const char* call;
        int32_t len;
        int64_t queries;
    };
    // Calls are picked by name. A name without a branch here makes no call and counts 0 queries,
    // so a new row in the table needs its branch too.
    auto run = [&](const char* call, int32_t len) {
        const std::string c = call;
        if (c == "FindC") kvosFindC_8u(a, len, 9, &r);
        if (c == "FindRevC") kvosFindRevC_8u(a, len, 9, &r);
        if (c == "Compare") kvosCompare_8u(a, b, len, &r);
        if (c == "Equal") kvosEqual_8u(a, b, len, &r);
        if (c == "Latin") kvosCompareIgnoreCaseLatin_8u(a, b, len, &r);
        if (c == "FindCAny") kvosFindCAny_8u(a, len, set, 4, &r);
    };
    // The threshold lies between 64 and 65 bytes. FindCAny stays at 0 even at 64, since its answer
    // about the string instructions already brings the tier bits.
    const Case cases[] = {
        {"FindC", 64, 0},   {"FindC", 65, 1},   {"FindRevC", 64, 0}, {"FindRevC", 65, 1},
        {"Compare", 64, 0}, {"Compare", 65, 1}, {"Equal", 64, 0},    {"Equal", 65, 1},
        {"Latin", 64, 0},   {"Latin", 65, 1},   {"FindCAny", 31, 0}, {"FindCAny", 64, 0},
    };
    kvoCoreForceFeature(KVO_FEATURE_SSE42, 1);
    // Choosing a tier asks for AVX2, so counting that one feature counts the tier choices.
    kvoCoreCountFeatureQueries(KVO_FEATURE_AVX2);
    for (const Case& c : cases) {
        const int64_t before = kvoCoreFeatureQueries();
        run(c.call, c.len);
        EXPECT_EQ(kvoCoreFeatureQueries() - before, c.queries) << c.call << " " << c.len;
    }
    // Without the string instructions the set search asks for the tier itself.
    kvoCoreForceFeature(KVO_FEATURE_SSE42, 0);
    const int64_t before = kvoCoreFeatureQueries();
    run("FindCAny", 64);
    EXPECT_EQ(kvoCoreFeatureQueries() - before, 1);
    kvoCoreCountFeatureQueries(0);
    kvoCoreForceFeature(KVO_FEATURE_SSE42, -1);
}

TEST(Core, CacheSizeQuery) {
    int32_t size = -1;
    ASSERT_EQ(kvoGetMaxCacheSizeB(&size), 0);
    EXPECT_GT(size, 0);
    EXPECT_NE(kvoGetMaxCacheSizeB(nullptr), 0);
    kvoCoreFailCacheQuery(1);
    int32_t untouched = 7;
    EXPECT_NE(kvoGetMaxCacheSizeB(&untouched), 0);
    // A failed query leaves the caller's variable as it was.
    EXPECT_EQ(untouched, 7);
    kvoCoreFailCacheQuery(0);
    kvoCoreSetCacheSize(4096);
    ASSERT_EQ(kvoGetMaxCacheSizeB(&size), 0);
    EXPECT_EQ(size, 4096);
    kvoCoreSetCacheSize(0);
}

TEST(Core, AllocationAndItsFailures) {
    // Live blocks are counted relative to this value, as blocks may already be held when the test
    // starts.
    int32_t live = kvoCoreLiveBlocks();
    // Zero and negative sizes yield null and must not count as live, or the check for live + 1
    // below would fail.
    EXPECT_EQ(AllocateBlock(0), nullptr);
    EXPECT_EQ(AllocateBlock(-5), nullptr);
    void* p = AllocateBlock(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    EXPECT_EQ(kvoCoreLiveBlocks(), live + 1);
    ReleaseBlock(p);
    EXPECT_EQ(kvoCoreLiveBlocks(), live);
    ReleaseBlock(nullptr);  // accepted
    // Exactly the next two requests fail and the third succeeds. The final count shows that the
    // failed ones left no block behind.
    kvoCoreFailNextAllocs(2);
    EXPECT_EQ(AllocateBlock(10), nullptr);
    EXPECT_EQ(AllocateBlock(10), nullptr);
    p = AllocateBlock(10);
    EXPECT_NE(p, nullptr);
    ReleaseBlock(p);
    EXPECT_EQ(kvoCoreLiveBlocks(), live);
}

}  // namespace
