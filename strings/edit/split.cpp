// Splitting at a delimiter element into a caller-given list of buffers:
// kvosSplitC_8u_D2L, kvosSplitC_16u_D2L, and the delimiter search they use.
// Tested by tests/edit/split_test.cpp.
#include "frame/impl.h"
#include "strings/edit/edit_common.h"
#include "strings/search/search.h"

namespace {

template <typename T>
Status SplitList(const T* src, int32_t srcLen, T delim, T** dsts, int32_t* dstLens,
                 int32_t* numDst) {
    if (src == nullptr || dsts == nullptr || dstLens == nullptr || numDst == nullptr)
        return StatusNullPointer;
    if (srcLen < 0) return StatusNegativeLength;
    const int32_t capacity = *numDst;
    if (capacity < 1) return StatusSize;
    const T* p = src;
    int32_t remaining = srcLen;
    int32_t k = 0;
    bool cut = false;
    while (remaining >= 1) {
        if (dsts[k] == nullptr) return StatusNullPointer;
        if (dstLens[k] < 0) return StatusNegativeLength;
        int32_t d = FindDelimiter(p, remaining, delim);
        if (d < 0) d = remaining;
        if (d <= dstLens[k])
            dstLens[k] = d;
        else
            cut = true;  // the part is cut to the buffer's capacity
        CopyElements(p, dsts[k], dstLens[k]);
        ++k;
        // After a last part without a delimiter this goes to -1 and the loop ends.
        remaining = remaining - d - 1;
        if (remaining >= 1) p += size_t(d) + 1;
        if (k == capacity) break;
    }
    *numDst = k;
    if (remaining >= 1) return StatusWarnMoreParts;
    return cut ? StatusWarnPartTruncated : StatusOk;
}

}  // namespace

// The element searches behind kvosFindC_8u and kvosFindC_16u.
int32_t FindDelimiter(const uint8_t* s, int32_t len, uint8_t value) {
    return FindByte(s, len, value);
}
int32_t FindDelimiter(const uint16_t* s, int32_t len, uint16_t value) {
    return FindUnit(s, len, value);
}

extern "C" Status Impl_kvosSplitC_8u_D2L(const uint8_t* src, int32_t srcLen, uint8_t delim,
                                         uint8_t** dsts, int32_t* dstLens, int32_t* numDst) {
    return SplitList(src, srcLen, delim, dsts, dstLens, numDst);
}
extern "C" Status Impl_kvosSplitC_16u_D2L(const uint16_t* src, int32_t srcLen, uint16_t delim,
                                          uint16_t** dsts, int32_t* dstLens, int32_t* numDst) {
    return SplitList(src, srcLen, delim, dsts, dstLens, numDst);
}
