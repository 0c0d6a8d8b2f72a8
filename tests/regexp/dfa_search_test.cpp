// The lazy automaton (regexp/dfa_search.cpp, regexp/dfa_program.cpp): generated patterns
// of the covered syntax against a plain per-position loop, single and global, through
// the find export and through DfaNextStart directly; refused programs; linear work on
// patterns that make the backtracker exponential; allocation failure and cache thrash;
// programs whose matches all end at the subject's end, whose starts are read backwards.
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "case_corpus.h"
#include "common/guarded.h"
#include "core/kvocore_control.h"
#include "find_util.h"
#include "reference_search.h"
#include "regexp/char_tests.h"
#include "regexp/dfa.h"
#include "regexp/matcher.h"
#include "regexp/search_plan.h"
#include "test_objects.h"

namespace {

// The whole search through the export, beside the plain reference loop; failAllocs
// allocations of the export's search fail.
void ExpectSameSearch(RegExpPattern* p, const uint8_t* src, int32_t len, int32_t capacity,
                      int32_t failAllocs = 0) {
    const ReferenceResult want = ReferenceFind(p, src, len, capacity);
    std::vector<RegExpMatch> got(size_t(capacity), RegExpMatch{nullptr, -7});
    int32_t count = capacity;
    kvoCoreFailNextAllocs(failAllocs);
    const Status st = kvosRegExpFind_8u(src, len, p, got.data(), &count);
    kvoCoreFailNextAllocs(0);
    // Where the budget cut an attempt of the plain loop at a start the automaton rules
    // out, the search has no doubt to report: StatusOk with the same records.
    if (!(want.status == StatusMatchLimit && st == StatusOk)) {
        EXPECT_EQ(st, want.status);
    }
    ASSERT_EQ(count, want.count);
    for (int32_t k = 0; k < count; ++k) {
        EXPECT_EQ(got[size_t(k)].start, want.records[size_t(k)].start) << "record " << k;
        EXPECT_EQ(got[size_t(k)].length, want.records[size_t(k)].length) << "record " << k;
    }
}

// The automaton's answer for a search of p over [src, src + len) from its start, with the
// start and end it gives and the bytes it read.
struct Answer {
    int32_t answer;
    const uint8_t* start = nullptr;
    const uint8_t* end = nullptr;
    int64_t steps = 0;
    int64_t trackedStarts = 0;
    int64_t pairsLearnt = 0;
};
// shortcuts 0: the start always comes from the backward reading of the match.
Answer AskAutomaton(RegExpPattern* p, const uint8_t* src, int32_t len, int32_t shortcuts = 1) {
    Answer a;
    DfaSearch dfa;
    DfaInit(&dfa, p, src, src + len);
    dfa.shortcuts = shortcuts;
    a.answer = DfaNextStart(&dfa, src, src + len, &a.start, &a.end);
    a.steps = dfa.steps;
    a.trackedStarts = dfa.trackedStarts;
    a.pairsLearnt = dfa.pairsLearnt;
    DfaRelease(&dfa);
    return a;
}

// Offset of the first match of the plain loop (a single search), -1 when none, -2 when
// the budget cut an attempt and nothing was found; its length goes to *length.
int32_t PlainFirstStart(RegExpPattern* p, const uint8_t* src, int32_t len, int32_t* length) {
    const uint32_t saved = p->header.options;
    p->header.options &= ~uint32_t(OptGlobal);
    const ReferenceResult r = ReferenceFind(p, src, len, 1);
    p->header.options = saved;
    *length = r.count > 0 ? r.records[0].length : -1;
    if (r.status == StatusMatchLimit) return -2;
    return r.count > 0 ? int32_t(r.records[0].start - src) : -1;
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
    // A stray continuation byte and a lead byte without its sequence ("\xC3" alone, where
    // the automaton hands the search back to the per-position loop) among characters.
    static const char* const kPieces[] = {"a", "b",        "A", "\xC3\xA9", "\n", " ",   "1",
                                          "B", "\xD0\x96", "_", "\xA9",     "ab", "\xC3"};
    std::string s;
    while (int32_t(s.size()) < len) s += kPieces[(*rng)() % (len % 3 ? 12 : 13)];
    return s;
}

TEST(DfaSearch, GeneratedPatternsEqualPlainLoop) {
    PatternGen gen(12345);
    std::mt19937 rng(777);
    static const char* const kOpts[] = {"", "i", "m", "s", "g", "gi", "gm", "gs", "ims", "gx"};
    int32_t automatonAnswers = 0;
    int32_t knownEnds = 0;
    int64_t trackedStarts = 0;
    for (int32_t round = 0; round < 1500; ++round) {
        const std::string pat = gen.Alternation(0);
        const char* opts = kOpts[round % 10];
        const int32_t format = (round / 10) % 2 ? FormatBytes : FormatUtf8;
        TestPattern c(pat.c_str(), opts);
        if (c.status != StatusOk) continue;
        kvosRegExpSetFormat(format, c.p);
        for (int32_t t = 0; t < 6; ++t) {
            static const int32_t kLengths[] = {0, 9, 70, 130, 300, 2100};
            const std::string subject = RandomSubject(&rng, kLengths[t]);
            const uint8_t* src = reinterpret_cast<const uint8_t*>(subject.data());
            SCOPED_TRACE("/" + pat + "/" + opts + " format " + std::to_string(format) + " over \"" +
                         subject + "\"");
            // The automaton alone: its start is never after the plain loop's, and it
            // says "none" only when there is none.
            const int32_t len = int32_t(subject.size());
            const Answer a = AskAutomaton(c.p, src, len);
            const int32_t answer = a.answer;
            const uint8_t* start = a.start;
            const uint8_t* end = a.end;
            int32_t firstLen = 0;
            const int32_t first = PlainFirstStart(c.p, src, len, &firstLen);
            // (A start may come where the plain loop finds nothing: the automaton reads
            // the pattern's language, which the backtracker's paths need not all reach.)
            if (answer == DfaNone) {
                EXPECT_LE(first, -1);
            }
            if (answer == DfaFound && first >= 0) {
                EXPECT_LE(start - src, first);
            }
            // A match end the automaton gives is the backtracker's match.
            if (answer == DfaFound && end) {
                EXPECT_EQ(start - src, first);
                EXPECT_EQ(end - start, firstLen);
                ++knownEnds;
            }
            if (answer != DfaUnusable) ++automatonAnswers;
            // A start the forward scan followed is the one the backward reading gives, or
            // (where that reading takes a continuation byte for a character) later.
            if (a.trackedStarts > 0) {
                const Answer back = AskAutomaton(c.p, src, len, 0);
                EXPECT_EQ(back.answer, answer);
                EXPECT_LE(back.start, start);
                if (end) {
                    EXPECT_EQ(back.start, start);
                }
                EXPECT_EQ(back.end, end);
                trackedStarts += a.trackedStarts;
            }
            // The whole search through the export (subjects of a few KiB take the
            // automaton there).
            ExpectSameSearch(c.p, src, len, 64);
        }
    }
    EXPECT_GT(automatonAnswers, 3000);
    EXPECT_GT(knownEnds, 300);
    EXPECT_GT(trackedStarts, 300);
}

// Patterns found through a literal behind a prefix of varying length: each candidate
// the literal gives is read by the automaton from that start alone. Long subjects with
// many candidates, most of them failing, single and global, both formats.
// Every pattern under every option string and both formats, each over a subject of 2300
// bytes or more of random pieces (16 of them): fn(pattern, options, subject).
template <typename Fn>
void OverPieceSubjects(const std::vector<const char*>& patterns,
                       const std::vector<const char*>& options, const char* const* pieces,
                       uint32_t seed, Fn fn) {
    std::mt19937 rng(seed);
    for (const char* pat : patterns) {
        for (const char* opts : options) {
            for (int32_t format : {FormatUtf8, FormatBytes}) {
                TestPattern c(pat, opts);
                ASSERT_EQ(c.status, StatusOk) << pat;
                kvosRegExpSetFormat(format, c.p);
                std::string subject;
                while (subject.size() < 2300) subject += pieces[rng() % 16];
                SCOPED_TRACE(std::string("/") + pat + "/" + opts + " format " +
                             std::to_string(format));
                fn(c.p, opts, reinterpret_cast<const uint8_t*>(subject.data()),
                   int32_t(subject.size()));
            }
        }
    }
}

TEST(DfaSearch, RequiredLiteralCandidatesEqualPlainLoop) {
    static const char* const kPieces[] = {"a", "b",  "1", "-", "@", "=",        "_",        ".",
                                          " ", "\n", "A", "B", "x", "\xC3\xA9", "\xD0\x96", "\xA9"};
    OverPieceSubjects(
        {"[0-9]{2,4}-[a-z]+", "\\w+@b", "(a|b1)*-A", "a?b?-1", "[^-]*-\\n", "(\\w)(\\w)?=_",
         "\\b[ab]+\\.x", "[\\x{E9}a]{2}-", "(?:ab|a)-$", "[^ ]{3}-B"},
        {"", "g", "gi", "gm"}, kPieces, 99,
        [](RegExpPattern* p, const char*, const uint8_t* src, int32_t len) {
            ExpectSameSearch(p, src, len, 400);
        });
}

// Programs that are one row of byte sets (dates, fixed-width numbers) are tested without
// the automaton, from a single start and (through a one-byte set) over every start: the
// answer, start and end are the automaton's; through the export the records are the
// plain loop's.
TEST(DfaSearch, ByteSetRowsEqualTheAutomaton) {
    static const char* const kPieces[] = {"2024",     "-",          "12",    ":",  "3", "a",
                                          "b",        "1999-12-31", "=",     "x",  "Z", " ",
                                          "\xC3\xA9", "\n",         "12:34", "ab-"};
    OverPieceSubjects({"[0-9]{4}-[0-9]{2}-[0-9]{2}", "\\d\\d:\\d\\d", "[ab]-[0-9]",
                       "[0-9]{2}:[0-9]", "(?:ab)-[0-9]"},
                      {"", "i", "g"}, kPieces, 61,
                      [](RegExpPattern* p, const char* opts, const uint8_t* src, int32_t len) {
                          DfaSearch row;
                          DfaSearch plain;
                          DfaInit(&row, p, src, src + len);
                          DfaInit(&plain, p, src, src + len);
                          plain.shortcuts = 0;
                          // Both answers from at to lastStart, the same.
                          int32_t found = 0;
                          auto same = [&](int32_t at, const uint8_t* lastStart) {
                              const uint8_t *s1 = nullptr, *e1 = nullptr, *s2 = nullptr,
                                            *e2 = nullptr;
                              const int32_t a = DfaNextStart(&row, src + at, lastStart, &s1, &e1);
                              const int32_t b = DfaNextStart(&plain, src + at, lastStart, &s2, &e2);
                              ASSERT_EQ(a, b) << at;
                              if (a == DfaFound) {
                                  EXPECT_EQ(s1, s2) << at;
                                  EXPECT_EQ(e1, e2) << at;
                                  ++found;
                              }
                          };
                          for (int32_t at = 0; at <= len; ++at) {
                              if (at < len && (src[at] & 0xC0) == 0x80) continue;
                              same(at, src + at);
                              // Every start from here on (the row found through its one-byte set).
                              if (at % 7 == 0) same(at, src + len);
                          }
                          // The row was read without the automaton (caseless classes may need it).
                          if (opts[0] != 'i') {
                              EXPECT_EQ(row.steps, 0);
                          }
                          EXPECT_GT(plain.steps, 0);
                          EXPECT_GT(found, 10);
                          DfaRelease(&row);
                          DfaRelease(&plain);
                          ExpectSameSearch(p, src, len, 400);
                      });
}

// UTF-8 programs whose character tests alone take bytes above ASCII read two-byte
// characters in one step: over letter runs of two-byte characters (with one-byte, three-
// byte and stray bytes between), the automaton's answers are those it gives reading byte
// by byte, and the records through the export are the plain loop's (the global search
// taking the automaton's match ends one after another).
TEST(DfaSearch, TwoByteCharactersInOneStepEqualByteSteps) {
    static const char* const kPieces[] = {"\xD0\xBF\xD1\x80\xD0\xB8",
                                          "\xD0\x96",
                                          "\xC3\xA9",
                                          "\xC3\xBF",
                                          " ",
                                          "a",
                                          "\n",
                                          "1",
                                          "\xA9",
                                          "\xE2\x82\xAC",
                                          "\xD0\x96\xD0\x96\xD0\x96",
                                          "Z",
                                          ",",
                                          "\xCE\xA9",
                                          "_",
                                          "\xD1\x8F"};
    int64_t learnt = 0;
    OverPieceSubjects(
        {"\\p{L}+", "[\\x{400}-\\x{4FF}]+", "\\p{Lu}\\p{Ll}*", "\\x{416}\\w*", "\\P{L}+\\p{L}",
         "\\b\\p{L}{2,3}\\b", "(\\p{Cyrillic}|\\x{E9})+z?", "\\p{L}*", "\\w?"},
        {"", "g", "gi"}, kPieces, 404,
        [&](RegExpPattern* p, const char*, const uint8_t* src, int32_t len) {
            for (int32_t from = 0; from < 64; from += 7) {
                const Answer a = AskAutomaton(p, src + from, len - from);
                const Answer b = AskAutomaton(p, src + from, len - from, 0);
                EXPECT_EQ(a.answer, b.answer) << from;
                EXPECT_LE(b.start, a.start) << from;
                EXPECT_EQ(a.end, b.end) << from;
                if (a.end) {
                    EXPECT_EQ(a.start, b.start) << from;
                }
                EXPECT_EQ(b.pairsLearnt, 0);
                learnt += a.pairsLearnt;
            }
            // Dense global matches (empty ones among them): an array that
            // fills part way, and one that holds every match.
            ExpectSameSearch(p, src, len, 400);
            ExpectSameSearch(p, src, len, 5000);
        });
    EXPECT_GT(learnt, 100);
}

// Long subjects where the jump over bytes that cannot begin a match first gains nothing
// (a word byte after every space) and is left off, then text the jump would have
// skipped: the records stay the plain loop's.
TEST(DfaSearch, SearchesPastTheJumpBeingLeftOff) {
    static const char* const kPatterns[] = {"[A-Za-z]{8,13}", "[0-9]+x", "\\bq[a-z]*", "_$"};
    std::mt19937 rng(31);
    std::string subject;
    for (int32_t k = 0; k < 3000; ++k) subject += k % 7 ? "ab cd " : "abcdefghij ";
    while (subject.size() < 40000) subject += rng() % 5 ? "  ;; " : " 12x qu wordsword_";
    for (const char* pat : kPatterns) {
        for (const char* opts : {"", "g"}) {
            TestPattern c(pat, opts);
            ASSERT_EQ(c.status, StatusOk) << pat;
            SCOPED_TRACE(std::string("/") + pat + "/" + opts);
            ExpectSameSearch(c.p, reinterpret_cast<const uint8_t*>(subject.data()),
                             int32_t(subject.size()), 20000);
        }
    }
}

// The shared case corpus (single searches that the budget does not cut): the automaton's
// start is never after the expected match, "none" only where nothing matches, and a match
// end it gives is the expected one.
TEST(DfaSearch, CaseCorpusAgrees) {
    size_t count = 0;
    const RegexCase* cases = RegexCorpus(&count);
    int32_t answered = 0;
    for (size_t k = 0; k < count; ++k) {
        const RegexCase& c = cases[k];
        if (strchr(c.options, 'g') || c.status != StatusOk) continue;
        TestPattern p(c.pattern, c.options);
        ASSERT_EQ(p.status, StatusOk) << c.pattern;
        kvosRegExpSetFormat(c.format, p.p);
        kvosRegExpSetMatchLimit(c.matchLimit, p.p);
        const uint8_t* src = reinterpret_cast<const uint8_t*>(c.subject.data());
        const int32_t len = int32_t(c.subject.size());
        const Answer a = AskAutomaton(p.p, src, len);
        const int32_t answer = a.answer;
        const uint8_t* start = a.start;
        const uint8_t* end = a.end;
        SCOPED_TRACE(std::string("/") + c.pattern + "/" + c.options + " over \"" + c.subject +
                     "\"");
        if (answer == DfaUnusable) continue;
        ++answered;
        if (c.want.empty()) {
            EXPECT_EQ(answer, DfaNone);
            continue;
        }
        ASSERT_EQ(answer, DfaFound);
        EXPECT_LE(start - src, c.want[0].first);
        if (end) {
            EXPECT_EQ(start - src, c.want[0].first);
            EXPECT_EQ(end - start, c.want[0].second);
        }
    }
    EXPECT_GT(answered, 20);
}

// A set of pats searched over [src, src + len) through kvosRegExpMultiFind_8u: every
// entry's record, count and status are those of searching it alone, also when the
// working block cannot be had.
void ExpectSetEqualsEachEntry(std::vector<TestPattern>& pats, const uint8_t* src, int32_t len) {
    int32_t size = 0;
    ASSERT_EQ(kvosRegExpMultiGetSize(uint32_t(pats.size()), &size), StatusOk);
    std::vector<uint64_t> setMem(size_t(size) / 8 + 1);
    RegExpSet* set = reinterpret_cast<RegExpSet*>(setMem.data());
    ASSERT_EQ(kvosRegExpMultiInit(set, uint32_t(pats.size())), StatusOk);
    for (size_t k = 0; k < pats.size(); ++k) kvosRegExpMultiAdd(pats[k].p, int32_t(k + 1), set);
    for (int32_t failAlloc = 0; failAlloc < 2; ++failAlloc) {
        std::vector<std::vector<RegExpMatch>> got(pats.size(), std::vector<RegExpMatch>(4));
        std::vector<RegExpSetResult> results(pats.size());
        for (size_t k = 0; k < pats.size(); ++k) {
            results[k].numMatches = 4;
            results[k].matches = got[k].data();
        }
        kvoCoreFailNextAllocs(failAlloc);
        ASSERT_EQ(kvosRegExpMultiFind_8u(src, len, results.data(), set), StatusOk);
        kvoCoreFailNextAllocs(0);
        for (size_t k = 0; k < pats.size(); ++k) {
            std::vector<RegExpMatch> want(4);
            int32_t n = 4;
            const Status st = kvosRegExpFind_8u(src, len, pats[k].p, want.data(), &n);
            EXPECT_EQ(results[k].status, st) << k;
            ASSERT_EQ(results[k].numMatches, n) << k;
            EXPECT_EQ(results[k].valid, 1);
            EXPECT_EQ(results[k].id, int32_t(k + 1));
            for (int32_t m = 0; m < n; ++m) {
                EXPECT_EQ(got[k][size_t(m)].start, want[size_t(m)].start);
                EXPECT_EQ(got[k][size_t(m)].length, want[size_t(m)].length);
            }
        }
    }
}

// The entries' scan over pats (at most 8), in four lanes where the subject is long enough.
bool SetMayMatch(const std::vector<TestPattern>& pats, const uint8_t* src, int32_t len,
                 uint64_t* may, int32_t lanes = 4) {
    const RegExpPattern* entries[8];
    for (size_t k = 0; k < pats.size(); ++k) entries[k] = pats[k].p;
    return DfaSetMayMatch(entries, int32_t(pats.size()), src, len, may, lanes);
}

// A pattern set over a long subject: the entries' automaton answers some entries without
// a search; every entry's record, count and status are those of searching it alone, also
// when the working block cannot be had.
TEST(DfaSearch, SetEntriesEqualSearchingEachEntry) {
    PatternGen gen(4242);
    std::mt19937 rng(5);
    static const char* const kOpts[] = {"", "i", "g", "m"};
    int32_t ruledOut = 0;
    for (int32_t round = 0; round < 60; ++round) {
        std::vector<TestPattern> pats;
        pats.emplace_back("(a)\\1", "");  // left to its own search
        while (pats.size() < 8) {
            std::string pat = gen.Alternation(1);
            if (round % 3 == 0) pat += "\\x{17F}";  // rarely present: often ruled out
            TestPattern t(pat.c_str(), kOpts[pats.size() % 4]);
            if (t.status == StatusOk) pats.push_back(std::move(t));
        }
        const std::string subject = RandomSubject(&rng, 2101 + 3 * round);  // no lone lead byte
        const uint8_t* src = reinterpret_cast<const uint8_t*>(subject.data());
        const int32_t len = int32_t(subject.size());
        ExpectSetEqualsEachEntry(pats, src, len);
        uint64_t may = 0;
        if (SetMayMatch(pats, src, len, &may)) {
            EXPECT_TRUE(may & 1);  // the uncovered entry is always searched
            for (size_t k = 1; k < pats.size(); ++k) {
                RegExpMatch m[4];
                int32_t n = 4;
                kvosRegExpFind_8u(src, len, pats[k].p, m, &n);
                if (n > 0) {
                    EXPECT_TRUE((may >> k) & 1) << k;
                }
                if (!((may >> k) & 1)) ++ruledOut;
            }
        }
    }
    EXPECT_GT(ruledOut, 50);
}

// Subjects long enough for the four-lane scan, with a match of one entry placed across
// each lane boundary at every offset, and generated sets over random text: the lanes
// mark exactly the entries one lane marks, and the set's records are each entry's.
TEST(DfaSearch, SetLanesEqualOneLane) {
    static const char* const kEntries[] = {"x\\x{E9}{3}y", "[0-9]{5}",  "\\bAB\\b",   "k.{6}z",
                                           "\\n\\n",       "(a|bc)+d$", "\\p{Lu}{4}", "Q[^Q]*R"};
    static const char* const kWitness[] = {"x\xC3\xA9\xC3\xA9\xC3\xA9y",
                                           "12345",
                                           " AB ",
                                           ("k\xD0\x96"
                                            "abcdez"),
                                           "\n\n",
                                           "abcbcd",
                                           "ABCD",
                                           "Q  \xC3\xA9R"};
    std::vector<TestPattern> pats;
    for (const char* e : kEntries) pats.emplace_back(e, "g");
    std::string filler;
    while (filler.size() < 20000) filler += "q \xD0\x96 ";
    int32_t marked = 0;
    for (int32_t w = 0; w < 8; ++w) {
        const std::string wit = kWitness[w];
        for (int32_t lane = 1; lane < 4; ++lane) {
            for (size_t back = 0; back <= wit.size(); ++back) {
                std::string subject = filler;
                size_t at = subject.size() * size_t(lane) / 4 - back;
                while ((uint8_t(subject[at]) & 0xC0) == 0x80) --at;  // on a character
                subject.replace(at, wit.size(), wit);
                if (w == 5) subject += "abcd";  // "$" needs the end
                const uint8_t* src = reinterpret_cast<const uint8_t*>(subject.data());
                const int32_t len = int32_t(subject.size());
                SCOPED_TRACE("witness " + std::to_string(w) + " lane " + std::to_string(lane) +
                             " back " + std::to_string(back));
                uint64_t four = 0;
                uint64_t one = 0;
                ASSERT_TRUE(SetMayMatch(pats, src, len, &four));
                ASSERT_TRUE(SetMayMatch(pats, src, len, &one, 1));
                EXPECT_EQ(four, one);
                EXPECT_TRUE((four >> w) & 1);
                marked += __builtin_popcountll(four);
                if (back % 3 == 0) ExpectSetEqualsEachEntry(pats, src, len);
            }
        }
    }
    EXPECT_GT(marked, 150);
    PatternGen gen(808);
    std::mt19937 rng(3);
    int32_t answered = 0;
    for (int32_t round = 0; round < 30; ++round) {
        std::vector<TestPattern> set;
        while (set.size() < 8) {
            std::string pat = gen.Alternation(1);
            if (round % 2) pat += "\\x{17F}";
            TestPattern t(pat.c_str(), "");
            if (t.status == StatusOk) set.push_back(std::move(t));
        }
        const std::string subject = RandomSubject(&rng, 16390 + 7 * round);
        const uint8_t* src = reinterpret_cast<const uint8_t*>(subject.data());
        const int32_t len = int32_t(subject.size());
        uint64_t four = 0;
        uint64_t one = 0;
        const bool okFour = SetMayMatch(set, src, len, &four);
        const bool okOne = SetMayMatch(set, src, len, &one, 1);
        EXPECT_EQ(okFour, okOne);
        if (okFour && okOne) {
            EXPECT_EQ(four, one);
            ++answered;
        }
    }
    EXPECT_GT(answered, 10);
}

// Sets mixing entries that begin with literals (present, absent, or present without a
// match) with entries that do not: the literal-led entries are then answered by the
// same scan.
TEST(DfaSearch, SetWithLiteralLedEntriesEqualsSearchingEachEntry) {
    static const char* const kEntries[] = {"[0-9]{4}-[0-9]{2}", "[0-9]+%",      "id=[0-9]{3}x",
                                           "id=[0-9]{2}",       "t=19[0-9]-13", "(x)y\\1",
                                           "qq[a-c]+",          "[a-z]+@[0-9]"};
    std::mt19937 rng(17);
    int32_t literalLedRuledOut = 0;
    for (int32_t round = 0; round < 24; ++round) {
        std::vector<TestPattern> pats;
        for (const char* e : kEntries) pats.emplace_back(e, round % 2 ? "g" : "");
        std::string subject;
        static const char* const kPieces[] = {"id=", "t=19", "-13", "%", "12", "ab", "x", "@"};
        while (subject.size() < 2100 + size_t(round) * 7) {
            const uint32_t r = rng() % 16;
            // Later rounds hold fewer pieces, so that more entries have no match.
            if (r < 8 && rng() % 24 >= uint32_t(round)) {
                subject += kPieces[r];
            } else {
                subject.push_back(char(r < 12 ? '0' + rng() % 10 : 'a' + rng() % 26));
            }
        }
        const uint8_t* src = reinterpret_cast<const uint8_t*>(subject.data());
        const int32_t len = int32_t(subject.size());
        ExpectSetEqualsEachEntry(pats, src, len);
        // The scan itself rules out literal-led entries that cannot match.
        uint64_t may = 0;
        ASSERT_TRUE(SetMayMatch(pats, src, len, &may));
        for (size_t k = 0; k < pats.size(); ++k) {
            RegExpMatch m[1];
            int32_t n = 1;
            kvosRegExpFind_8u(src, len, pats[k].p, m, &n);
            if (n > 0) {
                EXPECT_TRUE((may >> k) & 1) << k;
            }
            if (!((may >> k) & 1) && PlanIsLiteralLed(pats[k].p)) ++literalLedRuledOut;
        }
    }
    EXPECT_GT(literalLedRuledOut, 10);
}

// Single cases with their first match: the automaton's start and, where it gives one, its
// end; then the same subject behind 3000 spaces through the find export.
TEST(DfaSearch, FixedCases) {
    struct Case {
        const char* pattern;
        const char* options;
        std::string subject;
        int32_t start;  // first match, -1 none
        int32_t length;
    };
    const Case kCases[] = {
        {"\xC1\xF5", "", std::string("\0\0\xC1\xF5\xFA\xFC\n", 7), 2, 2},  // 0xC1 alone
        {"\\w+", "", "\xD0\x96\xD0\xB6 ab", 5, 2},
        {"a$", "", "xa\n", 1, 1},
        {"a$", "", "xa\nb", -1, 0},
        {"\\bb", "", "ab b", 3, 1},
        {"^b", "m", "ab\nb", 3, 1},
        {"\xC3\xA9+", "", "\xC3\xA9\xC3\xA9", 0, 2},
        {"\\p{L}+", "", "12\xD0\x96\xD0\xB6!", 2, 4},
        {"[^a ]", "", "a\xC3\xA9", 1, 2},
        {"\\d{3}", "", "12a345", 3, 3},
        {"(a+)+$", "", "aaaaaaaaaaaaaaaaaaaaaaaaaab", -1, 0},
        {"a\\b", "", "a\xD0\x96", 0, 1},  // an empty test before a byte above ASCII
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string("/") + c.pattern + "/ over \"" + c.subject + "\"");
        TestPattern p(c.pattern, c.options);
        ASSERT_EQ(p.status, StatusOk);
        const uint8_t* src = reinterpret_cast<const uint8_t*>(c.subject.data());
        const int32_t len = int32_t(c.subject.size());
        const Answer a = AskAutomaton(p.p, src, len);
        const int32_t answer = a.answer;
        const uint8_t* start = a.start;
        const uint8_t* end = a.end;
        // A lead byte without its sequence (0xC1) makes the automaton hand over.
        EXPECT_EQ(answer == DfaUnusable, c.subject.find('\xC1') != std::string::npos);
        if (c.start < 0) {
            EXPECT_NE(answer, DfaFound);
        } else if (answer == DfaFound) {
            EXPECT_LE(start - src, c.start);
            if (end) {
                EXPECT_EQ(end - src, c.start + c.length);
            }
        }
        const std::string padded = std::string(3000, ' ') + c.subject;
        RegExpMatch m[2];
        int32_t n = 2;
        EXPECT_GE(kvosRegExpFind_8u(reinterpret_cast<const uint8_t*>(padded.data()),
                                    int32_t(padded.size()), p.p, m, &n),
                  0);
        if (c.start < 0) {
            EXPECT_EQ(n, 0);
        } else {
            ASSERT_GE(n, 1);
            EXPECT_EQ(m[0].start - reinterpret_cast<const uint8_t*>(padded.data()), 3000 + c.start);
            EXPECT_EQ(m[0].length, c.length);
        }
    }
}

// Programs the automaton leaves to the backtracker.
TEST(DfaSearch, RefusedPrograms) {
    static const char* const kRefused[] = {"(a)\\1",        "a(?=b)", "(?<=a)b",     "(?>a+)b",
                                           "(a)?(?(1)b|c)", "\\X",    "(?:a(?i)b)*", "a{2000}"};
    for (const char* pat : kRefused) {
        TestPattern c(pat, "");
        ASSERT_EQ(c.status, StatusOk) << pat;
        DfaInst fwd[kDfaMaxInsts], rev[kDfaMaxInsts];
        uint8_t sets[kDfaMaxSets][32];
        DfaProgram f, r;
        EXPECT_FALSE(BuildDfaPrograms(c.p, fwd, rev, sets, &f, &r)) << pat;
    }
    TestPattern ok("(?i)a(?:b|c)*$", "");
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
        TestPattern c(pat, "");
        ASSERT_EQ(c.status, StatusOk);
        for (int32_t n : {26, 1000, 20000}) {
            std::string s(size_t(n), 'a');
            s += pat[1] == '\\' ? "!" : "b!";
            if (std::string(pat) == "(?:a*)*b") s = std::string(size_t(n), 'a');
            const uint8_t* src = reinterpret_cast<const uint8_t*>(s.data());
            const Answer a = AskAutomaton(c.p, src, int32_t(s.size()));
            EXPECT_EQ(a.answer, DfaNone) << pat;
            EXPECT_LE(a.steps, 3 * int64_t(s.size()) + 8) << pat;
            RegExpMatch m[4];
            int32_t count = 4;
            EXPECT_EQ(kvosRegExpFind_8u(src, int32_t(s.size()), c.p, m, &count), StatusOk) << pat;
            EXPECT_EQ(count, 0) << pat;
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
        TestPattern c(cs.pattern, "g");
        ASSERT_EQ(c.status, StatusOk);
        const uint8_t* src = reinterpret_cast<const uint8_t*>(s.data());
        const int32_t len = int32_t(s.size());
        EXPECT_EQ(AskAutomaton(c.p, src, len).answer == DfaUnusable, cs.thrash) << cs.pattern;
        ExpectSameSearch(c.p, src, len, 4096);
        const int32_t live = kvoCoreLiveBlocks();
        ExpectSameSearch(c.p, src, len, 4096, 1);
        EXPECT_EQ(kvoCoreLiveBlocks(), live);
    }
}

// The automaton's answer from src + off, the whole subject seen; *endAnchored tells
// whether the program was taken as one whose matches all end at the end.
// lastOff: the last start offset (-1: the end).
Answer AskFrom(RegExpPattern* p, const uint8_t* src, int32_t len, int32_t off,
               int32_t* endAnchored = nullptr, int32_t lastOff = -1) {
    Answer a;
    DfaSearch dfa;
    DfaInit(&dfa, p, src, src + len);
    const uint8_t* last = src + (lastOff < 0 ? len : lastOff);
    a.answer = DfaNextStart(&dfa, src + off, last, &a.start, &a.end);
    a.steps = dfa.steps;
    if (endAnchored) *endAnchored = dfa.endAnchored;
    DfaRelease(&dfa);
    return a;
}

// The plain loop's first match from src + off (the whole subject seen): its start and
// length, start -1 when none, -2 when an attempt was cut first.
int32_t PlainFirstFrom(RegExpPattern* p, const uint8_t* src, int32_t len, int32_t off,
                       int32_t* length) {
    MatchContext ctx;
    InitMatchContext(&ctx, p, src, len);
    const bool found = reference_detail::FirstMatchFrom(p, &ctx, src + off, len - off);
    const bool cut = ctx.report.pathsCut != 0;
    ReleaseMatchMemory(&ctx);
    *length = found ? p->captures[0].length : -1;
    if (found) return int32_t(p->captures[0].start - src);
    return cut ? -2 : -1;
}

// Which programs count as ending at the end: every path's last test \z, or $ or \Z
// without m; near misses keep the forward scan (or the backtracker alone).
TEST(DfaSearch, EndAnchoredShapes) {
    struct Case {
        const char* pattern;
        const char* options;
        int32_t anchored;
    };
    static const Case kCases[] = {
        {"a+$", "", 1},       {"(a|b)+\\z", "", 1},      {"x\\Z", "", 1},
        {"(a+)+$", "", 1},    {"a$|b\\z|(c)\\Z", "", 1}, {"a+$", "i", 1},
        {"a.$", "s", 1},      {"(?:a\\z)+", "", 1},      {"a$\\b", "", 1},
        {"a+$", "m", 0},      {"a|b$", "", 0},           {"(a$)b", "", 0},
        {"(?:a\\z)*", "", 0}, {"a$\\n", "", 0},          {"a$|", "", 0},
        {"(?m:a$)", "", 0},   {"a(?=b)$", "", 0},        {"(a)\\1$", "", 0},
        {"(?<=a)b$", "", 0},  {"(?>a+)$", "", 0},        {"a\\z?", "", 0},
    };
    const std::string subject = std::string(3000, 'a') + "b\n";
    const uint8_t* src = reinterpret_cast<const uint8_t*>(subject.data());
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string("/") + c.pattern + "/" + c.options);
        TestPattern p(c.pattern, c.options);
        ASSERT_EQ(p.status, StatusOk);
        int32_t anchored = -1;
        AskFrom(p.p, src, int32_t(subject.size()), 0, &anchored);
        EXPECT_EQ(anchored, c.anchored);
    }
}

// Programs ending at the end, against the plain loop from several start offsets: the
// ends "before a final newline" and "at the end" both read, starts where the forward
// search may start (characters under FormatUtf8), ends only where the match is known.
TEST(DfaSearch, EndAnchoredStartsEqualPlainLoop) {
    struct Case {
        const char* pattern;
        const char* options;
    };
    static const Case kCases[] = {
        {"a$", ""},        {"a\\Z", ""},       {"a\\z", ""},      {"\\w+$", ""},
        {"(a+)+$", ""},    {"b\\n?$", ""},     {"b\\n??$", ""},   {"a*$", ""},
        {".$", "s"},       {"\\p{L}+\\Z", ""}, {"\xC3\xA9$", ""}, {"\\bb\\z", ""},
        {"A(a|b)*$", "i"}, {"a$|b\\z", ""},    {"^b.*$", ""},     {"(?:ab|b)\\z", ""},
        {"[^a]\\Z", ""},   {"\\B$", ""},       {"\\C$", ""},      {"(a)|b$", ""},
    };
    static const char* const kSubjects[] = {
        "xa\n",        "xa",         "ba\nb", "aab\n",   "\n",    "",
        "ab \xC3\xA9", "\xC3\xA9\n", "b\n\n", "aaa\xA9", "a\xC3", "Ab\xD0\x96\141b\n",
        "bbbb",
    };
    int32_t backward = 0;
    for (const Case& c : kCases) {
        for (int32_t format : {FormatUtf8, FormatBytes}) {
            TestPattern p(c.pattern, c.options);
            ASSERT_EQ(p.status, StatusOk) << c.pattern;
            kvosRegExpSetFormat(format, p.p);
            for (const char* text : kSubjects) {
                const std::string subject(text);
                const uint8_t* src = reinterpret_cast<const uint8_t*>(subject.data());
                const int32_t len = int32_t(subject.size());
                for (int32_t off = 0; off <= len; ++off) {
                    // Starts inside a character are not starts under FormatUtf8.
                    if (format == FormatUtf8 && off < len && (src[off] & 0xC0) == 0x80) continue;
                    SCOPED_TRACE(std::string("/") + c.pattern + "/" + c.options + " format " +
                                 std::to_string(format) + " over \"" + subject + "\" from " +
                                 std::to_string(off));
                    int32_t anchored = 0;
                    const Answer a = AskFrom(p.p, src, len, off, &anchored);
                    int32_t length = 0;
                    const int32_t first = PlainFirstFrom(p.p, src, len, off, &length);
                    if (a.answer == DfaNone) {
                        EXPECT_LE(first, -1);
                    }
                    if (a.answer == DfaFound) {
                        EXPECT_GE(a.start - src, off);
                        if (first >= 0) {
                            EXPECT_LE(a.start - src, first);
                        }
                        if (a.end) {
                            EXPECT_EQ(a.start - src, first);
                            EXPECT_EQ(a.end - a.start, length);
                        }
                    }
                    // Where a match exists, the automaton finds its start exactly here.
                    if (first >= 0 && a.answer != DfaUnusable) {
                        EXPECT_EQ(a.answer, DfaFound);
                        if (c.pattern[0] != '\\' || c.pattern[1] != 'C') {
                            EXPECT_EQ(a.start - src, first);
                        }
                    }
                    // A start is one the forward search may take.
                    if (a.answer == DfaFound && format == FormatUtf8) {
                        int32_t q = off;
                        while (q < a.start - src) q += CharStep(src + q, src + len).length;
                        EXPECT_EQ(q, a.start - src);
                    }
                    // With one more start only: nothing after it.
                    if (off < len) {
                        const Answer two = AskFrom(p.p, src, len, off, nullptr, off + 1);
                        if (two.answer == DfaFound) {
                            EXPECT_LE(two.start - src, off + 1);
                        }
                        if (first >= 0 && first <= off + 1 && two.answer != DfaUnusable) {
                            EXPECT_EQ(two.answer, DfaFound);
                        }
                    }
                    backward += anchored;
                }
            }
        }
    }
    EXPECT_GT(backward, 1000);
}

// Generated patterns with end anchors appended (or each alternative ending in one),
// single and global, both formats, subjects with and without a final newline, each in
// a buffer against an inaccessible page, through the find export beside the plain loop.
TEST(DfaSearch, GeneratedEndAnchoredPatternsEqualPlainLoop) {
    PatternGen gen(4242);
    std::mt19937 rng(4343);
    static const char* const kOpts[] = {"", "i", "s", "g", "gi", "gs", "gm", "x"};
    static const char* const kAnchors[] = {"$", "\\Z", "\\z"};
    for (int32_t round = 0; round < 400; ++round) {
        std::string pat;
        if (round % 4 == 3) {
            pat = gen.Sequence(1) + kAnchors[gen.Pick(3)] + "|" + gen.Sequence(1) +
                  kAnchors[gen.Pick(3)];
        } else {
            pat = "(?:" + gen.Alternation(0) + ")" + kAnchors[gen.Pick(3)];
        }
        const char* opts = kOpts[round % 8];
        const int32_t format = (round / 8) % 2 ? FormatBytes : FormatUtf8;
        TestPattern c(pat.c_str(), opts);
        if (c.status != StatusOk) continue;
        kvosRegExpSetFormat(format, c.p);
        for (int32_t t = 0; t < 4; ++t) {
            static const int32_t kLengths[] = {40, 2100, 2600, 3000};
            std::string subject = RandomSubject(&rng, kLengths[t]);
            if (t % 2) subject += "\n";
            SCOPED_TRACE("/" + pat + "/" + opts + " format " + std::to_string(format) + " length " +
                         std::to_string(subject.size()));
            GuardedBuffer<uint8_t> buf(subject.size(), GuardAt::End);
            buf.Fill(reinterpret_cast<const uint8_t*>(subject.data()));
            ExpectSameSearch(c.p, buf.data(), int32_t(subject.size()), 64);
        }
    }
}

// A search over [src, src + len) through the find export (with p) and through the
// replacement (with q; every match replaced by "<$&>"): the statuses, records and output.
struct SearchOutcome {
    FindResult find;
    Status replaceStatus;
    int32_t consumed;
    std::string output;
};
SearchOutcome SearchBoth(RegExpPattern* p, RegExpPattern* q, const uint8_t* src, int32_t len) {
    SearchOutcome o;
    o.find = RunFind(p, src, len, 8);
    TestReplacer r("<$&>");
    std::vector<uint8_t> dst(size_t(len) * 2 + 16);
    std::vector<RegExpMatch> m(8);
    int32_t count = 8;
    int32_t srcLen = len;
    int32_t dstLen = int32_t(dst.size());
    o.replaceStatus = len > 0 ? kvosRegExpReplace_8u(src, &srcLen, dst.data(), &dstLen, m.data(),
                                                     &count, q, r.obj())
                              : StatusOk;
    o.consumed = srcLen;
    o.output.assign(reinterpret_cast<const char*>(dst.data()), size_t(len > 0 ? dstLen : 0));
    return o;
}

// The end facts kept with the plan (worked out by the automaton's first set-up): what
// they rule out, literally, for end-anchored programs over tails whose last byte (or the
// one before a final newline) can or cannot end a match; and every later search of the
// object, which answers from them where the automaton would be asked first, against a
// fresh object's search (the full automaton path: same statuses and records, same
// replacement) and the plain loop, single and global, at lengths around the automaton's
// threshold, on guarded buffers.
TEST(DfaSearch, KeptEndFactsAnswerAsTheAutomaton) {
    constexpr int32_t kNotLearnt = -1;    // no automaton set up: facts not worked out
    constexpr int32_t kNotAnchored = -2;  // worked out: matches may end elsewhere
    struct Case {
        const char* pattern;
        const char* options;
        const char* tail;
        int32_t ruledOut;   // 1 or 0, or one of the above
        int32_t limit = 0;  // match limit (0: as compiled)
    };
    static const Case kCases[] = {
        {"(a+)+$", "", "a", 0},
        {"(a+)+$", "", "b", 1},
        {"(a+)+$", "", "a\n", 0},
        {"(a+)+$", "", "b\n", 1},
        {"(a+)+$", "", "\n\n", 1},
        {"(a+)+$", "", "b ", 1},
        {"(a|b)+\\z", "", "b", 0},
        {"(a|b)+\\z", "", "a\n", 1},
        {"(?:x|y)+\\Z", "", "x\n", 0},
        {"(?:x|y)+\\Z", "", "xz", 1},
        {"(?:x|y)+\\Z", "", "\n", 1},
        {"(?:a|c)+$|b+\\z", "", "b\n", 1},
        {"(?:a|c)+$|b+\\z", "", "a\n", 0},
        {"(?:a|c)+$|b+\\z", "", "b", 0},
        {"(?:a|b)+$", "i", "A", 0},
        {"(?:a|b)+$", "i", "B\n", 0},
        {"(?:a|b)+$", "i", "C\n", 1},
        {"(?:\xC3\xA9|e)+$", "", "\xC3\xA9", 0},
        {"(?:\xC3\xA9|e)+$", "", "\xC3", 1},
        {"(?:\xC3\xA9|e)+$", "", "f\n", 1},
        {"(?:\xC3\xA9|e)+$", "i", "\xC3\x89", 1},
        {"(?:\\x{e9}|e)+$", "i", "\xC3\x89", 0},
        {"\\p{L}+$", "", "\xD0\x96", 0},
        {"\\p{L}+$", "", "1", 1},
        {"\\p{L}+$", "", "x\n", 0},
        {"\\p{L}+$", "", "\xC3\xA9\n", 0},
        {"[^a]\\Z", "", "a", 1},
        {"[^a]\\Z", "", "\xC3", 0},
        {"[^a]\\Z", "", "a\n", 0},
        {"[\\x{e9}b]\\z", "", "\xC3\xA9", 0},
        {"[\\x{e9}b]\\z", "", "c", 1},
        {"[0-9]+\\z", "", "12 ", 1},
        {".$", "", "\n\n", 1},
        {".$", "s", "\n\n", 0},
        {".$", "", "\xA9", 0},
        {"\\C$", "", "\n", 0},
        {"\\w\\B$", "", "a", 1},
        {"\\w\\b$", "", "a", 0},
        {"\\w\\b$", "", "-", 1},
        {"\\W\\B$", "", "-", 0},
        {"\\W\\B$", "", "a", 1},
        {".\\b\\Z", "", "a\n", 0},
        {".\\b\\Z", "", "-\n", 1},
        {"\\s(?m:^)\\Z", "", "\n\n", 0},
        {"\\s(?m:^)\\Z", "", " \n", 1},
        {"a*$", "", "b", 0},
        {"\\w*$", "", "-", 0},
        {"(\\w|)\\z", "", "-", 0},
        {"(?:abc|abd)+$", "", "abe abd", 0},
        {"(?:abc|abd)+$", "", "abd abe", 1},
        {"\\d+abc$", "", "1abcd", 1},
        {"\\A(a|b)+\\z", "", "b", 0},
        {"a+$", "", "b", kNotLearnt},
        {"\\w+$", "m", "b", kNotAnchored},
        {"\\d|\\w$", "", "c", kNotAnchored},
        {"\\w+$", "", "ab-", 1, 1},
        {"(?:a|b)+$", "", "ab-", 1, 1},
    };
    for (const Case& c : kCases) {
        for (const char* global : {"", "g"}) {
            const std::string opts = std::string(c.options) + global;
            SCOPED_TRACE(std::string("/") + c.pattern + "/" + opts + " tail \"" + c.tail + "\"");
            auto compile = [&](TestPattern* t) {
                ASSERT_EQ(t->status, StatusOk);
                if (c.limit) kvosRegExpSetMatchLimit(c.limit, t->p);
            };
            TestPattern kept(c.pattern, opts.c_str());
            compile(&kept);
            // Subjects of text the patterns read, ending with the tail.
            auto subjectOf = [&](int32_t length) {
                std::string text;
                while (text.size() < size_t(length)) text += "ab1 x\xC3\xA9-\n";
                text.resize(size_t(length) - strlen(c.tail));
                return text + c.tail;
            };
            // A first search over a long subject sets the automaton up (where it runs).
            const std::string learn = subjectOf(2100);
            RunFindGuarded(kept.p, learn);
            const PlanFacts* f = KeptPlanFacts(kept.p);
            ASSERT_NE(f, nullptr);
            if (c.ruledOut == kNotLearnt) {
                EXPECT_EQ(f->ends.state, 0);
            } else if (c.ruledOut == kNotAnchored) {
                EXPECT_EQ(f->ends.state, 2);
            } else {
                ASSERT_EQ(f->ends.state, 1);
                const uint8_t* src = reinterpret_cast<const uint8_t*>(learn.data());
                EXPECT_EQ(DfaEndsRuleOut(&f->ends, src, src + learn.size()), c.ruledOut != 0);
            }
            for (int32_t length : {40, 2047, 2048, 2100}) {
                for (int32_t cut = 0; cut < 2; ++cut) {
                    // The whole subject, and the same with its first byte left out.
                    const std::string subject = subjectOf(length + cut).substr(size_t(cut));
                    SCOPED_TRACE("length " + std::to_string(length) + " cut " +
                                 std::to_string(cut));
                    GuardedBuffer<uint8_t> buf(subject.size(), GuardAt::End);
                    buf.Fill(reinterpret_cast<const uint8_t*>(subject.data()));
                    const int32_t len = int32_t(subject.size());
                    // Fresh objects: each one's first search sets the automaton up.
                    TestPattern forFind(c.pattern, opts.c_str());
                    compile(&forFind);
                    TestPattern forReplace(c.pattern, opts.c_str());
                    compile(&forReplace);
                    const SearchOutcome want = SearchBoth(forFind.p, forReplace.p, buf.data(), len);
                    const SearchOutcome got = SearchBoth(kept.p, kept.p, buf.data(), len);
                    EXPECT_EQ(got.find.status, want.find.status);
                    EXPECT_EQ(got.find.records, want.find.records);
                    EXPECT_EQ(got.replaceStatus, want.replaceStatus);
                    EXPECT_EQ(got.consumed, want.consumed);
                    EXPECT_EQ(got.output, want.output);
                    ExpectSameSearch(kept.p, buf.data(), len, 8);
                }
            }
        }
    }
}

// The nested-run subject: without a match the bytes at the end show it at once (a
// match elsewhere is read backwards in a few bytes, not over the whole subject); with one at the
// end, its records (the plain loop itself is cut at the early runs and finds nothing there),
// StatusOk either way.
TEST(DfaSearch, NestedRunsReadFromTheEnd) {
    std::string runs;
    while (runs.size() < 65536) runs += std::string(30, 'a') + "b ";
    const int32_t at = int32_t(runs.size());
    for (const char* tail : {"", "aaaa", "aaaa\n", "\n"}) {
        for (const char* opts : {"", "g"}) {
            const std::string subject = runs + tail;
            SCOPED_TRACE(std::string("tail \"") + tail + "\" options " + opts);
            TestPattern p("(a+)+$", opts);
            ASSERT_EQ(p.status, StatusOk);
            GuardedBuffer<uint8_t> buf(subject.size(), GuardAt::End);
            buf.Fill(reinterpret_cast<const uint8_t*>(subject.data()));
            const uint8_t* src = buf.data();
            const int32_t len = int32_t(subject.size());
            const Answer a = AskFrom(p.p, src, len, 0);
            const bool match = tail[0] == 'a';
            // No match can read the bytes at the end: no automaton at all.
            EXPECT_EQ(a.steps == 0, !match);
            EXPECT_LE(a.steps, 16);
            EXPECT_EQ(a.answer, match ? DfaFound : DfaNone);
            if (match) {
                EXPECT_EQ(a.start - src, at);
            }
            RegExpMatch m[4] = {};
            int32_t count = 4;
            EXPECT_EQ(kvosRegExpFind_8u(src, len, p.p, m, &count), StatusOk);
            const int32_t want = !match ? 0 : opts[0] == 'g' ? 1 : 2;
            ASSERT_EQ(count, want);
            for (int32_t k = 0; k < count; ++k) {
                EXPECT_EQ(m[k].start - src, at) << k;
                EXPECT_EQ(m[k].length, 4) << k;
            }
            // Later searches answer from the kept end facts: no working block is taken
            // (without it the plain loop would be cut at the first run).
            const int32_t live = kvoCoreLiveBlocks();
            kvoCoreFailNextAllocs(match ? 0 : 1);
            count = 4;
            EXPECT_EQ(kvosRegExpFind_8u(src, len, p.p, m, &count), StatusOk);
            kvoCoreFailNextAllocs(0);
            EXPECT_EQ(count, want);
            EXPECT_EQ(kvoCoreLiveBlocks(), live);
        }
    }
}

}  // namespace
