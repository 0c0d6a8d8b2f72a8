// Insertion and removal of a run of elements, into a new buffer or in place:
// kvosInsert_*, kvosInsert_*_I, kvosRemove_*, kvosRemove_*_I. Moves within one buffer go
// through the overlap-safe block move. Tested by tests/edit/insert_remove_test.cpp.
#include "frame/impl.h"
#include "strings/edit/edit_common.h"

namespace {

// The prefix is copied first, the rest of the source moved to its final place, and the
// insertion copied last, so that a destination equal to the source (with room) works.
template <typename T>
Status InsertCopy(const T* src, int32_t srcLen, const T* insert, int32_t insertLen, T* dst,
                  int32_t start) {
    if (src == nullptr || insert == nullptr || dst == nullptr) return StatusNullPointer;
    if (srcLen < 0 || insertLen < 0 || start < 0 || start > srcLen) return StatusNegativeLength;
    if (insertLen == 0) {
        if (dst != src) CopyElements(src, dst, srcLen);
        return StatusOk;
    }
    if (dst != src) CopyElements(src, dst, start);
    MoveElements(src + start, dst + start + insertLen, srcLen - start);
    CopyElements(insert, dst + start, insertLen);
    return StatusOk;
}

template <typename T>
Status InsertInPlace(const T* insert, int32_t insertLen, T* str, int32_t* strLen, int32_t start) {
    if (insert == nullptr || str == nullptr || strLen == nullptr) return StatusNullPointer;
    const int32_t len = *strLen;
    if (insertLen < 0 || len < 0 || start < 0 || start > len) return StatusNegativeLength;
    // The new length must still be a signed 32-bit count.
    if (insertLen > INT32_MAX - len) return StatusNegativeLength;
    if (insertLen == 0) return StatusOk;
    MoveElements(str + start, str + start + insertLen, len - start);
    CopyElements(insert, str + start, insertLen);
    *strLen = len + insertLen;
    return StatusOk;
}

template <typename T>
Status RemoveCopy(const T* src, int32_t srcLen, T* dst, int32_t start, int32_t count) {
    if (src == nullptr || dst == nullptr) return StatusNullPointer;
    if (count < 0 || start < 0 || int64_t(start) + count > srcLen) return StatusNegativeLength;
    if (dst != src) CopyElements(src, dst, start);
    // A move, so that a destination equal to the source works as well.
    MoveElements(src + start + count, dst + start, srcLen - start - count);
    return StatusOk;
}

template <typename T>
Status RemoveInPlace(T* str, int32_t* strLen, int32_t start, int32_t count) {
    if (str == nullptr || strLen == nullptr) return StatusNullPointer;
    if (count < 0) return StatusNegativeLength;
    const int32_t len = *strLen;
    if (len < 0 || start < 0 || int64_t(start) + count > len) return StatusNegativeLength;
    if (count == 0) return StatusOk;
    MoveElements(str + start + count, str + start, len - start - count);
    *strLen = len - count;
    return StatusOk;
}

}  // namespace

extern "C" Status Impl_kvosInsert_8u(const uint8_t* src, int32_t srcLen, const uint8_t* insert,
                                     int32_t insertLen, uint8_t* dst, int32_t startIndex) {
    return InsertCopy(src, srcLen, insert, insertLen, dst, startIndex);
}
extern "C" Status Impl_kvosInsert_16u(const uint16_t* src, int32_t srcLen, const uint16_t* insert,
                                      int32_t insertLen, uint16_t* dst, int32_t startIndex) {
    return InsertCopy(src, srcLen, insert, insertLen, dst, startIndex);
}
extern "C" Status Impl_kvosInsert_8u_I(const uint8_t* insert, int32_t insertLen, uint8_t* srcDst,
                                       int32_t* srcDstLen, int32_t startIndex) {
    return InsertInPlace(insert, insertLen, srcDst, srcDstLen, startIndex);
}
extern "C" Status Impl_kvosInsert_16u_I(const uint16_t* insert, int32_t insertLen, uint16_t* srcDst,
                                        int32_t* srcDstLen, int32_t startIndex) {
    return InsertInPlace(insert, insertLen, srcDst, srcDstLen, startIndex);
}
extern "C" Status Impl_kvosRemove_8u(const uint8_t* src, int32_t srcLen, uint8_t* dst,
                                     int32_t startIndex, int32_t len) {
    return RemoveCopy(src, srcLen, dst, startIndex, len);
}
extern "C" Status Impl_kvosRemove_16u(const uint16_t* src, int32_t srcLen, uint16_t* dst,
                                      int32_t startIndex, int32_t len) {
    return RemoveCopy(src, srcLen, dst, startIndex, len);
}
extern "C" Status Impl_kvosRemove_8u_I(uint8_t* srcDst, int32_t* srcDstLen, int32_t startIndex,
                                       int32_t len) {
    return RemoveInPlace(srcDst, srcDstLen, startIndex, len);
}
extern "C" Status Impl_kvosRemove_16u_I(uint16_t* srcDst, int32_t* srcDstLen, int32_t startIndex,
                                        int32_t len) {
    return RemoveInPlace(srcDst, srcDstLen, startIndex, len);
}
