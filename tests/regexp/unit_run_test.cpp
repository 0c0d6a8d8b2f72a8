// The one-run strategy (regexp/unit_run.cpp): which programs take it, and its searches
// (single, global, replacement, pattern sets) against the plain per-position loop over
// subjects with invalid, overlong, surrogate and cut-off sequences, members of one to four
// bytes, both formats and the options that change a character test; the block skip and
// run at many gap and run lengths next to an inaccessible page; the gap skip of every
// tier against a plain loop, and searches over long gaps on every tier.
#include "regexp/unit_run.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "common/guarded.h"
#include "common/tiers.h"
#include "reference_search.h"
#include "regexp/search_plan.h"
#include "test_objects.h"

namespace {

// The strategy PlanSearch takes for p over s (-1: it found that nothing can match).
int32_t ChosenStrategy(RegExpPattern* p, const std::string& s) {
    SearchPlan plan;
    MatchContext ctx;
    SearchStart start;
    const bool ok = PlanSearch(&plan, &ctx, p, reinterpret_cast<const uint8_t*>(s.data()),
                               int32_t(s.size()), &start);
    const int32_t strategy = ok ? plan.strategy : -1;
    EndSearchPlan(&plan);
    return strategy;
}

// Single or global search (by p's options) with capacity records, next to an inaccessible
// page, against the plain loop; for a global search also the replacement's records.
void ExpectPlainLoop(RegExpPattern* p, const std::string& s, int32_t capacity,
                     const std::string& pattern) {
    std::string what = pattern + " on";
    for (unsigned char ch : s) {
        char hex[4];
        snprintf(hex, sizeof hex, " %02x", ch);
        what += hex;
    }
    const int32_t len = int32_t(s.size());
    GuardedBuffer<uint8_t> buf(s.size(), GuardAt::End);
    if (len > 0) memcpy(buf.data(), s.data(), s.size());
    const ReferenceResult want = ReferenceFind(p, buf.data(), len, capacity);
    std::vector<RegExpMatch> got(size_t(capacity), RegExpMatch{nullptr, -7});
    int32_t count = capacity;
    ASSERT_EQ(kvosRegExpFind_8u(buf.data(), len, p, got.data(), &count), want.status) << what;
    ASSERT_EQ(count, want.count) << what;
    for (int32_t k = 0; k < count; ++k) {
        ASSERT_EQ(got[size_t(k)].start, want.records[size_t(k)].start) << what << " record " << k;
        ASSERT_EQ(got[size_t(k)].length, want.records[size_t(k)].length) << what << " record " << k;
    }
    if (!(p->header.options & OptGlobal) || len == 0) return;
    // The replacement's loop takes the matches one at a time; with room for every record
    // and the whole output it reports what the plain loop finds.
    const ReferenceResult all = ReferenceFind(p, buf.data(), len, len + 2);
    TestReplacer r("");
    std::vector<RegExpMatch> recs(size_t(len) + 2);
    int32_t nRecs = int32_t(recs.size());
    int32_t srcLen = len;
    std::vector<uint8_t> dst(static_cast<size_t>(len));
    int32_t dstLen = len;
    ASSERT_EQ(kvosRegExpReplace_8u(buf.data(), &srcLen, dst.data(), &dstLen, recs.data(), &nRecs, p,
                                   r.obj()),
              all.status)
        << what;
    ASSERT_EQ(nRecs, all.count) << what;
    for (int32_t k = 0; k < nRecs; ++k) {
        ASSERT_EQ(recs[size_t(k)].start, all.records[size_t(k)].start) << what << " record " << k;
        ASSERT_EQ(recs[size_t(k)].length, all.records[size_t(k)].length) << what;
    }
}

// Pieces of the subjects: ASCII members and non-members; two-byte letters (é, É, Ж, ж, Ω)
// and non-letters (×, «); three-byte (中, €) and four-byte (𝐀, and one unassigned in this
// Unicode version) characters; a stray continuation byte whose value is a letter (ª) and
// one whose value is not; a lead without its continuation (its value, Ð, is a letter);
// overlong forms, a surrogate, a form past U+10FFFF, a five-byte form, 0xFF, a three-byte
// form cut short, a mark whose continuation byte alone is a letter (ª, for the byte
// format's starts inside characters), and the Kelvin sign and long s, which fold to ASCII.
const char* const kPieces[] = {"a",
                               "Z",
                               "5",
                               " ",
                               ",",
                               "\n",
                               "_",
                               "\xC3\xA9",
                               "\xC3\x89",
                               "\xD0\x96",
                               "\xD0\xB6",
                               "\xCE\xA9",
                               "\xC3\x97",
                               "\xC2\xAB",
                               "\xE4\xB8\xAD",
                               "\xE2\x82\xAC",
                               "\xF0\x9D\x90\x80",
                               "\xF0\x9F\x98\x80",
                               "\xAA",
                               "\x85",
                               "\xD0",
                               "\xC0\x80",
                               "\xE0\x80\x80",
                               "\xED\xA0\x80",
                               "\xF4\x90\x80\x80",
                               "\xF8\x88\x80\x80\x80",
                               "\xFF",
                               "\xE4\xB8",
                               "\xCC\xAA",
                               "\xE2\x84\xAA",
                               "\xC5\xBF"};
constexpr uint32_t kPieceCount = sizeof kPieces / sizeof kPieces[0];

// Pieces at random up to len bytes; word-like stretches of one piece make long runs.
std::string RandomSubject(TestRandom* rnd, size_t len) {
    std::string s;
    while (s.size() < len) {
        const char* piece = kPieces[rnd->Below(kPieceCount)];
        const uint32_t repeat = rnd->Below(4) == 0 ? 1 + rnd->Below(9) : 1;
        for (uint32_t k = 0; k < repeat; ++k) s += piece;
    }
    return s;
}

// Character tests of each kind: properties, scripts and blocks, classes (plain, negated,
// with ranges beyond ASCII, escapes and properties inside), the escapes and ".".
const char* const kAtoms[] = {"\\p{L}",
                              "\\P{L}",
                              "\\p{Lu}",
                              "\\p{Ll}",
                              "\\p{Cyrillic}",
                              "\\p{Greek}",
                              "\\p{InCyrillic}",
                              "[\xD0\xB0-\xD1\x8F]",
                              "[^,\\s]",
                              "[^a]",
                              "[A-Za-z]",
                              "[[:alpha:]]",
                              "[\\x{e9}-\\x{ff}]",
                              "[a-c\\d]",
                              "[\\p{L}\\d]",
                              "[^\\p{L}]",
                              "[\xC3\xA9Z]",
                              "\\w",
                              "\\W",
                              "\\d",
                              "\\D",
                              "\\s",
                              "\\S",
                              "."};
const char* const kQuantifiers[] = {"+",     "*",   "?",     "{2,}", "{1,3}",
                                    "{0,2}", "{3}", "{2,4}", "{0}",  "{1,}"};
const char* const kOptions[] = {"", "i", "s", "is"};

TEST(UnitRun, ChosenForOneGreedyRunOfACharacterTest) {
    struct Case {
        const char* pattern;
        const char* options;
        int32_t limit;  // 0: the default
        bool chosen;
    };
    // clang-format off
    const Case cases[] = {
        {"\\p{L}+", "g", 0, true},
        {"[^,]+", "", 0, true},
        {"\\d{2,5}", "g", 0, true},
        {"\\w*", "", 0, true},
        {"[a-z]{3,}", "i", 0, true},
        {"\\p{Cyrillic}+", "", 0, true},
        {"\\p{L}+", "", 64, true},
        {"\\p{L}+", "", 63, false},   // below the attempts' budget
        {"\\p{L}+?", "", 0, false},   // lazy
        {"(\\p{L})+", "", 0, false},  // groups
        {"(\\p{L}+)", "", 0, false},
        {"\\p{L}+a", "", 0, false},   // more items
        {"a\\p{L}+", "", 0, false},
        {"\\p{L}+|x", "", 0, false},
        {"^\\p{L}+", "", 0, false},
        {"\\p{L}", "", 0, false},     // no repetition
        {"a+", "", 0, false},         // a literal: the literal strategies
        {"\\x{e9}+", "", 0, false},   // one code point, as a literal
        {"\\C+", "", 0, false},       // bytes, and grapheme clusters
        {"\\X+", "", 0, false},
    };
    // clang-format on
    std::string subject;
    while (subject.size() < size_t(kUnitRunFrom)) subject += "abc \xD0\x96\xD0\xB6 12 ";
    subject.resize(size_t(kUnitRunFrom));
    for (const Case& c : cases) {
        TestPattern p(c.pattern, c.options);
        ASSERT_EQ(p.status, StatusOk) << c.pattern;
        if (c.limit) {
            ASSERT_EQ(kvosRegExpSetMatchLimit(c.limit, p.obj()), StatusOk);
        }
        const bool chosen = ChosenStrategy(p.obj(), subject) == StrategyUnitRun;
        EXPECT_EQ(chosen, c.chosen) << c.pattern << " limit " << c.limit;
        // A shorter subject keeps the per-position loop.
        if (c.chosen) {
            EXPECT_EQ(ChosenStrategy(p.obj(), subject.substr(1)), StrategyEveryPosition)
                << c.pattern;
        }
    }
}

TEST(UnitRun, GeneratedRunsEqualPlainLoop) {
    TestRandom rnd(1207);
    for (const char* atom : kAtoms) {
        for (const char* quant : kQuantifiers) {
            const std::string pattern = std::string(atom) + quant;
            for (const char* opts : kOptions) {
                for (int32_t format = 0; format < 2; ++format) {
                    for (int32_t global = 0; global < 2; ++global) {
                        const std::string o = std::string(opts) + (global ? "g" : "");
                        TestPattern p(pattern.c_str(), o.c_str());
                        ASSERT_EQ(p.status, StatusOk) << pattern;
                        ASSERT_EQ(kvosRegExpSetFormat(format, p.obj()), StatusOk);
                        const std::string what =
                            pattern + " /" + o + " format " + std::to_string(format);
                        for (int32_t round = 0; round < 3; ++round) {
                            // Subjects for the run scan, and one that keeps the plain loop.
                            const size_t len =
                                round < 2 ? size_t(kUnitRunFrom) + rnd.Below(300) : rnd.Below(40);
                            const std::string s = RandomSubject(&rnd, len);
                            // ".*" and ".+" begin with the implicit line anchor.
                            if (round == 0 && p.node(0).kind != NodeAssert) {
                                ASSERT_EQ(ChosenStrategy(p.obj(), s), StrategyUnitRun) << what;
                            }
                            ExpectPlainLoop(p.obj(), s, int32_t(s.size()) + 2, what);
                            // A full record array stops the global search early.
                            if (global && round == 0) ExpectPlainLoop(p.obj(), s, 3, what);
                        }
                    }
                }
            }
        }
    }
}

// A gap of g non-members and a run of r members at the end of a subject long enough for
// the run scan, then a short gap: every gap length across the 16- and 32-byte steps,
// runs around the bounds, the subject's end next to the guard page.
TEST(UnitRun, GapsAndRunsAtEveryLengthEqualPlainLoop) {
    struct Case {
        const char* pattern;
        const char* member;
        const char* other;  // a non-member
    };
    const Case cases[] = {
        {"\\p{L}+", "\xD0\x96", ","},
        {"\\p{L}+", "a", " "},
        {"\\p{L}{3,}", "b", "1"},
        {"\\d+", "7", "\xD0\xB6"},
        {"\\d+", "7", "x"},
        {"[A-Za-z]{8,13}", "q", "\xC3\xA9"},
        {"[A-Za-z]{8,13}", "Q", "-"},
        {"\\w{2,}", "_", "\xE4\xB8\xAD"},
        {"[^,\\s]+", "\xC3\x97", " "},
        {"\\S{4,6}", "\xF0\x9D\x90\x80", "\n"},
        {"\\p{Lu}{2}", "\xD0\x96", "\xD0\xB6"},
    };
    TestRandom rnd(77);
    for (const Case& c : cases) {
        TestPattern p(c.pattern, "g");
        ASSERT_EQ(p.status, StatusOk) << c.pattern;
        for (int32_t gap = 0; gap <= 70; ++gap) {
            // Every other gap at the lowest match limit the scan is used at.
            ASSERT_EQ(
                kvosRegExpSetMatchLimit(gap % 2 ? kPlanAttemptLevels : kDefaultMatchLimit, p.obj()),
                StatusOk);
            for (int32_t run = 0; run <= 16; run += 1 + int32_t(rnd.Below(3))) {
                std::string s = RandomSubject(&rnd, size_t(kUnitRunFrom) + rnd.Below(16));
                for (int32_t k = 0; k < gap; ++k) s += c.other;
                for (int32_t k = 0; k < run; ++k) s += c.member;
                for (int32_t k = int32_t(rnd.Below(3)); k > 0; --k) s += c.other;
                ExpectPlainLoop(p.obj(), s, int32_t(s.size()) + 2,
                                std::string(c.pattern) + " gap " + std::to_string(gap) + " run " +
                                    std::to_string(run));
            }
        }
    }
}

TEST(UnitRun, SetEntriesEqualSearchingEachEntry) {
    const char* const patterns[] = {"\\p{L}+", "\\d{2,}", "[^,\\s]+", "\\w+", "\\p{Lu}{2}"};
    constexpr int32_t n = sizeof patterns / sizeof patterns[0];
    std::vector<TestPattern> ps;
    for (const char* pat : patterns) ps.emplace_back(pat, "g");
    int32_t size = 0;
    ASSERT_EQ(kvosRegExpMultiGetSize(n, &size), StatusOk);
    std::vector<uint64_t> block(size_t(size) / 8 + 1);
    RegExpSet* set = reinterpret_cast<RegExpSet*>(block.data());
    ASSERT_EQ(kvosRegExpMultiInit(set, n), StatusOk);
    for (int32_t k = 0; k < n; ++k)
        ASSERT_EQ(kvosRegExpMultiAdd(ps[size_t(k)].obj(), k + 1, set), StatusOk);
    TestRandom rnd(5);
    for (size_t len : {size_t(30), size_t(3000)}) {
        const std::string s = RandomSubject(&rnd, len);
        const uint8_t* src = reinterpret_cast<const uint8_t*>(s.data());
        std::vector<std::vector<RegExpMatch>> recs(n, std::vector<RegExpMatch>(s.size() + 2));
        std::vector<RegExpSetResult> results(n);
        for (int32_t k = 0; k < n; ++k) {
            results[size_t(k)].numMatches = int32_t(recs[size_t(k)].size());
            results[size_t(k)].matches = recs[size_t(k)].data();
        }
        ASSERT_EQ(kvosRegExpMultiFind_8u(src, int32_t(s.size()), results.data(), set), StatusOk);
        for (int32_t k = 0; k < n; ++k) {
            const ReferenceResult want =
                ReferenceFind(ps[size_t(k)].obj(), src, int32_t(s.size()), int32_t(s.size()) + 2);
            EXPECT_EQ(results[size_t(k)].status, want.status) << patterns[k];
            ASSERT_EQ(results[size_t(k)].numMatches, want.count) << patterns[k];
            for (int32_t j = 0; j < want.count; ++j) {
                EXPECT_EQ(recs[size_t(k)][size_t(j)].start, want.records[size_t(j)].start);
                EXPECT_EQ(recs[size_t(k)][size_t(j)].length, want.records[size_t(j)].length);
            }
        }
    }
}

class UnitRunSkipTiers : public TierTest {};

// The gap skip of the forced tier against a plain loop: every length up to 600 and every
// start offset up to 63, the range's end against an inaccessible page (offset 0) or
// followed by members, its start against one (offset 0) or preceded by members; no hit,
// and a first hit (of every member byte in turn) at every position for offset 0, at the
// ends and one more position for the others, with a second hit after it.
TEST_P(UnitRunSkipTiers, SkipEqualsPlainLoop) {
    struct Case {
        const char* pattern;
        bool high;  // bytes from 0x80 up are hits
    };
    const Case cases[] = {{"\\w+", false}, {"[a-z]+", false}, {"\\p{L}+", true}, {"[^a]+", true}};
    const VectorTier tier = GetParam() == Tier::Avx512 ? TierAvx512
                            : GetParam() == Tier::Avx2 ? TierAvx2
                                                       : TierBase;
    constexpr int32_t kMaxLen = 600;
    constexpr int32_t kOffsets = 64;
    GuardedBuffer<uint8_t> atEnd(kMaxLen + kOffsets, GuardAt::End);
    GuardedBuffer<uint8_t> atStart(kMaxLen + kOffsets, GuardAt::Start);
    for (const Case& c : cases) {
        TestPattern p(c.pattern, "");
        ASSERT_EQ(p.status, StatusOk) << c.pattern;
        UnitRunScan s;
        InitUnitRun(&s, p.obj());
        ASSERT_EQ(s.tier, tier) << c.pattern;
        // Which bytes are hits: ASCII ones by a search of the byte alone.
        bool hit[256];
        std::vector<uint8_t> members, others;
        for (uint32_t b = 0; b < 256; ++b) {
            const uint8_t one = uint8_t(b);
            RegExpMatch m{nullptr, 0};
            int32_t count = 1;
            ASSERT_EQ(kvosRegExpFind_8u(&one, 1, p.obj(), &m, &count), StatusOk);
            hit[b] = b < 0x80 ? count == 1 : c.high;
            (hit[b] ? members : others).push_back(one);
        }
        auto reference = [&](const uint8_t* q, const uint8_t* stop) {
            while (q < stop && !hit[*q]) ++q;
            return q;
        };
        for (int32_t len = 0; len <= kMaxLen; ++len) {
            for (int32_t off = 0; off < kOffsets; ++off) {
                for (int32_t layout = 0; layout < 2; ++layout) {
                    uint8_t* base = layout == 0 ? atEnd.data() : atStart.data();
                    uint8_t* q = layout == 0 ? base + kMaxLen + kOffsets - off - len : base + off;
                    uint8_t* stop = q + len;
                    const std::string what =
                        std::string(c.pattern) + " len " + std::to_string(len) + " offset " +
                        std::to_string(off) + " layout " + std::to_string(layout);
                    for (uint8_t* x = base; x < base + kMaxLen + kOffsets; ++x)
                        *x = members[size_t(x - base) % members.size()];
                    for (int32_t j = 0; j < len; ++j)
                        q[j] = others[size_t(j * 7 + len + off) % others.size()];
                    ASSERT_EQ(UnitRunSkip(&s, q, stop), reference(q, stop)) << what;
                    ASSERT_EQ(UnitRunSkip(&s, q, stop), stop) << what;
                    for (int32_t pos = 0; pos < len; ++pos) {
                        if (off != 0 && pos != 0 && pos != len - 1 && pos != (len * 5 + off) % len)
                            continue;
                        const uint8_t keep = q[pos];
                        q[pos] = members[size_t(pos + len) % members.size()];
                        const int32_t later = pos + 1 + (pos * 7) % (len - pos);
                        const uint8_t keepLater = later < len ? q[later] : 0;
                        if (later < len) q[later] = members[size_t(later) % members.size()];
                        ASSERT_EQ(UnitRunSkip(&s, q, stop), reference(q, stop))
                            << what << " hit at " << pos;
                        ASSERT_EQ(UnitRunSkip(&s, q, stop), q + pos) << what << " hit at " << pos;
                        q[pos] = keep;
                        if (later < len) q[later] = keepLater;
                    }
                }
            }
        }
    }
}

// Searches that take the run scan over long gaps without members on the forced tier: no
// match, and a few matches after gaps of every size class, against the plain loop.
TEST_P(UnitRunSkipTiers, LongGapsEqualPlainLoop) {
    struct Case {
        const char* pattern;
        const char* gapPieces[4];  // non-members
        const char* member;
    };
    const Case cases[] = {
        {"\\w+", {"\xD0\x96", " ", "\xD1\x8F,", "\xE2\x82\xAC"}, "x"},
        {"[a-z]+", {"\xD0\xB6", "A", ". ", "9"}, "q"},
        {"\\p{L}+", {" ", "1", ",", "-\n"}, "\xD0\x96"},
        {"\\p{L}+", {" ", "1", ",", "\xE2\x82\xAC"}, "b"},
    };
    TestRandom rnd(31);
    for (const Case& c : cases) {
        for (const char* opts : {"", "g"}) {
            TestPattern p(c.pattern, opts);
            ASSERT_EQ(p.status, StatusOk) << c.pattern;
            for (int32_t matches : {0, 1, 6}) {
                for (int32_t round = 0; round < 4; ++round) {
                    std::string s;
                    const size_t len = size_t(kUnitRunFrom) + rnd.Below(1200);
                    while (s.size() < len) s += c.gapPieces[rnd.Below(4)];
                    for (int32_t k = 0; k < matches; ++k) {
                        // A match somewhere, kept on a character boundary.
                        size_t at = rnd.Below(uint32_t(s.size()) + 1);
                        while (at < s.size() && (uint8_t(s[at]) & 0xC0) == 0x80) ++at;
                        s.insert(at, std::string(c.member) + (rnd.Below(2) ? c.member : ""));
                    }
                    ASSERT_EQ(ChosenStrategy(p.obj(), s), StrategyUnitRun) << c.pattern;
                    ExpectPlainLoop(p.obj(), s, int32_t(s.size()) + 2,
                                    std::string(c.pattern) + " /" + opts + " matches " +
                                        std::to_string(matches));
                }
            }
        }
    }
}

KVO_INSTANTIATE_TIERS(UnitRunSkipTiers);

}  // namespace
