// Searching a subject with every pattern of a set: per-entry results (valid, id, record
// count, status, records), free entries left untouched, failures of one pattern's
// search recorded in its entry while the call succeeds, argument checks, guarded subject.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/guarded.h"
#include "kvochw7.h"
#include "regexp/test_objects.h"

namespace {

// Searches one subject with a pattern set and checks the result record of each entry. A test
// compiles patterns, adds them to a SetBlock, and passes Find an array of records that were
// poisoned beforehand, so a field Find did not write stays recognisable. Result record i belongs
// to set entry i, and numMatches carries the capacity in and the record count out. SetBlock owns
// the set's memory as 8-byte words, sized at 12 bytes per entry plus 24 and rounded up: 3 entries
// need 60 bytes and get 8 words.
struct SetBlock {
    std::vector<uint64_t> storage;
    RegExpSet* set() { return reinterpret_cast<RegExpSet*>(storage.data()); }
    explicit SetBlock(uint32_t cap) : storage((size_t(cap) * 12 + 24 + 7) / 8) {
        EXPECT_EQ(kvosRegExpMultiInit(set(), cap), StatusOk);
    }
};

// Differs from each identifier, status and valid flag expected below, so finding it after a call
// proves that the field was not written.
constexpr int32_t kPoison = 0x5A5A5A5A;

// The capacity is the one number that cannot be poisoned, because the search reads it as the room
// available in m.
RegExpSetResult PoisonedResult(RegExpMatch* m, int32_t capacity) {
    return {kPoison, kPoison, capacity, kPoison, m};
}

TEST(PatternSetFind, EachEntrySearchedInTurn) {
    TestPattern digits("[0-9]+", "");
    TestPattern word("(b)(c)?", "");
    TestPattern absent("zz", "");
    TestPattern all("a", "g");
    ASSERT_EQ(digits.status, StatusOk);
    // Five Adds go into six entries: entry 5 is never filled and the Delete below empties entry 2,
    // so Find has to step over a gap and still reach entries 3 and 4.
    SetBlock s(6);
    ASSERT_EQ(kvosRegExpMultiAdd(digits.obj(), 11, s.set()), StatusOk);
    ASSERT_EQ(kvosRegExpMultiAdd(word.obj(), -4, s.set()), StatusOk);
    ASSERT_EQ(kvosRegExpMultiAdd(absent.obj(), 7, s.set()), StatusOk);
    ASSERT_EQ(kvosRegExpMultiAdd(all.obj(), 8, s.set()), StatusOk);
    ASSERT_EQ(kvosRegExpMultiAdd(absent.obj(), 9, s.set()), StatusOk);
    ASSERT_EQ(kvosRegExpMultiDelete(7, s.set()), StatusOk);  // entry 2 free again

    const char text[] = "xab42a";
    // Six bytes leave out the terminator and end at the guarded page, so reading a seventh byte of
    // the subject faults.
    GuardedBuffer<uint8_t> src(6, GuardAt::End);
    memcpy(src.data(), text, 6);
    RegExpMatch m[6][4];
    std::vector<RegExpSetResult> res;
    for (int i = 0; i < 6; ++i) res.push_back(PoisonedResult(m[i], 4));
    res[1].numMatches = 2;  // room for the whole match and group 1 only
    ASSERT_EQ(kvosRegExpMultiFind_8u(src.data(), 6, res.data(), s.set()), StatusOk);

    EXPECT_EQ(res[0].valid, 1);
    EXPECT_EQ(res[0].id, 11);
    EXPECT_EQ(res[0].status, StatusOk);
    ASSERT_EQ(res[0].numMatches, 1);
    EXPECT_EQ(m[0][0].start, src.data() + 3);
    EXPECT_EQ(m[0][0].length, 2);

    EXPECT_EQ(res[1].valid, 1);
    EXPECT_EQ(res[1].id, -4);
    // Two groups make a match three records long, even though (c)? takes no part here. With room
    // for two, the entry reports the warning and keeps the whole match and group 1, both "b" at
    // offset 2.
    EXPECT_EQ(res[1].status, StatusWarnTruncated);
    ASSERT_EQ(res[1].numMatches, 2);
    EXPECT_EQ(m[1][0].start, src.data() + 2);
    EXPECT_EQ(m[1][1].start, src.data() + 2);
    EXPECT_EQ(m[1][1].length, 1);

    // Free entries keep whatever the caller had in their records.
    for (int i : {2, 5}) {
        EXPECT_EQ(res[i].valid, kPoison);
        EXPECT_EQ(res[i].id, kPoison);
        EXPECT_EQ(res[i].status, kPoison);
        EXPECT_EQ(res[i].numMatches, 4);
    }

    EXPECT_EQ(res[3].valid, 1);
    EXPECT_EQ(res[3].id, 8);
    EXPECT_EQ(res[3].status, StatusOk);
    ASSERT_EQ(res[3].numMatches, 2);  // global: both "a"
    EXPECT_EQ(m[3][0].start, src.data() + 1);
    EXPECT_EQ(m[3][1].start, src.data() + 5);

    EXPECT_EQ(res[4].valid, 1);
    EXPECT_EQ(res[4].id, 9);
    EXPECT_EQ(res[4].status, StatusOk);
    // Finding nothing is a success with a count of 0, not an error status.
    EXPECT_EQ(res[4].numMatches, 0);
}

TEST(PatternSetFind, FailingSearchIsRecordedPerEntry) {
    std::vector<uint64_t> notPattern(8192, 0);  // no tag
    TestPattern ok("b", "");
    SetBlock s(4);
    // Add accepts the zeroed block, so the bad pattern only shows up when its entry is searched.
    ASSERT_EQ(kvosRegExpMultiAdd(reinterpret_cast<RegExpPattern*>(notPattern.data()), 1, s.set()),
              StatusOk);
    ASSERT_EQ(kvosRegExpMultiAdd(ok.obj(), 2, s.set()), StatusOk);
    ASSERT_EQ(kvosRegExpMultiAdd(ok.obj(), 3, s.set()), StatusOk);
    ASSERT_EQ(kvosRegExpMultiAdd(ok.obj(), 4, s.set()), StatusOk);
    const uint8_t src[] = {'a', 'b'};
    RegExpMatch m[4][2];
    std::vector<RegExpSetResult> res;
    for (int i = 0; i < 4; ++i) res.push_back(PoisonedResult(m[i], 2));
    res[2].numMatches = 0;     // refused by that entry's search
    res[3].matches = nullptr;  // likewise
    ASSERT_EQ(kvosRegExpMultiFind_8u(src, 2, res.data(), s.set()), StatusOk);
    // Expected statuses by entry index. The failure in entry 0 must not stop the entries after it,
    // and a failed entry still gets its valid flag and identifier.
    const Status want[] = {StatusNotPattern, StatusOk, StatusSize, StatusNullPointer};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(res[i].status, want[i]) << i;
        EXPECT_EQ(res[i].valid, 1) << i;
        EXPECT_EQ(res[i].id, i + 1) << i;
    }
    EXPECT_EQ(res[1].numMatches, 1);
    EXPECT_EQ(m[1][0].start, src + 1);
}

TEST(PatternSetFind, ArgumentChecksInOrder) {
    TestPattern p("a", "");
    SetBlock s(2);
    ASSERT_EQ(kvosRegExpMultiAdd(p.obj(), 1, s.set()), StatusOk);
    const uint8_t src[] = {'a'};
    RegExpMatch m[2];
    RegExpSetResult res[2] = {PoisonedResult(m, 2), PoisonedResult(m, 2)};
    // A length of 0 goes with each null pointer to show that the pointer checks come before the
    // length check.
    EXPECT_EQ(kvosRegExpMultiFind_8u(nullptr, 0, res, s.set()), StatusNullPointer);
    EXPECT_EQ(kvosRegExpMultiFind_8u(src, 0, res, nullptr), StatusNullPointer);
    EXPECT_EQ(kvosRegExpMultiFind_8u(src, 0, nullptr, s.set()), StatusNullPointer);
    EXPECT_EQ(kvosRegExpMultiFind_8u(src, 0, res, s.set()), StatusSize);
    EXPECT_EQ(kvosRegExpMultiFind_8u(src, -1, res, s.set()), StatusSize);
    // The set has an occupied entry 0, so an unchanged record shows that the refused calls ended
    // before any search.
    EXPECT_EQ(res[0].valid, kPoison);
    EXPECT_EQ(res[0].status, kPoison);
    EXPECT_EQ(res[0].numMatches, 2);
}

}  // namespace
