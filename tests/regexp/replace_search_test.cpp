// The replacement's global search against the find export's: over patterns with empty
// matches, anchors, alternations, look-around, literal hints and groups, on random
// subjects over a small alphabet, the records the replacement reports (slot 0 and the
// groups of each match) must be those of kvosRegExpFind_8u (slot 0 alone, or the groups
// alone when the pattern has groups), match for match.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/guarded.h"
#include "kvochw7.h"
#include "regexp/test_objects.h"

namespace {

struct Case {
    const char* pattern;
    const char* options;
    int32_t captureCount;
};

const Case kCases[] = {
    {"a", "g", 1},      {"ab", "g", 1},      {"a*", "g", 1},      {"a*?", "g", 1},
    {"|ab", "g", 1},    {"ab|", "g", 1},     {"a|b|c", "g", 1},   {"x*", "g", 1},
    {"b+", "g", 1},     {"(?:ab)+", "g", 1}, {"^a", "g", 1},      {"^a", "gm", 1},
    {"a$", "gm", 1},    {"\\Aa", "g", 1},    {"\\bab", "g", 1},   {"[ab]c", "g", 1},
    {"a(?=b)", "g", 1}, {"(?<=a)b", "g", 1}, {"A", "gi", 1},      {"\\w+", "g", 1},
    {"bc$", "g", 1},    {"(a)|b", "g", 2},   {"(a)(b)?", "g", 3}, {"(a|ab)(c|bcd)", "g", 3},
    {"(a*)", "g", 2},   {"(b)c", "g", 2},
};

TEST(ReplaceSearch, SameMatchesAsTheFindExport) {
    TestRandom rnd(21);
    const char alphabet[] = {'a', 'b', 'c', '\n', 'A'};
    for (const Case& c : kCases) {
        TestPattern p(c.pattern, c.options);
        ASSERT_EQ(p.status, StatusOk) << c.pattern;
        TestReplacer r("");
        for (int round = 0; round < 300; ++round) {
            std::string subject;
            size_t len = 1 + rnd.Below(12);
            for (size_t i = 0; i < len; ++i) subject += alphabet[rnd.Below(5)];
            GuardedBuffer<uint8_t> src(len, GuardAt::End);
            memcpy(src.data(), subject.data(), len);

            std::vector<RegExpMatch> found(64);
            int32_t nFound = 64;
            ASSERT_EQ(kvosRegExpFind_8u(src.data(), int32_t(len), p.obj(), found.data(), &nFound),
                      StatusOk);
            std::vector<RegExpMatch> recs(64 * 3);
            int32_t nRecs = int32_t(recs.size());
            int32_t srcLen = int32_t(len), dstLen = 64;
            uint8_t dst[64];
            ASSERT_GE(kvosRegExpReplace_8u(src.data(), &srcLen, dst, &dstLen, recs.data(), &nRecs,
                                           p.obj(), r.obj()),
                      StatusOk);
            ASSERT_EQ(srcLen, int32_t(len));
            ASSERT_EQ(nRecs % c.captureCount, 0);
            // Find reports the groups of each match, or slot 0 when there are none.
            int32_t skip = c.captureCount > 1 ? 1 : 0;
            std::vector<RegExpMatch> fromReplace;
            for (int32_t k = 0; k < nRecs; ++k)
                if (k % c.captureCount >= skip) fromReplace.push_back(recs[size_t(k)]);
            ASSERT_EQ(int32_t(fromReplace.size()), nFound) << c.pattern << " on " << subject;
            for (int32_t k = 0; k < nFound; ++k) {
                ASSERT_EQ(fromReplace[size_t(k)].start, found[size_t(k)].start)
                    << c.pattern << " on " << subject << " record " << k;
                ASSERT_EQ(fromReplace[size_t(k)].length, found[size_t(k)].length)
                    << c.pattern << " on " << subject << " record " << k;
            }
        }
    }
}

}  // namespace
