// The UTF converters' choice after their argument checks: the entry of the widest tier the
// core layer reports (utf8_forms.h), or the element loop for short text and the baseline.
// For the baseline files utf8_to_utf16.cpp and utf16_to_utf8.cpp only. Tested by
// tests/utf/utf_test.cpp on every tier.
#pragma once

#include <stdint.h>

#include "frame/core_bridge.h"
#include "frame/impl.h"

// Sources and rooms of at least `from` elements go to a tier's entry, each a direct tail
// call, so that the export keeps no frame of its own on those paths: the VBMI2 entry, else
// that of ChooseTier's tier; the baseline and shorter text go to `rest` from the start.
template <typename S, typename D, typename Entry, typename Rest>
static inline Status ConvertByTier(const S* src, uint32_t* srcLen, D* dst, uint32_t* dstLen,
                                   int32_t bigEndian, uint32_t from, Entry vbmi2, Entry avx512,
                                   Entry avx2, Rest rest) {
    if (*srcLen >= from && *dstLen >= from) {
        VectorTier tier;
        if (ChooseByteCompress(&tier)) return vbmi2(src, srcLen, dst, dstLen, bigEndian);
        if (tier == TierAvx512) return avx512(src, srcLen, dst, dstLen, bigEndian);
        if (tier == TierAvx2) return avx2(src, srcLen, dst, dstLen, bigEndian);
    }
    return rest(src, srcLen, dst, dstLen, bigEndian != 0, nullptr, 0, 0);
}
