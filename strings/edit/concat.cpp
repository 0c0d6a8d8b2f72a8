// Concatenation of two strings and of lists of strings, with or without a delimiter
// element between the entries: kvosConcat_*, kvosConcat_*_D2L, kvosConcatC_*_D2L.
// Tested by tests/edit/concat_test.cpp.
#include "frame/impl.h"
#include "frame/vector/elements.h"
#include "strings/edit/edit_common.h"

namespace {

template <typename T>
Status ConcatTwo(const T* first, int32_t firstLen, const T* second, int32_t secondLen, T* dst) {
    if (first == nullptr || second == nullptr || dst == nullptr) return StatusNullPointer;
    if (firstLen < 0 || secondLen < 0) return StatusNegativeLength;
    CopyElements(first, dst, firstLen);
    CopyElements(second, dst + firstLen, secondLen);
    return StatusOk;
}

// Entries are checked one at a time as they are reached: a bad entry k returns after
// entries 0 to k-1 (and their delimiters) have been written.
template <typename T, bool kDelimited>
Status ConcatList(const T* const* srcs, const int32_t* lens, int32_t count, T delim, T* dst) {
    if (srcs == nullptr || lens == nullptr || dst == nullptr) return StatusNullPointer;
    if (count < 1) return StatusSize;
    T* out = dst;
    for (int32_t k = 0; k < count; ++k) {
        if (srcs[k] == nullptr) return StatusNullPointer;
        if (lens[k] < 0) return StatusNegativeLength;
        if (kDelimited && k > 0) SetElement(out++, 0, delim);
        CopyElements(srcs[k], out, lens[k]);
        out += lens[k];
    }
    return StatusOk;
}

}  // namespace

extern "C" Status Impl_kvosConcat_8u(const uint8_t* src1, int32_t len1, const uint8_t* src2,
                                     int32_t len2, uint8_t* dst) {
    return ConcatTwo(src1, len1, src2, len2, dst);
}
extern "C" Status Impl_kvosConcat_16u(const uint16_t* src1, int32_t len1, const uint16_t* src2,
                                      int32_t len2, uint16_t* dst) {
    return ConcatTwo(src1, len1, src2, len2, dst);
}
extern "C" Status Impl_kvosConcat_8u_D2L(const uint8_t* const* srcs, const int32_t* lens,
                                         int32_t num, uint8_t* dst) {
    return ConcatList<uint8_t, false>(srcs, lens, num, 0, dst);
}
extern "C" Status Impl_kvosConcat_16u_D2L(const uint16_t* const* srcs, const int32_t* lens,
                                          int32_t num, uint16_t* dst) {
    return ConcatList<uint16_t, false>(srcs, lens, num, 0, dst);
}
extern "C" Status Impl_kvosConcatC_8u_D2L(const uint8_t* const* srcs, const int32_t* lens,
                                          int32_t num, uint8_t delim, uint8_t* dst) {
    return ConcatList<uint8_t, true>(srcs, lens, num, delim, dst);
}
extern "C" Status Impl_kvosConcatC_16u_D2L(const uint16_t* const* srcs, const int32_t* lens,
                                           int32_t num, uint16_t delim, uint16_t* dst) {
    return ConcatList<uint16_t, true>(srcs, lens, num, delim, dst);
}
