// FindByte, FindByteRev, FindUnit and FindUnitRev (and the two byte exports) on every vector
// tier against the reference loops on guarded buffers: every length 0..420 and lengths around
// 16,384 and 32,768, every start offset 0..63 (odd ones included for units), the guard page after
// and before the string, with the slack in between holding the searched value.
#include <gtest/gtest.h>

#include "common/tiers.h"
#include "kvochw7.h"
#include "search_test_util.h"
#include "strings/search/search.h"

namespace {

constexpr int32_t kUntouchedIndex = -7;

// Positions where an occurrence is placed: every position when `every`, else the ends,
// both sides of the 16-byte boundaries within 100 bytes of either end, and both sides
// of the 64-byte boundary nearest the middle.
std::vector<int32_t> Placements(int32_t len, uintptr_t address, int32_t elementSize, bool every) {
    std::vector<int32_t> out;
    auto add = [&](int64_t p) {
        if (p >= 0 && p < len) out.push_back(int32_t(p));
    };
    if (every) {
        for (int32_t p = 0; p < len; ++p) add(p);
        return out;
    }
    add(0);
    add(1);
    add(len - 2);
    add(len - 1);
    const int32_t nearEnd = 100 / elementSize;
    for (int32_t p = 0; p < len; ++p) {
        if (p >= nearEnd && p < len - nearEnd) continue;
        uintptr_t a = address + uintptr_t(p) * uintptr_t(elementSize);
        uintptr_t nextA = a + uintptr_t(elementSize);
        if (nextA % 16 == 0 || a % 16 == 0 || (a / 16 != (nextA - 1) / 16)) add(p);
    }
    uintptr_t mid = address + uintptr_t(len / 2) * uintptr_t(elementSize);
    int64_t b = int64_t((mid & ~uintptr_t(63)) - address) / elementSize;
    add(b - 1);
    add(b);
    return out;
}

// Reports the first few mismatches of a sweep with where they happened.
struct Failures {
    int count = 0;
    void Check(int32_t got, int32_t want, const char* fn, int32_t len, size_t off, GuardAt at,
               int32_t placed) {
        if (got == want) return;
        if (++count <= 8)
            ADD_FAILURE() << fn << " len " << len << " offset " << off << " guard " << SideName(at)
                          << " placed " << placed << ": got " << got << ", want " << want;
    }
};

// How a sweep derives its expectations: from the reference loops, or (for long strings
// and every-position sweeps, where the loops would dominate the run time) from the
// placed occurrences, the filler never holding the value.
enum class Oracle { Reference, Placed };

struct SweepMode {
    Oracle oracle;
    bool everyPosition;
};

void SweepBytes(GuardedArena* arenas, int32_t len, uint8_t v, SweepMode mode, Failures& f) {
    TestRandom rnd(uint64_t(len) * 977 + v);
    for (size_t off = 0; off < 64; ++off) {
        for (int side = 0; side < 2; ++side) {
            GuardAt at = arenas[side].side();
            uint8_t* s = arenas[side].Place(size_t(len), off, v);
            ASSERT_EQ(uintptr_t(s) % 64, off);
            std::vector<uint8_t> text(static_cast<size_t>(len));
            for (auto& c : text) {
                // Mostly the value's neighbours, so a lane mix-up shows.
                uint32_t r = rnd.Below(4);
                c = r == 0 ? uint8_t(v ^ 1) : r == 1 ? uint8_t(v ^ 0x80) : uint8_t(rnd.Next());
                if (c == v) c = uint8_t(v + 3);
            }
            if (len > 0) memcpy(s, text.data(), size_t(len));
            auto check = [&](int32_t lo, int32_t hi) {
                bool ref = mode.oracle == Oracle::Reference;
                f.Check(FindByte(s, len, v), ref ? RefFindElement(text, v) : lo, "FindByte", len,
                        off, at, lo);
                f.Check(FindByteRev(s, len, v), ref ? RefFindElementRev(text, v) : hi,
                        "FindByteRev", len, off, at, hi);
                // The exports take short strings on their own inline path.
                int32_t got = kUntouchedIndex;
                EXPECT_EQ(kvosFindC_8u(s, len, v, &got), StatusOk);
                f.Check(got, ref ? RefFindElement(text, v) : lo, "kvosFindC_8u", len, off, at, lo);
                got = kUntouchedIndex;
                EXPECT_EQ(kvosFindRevC_8u(s, len, v, &got), StatusOk);
                f.Check(got, ref ? RefFindElementRev(text, v) : hi, "kvosFindRevC_8u", len, off, at,
                        hi);
            };
            check(-1, -1);
            for (int32_t p : Placements(len, uintptr_t(s), 1, mode.everyPosition)) {
                uint8_t saved = text[size_t(p)];
                text[size_t(p)] = s[p] = v;
                check(p, p);
                // A second occurrence further on: lowest and highest must both be right.
                int32_t q = p + 1 + (p * 7) % 40;
                if (q < len) {
                    uint8_t savedQ = text[size_t(q)];
                    text[size_t(q)] = s[q] = v;
                    check(p, q);
                    text[size_t(q)] = s[q] = savedQ;
                }
                text[size_t(p)] = s[p] = saved;
            }
            if (f.count > 0) return;
        }
    }
}

// Units at byte offsets 0..63: the odd ones take the baseline's plain path throughout.
void SweepUnits(GuardedArena* arenas, int32_t len, uint16_t v, SweepMode mode, Failures& f) {
    TestRandom rnd(uint64_t(len) * 131 + v);
    const uint8_t poison = uint8_t(v);  // v has equal bytes, so the slack reads as v
    for (size_t off = 0; off < 64; ++off) {
        for (int side = 0; side < 2; ++side) {
            GuardAt at = arenas[side].side();
            uint8_t* b = arenas[side].Place(2 * size_t(len), off, poison);
            ASSERT_EQ(uintptr_t(b) % 64, off);
            const uint16_t* s = UnitsAt(b);
            std::vector<uint16_t> text(static_cast<size_t>(len));
            for (auto& u : text) {
                // Units sharing one byte with the value, so a byte-wise compare shows.
                uint32_t r = rnd.Below(4);
                u = r == 0   ? uint16_t(v ^ 0x00FF)
                    : r == 1 ? uint16_t(v ^ 0xFF00)
                             : uint16_t(rnd.Next());
                if (u == v) u = uint16_t(v + 1);
            }
            PutUnits(b, text);
            auto check = [&](int32_t lo, int32_t hi) {
                bool ref = mode.oracle == Oracle::Reference;
                f.Check(FindUnit(s, len, v), ref ? RefFindElement(text, v) : lo, "FindUnit", len,
                        off, at, lo);
                f.Check(FindUnitRev(s, len, v), ref ? RefFindElementRev(text, v) : hi,
                        "FindUnitRev", len, off, at, hi);
            };
            check(-1, -1);
            for (int32_t p : Placements(len, uintptr_t(b), 2, mode.everyPosition)) {
                uint16_t saved = text[size_t(p)];
                text[size_t(p)] = v;
                PutUnit(b, size_t(p), v);
                check(p, p);
                int32_t q = p + 1 + (p * 5) % 24;
                if (q < len) {
                    uint16_t savedQ = text[size_t(q)];
                    text[size_t(q)] = v;
                    PutUnit(b, size_t(q), v);
                    check(p, q);
                    text[size_t(q)] = savedQ;
                    PutUnit(b, size_t(q), savedQ);
                }
                text[size_t(p)] = saved;
                PutUnit(b, size_t(p), saved);
            }
            if (f.count > 0) return;
        }
    }
}

const int32_t kLongLengths[] = {16383, 16384, 16385, 16400, 32767, 32768, 32769};
// Lengths at the thresholds and step sizes of the kernels of every tier (bytes; units
// take half as many), searched at every position.
const int32_t kStepLengths[] = {0,   1,   2,   3,   4,   5,   7,   8,   9,   12,  15,  16,
                                17,  31,  32,  33,  47,  48,  49,  63,  64,  65,  78,  79,
                                80,  127, 128, 129, 143, 144, 159, 160, 161, 191, 192, 193,
                                255, 256, 257, 319, 320, 321, 383, 384, 385};

// The guard page after the string, and before it.
struct Arenas {
    explicit Arenas(size_t maxBytes)
        : at{GuardedArena(maxBytes, GuardAt::End), GuardedArena(maxBytes, GuardAt::Start)} {}
    GuardedArena at[2];
};

class FindCharTiers : public TierTest {};

TEST_P(FindCharTiers, BytesShortLengthsAllOffsets) {
    Arenas a(600);
    Failures f;
    for (uint8_t v : {uint8_t('x'), uint8_t(0), uint8_t(0xFF)})
        for (int32_t len = 0; len <= 420 && f.count == 0; ++len)
            SweepBytes(a.at, len, v, {Oracle::Reference, false}, f);
}

TEST_P(FindCharTiers, BytesEveryPositionAtStepLengths) {
    Arenas a(600);
    Failures f;
    for (int32_t len : kStepLengths) SweepBytes(a.at, len, 'x', {Oracle::Placed, true}, f);
}

TEST_P(FindCharTiers, BytesLongLengthsAllOffsets) {
    Arenas a(32769);
    Failures f;
    for (int32_t len : kLongLengths) SweepBytes(a.at, len, 'x', {Oracle::Placed, false}, f);
}

TEST_P(FindCharTiers, UnitsShortLengthsAllOffsets) {
    Arenas a(600);
    Failures f;
    for (uint16_t v : {uint16_t(0x7878), uint16_t(0), uint16_t(0xFFFF)})
        for (int32_t len = 0; len <= 300 && f.count == 0; ++len)
            SweepUnits(a.at, len, v, {Oracle::Reference, false}, f);
}

TEST_P(FindCharTiers, UnitsEveryPositionAtStepLengths) {
    Arenas a(600);
    Failures f;
    for (int32_t len : kStepLengths) SweepUnits(a.at, len, 0x7878, {Oracle::Placed, true}, f);
}

TEST_P(FindCharTiers, UnitsLongLengthsAllOffsets) {
    Arenas a(2 * 32769);
    Failures f;
    for (int32_t len : kLongLengths) SweepUnits(a.at, len, 0x7878, {Oracle::Placed, false}, f);
}

// Literal cases around the block threshold: the only occurrence in the first byte, the
// last byte, or across a 64-byte block boundary, every start offset 0..15.
TEST_P(FindCharTiers, BytesThresholdLengthsLiteral) {
    GuardedArena arena(200, GuardAt::End);
    for (int32_t len : {78, 79, 80, 200}) {
        for (size_t off = 0; off < 16; ++off) {
            uint8_t* s = arena.Place(size_t(len), off, 'q');
            memset(s, 'a', size_t(len));
            EXPECT_EQ(FindByte(s, len, 'q'), -1);
            EXPECT_EQ(FindByteRev(s, len, 'q'), -1);
            // First 64-byte block boundary after the 16-byte alignment of the start.
            int32_t block = int32_t((16 - off) % 16) + 64;
            struct {
                int32_t first, second;
            } cases[] = {{0, 0}, {len - 1, len - 1}, {block - 1, block}};
            for (auto c : cases) {
                if (c.second >= len) continue;
                s[c.first] = s[c.second] = 'q';
                EXPECT_EQ(FindByte(s, len, 'q'), c.first) << len << " " << off;
                EXPECT_EQ(FindByteRev(s, len, 'q'), c.second) << len << " " << off;
                s[c.first] = s[c.second] = 'a';
            }
        }
    }
}

KVO_INSTANTIATE_TIERS(FindCharTiers);

}  // namespace
