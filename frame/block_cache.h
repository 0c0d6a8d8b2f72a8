// The cache-size test of the block routines, shared by the baseline (block_*.cpp) and the
// wide tiers (block_wide.h): from 2 MiB the core layer is asked for the largest cache.
// Internal linkage, so that each tier keeps its own copy; tested by
// tests/frame/block_test.cpp (the large fills and moves around the streaming threshold).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kvocore.h"

// Above this count the cache size is asked for (non-temporal stores).
constexpr size_t kCacheAwareZeroBytes = 2097152;

// True when count is above the largest cache the core layer reports; a failed query or a
// size below 1 gives false. Out of line, so that its callers keep no stack slot for it.
static __attribute__((noinline)) bool AboveCacheSize(size_t count) {
    int32_t cacheBytes = 0;
    return kvoGetMaxCacheSizeB(&cacheBytes) == 0 && cacheBytes >= 1 && count > size_t(cacheBytes);
}
// The same, with the size asked only for counts above 2 MiB.
static inline bool BeyondCache(size_t count) {
    return count > kCacheAwareZeroBytes && AboveCacheSize(count);
}
