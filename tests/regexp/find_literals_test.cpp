// The driver's literal searches against plain reference loops, on subjects that end
// right before an inaccessible page, over many lengths around the 16-byte blocks and
// small alphabets where matches and near-matches are common.
#include <gtest/gtest.h>

#include <vector>

#include "common/guarded.h"
#include "regexp/search_literals.h"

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

}  // namespace
