// Output side of the replacement (regexp/replacer.h) on hand-made match records: the
// room rules at every destination capacity (an item is copied only with a byte to
// spare), the reported source and destination lengths, references to records not
// written or groups that took no part, and a match left out of a global replacement.
// Destinations end against an inaccessible page so that no write passes the capacity.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/guarded.h"
#include "kvochw7.h"
#include "regexp/replacer.h"

namespace {

// A parsed template kept alive with its text.
struct Template {
    std::string text;
    std::vector<uint8_t> block;
    int32_t count = 0;
    const uint8_t* items() const { return block.data() + 16; }
    explicit Template(const char* t) : text(t), block(16 * text.size() + 16) {
        EXPECT_EQ(
            kvosRegExpReplaceInit(text.c_str(), reinterpret_cast<RegExpReplacer*>(block.data())),
            StatusOk);
        memcpy(&count, block.data(), 4);
    }
};

struct Outcome {
    std::string dst;  // the first dstLen bytes
    int32_t srcLen;
    int32_t dstLen;
};

bool operator==(const Outcome& a, const Outcome& b) {
    return a.dst == b.dst && a.srcLen == b.srcLen && a.dstLen == b.dstLen;
}
void PrintTo(const Outcome& o, std::ostream* os) {
    *os << "{\"" << o.dst << "\", " << o.srcLen << ", " << o.dstLen << "}";
}

// Match records given as {offset, length}, offset -1 for a group that took no part.
std::vector<RegExpMatch> Records(const uint8_t* src, std::vector<std::pair<int, int>> r) {
    std::vector<RegExpMatch> out;
    for (auto& p : r) out.push_back({p.first < 0 ? nullptr : src + p.first, p.second});
    return out;
}

Outcome RunOne(const std::string& source, int32_t cap, std::vector<std::pair<int, int>> recs,
               const char* tmpl) {
    GuardedBuffer<uint8_t> src(source.size(), GuardAt::End);
    memcpy(src.data(), source.data(), source.size());
    GuardedBuffer<uint8_t> dst(size_t(cap), GuardAt::End);
    Template t(tmpl);
    std::vector<RegExpMatch> r = Records(src.data(), recs);
    ReplaceLengths n = ReplaceOneMatch(src.data(), int32_t(source.size()), dst.data(), cap,
                                       r.data(), int32_t(r.size()), t.items(), t.count);
    EXPECT_TRUE(dst.OutsideIntact());
    return {std::string(reinterpret_cast<char*>(dst.data()), size_t(n.dst)), n.src, n.dst};
}

Outcome RunAll(const std::string& source, int32_t cap, std::vector<std::pair<int, int>> recs,
               int32_t perMatch, int leftOut, const char* tmpl) {
    GuardedBuffer<uint8_t> src(source.size(), GuardAt::End);
    memcpy(src.data(), source.data(), source.size());
    GuardedBuffer<uint8_t> dst(size_t(cap), GuardAt::End);
    Template t(tmpl);
    std::vector<RegExpMatch> r = Records(src.data(), recs);
    ReplaceLengths n = ReplaceEveryMatch(
        src.data(), int32_t(source.size()), dst.data(), cap, r.data(), int32_t(r.size()) / perMatch,
        perMatch, leftOut < 0 ? nullptr : src.data() + leftOut, t.items(), t.count);
    EXPECT_TRUE(dst.OutsideIntact());
    return {std::string(reinterpret_cast<char*>(dst.data()), size_t(n.dst)), n.src, n.dst};
}

TEST(ReplaceOutput, OneMatchAtEveryCapacity) {
    // "b" replaced by "X" in "abc".
    const Outcome want[] = {
        {"a", 1, 1},    // 1: the match starts at the capacity: the gap as far as it fits
        {"a", 1, 1},    // 2: "X" does not fit with a byte to spare
        {"aX", 2, 2},   // 3: the suffix "c" does not fit (1 is not below 3 - 1 - 1)
        {"aXc", 3, 3},  // 4
        {"aXc", 3, 3},  // 10
    };
    const int32_t caps[] = {1, 2, 3, 4, 10};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(RunOne("abc", caps[i], {{1, 1}}, "X"), want[i]) << "capacity " << caps[i];
    // A match at the start: nothing precedes it.
    EXPECT_EQ(RunOne("bc", 1, {{0, 1}}, "X"), (Outcome{"", 0, 0}));
    EXPECT_EQ(RunOne("bc", 2, {{0, 1}}, "X"), (Outcome{"X", 1, 1}));
    EXPECT_EQ(RunOne("bc", 3, {{0, 1}}, "X"), (Outcome{"Xc", 2, 2}));
}

TEST(ReplaceOutput, NoMatchCopiesUpToTheCapacity) {
    EXPECT_EQ(RunOne("abcdef", 4, {}, "X"), (Outcome{"abcd", 4, 4}));
    EXPECT_EQ(RunOne("abcdef", 6, {}, "X"), (Outcome{"abcdef", 6, 6}));
    EXPECT_EQ(RunOne("abcdef", 9, {}, "X"), (Outcome{"abcdef", 6, 6}));
    EXPECT_EQ(RunAll("abcdef", 3, {}, 1, -1, "X"), (Outcome{"abc", 3, 3}));
}

TEST(ReplaceOutput, References) {
    // "x(b)(z)?(d)" matched "xbd" in "axbde": groups 1 and 3 took part, group 2 did not.
    std::vector<std::pair<int, int>> recs = {{1, 3}, {2, 1}, {-1, -1}, {3, 1}};
    EXPECT_EQ(RunOne("axbde", 20, recs, "[$3$2$1|$&]"), (Outcome{"a[db|xbd]e", 5, 10}));
    // Only two records written (a small match array): $3 and beyond insert nothing.
    EXPECT_EQ(RunOne("axbde", 20, {{1, 3}, {2, 1}}, "<$1$3$12>"), (Outcome{"a<b>e", 5, 5}));
    // An empty template removes the match; so does a template of references to nothing.
    EXPECT_EQ(RunOne("axbde", 20, recs, ""), (Outcome{"ae", 5, 2}));
    EXPECT_EQ(RunOne("axbde", 20, recs, "$2$99"), (Outcome{"ae", 5, 2}));
    // An empty group copied at the last byte of room still fits.
    EXPECT_EQ(RunOne("ab", 1, {{0, 1}, {1, 0}}, "$1"), (Outcome{"", 1, 0}));
}

TEST(ReplaceOutput, EveryMatchAtEveryCapacity) {
    // "a" replaced by "<$&>" in "aba": complete output "<a>b<a>".
    struct Want {
        int32_t cap;
        Outcome out;
    };
    const Want want[] = {
        {1, {"", 0, 0}},     {2, {"", 0, 0}},        {3, {"", 0, 0}},
        {4, {"<a>", 1, 3}},  {5, {"<a>b", 2, 4}},    {6, {"<a>b", 2, 4}},
        {7, {"<a>b", 2, 4}}, {8, {"<a>b<a>", 3, 7}}, {20, {"<a>b<a>", 3, 7}},
    };
    for (const Want& w : want)
        EXPECT_EQ(RunAll("aba", w.cap, {{0, 1}, {2, 1}}, 1, -1, "<$&>"), w.out)
            << "capacity " << w.cap;
    // A gap that does not fit after a replacement waits for the next call; before anything
    // was written it goes out as far as it fits.
    EXPECT_EQ(RunAll("xxxxa", 4, {{4, 1}}, 1, -1, "<$&>"), (Outcome{"xxxx", 4, 4}));
    EXPECT_EQ(RunAll("axxxxa", 5, {{0, 1}, {5, 1}}, 1, -1, "<$&>"), (Outcome{"<a>", 1, 3}));
    EXPECT_EQ(RunAll("axxxxa", 8, {{0, 1}, {5, 1}}, 1, -1, "<$&>"), (Outcome{"<a>xxxx", 5, 7}));
    // The tail after the last match needs a byte to spare as well.
    EXPECT_EQ(RunAll("abab", 8, {{0, 1}, {2, 1}}, 1, -1, "<$&>"), (Outcome{"<a>b<a>", 3, 7}));
    EXPECT_EQ(RunAll("abab", 9, {{0, 1}, {2, 1}}, 1, -1, "<$&>"), (Outcome{"<a>b<a>b", 4, 8}));
}

TEST(ReplaceOutput, EveryMatchWithGroups) {
    // "(\w)=(\w)?" over "a=1,b=;": slot 0 then groups 1 and 2 for each match.
    std::vector<std::pair<int, int>> recs = {{0, 3}, {0, 1}, {2, 1}, {4, 2}, {4, 1}, {-1, -1}};
    EXPECT_EQ(RunAll("a=1,b=;", 30, recs, 3, -1, "$2:$1"), (Outcome{"1:a,:b;", 7, 7}));
    // Empty matches, as "x*" over "ab" reports them: before a, before b, at the end.
    EXPECT_EQ(RunAll("ab", 10, {{0, 0}, {1, 0}, {2, 0}}, 1, -1, "-"), (Outcome{"-a-b-", 2, 5}));
}

TEST(ReplaceOutput, MatchLeftOutStopsBeforeIt) {
    // Matches at 0 and 2, the second left out: output stops in front of it.
    EXPECT_EQ(RunAll("abac", 20, {{0, 1}}, 1, 2, "<$&>"), (Outcome{"<a>b", 2, 4}));
    EXPECT_EQ(RunAll("abac", 5, {{0, 1}}, 1, 2, "<$&>"), (Outcome{"<a>b", 2, 4}));
    EXPECT_EQ(RunAll("abac", 4, {{0, 1}}, 1, 2, "<$&>"), (Outcome{"<a>", 1, 3}));
    // Only a left-out match: the text before it is copied as far as it fits.
    EXPECT_EQ(RunAll("abac", 20, {}, 1, 2, "<$&>"), (Outcome{"ab", 2, 2}));
    EXPECT_EQ(RunAll("abac", 2, {}, 1, 2, "<$&>"), (Outcome{"ab", 2, 2}));
    EXPECT_EQ(RunAll("abac", 1, {}, 1, 2, "<$&>"), (Outcome{"a", 1, 1}));
    EXPECT_EQ(RunAll("abac", 20, {}, 1, 0, "<$&>"), (Outcome{"", 0, 0}));
}

}  // namespace
