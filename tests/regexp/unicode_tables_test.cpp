// Tests of the Unicode 5.1.0 tables: Category and Fold, the recovered per-code-point
// entries, the large ranges, the script and block tables, and (when the data folder is
// present) a sweep of every code point against UnicodeData.txt and a byte-for-byte
// regeneration of the generated sources.
#include "regexp/unicode_tables.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "regexp/unicode_data.h"

namespace {

// One listed code point as UnicodeData.txt gives it (mappings 0 when none).
struct Entry {
    uint32_t cp;
    uint32_t category;
    // Both mappings are absolute code points, so they compare directly with fields 12 and 13 of a
    // UnicodeData.txt line, while the tables store them as distances from cp.
    uint32_t upper;
    uint32_t lower;
};

// The entry recovered from the tables; false when the code point is not listed.
bool RecoverEntry(uint32_t cp, Entry* out) {
    const CharInfo& info = CharInfoOf(cp);
    // The category cannot stand in for this flag: code points inside the large ranges have an
    // assigned category but are not listed, so they return false here and leave out untouched.
    if (!info.listed) return false;
    out->cp = cp;
    out->category = info.category;
    // A zero delta means no mapping and must give 0, not cp itself. A downward mapping relies on
    // unsigned wraparound: for U+0061 the delta is -0x20, which becomes 0xFFFFFFE0, and adding
    // 0x61 wraps to 0x41.
    out->upper = info.upperDelta ? cp + uint32_t(info.upperDelta) : 0;
    out->lower = info.lowerDelta ? cp + uint32_t(info.lowerDelta) : 0;
    return true;
}

bool InLargeRange(uint32_t cp) {
    // Both ends of a range are inclusive, so U+4DB5 is inside the first range and U+4DB6 is in
    // none.
    for (const LargeRange& r : kLargeRanges) {
        if (r.first <= cp && cp <= r.last) return true;
    }
    return false;
}

// The data folder: KVO_UCD_DIR from the environment when set (for checkouts whose
// ../shared lies elsewhere), else the folder beside the source tree.
std::string UcdDir() {
    if (const char* dir = getenv("KVO_UCD_DIR")) return dir;
    // This KVO_UCD_DIR is a macro holding a path fixed at compile time, not the environment
    // variable of the same name read above.
    return KVO_UCD_DIR;
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string ReadFile(const std::string& path) {
    // Binary mode keeps the bytes as they are for the exact comparison of generated sources. A
    // file that cannot be opened yields an empty string rather than an error, so callers have to
    // check for that themselves.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool HavePython() {
    return system("python3 --version >/dev/null 2>&1") == 0;
}

// Runs the generator on `ucd` into `out`; returns its exit status.
int RunGenerator(const std::string& ucd, const std::string& out) {
    // The single quotes keep a path with spaces as one argument. The generator's error output is
    // discarded, so a failing test shows its exit status but not its message.
    std::string command = "python3 '" + std::string(KVO_SOURCE_DIR) +
                          "/tools/gen_unicode_tables.py' '" + ucd + "' --out '" + out +
                          "' 2>/dev/null";
    int status = system(command.c_str());
    // If the shell could not be started or was killed by a signal, there is no exit status. The -1
    // then differs from both values the tests expect, 0 for success and 1 for refusal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same names are used in the generator's output folder and in the source tree's regexp folder,
// so one list serves both sides of the comparison.
const char* const kGeneratedFiles[] = {"unicode_categories.cpp", "unicode_scripts.cpp",
                                       "unicode_blocks.cpp"};

// A temporary folder removed (with the files the tests put there) at the end.
struct TempDir {
    // Empty when the folder could not be created. Tests assert that it is not before use, since
    // file names would otherwise be built from the root folder.
    std::string path;
    TempDir() {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/kvo_unicode_XXXXXX";
        if (mkdtemp(name)) path = name;
    }
    ~TempDir() {
        if (path.empty()) return;
        if (DIR* dir = opendir(path.c_str())) {
            while (dirent* e = readdir(dir)) {
                // unlink on a symbolic link removes the link and not its target, so the Unicode
                // data files that GeneratorRejectsWrongCounts links into such a folder survive the
                // cleanup.
                if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                    unlink((path + "/" + e->d_name).c_str());
            }
            closedir(dir);
        }
        // rmdir succeeds only on an empty folder, so it has to come after the loop that unlinks
        // the contents.
        rmdir(path.c_str());
    }
};

TEST(UnicodeLookup, SpotValues) {
    struct Case {
        uint32_t cp, category, fold;
    };
    // The fold column follows the lowercase mapping alone. U+00B5 has an uppercase mapping but no
    // lowercase one, so it folds to itself, while U+212A folds to plain k. Values past U+10FFFF
    // must read as unassigned and fold to themselves.
    const Case cases[] = {
        {0x0000, 0x2001, 0x0000},      // Cc
        {0x0020, 0x201, 0x0020},       // Zs
        {0x0030, 0x801, 0x0030},       // Nd
        {0x0041, 0x82, 'a'},           // Lu
        {0x005A, 0x82, 'z'},           // Lu
        {0x005F, 0x1020, 0x005F},      // Pc
        {0x0061, 0x81, 'a'},           // Ll folds to itself
        {0x00B5, 0x81, 0x00B5},        // Ll with only an uppercase mapping
        {0x00DF, 0x81, 0x00DF},        // sharp s
        {0x00C0, 0x82, 0x00E0},        //
        {0x0130, 0x82, 'i'},           // capital I with dot folds to plain i
        {0x01C5, 0x84, 0x01C6},        // Lt
        {0x0345, 0x101, 0x0345},       // Mn
        {0x0378, 0x2010, 0x0378},      // unassigned
        {0x03A3, 0x82, 0x03C3},        // Greek sigma
        {0x0410, 0x82, 0x0430},        // Cyrillic A
        {0x0430, 0x81, 0x0430},        //
        {0x1E9E, 0x82, 0x00DF},        // capital sharp s
        {0x1F88, 0x84, 0x1F80},        // Lt
        {0x2028, 0x202, 0x2028},       // Zl
        {0x212A, 0x82, 'k'},           // Kelvin sign
        {0x2C6F, 0x82, 0x0250},        // turned A, new in 5.1
        {0x4E00, 0x90, 0x4E00},        // CJK ideograph
        {0xFFFF, 0x2010, 0xFFFF},      // noncharacter
        {0x10400, 0x82, 0x10428},      // Deseret
        {0xE01EF, 0x101, 0xE01EF},     // last listed code point
        {0xE01F0, 0x2010, 0xE01F0},    // just past it
        {0x10FFFF, 0x2010, 0x10FFFF},  // last code point
        {0x110000, 0x2010, 0x110000},  // beyond Unicode: the decoder reaches these
        {0x3FFFFFF, 0x2010, 0x3FFFFFF},
        {0x7FFFFFFF, 0x2010, 0x7FFFFFFF},
        {0xFFFFFFFF, 0x2010, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Category(c.cp), c.category) << std::hex << "U+" << c.cp;
        EXPECT_EQ(Fold(c.cp), c.fold) << std::hex << "U+" << c.cp;
    }
    // Ties the constant to the literal 0x2010 that the tests in this file write out for unassigned
    // code points.
    EXPECT_EQ(kCategoryUnassigned, 0x2010u);
}

TEST(UnicodeLookup, LargeRanges) {
    // The array takes its size from the table's count. If the table grew, the extra elements here
    // would be zero and fail the comparison below; if it shrank, the surplus initializers would
    // not compile.
    const LargeRange expected[kLargeRangeCount] = {
        {0x3400, 0x4DB5, 0x90},       {0x4E00, 0x9FC3, 0x90},   {0xAC00, 0xD7A3, 0x90},
        {0xD800, 0xDB7F, 0x2008},     {0xDB80, 0xDBFF, 0x2008}, {0xDC00, 0xDFFF, 0x2008},
        {0xE000, 0xF8FF, 0x2004},     {0x20000, 0x2A6D6, 0x90}, {0xF0000, 0xFFFFD, 0x2004},
        {0x100000, 0x10FFFD, 0x2004},
    };
    for (int i = 0; i < kLargeRangeCount; ++i) {
        const LargeRange& r = kLargeRanges[i];
        EXPECT_EQ(r.first, expected[i].first) << i;
        EXPECT_EQ(r.last, expected[i].last) << i;
        EXPECT_EQ(r.category, expected[i].category) << i;
        // Every code point of the range has the range's code, folds to itself and is not
        // a listed entry.
        for (uint32_t cp = r.first; cp <= r.last; ++cp) {
            const CharInfo& info = CharInfoOf(cp);
            // ASSERT ends the test at the first mismatch. With EXPECT, one wrong category on the
            // range from U+20000 to U+2A6D6 would report 42711 failures.
            ASSERT_EQ(info.category, r.category) << std::hex << cp;
            ASSERT_EQ(info.listed, 0) << std::hex << cp;
            ASSERT_EQ(Fold(cp), cp) << std::hex << cp;
        }
    }
    // The neighbours outside the ranges that UnicodeData.txt leaves out.
    const uint32_t unassigned[] = {0x4DB6,  0x9FC4,  0xD7A4,   0x2A6D7, 0xEFFFF,
                                   0xFFFFE, 0xFFFFF, 0x10FFFE, 0x10FFFF};
    for (uint32_t cp : unassigned) EXPECT_EQ(Category(cp), 0x2010u) << std::hex << cp;
}

// Every index the lookup can form stays inside the tables.
TEST(UnicodeLookup, IndexStaysInsideTables) {
    // The lookup has two steps: kPageIndex turns a page number into a distinct page, and that
    // page's cell gives an index into kCharInfos. This loop bounds the first step and the next one
    // the second. Note that page counts Unicode pages here but distinct stored pages below.
    for (uint32_t page = 0; page < kPageCount; ++page) {
        ASSERT_LT(int32_t(kPageIndex[page]), kDistinctPageCount) << page;
    }
    for (int32_t page = 0; page < kDistinctPageCount; ++page) {
        for (uint32_t i = 0; i < kPageSize; ++i) {
            ASSERT_LT(int32_t(kPages[page][i]), kCharInfoCount) << page << " " << i;
        }
    }
    // At 0x100 code points a page, 0x1100 pages cover the 0x110000 code points from U+0000 to
    // U+10FFFF.
    EXPECT_EQ(kPageCount, 0x1100u);
}

TEST(UnicodeLookup, ListedEntriesRecovered) {
    int32_t count = 0;
    uint32_t first = 0xFFFFFFFF, last = 0;
    Entry entry;
    for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (!RecoverEntry(cp, &entry)) {
            // Outside the listed entries and the large ranges nothing is assigned.
            if (!InLargeRange(cp)) {
                ASSERT_EQ(Category(cp), 0x2010u) << std::hex << cp;
                ASSERT_EQ(Fold(cp), cp) << std::hex << cp;
            }
            continue;
        }
        ++count;
        // 0xFFFFFFFF marks that nothing has been found yet. It cannot be mistaken for a code
        // point, because the loop ends at 0x10FFFF.
        if (first == 0xFFFFFFFF) first = cp;
        last = cp;
        ASSERT_NE(entry.category, 0x2010u) << std::hex << cp;
    }
    // The same total that EveryCodePointMatchesUnicodeData counts in the data file, checked here
    // without needing that file.
    EXPECT_EQ(count, 19316);
    EXPECT_EQ(first, 0x0000u);
    EXPECT_EQ(last, 0xE01EFu);
    // Record 0 is the unassigned one, so a page cell holding 0 means an unassigned code point.
    EXPECT_EQ(kCharInfos[0].category, 0x2010);
    EXPECT_EQ(kCharInfos[0].listed, 0);

    // These rows cover deltas of both signs and of differing size: U+00B5 maps up by 0x2E7 to
    // U+039C, and U+212A maps down by 0x20BF to U+006B. U+01C5 has both mappings, and the space
    // has neither but is still listed.
    const Entry expected[] = {
        {0x0041, 0x82, 0, 0x0061}, {0x0061, 0x81, 0x0041, 0},      {0x00B5, 0x81, 0x039C, 0},
        {0x00FF, 0x81, 0x0178, 0}, {0x01C5, 0x84, 0x01C4, 0x01C6}, {0x0130, 0x82, 0, 0x0069},
        {0x212A, 0x82, 0, 0x006B}, {0x10428, 0x81, 0x10400, 0},    {0x0020, 0x201, 0, 0},
    };
    for (const Entry& e : expected) {
        ASSERT_TRUE(RecoverEntry(e.cp, &entry)) << std::hex << e.cp;
        EXPECT_EQ(entry.category, e.category) << std::hex << e.cp;
        EXPECT_EQ(entry.upper, e.upper) << std::hex << e.cp;
        EXPECT_EQ(entry.lower, e.lower) << std::hex << e.cp;
    }
    EXPECT_FALSE(RecoverEntry(0x0378, &entry));
    EXPECT_FALSE(RecoverEntry(0x4E00, &entry));  // inside a range
    EXPECT_FALSE(RecoverEntry(0xE01F0, &entry));
}

TEST(UnicodeTables, Scripts) {
    struct Expected {
        const char* name;
        int32_t pairs;
    };
    // The order matters as well as the counts, since the loop compares by position and the later
    // checks use fixed indexes: 0 for Common, 1 for Latin, 26 for Cherokee, 35 for Han and 76 for
    // Cham.
    const Expected expected[] = {
        {"Common", 530},    {"Latin", 42},      {"Greek", 51},        {"Cyrillic", 18},
        {"Armenian", 6},    {"Hebrew", 22},     {"Arabic", 36},       {"Syriac", 7},
        {"Thaana", 3},      {"Devanagari", 17}, {"Bengali", 25},      {"Gurmukhi", 21},
        {"Gujarati", 21},   {"Oriya", 25},      {"Tamil", 24},        {"Telugu", 18},
        {"Kannada", 20},    {"Malayalam", 18},  {"Sinhala", 13},      {"Thai", 10},
        {"Lao", 22},        {"Tibetan", 34},    {"Myanmar", 33},      {"Georgian", 4},
        {"Hangul", 12},     {"Ethiopic", 31},   {"Cherokee", 1},      {"Canadian_Aboriginal", 3},
        {"Ogham", 4},       {"Runic", 2},       {"Khmer", 17},        {"Mongolian", 13},
        {"Hiragana", 3},    {"Katakana", 8},    {"Bopomofo", 2},      {"Han", 15},
        {"Yi", 4},          {"Old_Italic", 2},  {"Gothic", 4},        {"Deseret", 1},
        {"Inherited", 22},  {"Tagalog", 3},     {"Hanunoo", 2},       {"Buhid", 2},
        {"Tagbanwa", 3},    {"Limbu", 12},      {"Tai_Le", 2},        {"Linear_B", 7},
        {"Ugaritic", 2},    {"Shavian", 1},     {"Osmanya", 2},       {"Cypriot", 6},
        {"Braille", 1},     {"Buginese", 4},    {"Coptic", 6},        {"New_Tai_Lue", 6},
        {"Glagolitic", 2},  {"Tifinagh", 2},    {"Syloti_Nagri", 11}, {"Old_Persian", 4},
        {"Kharoshthi", 11}, {"Balinese", 17},   {"Cuneiform", 3},     {"Phoenician", 3},
        {"Phags_Pa", 2},    {"Nko", 7},         {"Sundanese", 10},    {"Lepcha", 8},
        {"Ol_Chiki", 4},    {"Vai", 6},         {"Saurashtra", 6},    {"Kayah_Li", 4},
        {"Rejang", 4},      {"Lycian", 1},      {"Carian", 1},        {"Lydian", 2},
        {"Cham", 13},
    };
    ASSERT_EQ(kScriptCount, 77);
    // The loop indexes expected by the table's count, so the two lengths must agree before it
    // starts.
    ASSERT_EQ(int32_t(sizeof expected / sizeof expected[0]), 77);
    int32_t total = 0;
    for (int32_t i = 0; i < kScriptCount; ++i) {
        const ScriptTable& s = kScripts[i];
        EXPECT_STREQ(s.name, expected[i].name) << i;
        EXPECT_EQ(s.pairCount, expected[i].pairs) << s.name;
        ASSERT_NE(s.ranges, nullptr);
        for (int32_t p = 0; p < s.pairCount; ++p) {
            // The ranges lie flat in one array, with pair p's first code point at 2p and its last
            // at 2p + 1, both inclusive. Latin's pair 1, for example, is at indexes 2 and 3 and
            // holds 0x61 and 0x7A.
            EXPECT_LE(s.ranges[2 * p], s.ranges[2 * p + 1]) << s.name << " " << p;
            EXPECT_LE(s.ranges[2 * p + 1], 0x10FFFFu) << s.name << " " << p;
            if (p > 0) {
                // Index 2p - 1 is the end of the previous pair, so this demands ascending pairs
                // without overlap; for Latin's pair 1 it compares 0x5A with 0x61. Pairs that
                // merely touch are allowed. Pair 0 has no predecessor and would read before the
                // array.
                EXPECT_LT(s.ranges[2 * p - 1], s.ranges[2 * p]) << s.name << " " << p;
            }
        }
        total += s.pairCount;
    }
    EXPECT_EQ(total, 1344);  // every data line of Scripts.txt

    const uint32_t latinStart[] = {0x41, 0x5A, 0x61, 0x7A, 0xAA, 0xAA, 0xBA, 0xBA, 0xC0, 0xD6};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(kScripts[1].ranges[i], latinStart[i]) << i;
    EXPECT_EQ(kScripts[0].ranges[0], 0x0u);
    EXPECT_EQ(kScripts[0].ranges[1], 0x1Fu);

    const ScriptTable& han = kScripts[35];
    ASSERT_STREQ(han.name, "Han");
    // These are the same bounds as the three ideograph ranges in kLargeRanges. Each must appear as
    // one exact pair, so a range split in two would not be found.
    const uint32_t hanRanges[][2] = {{0x3400, 0x4DB5}, {0x4E00, 0x9FC3}, {0x20000, 0x2A6D6}};
    for (const auto& r : hanRanges) {
        bool found = false;
        for (int32_t p = 0; p < han.pairCount; ++p)
            found |= han.ranges[2 * p] == r[0] && han.ranges[2 * p + 1] == r[1];
        EXPECT_TRUE(found) << std::hex << r[0];
    }
    // The last script, and one pair of a script with a single line.
    const ScriptTable& cham = kScripts[76];
    EXPECT_EQ(cham.ranges[2 * 12], 0xAA5Cu);
    EXPECT_EQ(cham.ranges[2 * 12 + 1], 0xAA5Fu);
    const ScriptTable& cherokee = kScripts[26];
    EXPECT_EQ(cherokee.ranges[0], 0x13A0u);
    EXPECT_EQ(cherokee.ranges[1], 0x13F4u);
}

TEST(UnicodeTables, Blocks) {
    ASSERT_EQ(kBlockCount, 171);
    EXPECT_STREQ(kBlocks[0].name, "InBasicLatin");
    EXPECT_STREQ(kBlocks[170].name, "InSupplementaryPrivateUseAreaB");
    struct Expected {
        const char* name;
        uint32_t first, last;
    };
    // Block bounds are wider than what is assigned: InHangulSyllables ends at U+D7AF although its
    // last syllable is U+D7A3. Names are the block names with In in front and spaces and hyphens
    // removed.
    const Expected expected[] = {
        {"InBasicLatin", 0x0000, 0x007F},
        {"InLatin1Supplement", 0x0080, 0x00FF},
        {"InGreekandCoptic", 0x0370, 0x03FF},
        {"InNKo", 0x07C0, 0x07FF},
        {"InCJKUnifiedIdeographs", 0x4E00, 0x9FFF},
        {"InHangulSyllables", 0xAC00, 0xD7AF},
        {"InCuneiformNumbersandPunctuation", 0x12400, 0x1247F},
        {"InSupplementaryPrivateUseAreaB", 0x100000, 0x10FFFF},
    };
    for (const Expected& e : expected) {
        bool found = false;
        for (int32_t i = 0; i < kBlockCount; ++i) {
            if (strcmp(kBlocks[i].name, e.name) != 0) continue;
            found = true;
            EXPECT_EQ(kBlocks[i].first, e.first) << e.name;
            EXPECT_EQ(kBlocks[i].last, e.last) << e.name;
        }
        EXPECT_TRUE(found) << e.name;
    }
    for (int32_t i = 0; i < kBlockCount; ++i) {
        const BlockTable& b = kBlocks[i];
        EXPECT_EQ(strncmp(b.name, "In", 2), 0) << b.name;
        EXPECT_EQ(strpbrk(b.name, " -"), nullptr) << b.name;
        EXPECT_LE(strlen(b.name), 127u) << b.name;
        EXPECT_LE(b.first, b.last) << b.name;
        if (i > 0) {
            // The strict comparison makes the blocks ascending and disjoint, while gaps between
            // them are permitted.
            EXPECT_LT(kBlocks[i - 1].last, b.first) << b.name;
        }
    }
}

// Category codes of the two-letter names, for reading UnicodeData.txt.
uint32_t CategoryCode(const std::string& name) {
    // Each code is a group bit plus one bit for the member within the group: 0x80 for letters,
    // 0x100 marks, 0x200 separators, 0x400 symbols, 0x800 numbers, 0x1000 punctuation and 0x2000
    // the rest. Lu is thus 0x80 + 0x02 = 0x82. Member bits repeat between groups, so they mean
    // nothing without the group bit.
    static const std::map<std::string, uint32_t> codes = {
        {"Ll", 0x81},   {"Lu", 0x82},   {"Lt", 0x84},   {"Lm", 0x88},   {"Lo", 0x90},
        {"Mn", 0x101},  {"Mc", 0x102},  {"Me", 0x104},  {"Zs", 0x201},  {"Zl", 0x202},
        {"Zp", 0x204},  {"Sm", 0x401},  {"Sc", 0x402},  {"Sk", 0x404},  {"So", 0x408},
        {"Nd", 0x801},  {"Nl", 0x802},  {"No", 0x804},  {"Pd", 0x1001}, {"Ps", 0x1002},
        {"Pe", 0x1004}, {"Pi", 0x1008}, {"Pf", 0x1010}, {"Pc", 0x1020}, {"Po", 0x1040},
        {"Cc", 0x2001}, {"Cf", 0x2002}, {"Co", 0x2004}, {"Cs", 0x2008},
    };
    auto it = codes.find(name);
    // No real code is 0, so the caller can treat it as an unknown name and stop at that line.
    return it == codes.end() ? 0 : it->second;
}

TEST(UnicodeData, EveryCodePointMatchesUnicodeData) {
    const std::string path = UcdDir() + "/UnicodeData.txt";
    if (!FileExists(path)) GTEST_SKIP() << "no Unicode data at " << path;
    std::ifstream in(path);
    ASSERT_TRUE(in.good());
    // Expected category, fold and listed entry of every code point up to U+10FFFF.
    std::vector<uint32_t> category(0x110000, 0x2010), fold(0x110000);
    std::vector<Entry> listed;
    // A code point without a lowercase mapping folds to itself, so the identity is the starting
    // value and listed lines overwrite it.
    for (uint32_t cp = 0; cp < 0x110000; ++cp) fold[cp] = cp;
    std::string line;
    uint32_t rangeFirst = 0;
    int ranges = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ';')) f.push_back(field);
        // A line has 15 fields, but getline yields no final field when the line ends in a
        // semicolon, as it does without a titlecase mapping. Fourteen is therefore the least to
        // accept, and it still covers index 13, the lowercase mapping.
        ASSERT_GE(f.size(), 14u) << line;
        uint32_t cp = uint32_t(strtoul(f[0].c_str(), nullptr, 16));
        uint32_t code = CategoryCode(f[2]);
        ASSERT_NE(code, 0u) << line;
        const std::string& name = f[1];
        if (name.find(", First>") != std::string::npos) {
            // A large range is given as two lines, First and then Last. The start is kept until
            // the Last line arrives, and neither end goes into listed, matching the tables, where
            // the ends of a range are not listed entries either.
            rangeFirst = cp;
            continue;
        }
        if (name.find(", Last>") != std::string::npos) {
            for (uint32_t c = rangeFirst; c <= cp; ++c) category[c] = code;
            ++ranges;
            continue;
        }
        // An empty mapping field parses as 0, which is also how RecoverEntry reports a missing
        // mapping.
        Entry e = {cp, code, uint32_t(strtoul(f[12].c_str(), nullptr, 16)),
                   uint32_t(strtoul(f[13].c_str(), nullptr, 16))};
        listed.push_back(e);
        category[cp] = code;
        if (e.lower) fold[cp] = e.lower;
    }
    EXPECT_EQ(ranges, 10);
    EXPECT_EQ(listed.size(), 19316u);
    for (uint32_t cp = 0; cp < 0x110000; ++cp) {
        ASSERT_EQ(Category(cp), category[cp]) << std::hex << "U+" << cp;
        ASSERT_EQ(Fold(cp), fold[cp]) << std::hex << "U+" << cp;
    }
    size_t next = 0;
    Entry got;
    for (uint32_t cp = 0; cp < 0x110000; ++cp) {
        // Walks the code points and the listed entries side by side, which needs listed in
        // ascending order, as the data file has it. An entry out of order would never be reached,
        // and next would stay behind it.
        bool isListed = next < listed.size() && listed[next].cp == cp;
        // The call also fills got, which the comparisons below read once this has confirmed the
        // code point is listed.
        ASSERT_EQ(RecoverEntry(cp, &got), isListed) << std::hex << "U+" << cp;
        if (!isListed) continue;
        const Entry& e = listed[next++];
        ASSERT_EQ(got.category, e.category) << std::hex << "U+" << cp;
        ASSERT_EQ(got.upper, e.upper) << std::hex << "U+" << cp;
        ASSERT_EQ(got.lower, e.lower) << std::hex << "U+" << cp;
    }
    EXPECT_EQ(next, listed.size());
}

TEST(UnicodeData, GeneratedSourcesAreUpToDate) {
    const std::string ucd = UcdDir();
    if (!FileExists(ucd + "/UnicodeData.txt")) GTEST_SKIP() << "no Unicode data at " << ucd;
    if (!HavePython()) GTEST_SKIP() << "python3 not found";
    TempDir out;
    ASSERT_FALSE(out.path.empty());
    ASSERT_EQ(RunGenerator(ucd, out.path), 0);
    for (const char* name : kGeneratedFiles) {
        std::string fresh = ReadFile(out.path + "/" + name);
        std::string committed = ReadFile(std::string(KVO_SOURCE_DIR) + "/regexp/" + name);
        // Unreadable files read as empty strings, so without this check two missing files would
        // compare as equal.
        ASSERT_FALSE(fresh.empty()) << name;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both complete source files,
        // as EXPECT_EQ would.
        EXPECT_TRUE(fresh == committed) << name << " differs from a fresh run of the generator";
    }
}

// The generator refuses data whose counts are off, and then writes nothing.
TEST(UnicodeData, GeneratorRejectsWrongCounts) {
    const std::string ucd = UcdDir();
    if (!FileExists(ucd + "/Scripts.txt")) GTEST_SKIP() << "no Unicode data at " << ucd;
    if (!HavePython()) GTEST_SKIP() << "python3 not found";
    // Two folders keep the altered input apart from the output, so the last check can tell that
    // the generator wrote none of its files.
    TempDir data, out;
    ASSERT_FALSE(data.path.empty());
    ASSERT_FALSE(out.path.empty());
    for (const char* name : {"UnicodeData.txt", "Blocks.txt"})
        ASSERT_EQ(symlink((ucd + "/" + name).c_str(), (data.path + "/" + name).c_str()), 0);
    // Scripts.txt without its last Latin line.
    std::string scripts = ReadFile(ucd + "/Scripts.txt");
    size_t cut = scripts.rfind("; Latin #");
    ASSERT_NE(cut, std::string::npos);
    // Finds the start of the line holding cut. If that were the first line, rfind would return
    // npos, and adding 1 wraps it to 0.
    size_t start = scripts.rfind('\n', cut) + 1;
    // The erased length includes the line's own newline, so no blank line is left behind. This
    // takes Latin from 42 pairs to 41 and the total from 1344 to 1343.
    scripts.erase(start, scripts.find('\n', cut) + 1 - start);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the generator opens the file.
    std::ofstream(data.path + "/Scripts.txt", std::ios::binary) << scripts;
    EXPECT_EQ(RunGenerator(data.path, out.path), 1);
    for (const char* name : kGeneratedFiles) EXPECT_FALSE(FileExists(out.path + "/" + name));
}

}  // namespace
