// The regex case corpus (case_corpus.cpp) through every entry point: single or global
// find (with a fresh and a kept plan), find with the compiler's hints cleared, the plain
// reference loop, the replacement (its records compared with find's) and a one-entry
// pattern set; each on a plain heap subject and on a subject that ends right before an
// inaccessible page.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "case_corpus.h"
#include "common/guarded.h"
#include "reference_search.h"
#include "test_objects.h"

namespace {

constexpr int32_t kCapacity = 16;

// The subject's bytes, either in an exactly sized heap block or right before a guard page.
struct Subject {
    std::vector<uint8_t> plain;
    std::unique_ptr<GuardedBuffer<uint8_t>> guarded;
    const uint8_t* data = nullptr;
    int32_t length = 0;

    Subject(const std::string& s, bool guard) : length(int32_t(s.size())) {
        if (guard) {
            guarded.reset(new GuardedBuffer<uint8_t>(s.size(), GuardAt::End));
            memcpy(guarded->data(), s.data(), s.size());
            data = guarded->data();
        } else {
            plain.assign(s.begin(), s.end());
            plain.reserve(plain.size() + 1);  // a valid pointer also for the empty subject
            data = plain.data();
        }
    }
};

struct Outcome {
    Status status;
    Records records;
};

// A compiled corpus pattern with the case's format and match limit.
struct CasePattern : TestPattern {
    explicit CasePattern(const RegexCase& c) : TestPattern(c.pattern, c.options) {
        if (status != StatusOk) return;
        EXPECT_EQ(kvosRegExpSetFormat(c.format, p), StatusOk);
        EXPECT_EQ(kvosRegExpSetMatchLimit(c.matchLimit, p), StatusOk);
    }
};

Outcome Find(RegExpPattern* p, const Subject& s) {
    std::vector<RegExpMatch> m(kCapacity, RegExpMatch{nullptr, -7});
    int32_t n = kCapacity;
    Status st = kvosRegExpFind_8u(s.data, s.length, p, m.data(), &n);
    return {st, ToRecords(m.data(), n, s.data)};
}

Outcome Reference(RegExpPattern* p, const Subject& s) {
    ReferenceResult r = ReferenceFind(p, s.data, s.length, kCapacity);
    return {r.status, ToRecords(r.records.data(), r.count, s.data)};
}

// The replacement's records in the find export's form: every slot of a single search;
// in a global search each match's captureCount records, slot 0 first, reduced to the
// groups (or slot 0 when there are none).
Outcome Replace(RegExpPattern* p, const Subject& s) {
    TestReplacer r("<$&>");
    EXPECT_EQ(r.status, StatusOk);
    const int32_t cc = p->header.captureCount;
    const bool global = (p->header.options & OptGlobal) != 0;
    std::vector<RegExpMatch> m(size_t(kCapacity) * size_t(cc), RegExpMatch{nullptr, -7});
    int32_t n = global ? kCapacity * cc : kCapacity;
    int32_t srcLen = s.length;
    std::vector<uint8_t> dst(size_t(s.length) * 8 + 64);
    int32_t dstLen = int32_t(dst.size());
    Status st =
        kvosRegExpReplace_8u(s.data, &srcLen, dst.data(), &dstLen, m.data(), &n, p, r.obj());
    if (st < 0) return {st, {}};
    EXPECT_EQ(srcLen, s.length);
    if (!global) return {st, ToRecords(m.data(), n, s.data)};
    EXPECT_EQ(n % cc, 0);
    Records all = ToRecords(m.data(), n, s.data);
    Records out;
    const int32_t skip = cc > 1 ? 1 : 0;
    for (int32_t k = 0; k < n; ++k)
        if (k % cc >= skip) out.push_back(all[size_t(k)]);
    return {st, out};
}

Outcome SetFind(RegExpPattern* p, const Subject& s) {
    int32_t size = 0;
    EXPECT_EQ(kvosRegExpMultiGetSize(1, &size), StatusOk);
    std::vector<uint64_t> block((size_t(size) + 7) / 8);
    RegExpSet* set = reinterpret_cast<RegExpSet*>(block.data());
    EXPECT_EQ(kvosRegExpMultiInit(set, 1), StatusOk);
    EXPECT_EQ(kvosRegExpMultiAdd(p, 5, set), StatusOk);
    std::vector<RegExpMatch> m(kCapacity, RegExpMatch{nullptr, -7});
    RegExpSetResult res{0, 0, kCapacity, 0, m.data()};
    EXPECT_EQ(kvosRegExpMultiFind_8u(s.data, s.length, &res, set), StatusOk);
    EXPECT_EQ(res.valid, 1);
    EXPECT_EQ(res.id, 5);
    return {Status(res.status), ToRecords(m.data(), res.numMatches, s.data)};
}

std::string Name(const RegexCase& c) {
    return "/" + std::string(c.pattern) + "/" + c.options + " format " + std::to_string(c.format) +
           " limit " + std::to_string(c.matchLimit) + " over \"" + c.subject + "\"";
}

void CheckOutcome(const Outcome& got, const RegexCase& c, const char* entry, bool guard) {
    EXPECT_EQ(got.status, c.status) << entry << (guard ? " guarded " : " ") << Name(c);
    EXPECT_EQ(got.records, c.want) << entry << (guard ? " guarded " : " ") << Name(c);
}

class Corpus : public ::testing::TestWithParam<bool> {};

// Runs check(case, compiled pattern, subject) over every case, the subject plain or guarded.
template <typename Check>
void ForEachCase(bool guard, Check check) {
    size_t count = 0;
    const RegexCase* cases = RegexCorpus(&count);
    for (size_t i = 0; i < count; ++i) {
        const RegexCase& c = cases[i];
        CasePattern cp(c);
        ASSERT_EQ(cp.status, StatusOk) << Name(c);
        Subject s(c.subject, guard);
        check(c, cp.p, s);
    }
}

TEST_P(Corpus, FindWithAndWithoutHints) {
    ForEachCase(GetParam(), [](const RegexCase& c, RegExpPattern* p, const Subject& s) {
        CheckOutcome(Find(p, s), c, "find", s.guarded != nullptr);
        // Again with the plan facts the first search kept in the object.
        CheckOutcome(Find(p, s), c, "find, kept plan", s.guarded != nullptr);
        if (c.matchLimit < kDefaultMatchLimit && HintsMaySpareCuts(p)) return;
        p->header.tailLiteral = -1;
        p->header.searchHint = 0;
        CheckOutcome(Find(p, s), c, "find without hints", s.guarded != nullptr);
    });
}

TEST_P(Corpus, ReferenceLoop) {
    ForEachCase(GetParam(), [](const RegexCase& c, RegExpPattern* p, const Subject& s) {
        if (c.matchLimit < kDefaultMatchLimit && HintsMaySpareCuts(p)) return;
        CheckOutcome(Reference(p, s), c, "reference", s.guarded != nullptr);
    });
}

TEST_P(Corpus, ReplacementAndPatternSet) {
    ForEachCase(GetParam(), [](const RegexCase& c, RegExpPattern* p, const Subject& s) {
        if (c.subject.empty()) return;  // both refuse an empty subject
        // After a failed search the replacement does not use its records.
        const Outcome replaced = Replace(p, s);
        if (c.status < 0) {
            EXPECT_EQ(replaced.status, c.status) << "replace " << Name(c);
        } else {
            CheckOutcome(replaced, c, "replace", s.guarded != nullptr);
        }
        CheckOutcome(SetFind(p, s), c, "set", s.guarded != nullptr);
    });
}

INSTANTIATE_TEST_SUITE_P(Subjects, Corpus, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "Guarded" : "Plain";
                         });

}  // namespace
