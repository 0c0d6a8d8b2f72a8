// Caseless comparison: the Latin folding of A..Z only (bytes and UTF-16) with literal
// cases and alignment sweeps of the vector paths, and the Unicode folding through the
// case table.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <utility>
#include <vector>

#include "common/guarded.h"
#include "common/placed_buffer.h"
#include "common/tiers.h"
#include "compare/compare_sweep.h"
#include "kvochw7.h"
#include "strings/case/case_table.h"

namespace {

struct LatinCase {
    uint8_t a, b;
    int32_t result;
};

TEST(CompareCaseless, LatinFoldsOnlyAToZ) {
    const LatinCase cases[] = {
        {65, 97, 0},      // A a
        {97, 65, 0},      // a A
        {90, 122, 0},     // Z z
        {91, 97, -6},     // [ sorts below every letter
        {65, 91, 6},      // A folds to 97
        {96, 65, -1},     // ` below A
        {64, 96, -32},    // @ and ` are not letters
        {123, 91, 32},    // { and [ are not letters
        {192, 224, -32},  // Latin-1 letters compare exactly
        {222, 254, -32}, {255, 1, 254}, {0, 0, 0},
    };
    for (const LatinCase& c : cases) {
        // Alone (tail path) and at the end of 40 equal bytes (vector path).
        std::vector<uint8_t> a(40, 'k'), b(40, 'K');
        a[39] = c.a;
        b[39] = c.b;
        int32_t r = 99;
        ASSERT_EQ(kvosCompareIgnoreCaseLatin_8u(&c.a, &c.b, 1, &r), StatusOk);
        EXPECT_EQ(r, c.result) << int(c.a) << " " << int(c.b);
        ASSERT_EQ(kvosCompareIgnoreCaseLatin_8u(a.data(), b.data(), 40, &r), StatusOk);
        EXPECT_EQ(r, c.result) << int(c.a) << " " << int(c.b);
        std::vector<uint16_t> u(40, 'k'), v(40, 'K');
        u[39] = c.a;
        v[39] = c.b;
        ASSERT_EQ(kvosCompareIgnoreCaseLatin_16u(u.data() + 39, v.data() + 39, 1, &r), StatusOk);
        EXPECT_EQ(r, c.result) << int(c.a) << " " << int(c.b);
        ASSERT_EQ(kvosCompareIgnoreCaseLatin_16u(u.data(), v.data(), 40, &r), StatusOk);
        EXPECT_EQ(r, c.result) << int(c.a) << " " << int(c.b);
    }
}

TEST(CompareCaseless, LatinUnitsOutsideAToZCompareExactly) {
    const uint16_t a[] = {0x00C0, 0x0141, 0x8041, 0xFF21, 0x0041};
    const uint16_t b[] = {0x00E0, 0x0161, 0x8061, 0xFF41, 0x0061};
    const int32_t want[] = {-32, -32, -32, -32, 0};
    for (int i = 0; i < 5; ++i) {
        int32_t r = 99;
        ASSERT_EQ(kvosCompareIgnoreCaseLatin_16u(a + i, b + i, 1, &r), StatusOk);
        EXPECT_EQ(r, want[i]) << i;
    }
    int32_t r = 99;
    const uint16_t big[] = {65535}, zero[] = {0};
    ASSERT_EQ(kvosCompareIgnoreCaseLatin_16u(big, zero, 1, &r), StatusOk);
    EXPECT_EQ(r, 65535);
}

struct UnicodeCase {
    uint16_t a, b;
    int32_t result;
};

TEST(CompareCaseless, UnicodeFoldsThroughTheCaseTable) {
    const UnicodeCase cases[] = {
        {0x0130, 0x0049, 0},  // dotted capital I folds to i
        {0x0130, 0x0069, 0},
        {0x0049, 0x0069, 0},
        {0x10A0, 0x10D0, 0},  // Georgian capitals fold to the small letters
        {0x10C5, 0x10F5, 0},
        {0x03A3, 0x03C3, 0},
        {0x03C2, 0x03C3, -1},             // final sigma stays
        {0x00DF, 0x0073, 0xDF - 0x73},    // sharp s folds to nothing
        {0x212A, 0x006B, 0x212A - 0x6B},  // Kelvin sign
        {0x212A, 0x004B, 0x212A - 0x6B},
        {0x2126, 0x03C9, 0x2126 - 0x03C9},  // Ohm sign
        {0x2126, 0x2126, 0},
        {0x0041, 0x005B, 0x61 - 0x5B},  // A folds to a
        {0xFF21, 0xFF42, -1},
        {0xFFFF, 0x0000, 65535},
        {0xD800, 0xDC00, 0xD800 - 0xDC00},
    };
    for (const UnicodeCase& c : cases) {
        std::vector<uint16_t> a(30, 0x0410), b(30, 0x0430);  // Cyrillic A / a
        a[29] = c.a;
        b[29] = c.b;
        int32_t r = 99;
        ASSERT_EQ(kvosCompareIgnoreCase_16u(a.data(), b.data(), 30, &r), StatusOk);
        EXPECT_EQ(r, c.result) << std::hex << c.a << " " << c.b;
    }
}

// ---- Sweeps ----

inline int32_t LatinFold(uint32_t c) {
    return (c >= 65 && c <= 90) ? int32_t(c) + 32 : int32_t(c);
}

template <typename T>
int32_t ReferenceLatinCaseless(const T* a, const T* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        int32_t x = LatinFold(a[i]), y = LatinFold(b[i]);
        if (x != y) return x - y;
    }
    return 0;
}

template <typename T>
T PickLatin(TestRandom& rng) {
    static const uint16_t pool[] = {'@', 'A', 'M',  'Z',  '[',  '`',   'a',    'm',    'z',
                                    '{', ' ', 0xC1, 0xE1, 0xFF, 0x141, 0x8041, 0xFF41, 0x4161};
    return T(pool[rng.Below(sizeof(T) == 1 ? 14 : 18)]);
}

// Equal after folding, and different raw in most letter positions.
template <typename T>
void CaseFlippedPair(TestRandom& rng, std::vector<T>& a, std::vector<T>& b) {
    for (size_t i = 0; i < a.size(); ++i) {
        b[i] = rng.Below(3) == 0 ? T('a' + rng.Below(26)) : PickLatin<T>(rng);
        a[i] = (b[i] >= 'a' && b[i] <= 'z' && rng.Below(2)) ? T(b[i] - 32) : b[i];
        if (rng.Below(2)) std::swap(a[i], b[i]);
    }
}

// A difference that survives folding; sometimes one that does not.
template <typename T>
void PlantLatin(TestRandom& rng, T& a, T& b) {
    do {
        a = PickLatin<T>(rng);
        b = PickLatin<T>(rng);
    } while (LatinFold(a) == LatinFold(b) && rng.Below(8) != 0);
}

class CompareCaselessTiers : public TierTest {};

TEST_P(CompareCaselessTiers, LatinBytesMatchReferenceAtAllAlignments) {
    RunCompareSweep<uint8_t>({"kvosCompareIgnoreCaseLatin_8u", kvosCompareIgnoreCaseLatin_8u,
                              ReferenceLatinCaseless<uint8_t>, CaseFlippedPair<uint8_t>,
                              PlantLatin<uint8_t>, 200});
}

TEST_P(CompareCaselessTiers, LatinUnitsMatchReferenceAtAllAlignments) {
    RunCompareSweep<uint16_t>({"kvosCompareIgnoreCaseLatin_16u", kvosCompareIgnoreCaseLatin_16u,
                               ReferenceLatinCaseless<uint16_t>, CaseFlippedPair<uint16_t>,
                               PlantLatin<uint16_t>, 200});
}

// Every pair of Latin-1 values (and, for units, values whose low byte is a letter) at
// every lane of the short-string steps and of one block-loop vector: the lanes before
// the pair differ only in case, the lanes after it differ after folding, so a pair that
// folds alike must be passed over and a pair that does not must give its difference.
template <typename T>
void EveryPairAtEveryLane(Status (*compare)(const T*, const T*, int32_t, int32_t*)) {
    std::vector<uint32_t> values;
    for (uint32_t v = 0; v < 256; ++v) values.push_back(v);
    if (sizeof(T) == 2)
        for (uint32_t v : {0x141u, 0x161u, 0x8041u, 0xFF21u, 0xFF41u, 0xFFFFu}) values.push_back(v);
    struct Layout {
        size_t len, from, to;  // string length, and the positions [from, to) tried
    };
    const size_t lanes = 64 / sizeof(T);
    // Every lane of one string in each size class of the short byte strings (one byte,
    // pieces from both ends, two and four vectors), of 64 bytes and of one block-loop
    // vector.
    const Layout layouts[] = {
        {1, 0, 1},   {3, 0, 3},         {7, 0, 7},
        {8, 0, 8},   {15, 0, 15},       {17, 0, 17},
        {33, 0, 33}, {lanes, 0, lanes}, {600 / sizeof(T), 4 * lanes, 5 * lanes}};
    for (const Layout& l : layouts) {
        GuardedBuffer<T> a(l.len, GuardAt::End), b(l.len, GuardAt::End);
        for (size_t i = 0; i < l.len; ++i) {
            a[i] = T(i % 2 ? 'a' + i % 26 : 'A' + i % 26);
            b[i] = T(a[i] ^ 32);
        }
        for (size_t p = l.from; p < l.to; ++p) {
            for (size_t i = p + 1; i < l.len; ++i) {
                a[i] = T('x');
                b[i] = T('Y');  // folds to 'y': one below
            }
            for (uint32_t x : values) {
                for (uint32_t y : values) {
                    a[p] = T(x);
                    b[p] = T(y);
                    const int32_t fx = LatinFold(x), fy = LatinFold(y);
                    const int32_t want = fx != fy ? fx - fy : (p + 1 < l.len ? -1 : 0);
                    int32_t r = 12345;
                    ASSERT_EQ(compare(a.data(), b.data(), int32_t(l.len), &r), StatusOk);
                    ASSERT_EQ(r, want) << "len " << l.len << " at " << p << ": " << x << " " << y;
                }
            }
            a[p] = T('q');
            b[p] = T('Q');
        }
    }
}

TEST_P(CompareCaselessTiers, LatinBytesEveryPairAtEveryLane) {
    EveryPairAtEveryLane<uint8_t>(kvosCompareIgnoreCaseLatin_8u);
}

TEST_P(CompareCaselessTiers, LatinUnitsEveryPairAtEveryLane) {
    EveryPairAtEveryLane<uint16_t>(kvosCompareIgnoreCaseLatin_16u);
}

// Byte pairs planted as the first difference: pairs that fold apart (letters of both
// cases against other letters, the neighbours of the letter ranges, bytes that differ
// only in the case bit without being letters, bytes above 0x7F) and pairs that fold
// alike, which must be passed over.
const uint8_t kPairClasses[][2] = {
    {'a', 'b'},   {'A', 'b'},   {'b', 'A'},   {'Z', 'a'},   {'z', 'A'},   {'M', 'n'},
    {'@', '`'},   {'`', '@'},   {'[', '{'},   {'{', '['},   {'@', 'A'},   {'[', 'Z'},
    {'`', 'a'},   {'{', 'z'},   {'Z', '['},   {'a', '`'},   {'z', '{'},   {'A', '['},
    {0xC1, 0xE1}, {0xFA, 0xDA}, {0x80, 0xA0}, {0xFF, 0x7F}, {0x00, 0x20}, {0x20, 0x00},
    {0x01, 0xFF}, {'a', 0xE1},  {0xC1, 'A'},  {'A', 'a'},   {'z', 'Z'},   {'m', 'M'},
    {'Q', 'Q'},
};

// Lengths 0..300 on every tier, the first difference at every position with the pair
// class changing along the string, a later difference behind it (so a kernel that
// passes over the first one, or reports the later one, gives a wrong result), in
// strings that end at an inaccessible page, start right after one, or sit at every
// start offset 0..31 of both strings (a few bytes from the page after them).
TEST_P(CompareCaselessTiers, LatinBytesFirstDifferenceAtEveryPosition) {
    TestRandom rng(0xCA5E1E55u);
    const size_t kClasses = sizeof(kPairClasses) / sizeof(kPairClasses[0]);
    for (size_t len = 0; len <= 300; ++len) {
        std::vector<uint8_t> a(len), b(len);
        CaseFlippedPair<uint8_t>(rng, a, b);
        GuardedBuffer<uint8_t> endA(len, GuardAt::End), endB(len, GuardAt::End);
        GuardedBuffer<uint8_t> startA(len, GuardAt::Start), startB(len, GuardAt::Start);
        std::vector<std::pair<uint8_t*, uint8_t*>> places = {{endA.data(), endB.data()},
                                                             {startA.data(), startB.data()},
                                                             {endA.data(), startB.data()},
                                                             {startA.data(), endB.data()}};
        std::vector<PlacedBytes> placedA, placedB;
        for (size_t o = 0; o < 32; ++o) {
            placedA.emplace_back(len, o);
            placedB.emplace_back(len, (o * 13 + len) % 32);
        }
        for (size_t o = 0; o < 32; ++o) places.push_back({placedA[o].data(), placedB[o].data()});
        for (size_t k = 0; k < places.size(); ++k) {
            uint8_t* pa = places[k].first;
            uint8_t* pb = places[k].second;
            if (len) {
                memcpy(pa, a.data(), len);
                memcpy(pb, b.data(), len);
            }
            int32_t r = 12345;
            ASSERT_EQ(kvosCompareIgnoreCaseLatin_8u(pa, pb, int32_t(len), &r), StatusOk);
            ASSERT_EQ(r, 0) << "len " << len << " place " << k;
            for (size_t p = 0; p < len; ++p) {
                const uint8_t* pair = kPairClasses[(p + k) % kClasses];
                const size_t later = p + 1 + (p * 7 + k) % 41;
                pa[p] = pair[0];
                pb[p] = pair[1];
                if (later < len) {
                    pa[later] = 'x';
                    pb[later] = 'Y';
                }
                std::vector<uint8_t> wantA(pa, pa + len), wantB(pb, pb + len);
                r = 12345;
                ASSERT_EQ(kvosCompareIgnoreCaseLatin_8u(pa, pb, int32_t(len), &r), StatusOk);
                ASSERT_EQ(r, ReferenceLatinCaseless(wantA.data(), wantB.data(), len))
                    << "len " << len << " place " << k << " at " << p << ": " << int(pair[0]) << " "
                    << int(pair[1]);
                pa[p] = a[p];
                pb[p] = b[p];
                if (later < len) {
                    pa[later] = a[later];
                    pb[later] = b[later];
                }
            }
        }
        for (size_t o = 0; o < 32; ++o)
            ASSERT_TRUE(placedA[o].NearbyIntact() && placedB[o].NearbyIntact()) << len;
    }
}

int32_t ReferenceUnicodeCaseless(const uint16_t* a, const uint16_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        int32_t x = LowercaseUnit(a[i]), y = LowercaseUnit(b[i]);
        if (x != y) return x - y;
    }
    return 0;
}

uint16_t PickUnicode(TestRandom& rng) {
    static const uint16_t pool[] = {0x0041, 0x0130, 0x0131, 0x0069, 0x01C5, 0x03A3,
                                    0x03C2, 0x10A0, 0x10D0, 0x1F08, 0x212A, 0x00DF,
                                    0xD800, 0xFF21, 0xFFFF, 0x0000, 0x0410, 0x0451};
    return rng.Below(4) == 0 ? uint16_t(rng.Next()) : pool[rng.Below(18)];
}

// Pairs equal after lowercasing: a unit against its uppercase or lowercase mapping.
void UnicodeFlippedPair(TestRandom& rng, std::vector<uint16_t>& a, std::vector<uint16_t>& b) {
    for (size_t i = 0; i < a.size(); ++i) {
        uint16_t u = PickUnicode(rng);
        a[i] = u;
        b[i] = rng.Below(2) ? UppercaseUnit(u) : LowercaseUnit(u);
        if (LowercaseUnit(a[i]) != LowercaseUnit(b[i])) b[i] = a[i];
    }
}

void PlantUnicode(TestRandom& rng, uint16_t& a, uint16_t& b) {
    a = PickUnicode(rng);
    b = PickUnicode(rng);
}

TEST(CompareCaseless, UnicodeMatchesReferenceAtAllAlignments) {
    RunCompareSweep<uint16_t>({"kvosCompareIgnoreCase_16u", kvosCompareIgnoreCase_16u,
                               ReferenceUnicodeCaseless, UnicodeFlippedPair, PlantUnicode, 80});
}

KVO_INSTANTIATE_TIERS(CompareCaselessTiers);

}  // namespace
