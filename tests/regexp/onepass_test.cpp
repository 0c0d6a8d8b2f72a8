// The one-pass attempt (regexp/onepass.cpp): taken for group-heavy programs whose choices
// the next byte decides and refused for near misses; the case corpus through it; generated
// one-pass-shaped patterns against the reference search, single and global, both formats,
// on subjects right before an inaccessible page; and the statuses at small match limits
// and step budgets, which only the matcher reports.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "case_corpus.h"
#include "common/guarded.h"
#include "find_util.h"
#include "reference_search.h"
#include "regexp/plan_keep.h"
#include "regexp/search_driver.h"

namespace {

struct Planned {
    int32_t check;         // OnePassCheck after the search
    int32_t decided;       // attempts the strategy decided
    int32_t checkMatched;  // of those, matched only by the checking pass
    bool found;
    Records slots;  // every capture slot of the match
};

// A single search through the plan, as the find export makes it, keeping the plan's view.
Planned PlannedSearch(RegExpPattern* p, const std::string& s) {
    const uint8_t* src = reinterpret_cast<const uint8_t*>(s.data());
    SearchPlan plan;
    InitOnePass(&plan.onePass);  // a search that ends in its setup makes no attempt
    MatchContext ctx;
    SearchStart start;
    Planned out{OnePassUnchecked, 0, 0, false, {}};
    if (PlanSearch(&plan, &ctx, p, src, int32_t(s.size()), &start)) {
        out.found =
            FindFirstMatch(start.pos, int32_t(ctx.subjectEnd - start.pos), &ctx, start.mode) == 0;
        if (out.found) {
            for (int32_t k = 0; k < p->header.captureCount; ++k) {
                const CaptureSlot& c = p->captures[k];
                out.slots.push_back(c.length < 0
                                        ? std::make_pair(-1, -1)
                                        : std::make_pair(int32_t(c.start - src), c.length));
            }
        }
    }
    out.check = plan.onePass.check;
    out.decided = plan.onePass.decided;
    out.checkMatched = plan.onePass.checkMatched;
    ReleaseMatchMemory(&ctx);
    EndSearchPlan(&plan);
    return out;
}

const char kUnicodeLine[] = "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;";
const char kFifteenGroups[] =
    "^([0-9A-F]+);([^;]*);([A-Z][a-z]);([0-9]+);([A-Z]+);([^;]*);([^;]*);([^;]*);([^;]*);"
    "([YN]);([^;]*);([^;]*);([0-9A-F]*);([0-9A-F]*);([0-9A-F]*)$";

TEST(OnePass, TakenForGroupShapesRefusedForNearMisses) {
    struct Case {
        const char* pattern;
        const char* options;
        const char* subject;
        bool taken;
    } cases[] = {
        {"^([^;]+);([^;]*);", "", kUnicodeLine, true},
        {kFifteenGroups, "", kUnicodeLine, true},
        {"^(\\w+)@([a-z]+)\\.(com|org)$", "", "joe@example.org", true},
        {"([a-z]+)=(\\d+|x)", "", "k=x key=42", true},
        {"(?i)^(ab|c)+;(\\w*)$", "", "ABcab;x", true},
        {"^(?:x(a)|b)?c", "", "xac", true},
        // Where the first path fails but another matches: a run whose next set overlaps
        // its units, an alternative that begins like a later one, an iteration that begins
        // like what follows the group. The matcher decides, as it does for a lazy run, a
        // back-reference and look-around.
        {"^([^;]+)([a-z]);", "", "ab;", false},
        {"^(a|ab);", "", "ab;", false},
        {"^(?:a[bc])*ad", "", "abad", false},
        {"^([^;]+?);", "", "ab;", false},
        {"^([^;]+);\\1", "", "ab;ab", false},
        {"^([^;]+)(?=;)", "", "ab;", false},
    };
    for (const Case& c : cases) {
        TestPattern cp(c.pattern, c.options);
        ASSERT_EQ(cp.status, StatusOk) << c.pattern;
        const Planned got = PlannedSearch(cp.p, c.subject);
        EXPECT_TRUE(got.found) << c.pattern;
        if (c.taken) {
            EXPECT_EQ(got.check, OnePassReady) << c.pattern;
            EXPECT_GT(got.decided, 0) << c.pattern;
        } else {
            EXPECT_EQ(got.check, OnePassRefused) << c.pattern;
            EXPECT_EQ(got.decided, 0) << c.pattern;
        }
    }
}

TEST(OnePass, BenchShapeRecords) {
    TestPattern cp(kFifteenGroups, "");
    ASSERT_EQ(cp.status, StatusOk);
    const Planned got = PlannedSearch(cp.p, kUnicodeLine);
    ASSERT_TRUE(got.found);
    EXPECT_EQ(got.decided, 1);
    const Records want = {{0, 49}, {0, 4},  {5, 22}, {28, 2}, {31, 1}, {33, 1}, {35, 0}, {36, 0},
                          {37, 0}, {38, 0}, {39, 1}, {41, 0}, {42, 0}, {43, 0}, {44, 4}, {49, 0}};
    EXPECT_EQ(got.slots, want);
}

// The decoded program kept in the object between searches serves only the program it was
// decoded from: a new compile of a pattern of the same shape into the same object, and a
// node changed in place, are searched afresh.
TEST(OnePass, KeptProgramFollowsTheObject) {
    int32_t size = 0;
    ASSERT_EQ(kvosRegExpGetSize("^([a-c]+);([^;]*);", &size), StatusOk);
    std::vector<uint64_t> block((size_t(size) + 7) / 8, 0);
    RegExpPattern* p = reinterpret_cast<RegExpPattern*>(block.data());
    int32_t err = 0;
    const std::string line = "abc;x;";
    const std::string other = "xyz;x;";
    ASSERT_EQ(kvosRegExpInit("^([a-c]+);([^;]*);", "", p, &err), StatusOk);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(RunFind(p, line).records, (Records{{0, 6}, {0, 3}, {4, 1}}));
        EXPECT_EQ(RunFind(p, other).records, Records{});
    }
    ASSERT_EQ(kvosRegExpInit("^([x-z]+);([^;]*);", "", p, &err), StatusOk);
    EXPECT_EQ(RunFind(p, line).records, Records{});
    EXPECT_EQ(RunFind(p, other).records, (Records{{0, 6}, {0, 3}, {4, 1}}));
    // The first class's range member, changed in place: [x-z] becomes [a-z].
    Node& range = p->nodes[3];
    ASSERT_EQ(range.kind, NodeRange);
    range.a = 'a';
    EXPECT_EQ(RunFind(p, line).records, (Records{{0, 6}, {0, 3}, {4, 1}}));
    const Planned got = PlannedSearch(p, line);
    EXPECT_EQ(got.decided, 1);
    // Narrowed after a search of it, [a-z] to [a-b]: the kept ops would still take "abc".
    ASSERT_EQ(kvosRegExpInit("^([a-z]+);([^;]*);", "", p, &err), StatusOk);
    EXPECT_EQ(RunFind(p, line).records, (Records{{0, 6}, {0, 3}, {4, 1}}));
    ASSERT_EQ(p->nodes[3].kind, NodeRange);
    p->nodes[3].b = 'b';
    EXPECT_EQ(RunFind(p, line).records, Records{});
    // The same, where the search after the edit ends in its setup (its first byte fails),
    // keeping the plan's copy of the edited program without a one-pass attempt.
    ASSERT_EQ(kvosRegExpInit("^([a-z]+);([^;]*);", "", p, &err), StatusOk);
    EXPECT_EQ(RunFind(p, line).records, (Records{{0, 6}, {0, 3}, {4, 1}}));
    p->nodes[3].b = 'b';
    EXPECT_EQ(RunFind(p, "9").records, Records{});
    EXPECT_EQ(RunFind(p, line).records, Records{});
    EXPECT_EQ(RunFind(p, "ab;x;").records, (Records{{0, 5}, {0, 2}, {3, 1}}));
}

// A program too long for the plan to keep its facts: the kept one-pass program is checked
// against its own copy of the nodes.
TEST(OnePass, LongKeptProgramFollowsEdits) {
    std::string pattern = "^";
    std::string line;
    for (int k = 0; k < 60; ++k) {
        pattern += "([a-z]+);";
        line += "abc;";
    }
    TestPattern cp(pattern.c_str(), "");
    ASSERT_EQ(cp.status, StatusOk);
    ASSERT_GT(cp.p->header.nodeCount, kKeptPlanMaxNodes);
    EXPECT_EQ(RunFind(cp.p, line).records.size(), 16u);
    EXPECT_EQ(PlannedSearch(cp.p, line).decided, 1);
    // The first class narrowed in place, [a-z] to [a-b].
    ASSERT_EQ(cp.p->nodes[3].kind, NodeRange);
    cp.p->nodes[3].b = 'b';
    EXPECT_EQ(RunFind(cp.p, line).records, Records{});
    line.erase(2, 1);
    EXPECT_EQ(RunFind(cp.p, line).records.size(), 16u);
}

// What the group-frame area holds is scratch of earlier searches, of other programs
// compiled into the object before, or of whatever used the memory before the object: a
// new compile must not take back a kept program from it. Here the top of the area is
// overwritten as another program's frames or kept copy would overwrite it, between a
// search of a program and a new compile of the same program.
TEST(OnePass, NewCompileForgetsTheKeptProgram) {
    const char* const kLong =
        "^([a-c]+);([^;]*);([a-c]+);([^;]*);([a-c]+);([^;]*);([a-c]+);([^;]*);(x)";
    const std::string line = "ab;q;c;r;a;s;b;t;x";
    const Records want = {{0, 18}, {0, 2},  {3, 1},  {5, 1},  {7, 1},
                          {9, 1},  {11, 1}, {13, 1}, {15, 1}, {17, 1}};
    int32_t size = 0;
    ASSERT_EQ(kvosRegExpGetSize(kLong, &size), StatusOk);
    for (const uint8_t fill : {uint8_t(0x01), uint8_t(0x02), uint8_t(0x03), uint8_t(0xFF)}) {
        for (const size_t span : {size_t(256), size_t(640), size_t(1024)}) {
            std::vector<uint64_t> block((size_t(size) + 7) / 8, 0);
            RegExpPattern* p = reinterpret_cast<RegExpPattern*>(block.data());
            int32_t err = 0;
            ASSERT_EQ(kvosRegExpInit(kLong, "", p, &err), StatusOk);
            EXPECT_EQ(PlannedSearch(p, line).decided, 1);
            uint8_t* top = reinterpret_cast<uint8_t*>(p->frames + kFrameCount);
            memset(top - span, fill, span);
            ASSERT_EQ(kvosRegExpInit(kLong, "", p, &err), StatusOk);
            EXPECT_EQ(RunFind(p, line).records, want) << int(fill) << " " << span;
            EXPECT_EQ(PlannedSearch(p, line).decided, 1);
        }
    }
}

// Every corpus case through the plan: where the strategy decides an attempt, the records
// and status are still the corpus's.
TEST(OnePass, CorpusThroughTheStrategy) {
    size_t count = 0;
    const RegexCase* cases = RegexCorpus(&count);
    int32_t decidedCases = 0;
    for (size_t i = 0; i < count; ++i) {
        const RegexCase& c = cases[i];
        TestPattern cp(c.pattern, c.options);
        ASSERT_EQ(cp.status, StatusOk) << c.pattern;
        ASSERT_EQ(kvosRegExpSetFormat(c.format, cp.p), StatusOk);
        ASSERT_EQ(kvosRegExpSetMatchLimit(c.matchLimit, cp.p), StatusOk);
        if (PlannedSearch(cp.p, c.subject).decided > 0) ++decidedCases;
        const FindResult r = RunFindGuarded(cp.p, c.subject);
        EXPECT_EQ(r.status, c.status) << c.pattern << " over \"" << c.subject << "\"";
        EXPECT_EQ(r.records, c.want) << c.pattern << " over \"" << c.subject << "\"";
    }
    // The corpus exercises the strategy, not only the matcher.
    EXPECT_GT(decidedCases, int32_t(count / 4));
}

// Patterns built from pieces whose choices the next byte usually decides: classes, literals,
// greedy runs, anchors, groups and alternations with distinct first bytes.
std::vector<std::string> OnePassShapes() {
    const char* const atoms[] = {"a",   "b",   "[ab]", "[^a]",     "[a-c]",  "\\d", ".",
                                 "\\n", "\\w", "c",    "\xC3\xA9", "[^\\n]", "A"};
    const char* const quants[] = {"", "", "*", "+", "?", "{1,2}", "{0,3}", "{2}"};
    const char* const anchors[] = {"^", "$", "\\b", "\\B", "\\A", "\\z", "\\Z"};
    const size_t na = sizeof(atoms) / sizeof(atoms[0]);
    const size_t nq = sizeof(quants) / sizeof(quants[0]);
    TestRandom rnd(97);
    auto unit = [&]() { return std::string(atoms[rnd.Below(na)]) + quants[rnd.Below(nq)]; };
    auto item = [&]() -> std::string {
        switch (rnd.Below(8)) {
            case 0:
                return anchors[rnd.Below(7)];
            case 1:
                return "(" + unit() + unit() + ")" + (rnd.Below(2) ? "" : quants[rnd.Below(nq)]);
            case 2:
                return "(?:" + unit() + "|" + unit() + ")" + quants[rnd.Below(nq)];
            case 3:
                return "(" + std::string(atoms[rnd.Below(na)]) + unit() + "|" + unit() + "|)";
            default:
                return unit();
        }
    };
    std::vector<std::string> out;
    for (int k = 0; k < 1500; ++k) {
        std::string p;
        const uint32_t n = 1 + rnd.Below(4);
        for (uint32_t j = 0; j < n; ++j) p += item();
        if (rnd.Below(6) == 0) p += "|" + item();
        out.push_back(p);
    }
    return out;
}

std::vector<std::string> SmallSubjects() {
    std::vector<std::string> out{""};
    const char* const pieces[] = {"a", "b", "c", "\n", "1", "A", "\xC3\xA9", "\xC3", "_"};
    TestRandom rnd(5);
    for (int k = 0; k < 60; ++k) {
        std::string s;
        const uint32_t len = 1 + rnd.Below(9);
        for (uint32_t j = 0; j < len; ++j) s += pieces[rnd.Below(k < 30 ? 4 : 9)];
        out.push_back(s);
    }
    return out;
}

// Generated shapes against the reference search, single and global, both formats, with
// and without the caseless and multiline options, each subject ending right before an
// inaccessible page.
TEST(OnePass, GeneratedShapesEqualReference) {
    const std::vector<std::string> patterns = OnePassShapes();
    const std::vector<std::string> subjects = SmallSubjects();
    std::vector<std::unique_ptr<GuardedBuffer<uint8_t>>> guarded;
    for (const std::string& s : subjects) {
        guarded.emplace_back(new GuardedBuffer<uint8_t>(s.size(), GuardAt::End));
        for (size_t k = 0; k < s.size(); ++k) (*guarded.back())[k] = uint8_t(s[k]);
    }
    int32_t decidedPatterns = 0;
    const char* const optionSets[] = {"", "g", "i", "gm", "s"};
    for (size_t k = 0; k < patterns.size(); ++k) {
        const char* opts = optionSets[k % 5];
        TestPattern cp(patterns[k].c_str(), opts);
        if (cp.status != StatusOk) continue;
        const int32_t format = k % 3 == 0 ? FormatBytes : FormatUtf8;
        ASSERT_EQ(kvosRegExpSetFormat(format, cp.p), StatusOk);
        bool decided = false;
        for (size_t j = 0; j < subjects.size(); ++j) {
            const uint8_t* src = guarded[j]->data();
            const int32_t len = int32_t(subjects[j].size());
            if (!decided && PlannedSearch(cp.p, subjects[j]).decided > 0) decided = true;
            const FindResult got = RunFind(cp.p, src, len, 64);
            const ReferenceResult ref = ReferenceFind(cp.p, src, len, 64);
            ASSERT_EQ(got.status, ref.status) << "/" << patterns[k] << "/" << opts << " format "
                                              << format << " over \"" << subjects[j] << "\"";
            ASSERT_EQ(got.records, ToRecords(ref.records.data(), ref.count, src))
                << "/" << patterns[k] << "/" << opts << " format " << format << " over \""
                << subjects[j] << "\"";
        }
        if (decided) ++decidedPatterns;
    }
    // Most generated shapes are covered, so the sweep tests the strategy.
    EXPECT_GT(decidedPatterns, int32_t(patterns.size() / 3));
}

// Groups nested around one run: the run writes the innermost group's slot, and every
// group around it keeps a slot of its own (an outer group once took the run over and
// left the inner slot unset).
TEST(OnePass, NestedGroupsAroundOneRunKeepEverySlot) {
    const char* const patterns[] = {"((a?))",     "(((a?)))", "(?:(a*))",     "((?:a+))",
                                    "x((\\d+))y", "((a?))b*", "((:?))\\xae*", "(?:(?:(b*)))c",
                                    "(([^;]*));", "(a)((b?))"};
    const char* const subjects[] = {"", "a", "b", "aa", "x12y", "ab;", ";", "bbc", "abb"};
    for (const char* pattern : patterns) {
        for (const char* opts : {"", "g", "x"}) {
            TestPattern cp(pattern, opts);
            ASSERT_EQ(cp.status, StatusOk) << pattern;
            for (const char* subject : subjects) {
                const std::string s = subject;
                GuardedBuffer<uint8_t> buf(s.size(), GuardAt::End);
                for (size_t k = 0; k < s.size(); ++k) buf[k] = uint8_t(s[k]);
                const int32_t len = int32_t(s.size());
                const FindResult got = RunFind(cp.p, buf.data(), len, 16);
                const ReferenceResult ref = ReferenceFind(cp.p, buf.data(), len, 16);
                ASSERT_EQ(got.status, ref.status) << "/" << pattern << "/" << opts << " " << s;
                ASSERT_EQ(got.records, ToRecords(ref.records.data(), ref.count, buf.data()))
                    << "/" << pattern << "/" << opts << " over \"" << s << "\"";
            }
        }
    }
}

// Runs of classes, escapes and bytes, bare or as a plain group's body, with literal bytes
// after them, over subjects of 0 to 80 bytes: the decoded runs scan 16 bytes at a time,
// read the last bytes of a subject of 16 or more as its last 16, and go byte by byte
// below that; anchors at either end. Against the reference search, single and global, both formats,
// each subject right after and right before an inaccessible page.
TEST(OnePass, DecodedRunsEqualReferenceOverLongSubjects) {
    const char* const atoms[] = {"[^;]", "[0-9A-F]",  "[a-z]", "\\d",          "\\w",
                                 "\\s",  ".",         "[^a]",  "[a;]",         "[^\\d]",
                                 "a",    "[A-Za-z_]", ";",     "[^\xC3\xA9;]", "\\S"};
    const char* const quants[] = {"*", "+", "", "{2,5}", "?", "{3}", "+", "*"};
    const char* const after[] = {";", "", "a", ";"};
    const char* const fronts[] = {"^", "\\A", "\\G", "", "", ""};
    const char* const backs[] = {"$", "\\Z", "\\z", "", "", "", ""};
    const size_t na = sizeof(atoms) / sizeof(atoms[0]);
    TestRandom rnd(2027);
    std::vector<std::string> patterns;
    for (int k = 0; k < 240; ++k) {
        std::string p = fronts[rnd.Below(6)];
        const uint32_t n = 1 + rnd.Below(5);
        for (uint32_t j = 0; j < n; ++j) {
            std::string run = std::string(atoms[rnd.Below(uint32_t(na))]) + quants[rnd.Below(8)];
            if (rnd.Below(4) == 0) run += atoms[rnd.Below(uint32_t(na))];
            const uint32_t shape = rnd.Below(4);
            p += shape == 0 ? run : (shape == 1 ? "(" + run + ")" : "(?:" + run + ")");
            p += after[rnd.Below(4)];
        }
        p += backs[rnd.Below(7)];
        patterns.push_back(p);
    }
    const char* const pieces[] = {"a", "b", "F",  "0",        ";",    ";", "A",
                                  " ", "_", "\n", "\xC3\xA9", "\xFF", "9"};
    std::vector<std::string> subjects;
    for (uint32_t len = 0; len <= 80; len += 1 + len / 16) {
        for (int v = 0; v < 3; ++v) {
            std::string s;
            while (s.size() < len) s += pieces[rnd.Below(v == 0 ? 7 : 13)];
            subjects.push_back(s);
        }
    }
    std::vector<std::unique_ptr<GuardedBuffer<uint8_t>>> guarded;
    for (const std::string& s : subjects) {
        for (const GuardAt at : {GuardAt::End, GuardAt::Start}) {
            guarded.emplace_back(new GuardedBuffer<uint8_t>(s.size(), at));
            for (size_t k = 0; k < s.size(); ++k) (*guarded.back())[k] = uint8_t(s[k]);
        }
    }
    const char* const optionSets[] = {"", "g", "i", "gm"};
    int32_t decidedPatterns = 0;
    for (size_t k = 0; k < patterns.size(); ++k) {
        const char* opts = optionSets[k % 4];
        TestPattern cp(patterns[k].c_str(), opts);
        ASSERT_EQ(cp.status, StatusOk) << patterns[k];
        const int32_t format = k % 3 == 0 ? FormatBytes : FormatUtf8;
        ASSERT_EQ(kvosRegExpSetFormat(format, cp.p), StatusOk);
        bool decided = false;
        for (size_t j = 0; j < guarded.size(); ++j) {
            const std::string& s = subjects[j / 2];
            const uint8_t* src = guarded[j]->data();
            const int32_t len = int32_t(s.size());
            // Without top-level alternatives the checking pass follows the first pass's
            // path: it never matches where the first pass failed.
            const Planned planned = PlannedSearch(cp.p, s);
            if (planned.decided > 0) decided = true;
            ASSERT_EQ(planned.checkMatched, 0)
                << "/" << patterns[k] << "/" << opts << " over \"" << s << "\"";
            const FindResult got = RunFind(cp.p, src, len, 64);
            const ReferenceResult ref = ReferenceFind(cp.p, src, len, 64);
            ASSERT_EQ(got.status, ref.status) << "/" << patterns[k] << "/" << opts << " format "
                                              << format << " over \"" << s << "\"";
            ASSERT_EQ(got.records, ToRecords(ref.records.data(), ref.count, src))
                << "/" << patterns[k] << "/" << opts << " format " << format << " over \"" << s
                << "\"";
        }
        if (decided) ++decidedPatterns;
    }
    EXPECT_GT(decidedPatterns, int32_t(patterns.size() / 2));
}

// Where the matcher would run out of its depth budget or its step budget on an attempt,
// the strategy leaves the attempt to it, so the status is the matcher's: a sweep of small
// limits, and subjects long enough for a failing attempt's give-backs to exhaust the steps.
TEST(OnePass, BudgetsGiveTheMatchersStatus) {
    const char* const patterns[] = {"^([^;]+);([^;]*);", "([a-z]+)=(\\d+|x)", "(a|b)+c",
                                    kFifteenGroups, "^(?:[a-z]*)x"};
    const std::string subjects[] = {kUnicodeLine, "k=x key=42", "ababx abc", "ab;cd;"};
    for (const char* pat : patterns) {
        TestPattern cp(pat, "");
        ASSERT_EQ(cp.status, StatusOk);
        for (int32_t limit = 0; limit <= 40; ++limit) {
            ASSERT_EQ(kvosRegExpSetMatchLimit(limit, cp.p), StatusOk);
            for (const std::string& s : subjects) {
                const uint8_t* src = reinterpret_cast<const uint8_t*>(s.data());
                const FindResult got = RunFind(cp.p, s);
                const ReferenceResult ref = ReferenceFind(cp.p, src, int32_t(s.size()), 16);
                // The tail literal's window spares attempts the plain loop would cut.
                if (HintsMaySpareCuts(cp.p) && ref.status == StatusMatchLimit) continue;
                ASSERT_EQ(got.status, ref.status) << pat << " limit " << limit << " over " << s;
                ASSERT_EQ(got.records, ToRecords(ref.records.data(), ref.count, src))
                    << pat << " limit " << limit << " over " << s;
            }
        }
    }
    // Two dozen fields one after another, over limits up to past the levels their match
    // takes: the pass counts every field it runs.
    std::string fields = "^";
    std::string row;
    for (int k = 0; k < 24; ++k) {
        fields += k % 5 == 4 ? "([0-9]+);" : "([^;]*);";
        row += k % 5 == 4 ? "42;" : (k % 3 == 0 ? ";" : "ab;");
    }
    TestPattern many(fields.c_str(), "");
    ASSERT_EQ(many.status, StatusOk);
    const uint8_t* rowSrc = reinterpret_cast<const uint8_t*>(row.data());
    for (int32_t limit = 60; limit <= 130; ++limit) {
        ASSERT_EQ(kvosRegExpSetMatchLimit(limit, many.p), StatusOk);
        const FindResult got = RunFind(many.p, row, 32);
        const ReferenceResult ref = ReferenceFind(many.p, rowSrc, int32_t(row.size()), 32);
        ASSERT_EQ(got.status, ref.status) << "limit " << limit;
        ASSERT_EQ(got.records, ToRecords(ref.records.data(), ref.count, rowSrc)) << limit;
    }
    // A run of n letters with no "x" after it: the matcher gives back every letter, a few
    // steps each, and at limit 20 its 10,000 + 2n steps per attempt run out once n passes
    // about 10,000.
    TestPattern cp("^(?:[a-z]*)x", "");
    ASSERT_EQ(cp.status, StatusOk);
    ASSERT_EQ(kvosRegExpSetMatchLimit(20, cp.p), StatusOk);
    for (int32_t n : {2000, 9000, 11000, 30000}) {
        const std::string s(size_t(n), 'a');
        const uint8_t* src = reinterpret_cast<const uint8_t*>(s.data());
        const FindResult got = RunFind(cp.p, s);
        const ReferenceResult ref = ReferenceFind(cp.p, src, n, 16);
        EXPECT_EQ(got.status, ref.status) << n;
        EXPECT_EQ(got.records, ToRecords(ref.records.data(), ref.count, src)) << n;
    }
}

}  // namespace
