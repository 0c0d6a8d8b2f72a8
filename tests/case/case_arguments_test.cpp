// Argument checks of the twelve case exports: a null pointer wins over a negative
// length, a negative length fails, length 0 succeeds, and none of them writes anything;
// every export is served by its own implementation.
#include <gtest/gtest.h>
#include <stdint.h>

#include "common/frame_test_util.h"
#include "kvochw7.h"

namespace {

// The destination is compared once, after the last call, so a write by any of the calls above
// shows there; EXPECT keeps going after a failure, and the name in the message tells which export
// failed.
template <typename T>
void CheckCopyingForm(Status (*fn)(const T*, T*, int32_t), const char* name) {
    // T(0x130) stays 0x130 in 16-bit units but is cut to 0x30, the digit '0', when T is uint8_t.
    T src[4] = {T('A'), T('b'), T(0x130), T('z')};
    // 7 is no letter and occurs nowhere in src, so neither a copied nor a converted unit could
    // pass for an untouched one.
    T dst[4] = {T(7), T(7), T(7), T(7)};
    EXPECT_EQ(fn(nullptr, dst, 4), StatusNullPointer) << name;
    EXPECT_EQ(fn(src, nullptr, 4), StatusNullPointer) << name;
    // Two faults at once pin the order of the checks; with a single fault either order would pass.
    EXPECT_EQ(fn(nullptr, dst, -1), StatusNullPointer) << name;
    EXPECT_EQ(fn(src, nullptr, -1), StatusNullPointer) << name;
    EXPECT_EQ(fn(src, dst, -1), StatusNegativeLength) << name;
    // The extreme length has no positive counterpart in int32_t, so a check that negated it would
    // overflow.
    EXPECT_EQ(fn(src, dst, INT32_MIN), StatusNegativeLength) << name;
    EXPECT_EQ(fn(src, dst, 0), StatusOk) << name;
    for (T d : dst) EXPECT_EQ(d, T(7)) << name;
}

template <typename T>
void CheckInPlaceForm(Status (*fn)(T*, int32_t), const char* name) {
    // Here the input itself is the sentinel: lowercasing would change 'A' and 'Z', uppercasing
    // 'b', so either direction shows a write.
    T s[3] = {T('A'), T('b'), T('Z')};
    EXPECT_EQ(fn(nullptr, 3), StatusNullPointer) << name;
    EXPECT_EQ(fn(nullptr, -1), StatusNullPointer) << name;
    EXPECT_EQ(fn(s, -1), StatusNegativeLength) << name;
    EXPECT_EQ(fn(s, 0), StatusOk) << name;
    EXPECT_EQ(s[0], T('A')) << name;
    EXPECT_EQ(s[1], T('b')) << name;
    EXPECT_EQ(s[2], T('Z')) << name;
}

TEST(CaseArguments, CheckOrderAndNothingWritten) {
    CheckCopyingForm<uint8_t>(kvosLowercaseLatin_8u, "kvosLowercaseLatin_8u");
    CheckCopyingForm<uint8_t>(kvosUppercaseLatin_8u, "kvosUppercaseLatin_8u");
    CheckCopyingForm<uint16_t>(kvosLowercaseLatin_16u, "kvosLowercaseLatin_16u");
    CheckCopyingForm<uint16_t>(kvosUppercaseLatin_16u, "kvosUppercaseLatin_16u");
    CheckCopyingForm<uint16_t>(kvosLowercase_16u, "kvosLowercase_16u");
    CheckCopyingForm<uint16_t>(kvosUppercase_16u, "kvosUppercase_16u");
    CheckInPlaceForm<uint8_t>(kvosLowercaseLatin_8u_I, "kvosLowercaseLatin_8u_I");
    CheckInPlaceForm<uint8_t>(kvosUppercaseLatin_8u_I, "kvosUppercaseLatin_8u_I");
    CheckInPlaceForm<uint16_t>(kvosLowercaseLatin_16u_I, "kvosLowercaseLatin_16u_I");
    CheckInPlaceForm<uint16_t>(kvosUppercaseLatin_16u_I, "kvosUppercaseLatin_16u_I");
    CheckInPlaceForm<uint16_t>(kvosLowercase_16u_I, "kvosLowercase_16u_I");
    CheckInPlaceForm<uint16_t>(kvosUppercase_16u_I, "kvosUppercase_16u_I");
}

TEST(CaseArguments, ServedByOwnImplementations) {
    const char* names[] = {
        "kvosLowercaseLatin_8u",    "kvosLowercaseLatin_8u_I",  "kvosLowercaseLatin_16u",
        "kvosLowercaseLatin_16u_I", "kvosUppercaseLatin_8u",    "kvosUppercaseLatin_8u_I",
        "kvosUppercaseLatin_16u",   "kvosUppercaseLatin_16u_I", "kvosLowercase_16u",
        "kvosLowercase_16u_I",      "kvosUppercase_16u",        "kvosUppercase_16u_I",
    };
    // The lookup goes by name, so an export added to the test above needs its own entry in this
    // list.
    for (const char* n : names) EXPECT_FALSE(ServedByPlaceholder(n)) << n;
}

}  // namespace
