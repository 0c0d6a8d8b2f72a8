// Kernels behind the six set trims (kvosTrimCAny_*, kvosTrimStartCAny_*,
// kvosTrimEndCAny_*): the general kernel (trim_set_general.cpp) and the SSE4.2
// string-instruction kernel (trim_set_sse42.cpp), the wide tiers (trim_set_avx2.cpp,
// trim_set_avx512.cpp), plus the copy of the kept run all share (trim_run_copy.cpp). Tested by
// tests/trim/trim_set_test.cpp.
#pragma once

#include <stdint.h>

#include "frame/vector/members.h"

// Which ends of the string are trimmed.
enum TrimEnds {
    TrimBothEnds,   // kvosTrimCAny_*
    TrimStartOnly,  // kvosTrimStartCAny_*
    TrimEndOnly     // kvosTrimEndCAny_*
};

// Trims the elements of set[0, setLen) from the given ends of src[0, srcLen), copies the
// kept run to dst (which must not overlap src) and returns its length. srcLen >= 1 and
// setLen >= 1.
template <typename T>
int32_t TrimSetGeneral(const T* src, int32_t srcLen, const T* set, int32_t setLen, TrimEnds ends,
                       T* dst);

// The same with the packed string comparison; only to be called when the core layer
// reports the SSE4.2 string instructions.
template <typename T>
int32_t TrimSetStringInstructions(const T* src, int32_t srcLen, const T* set, int32_t setLen,
                                  TrimEnds ends, T* dst);

// The same on the wide tiers, for sources of at least 32 bytes: any byte set, unit sets
// of up to kReplicatedUnits units. Only to be called when ChooseTier reports the tier.
template <typename T>
int32_t TrimSetAvx2(const T* src, int32_t srcLen, const T* set, int32_t setLen, TrimEnds ends,
                    T* dst);
template <typename T>
int32_t TrimSetAvx512(const T* src, int32_t srcLen, const T* set, int32_t setLen, TrimEnds ends,
                      T* dst);

// Copies count elements from src to dst (no overlap): from 16 elements on, one unaligned
// 16-byte step brings dst to a 16-byte boundary, then aligned 48- and 16-byte stores,
// then single elements.
template <typename T>
void CopyKeptRun(const T* src, T* dst, int32_t count);
