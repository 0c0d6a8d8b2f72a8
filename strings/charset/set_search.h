// Kernels behind kvosFindCAny_* and kvosFindRevCAny_*: the general routines
// (set_search_general.cpp), the SSE4.2 string-instruction kernels (set_search_sse42.cpp)
// and the wide tiers (set_search_avx2.cpp, set_search_avx512.cpp). Each returns the
// position found or -1; lengths are >= 1.
// Tested through the exports by tests/charset/set_search_test.cpp.
#pragma once

#include <stdint.h>

#include "frame/impl.h"
#include "frame/vector/members.h"

// Largest set, in elements, that the string-instruction kernels take: five vectors.
constexpr int32_t kStringKernelSetBytes = 80;

// Lowest (Forward) or highest position of str[0, len) holding an element of set[0, setLen).
template <typename T, bool Forward>
int32_t FindAnyGeneral(const T* str, int32_t len, const T* set, int32_t setLen);

// The same with the packed string comparison; setLen 1 .. kStringKernelSetBytes / sizeof(T).
// Only to be called when the core layer reports the SSE4.2 string instructions.
template <typename T, bool Forward>
int32_t FindAnyStringInstructions(const T* str, int32_t len, const T* set, int32_t setLen);

// Wide tiers, for strings of at least 32 bytes: any byte set, unit sets of up to
// kReplicatedUnits units. Only to be called when ChooseTier reports the tier. They write
// the position to *index and return StatusOk, so that an export ends in a jump to them.
template <typename T, bool Forward>
Status FindAnyAvx2(const T* str, int32_t len, const T* set, int32_t setLen, int32_t* index);
template <typename T, bool Forward>
Status FindAnyAvx512(const T* str, int32_t len, const T* set, int32_t setLen, int32_t* index);
