// AVX2 kernel of the nibble filter: 32 positions per step, the tables repeated in both
// 128-bit lanes for the in-lane byte shuffles; the positions too close to the end for a
// whole vector go back to the baseline code. Interface in multi_literal_tiers.h; tested
// by tests/regexp/find_multi_literal_test.cpp on every tier.
#include <immintrin.h>

#include "regexp/literal_lanes256.h"
#include "regexp/multi_literal_tiers.h"

int32_t NibbleFindAvx2(const NibbleFilter* f, const LiteralList& l, const uint8_t* src, int32_t len,
                       int32_t from, int32_t* which, int32_t* next, NibbleBlock* last) {
    switch (f->width) {
        case 1:
            return NibbleBlockLoop<Lanes256, 1>(f, l, src, len, from, which, next, last);
        case 2:
            return NibbleBlockLoop<Lanes256, 2>(f, l, src, len, from, which, next, last);
        default:
            return NibbleBlockLoop<Lanes256, 3>(f, l, src, len, from, which, next, last);
    }
}
