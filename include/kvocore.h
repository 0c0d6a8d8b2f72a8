/* libkvocore-8.2.so: allocator, processor-feature query and cache-size query shared by
 * the libraries of the family. Valid C and C++. */
#ifndef KVOCORE_H
#define KVOCORE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Feature value of the SSE4.2 packed string comparison instructions. */
#define KVO_FEATURE_SSE42 0x80u
/* Feature value of AVX2 with BMI1, BMI2, LZCNT and POPCNT, the operating system saving
 * the 256-bit registers. */
#define KVO_FEATURE_AVX2 0x100u
/* Feature value of AVX-512 F, BW and VL together with everything of KVO_FEATURE_AVX2,
 * the operating system saving the 512-bit and mask registers. */
#define KVO_FEATURE_AVX512BW 0x200u
/* Feature value of AVX-512 VBMI and VBMI2 (byte permutes, byte and word compress and
 * expand), reported only together with everything of KVO_FEATURE_AVX512BW. */
#define KVO_FEATURE_AVX512VBMI2 0x400u

/* A block of at least len bytes (64-byte aligned), or null when len < 1 or no memory
 * is left. */
void* kvoMalloc(int32_t len);
/* Releases a block from kvoMalloc; null is accepted and ignored. */
void kvoFree(void* ptr);
/* Nonzero when every feature bit in `feature` is present and enabled, else 0. A nonzero
 * answer is 1 plus the bits KVO_FEATURE_AVX2, KVO_FEATURE_AVX512BW and
 * KVO_FEATURE_AVX512VBMI2 of those present, so that one query also tells the widest
 * vector tier. */
int32_t ownGetFeature(uint64_t feature);
/* Stores the size in bytes of the largest processor cache; 0 on success, -1 when the
 * size is unknown (nothing is stored then) or size is null. */
int32_t kvoGetMaxCacheSizeB(int32_t* size);

#ifdef __cplusplus
}
#endif

#endif /* KVOCORE_H */
