// The driver's literal searches against plain reference loops, on subjects that end
// right before an inaccessible page, over many lengths around the 16-byte blocks (and the
// prepared scan's 16, 32 and 64-position blocks on every tier) and small alphabets where
// matches and near-matches are common; the leading-literal analysis on a table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/guarded.h"
#include "common/tiers.h"
#include "regexp/literal_analysis.h"
#include "regexp/search_literals.h"
#include "test_objects.h"

namespace {

uint8_t Up(uint8_t b) {
    return (b >= 'a' && b <= 'z') ? uint8_t(b - 0x20) : b;
}

int32_t RefFind(const uint8_t* s, int32_t len, const uint8_t* f, int32_t n, bool caseless,
                bool last) {
    int32_t found = -1;
    for (int32_t i = 0; i + n <= len; ++i) {
        bool eq = true;
        for (int32_t k = 0; k < n && eq; ++k)
            eq = caseless ? Up(s[i + k]) == Up(f[k]) : s[i + k] == f[k];
        if (eq) {
            found = i;
            if (!last) break;
        }
    }
    return n > 0 ? found : -1;
}

TEST(FindLiterals, AgainstReference) {
    TestRandom rnd(9);
    const char alphabet[] = "aAbB@`{[";
    for (int32_t len = 0; len <= 70; ++len) {
        for (int round = 0; round < 30; ++round) {
            GuardedBuffer<uint8_t> buf(size_t(len), GuardAt::End);
            for (int32_t k = 0; k < len; ++k)
                buf[k] = uint8_t(alphabet[rnd.Below(round < 15 ? 4 : 8)]);
            uint8_t find[5];
            int32_t n = 1 + int32_t(rnd.Below(4));
            for (int32_t k = 0; k < n; ++k)
                find[k] = uint8_t(alphabet[rnd.Below(round < 15 ? 4 : 8)]);
            const uint8_t* s = buf.data();
            ASSERT_EQ(FindLiteralCaseless(s, len, find, n), RefFind(s, len, find, n, true, false));
            ASSERT_EQ(FindLiteralCaselessRev(s, len, find, n),
                      RefFind(s, len, find, n, true, true));
            ASSERT_EQ(FindBytesFwd(s, len, find, n), RefFind(s, len, find, n, false, false));
            ASSERT_EQ(FindBytesBack(s, len, find, n), RefFind(s, len, find, n, false, true));
            ASSERT_EQ(FindByteFwd(s, len, find[0]), RefFind(s, len, find, 1, false, false));
            ASSERT_EQ(FindByteBack(s, len, find[0]), RefFind(s, len, find, 1, false, true));
        }
    }
}

// The prepared scan: literals of 1 to 40 bytes over letters and the bytes that differ
// from a letter in bit 5 only ('@', '`', '[', '{'), exact and caseless, against the plain
// loop at every start offset of subjects up to past two 64-position blocks.
class LiteralScanTiers : public TierTest {};

TEST_P(LiteralScanTiers, AgainstReference) {
    TestRandom rnd(23);
    const char alphabet[] = "aAbB@`{[";
    for (int32_t len = 0; len <= 150; len += (len < 70 ? 1 : 5)) {
        for (int round = 0; round < 8; ++round) {
            GuardedBuffer<uint8_t> buf(size_t(len), GuardAt::End);
            const uint32_t letters = round % 2 ? 8 : 3;
            for (int32_t k = 0; k < len; ++k) buf[k] = uint8_t(alphabet[rnd.Below(letters)]);
            uint8_t find[40];
            const int32_t n = 1 + int32_t(rnd.Below(round < 4 ? 4 : 40));
            for (int32_t k = 0; k < n; ++k) find[k] = uint8_t(alphabet[rnd.Below(letters)]);
            // Plant the literal (in some other case) so long ones occur too.
            if (n <= len && rnd.Below(2)) {
                const int32_t at = int32_t(rnd.Below(uint32_t(len - n + 1)));
                for (int32_t k = 0; k < n; ++k)
                    buf[at + k] = uint8_t(
                        find[k] ^
                        (rnd.Below(2) && (find[k] | 0x20) >= 'a' && (find[k] | 0x20) <= 'z' ? 0x20
                                                                                            : 0));
            }
            for (const bool caseless : {false, true}) {
                LiteralScan scan;
                PrepareLiteralScan(&scan, find, n, caseless);
                for (int32_t from = 0; from <= len; ++from) {
                    const uint8_t* s = buf.data() + from;
                    ASSERT_EQ(FindLiteralScan(&scan, s, len - from),
                              RefFind(s, len - from, find, n, caseless, false))
                        << "length " << len << " from " << from << " literal " << n
                        << (caseless ? " caseless" : "");
                }
            }
        }
    }
}

KVO_INSTANTIATE_TIERS(LiteralScanTiers);

// The literals the analysis finds at the front of every match, as text with "/i" for a
// caseless one, or "none".
TEST(FindLiterals, LeadingLiteralsSeeThroughOptionsAndGroups) {
    struct {
        const char* pattern;
        const char* options;
        const char* want;
        int32_t exact;  // each literal is its whole match, first choice first
    } cases[] = {
        {"abc", "", "abc", 1},
        {"abc", "i", "abc/i", 1},
        {"(?i)sherlock", "", "sherlock/i", 1},
        {"(?:the) end", "", "the end", 1},
        {"(the)+ end", "", "the", 0},
        {"(?i:ab)c", "", "ab/i", 0},
        {"x(?i)y", "", "x", 0},
        {"(?:cat|dog)s", "", "cats dogs", 1},
        {"(?:cat|(?i)dog)s", "", "cats dog/i", 0},
        {"\\b(?:a|(b|cd))", "", "a b cd", 0},
        {"cats|dogs", "", "cats dogs", 1},
        {"(?:ab|a)bc", "", "abbc abc", 1},
        {"(a|ab)(c|bcd)", "", "ac abc abcd abbcd", 0},
        // Two choices: "abc" comes before "abcd" though an attempt takes "abcd" first.
        {"(?:a|ab)(?:c|bcd)", "", "ac abc abcd abbcd", 0},
        {"(?i:Ab)C", "", "Ab/i", 0},
        {"(?:x(?i))y", "", "xy", 1},
        {"(?i)(?-i:a)b", "", "a", 0},
        {"(?i:a(?-i:b))c", "", "a/i", 0},
        {"(?:ab)+c", "", "ab", 0},
        {"(?:ab){2}c", "", "ab", 0},
        {"(?:a|b)(?:c|d)\\w", "", "ac bc ad bd", 0},
        {"(?:a\\w|b)c", "", "a bc", 0},
        {"Sherlock(?: Holmes| Watson)", "", "Sherlock Holmes Sherlock Watson", 1},
        {"(?:(?:(a)b)c)\\1", "", "abc", 0},
        {"ab\\bcd", "", "abcd", 0},
        {"ab*c", "", "a", 0},
        {"a+b", "", "a", 0},
        {"a?b", "", "none", 0},
        {"(?:the)? end", "", "none", 0},
        {"(?:a|)b", "", "ab b", 1},
        {"(?:a|\\w)b", "", "none", 0},
        {"(?:a|)", "", "none", 0},
        {"(?:ab)?c", "", "none", 0},
        {"(?=a)a", "", "none", 0},
        {"\\xA9b", "", "none", 0},  // may begin inside a character
        {"[a]bc", "", "abc", 1},    // a one-member class is a literal byte
    };
    for (const auto& c : cases) {
        TestPattern cp(c.pattern, c.options);
        ASSERT_EQ(cp.status, StatusOk) << c.pattern;
        uint8_t texts[8 * kLiteralTextBytes];
        uint8_t lengths[8], caseless[8];
        int32_t exact = -1;
        const int32_t n = LeadingLiterals(cp.p, texts, lengths, caseless, 8, &exact);
        std::string got = n < 0 ? "none" : "";
        for (int32_t k = 0; k < n; ++k) {
            if (k) got += " ";
            got += std::string(reinterpret_cast<const char*>(texts + k * kLiteralTextBytes),
                               lengths[k]);
            if (caseless[k]) got += "/i";
        }
        EXPECT_EQ(got, c.want) << c.pattern;
        EXPECT_EQ(exact, c.exact) << c.pattern;
    }
    // More literals than the caller has room for: none.
    TestPattern many("a|b|c", "");
    uint8_t texts[2 * kLiteralTextBytes];
    uint8_t lengths[2], caseless[2];
    int32_t exact = -1;
    EXPECT_EQ(LeadingLiterals(many.p, texts, lengths, caseless, 2, &exact), -1);
    // A cross product that does not fit ends the literals at the group.
    TestPattern product("(?:a|b)(?:c|d)", "");
    ASSERT_EQ(product.status, StatusOk);
    ASSERT_EQ(LeadingLiterals(product.p, texts, lengths, caseless, 2, &exact), 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(texts), lengths[0]), "a");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(texts + kLiteralTextBytes), lengths[1]),
              "b");
    EXPECT_EQ(exact, 0);
    // Long joins are cut to the text room, which still begins every match.
    const std::string longText(40, 'q');
    TestPattern joined(("(?:" + longText + ")" + longText).c_str(), "");
    ASSERT_EQ(joined.status, StatusOk);
    ASSERT_EQ(LeadingLiterals(joined.p, texts, lengths, caseless, 2, &exact), 1);
    EXPECT_EQ(lengths[0], kLiteralTextBytes);
    EXPECT_EQ(exact, 0);
}

}  // namespace
