// Exact comparison and equality: literal cases (the result is the element difference,
// elements are unsigned), and the vector paths of kvosCompare_8u, kvosEqual_8u,
// kvosCompare_16u and kvosEqual_16u against reference loops across all alignments.
#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

#include "common/guarded.h"
#include "common/tiers.h"
#include "compare/compare_sweep.h"
#include "kvochw7.h"

namespace {

TEST(Compare, ResultIsTheElementDifference) {
    // The first difference is at index 1, 97 - 99 = -2. From index 2 the pair is 255 and 1: as
    // unsigned bytes that gives 254, where a signed reading would give -1 - 1 = -2.
    const uint8_t a[] = {1, 97, 255, 0}, b[] = {1, 99, 1, 0};
    int32_t r = 0;
    ASSERT_EQ(kvosCompare_8u(a, b, 4, &r), StatusOk);
    EXPECT_EQ(r, -2);
    ASSERT_EQ(kvosCompare_8u(a + 2, b + 2, 2, &r), StatusOk);
    EXPECT_EQ(r, 254);
    ASSERT_EQ(kvosCompare_8u(b + 2, a + 2, 2, &r), StatusOk);
    EXPECT_EQ(r, -254);
    ASSERT_EQ(kvosCompare_8u(a, b, 1, &r), StatusOk);
    EXPECT_EQ(r, 0);
    ASSERT_EQ(kvosEqual_8u(a, b, 1, &r), StatusOk);
    EXPECT_EQ(r, 1);
    ASSERT_EQ(kvosEqual_8u(a, b, 2, &r), StatusOk);
    EXPECT_EQ(r, 0);

    // 65535 - 0 does not fit a signed 16-bit value, so these cases fail if the difference is
    // narrowed before it reaches the 32-bit result.
    const uint16_t u[] = {7, 65535, 300}, v[] = {7, 0, 300};
    ASSERT_EQ(kvosCompare_16u(u, v, 3, &r), StatusOk);
    EXPECT_EQ(r, 65535);
    ASSERT_EQ(kvosCompare_16u(v, u, 3, &r), StatusOk);
    EXPECT_EQ(r, -65535);
    ASSERT_EQ(kvosEqual_16u(u, v, 3, &r), StatusOk);
    EXPECT_EQ(r, 0);
    ASSERT_EQ(kvosEqual_16u(u, v, 1, &r), StatusOk);
    EXPECT_EQ(r, 1);
}

TEST(Compare, LengthZero) {
    // The elements differ on purpose: a kernel that reads even one of them at length 0 gives the
    // wrong answer. Before each call r also holds something other than the expected value, so a
    // call that leaves the result unwritten fails too.
    const uint8_t a = 1, b = 2;
    const uint16_t u = 1, v = 2;
    int32_t r = 99;
    ASSERT_EQ(kvosCompare_8u(&a, &b, 0, &r), StatusOk);
    EXPECT_EQ(r, 0);
    ASSERT_EQ(kvosEqual_8u(&a, &b, 0, &r), StatusOk);
    EXPECT_EQ(r, 1);
    ASSERT_EQ(kvosCompare_16u(&u, &v, 0, &r), StatusOk);
    EXPECT_EQ(r, 0);
    r = 99;
    ASSERT_EQ(kvosEqual_16u(&u, &v, 0, &r), StatusOk);
    EXPECT_EQ(r, 1);
}

class CompareTiers : public TierTest {};

TEST_P(CompareTiers, FirstDifferenceWinsInLongStrings) {
    // Differences in several 64-byte blocks: the earliest decides, whatever the sign of
    // the later ones.
    std::vector<uint8_t> a(1000, 'x'), b(1000, 'x');
    // Taken alone, index 700 would give 'a' - 'x' = -23, while index 300 gives 'z' - 'q' = 9. The
    // opposite signs show which block decided.
    a[700] = 'a';
    a[300] = 'z';
    b[300] = 'q';
    int32_t r = 0;
    ASSERT_EQ(kvosCompare_8u(a.data(), b.data(), 1000, &r), StatusOk);
    EXPECT_EQ(r, 'z' - 'q');
    // Length 300 covers indexes 0 to 299 and so ends just before the first difference.
    ASSERT_EQ(kvosCompare_8u(a.data(), b.data(), 300, &r), StatusOk);
    EXPECT_EQ(r, 0);
    std::vector<uint16_t> u(1000, 0x4000), v(1000, 0x4000);
    // Only the last element differs, 0x3FFF - 0x4000 = -1, so length 999 must report equal and
    // length 1000 must not.
    u[999] = 0x3FFF;
    ASSERT_EQ(kvosCompare_16u(u.data(), v.data(), 1000, &r), StatusOk);
    EXPECT_EQ(r, -1);
    ASSERT_EQ(kvosEqual_16u(u.data(), v.data(), 999, &r), StatusOk);
    EXPECT_EQ(r, 1);
    ASSERT_EQ(kvosEqual_16u(u.data(), v.data(), 1000, &r), StatusOk);
    EXPECT_EQ(r, 0);
}

// Strings long enough for the wide kernels' prefetching loop, ending at a guard page:
// one difference at a time, from the first element to the last, in each export.
template <typename T>
void LongStringDifferences(Status (*compare)(const T*, const T*, int32_t, int32_t*),
                           Status (*equal)(const T*, const T*, int32_t, int32_t*),
                           Status (*latin)(const T*, const T*, int32_t, int32_t*)) {
    // 300001 bytes or 150000 units. Neither is a multiple of 64 bytes (33 and 32 bytes are left
    // over), so a tail remains after the full blocks.
    const size_t len = 300001 / sizeof(T);
    GuardedBuffer<T> a(len, GuardAt::End), b(len, GuardAt::End, 3);
    for (size_t i = 0; i < len; ++i) a[i] = b[i] = T('a' + i % 26);
    int32_t r = 0;
    ASSERT_EQ(compare(a.data(), b.data(), int32_t(len), &r), StatusOk);
    EXPECT_EQ(r, 0);
    ASSERT_EQ(equal(a.data(), b.data(), int32_t(len), &r), StatusOk);
    EXPECT_EQ(r, 1);
    for (size_t p :
         {size_t(0), size_t(4095), len / 2 + 1, len - 300, len - 257, len - 64, len - 1}) {
        const T keep = b[p];
        // One less than the matching element of a, so the comparison must give exactly 1 wherever
        // p falls.
        b[p] = T(keep - 1);
        ASSERT_EQ(compare(a.data(), b.data(), int32_t(len), &r), StatusOk);
        EXPECT_EQ(r, 1) << p;
        ASSERT_EQ(equal(a.data(), b.data(), int32_t(len), &r), StatusOk);
        EXPECT_EQ(r, 0) << p;
        b[p] = T(keep - 32);  // the capital of a small letter
        ASSERT_EQ(latin(a.data(), b.data(), int32_t(len), &r), StatusOk);
        EXPECT_EQ(r, 0) << p;
        // '{' directly follows 'z' and is not a letter, so folding leaves it alone. The expected
        // value holds only if letters are compared in their small form: 'a' gives 97 - 123 = -26,
        // whereas folding to capitals would give 65 - 123 = -58.
        b[p] = T('{');
        ASSERT_EQ(latin(a.data(), b.data(), int32_t(len), &r), StatusOk);
        EXPECT_EQ(r, int32_t(keep) - '{') << p;
        // Restored so that the next position is again the only difference.
        b[p] = keep;
    }
}

TEST_P(CompareTiers, LongStringDifferences) {
    // A failed ASSERT returns from the helper only, so the 16-bit run below still takes place.
    LongStringDifferences<uint8_t>(kvosCompare_8u, kvosEqual_8u, kvosCompareIgnoreCaseLatin_8u);
    LongStringDifferences<uint16_t>(kvosCompare_16u, kvosEqual_16u, kvosCompareIgnoreCaseLatin_16u);
}

template <typename T>
int32_t ReferenceCompare(const T* a, const T* b, size_t n) {
    // Both elements are widened before subtracting, so the result spans -65535 to 65535 for units
    // without wrapping.
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return int32_t(a[i]) - int32_t(b[i]);
    return 0;
}

template <typename T>
int32_t ReferenceEqual(const T* a, const T* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return 0;
    return 1;
}

template <typename T>
void SamePair(TestRandom& rng, std::vector<T>& a, std::vector<T>& b) {
    // Each random value is cut to the element width and stored in both vectors, which must have
    // the same size.
    for (size_t i = 0; i < a.size(); ++i) a[i] = b[i] = T(rng.Next());
}

// Differences of either sign, small and large (up to the whole element range).
template <typename T>
void PlantDifference(TestRandom& rng, T& a, T& b) {
    // For bytes only the first four are drawn. Addition wraps at the element width, so 0xFF on a
    // byte acts as -1: 5 becomes 4.
    static const uint32_t deltas[] = {1, 2, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF};
    uint32_t d = deltas[rng.Below(sizeof(T) == 1 ? 4 : 7)];
    if (rng.Below(2)) {
        a = T(b + d);
    } else {
        b = T(a + d);
    }
    // The sweep needs a real difference at the planted element. A delta that is zero once cut to
    // T, such as 0x100 for bytes, would leave none.
    if (a == b) a = T(b + 1);
}

TEST_P(CompareTiers, BytesMatchReferenceAtAllAlignments) {
    RunCompareSweep<uint8_t>({"kvosCompare_8u", kvosCompare_8u, ReferenceCompare<uint8_t>,
                              SamePair<uint8_t>, PlantDifference<uint8_t>, 200});
    RunCompareSweep<uint8_t>({"kvosEqual_8u", kvosEqual_8u, ReferenceEqual<uint8_t>,
                              SamePair<uint8_t>, PlantDifference<uint8_t>, 200});
}

TEST_P(CompareTiers, UnitsMatchReferenceAtAllAlignments) {
    // 200 units are already 400 bytes, so of the sweep's extra byte sizes only 511, 512, 513 and
    // 1000 add lengths: 255, 256, 256 and 500 units. Odd start offsets put the units at odd
    // addresses.
    RunCompareSweep<uint16_t>({"kvosCompare_16u", kvosCompare_16u, ReferenceCompare<uint16_t>,
                               SamePair<uint16_t>, PlantDifference<uint16_t>, 200});
    RunCompareSweep<uint16_t>({"kvosEqual_16u", kvosEqual_16u, ReferenceEqual<uint16_t>,
                               SamePair<uint16_t>, PlantDifference<uint16_t>, 200});
}

KVO_INSTANTIATE_TIERS(CompareTiers);

}  // namespace
