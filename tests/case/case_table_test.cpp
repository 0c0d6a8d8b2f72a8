// The Unicode case table over all 65,536 units: the lookups and the conversion exports
// against mappings written out here as literal (first, last, step, offset) ranges, the
// named examples, the units with no mapping, and the layout of the two-stage table.
#include "strings/case/case_table.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

#include "kvochw7.h"

namespace {

// Builds the expected lowercase and uppercase of each 16-bit unit from short lists, then holds the
// lookups, the exports and the table itself to them. BuildExpected starts with units mapping to
// themselves, applies kLowerRanges, reverses those mappings for uppercase where ReverseWithheld
// allows it, and adds kExtraUpper last. Two tests compare the lookups and the exports with that
// result over the full range. The named examples and the unmapped ranges state their results
// separately, so a mistake shared by the list and the table can still show. The last test reads
// the stages and words of kCaseTable directly.
struct MappedRange {
    uint16_t first;
    uint16_t last;  // inclusive
    // A step of 2 covers stretches where capitals and small letters alternate: {0x0100, 0x012E, 2,
    // 1} visits 24 even units and maps each to the odd unit after it.
    uint16_t step;
    // Signed because some lowercase forms lie below their capital: 0x0178 with -121 gives 376 -
    // 121 = 255, which is 0x00FF.
    int16_t offset;  // lower = unit + offset
};

// clang-format off
const MappedRange kLowerRanges[] = {
    {0x0041, 0x005A, 1, 32}, {0x00C0, 0x00D6, 1, 32}, {0x00D8, 0x00DE, 1, 32}, {0x0100, 0x012E, 2, 1},
    {0x0130, 0x0130, 1, -199}, {0x0132, 0x0136, 2, 1}, {0x0139, 0x0147, 2, 1}, {0x014A, 0x0176, 2, 1},
    {0x0178, 0x0178, 1, -121}, {0x0179, 0x017D, 2, 1}, {0x0181, 0x0181, 1, 210}, {0x0182, 0x0184, 2, 1},
    {0x0186, 0x0186, 1, 206}, {0x0187, 0x0187, 1, 1}, {0x0189, 0x018A, 1, 205}, {0x018B, 0x018B, 1, 1},
    {0x018E, 0x018F, 1, 202}, {0x0190, 0x0190, 1, 203}, {0x0191, 0x0191, 1, 1}, {0x0193, 0x0193, 1, 205},
    {0x0194, 0x0194, 1, 207}, {0x0196, 0x0196, 1, 211}, {0x0197, 0x0197, 1, 209}, {0x0198, 0x0198, 1, 1},
    {0x019C, 0x019C, 1, 211}, {0x019D, 0x019D, 1, 213}, {0x01A0, 0x01A4, 2, 1}, {0x01A7, 0x01A7, 1, 1},
    {0x01A9, 0x01A9, 1, 218}, {0x01AC, 0x01AC, 1, 1}, {0x01AE, 0x01AE, 1, 218}, {0x01AF, 0x01AF, 1, 1},
    {0x01B1, 0x01B2, 1, 217}, {0x01B3, 0x01B5, 2, 1}, {0x01B7, 0x01B7, 1, 219}, {0x01B8, 0x01B8, 1, 1},
    {0x01BC, 0x01BC, 1, 1}, {0x01C4, 0x01C4, 1, 2}, {0x01C5, 0x01C5, 1, 1}, {0x01C7, 0x01C7, 1, 2},
    {0x01C8, 0x01C8, 1, 1}, {0x01CA, 0x01CA, 1, 2}, {0x01CB, 0x01DB, 2, 1}, {0x01DE, 0x01EE, 2, 1},
    {0x01F1, 0x01F1, 1, 2}, {0x01F2, 0x01F4, 2, 1}, {0x01FA, 0x0216, 2, 1}, {0x0386, 0x0386, 1, 38},
    {0x0388, 0x038A, 1, 37}, {0x038C, 0x038C, 1, 64}, {0x038E, 0x038F, 1, 63}, {0x0391, 0x03A1, 1, 32},
    {0x03A3, 0x03AB, 1, 32}, {0x03E2, 0x03EE, 2, 1}, {0x0401, 0x040C, 1, 80}, {0x040E, 0x040F, 1, 80},
    {0x0410, 0x042F, 1, 32}, {0x0460, 0x0480, 2, 1}, {0x0490, 0x04BE, 2, 1}, {0x04C1, 0x04C3, 2, 1},
    {0x04C7, 0x04C7, 1, 1}, {0x04CB, 0x04CB, 1, 1}, {0x04D0, 0x04EA, 2, 1}, {0x04EE, 0x04F4, 2, 1},
    {0x04F8, 0x04F8, 1, 1}, {0x0531, 0x0556, 1, 48}, {0x10A0, 0x10C5, 1, 48}, {0x1E00, 0x1E94, 2, 1},
    {0x1EA0, 0x1EF8, 2, 1}, {0x1F08, 0x1F0F, 1, -8}, {0x1F18, 0x1F1D, 1, -8}, {0x1F28, 0x1F2F, 1, -8},
    {0x1F38, 0x1F3F, 1, -8}, {0x1F48, 0x1F4D, 1, -8}, {0x1F59, 0x1F5F, 2, -8}, {0x1F68, 0x1F6F, 1, -8},
    {0x1F88, 0x1F8F, 1, -8}, {0x1F98, 0x1F9F, 1, -8}, {0x1FA8, 0x1FAF, 1, -8}, {0x1FB8, 0x1FB9, 1, -8},
    {0x1FBA, 0x1FBB, 1, -74}, {0x1FBC, 0x1FBC, 1, -9}, {0x1FC8, 0x1FCB, 1, -86}, {0x1FCC, 0x1FCC, 1, -9},
    {0x1FD8, 0x1FD9, 1, -8}, {0x1FDA, 0x1FDB, 1, -100}, {0x1FE8, 0x1FE9, 1, -8}, {0x1FEA, 0x1FEB, 1, -112},
    {0x1FEC, 0x1FEC, 1, -7}, {0x1FF8, 0x1FF9, 1, -128}, {0x1FFA, 0x1FFB, 1, -126}, {0x1FFC, 0x1FFC, 1, -9},
    {0x2160, 0x216F, 1, 16}, {0x24B6, 0x24CF, 1, 26}, {0xFF21, 0xFF3A, 1, 32},
};
// clang-format on

// Sources whose targets do not map back up to them.
bool ReverseWithheld(uint32_t source) {
    // The target of 0x0130 is 0x0069, whose uppercase is 0x0049. The four titlecase units share a
    // target with the capital just before them, as 0x01C4 and 0x01C5 both lowercase to 0x01C6, and
    // the capital keeps the way back. The targets of 0x10A0 to 0x10C5 get no uppercase at all.
    return source == 0x0130 || source == 0x01C5 || source == 0x01C8 || source == 0x01CB ||
           source == 0x01F2 || (source >= 0x10A0 && source <= 0x10C5);
}

// Pairs of unit and uppercase that reversing kLowerRanges cannot give, because the capital
// lowercases to a different unit: 0x017F goes up to 0x0053, but 0x0053 goes down to 0x0073.
const uint16_t kExtraUpper[][2] = {
    {0x0131, 0x0049}, {0x017F, 0x0053}, {0x01C5, 0x01C4}, {0x01C8, 0x01C7},
    {0x01CB, 0x01CA}, {0x01F2, 0x01F1}, {0x03D0, 0x0392}, {0x03D1, 0x0398},
    {0x03D5, 0x03A6}, {0x03D6, 0x03A0}, {0x03F0, 0x039A}, {0x03F1, 0x03A1},
};

// Both vectors are indexed by unit value, and the counts cover only units that a list maps, not
// those left as themselves.
struct ExpectedCase {
    std::vector<uint16_t> lower, upper;
    int lowerCount = 0, upperCount = 0;
};

ExpectedCase BuildExpected() {
    ExpectedCase e;
    e.lower.resize(65536);
    e.upper.resize(65536);
    // Identity doubles as the mark for "not mapped yet", which the duplicate checks below rely on;
    // no entry in either list maps a unit to itself.
    for (uint32_t u = 0; u < 65536; ++u) e.lower[u] = e.upper[u] = uint16_t(u);
    for (const MappedRange& r : kLowerRanges) {
        for (uint32_t u = r.first; u <= r.last; u += r.step) {
            // The sum is taken in unsigned 32-bit arithmetic and cut to 16 bits, so negative
            // offsets come out right: 0x0130 with -199 gives 304 - 199 = 105, or 0x0069.
            uint16_t target = uint16_t(u + r.offset);
            // EXPECT and not ASSERT, since the fatal form needs a function returning void. It
            // reports ranges that overlap, which would otherwise overwrite each other and inflate
            // the count.
            EXPECT_EQ(e.lower[u], u) << std::hex << u << " mapped twice";
            e.lower[u] = target;
            ++e.lowerCount;
            if (!ReverseWithheld(u)) {
                // Two sources with the same target would compete for its uppercase. Without the
                // ReverseWithheld test this would fire at 0x01C5, as 0x01C4 has already claimed
                // 0x01C6.
                EXPECT_EQ(e.upper[target], target) << std::hex << target << " mapped twice";
                e.upper[target] = uint16_t(u);
                ++e.upperCount;
            }
        }
    }
    // Runs after the reversal so that a pair repeating a mapping derived from the ranges is
    // reported instead of silently replacing it.
    for (const auto& p : kExtraUpper) {
        EXPECT_EQ(e.upper[p[0]], p[0]);
        e.upper[p[0]] = p[1];
        ++e.upperCount;
    }
    return e;
}

TEST(CaseTable, EveryUnitMatchesTheMappingList) {
    ExpectedCase e = BuildExpected();
    EXPECT_EQ(e.lowerCount, 704);
    // 704 lowercase mappings, less the 43 withheld ones (5 single units and 38 from 0x10A0 to
    // 0x10C5), plus the 12 pairs of kExtraUpper, make 673.
    EXPECT_EQ(e.upperCount, 673);
    int lowerMapped = 0, upperMapped = 0;
    for (uint32_t u = 0; u < 65536; ++u) {
        uint16_t unit = uint16_t(u);
        // ASSERT stops at the first differing unit, so one bad block does not print thousands of
        // failures.
        ASSERT_EQ(LowercaseUnit(unit), e.lower[u]) << std::hex << "U+" << u;
        ASSERT_EQ(UppercaseUnit(unit), e.upper[u]) << std::hex << "U+" << u;
        uint32_t word = CaseWord(unit);
        // Counts the flags themselves, because a flag set on a unit outside the list need not show
        // in the converted values. The parentheses matter: != binds tighter than &.
        lowerMapped += (word & kCaseHasLower) != 0;
        upperMapped += (word & kCaseHasUpper) != 0;
    }
    EXPECT_EQ(lowerMapped, 704);
    EXPECT_EQ(upperMapped, 673);
}

TEST(CaseTable, ExportsConvertEveryUnit) {
    ExpectedCase e = BuildExpected();
    // Each element equals its own index, so position u of the output is the conversion of unit u
    // and can be compared with the expected vectors as a whole.
    std::vector<uint16_t> all(65536), out(65536, 0);
    for (uint32_t u = 0; u < 65536; ++u) all[u] = uint16_t(u);

    ASSERT_EQ(kvosLowercase_16u(all.data(), out.data(), 65536), StatusOk);
    EXPECT_EQ(out, e.lower);
    ASSERT_EQ(kvosUppercase_16u(all.data(), out.data(), 65536), StatusOk);
    EXPECT_EQ(out, e.upper);

    // 65,536 units from an aligned start take the gathered blocks of the in-place forms.
    out = all;
    ASSERT_EQ(kvosLowercase_16u_I(out.data(), 65536), StatusOk);
    EXPECT_EQ(out, e.lower);
    out = all;
    ASSERT_EQ(kvosUppercase_16u_I(out.data(), 65536), StatusOk);
    EXPECT_EQ(out, e.upper);
}

// A unit with both expected results; a column equal to the unit means that direction leaves it
// alone.
struct NamedCase {
    uint16_t unit, lower, upper;
};

TEST(CaseTable, NamedExamples) {
    // These rows do not go through BuildExpected, so they also guard the lists above against a
    // wrong range or offset.
    const NamedCase cases[] = {
        {0x0041, 0x0061, 0x0041},                            // A
        {0x0061, 0x0061, 0x0041},                            // a
        {0x0049, 0x0069, 0x0049},                            // I
        {0x0069, 0x0069, 0x0049},                            // i keeps I as its uppercase
        {0x0130, 0x0069, 0x0130},                            // dotted capital I lowercases to i
        {0x0131, 0x0131, 0x0049},                            // dotless i
        {0x017F, 0x017F, 0x0053},                            // long s
        {0x00DF, 0x00DF, 0x00DF},                            // sharp s: no mapping
        {0x00FF, 0x00FF, 0x0178},                            // y with diaeresis
        {0x0178, 0x00FF, 0x0178}, {0x00B5, 0x00B5, 0x00B5},  // micro sign
        {0x018E, 0x0258, 0x018E}, {0x0258, 0x0258, 0x018E},
        {0x01C4, 0x01C6, 0x01C4}, {0x01C5, 0x01C6, 0x01C4},  // titlecase: both directions
        {0x01C6, 0x01C6, 0x01C4}, {0x01C8, 0x01C9, 0x01C7},
        {0x01CB, 0x01CC, 0x01CA}, {0x01F2, 0x01F3, 0x01F1},
        {0x01F3, 0x01F3, 0x01F1}, {0x0345, 0x0345, 0x0345},
        {0x03C2, 0x03C2, 0x03C2},  // final sigma
        {0x03A3, 0x03C3, 0x03A3}, {0x03D0, 0x03D0, 0x0392},
        {0x03F1, 0x03F1, 0x03A1}, {0x0401, 0x0451, 0x0401},
        {0x0531, 0x0561, 0x0531}, {0x10A0, 0x10D0, 0x10A0},  // Georgian capital
        {0x10C5, 0x10F5, 0x10C5}, {0x10D0, 0x10D0, 0x10D0},  // Georgian small letter: no uppercase
        {0x1E9B, 0x1E9B, 0x1E9B},                            // long s with dot above
        {0x1E9E, 0x1E9E, 0x1E9E},                            // capital sharp s
        {0x1F59, 0x1F51, 0x1F59}, {0x1FBC, 0x1FB3, 0x1FBC},
        {0x1FB3, 0x1FB3, 0x1FBC}, {0x20AC, 0x20AC, 0x20AC},  // euro sign
        {0x2126, 0x2126, 0x2126},                            // Ohm sign
        {0x212A, 0x212A, 0x212A},                            // Kelvin sign
        {0x212B, 0x212B, 0x212B},                            // Angstrom sign
        {0x2160, 0x2170, 0x2160}, {0x24B6, 0x24D0, 0x24B6},
        {0x24D0, 0x24D0, 0x24B6}, {0xFF21, 0xFF41, 0xFF21},
        {0xFF41, 0xFF41, 0xFF21}, {0xD800, 0xD800, 0xD800},  // surrogates
        {0xDBFF, 0xDBFF, 0xDBFF}, {0xDC00, 0xDC00, 0xDC00},
        {0xDFFF, 0xDFFF, 0xDFFF}, {0xFFFF, 0xFFFF, 0xFFFF},
    };
    for (const NamedCase& c : cases) {
        EXPECT_EQ(LowercaseUnit(c.unit), c.lower) << std::hex << "U+" << c.unit;
        EXPECT_EQ(UppercaseUnit(c.unit), c.upper) << std::hex << "U+" << c.unit;
        // No row expects zero, so a lowercase call that reported success without writing would
        // fail. Length 1 is the shortest input that converts anything.
        uint16_t out = 0;
        ASSERT_EQ(kvosLowercase_16u(&c.unit, &out, 1), StatusOk);
        EXPECT_EQ(out, c.lower) << std::hex << "U+" << c.unit;
        ASSERT_EQ(kvosUppercase_16u(&c.unit, &out, 1), StatusOk);
        EXPECT_EQ(out, c.upper) << std::hex << "U+" << c.unit;
    }
}

TEST(CaseTable, RangesWithoutMapping) {
    // Inclusive first and last units. Some are gaps between mapped ranges: 0x040D lies between
    // 0x0401..0x040C and 0x040E..0x040F, so a range stretched by one unit would be caught here.
    const uint16_t none[][2] = {
        {0x019F, 0x019F}, {0x01A6, 0x01A6}, {0x01F6, 0x01F8}, {0x0218, 0x024F}, {0x0370, 0x037F},
        {0x03CF, 0x03CF}, {0x03D8, 0x03E1}, {0x03F4, 0x03FF}, {0x0400, 0x0400}, {0x040D, 0x040D},
        {0x048A, 0x048F}, {0x04C0, 0x04C0}, {0x04EC, 0x04EC}, {0x04F6, 0x04F7}, {0x04FA, 0x052F},
        {0x13A0, 0x13FF}, {0x1C80, 0x1CBF}, {0x2132, 0x2132}, {0x2183, 0x2183}, {0x2C00, 0x2CFF},
        {0xA640, 0xA7FF}, {0xAB70, 0xABBF}, {0xD800, 0xDFFF},
    };
    for (const auto& r : none) {
        for (uint32_t u = r[0]; u <= r[1]; ++u) {
            EXPECT_EQ(LowercaseUnit(uint16_t(u)), u) << std::hex << "U+" << u;
            EXPECT_EQ(UppercaseUnit(uint16_t(u)), u) << std::hex << "U+" << u;
        }
    }
}

TEST(CaseTable, TwoStageLayout) {
    const CaseTable& t = kCaseTable;
    // These are fatal because the counts bound the loops below, which index the table's arrays
    // with them.
    ASSERT_GE(t.blockCount, 2);
    ASSERT_LE(t.blockCount, kCaseMaxBlocks);
    ASSERT_GE(t.wordCount, 2);
    ASSERT_LE(t.wordCount, kCaseMaxWords);
    EXPECT_EQ(t.words[0], 0u);  // the empty word
    for (int b = 0; b < kCaseStage1Count; ++b) {
        // A stage 1 entry is the position in stage2 where its block starts, not a block number, so
        // it must be a multiple of the block size and lie within the stored blocks.
        EXPECT_EQ(t.stage1[b] % kCaseBlockSize, 0) << b;
        EXPECT_LT(t.stage1[b], t.blockCount * kCaseBlockSize) << b;
    }
    // Stage 2 entries are indexes into words, so each must stay below the number of words in use.
    for (int i = 0; i < t.blockCount * kCaseBlockSize; ++i) EXPECT_LT(t.stage2[i], t.wordCount);
    // Shared blocks: no two stored blocks alike; no two words alike.
    for (int x = 0; x < t.blockCount; ++x)
        for (int y = x + 1; y < t.blockCount; ++y) {
            // Stays true only if all entries of the two blocks agree; the loop leaves at the first
            // difference.
            bool same = true;
            for (int i = 0; i < kCaseBlockSize && same; ++i)
                same = t.stage2[x * kCaseBlockSize + i] == t.stage2[y * kCaseBlockSize + i];
            EXPECT_FALSE(same) << x << " " << y;
        }
    for (int x = 0; x < t.wordCount; ++x) {
        uint32_t w = t.words[x];
        // The mask covers bits 0 to 19, so the flags and the offset sit in bits 20 to 31.
        EXPECT_EQ(w & 0xFFFFFu, 0u) << x;  // only flags and offset are filled in
        if (x > 0) {
            // Word 0 stands for units without a mapping, so a further word with neither flag would
            // have no use.
            EXPECT_NE(w & (kCaseHasLower | kCaseHasUpper), 0u) << x;
        }
        // Units with the same flags and offset are meant to share one word, so a repeated value
        // means the sharing failed.
        for (int y = x + 1; y < t.wordCount; ++y) EXPECT_NE(w, t.words[y]) << x << " " << y;
    }
    // Titlecase letters carry both flags with offset 1.
    for (uint16_t u : {0x01C5, 0x01C8, 0x01CB, 0x01F2}) {
        uint32_t w = CaseWord(u);
        // One offset serves both directions: 0x01C5 + 1 is its lowercase 0x01C6, and 0x01C5 - 1 is
        // its uppercase 0x01C4.
        EXPECT_EQ(w & (kCaseHasLower | kCaseHasUpper), kCaseHasLower | kCaseHasUpper);
        EXPECT_EQ(CaseOffset(w), 1);
    }
    // The lowest offset in kLowerRanges, which checks that the sign survives being unpacked from
    // the word.
    EXPECT_EQ(CaseOffset(CaseWord(0x0130)), -199);
}

}  // namespace
