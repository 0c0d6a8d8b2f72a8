/* Control interface of the test build of the core layer (build/testlib/libkvocore-8.2.so):
 * forces feature answers, cache-size answers and allocation failures so that tests reach
 * every kernel choice and error path. Neither installed nor exported by the installed core
 * library; the libraries of the family never call it. Valid C and C++. */
#ifndef KVOCORE_CONTROL_H
#define KVOCORE_CONTROL_H

#include "kvocore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* mode 1: report `feature` as present, 0: report it absent, -1: the processor's answer
 * (the default). Returns 0, or -1 with nothing changed when mode is 1 and the processor
 * lacks any bit of `feature`: a kernel it cannot run is never forced on. */
int32_t kvoCoreForceFeature(uint64_t feature, int32_t mode);
/* Nonzero: kvoGetMaxCacheSizeB fails until called again with 0. */
void kvoCoreFailCacheQuery(int32_t fail);
/* Size > 0: kvoGetMaxCacheSizeB reports this size instead of the processor's; 0 restores
 * the real answer. */
void kvoCoreSetCacheSize(int32_t size);
/* The next `count` calls of kvoMalloc return null. */
void kvoCoreFailNextAllocs(int32_t count);
/* Number of blocks from kvoMalloc not yet released. */
int32_t kvoCoreLiveBlocks(void);
/* From now on kvoCoreFeatureQueries counts the ownGetFeature calls that ask for every
 * bit of `feature`; 0 (the default) counts none, so queries then write nothing shared. */
void kvoCoreCountFeatureQueries(uint64_t feature);
/* Number of ownGetFeature calls counted since the library was loaded. */
int64_t kvoCoreFeatureQueries(void);

#ifdef __cplusplus
}
#endif

#endif /* KVOCORE_CONTROL_H */
