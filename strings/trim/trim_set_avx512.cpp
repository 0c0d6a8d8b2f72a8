// AVX-512 set trims: the first and the last element that is not in the set, found by the
// 512-bit scan of the vector layer with its negated membership test; the kept run is then
// copied as by the other kernels. Interface in trim_set.h; tested by
// tests/trim/trim_set_test.cpp on every tier.
#include <type_traits>

#include "frame/vector/members512.h"
#include "frame/vector/scan512.h"
#include "strings/trim/trim_set.h"

template <typename T>
int32_t TrimSetAvx512(const T* src, int32_t srcLen, const T* set, int32_t setLen, TrimEnds ends,
                      T* dst) {
    return WithMembers64(set, setLen, srcLen * int32_t(sizeof(T)), [&](const auto& members) {
        const NotMembers64<T, std::decay_t<decltype(members)>> kept{members};
        int32_t start = 0, end = srcLen;
        if (ends != TrimEndOnly) {
            start = ScanForward64(src, srcLen, kept);
            if (start < 0) return 0;
        }
        if (ends != TrimStartOnly) end = ScanBackward64(src, srcLen, kept) + 1;
        if (end > start) CopyKeptRun(src + start, dst, end - start);
        return end > start ? end - start : 0;
    });
}

template int32_t TrimSetAvx512<uint8_t>(const uint8_t*, int32_t, const uint8_t*, int32_t, TrimEnds,
                                        uint8_t*);
template int32_t TrimSetAvx512<uint16_t>(const uint16_t*, int32_t, const uint16_t*, int32_t,
                                         TrimEnds, uint16_t*);
