// The six set-trim exports: argument checks, the feature query on every call, then a
// wide-tier kernel (sources of 32 bytes or more, any byte set, small unit sets), the
// string-instruction or the general kernel. Kernels in trim_set_general.cpp and
// trim_set_sse42.cpp; tested by tests/trim/trim_set_test.cpp.
#include "strings/trim/trim_set.h"

#include "frame/core_bridge.h"
#include "frame/impl.h"

namespace {

// The one path behind the exports: ends travels untouched to the chosen kernel, whose return value
// becomes *dstLen. Lengths count elements of T, not bytes.
template <typename T>
Status TrimSet(const T* src, int32_t srcLen, const T* set, int32_t setLen, T* dst, int32_t* dstLen,
               TrimEnds ends) {
    // Pointers come before lengths, so a null set is refused even when setLen is 0, and a null
    // pointer with a negative length gives StatusNullPointer. Neither failure writes *dstLen.
    if (src == nullptr || dst == nullptr || set == nullptr || dstLen == nullptr)
        return StatusNullPointer;
    if (srcLen < 0 || setLen < 0) return StatusNegativeLength;
    bool strings = HaveStringInstructions();
    // Empty sources and empty sets are settled here, so the kernels below get at least one element
    // of each. An empty source leaves dst unwritten.
    if (srcLen == 0) {
        *dstLen = 0;
    } else if (setLen == 0) {
        // With no elements to trim, the whole source is kept, whatever ends says.
        CopyKeptRun(src, dst, srcLen);
        *dstLen = srcLen;
    } else {
        VectorTier tier = TierBase;
        // The size test is in bytes: 16 units make 32 and qualify, 15 make 30 and do not. The set
        // limit binds 16-bit sets only. When either test fails, tier stays TierBase and ChooseTier
        // is not called.
        if (srcLen * int32_t(sizeof(T)) >= 32 && (sizeof(T) == 1 || setLen <= kReplicatedUnits))
            tier = ChooseTier();
        // The string-instruction answer matters only once both wide tiers are ruled out.
        if (tier == TierAvx512)
            *dstLen = TrimSetAvx512(src, srcLen, set, setLen, ends, dst);
        else if (tier == TierAvx2)
            *dstLen = TrimSetAvx2(src, srcLen, set, setLen, ends, dst);
        else
            *dstLen = strings ? TrimSetStringInstructions(src, srcLen, set, setLen, ends, dst)
                              : TrimSetGeneral(src, srcLen, set, setLen, ends, dst);
    }
    return StatusOk;
}

}  // namespace

extern "C" Status Impl_kvosTrimCAny_8u(const uint8_t* src, int32_t srcLen, const uint8_t* trim,
                                       int32_t trimLen, uint8_t* dst, int32_t* dstLen) {
    return TrimSet(src, srcLen, trim, trimLen, dst, dstLen, TrimBothEnds);
}

extern "C" Status Impl_kvosTrimCAny_16u(const uint16_t* src, int32_t srcLen, const uint16_t* trim,
                                        int32_t trimLen, uint16_t* dst, int32_t* dstLen) {
    return TrimSet(src, srcLen, trim, trimLen, dst, dstLen, TrimBothEnds);
}

extern "C" Status Impl_kvosTrimStartCAny_8u(const uint8_t* src, int32_t srcLen, const uint8_t* trim,
                                            int32_t trimLen, uint8_t* dst, int32_t* dstLen) {
    return TrimSet(src, srcLen, trim, trimLen, dst, dstLen, TrimStartOnly);
}

extern "C" Status Impl_kvosTrimStartCAny_16u(const uint16_t* src, int32_t srcLen,
                                             const uint16_t* trim, int32_t trimLen, uint16_t* dst,
                                             int32_t* dstLen) {
    return TrimSet(src, srcLen, trim, trimLen, dst, dstLen, TrimStartOnly);
}

extern "C" Status Impl_kvosTrimEndCAny_8u(const uint8_t* src, int32_t srcLen, const uint8_t* trim,
                                          int32_t trimLen, uint8_t* dst, int32_t* dstLen) {
    return TrimSet(src, srcLen, trim, trimLen, dst, dstLen, TrimEndOnly);
}

// As in the other 16-bit exports, T is deduced as uint16_t from the pointers, so srcLen, trimLen
// and *dstLen are in units.
extern "C" Status Impl_kvosTrimEndCAny_16u(const uint16_t* src, int32_t srcLen,
                                           const uint16_t* trim, int32_t trimLen, uint16_t* dst,
                                           int32_t* dstLen) {
    return TrimSet(src, srcLen, trim, trimLen, dst, dstLen, TrimEndOnly);
}
