// UTF-16 substring search: FindUnits / FindUnitsRev, a plain loop that compares the
// pattern's first two units as one 32-bit word at each start position, eight positions
// per step; from 16 start positions on (patterns of two units or more) the wide tiers'
// kernels of find_bytes_avx2.cpp and find_bytes_avx512.cpp. Interface in search.h;
// tested by tests/search/find_units_test.cpp.
#include <stdint.h>
#include <string.h>

#include "frame/core_bridge.h"
#include "frame/vector/lanes128.h"
#include "strings/search/search.h"
#include "strings/search/search_tiers.h"

namespace {

inline uint32_t PairAt(const uint8_t* b, int32_t i) {
    uint32_t w;
    memcpy(&w, b + 2 * size_t(i), 4);
    return w;
}

// True when units [2, plen) at candidate position pos equal those of the pattern:
// four units (two 32-bit words) per step, then singly.
inline bool SameTail(const uint8_t* s, int32_t pos, const uint8_t* p, int32_t plen) {
    int32_t k = 2;
    for (; plen - k >= 4; k += 4) {
        if (PairAt(s, pos + k) != PairAt(p, k)) return false;
        if (PairAt(s, pos + k + 2) != PairAt(p, k + 2)) return false;
    }
    for (; k < plen; ++k)
        if (UnitAt(s, pos + k) != UnitAt(p, k)) return false;
    return true;
}

}  // namespace

int32_t FindUnits(const uint16_t* str, int32_t len, const uint16_t* pat, int32_t plen) {
    if (plen < 1 || len < plen) return -1;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(str);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(pat);
    const int32_t n = len - plen + 1;
    int32_t i = 0;

    if (plen == 1) {
        const uint16_t v = UnitAt(p, 0);
        for (; i < n; ++i)
            if (UnitAt(s, i) == v) return i;
        return -1;
    }

    if (2 * n >= kTierFromBytes) {
        switch (ChooseTier()) {
            case TierAvx512:
                return FindUnitsAvx512(str, len, pat, plen);
            case TierAvx2:
                return FindUnitsAvx2(str, len, pat, plen);
            case TierBase:
                break;
        }
    }
    const uint32_t head = PairAt(p, 0);
    for (; n - i >= 8; i += 8) {
        for (int32_t k = 0; k < 8; ++k)
            if (PairAt(s, i + k) == head && SameTail(s, i + k, p, plen)) return i + k;
    }
    for (; i < n; ++i)
        if (PairAt(s, i) == head && SameTail(s, i, p, plen)) return i;
    return -1;
}

int32_t FindUnitsRev(const uint16_t* str, int32_t len, const uint16_t* pat, int32_t plen) {
    if (plen < 1 || len < plen) return -1;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(str);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(pat);
    const int32_t n = len - plen + 1;
    int32_t i = n;  // positions [0, i) remain

    if (plen == 1) {
        const uint16_t v = UnitAt(p, 0);
        while (i > 0)
            if (UnitAt(s, --i) == v) return i;
        return -1;
    }

    if (2 * n >= kTierFromBytes) {
        switch (ChooseTier()) {
            case TierAvx512:
                return FindUnitsRevAvx512(str, len, pat, plen);
            case TierAvx2:
                return FindUnitsRevAvx2(str, len, pat, plen);
            case TierBase:
                break;
        }
    }
    const uint32_t head = PairAt(p, 0);
    for (; i >= 8; i -= 8) {
        for (int32_t k = 1; k <= 8; ++k)
            if (PairAt(s, i - k) == head && SameTail(s, i - k, p, plen)) return i - k;
    }
    while (i > 0) {
        --i;
        if (PairAt(s, i) == head && SameTail(s, i, p, plen)) return i;
    }
    return -1;
}
