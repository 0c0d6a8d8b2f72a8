// The replacement's global search against the find export's: over patterns with empty
// matches, anchors, alternations, look-around, literal hints and groups, on random
// subjects over a small alphabet, the records the replacement reports (slot 0 and the
// groups of each match) must be those of kvosRegExpFind_8u (slot 0 alone, or the groups
// alone when the pattern has groups), match for match. The patterns are the case corpus's
// and a few more.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "case_corpus.h"
#include "common/guarded.h"
#include "kvochw7.h"
#include "regexp/test_objects.h"

namespace {

// Patterns with empty matches, anchors and look-around beside those of the case corpus.
const char* const kPatterns[] = {"ab|",           "b+",     "^a",      "a$",    "\\bab",
                                 "[ab]c",         "a(?=b)", "(?<=a)b", "\\w+",  "bc$",
                                 "(a|ab)(c|bcd)", "(a*)",   "(b)c",    "a|b|c", "|ab"};

// Every pattern to sweep: the list above and the corpus's, each with the option g added.
std::vector<std::pair<std::string, std::string>> Patterns() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const char* p : kPatterns) out.push_back({p, "g"});
    out.push_back({"A", "gi"});
    out.push_back({"a$", "gm"});
    size_t count = 0;
    const RegexCase* cases = RegexCorpus(&count);
    for (size_t k = 0; k < count; ++k) {
        if (cases[k].matchLimit != kDefaultMatchLimit || cases[k].format != FormatUtf8) continue;
        std::string opts = cases[k].options;
        if (opts.find('g') == std::string::npos) opts += "g";
        out.push_back({cases[k].pattern, opts});
    }
    return out;
}

TEST(ReplaceSearch, SameMatchesAsTheFindExport) {
    TestRandom rnd(21);
    const char alphabet[] = {'a', 'b', 'c', '\n', 'A'};
    for (const auto& c : Patterns()) {
        TestPattern p(c.first.c_str(), c.second.c_str());
        ASSERT_EQ(p.status, StatusOk) << c.first;
        const int32_t captureCount = p.p->header.captureCount;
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
            ASSERT_EQ(nRecs % captureCount, 0);
            // Find reports the groups of each match, or slot 0 when there are none.
            int32_t skip = captureCount > 1 ? 1 : 0;
            std::vector<RegExpMatch> fromReplace;
            for (int32_t k = 0; k < nRecs; ++k)
                if (k % captureCount >= skip) fromReplace.push_back(recs[size_t(k)]);
            ASSERT_EQ(int32_t(fromReplace.size()), nFound) << c.first << " on " << subject;
            for (int32_t k = 0; k < nFound; ++k) {
                ASSERT_EQ(fromReplace[size_t(k)].start, found[size_t(k)].start)
                    << c.first << " on " << subject << " record " << k;
                ASSERT_EQ(fromReplace[size_t(k)].length, found[size_t(k)].length)
                    << c.first << " on " << subject << " record " << k;
            }
        }
    }
}

}  // namespace
