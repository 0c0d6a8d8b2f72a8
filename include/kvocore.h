/* libkvocore-8.2.so: allocator, processor-feature query and cache-size query shared by
 * the libraries of the family, plus a small control interface for tests.
 * Valid C and C++. */
#ifndef KVOCORE_H
#define KVOCORE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Feature value of the SSE4.2 packed string comparison instructions. */
#define KVO_FEATURE_SSE42 0x80u

/* A block of at least len bytes (64-byte aligned), or null when len < 1 or no memory
 * is left. */
void* kvoMalloc(int32_t len);
/* Releases a block from kvoMalloc; null is accepted and ignored. */
void kvoFree(void* ptr);
/* Nonzero when every feature bit in `feature` is present and enabled, else 0. */
int32_t ownGetFeature(uint64_t feature);
/* Stores the size in bytes of the largest processor cache; 0 on success, -1 when the
 * size is unknown (nothing is stored then) or size is null. */
int32_t kvoGetMaxCacheSizeB(int32_t* size);

/* ---- Control interface for tests; the libraries of the family never call it. ---- */

/* mode 1: report `feature` as present, 0: report it absent, -1: the processor's answer
 * (the default). Only features the processor really has should be forced on. */
void kvoCoreForceFeature(uint64_t feature, int32_t mode);
/* Nonzero: kvoGetMaxCacheSizeB fails until called again with 0. */
void kvoCoreFailCacheQuery(int32_t fail);
/* Size > 0: kvoGetMaxCacheSizeB reports this size instead of the processor's; 0 restores
 * the real answer. */
void kvoCoreSetCacheSize(int32_t size);
/* The next `count` calls of kvoMalloc return null. */
void kvoCoreFailNextAllocs(int32_t count);
/* Number of blocks from kvoMalloc not yet released. */
int32_t kvoCoreLiveBlocks(void);
/* Number of ownGetFeature calls since the library was loaded. */
int64_t kvoCoreFeatureQueries(void);

#ifdef __cplusplus
}
#endif

#endif /* KVOCORE_H */
