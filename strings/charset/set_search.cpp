// The four set-search exports: argument checks, then per call a wide-tier kernel (strings
// of 32 bytes or more, every byte set, small unit sets), the string-instruction kernel
// (small sets, feature reported) or the general routine. Kernels in
// set_search_general.cpp and set_search_sse42.cpp; tested by tests/charset/.
#include "strings/charset/set_search.h"

#include "frame/core_bridge.h"
#include "frame/impl.h"
#include "frame/tier_jumps.h"

namespace {

// The baseline kernels: the string instructions when the answer reports them, else the
// general routine.
template <typename T, bool Forward>
__attribute__((always_inline)) inline Status FindAnyBase(const T* str, int32_t len, const T* set,
                                                         int32_t setLen, int32_t* index,
                                                         int32_t answer) {
    if (answer != 0)
        *index = FindAnyStringInstructions<T, Forward>(str, len, set, setLen);
    else
        *index = FindAnyGeneral<T, Forward>(str, len, set, setLen);
    return StatusOk;
}
// The same out of line, for the callers that have no stack frame of their own.
template <typename T, bool Forward>
__attribute__((noinline)) Status FindAnyBaseOutOfLine(const T* str, int32_t len, const T* set,
                                                      int32_t setLen, int32_t* index,
                                                      int32_t answer) {
    return FindAnyBase<T, Forward>(str, len, set, setLen, index, answer);
}

// A wide tier's kernel, else the baseline's.
template <typename T, bool Forward>
inline Status FindAnyOnTier(VectorTier tier, const T* str, int32_t len, const T* set,
                            int32_t setLen, int32_t* index, int32_t answer) {
    switch (tier) {
        case TierAvx512:
            return FindAnyAvx512<T, Forward>(str, len, set, setLen, index);
        case TierAvx2:
            return FindAnyAvx2<T, Forward>(str, len, set, setLen, index);
        case TierBase:
            break;
    }
    return FindAnyBase<T, Forward>(str, len, set, setLen, index, answer);
}

// The tier asked for itself: the answer (0 when the set is too large for the string
// instructions and the question was not asked) carries no tier.
template <typename T, bool Forward>
__attribute__((noinline)) Status FindAnyAskingTier(const T* str, int32_t len, const T* set,
                                                   int32_t setLen, int32_t* index, int32_t answer) {
    return FindAnyOnTier<T, Forward>(ChooseTierAfter(answer), str, len, set, setLen, index, answer);
}

// The kernel choice after the string-instruction answer: the wide tiers take over where
// they can, the tier read from the same answer where it carries it. Only jumps, so no
// stack frame.
template <typename T, bool Forward>
inline Status FindAnyAfter(const T* str, int32_t len, const T* set, int32_t setLen, int32_t* index,
                           int32_t answer) {
    if (len * int32_t(sizeof(T)) >= 32 && (sizeof(T) == 1 || setLen <= kReplicatedUnits)) {
        if ((answer & KVO_FEATURE_AVX2) == 0)
            return FindAnyAskingTier<T, Forward>(str, len, set, setLen, index, answer);
        return FindAnyOnTier<T, Forward>(ChooseTierAfter(answer), str, len, set, setLen, index,
                                         answer);
    }
    return FindAnyBaseOutOfLine<T, Forward>(str, len, set, setLen, index, answer);
}

}  // namespace

extern "C" {
Status FindAnyAnswered8(const uint8_t* str, int32_t len, const uint8_t* set, int32_t setLen,
                        int32_t* index, int32_t answer);
Status FindAnyAnswered16(const uint16_t* str, int32_t len, const uint16_t* set, int32_t setLen,
                         int32_t* index, int32_t answer);
Status FindAnyRevAnswered8(const uint8_t* str, int32_t len, const uint8_t* set, int32_t setLen,
                           int32_t* index, int32_t answer);
Status FindAnyRevAnswered16(const uint16_t* str, int32_t len, const uint16_t* set, int32_t setLen,
                            int32_t* index, int32_t answer);
}

namespace {

template <typename T>
using AskFn = Status (*)(const T*, int32_t, const T*, int32_t, int32_t*);
template <typename T>
using AnsweredFn = Status (*)(const T*, int32_t, const T*, int32_t, int32_t*, int32_t);

// The string-instruction answer is asked on every call that may use it, whichever kernel
// then runs: through kAsk (frame/tier_jumps.S), which keeps the arguments across the
// query and goes on to FindAnyAfter with the answer (kAnswered); larger sets go there
// with no answer.
template <typename T, bool Forward, AskFn<T> kAsk, AnsweredFn<T> kAnswered>
inline Status FindAnyInSet(const T* str, int32_t len, const T* set, int32_t setLen,
                           int32_t* index) {
    if (str == nullptr || set == nullptr || index == nullptr) return StatusNullPointer;
    if (len < 0 || setLen < 0) return StatusNegativeLength;
    *index = -1;
    if (len == 0 || setLen == 0) return StatusOk;
    if (setLen <= kStringKernelSetBytes / int32_t(sizeof(T)))
        return kAsk(str, len, set, setLen, index);
    return kAnswered(str, len, set, setLen, index, 0);
}

}  // namespace

extern "C" Status FindAnyAnswered8(const uint8_t* str, int32_t len, const uint8_t* set,
                                   int32_t setLen, int32_t* index, int32_t answer) {
    return FindAnyAfter<uint8_t, true>(str, len, set, setLen, index, answer);
}
extern "C" Status FindAnyAnswered16(const uint16_t* str, int32_t len, const uint16_t* set,
                                    int32_t setLen, int32_t* index, int32_t answer) {
    return FindAnyAfter<uint16_t, true>(str, len, set, setLen, index, answer);
}
extern "C" Status FindAnyRevAnswered8(const uint8_t* str, int32_t len, const uint8_t* set,
                                      int32_t setLen, int32_t* index, int32_t answer) {
    return FindAnyAfter<uint8_t, false>(str, len, set, setLen, index, answer);
}
extern "C" Status FindAnyRevAnswered16(const uint16_t* str, int32_t len, const uint16_t* set,
                                       int32_t setLen, int32_t* index, int32_t answer) {
    return FindAnyAfter<uint16_t, false>(str, len, set, setLen, index, answer);
}

extern "C" Status Impl_kvosFindCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set,
                                       int32_t setLen, int32_t* index) {
    return FindAnyInSet<uint8_t, true, FindAnyAsk8, FindAnyAnswered8>(src, len, set, setLen, index);
}

extern "C" Status Impl_kvosFindCAny_16u(const uint16_t* src, int32_t len, const uint16_t* set,
                                        int32_t setLen, int32_t* index) {
    return FindAnyInSet<uint16_t, true, FindAnyAsk16, FindAnyAnswered16>(src, len, set, setLen,
                                                                         index);
}

extern "C" Status Impl_kvosFindRevCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set,
                                          int32_t setLen, int32_t* index) {
    return FindAnyInSet<uint8_t, false, FindAnyRevAsk8, FindAnyRevAnswered8>(src, len, set, setLen,
                                                                             index);
}

extern "C" Status Impl_kvosFindRevCAny_16u(const uint16_t* src, int32_t len, const uint16_t* set,
                                           int32_t setLen, int32_t* index) {
    return FindAnyInSet<uint16_t, false, FindAnyRevAsk16, FindAnyRevAnswered16>(src, len, set,
                                                                                setLen, index);
}
