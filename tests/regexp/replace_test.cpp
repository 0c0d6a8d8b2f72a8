// kvosRegExpReplace_8u end to end: argument checks and their order, the single and
// global examples with exact destinations, lengths and statuses, statuses of the search
// passed back, match arrays that cut records short, continuation through a small
// destination, and guarded source, destination, template and match array.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/guarded.h"
#include "kvochw7.h"
#include "regexp/test_objects.h"

namespace {

struct Result {
    Status status;
    std::string dst;  // the first dstLen bytes
    int32_t srcLen;
    int32_t dstLen;
    int32_t records;
};

bool operator==(const Result& a, const Result& b) {
    return a.status == b.status && a.dst == b.dst && a.srcLen == b.srcLen && a.dstLen == b.dstLen &&
           a.records == b.records;
}
void PrintTo(const Result& r, std::ostream* os) {
    *os << "{" << r.status << ", \"" << r.dst << "\", " << r.srcLen << ", " << r.dstLen << ", "
        << r.records << "}";
}

// One call with source, destination, template and match array all on guarded pages.
Result Replace(const char* pattern, const char* options, const char* tmpl,
               const std::string& source, int32_t cap, int32_t records = 10) {
    TestPattern p(pattern, options);
    EXPECT_EQ(p.status, StatusOk) << pattern;
    size_t tlen = strlen(tmpl);
    GuardedBuffer<char> t(tlen + 1, GuardAt::End);
    memcpy(t.data(), tmpl, tlen + 1);
    int32_t rsize = 0;
    kvosRegExpReplaceGetSize(t.data(), &rsize);
    GuardedBuffer<uint8_t> rep(size_t(rsize), GuardAt::End);
    EXPECT_EQ(kvosRegExpReplaceInit(t.data(), reinterpret_cast<RegExpReplacer*>(rep.data())),
              StatusOk);
    GuardedBuffer<uint8_t> src(source.size(), GuardAt::End);
    memcpy(src.data(), source.data(), source.size());
    GuardedBuffer<uint8_t> dst(size_t(cap), GuardAt::End);
    GuardedBuffer<RegExpMatch> m(size_t(records > 0 ? records : 1), GuardAt::End, 0,
                                 RegExpMatch{nullptr, -7});
    int32_t srcLen = int32_t(source.size()), dstLen = cap, n = records;
    Status st = kvosRegExpReplace_8u(src.data(), &srcLen, dst.data(), &dstLen, m.data(), &n,
                                     p.obj(), reinterpret_cast<RegExpReplacer*>(rep.data()));
    EXPECT_TRUE(dst.OutsideIntact());
    EXPECT_TRUE(rep.OutsideIntact());
    std::string out(reinterpret_cast<char*>(dst.data()),
                    size_t(dstLen >= 0 && dstLen <= cap ? dstLen : 0));
    return {st, out, srcLen, dstLen, n};
}

TEST(Replace, SingleMatchExamples) {
    EXPECT_EQ(Replace("b", "", "X", "abc", 10), (Result{StatusOk, "aXc", 3, 3, 1}));
    // The suffix does not fit with a byte to spare: the rest is left for a later call.
    EXPECT_EQ(Replace("b", "", "X", "abc", 3), (Result{StatusOk, "aX", 2, 2, 1}));
    // No match: the source up to the capacity.
    EXPECT_EQ(Replace("z", "", "X", "abcdef", 4), (Result{StatusOk, "abcd", 4, 4, 0}));
    EXPECT_EQ(Replace("z", "", "X", "abc", 9), (Result{StatusOk, "abc", 3, 3, 0}));
    // Only the first match is replaced; an empty template removes it.
    EXPECT_EQ(Replace("b", "", "", "abcb", 10), (Result{StatusOk, "acb", 4, 3, 1}));
    // A match starting at or beyond the capacity: the text before it as far as it fits.
    EXPECT_EQ(Replace("d", "", "X", "abcd", 3), (Result{StatusOk, "abc", 3, 3, 1}));
    EXPECT_EQ(Replace("d", "", "X", "abcd", 4), (Result{StatusOk, "abc", 3, 3, 1}));
}

TEST(Replace, References) {
    EXPECT_EQ(Replace("x(y)?(z)", "", "[$2$1|$&]", "axzb", 20),
              (Result{StatusOk, "a[z|xz]b", 4, 8, 3}));
    EXPECT_EQ(Replace("(\\d+)-(\\d+)", "", "$2-$1", "on 12-345.", 20),
              (Result{StatusOk, "on 345-12.", 10, 10, 3}));
    // $12 names a group the pattern does not have: nothing is inserted.
    EXPECT_EQ(Replace("(b)", "", "<$12$1>", "abc", 20), (Result{StatusOk, "a<b>c", 3, 5, 2}));
    // A match array of one record: the groups are not written, +12 from the search, and
    // the references to them insert nothing.
    EXPECT_EQ(Replace("(b)", "", "<$1$&>", "abc", 20, 1),
              (Result{StatusWarnTruncated, "a<b>c", 3, 5, 1}));
}

TEST(Replace, GlobalExamples) {
    EXPECT_EQ(Replace("a", "g", "<$&>", "aba", 20), (Result{StatusOk, "<a>b<a>", 3, 7, 2}));
    // Each match brings slot 0 and its groups.
    EXPECT_EQ(Replace("(\\w)=(\\d)?", "g", "$2:$1", "a=1,b=;", 30, 20),
              (Result{StatusOk, "1:a,:b;", 7, 7, 6}));
    EXPECT_EQ(Replace("\\s+", "g", "", " a  b c ", 30), (Result{StatusOk, "abc", 8, 3, 4}));
    // Empty matches: before each byte and at the end.
    EXPECT_EQ(Replace("x*", "g", "-", "ab", 10), (Result{StatusOk, "-a-b-", 2, 5, 3}));
    EXPECT_EQ(Replace("a*", "g", "<$&>", "baab", 20), (Result{StatusOk, "<>b<aa><>b<>", 4, 12, 4}));
    // Room: the second replacement does not fit, the call stops in front of that match.
    EXPECT_EQ(Replace("a", "g", "<$&>", "aba", 7), (Result{StatusOk, "<a>b", 2, 4, 2}));
    EXPECT_EQ(Replace("z", "g", "<$&>", "aba", 2), (Result{StatusOk, "ab", 2, 2, 0}));
}

TEST(Replace, GlobalMatchArrayCutsRecordsShort) {
    // Three records per match, an array of four: the second match's records are cut
    // short, so it is left out and the call stops in front of it.
    EXPECT_EQ(Replace("(a)(b)", "g", "[$2$1]", "abxab", 20, 4),
              (Result{StatusOk, "[ba]x", 3, 5, 4}));
    // The array holds exactly the first two matches and a third one follows.
    EXPECT_EQ(Replace("a", "g", "<$&>", "abaca", 20, 2), (Result{StatusOk, "<a>b<a>c", 4, 8, 2}));
    // Exactly full, no further match: the rest is copied.
    EXPECT_EQ(Replace("a", "g", "<$&>", "abac", 20, 2), (Result{StatusOk, "<a>b<a>c", 4, 8, 2}));
    // Not even the first match fits: +12 from the search, the text before it is copied.
    EXPECT_EQ(Replace("(a)(b)", "g", "[$1]", "xxab", 20, 2),
              (Result{StatusWarnTruncated, "xx", 2, 2, 2}));
}

TEST(Replace, SearchErrorsWriteNothing) {
    std::vector<uint64_t> notCompiled(8192, 0);
    TestReplacer r("X");
    const uint8_t src[] = "abcabc";
    uint8_t dst[16];
    memset(dst, '#', sizeof dst);
    RegExpMatch m[4];
    int32_t srcLen = 6, dstLen = 4, n = 4;
    EXPECT_EQ(kvosRegExpReplace_8u(src, &srcLen, dst, &dstLen, m, &n,
                                   reinterpret_cast<RegExpPattern*>(notCompiled.data()), r.obj()),
              StatusNotPattern);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dst), 16), std::string(16, '#'));
    EXPECT_EQ(srcLen, 6);
    EXPECT_EQ(dstLen, 4);
    EXPECT_EQ(n, 4);
    // A record count of 0 is refused by the search; nothing is copied either.
    for (const char* options : {"", "g"}) {
        TestPattern p("b", options);
        srcLen = 6, dstLen = 16, n = 0;
        EXPECT_EQ(kvosRegExpReplace_8u(src, &srcLen, dst, &dstLen, m, &n, p.obj(), r.obj()),
                  StatusSize);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(dst), 16), std::string(16, '#'));
        EXPECT_EQ(srcLen, 6);
        EXPECT_EQ(dstLen, 16);
        EXPECT_EQ(n, 0);
    }
    // The match limit cut the search: the same.
    TestPattern p("(?!x)(a|a)*b", "g");
    const std::string runaway = std::string(25, 'a') + "cb";
    srcLen = int32_t(runaway.size()), dstLen = 16, n = 4;
    EXPECT_EQ(kvosRegExpReplace_8u(reinterpret_cast<const uint8_t*>(runaway.data()), &srcLen, dst,
                                   &dstLen, m, &n, p.obj(), r.obj()),
              StatusMatchLimit);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dst), 16), std::string(16, '#'));
    EXPECT_EQ(srcLen, int32_t(runaway.size()));
    EXPECT_EQ(dstLen, 16);
}

// The continuation loop (call again with the rest of the source) ends with the whole
// output whatever the destination's capacity, as long as each replacement fits: a gap
// longer than the room goes out in pieces.
TEST(Replace, ContinuationMakesProgressAtEveryCapacity) {
    struct {
        const char* pattern;
        const char* options;
        const char* tmpl;
        std::string source;
        std::string want;
        int32_t minCap;  // the longest replacement and a byte to spare
    } cases[] = {
        {"b", "g", "X", "aaaaab", "aaaaaX", 2},
        {"b", "", "X", "aaaaab", "aaaaaX", 2},
        {"b", "g", "X", "aaaaabaaaaaaab", "aaaaaXaaaaaaaX", 2},
        {"a+", "g", "<$&>", "xxxxxxxxaaaxxxxxxxa", "xxxxxxxx<aaa>xxxxxxx<a>", 6},
        {"\\d", "g", "", "ab1cdefgh2", "abcdefgh", 1},
    };
    for (const auto& c : cases) {
        TestPattern p(c.pattern, c.options);
        ASSERT_EQ(p.status, StatusOk);
        TestReplacer r(c.tmpl);
        for (int32_t cap : {1, 2, 3, 4, 6, 7, 64}) {
            if (cap < c.minCap) continue;
            std::string out;
            size_t done = 0;
            for (int calls = 0; done < c.source.size(); ++calls) {
                ASSERT_LT(calls, 64) << c.pattern << " capacity " << cap << ": no progress";
                std::vector<uint8_t> dst(static_cast<size_t>(cap));
                RegExpMatch m[8];
                int32_t srcLen = int32_t(c.source.size() - done), dstLen = cap, n = 8;
                ASSERT_EQ(
                    kvosRegExpReplace_8u(reinterpret_cast<const uint8_t*>(c.source.data()) + done,
                                         &srcLen, dst.data(), &dstLen, m, &n, p.obj(), r.obj()),
                    StatusOk);
                out.append(reinterpret_cast<char*>(dst.data()), size_t(dstLen));
                done += size_t(srcLen);
            }
            EXPECT_EQ(out, c.want) << c.pattern << " capacity " << cap;
        }
    }
}

TEST(Replace, ArgumentChecksInOrder) {
    TestPattern p("b", "");
    TestReplacer r("X");
    uint8_t src[] = {'a', 'b', 'c'};
    uint8_t dst[8];
    memset(dst, 0xA5, sizeof dst);
    RegExpMatch m[2];
    int32_t srcLen = 3, dstLen = 8, n = 2;
    int32_t zero = 0, negative = -1;
    auto call = [&](const uint8_t* s, int32_t* sl, uint8_t* d, int32_t* dl, RegExpMatch* mm,
                    int32_t* nn, RegExpPattern* pp, RegExpReplacer* rr) {
        return kvosRegExpReplace_8u(s, sl, d, dl, mm, nn, pp, rr);
    };
    // A null pointer wins over bad lengths.
    EXPECT_EQ(call(nullptr, &zero, dst, &zero, m, &n, p.obj(), r.obj()), StatusNullPointer);
    EXPECT_EQ(call(src, nullptr, dst, &zero, m, &n, p.obj(), r.obj()), StatusNullPointer);
    EXPECT_EQ(call(src, &zero, nullptr, &zero, m, &n, p.obj(), r.obj()), StatusNullPointer);
    EXPECT_EQ(call(src, &zero, dst, nullptr, m, &n, p.obj(), r.obj()), StatusNullPointer);
    EXPECT_EQ(call(src, &zero, dst, &zero, nullptr, &n, p.obj(), r.obj()), StatusNullPointer);
    EXPECT_EQ(call(src, &zero, dst, &zero, m, nullptr, p.obj(), r.obj()), StatusNullPointer);
    EXPECT_EQ(call(src, &zero, dst, &zero, m, &n, nullptr, r.obj()), StatusNullPointer);
    EXPECT_EQ(call(src, &zero, dst, &zero, m, &n, p.obj(), nullptr), StatusNullPointer);
    // Source length before destination capacity.
    EXPECT_EQ(call(src, &zero, dst, &negative, m, &n, p.obj(), r.obj()), StatusSize);
    EXPECT_EQ(call(src, &negative, dst, &dstLen, m, &n, p.obj(), r.obj()), StatusSize);
    EXPECT_EQ(call(src, &srcLen, dst, &zero, m, &n, p.obj(), r.obj()), StatusSize);
    EXPECT_EQ(call(src, &srcLen, dst, &negative, m, &n, p.obj(), r.obj()), StatusSize);
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(negative, -1);
    EXPECT_EQ(srcLen, 3);
    EXPECT_EQ(dstLen, 8);
    EXPECT_EQ(n, 2);
    for (uint8_t b : dst) EXPECT_EQ(b, 0xA5);
}

// Replaces all of `text` through a destination of `cap` bytes and a match array of
// `records`, calling again with the rest of the source after each call.
std::string ReplaceInPieces(RegExpPattern* p, RegExpReplacer* r, const std::string& text,
                            int32_t cap, int32_t records, int* calls = nullptr) {
    std::string out;
    std::vector<uint8_t> dst(static_cast<size_t>(cap));
    std::vector<RegExpMatch> m(static_cast<size_t>(records));
    size_t at = 0;
    while (at < text.size()) {
        int32_t srcLen = int32_t(text.size() - at), dstLen = cap, n = records;
        Status st = kvosRegExpReplace_8u(reinterpret_cast<const uint8_t*>(text.data()) + at,
                                         &srcLen, dst.data(), &dstLen, m.data(), &n, p, r);
        EXPECT_GE(st, StatusOk);
        if (srcLen <= 0) {
            ADD_FAILURE() << "no progress at " << at;
            break;
        }
        out.append(reinterpret_cast<char*>(dst.data()), size_t(dstLen));
        at += size_t(srcLen);
        if (calls != nullptr) ++*calls;
    }
    return out;
}

TEST(Replace, ContinuationGivesTheSameTextAsOneCall) {
    // Short fillers that no pattern matches, each followed by a token that every pattern
    // matches, so that no gap between matches outgrows the small destinations.
    TestRandom rnd(3);
    const char* fillers[] = {"", "q", "x ", "qq x", " "};
    const char* tokens[] = {"abc", "abbc", "abbbc", "xabcq", "cabc"};
    std::string text;
    while (text.size() < 6000) {
        text += fillers[rnd.Below(5)];
        text += tokens[rnd.Below(5)];
    }
    struct Case {
        const char* pattern;
        const char* tmpl;
        int32_t perMatch;  // records of one match
    } cases[] = {
        {"ab", "<$&>", 1}, {"a(b+)c", "[$1|$&]", 2}, {"b", "", 1}, {"(a)|(c)", "$2$1$1", 3}};
    // Two of the complete results written out by plain string edits.
    std::string noB, tagged;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != 'b') noB += text[i];
        if (text.compare(i, 2, "ab") == 0) {
            tagged += "<ab>";
            ++i;
        } else {
            tagged += text[i];
        }
    }
    for (const Case& c : cases) {
        TestPattern p(c.pattern, "g");
        TestReplacer r(c.tmpl);
        ASSERT_EQ(p.status, StatusOk);
        int calls = 0;
        std::string whole = ReplaceInPieces(p.obj(), r.obj(), text, 40000, 30000, &calls);
        EXPECT_EQ(calls, 1);
        if (strcmp(c.pattern, "b") == 0) {
            EXPECT_EQ(whole, noB);
        }
        if (strcmp(c.pattern, "ab") == 0) {
            EXPECT_EQ(whole, tagged);
        }
        for (int32_t cap : {24, 31, 64}) {
            for (int32_t records : {1, 2, 3, 5, 64}) {
                if (records < c.perMatch) continue;
                ASSERT_EQ(ReplaceInPieces(p.obj(), r.obj(), text, cap, records), whole)
                    << c.pattern << " capacity " << cap << " records " << records;
            }
        }
    }
}

}  // namespace
