// The four set-search exports: argument checks, then per call a wide-tier kernel (strings
// of 32 bytes or more, every byte set, small unit sets), the string-instruction kernel
// (small sets, feature reported) or the general routine. Kernels in
// set_search_general.cpp and set_search_sse42.cpp; tested by tests/charset/.
#include "strings/charset/set_search.h"

#include "frame/core_bridge.h"
#include "frame/impl.h"

namespace {

template <typename T, bool Forward>
Status FindAnyInSet(const T* str, int32_t len, const T* set, int32_t setLen, int32_t* index) {
    if (str == nullptr || set == nullptr || index == nullptr) return StatusNullPointer;
    if (len < 0 || setLen < 0) return StatusNegativeLength;
    *index = -1;
    if (len == 0 || setLen == 0) return StatusOk;
    // The string-instruction answer is asked on every call that may use it, whichever
    // kernel then runs; the tier comes with it where the answer carries it.
    const int32_t answer =
        setLen <= kStringKernelSetBytes / int32_t(sizeof(T)) ? StringInstructionsAnswer() : 0;
    if (len * int32_t(sizeof(T)) >= 32 && (sizeof(T) == 1 || setLen <= kReplicatedUnits)) {
        switch (ChooseTierAfter(answer)) {
            case TierAvx512:
                return FindAnyAvx512<T, Forward>(str, len, set, setLen, index);
            case TierAvx2:
                return FindAnyAvx2<T, Forward>(str, len, set, setLen, index);
            case TierBase:
                break;
        }
    }
    if (answer != 0)
        *index = FindAnyStringInstructions<T, Forward>(str, len, set, setLen);
    else
        *index = FindAnyGeneral<T, Forward>(str, len, set, setLen);
    return StatusOk;
}

}  // namespace

extern "C" Status Impl_kvosFindCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set,
                                       int32_t setLen, int32_t* index) {
    return FindAnyInSet<uint8_t, true>(src, len, set, setLen, index);
}

extern "C" Status Impl_kvosFindCAny_16u(const uint16_t* src, int32_t len, const uint16_t* set,
                                        int32_t setLen, int32_t* index) {
    return FindAnyInSet<uint16_t, true>(src, len, set, setLen, index);
}

extern "C" Status Impl_kvosFindRevCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set,
                                          int32_t setLen, int32_t* index) {
    return FindAnyInSet<uint8_t, false>(src, len, set, setLen, index);
}

extern "C" Status Impl_kvosFindRevCAny_16u(const uint16_t* src, int32_t len, const uint16_t* set,
                                           int32_t setLen, int32_t* index) {
    return FindAnyInSet<uint16_t, false>(src, len, set, setLen, index);
}
