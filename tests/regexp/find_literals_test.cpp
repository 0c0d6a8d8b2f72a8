// The driver's literal searches against plain reference loops, on subjects that end
// right before an inaccessible page, over many lengths around the 16-byte blocks and
// small alphabets where matches and near-matches are common.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/guarded.h"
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

// The literals the analysis finds at the front of every match, as text with "/i" for a
// caseless one, or "none".
TEST(FindLiterals, LeadingLiteralsSeeThroughOptionsAndGroups) {
    struct {
        const char* pattern;
        const char* options;
        const char* want;
    } cases[] = {
        {"abc", "", "abc"},
        {"abc", "i", "abc/i"},
        {"(?i)sherlock", "", "sherlock/i"},
        {"(?:the) end", "", "the end"},
        {"(the)+ end", "", "the"},
        {"(?i:ab)c", "", "ab/i"},
        {"x(?i)y", "", "x"},
        {"(?:cat|dog)s", "", "cats dogs"},
        {"(?:cat|(?i)dog)s", "", "cats dog/i"},
        {"\\b(?:a|(b|cd))", "", "a b cd"},
        {"cats|dogs", "", "cats dogs"},
        {"(?:ab|a)bc", "", "abbc abc"},
        {"(a|ab)(c|bcd)", "", "ac abc abcd abbcd"},
        {"(?i:Ab)C", "", "Ab/i"},
        {"(?:x(?i))y", "", "xy"},
        {"(?i)(?-i:a)b", "", "a"},
        {"(?i:a(?-i:b))c", "", "a/i"},
        {"(?:ab)+c", "", "ab"},
        {"(?:ab){2}c", "", "ab"},
        {"(?:a|b)(?:c|d)\\w", "", "ac bc ad bd"},
        {"(?:a\\w|b)c", "", "a bc"},
        {"Sherlock(?: Holmes| Watson)", "", "Sherlock Holmes Sherlock Watson"},
        {"(?:(?:(a)b)c)\\1", "", "abc"},
        {"ab\\bcd", "", "abcd"},
        {"ab*c", "", "a"},
        {"a+b", "", "a"},
        {"a?b", "", "none"},
        {"(?:the)? end", "", "none"},
        {"(?:a|)b", "", "ab b"},
        {"(?:a|\\w)b", "", "none"},
        {"(?:a|)", "", "none"},
        {"(?:ab)?c", "", "none"},
        {"(?=a)a", "", "none"},
        {"\\xA9b", "", "none"},  // may begin inside a character
        {"[a]bc", "", "abc"},    // a one-member class is a literal byte
    };
    for (const auto& c : cases) {
        TestPattern cp(c.pattern, c.options);
        ASSERT_EQ(cp.status, StatusOk) << c.pattern;
        uint8_t texts[8 * kLiteralTextBytes];
        uint8_t lengths[8], caseless[8];
        const int32_t n = LeadingLiterals(cp.p, texts, lengths, caseless, 8);
        std::string got = n < 0 ? "none" : "";
        for (int32_t k = 0; k < n; ++k) {
            if (k) got += " ";
            got += std::string(reinterpret_cast<const char*>(texts + k * kLiteralTextBytes),
                               lengths[k]);
            if (caseless[k]) got += "/i";
        }
        EXPECT_EQ(got, c.want) << c.pattern;
    }
    // More literals than the caller has room for: none.
    TestPattern many("a|b|c", "");
    uint8_t texts[2 * kLiteralTextBytes];
    uint8_t lengths[2], caseless[2];
    EXPECT_EQ(LeadingLiterals(many.p, texts, lengths, caseless, 2), -1);
    // A cross product that does not fit ends the literals at the group.
    TestPattern product("(?:a|b)(?:c|d)", "");
    ASSERT_EQ(product.status, StatusOk);
    ASSERT_EQ(LeadingLiterals(product.p, texts, lengths, caseless, 2), 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(texts), lengths[0]), "a");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(texts + kLiteralTextBytes), lengths[1]),
              "b");
    // Long joins are cut to the text room, which still begins every match.
    const std::string longText(40, 'q');
    TestPattern joined(("(?:" + longText + ")" + longText).c_str(), "");
    ASSERT_EQ(joined.status, StatusOk);
    ASSERT_EQ(LeadingLiterals(joined.p, texts, lengths, caseless, 2), 1);
    EXPECT_EQ(lengths[0], kLiteralTextBytes);
}

}  // namespace
