// The stand-in core layer: allocator, processor-feature and cache-size queries answered
// from CPUID (and sysconf where CPUID gives no cache figures). Built twice: the installed
// libkvocore-8.2.so exports only the four functions of kvocore.h; with KVO_CORE_CONTROL
// it also carries the test control interface of core/kvocore_control.h. Tested by
// tests/core/core_test.cpp.
#include <cpuid.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>

#include "kvocore.h"
#ifdef KVO_CORE_CONTROL
#include "kvocore_control.h"
#endif

namespace {

#ifdef KVO_CORE_CONTROL
// Forced feature bits in one word: the low half reports bits present regardless of
// CPUID, the high half absent.
std::atomic<uint64_t> forcedBits{0};
std::atomic<int32_t> failCache{0};
std::atomic<int32_t> fakeCacheSize{0};
std::atomic<int32_t> failAllocs{0};
std::atomic<int32_t> liveBlocks{0};
std::atomic<int64_t> featureQueries{0};
// Feature bits whose queries are counted; 0 (the default) counts none, so that the
// query writes no shared memory unless a test asks for the count.
std::atomic<uint64_t> countedFeature{0};

// Two loads when nothing is counted: the forced bits apply without a branch, so that
// tests and benchmarks that force a tier pay about what the installed build's query
// costs.
inline uint64_t ControlFeatures(uint64_t asked, uint64_t have) {
    const uint64_t forced = forcedBits.load(std::memory_order_relaxed);
    const uint64_t counted = countedFeature.load(std::memory_order_relaxed);
    if (__builtin_expect(counted != 0, 0) && (asked & counted) == counted)
        featureQueries.fetch_add(1, std::memory_order_relaxed);
    return (have | uint32_t(forced)) & ~(forced >> 32);
}

bool ControlFailsAlloc() {
    int32_t fail = failAllocs.load();
    while (fail > 0) {
        if (failAllocs.compare_exchange_weak(fail, fail - 1)) return true;
    }
    return false;
}
void ControlCountBlocks(int32_t delta) {
    liveBlocks.fetch_add(delta);
}
bool ControlFailsCacheQuery() {
    return failCache.load() != 0;
}
int32_t ControlCacheSize() {
    return fakeCacheSize.load();
}
#else
// The installed build: no overrides, no counters.
uint64_t ControlFeatures(uint64_t, uint64_t have) {
    return have;
}
bool ControlFailsAlloc() {
    return false;
}
void ControlCountBlocks(int32_t) {}
bool ControlFailsCacheQuery() {
    return false;
}
int32_t ControlCacheSize() {
    return 0;
}
#endif

uint64_t ReadXcr0() {
    uint32_t lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (uint64_t(hi) << 32) | lo;
}

// CPUID is read once: under a hypervisor each CPUID traps and costs microseconds,
// while callers ask for a feature on every call. Bit 63 marks the cached answer.
std::atomic<uint64_t> cachedFeatures{0};
constexpr uint64_t kFeaturesKnown = 1ull << 63;

__attribute__((noinline, cold)) uint64_t ReadProcessorFeatures() {
    unsigned eax, ebx, ecx, edx;
    uint64_t features = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
    if (ecx & bit_SSE4_2) features |= KVO_FEATURE_SSE42;
    // The wide tiers need the instructions and the operating system's saving of the
    // wider registers (XCR0: SSE and AVX state; for AVX-512 also opmask and ZMM state).
    const bool osSaves = (ecx & bit_OSXSAVE) && (ecx & bit_AVX);
    const uint64_t xcr0 = osSaves ? ReadXcr0() : 0;
    const bool popcnt = (ecx & bit_POPCNT) != 0;
    unsigned e8 = 0, b8 = 0, c8 = 0, d8 = 0;
    const bool lzcnt = __get_cpuid(0x80000001, &e8, &b8, &c8, &d8) && (c8 & bit_LZCNT);
    if (osSaves && (xcr0 & 0x6) == 0x6 && __get_cpuid_max(0, nullptr) >= 7) {
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        const bool avx2 =
            (ebx & bit_AVX2) && (ebx & bit_BMI) && (ebx & bit_BMI2) && popcnt && lzcnt;
        if (avx2) features |= KVO_FEATURE_AVX2;
        const unsigned avx512 = bit_AVX512F | bit_AVX512BW | bit_AVX512VL;
        if (avx2 && (ebx & avx512) == avx512 && (xcr0 & 0xE6) == 0xE6) {
            features |= KVO_FEATURE_AVX512BW;
            if ((ecx & bit_AVX512VBMI) && (ecx & bit_AVX512VBMI2))
                features |= KVO_FEATURE_AVX512VBMI2;
        }
    }
    cachedFeatures.store(features | kFeaturesKnown, std::memory_order_relaxed);
    return features;
}

// The cached answer inline, so that the query on every call costs a few loads.
inline uint64_t ProcessorFeatures() {
    uint64_t known = cachedFeatures.load(std::memory_order_relaxed);
    if (__builtin_expect((known & kFeaturesKnown) != 0, 1)) return known & ~kFeaturesKnown;
    return ReadProcessorFeatures();
}

// Largest cache from the deterministic cache parameters of CPUID (leaf 4, and on AMD
// processors leaf 0x8000001D in the same format): the size of one cache as a core sees
// it. 0 when unknown.
int64_t CpuidLargestCache() {
    unsigned eax, ebx, ecx, edx;
    int64_t best = 0;
    const unsigned leaves[] = {4, 0x8000001D};
    for (unsigned leaf : leaves) {
        if (unsigned(__get_cpuid_max(leaf & 0x80000000u, nullptr)) < leaf) continue;
        for (unsigned i = 0; i < 16; ++i) {
            __cpuid_count(leaf, i, eax, ebx, ecx, edx);
            if ((eax & 0x1F) == 0) break;
            int64_t ways = ((ebx >> 22) & 0x3FF) + 1;
            int64_t parts = ((ebx >> 12) & 0x3FF) + 1;
            int64_t line = (ebx & 0xFFF) + 1;
            int64_t sets = int64_t(ecx) + 1;
            int64_t size = ways * parts * line * sets;
            if (size > best) best = size;
        }
    }
    return best;
}

// The largest cache, found once (CPUID traps under a hypervisor, and the large fills ask
// on every call): CPUID first, as the C library's figures can be those of the whole
// package (on some AMD processors, under some hypervisors) rather than of the cache one
// core uses. 0 when neither knows; bit 62 marks the stored answer.
std::atomic<int64_t> cachedLargestCache{0};
constexpr int64_t kCacheKnown = int64_t(1) << 62;

int64_t LargestCache() {
    int64_t known = cachedLargestCache.load(std::memory_order_relaxed);
    if (known != 0) return known & ~kCacheKnown;
    int64_t best = CpuidLargestCache();
    if (best <= 0) {
        const int names[] = {_SC_LEVEL1_DCACHE_SIZE, _SC_LEVEL2_CACHE_SIZE, _SC_LEVEL3_CACHE_SIZE,
                             _SC_LEVEL4_CACHE_SIZE};
        for (int name : names) {
            long v = sysconf(name);
            if (v > best) best = v;
        }
    }
    if (best < 0) best = 0;
    cachedLargestCache.store(best | kCacheKnown, std::memory_order_relaxed);
    return best;
}

}  // namespace

extern "C" {

void* kvoMalloc(int32_t len) {
    if (len < 1 || ControlFailsAlloc()) return nullptr;
    void* p = nullptr;
    if (posix_memalign(&p, 64, size_t(len)) != 0) return nullptr;
    ControlCountBlocks(1);
    return p;
}

void kvoFree(void* ptr) {
    if (!ptr) return;
    ControlCountBlocks(-1);
    free(ptr);
}

// A nonzero answer also carries the vector-tier bits present, so that a caller asking
// for one feature learns the tier from the same call.
int32_t ownGetFeature(uint64_t feature) {
    uint64_t have = ControlFeatures(feature, ProcessorFeatures());
    // Without a branch: the query sits on the short path of every tiered kernel.
    const uint64_t all =
        uint64_t(0) - (uint64_t(feature != 0) & uint64_t((have & feature) == feature));
    return int32_t(
        all & (1 | (have & (KVO_FEATURE_AVX2 | KVO_FEATURE_AVX512BW | KVO_FEATURE_AVX512VBMI2))));
}

int32_t kvoGetMaxCacheSizeB(int32_t* size) {
    if (!size || ControlFailsCacheQuery()) return -1;
    int32_t fake = ControlCacheSize();
    if (fake > 0) {
        *size = fake;
        return 0;
    }
    const int64_t best = LargestCache();
    if (best <= 0) return -1;
    *size = best > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(best);
    return 0;
}

#ifdef KVO_CORE_CONTROL
int32_t kvoCoreForceFeature(uint64_t feature, int32_t mode) {
    const uint64_t bits = uint32_t(feature);
    if (mode > 0 && (ProcessorFeatures() & feature) != feature) return -1;
    uint64_t old = forcedBits.load();
    uint64_t next;
    do {
        uint64_t on = uint32_t(old) & ~bits, off = (old >> 32) & ~bits;
        if (mode > 0) on |= bits;
        if (mode == 0) off |= bits;
        next = on | (off << 32);
    } while (!forcedBits.compare_exchange_weak(old, next));
    return 0;
}

void kvoCoreFailCacheQuery(int32_t fail) {
    failCache.store(fail != 0);
}
void kvoCoreSetCacheSize(int32_t size) {
    fakeCacheSize.store(size > 0 ? size : 0);
}
void kvoCoreFailNextAllocs(int32_t count) {
    failAllocs.store(count > 0 ? count : 0);
}
int32_t kvoCoreLiveBlocks(void) {
    return liveBlocks.load();
}
void kvoCoreCountFeatureQueries(uint64_t feature) {
    countedFeature.store(feature);
}
int64_t kvoCoreFeatureQueries(void) {
    return featureQueries.load();
}
#endif

}  // extern "C"
