// Argument checks of the seven comparison exports: every null pointer wins over a
// negative length, the result is not written on failure, and every export is served by
// its own implementation.
#include <gtest/gtest.h>
#include <stdint.h>

#include "common/frame_test_util.h"
#include "kvochw7.h"

namespace {

// The comparing and the equality exports share this signature, so one template covers them all for
// both unit widths.
template <typename T>
void CheckArguments(Status (*fn)(const T*, const T*, int32_t, int32_t*), const char* name) {
    const T a[2] = {1, 2}, b[2] = {1, 3};
    // A marker value: a failing call that stores a result other than 77 shows up in the last
    // check.
    int32_t r = 77;
    EXPECT_EQ(fn(nullptr, b, 2, &r), StatusNullPointer) << name;
    EXPECT_EQ(fn(a, nullptr, 2, &r), StatusNullPointer) << name;
    EXPECT_EQ(fn(a, b, 2, nullptr), StatusNullPointer) << name;
    // Two faults at once, a null pointer and a negative length: the expected status pins down
    // which check comes first.
    EXPECT_EQ(fn(nullptr, b, -1, &r), StatusNullPointer) << name;
    EXPECT_EQ(fn(a, nullptr, -5, &r), StatusNullPointer) << name;
    EXPECT_EQ(fn(a, b, -1, nullptr), StatusNullPointer) << name;
    EXPECT_EQ(fn(a, b, -1, &r), StatusNegativeLength) << name;
    // INT32_MIN is the one length whose negation overflows, so it is tried besides -1.
    EXPECT_EQ(fn(a, b, INT32_MIN, &r), StatusNegativeLength) << name;
    // Checked once for all the calls above that received &r; a failure here names the export but
    // not the call that wrote.
    EXPECT_EQ(r, 77) << name;
}

TEST(CompareArguments, CheckOrderAndNothingWritten) {
    CheckArguments<uint8_t>(kvosCompare_8u, "kvosCompare_8u");
    CheckArguments<uint8_t>(kvosEqual_8u, "kvosEqual_8u");
    CheckArguments<uint8_t>(kvosCompareIgnoreCaseLatin_8u, "kvosCompareIgnoreCaseLatin_8u");
    CheckArguments<uint16_t>(kvosCompare_16u, "kvosCompare_16u");
    CheckArguments<uint16_t>(kvosEqual_16u, "kvosEqual_16u");
    CheckArguments<uint16_t>(kvosCompareIgnoreCaseLatin_16u, "kvosCompareIgnoreCaseLatin_16u");
    CheckArguments<uint16_t>(kvosCompareIgnoreCase_16u, "kvosCompareIgnoreCase_16u");
}

TEST(CompareArguments, ServedByOwnImplementations) {
    const char* names[] = {"kvosCompare_8u",
                           "kvosCompare_16u",
                           "kvosCompareIgnoreCaseLatin_8u",
                           "kvosCompareIgnoreCaseLatin_16u",
                           "kvosCompareIgnoreCase_16u",
                           "kvosEqual_8u",
                           "kvosEqual_16u"};
    // ServedByPlaceholder also returns true for a name missing from the export table, so a
    // misspelt entry in the list fails here too.
    for (const char* n : names) EXPECT_FALSE(ServedByPlaceholder(n)) << n;
}

}  // namespace
