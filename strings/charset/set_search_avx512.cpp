// AVX-512 set search: the 512-bit scan of the vector layer with its membership test
// (nibble lookups for byte sets of more than four elements, replicated compares for
// smaller ones and for unit sets of up to 16). Interface in set_search.h; tested by
// tests/charset/set_search_test.cpp on every tier.
#include "frame/vector/members512.h"
#include "frame/vector/scan512.h"
#include "strings/charset/set_search.h"

template <typename T, bool Forward>
Status FindAnyAvx512(const T* str, int32_t len, const T* set, int32_t setLen, int32_t* index) {
    *index = WithMembers64(set, setLen, len * int32_t(sizeof(T)), [&](const auto& members) {
        return Forward ? ScanForward64(str, len, members) : ScanBackward64(str, len, members);
    });
    return StatusOk;
}

template Status FindAnyAvx512<uint8_t, true>(const uint8_t*, int32_t, const uint8_t*, int32_t,
                                             int32_t*);
template Status FindAnyAvx512<uint8_t, false>(const uint8_t*, int32_t, const uint8_t*, int32_t,
                                              int32_t*);
template Status FindAnyAvx512<uint16_t, true>(const uint16_t*, int32_t, const uint16_t*, int32_t,
                                              int32_t*);
template Status FindAnyAvx512<uint16_t, false>(const uint16_t*, int32_t, const uint16_t*, int32_t,
                                               int32_t*);
