// AVX2 kernel of the prepared literal scan: both anchors compared for 64 start positions
// per step (two 32-byte blocks), the last positions in one block that overlaps the one
// before. It serves the AVX-512 tier as well: 64-byte vectors lose to it on the short
// distances between the occurrences a global search restarts over. Interface in
// search_literals.h; tested by tests/regexp/find_literals_test.cpp on every tier.
#include <immintrin.h>

#include "regexp/literal_lanes256.h"
#include "regexp/search_literals_tiers.h"

int32_t FindLiteralScanAvx2(const LiteralScan* s, const uint8_t* src, int32_t len) {
    return (s->fold1 | s->fold2) ? ScanAnchorBlocks<Lanes256, true>(s, src, len)
                                 : ScanAnchorBlocks<Lanes256, false>(s, src, len);
}
