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
        {"(?:the) end", "", "the"},
        {"(the)+ end", "", "the"},
        {"(?i:ab)c", "", "ab/i"},
        {"x(?i)y", "", "x"},
        {"(?:cat|dog)s", "", "cat dog"},
        {"(?:cat|(?i)dog)s", "", "cat dog/i"},
        {"\\b(?:a|(b|cd))", "", "a b cd"},
        {"cats|dogs", "", "cats dogs"},
        {"a+b", "", "a"},
        {"a?b", "", "none"},
        {"(?:the)? end", "", "none"},
        {"(?:a|)b", "", "none"},
        {"(?:a|\\w)b", "", "none"},
        {"(?=a)a", "", "none"},
        {"\\xA9b", "", "none"},  // may begin inside a character
        {"[a]bc", "", "a"},      // a one-member class is a literal byte
    };
    for (const auto& c : cases) {
        TestPattern cp(c.pattern, c.options);
        ASSERT_EQ(cp.status, StatusOk) << c.pattern;
        int32_t nodes[8];
        uint8_t caseless[8];
        const int32_t n = LeadingLiterals(cp.p, nodes, caseless, 8);
        std::string got = n < 0 ? "none" : "";
        for (int32_t k = 0; k < n; ++k) {
            const Node& lit = cp.p->nodes[nodes[k]];
            if (k) got += " ";
            got += lit.kind == NodeChar
                       ? std::string(1, char(lit.a))
                       : std::string(reinterpret_cast<const char*>(lit.text), size_t(lit.b));
            if (caseless[k]) got += "/i";
        }
        EXPECT_EQ(got, c.want) << c.pattern;
    }
    // More literals than the caller has room for: none.
    TestPattern many("a|b|c", "");
    int32_t nodes[2];
    uint8_t caseless[2];
    EXPECT_EQ(LeadingLiterals(many.p, nodes, caseless, 2), -1);
}

}  // namespace
