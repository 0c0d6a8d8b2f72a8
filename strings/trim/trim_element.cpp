// kvosTrimC_8u/16u and their in-place forms: one element trimmed from both ends. The
// scans test 32-bit words against the element repeated once the string has 16
// elements; the kept run is copied with CopyBytes / CopyUnits or, in place, moved down
// front to back. Tested by tests/trim/trim_element_test.cpp.
#include <immintrin.h>
#include <string.h>

#include "frame/block.h"
#include "frame/core_bridge.h"
#include "frame/impl.h"
#include "frame/vector/elements.h"
#include "strings/trim/trim_element_tiers.h"

namespace {

constexpr int32_t kWordScanFrom = 16;  // elements

template <typename T>
inline uint32_t RepeatInWord(T val) {
    return sizeof(T) == 1 ? uint32_t(val) * 0x01010101u : uint32_t(val) * 0x00010001u;
}

// Elements to step singly before p is on a 4-byte boundary (none for a 16-bit pointer
// on an odd address, which never gets there).
template <typename T>
inline int32_t StepsToWord(uintptr_t address) {
    if (address % sizeof(T)) return 0;
    return int32_t(((4 - (address & 3)) & 3) / sizeof(T));
}

// First position in [0, len) whose element differs from val, or len.
template <typename T>
int32_t FirstDiffering(const T* s, int32_t len, T val) {
    int32_t p = 0;
    if (len >= kWordScanFrom) {
        constexpr int32_t kPerWord = 4 / sizeof(T);
        const uint32_t word = RepeatInWord(val);
        for (int32_t n = StepsToWord<T>(reinterpret_cast<uintptr_t>(s)); n > 0; --n, ++p)
            if (ElementAt(s, p) != val) return p;
        for (; len - p >= kPerWord; p += kPerWord) {
            uint32_t w;
            memcpy(&w, s + p, 4);
            if (w != word) break;
        }
    }
    while (p < len && ElementAt(s, p) == val) ++p;
    return p;
}

// One past the last position in [lo, len) whose element differs from val, or lo.
template <typename T>
int32_t EndOfDiffering(const T* s, int32_t lo, int32_t len, T val) {
    int32_t e = len;
    if (len >= kWordScanFrom) {
        constexpr int32_t kPerWord = 4 / sizeof(T);
        const uint32_t word = RepeatInWord(val);
        uintptr_t endAddress = reinterpret_cast<uintptr_t>(s + len);
        int32_t n = endAddress % sizeof(T) ? 0 : int32_t((endAddress & 3) / sizeof(T));
        for (; n > 0 && e > lo; --n, --e)
            if (ElementAt(s, e - 1) != val) return e;
        for (; e - lo >= kPerWord; e -= kPerWord) {
            uint32_t w;
            memcpy(&w, s + e - kPerWord, 4);
            if (w != word) break;
        }
    }
    while (e > lo && ElementAt(s, e - 1) == val) --e;
    return e;
}

// The kept run [start, end) of s for val; start == end when everything is trimmed. From
// 32 bytes on, the widest tier the core layer reports finds it.
template <typename T>
inline void KeptRun(const T* s, int32_t len, T val, int32_t& start, int32_t& end) {
    if (len * int32_t(sizeof(T)) >= 32) {
        switch (ChooseTier()) {
            case TierAvx512:
                return KeptRunAvx512(s, len, val, start, end);
            case TierAvx2:
                return KeptRunAvx2(s, len, val, start, end);
            case TierBase:
                break;
        }
    }
    start = FirstDiffering(s, len, val);
    end = start == len ? len : EndOfDiffering(s, start + 1, len, val);
}

inline void CopyRun(const uint8_t* src, uint8_t* dst, int32_t count) {
    CopyBytes(src, dst, count);
}
inline void CopyRun(const uint16_t* src, uint16_t* dst, int32_t count) {
    CopyUnits(src, dst, count);
}

// Moves s[from, from + count) down to s[0, count), front to back: each vector is loaded
// before any store reaches it, as the run only moves towards lower addresses.
template <typename T>
void MoveDown(T* s, int32_t from, int32_t count) {
    constexpr int32_t L = 16 / sizeof(T);
    const T* src = s + from;
    int32_t i = 0;
    for (; count - i >= L; i += L)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
    for (; i < count; ++i) SetElement(s, i, ElementAt(src, i));
}

template <typename T>
Status TrimElementInPlace(T* s, int32_t* len, T val) {
    if (s == nullptr || len == nullptr) return StatusNullPointer;
    if (*len < 0) return StatusNegativeLength;
    int32_t start, end;
    KeptRun(s, *len, val, start, end);
    if (start > 0 && end > start) MoveDown(s, start, end - start);
    *len = end - start;
    return StatusOk;
}

template <typename T>
Status TrimElement(const T* src, int32_t srcLen, T val, T* dst, int32_t* dstLen) {
    if (src == nullptr || dst == nullptr || dstLen == nullptr) return StatusNullPointer;
    if (srcLen < 0) return StatusNegativeLength;
    int32_t start, end;
    KeptRun(src, srcLen, val, start, end);
    if (end > start) CopyRun(src + start, dst, end - start);
    *dstLen = end - start;
    return StatusOk;
}

}  // namespace

extern "C" Status Impl_kvosTrimC_8u(const uint8_t* src, int32_t srcLen, uint8_t val, uint8_t* dst,
                                    int32_t* dstLen) {
    if (src != nullptr && dst == src && dstLen != nullptr && srcLen >= 0) {
        // Destination equal to source: the in-place trim on that buffer.
        *dstLen = srcLen;
        return TrimElementInPlace(dst, dstLen, val);
    }
    return TrimElement(src, srcLen, val, dst, dstLen);
}

extern "C" Status Impl_kvosTrimC_16u(const uint16_t* src, int32_t srcLen, uint16_t val,
                                     uint16_t* dst, int32_t* dstLen) {
    return TrimElement(src, srcLen, val, dst, dstLen);
}

extern "C" Status Impl_kvosTrimC_8u_I(uint8_t* srcDst, int32_t* len, uint8_t val) {
    return TrimElementInPlace(srcDst, len, val);
}

extern "C" Status Impl_kvosTrimC_16u_I(uint16_t* srcDst, int32_t* len, uint16_t val) {
    return TrimElementInPlace(srcDst, len, val);
}
