// The twelve Find exports: argument checks (pointers first, then lengths), then the
// kernels of search.h. The zero-terminated forms count their lengths and continue as
// the length-based forms. Tested by tests/search/search_exports_test.cpp.
#include <stdint.h>
#include <string.h>

#include "frame/impl.h"
#include "frame/tier_jumps.h"
#include "strings/search/find_byte_steps.h"
#include "strings/search/search.h"

namespace {

template <typename T>
using FindElementKernel = int32_t (*)(const T*, int32_t, T);
template <typename T>
using FindStringKernel = int32_t (*)(const T*, int32_t, const T*, int32_t);

// The kernels are template arguments, so that each export enters its tier's kernel
// directly rather than through a further call.
template <typename T, FindElementKernel<T> kernel>
Status FindElementChecked(const T* src, int32_t len, T val, int32_t* index) {
    if (src == nullptr || index == nullptr) return StatusNullPointer;
    if (len < 0) return StatusNegativeLength;
    *index = kernel(src, len, val);
    return StatusOk;
}

// The byte element searches: below kByteTierFromBytes the baseline's step chain runs
// inline, on every tier alike, with no feature query and no stack frame; longer strings
// jump to the tier dispatcher, which asks for the tier and jumps into its kernel.
template <bool kForward>
Status FindByteChecked(const uint8_t* src, int32_t len, uint8_t val, int32_t* index) {
    if (src == nullptr || index == nullptr) return StatusNullPointer;
    if (len < 0) return StatusNegativeLength;
    if (len >= kByteTierFromBytes)
        return kForward ? FindByteOnTier(src, len, val, index)
                        : FindByteRevOnTier(src, len, val, index);
    const __m128i vv = _mm_set1_epi8(char(val));
    *index = kForward ? FindByteSteps(src, src, len, val, vv)
                      : FindByteRevSteps(src, src + len, len, val, vv);
    return StatusOk;
}

template <typename T, FindStringKernel<T> kernel>
Status FindStringChecked(const T* src, int32_t len, const T* find, int32_t findLen,
                         int32_t* index) {
    if (src == nullptr || find == nullptr || index == nullptr) return StatusNullPointer;
    if (len < 0 || findLen < 0) return StatusNegativeLength;
    *index = kernel(src, len, find, findLen);
    return StatusOk;
}

// Elements before the first zero, counted one by one (nothing past the terminator is
// read), or -1 when there are more than INT32_MAX of them: the count stops there, as
// such a string has positions the index cannot hold. Read through memcpy: 16-bit
// strings may sit at odd addresses. The empty asm keeps the compiler from turning the
// loop into a library strlen, which reads whole aligned words.
template <typename T>
int32_t TerminatedLength(const T* s) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(s);
    for (uint32_t n = 0; n <= uint32_t(INT32_MAX); ++n) {
        T e;
        memcpy(&e, b + sizeof(T) * size_t(n), sizeof(T));
        if (e == 0) return int32_t(n);
        __asm__("" : "+r"(n));
    }
    return -1;
}

// A string too long for the index gives StatusNegativeLength, after the pointer checks.
template <typename T, FindElementKernel<T> kernel>
Status FindElementTerminated(const T* src, T val, int32_t* index) {
    if (src == nullptr || index == nullptr) return StatusNullPointer;
    int32_t len = TerminatedLength(src);
    if (len < 0) return StatusNegativeLength;
    if (val != 0) return FindElementChecked<T, kernel>(src, len, val, index);
    *index = len;
    return StatusOk;
}

template <typename T, FindStringKernel<T> kernel>
Status FindStringTerminated(const T* src, const T* find, int32_t* index) {
    if (src == nullptr || find == nullptr || index == nullptr) return StatusNullPointer;
    int32_t len = TerminatedLength(src);
    if (len < 0) return StatusNegativeLength;
    int32_t findLen = TerminatedLength(find);
    if (findLen < 0) return StatusNegativeLength;
    return FindStringChecked<T, kernel>(src, len, find, findLen, index);
}

}  // namespace

// The byte element searches start on a 64-byte boundary: their inline steps then lie in
// the fewest fetch windows, wherever the link puts them.
extern "C" __attribute__((aligned(64))) Status Impl_kvosFindC_8u(const uint8_t* src, int32_t len,
                                                                 uint8_t val, int32_t* index) {
    return FindByteChecked<true>(src, len, val, index);
}

extern "C" Status Impl_kvosFindC_16u(const uint16_t* src, int32_t len, uint16_t val,
                                     int32_t* index) {
    return FindElementChecked<uint16_t, FindUnit>(src, len, val, index);
}

extern "C" __attribute__((aligned(64))) Status Impl_kvosFindRevC_8u(const uint8_t* src, int32_t len,
                                                                    uint8_t val, int32_t* index) {
    return FindByteChecked<false>(src, len, val, index);
}

extern "C" Status Impl_kvosFindRevC_16u(const uint16_t* src, int32_t len, uint16_t val,
                                        int32_t* index) {
    return FindElementChecked<uint16_t, FindUnitRev>(src, len, val, index);
}

extern "C" Status Impl_kvosFind_8u(const uint8_t* src, int32_t len, const uint8_t* find,
                                   int32_t findLen, int32_t* index) {
    return FindStringChecked<uint8_t, FindBytes>(src, len, find, findLen, index);
}

extern "C" Status Impl_kvosFind_16u(const uint16_t* src, int32_t len, const uint16_t* find,
                                    int32_t findLen, int32_t* index) {
    return FindStringChecked<uint16_t, FindUnits>(src, len, find, findLen, index);
}

extern "C" Status Impl_kvosFindRev_8u(const uint8_t* src, int32_t len, const uint8_t* find,
                                      int32_t findLen, int32_t* index) {
    return FindStringChecked<uint8_t, FindBytesRev>(src, len, find, findLen, index);
}

extern "C" Status Impl_kvosFindRev_16u(const uint16_t* src, int32_t len, const uint16_t* find,
                                       int32_t findLen, int32_t* index) {
    return FindStringChecked<uint16_t, FindUnitsRev>(src, len, find, findLen, index);
}

extern "C" Status Impl_kvosFindC_Z_8u(const uint8_t* src, uint8_t val, int32_t* index) {
    return FindElementTerminated<uint8_t, FindByte>(src, val, index);
}

extern "C" Status Impl_kvosFindC_Z_16u(const uint16_t* src, uint16_t val, int32_t* index) {
    return FindElementTerminated<uint16_t, FindUnit>(src, val, index);
}

extern "C" Status Impl_kvosFind_Z_8u(const uint8_t* src, const uint8_t* find, int32_t* index) {
    return FindStringTerminated<uint8_t, FindBytes>(src, find, index);
}

extern "C" Status Impl_kvosFind_Z_16u(const uint16_t* src, const uint16_t* find, int32_t* index) {
    return FindStringTerminated<uint16_t, FindUnits>(src, find, index);
}
