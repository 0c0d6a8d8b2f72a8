// The case table behind case_table.h, built at compile time from the readable list of
// lowercase rows, the sources whose reverse mapping is withheld and the extra uppercase
// mappings below. Tested by tests/case/case_table_test.cpp.
#include "strings/case/case_table.h"

namespace {

// count codes from first, spaced by step, lowercase to code + offset; every row also
// gives its targets the reverse uppercase mapping unless the source is withheld below.
struct CaseRow {
    uint16_t first;
    uint16_t count;
    uint16_t step;
    int16_t offset;
};

// clang-format off
constexpr CaseRow kLowercaseRows[] = {
    {0x0041, 26, 1, +32}, {0x00C0, 23, 1, +32}, {0x00D8, 7, 1, +32},
    {0x0100, 24, 2, +1}, {0x0130, 1, 1, -199}, {0x0132, 3, 2, +1},
    {0x0139, 8, 2, +1}, {0x014A, 23, 2, +1}, {0x0178, 1, 1, -121},
    {0x0179, 3, 2, +1}, {0x0181, 1, 1, +210}, {0x0182, 2, 2, +1},
    {0x0186, 1, 1, +206}, {0x0187, 1, 1, +1}, {0x0189, 2, 1, +205},
    {0x018B, 1, 1, +1}, {0x018E, 2, 1, +202}, {0x0190, 1, 1, +203},
    {0x0191, 1, 1, +1}, {0x0193, 1, 1, +205}, {0x0194, 1, 1, +207},
    {0x0196, 1, 1, +211}, {0x0197, 1, 1, +209}, {0x0198, 1, 1, +1},
    {0x019C, 1, 1, +211}, {0x019D, 1, 1, +213}, {0x01A0, 3, 2, +1},
    {0x01A7, 1, 1, +1}, {0x01A9, 1, 1, +218}, {0x01AC, 1, 1, +1},
    {0x01AE, 1, 1, +218}, {0x01AF, 1, 1, +1}, {0x01B1, 2, 1, +217},
    {0x01B3, 2, 2, +1}, {0x01B7, 1, 1, +219}, {0x01B8, 1, 1, +1},
    {0x01BC, 1, 1, +1}, {0x01C4, 1, 1, +2}, {0x01C5, 1, 1, +1},
    {0x01C7, 1, 1, +2}, {0x01C8, 1, 1, +1}, {0x01CA, 1, 1, +2},
    {0x01CB, 9, 2, +1}, {0x01DE, 9, 2, +1}, {0x01F1, 1, 1, +2},
    {0x01F2, 2, 2, +1}, {0x01FA, 15, 2, +1}, {0x0386, 1, 1, +38},
    {0x0388, 3, 1, +37}, {0x038C, 1, 1, +64}, {0x038E, 2, 1, +63},
    {0x0391, 17, 1, +32}, {0x03A3, 9, 1, +32}, {0x03E2, 7, 2, +1},
    {0x0401, 12, 1, +80}, {0x040E, 2, 1, +80}, {0x0410, 32, 1, +32},
    {0x0460, 17, 2, +1}, {0x0490, 24, 2, +1}, {0x04C1, 2, 2, +1},
    {0x04C7, 1, 1, +1}, {0x04CB, 1, 1, +1}, {0x04D0, 14, 2, +1},
    {0x04EE, 4, 2, +1}, {0x04F8, 1, 1, +1}, {0x0531, 38, 1, +48},
    {0x10A0, 38, 1, +48}, {0x1E00, 75, 2, +1}, {0x1EA0, 45, 2, +1},
    {0x1F08, 8, 1, -8}, {0x1F18, 6, 1, -8}, {0x1F28, 8, 1, -8},
    {0x1F38, 8, 1, -8}, {0x1F48, 6, 1, -8}, {0x1F59, 4, 2, -8},
    {0x1F68, 8, 1, -8}, {0x1F88, 8, 1, -8}, {0x1F98, 8, 1, -8},
    {0x1FA8, 8, 1, -8}, {0x1FB8, 2, 1, -8}, {0x1FBA, 2, 1, -74},
    {0x1FBC, 1, 1, -9}, {0x1FC8, 4, 1, -86}, {0x1FCC, 1, 1, -9},
    {0x1FD8, 2, 1, -8}, {0x1FDA, 2, 1, -100}, {0x1FE8, 2, 1, -8},
    {0x1FEA, 2, 1, -112}, {0x1FEC, 1, 1, -7}, {0x1FF8, 2, 1, -128},
    {0x1FFA, 2, 1, -126}, {0x1FFC, 1, 1, -9}, {0x2160, 16, 1, +16},
    {0x24B6, 26, 1, +26}, {0xFF21, 26, 1, +32},
};

// Sources (inclusive ranges) whose targets get no uppercase mapping back from them:
// dotted capital I, the four titlecase letters and the Georgian capitals.
struct UnitRange {
    uint16_t first;
    uint16_t last;
};
constexpr UnitRange kNoReverseSources[] = {
    {0x0130, 0x0130}, {0x01C5, 0x01C5}, {0x01C8, 0x01C8}, {0x01CB, 0x01CB},
    {0x01F2, 0x01F2}, {0x10A0, 0x10C5},
};

// Uppercase mappings that are not the reverse of a row.
struct UnitPair {
    uint16_t unit;
    uint16_t upper;
};
constexpr UnitPair kExtraUppercase[] = {
    {0x0131, 0x0049}, {0x017F, 0x0053}, {0x01C5, 0x01C4}, {0x01C8, 0x01C7},
    {0x01CB, 0x01CA}, {0x01F2, 0x01F1}, {0x03D0, 0x0392}, {0x03D1, 0x0398},
    {0x03D5, 0x03A6}, {0x03D6, 0x03A0}, {0x03F0, 0x039A}, {0x03F1, 0x03A1},
};
// clang-format on

constexpr uint32_t MakeWord(int32_t offset, uint32_t flags) {
    return (uint32_t(offset) << kCaseOffsetShift) | flags;
}

// Property word per unit, with the checks that the lists are consistent: a unit gets
// each direction at most once, and both directions only with one offset.
struct UnitWords {
    uint32_t word[65536];
    int32_t lowerCount;
    int32_t upperCount;
    bool bad;
};

constexpr bool Withheld(uint16_t source) {
    for (const UnitRange& r : kNoReverseSources)
        if (source >= r.first && source <= r.last) return true;
    return false;
}

constexpr void SetMapping(UnitWords& u, uint32_t unit, int32_t offset, uint32_t flag) {
    if (unit > 0xFFFF || offset < -512 || offset > 511) {
        u.bad = true;
        return;
    }
    uint32_t old = u.word[unit];
    if ((old & flag) || (old != 0 && CaseOffset(old) != offset)) u.bad = true;
    u.word[unit] = MakeWord(offset, (old & (kCaseHasLower | kCaseHasUpper)) | flag);
    if (flag == kCaseHasLower)
        ++u.lowerCount;
    else
        ++u.upperCount;
}

constexpr UnitWords BuildUnitWords() {
    UnitWords u{};
    for (const CaseRow& row : kLowercaseRows) {
        for (uint32_t i = 0; i < row.count; ++i) {
            uint32_t source = row.first + i * row.step;
            SetMapping(u, source, row.offset, kCaseHasLower);
            if (!Withheld(uint16_t(source)))
                SetMapping(u, uint32_t(int32_t(source) + row.offset), row.offset, kCaseHasUpper);
        }
    }
    for (const UnitPair& p : kExtraUppercase)
        SetMapping(u, p.unit, int32_t(p.unit) - int32_t(p.upper), kCaseHasUpper);
    return u;
}

struct StagedTable {
    CaseTable table;
    int32_t lowerCount;
    int32_t upperCount;
    bool bad;
};

// Word 0 is the empty word (no mapping); blocks with the same content share one copy.
constexpr StagedTable BuildStagedTable() {
    StagedTable t{};
    UnitWords u = BuildUnitWords();
    t.bad = u.bad;
    t.lowerCount = u.lowerCount;
    t.upperCount = u.upperCount;
    t.table.wordCount = 1;
    for (int b = 0; b < kCaseStage1Count && !t.bad; ++b) {
        uint8_t block[kCaseBlockSize] = {};
        for (int i = 0; i < kCaseBlockSize; ++i) {
            uint32_t w = u.word[b * kCaseBlockSize + i];
            int n = 0;
            while (n < t.table.wordCount && t.table.words[n] != w) ++n;
            if (n == t.table.wordCount) {
                if (n == kCaseMaxWords) {
                    t.bad = true;
                    break;
                }
                t.table.words[t.table.wordCount++] = w;
            }
            block[i] = uint8_t(n);
        }
        int found = -1;
        for (int k = 0; k < t.table.blockCount && found < 0; ++k) {
            bool same = true;
            for (int i = 0; i < kCaseBlockSize && same; ++i)
                same = t.table.stage2[k * kCaseBlockSize + i] == block[i];
            if (same) found = k;
        }
        if (found < 0) {
            if (t.table.blockCount == kCaseMaxBlocks) {
                t.bad = true;
                break;
            }
            found = t.table.blockCount++;
            for (int i = 0; i < kCaseBlockSize; ++i)
                t.table.stage2[found * kCaseBlockSize + i] = block[i];
        }
        t.table.stage1[b] = uint16_t(found * kCaseBlockSize);
    }
    return t;
}

constexpr StagedTable kStaged = BuildStagedTable();
static_assert(!kStaged.bad, "case rows conflict or exceed the table limits");
static_assert(kStaged.lowerCount == 704, "lowercase mappings");
static_assert(kStaged.upperCount == 673, "uppercase mappings");

}  // namespace

const CaseTable kCaseTable = kStaged.table;
