// Set membership for the wide tiers' scans: which test a set gets, the rows of the
// nibble-lookup test for byte sets and the lookup tables of the 512-bit unit-set test. Shared by
// members256.h and members512.h (the set searches and set trims); covered by their tier tests.
#pragma once

#include <stdint.h>
#include <string.h>

#include "frame/vector/elements.h"

// Byte sets up to kReplicatedBytes elements and unit sets up to kReplicatedUnits are
// tested element by element against replicated vectors; larger byte sets by the nibble
// lookups, whose setup costs more. Larger unit sets have no wide test. Sets of up to
// kExactReplicated elements get a test of exactly their size; larger unit sets one of 8
// or 16 compares, the last element repeated into the spare ones.
constexpr int32_t kReplicatedBytes = 4;
constexpr int32_t kReplicatedUnits = 16;
constexpr int32_t kExactReplicated = 4;

// Calls make(Count<N>()) for the replicated test of a set of setLen elements of T
// (1 <= setLen <= kReplicatedBytes or kReplicatedUnits): N is setLen up to
// kExactReplicated, else 8 or 16.
template <int N>
struct Count {
    static constexpr int kValue = N;
};
template <typename T, typename Make>
static inline auto WithReplicatedCount(int32_t setLen, Make make) {
    static_assert(kReplicatedBytes == kExactReplicated, "byte sets take exact counts only");
    switch (setLen) {
        case 1:
            return make(Count<1>());
        case 2:
            return make(Count<2>());
        case 3:
            return make(Count<3>());
        default:
            if constexpr (sizeof(T) == 1) {
                return make(Count<4>());
            } else {
                if (setLen == 4) return make(Count<4>());
                return setLen <= 8 ? make(Count<8>()) : make(Count<16>());
            }
    }
}

// Rows of the nibble-lookup byte membership test: bit h of low[l] set when the byte
// h * 16 + l (h 0..7) is in the set, bit h - 8 of high[l] for h 8..15.
struct ByteSetRows {
    uint8_t low[16];
    uint8_t high[16];
};
static inline ByteSetRows MakeByteSetRows(const uint8_t* set, int32_t setLen) {
    ByteSetRows rows = {};
    for (int32_t k = 0; k < setLen; ++k) {
        const uint8_t c = set[k];
        (c < 0x80 ? rows.low : rows.high)[c & 15] |= uint8_t(1u << ((c >> 4) & 7));
    }
    return rows;
}

// Lookup tables of the 512-bit test for unit sets of more than kExactReplicated units:
// table t holds at slot h the set unit whose five bits from kUnitTableShift[t] on are h,
// so a unit is a member when the slot its own bits pick holds it. A slot without a
// member holds a unit whose bits there differ from h, which no unit picking that slot
// equals. Each unit goes into the first table whose slot for it is free (or holds it
// already); a set that would need more than kUnitTables tables gets the replicated test.
constexpr int32_t kUnitTables = 4;
constexpr int kUnitTableShift[kUnitTables] = {0, 5, 10, 0};
// A table of spare slots only, per table.
struct UnitTableRow {
    uint16_t slot[32];
};
constexpr UnitTableRow SpareRow(int shift) {
    UnitTableRow row = {};
    for (int e = 0; e < 32; ++e) row.slot[e] = uint16_t((e ^ 1) << shift);
    return row;
}
constexpr UnitTableRow kUnitTableSpare[kUnitTables] = {
    SpareRow(kUnitTableShift[0]), SpareRow(kUnitTableShift[1]), SpareRow(kUnitTableShift[2]),
    SpareRow(kUnitTableShift[3])};
struct UnitTables {
    uint16_t slot[kUnitTables][32];
    int32_t count;
};
static inline bool MakeUnitTables(const uint16_t* set, int32_t setLen, UnitTables& t) {
    uint32_t used[kUnitTables] = {};
    t.count = 0;
    for (int32_t k = 0; k < setLen; ++k) {
        const uint16_t u = ElementAt(set, k);
        int32_t at = 0;
        for (;; ++at) {
            if (at == kUnitTables) return false;
            const int h = (u >> kUnitTableShift[at]) & 31;
            if (at == t.count) {
                memcpy(t.slot[at], kUnitTableSpare[at].slot, sizeof t.slot[at]);
                ++t.count;
            }
            if ((used[at] >> h & 1) == 0 || t.slot[at][h] == u) {
                used[at] |= 1u << h;
                t.slot[at][h] = u;
                break;
            }
        }
    }
    return true;
}
