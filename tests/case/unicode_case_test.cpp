// Unicode case conversion: the in-place forms (with their gathered 16- and 8-unit
// blocks) agree with the copying forms and with the table, unit by unit, for lengths
// 0..72 at every byte offset 0..31; surrogates pass through; strings are not combined.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "common/guarded.h"
#include "common/placed_buffer.h"
#include "kvochw7.h"
#include "strings/case/case_table.h"

namespace {

// Runs the Unicode conversions on mixed text and checks that the copying and in-place exports give
// the same units. One test uses a fixed string with its results written out. The other draws text
// from PickUnit and takes the expected result from the single-unit lookup held in each
// UnicodeForm. It then passes that text through guarded buffers, buffers at shifted offsets, and a
// copy onto itself. The lookups are the oracle here, so this relies on the table being checked on
// its own in case_table_test.cpp.
TEST(UnicodeCase, ExamplesThroughBothForms) {
    // A string long enough for one gathered block when it starts 32-byte aligned.
    alignas(32) uint16_t in[24] = {0x0130, 0x01C5, 0x10A0, 0x1E9E, 0x2126, 0x212A, 0x0041, 0xD83D,
                                   0xDE00, 0x0069, 0x0131, 0x017F, 0x03C2, 0x00DF, 0x24D0, 0xFF41,
                                   0x03A3, 0x0451, 0x1F00, 0x1FB3, 0xDC00, 0x00FF, 0x0178, 0x0258};
    // 24 units make one block of 16 and one of 8. The surrogate pair 0xD83D 0xDE00 sits at
    // positions 7 and 8, across the middle of the first 16.
    const uint16_t lower[24] = {0x0069, 0x01C6, 0x10D0, 0x1E9E, 0x2126, 0x212A, 0x0061, 0xD83D,
                                0xDE00, 0x0069, 0x0131, 0x017F, 0x03C2, 0x00DF, 0x24D0, 0xFF41,
                                0x03C3, 0x0451, 0x1F00, 0x1FB3, 0xDC00, 0x00FF, 0x00FF, 0x0258};
    // Different units may meet in one result: 0x0069 and 0x0131 both give 0x0049, so the input
    // cannot be recovered from the output.
    const uint16_t upper[24] = {0x0130, 0x01C4, 0x10A0, 0x1E9E, 0x2126, 0x212A, 0x0041, 0xD83D,
                                0xDE00, 0x0049, 0x0049, 0x0053, 0x03C2, 0x00DF, 0x24B6, 0xFF21,
                                0x03A3, 0x0401, 0x1F08, 0x1FBC, 0xDC00, 0x0178, 0x0178, 0x018E};
    const std::vector<uint16_t> wantLower(lower, lower + 24), wantUpper(upper, upper + 24);
    alignas(32) uint16_t out[24];

    ASSERT_EQ(kvosLowercase_16u(in, out, 24), StatusOk);
    EXPECT_EQ(std::vector<uint16_t>(out, out + 24), wantLower);
    ASSERT_EQ(kvosUppercase_16u(in, out, 24), StatusOk);
    EXPECT_EQ(std::vector<uint16_t>(out, out + 24), wantUpper);
    memcpy(out, in, sizeof in);
    ASSERT_EQ(kvosLowercase_16u_I(out, 24), StatusOk);
    EXPECT_EQ(std::vector<uint16_t>(out, out + 24), wantLower);
    memcpy(out, in, sizeof in);
    ASSERT_EQ(kvosUppercase_16u_I(out, 24), StatusOk);
    EXPECT_EQ(std::vector<uint16_t>(out, out + 24), wantUpper);
}

// Units with every kind of word: both directions, offsets of either sign, titlecase,
// surrogates and units without mapping.
uint16_t PickUnit(TestRandom& rng) {
    // The 30 entries must match the bound passed to Below; an added unit is not drawn until that
    // number grows too.
    static const uint16_t pool[] = {0x0041, 0x0061, 0x0130, 0x0131, 0x0178, 0x00FF, 0x01C4, 0x01C5,
                                    0x01C6, 0x0181, 0x0253, 0x03A3, 0x03C2, 0x03D0, 0x0410, 0x0430,
                                    0x10A0, 0x10D0, 0x1F08, 0x1F00, 0x1FFC, 0x1FF3, 0x2160, 0x24D0,
                                    0xFF21, 0xFF41, 0xD800, 0xDFFF, 0x00DF, 0x0020};
    // One unit in five is arbitrary, which reaches values the pool does not list.
    return rng.Below(5) == 0 ? uint16_t(rng.Next()) : pool[rng.Below(30)];
}

struct UnicodeForm {
    const char* name;
    Status (*copy)(const uint16_t*, uint16_t*, int32_t);
    Status (*inPlace)(uint16_t*, int32_t);
    // Converts one unit through the table and supplies the expected value for both exports.
    uint16_t (*unit)(uint16_t);
};

TEST(UnicodeCase, InPlaceEqualsCopyingAtAllOffsets) {
    const UnicodeForm forms[] = {
        {"lower", kvosLowercase_16u, kvosLowercase_16u_I, LowercaseUnit},
        {"upper", kvosUppercase_16u, kvosUppercase_16u_I, UppercaseUnit},
    };
    TestRandom rng;
    for (const UnicodeForm& f : forms) {
        // 72 units are four blocks of 16 and one of 8, so the lengths cover several blocks with
        // remainders of different sizes.
        for (size_t len = 0; len <= 72; ++len) {
            std::vector<uint16_t> in(len), want(len), got(len);
            for (uint16_t& u : in) u = PickUnit(rng);
            for (size_t i = 0; i < len; ++i) want[i] = f.unit(in[i]);
            {
                // Right after an inaccessible page (a 32-byte boundary at the start).
                GuardedBuffer<uint16_t> src(len, GuardAt::Start), dst(len, GuardAt::Start);
                src.Fill(in);
                ASSERT_EQ(f.copy(src.data(), dst.data(), int32_t(len)), StatusOk);
                for (size_t i = 0; i < len; ++i) ASSERT_EQ(dst[i], want[i]) << f.name;
                ASSERT_EQ(f.inPlace(src.data(), int32_t(len)), StatusOk);
                for (size_t i = 0; i < len; ++i) ASSERT_EQ(src[i], want[i]) << f.name;
                // Checked after both calls, so it covers the copy's writes as well as the in-place
                // ones.
                ASSERT_TRUE(src.OutsideIntact() && dst.OutsideIntact()) << f.name;
            }
            for (size_t off = 0; off < 32; ++off) {
                // Since 7 and 32 share no factor, the destination takes each of the 32 offsets
                // once. Apart from 0 and 16 it differs from the source offset: 5 pairs with 35 %
                // 32 = 3.
                PlacedBytes src(2 * len, off, 0x11), dst(2 * len, (off * 7) % 32, 0x22);
                src.Load(in.data());
                ASSERT_EQ(f.copy(src.as<uint16_t>(), dst.as<uint16_t>(), int32_t(len)), StatusOk);
                dst.Store(got.data());
                ASSERT_EQ(got, want) << f.name << " copy, len " << len << " offset " << off;
                ASSERT_TRUE(dst.NearbyIntact());

                // Uses the source as the copy left it, without loading it again.
                ASSERT_EQ(f.inPlace(src.as<uint16_t>(), int32_t(len)), StatusOk);
                src.Store(got.data());
                ASSERT_EQ(got, want) << f.name << " in place, len " << len << " offset " << off;
                ASSERT_TRUE(src.NearbyIntact());

                // The copying form with the destination equal to the source.
                src.Load(in.data());
                // Needs the fresh load above, because the in-place call has already converted this
                // buffer.
                ASSERT_EQ(f.copy(src.as<uint16_t>(), src.as<uint16_t>(), int32_t(len)), StatusOk);
                src.Store(got.data());
                ASSERT_EQ(got, want) << f.name << " src == dst, len " << len << " offset " << off;
            }
        }
    }
}

}  // namespace
