// The lazy automaton (regexp/dfa_search.cpp, regexp/dfa_program.cpp): generated patterns
// of the covered syntax against a plain per-position loop, single and global, through
// the find export and through DfaNextStart directly; refused programs; linear work on
// patterns that make the backtracker exponential; allocation failure and cache thrash.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "find_util.h"
#include "kvocore.h"
#include "regexp/char_tests.h"
#include "regexp/dfa.h"
#include "regexp/matcher.h"

namespace {

using Records = std::vector<std::pair<int32_t, int32_t>>;

// Plain reference: attempts at every start position (bytes or characters) with every
// top-level alternative, straight through MatchNodes.
bool PlainFirst(RegExpPattern* p, MatchContext* ctx, const uint8_t* pos, int32_t remaining) {
    const int32_t n = p->header.nodeCount;
    for (;;) {
        for (int32_t k = -1; k < n; ++k) {
            if (k >= 0 && !(p->nodes[k].kind == NodeAlt && p->nodes[k].a == 0)) continue;
            ctx->node = k + 1;
            ctx->options = k < 0 ? p->header.options : uint32_t(p->nodes[k].b);
            p->captures[0] = CaptureSlot{pos, 0};
            if (k < 0)
                for (int32_t c = 1; c < p->header.captureCount; ++c)
                    p->captures[c] = CaptureSlot{nullptr, -1};
            if (MatchNodes(pos, remaining, ctx) == 0) return true;
        }
        if (remaining == 0) return false;
        int32_t step = p->header.format == FormatUtf8 ? CharStep(pos, ctx->subjectEnd).length : 1;
        pos += step;
        remaining -= step;
    }
}

void AddSlot(Records* out, const CaptureSlot& s, const uint8_t* src) {
    out->push_back(s.length < 0 ? std::make_pair(-1, -1)
                                : std::make_pair(int32_t(s.start - src), s.length));
}

// First match offset of the plain loop from the subject start, -1 when none.
int32_t PlainFirstStart(RegExpPattern* p, const std::string& subject) {
    const uint8_t* src = reinterpret_cast<const uint8_t*>(subject.data());
    MatchContext ctx;
    InitMatchContext(&ctx, p, src, int32_t(subject.size()));
    if (!PlainFirst(p, &ctx, src, int32_t(subject.size()))) return -1;
    return int32_t(p->captures[0].start - src);
}

// Records of the whole search by the plain loop (global: the one-character retry after
// an empty match), in the layout of kvosRegExpFind_8u.
Records PlainRecords(RegExpPattern* p, const std::string& subject) {
    const uint8_t* src = reinterpret_cast<const uint8_t*>(subject.data());
    const int32_t len = int32_t(subject.size());
    const int32_t cc = p->header.captureCount;
    MatchContext ctx;
    InitMatchContext(&ctx, p, src, len);
    Records out;
    if (!(p->header.options & OptGlobal)) {
        if (PlainFirst(p, &ctx, src, len))
            for (int32_t c = 0; c < cc; ++c) AddSlot(&out, p->captures[c], src);
        return out;
    }
    auto take = [&]() {
        if (cc == 1) AddSlot(&out, p->captures[0], src);
        for (int32_t c = 1; c < cc; ++c) AddSlot(&out, p->captures[c], src);
    };
    const uint8_t* pos = src;
    while (pos <= src + len) {
        if (!PlainFirst(p, &ctx, pos, int32_t(src + len - pos))) break;
        take();
        const uint8_t* s = p->captures[0].start;
        const int32_t l = p->captures[0].length;
        if (l > 0) {
            pos = s + l;
            continue;
        }
        if (s >= src + len) break;
        int32_t step = p->header.format == FormatUtf8 ? CharStep(s, src + len).length : 1;
        ctx.rejectEmpty = 1;
        if (PlainFirst(p, &ctx, s, step)) take();
        ctx.rejectEmpty = 0;
        pos = s + step;
    }
    return out;
}

// Generated patterns over the covered syntax; atoms favour the subject alphabet. A group
// holding a repetition is itself only made optional, so that the plain loop stays fast.
struct PatternGen {
    std::mt19937 rng;
    bool repeated = false;  // the last item made holds a repetition
    explicit PatternGen(uint32_t seed) : rng(seed) {}
    int32_t Pick(int32_t n) { return int32_t(rng() % uint32_t(n)); }

    std::string Atom(int32_t depth) {
        static const char* const kAtoms[] = {"a",           "b",
                                             "A",           "\xC3\xA9",
                                             ".",           "\\d",
                                             "\\w",         "\\W",
                                             "\\s",         "\\S",
                                             "[ab]",        "[^a]",
                                             "[a-c]",       "\\p{L}",
                                             "\\P{L}",      "\\p{Lu}",
                                             "[\\x{e9}b]",  "\\x{e9}",
                                             "[[:alpha:]]", "\\D",
                                             "ab",          "\\n",
                                             "[^\\d\\s]",   "\\p{Latin}",
                                             "\\C",         "[\xC3\xA9-\xC3\xBF]"};
        static const char* const kAsserts[] = {"^", "$", "\\A", "\\Z", "\\z", "\\b", "\\B"};
        int32_t r = Pick(20);
        if (r < 2) return kAsserts[Pick(7)];
        if (r < 5 && depth < 3) {
            static const char* const kOpen[] = {"(", "(?:", "(?i:", "(?s:", "(?m:"};
            std::string body = Alternation(depth + 1);
            repeated = body.find_first_of("*+?{") != std::string::npos;
            return std::string(kOpen[Pick(5)]) + body + ")";
        }
        repeated = false;
        return kAtoms[Pick(int32_t(sizeof kAtoms / sizeof kAtoms[0]))];
    }
    std::string Quantified(int32_t depth) {
        std::string a = Atom(depth);
        static const char* const kQuant[] = {"*",    "+",  "?",  "{2}", "{1,3}", "{0,2}",
                                             "{2,}", "*?", "+?", "??",  "{1,2}?"};
        if (Pick(3) == 0) a += repeated ? "?" : kQuant[Pick(11)];
        return a;
    }
    std::string Sequence(int32_t depth) {
        std::string s;
        int32_t n = 1 + Pick(4);
        for (int32_t k = 0; k < n; ++k) s += Quantified(depth);
        return s;
    }
    std::string Alternation(int32_t depth) {
        std::string s = Sequence(depth);
        while (Pick(4) == 0) s += "|" + Sequence(depth);
        return s;
    }
};

std::string RandomSubject(std::mt19937* rng, int32_t len) {
    static const char* const kPieces[] = {"a", "b",        "A", "\xC3\xA9", "\n",   " ", "1",
                                          "B", "\xD0\x96", "_", "\xA9",     "\xC3", "ab"};
    std::string s;
    while (int32_t(s.size()) < len) s += kPieces[(*rng)() % 13];
    return s;
}

Compiled* CompileWith(const std::string& pat, const char* opts, int32_t format) {
    Compiled* c = new Compiled(pat.c_str(), opts);
    if (c->status != StatusOk) {
        delete c;
        return nullptr;
    }
    kvosRegExpSetFormat(format, c->p);
    return c;
}

TEST(DfaSearch, GeneratedPatternsEqualPlainLoop) {
    PatternGen gen(12345);
    std::mt19937 rng(777);
    static const char* const kOpts[] = {"", "i", "m", "s", "g", "gi", "gm", "gs", "ims", "gx"};
    int32_t automatonAnswers = 0;
    for (int32_t round = 0; round < 1500; ++round) {
        const std::string pat = gen.Alternation(0);
        const char* opts = kOpts[round % 10];
        const int32_t format = (round / 10) % 2 ? FormatBytes : FormatUtf8;
        Compiled* c = CompileWith(pat, opts, format);
        if (!c) continue;
        for (int32_t t = 0; t < 6; ++t) {
            const std::string subject = RandomSubject(&rng, t < 3 ? t * 9 : 64 + t * 30);
            const uint8_t* src = reinterpret_cast<const uint8_t*>(subject.data());
            SCOPED_TRACE("/" + pat + "/" + opts + " format " + std::to_string(format) + " over \"" +
                         subject + "\"");
            // The automaton alone: its start is never after the plain loop's, and it
            // says "none" only when there is none.
            DfaSearch dfa;
            DfaInit(&dfa, c->p, src, src + subject.size());
            const uint8_t* start = nullptr;
            const int32_t answer = DfaNextStart(&dfa, src, src + subject.size(), &start);
            DfaRelease(&dfa);
            const int32_t first = PlainFirstStart(c->p, subject);
            if (answer == DfaNone) {
                EXPECT_EQ(first, -1);
            }
            if (answer == DfaFound) {
                EXPECT_GE(first, 0);
                EXPECT_LE(start - src, first);
            }
            if (answer != DfaUnusable) ++automatonAnswers;
            // The whole search through the export.
            FindResult got = RunFind(c->p, src, int32_t(subject.size()), 64);
            Records want = PlainRecords(c->p, subject);
            if (want.size() > 64) want.resize(64);
            EXPECT_EQ(got.records, want);
        }
        delete c;
    }
    EXPECT_GT(automatonAnswers, 3000);
}

// Programs the automaton leaves to the backtracker.
TEST(DfaSearch, RefusedPrograms) {
    static const char* const kRefused[] = {"(a)\\1",        "a(?=b)", "(?<=a)b",     "(?>a+)b",
                                           "(a)?(?(1)b|c)", "\\X",    "(?:a(?i)b)*", "a{2000}"};
    for (const char* pat : kRefused) {
        Compiled c(pat, "");
        ASSERT_EQ(c.status, StatusOk) << pat;
        DfaInst fwd[kDfaMaxInsts], rev[kDfaMaxInsts];
        uint8_t sets[kDfaMaxSets][32];
        DfaProgram f, r;
        EXPECT_FALSE(BuildDfaPrograms(c.p, fwd, rev, sets, &f, &r)) << pat;
    }
    Compiled ok("(?i)a(?:b|c)*$", "");
    DfaInst fwd[kDfaMaxInsts], rev[kDfaMaxInsts];
    uint8_t sets[kDfaMaxSets][32];
    DfaProgram f, r;
    EXPECT_TRUE(BuildDfaPrograms(ok.p, fwd, rev, sets, &f, &r));
}

// Nested repetitions with no match: the backtracker would take exponential time; the
// automaton reads each byte a bounded number of times and proves that nothing matches.
TEST(DfaSearch, NestedRepetitionsWithoutMatchTakeLinearWork) {
    static const char* const kPatterns[] = {"(a+)+$", "(a|aa)+$", "(?:a*)*b", "(a|a)*c",
                                            "^(\\w+\\s?)*$"};
    for (const char* pat : kPatterns) {
        Compiled c(pat, "");
        ASSERT_EQ(c.status, StatusOk);
        for (int32_t n : {26, 1000, 20000}) {
            std::string s(size_t(n), 'a');
            s += pat[1] == '\\' ? "!" : "b!";
            if (std::string(pat) == "(?:a*)*b") s = std::string(size_t(n), 'a');
            const uint8_t* src = reinterpret_cast<const uint8_t*>(s.data());
            DfaSearch dfa;
            DfaInit(&dfa, c.p, src, src + s.size());
            const uint8_t* start = nullptr;
            EXPECT_EQ(DfaNextStart(&dfa, src, src + s.size(), &start), DfaNone) << pat;
            EXPECT_LE(dfa.steps, 3 * int64_t(s.size()) + 8) << pat;
            DfaRelease(&dfa);
            FindResult got = RunFind(c.p, s);
            EXPECT_EQ(got.status, StatusOk) << pat;
            EXPECT_TRUE(got.records.empty()) << pat;
        }
    }
}

// No working block (the allocator fails) or a state cache that keeps overflowing: the
// search goes on without the automaton and gives the same records.
TEST(DfaSearch, FallbackGivesTheSameRecords) {
    std::mt19937 rng(99);
    std::string s;
    for (int32_t k = 0; k < 60000; ++k) s += char('a' + rng() % 2);
    s += "aaaaaaaaaaaaaaaaab";
    struct Case {
        const char* pattern;
        bool thrash;  // too many states for the cache
    };
    static const Case kCases[] = {
        {"(?:a|b)*a(?:a|b){14}b", true}, {"a{17}b", false}, {"[ab]*ba{3}", false}};
    for (const Case& cs : kCases) {
        Compiled c(cs.pattern, "g");
        ASSERT_EQ(c.status, StatusOk);
        const Records want = PlainRecords(c.p, s);
        const uint8_t* src = reinterpret_cast<const uint8_t*>(s.data());
        DfaSearch dfa;
        DfaInit(&dfa, c.p, src, src + s.size());
        const uint8_t* start = nullptr;
        const int32_t answer = DfaNextStart(&dfa, src, src + s.size(), &start);
        DfaRelease(&dfa);
        EXPECT_EQ(answer == DfaUnusable, cs.thrash) << cs.pattern;
        FindResult plain = RunFind(c.p, src, int32_t(s.size()), 4096);
        EXPECT_EQ(plain.records,
                  Records(want.begin(), want.begin() + std::min<size_t>(4096, want.size())));
        const int32_t live = kvoCoreLiveBlocks();
        kvoCoreFailNextAllocs(1);
        FindResult failed = RunFind(c.p, src, int32_t(s.size()), 4096);
        kvoCoreFailNextAllocs(0);
        EXPECT_EQ(failed.records, plain.records) << cs.pattern;
        EXPECT_EQ(failed.status, plain.status);
        EXPECT_EQ(kvoCoreLiveBlocks(), live);
    }
}

}  // namespace
