// The plan facts kept in the pattern object: taken by the next search of the same program,
// refused after any edit of the header, nodes or literal pool (the search then finds what a
// fresh object with the same edit finds), forgotten by every compile
// (also of memory an earlier object left), held apart from the one-pass keep; and the
// single searches the kept facts decide at once, against the plain loop on guarded subjects.
#include "regexp/plan_keep.h"

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "common/tiers.h"
#include "find_util.h"
#include "reference_search.h"
#include "regexp/onepass.h"

namespace {

FindResult Reference(RegExpPattern* p, const std::string& s) {
    const uint8_t* src = reinterpret_cast<const uint8_t*>(s.data());
    ReferenceResult r = ReferenceFind(p, src, int32_t(s.size()), 16);
    return {r.status, ToRecords(r.records.data(), r.count, src)};
}

// The first word of the one-pass keep's header (top of the frame area): 0 when none is kept.
uint64_t OnePassKeepWord(const RegExpPattern* p) {
    uint64_t w;
    memcpy(&w, reinterpret_cast<const uint8_t*>(p->frames + kFrameCount) - 32, sizeof(w));
    return w;
}

const char kTwoFields[] = "^([^;]+);([^;]*);";
const char kFifteenGroups[] =
    "^([0-9A-F]+);([^;]*);([A-Z][a-z]);([0-9]+);([A-Z]+);([^;]*);([^;]*);([^;]*);([^;]*);"
    "([YN]);([^;]*);([^;]*);([0-9A-F]*);([0-9A-F]*);([0-9A-F]*)$";
const char kUnicodeLine[] = "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;";

TEST(PlanKeep, EditsBetweenSearchesRefuseTheKeptFacts) {
    struct Case {
        const char* what;
        const char* pattern;
        std::string subject;
        std::function<void(RegExpPattern*)> edit;
    };
    auto text = [](RegExpPattern* p, int32_t node) {
        return const_cast<uint8_t*>(p->nodes[node].text);
    };
    const Case cases[] = {
        {"match limit", "(a|b)*c", "abababc", [](RegExpPattern* p) { p->header.matchLimit = 1; }},
        {"format", "\\w", "\xC3\xA9x", [](RegExpPattern* p) { p->header.format = FormatBytes; }},
        {"options", "LETTER", "a letter",
         [](RegExpPattern* p) { p->header.options |= OptIgnoreCase; }},
        {"tail literal", "a+b", "aab", [](RegExpPattern* p) { p->header.tailLiteral = -1; }},
        {"node count", "a+b", "aaab", [](RegExpPattern* p) { p->header.nodeCount = 2; }},
        {"run byte", "x*", "yyy", [](RegExpPattern* p) { p->nodes[0].a = 'y'; }},
        {"first unit", "^X[0-9]+;", "Y12;", [](RegExpPattern* p) { p->nodes[1].a = 'Y'; }},
        {"class member", "^X[0-9]+;", "X7;", [&](RegExpPattern* p) { p->nodes[3].b = '5'; }},
        {"repeat bound", "\\d+", "12345", [](RegExpPattern* p) { p->nodes[1].b = 2; }},
        {"literal pool", "LETTER", "METTER", [&](RegExpPattern* p) { text(p, 0)[0] = 'M'; }},
        {"pool after the nodes", "ab[cd]efg", "abdefg abdefh",
         [&](RegExpPattern* p) { text(p, 4)[2] = 'h'; }},
        // End facts: the first search finds that the last byte ends no match.
        {"end facts, options", "(a+)+$", "aaaa AAA",
         [](RegExpPattern* p) { p->header.options |= OptIgnoreCase; }},
        {"end facts, multiline", "(a+)+$", "aaa\nb ",
         [](RegExpPattern* p) { p->header.options |= OptMultiline; }},
        {"end facts, node", "(a+)+$", "aab", [](RegExpPattern* p) { p->nodes[1].a = 'b'; }},
    };
    for (const Case& c : cases) {
        TestPattern cp(c.pattern, "");
        ASSERT_EQ(cp.status, StatusOk) << c.what;
        RunFindGuarded(cp.p, c.subject);
        ASSERT_NE(KeptPlanFacts(cp.p), nullptr) << c.what;
        c.edit(cp.p);
        EXPECT_EQ(KeptPlanFacts(cp.p), nullptr) << c.what;
        // What a fresh object with the same edit finds.
        TestPattern fresh(c.pattern, "");
        c.edit(fresh.p);
        const FindResult want = RunFindGuarded(fresh.p, c.subject);
        // Made afresh for the edited program, then taken from the keep.
        for (int round = 0; round < 2; ++round) {
            const FindResult got = RunFindGuarded(cp.p, c.subject);
            EXPECT_EQ(got.status, want.status) << c.what << " " << round;
            EXPECT_EQ(got.records, want.records) << c.what << " " << round;
        }
        EXPECT_NE(KeptPlanFacts(cp.p), nullptr) << c.what;
    }
}

// Every byte of the header and of the copied nodes and pool is compared, by the compare of
// each tier (a long program's is the wide one where the tier allows it).
class PlanKeepTiers : public TierTest {};

TEST_P(PlanKeepTiers, EveryCopiedByteIsCompared) {
    // Long programs of every size modulo 32 bytes too (a group of one byte is three nodes).
    std::vector<std::string> patterns = {"", "x*", "LETTER", "ab[cd]efg", kFifteenGroups};
    const std::string subject = std::string(kUnicodeLine) + "abcefg";
    for (int32_t k = 20; k < 24; ++k) {
        std::string groups;
        for (int32_t g = 0; g < k; ++g) groups += "(a)";
        patterns.push_back(groups);
    }
    for (const std::string& pattern : patterns) {
        const char* pat = pattern.c_str();
        TestPattern cp(pat, "");
        ASSERT_EQ(cp.status, StatusOk) << pat;
        RunFindGuarded(cp.p, subject);
        ASSERT_NE(KeptPlanFacts(cp.p), nullptr) << pat;
        const KeptPlanHeader* h = reinterpret_cast<const KeptPlanHeader*>(cp.p->frames);
        uint8_t* header = reinterpret_cast<uint8_t*>(&cp.p->header);
        uint8_t* nodes = reinterpret_cast<uint8_t*>(cp.p->nodes);
        for (int32_t i = 0; i < int32_t(sizeof(PatternHeader)) + h->copyBytes; ++i) {
            uint8_t* b = i < int32_t(sizeof(PatternHeader)) ? header + i
                                                            : nodes + (i - sizeof(PatternHeader));
            *b ^= 0x40;
            EXPECT_EQ(KeptPlanFacts(cp.p), nullptr) << pat << " byte " << i;
            *b ^= 0x40;
            ASSERT_NE(KeptPlanFacts(cp.p), nullptr) << pat << " byte " << i;
        }
    }
}

KVO_INSTANTIATE_TIERS(PlanKeepTiers);

TEST(PlanKeep, CompilesForgetTheKeptFactsAndLeftovers) {
    // Programs of the same node count whose facts differ, compiled in turn into one object,
    // and into memory that holds a copy of an object whose facts were kept.
    const char* const pairs[][2] = {{"ab+c", "ab*c"},     {"x*", "y+"},
                                    {"LETTER", "LETTEX"}, {"^ab", "ab$"},
                                    {"\\d+", "\\s*"},     {"cat|dog", "cat|cot"},
                                    {"(a+)+$", "(b+)+$"}, {kTwoFields, "^([^;]+);([^,]*);"}};
    const std::string subjects[] = {"xx abbc ac LETTEX yy", "0041;A B;C;", "dog cot cat", "",
                                    "aab"};
    for (const auto& pair : pairs) {
        int32_t size0 = 0;
        int32_t size1 = 0;
        ASSERT_EQ(kvosRegExpGetSize(pair[0], &size0), StatusOk);
        ASSERT_EQ(kvosRegExpGetSize(pair[1], &size1), StatusOk);
        std::vector<uint64_t> block((size_t(size0 > size1 ? size0 : size1) + 7) / 8, 0);
        RegExpPattern* p = reinterpret_cast<RegExpPattern*>(block.data());
        int32_t err = 0;
        for (int turn = 0; turn < 4; ++turn) {
            const char* pat = pair[turn % 2];
            ASSERT_EQ(kvosRegExpInit(pat, "", p, &err), StatusOk) << pat;
            EXPECT_EQ(KeptPlanFacts(p), nullptr) << pat;
            for (const std::string& s : subjects) {
                TestPattern fresh(pat, "");
                const FindResult want = RunFindGuarded(fresh.p, s);
                const FindResult got = RunFindGuarded(p, s);
                EXPECT_EQ(got.status, want.status) << pat << " over " << s;
                EXPECT_EQ(got.records, want.records) << pat << " over " << s;
            }
            EXPECT_NE(KeptPlanFacts(p), nullptr) << pat;
            // The same bytes elsewhere, as an allocator may hand them out again.
            std::vector<uint64_t> reused(block);
            RegExpPattern* q = reinterpret_cast<RegExpPattern*>(reused.data());
            const char* other = pair[(turn + 1) % 2];
            ASSERT_EQ(kvosRegExpInit(other, "", q, &err), StatusOk);
            EXPECT_EQ(KeptPlanFacts(q), nullptr) << other;
            TestPattern fresh(other, "");
            EXPECT_EQ(RunFindGuarded(q, subjects[0]).records,
                      RunFindGuarded(fresh.p, subjects[0]).records)
                << other;
        }
    }
}

TEST(PlanKeep, HeldApartFromTheOnePassKeepAndForgottenWithIt) {
    const char* const patterns[] = {kTwoFields, kFifteenGroups};
    for (const char* pat : patterns) {
        TestPattern cp(pat, "");
        ASSERT_EQ(cp.status, StatusOk);
        const FindResult want = Reference(cp.p, kUnicodeLine);
        ASSERT_FALSE(want.records.empty());
        for (int round = 0; round < 3; ++round)
            EXPECT_EQ(RunFindGuarded(cp.p, kUnicodeLine).records, want.records) << pat;
        const PlanFacts* facts = KeptPlanFacts(cp.p);
        ASSERT_NE(facts, nullptr) << pat;
        ASSERT_NE(OnePassKeepWord(cp.p), 0u) << pat;
        // The record (header copy first) lies above every frame of the program (its groups
        // are its captures) and below the one-pass keep.
        const uint8_t* record = reinterpret_cast<const uint8_t*>(facts) - sizeof(PatternHeader);
        const uint8_t* floor = KeptProgramFloor(cp.p->frames, cp.p->header.nodeCount);
        EXPECT_GE(record,
                  reinterpret_cast<const uint8_t*>(&cp.p->frames[cp.p->header.captureCount]));
        const KeptPlanHeader* h = reinterpret_cast<const KeptPlanHeader*>(cp.p->frames);
        EXPECT_LE(record + sizeof(PatternHeader) + kPlanFactsBytes + h->textBytes + h->copyBytes,
                  floor);
        int32_t err = 0;
        ASSERT_EQ(kvosRegExpInit(pat, "", cp.p, &err), StatusOk);
        EXPECT_EQ(KeptPlanFacts(cp.p), nullptr);
        EXPECT_EQ(OnePassKeepWord(cp.p), 0u);
        EXPECT_EQ(RunFindGuarded(cp.p, kUnicodeLine).records, want.records) << pat;
    }
}

// The single searches the kept facts decide without the plan (a literal program, a run,
// an anchored first unit), over guarded subjects of every length around the scans'
// thresholds, with the literal at the end, inside, cut off by the end, or absent.
TEST(PlanKeep, QuickSearchesEqualPlainLoop) {
    const char* const patterns[][2] = {{"LETTER", ""},     {"LETTER", "i"}, {"ab", ""},
                                       {"x", ""},          {"\\d+", ""},    {"x*", ""},
                                       {"[a-c]{2,3}", ""}, {"a+", "i"},     {"^X[0-9]+;", ""},
                                       {"^\\w", "m"},      {"\\Ab", ""}};
    const std::string fills[] = {"0041;", "letteR", "\xC3\xA9", "x", "ab"};
    for (const auto& pc : patterns) {
        TestPattern cp(pc[0], pc[1]);
        ASSERT_EQ(cp.status, StatusOk) << pc[0];
        for (size_t len = 0; len <= 140; ++len) {
            for (const std::string& fill : fills) {
                std::string base;
                while (base.size() < len) base += fill;
                base.resize(len);
                std::vector<std::string> subjects = {base, "X1;" + base, "9" + base};
                if (len >= 6) {
                    std::string end = base;
                    end.replace(len - 6, 6, "LETTER");
                    subjects.push_back(end);
                    subjects.push_back(end.substr(0, len - 1));
                }
                for (const std::string& s : subjects) {
                    const FindResult want = Reference(cp.p, s);
                    const FindResult got = RunFindGuarded(cp.p, s);
                    ASSERT_EQ(got.status, want.status) << pc[0] << " over " << s;
                    ASSERT_EQ(got.records, want.records) << pc[0] << " over " << s;
                }
            }
        }
        EXPECT_NE(KeptPlanFacts(cp.p), nullptr) << pc[0];
    }
}

}  // namespace
