// The twelve Find exports through the export frame: not served by the placeholder,
// statuses and check order (a null pointer wins over a negative length, the index is
// untouched on failure), the edge cases with literal results, the zero-terminated
// forms against a guard page, and UTF-16 strings at odd addresses.
#include <gtest/gtest.h>

#include "common/frame_test_util.h"
#include "kvochw7.h"
#include "search_test_util.h"

namespace {

// Runs the exported searches through two kinds of test. Templated runners take the exports as
// function pointers, so one table of bad arguments and one list of edge cases serve both bytes and
// 16-bit units, while the later tests call the exports directly on guarded, oddly aligned or
// longer text. Expected indexes are written as literals, not computed by a second search. The
// index variable ties the checks together: it starts as kUntouched, which no search here can
// return because the longest text has 300 elements, so a write on a failing call shows up.
constexpr int32_t kUntouched = 0x5EED;

TEST(SearchExports, NoneServedByThePlaceholder) {
    // The names are plain strings, so the compiler does not tie this list to the exports: a new
    // Find export has to be added by hand.
    for (const char* name :
         {"kvosFindC_8u", "kvosFindC_16u", "kvosFindRevC_8u", "kvosFindRevC_16u", "kvosFind_8u",
          "kvosFind_16u", "kvosFindRev_8u", "kvosFindRev_16u", "kvosFindC_Z_8u", "kvosFindC_Z_16u",
          "kvosFind_Z_8u", "kvosFind_Z_16u"})
        EXPECT_FALSE(ServedByPlaceholder(name)) << name;
}

// One row of argument checks: which pointers are null, the lengths, the status.
struct CheckCase {
    // A true flag makes the runner pass nullptr in place of its valid argument, so a row can break
    // several arguments at once and show which error wins.
    bool nullSrc, nullFind, nullIndex;
    // findLen matters to the string searches only; RunElementChecks ignores it, and the element
    // rows leave it at 0.
    int32_t len, findLen;
    Status want;
};

// INT32_MIN is listed beside -1 because it has no positive counterpart in int32_t, so a length
// check built on negation could miss it.
const CheckCase kElementChecks[] = {
    {true, false, false, -1, 0, StatusNullPointer},  // null string beats negative length
    {false, false, true, -1, 0, StatusNullPointer},  // null index beats negative length
    {true, false, true, 4, 0, StatusNullPointer},    //
    {false, false, true, 4, 0, StatusNullPointer},   //
    {false, false, false, -1, 0, StatusNegativeLength},
    {false, false, false, INT32_MIN, 0, StatusNegativeLength},
};

// The first three rows null one pointer at a time while both lengths are bad, so each pointer is
// shown to win without help from another. The last rows have valid pointers and make first one
// length negative, then the other, then both.
const CheckCase kStringChecks[] = {
    {true, false, false, -1, -1, StatusNullPointer},  // each pointer beats both lengths
    {false, true, false, -1, -1, StatusNullPointer},  //
    {false, false, true, -1, -1, StatusNullPointer},  //
    {false, true, false, 4, 0, StatusNullPointer},    // an empty pattern still needs a pointer
    {false, false, true, 4, 2, StatusNullPointer},    //
    {false, false, false, -1, 2, StatusNegativeLength},
    {false, false, false, 4, -1, StatusNegativeLength},
    {false, false, false, -5, -5, StatusNegativeLength},
};

// Function pointer types do not convert into each other, so an export whose parameters drift from
// this shape stops compiling when it is handed to a runner.
template <typename T>
using ElementFn = Status (*)(const T*, int32_t, T, int32_t*);
template <typename T>
using StringFn = Status (*)(const T*, int32_t, const T*, int32_t, int32_t*);

// Sends each row of kElementChecks through fn, then makes one valid call. That last call shows
// that fn does write the index when it succeeds, so the unchanged index in the failing rows means
// something.
template <typename T>
void RunElementChecks(ElementFn<T> fn, const char* name) {
    const T text[4] = {1, 2, 3, 2};
    for (const CheckCase& c : kElementChecks) {
        // Set afresh for each row, so a stray write is reported against the row that caused it and
        // does not carry into the next. In rows with a null index fn never gets this address, and
        // the comparison holds trivially.
        int32_t index = kUntouched;
        Status st = fn(c.nullSrc ? nullptr : text, c.len, T(2), c.nullIndex ? nullptr : &index);
        EXPECT_EQ(st, c.want) << name << " len " << c.len;
        EXPECT_EQ(index, kUntouched) << name;
    }
    int32_t index = kUntouched;
    EXPECT_EQ(fn(text, 4, T(2), &index), StatusOk) << name;
    // The value 2 sits at 1 and 3, so a forward search gives 1 and a reverse one 3. This runner
    // serves both directions and can only ask that the index changed.
    EXPECT_NE(index, kUntouched) << name;
}

// The string counterpart of RunElementChecks. The pattern {3, 2} occurs once in {1, 2, 3, 2}, at
// 2, so forward and reverse searches must agree and the closing call can check the exact index.
template <typename T>
void RunStringChecks(StringFn<T> fn, const char* name) {
    const T text[4] = {1, 2, 3, 2};
    const T pat[2] = {3, 2};
    for (const CheckCase& c : kStringChecks) {
        int32_t index = kUntouched;
        Status st = fn(c.nullSrc ? nullptr : text, c.len, c.nullFind ? nullptr : pat, c.findLen,
                       c.nullIndex ? nullptr : &index);
        EXPECT_EQ(st, c.want) << name << " len " << c.len << " findLen " << c.findLen;
        EXPECT_EQ(index, kUntouched) << name;
    }
    int32_t index = kUntouched;
    EXPECT_EQ(fn(text, 4, pat, 2, &index), StatusOk) << name;
    EXPECT_EQ(index, 2) << name;
}

TEST(SearchExports, ArgumentChecksInOrder) {
    RunElementChecks<uint8_t>(kvosFindC_8u, "kvosFindC_8u");
    RunElementChecks<uint16_t>(kvosFindC_16u, "kvosFindC_16u");
    RunElementChecks<uint8_t>(kvosFindRevC_8u, "kvosFindRevC_8u");
    RunElementChecks<uint16_t>(kvosFindRevC_16u, "kvosFindRevC_16u");
    RunStringChecks<uint8_t>(kvosFind_8u, "kvosFind_8u");
    RunStringChecks<uint16_t>(kvosFind_16u, "kvosFind_16u");
    RunStringChecks<uint8_t>(kvosFindRev_8u, "kvosFindRev_8u");
    RunStringChecks<uint16_t>(kvosFindRev_16u, "kvosFindRev_16u");
}

TEST(SearchExports, ZeroTerminatedArgumentChecks) {
    // Both arrays end in 0, so they can serve as the text and as the pattern.
    const uint8_t s8[] = {'a', 'b', 0};
    const uint16_t s16[] = {'a', 'b', 0};
    int32_t index = kUntouched;
    // The string pointer first, whatever the value and the index.
    EXPECT_EQ(kvosFindC_Z_8u(nullptr, 'a', &index), StatusNullPointer);
    // The null string must be caught before the scan for the terminator, which would otherwise
    // read through it.
    EXPECT_EQ(kvosFindC_Z_8u(nullptr, 0, nullptr), StatusNullPointer);
    EXPECT_EQ(kvosFindC_Z_16u(nullptr, 'a', &index), StatusNullPointer);
    EXPECT_EQ(kvosFindC_Z_16u(nullptr, 0, nullptr), StatusNullPointer);
    // A null index with either kind of value.
    EXPECT_EQ(kvosFindC_Z_8u(s8, 'a', nullptr), StatusNullPointer);
    // Value 0 is tried as well because it asks for the position of the terminator, a result that
    // also has to be stored through the index.
    EXPECT_EQ(kvosFindC_Z_8u(s8, 0, nullptr), StatusNullPointer);
    EXPECT_EQ(kvosFindC_Z_16u(s16, 'a', nullptr), StatusNullPointer);
    EXPECT_EQ(kvosFindC_Z_16u(s16, 0, nullptr), StatusNullPointer);
    // String, pattern, then (through the length-based form) the index.
    EXPECT_EQ(kvosFind_Z_8u(nullptr, s8, &index), StatusNullPointer);
    EXPECT_EQ(kvosFind_Z_8u(s8, nullptr, &index), StatusNullPointer);
    // The string is its own pattern here, which makes both strings valid and leaves the index as
    // the only bad argument.
    EXPECT_EQ(kvosFind_Z_8u(s8, s8, nullptr), StatusNullPointer);
    EXPECT_EQ(kvosFind_Z_16u(nullptr, s16, &index), StatusNullPointer);
    EXPECT_EQ(kvosFind_Z_16u(s16, nullptr, &index), StatusNullPointer);
    EXPECT_EQ(kvosFind_Z_16u(s16, s16, nullptr), StatusNullPointer);
    // One check at the end is enough, since every call above must fail and none may have written
    // the index.
    EXPECT_EQ(index, kUntouched);
}

// Literal results of the edge cases, the same for both element types.
template <typename T>
struct EdgeFns {
    // RunEdgeCases gets these by position. findC and findRevC have the same type, as do find and
    // findRev, so a swapped pair would still compile and only show up as wrong indexes.
    ElementFn<T> findC, findRevC;
    StringFn<T> find, findRev;
    Status (*findCZ)(const T*, T, int32_t*);
    Status (*findZ)(const T*, const T*, int32_t*);
};

// Each status is checked with ASSERT_EQ, which leaves this function on a mismatch, so an index is
// compared only after a successful call. ASSERT_EQ needs the function to return void.
template <typename T>
void RunEdgeCases(const EdgeFns<T>& f) {
    int32_t i = kUntouched;
    // The trailing 0 lets the same array be used with an explicit length of 3 and as a
    // zero-terminated string.
    const T abc[] = {'a', 'b', 'c', 0};
    const T aaaa[] = {'a', 'a', 'a', 'a', 0};
    // Has zeros inside and no terminator, so it may only go to the forms that take a length.
    const T zeros[] = {1, 0, 2, 0, 3};
    const T empty[] = {0};

    // Length 0 with any value or pattern.
    ASSERT_EQ(f.findC(abc, 0, 'a', &i), StatusOk);
    EXPECT_EQ(i, -1);
    ASSERT_EQ(f.findRevC(abc, 0, 'a', &i), StatusOk);
    EXPECT_EQ(i, -1);
    ASSERT_EQ(f.find(abc, 0, abc, 1, &i), StatusOk);
    EXPECT_EQ(i, -1);
    ASSERT_EQ(f.findRev(abc, 0, abc, 0, &i), StatusOk);
    EXPECT_EQ(i, -1);
    // Pattern length 0: -1, not 0.
    ASSERT_EQ(f.find(abc, 3, abc, 0, &i), StatusOk);
    // This differs from std::string::find, which finds an empty pattern at position 0.
    EXPECT_EQ(i, -1);
    ASSERT_EQ(f.findRev(abc, 3, abc, 0, &i), StatusOk);
    EXPECT_EQ(i, -1);
    // Pattern longer than the string.
    ASSERT_EQ(f.find(abc, 2, abc, 3, &i), StatusOk);
    // The array does hold 'c' just after the two counted elements, so a search that looked past
    // len would answer 0.
    EXPECT_EQ(i, -1);
    ASSERT_EQ(f.findRev(abc, 2, abc, 3, &i), StatusOk);
    EXPECT_EQ(i, -1);
    // The whole string.
    ASSERT_EQ(f.find(abc, 3, abc, 3, &i), StatusOk);
    EXPECT_EQ(i, 0);
    ASSERT_EQ(f.findRev(abc, 3, abc, 3, &i), StatusOk);
    EXPECT_EQ(i, 0);
    // Overlapping occurrences.
    ASSERT_EQ(f.find(aaaa, 4, aaaa, 2, &i), StatusOk);
    EXPECT_EQ(i, 0);
    ASSERT_EQ(f.findRev(aaaa, 4, aaaa, 2, &i), StatusOk);
    // The last possible start is len - plen: 4 - 2 = 2 here, and 4 - 3 = 1 for the three-element
    // pattern below.
    EXPECT_EQ(i, 2);
    ASSERT_EQ(f.findRev(aaaa, 4, aaaa, 3, &i), StatusOk);
    EXPECT_EQ(i, 1);
    // Value 0 is an ordinary value.
    ASSERT_EQ(f.findC(zeros, 5, 0, &i), StatusOk);
    EXPECT_EQ(i, 1);
    ASSERT_EQ(f.findRevC(zeros, 5, 0, &i), StatusOk);
    EXPECT_EQ(i, 3);
    ASSERT_EQ(f.findC(zeros, 5, 4, &i), StatusOk);
    EXPECT_EQ(i, -1);
    // Zero-terminated: value 0 gives the length, also for the empty string.
    ASSERT_EQ(f.findCZ(abc, 0, &i), StatusOk);
    EXPECT_EQ(i, 3);
    ASSERT_EQ(f.findCZ(empty, 0, &i), StatusOk);
    // The terminator itself is the match, so an empty string gives 0 and not -1.
    EXPECT_EQ(i, 0);
    ASSERT_EQ(f.findCZ(aaaa, 'a', &i), StatusOk);
    EXPECT_EQ(i, 0);
    ASSERT_EQ(f.findCZ(abc, 'c', &i), StatusOk);
    EXPECT_EQ(i, 2);
    ASSERT_EQ(f.findCZ(abc, 'd', &i), StatusOk);
    EXPECT_EQ(i, -1);
    ASSERT_EQ(f.findCZ(empty, 'a', &i), StatusOk);
    EXPECT_EQ(i, -1);
    // Zero-terminated patterns: the empty one gives -1.
    ASSERT_EQ(f.findZ(abc, abc + 1, &i), StatusOk);
    // abc + 1 is the string "bc", found at 1 in "abc". With the two swapped further down, the
    // pattern is longer than the text and the answer is -1.
    EXPECT_EQ(i, 1);
    ASSERT_EQ(f.findZ(abc, empty, &i), StatusOk);
    EXPECT_EQ(i, -1);
    ASSERT_EQ(f.findZ(empty, empty, &i), StatusOk);
    EXPECT_EQ(i, -1);
    ASSERT_EQ(f.findZ(abc + 1, abc, &i), StatusOk);
    EXPECT_EQ(i, -1);
    ASSERT_EQ(f.findZ(aaaa, aaaa + 1, &i), StatusOk);
    // "aaa" fits in "aaaa" at 0 and at 1, and the forward search reports the first.
    EXPECT_EQ(i, 0);
}

TEST(SearchExports, EdgeCasesBytes) {
    RunEdgeCases<uint8_t>({kvosFindC_8u, kvosFindRevC_8u, kvosFind_8u, kvosFindRev_8u,
                           kvosFindC_Z_8u, kvosFind_Z_8u});
}

TEST(SearchExports, EdgeCasesUnits) {
    RunEdgeCases<uint16_t>({kvosFindC_16u, kvosFindRevC_16u, kvosFind_16u, kvosFindRev_16u,
                            kvosFindC_Z_16u, kvosFind_Z_16u});
}

// Zero-terminated strings ending right at a guard page: nothing past the terminator
// is read.
TEST(SearchExports, ZeroTerminatedAgainstGuard) {
    for (size_t len = 0; len < 40; ++len) {
        GuardedBuffer<uint8_t> s(len + 1, GuardAt::End);
        // The text repeats "abc", so 'c' first appears at 2 and "bc" at 1. Both need three
        // elements: length 2 gives "ab" and -1, length 3 gives 2 and 1.
        for (size_t k = 0; k < len; ++k) s[k] = uint8_t('a' + k % 3);
        s[len] = 0;
        GuardedBuffer<uint8_t> p(3, GuardAt::End);
        p[0] = 'b';
        p[1] = 'c';
        p[2] = 0;
        int32_t i = kUntouched;
        ASSERT_EQ(kvosFindC_Z_8u(s.data(), 0, &i), StatusOk);
        EXPECT_EQ(i, int32_t(len));
        ASSERT_EQ(kvosFindC_Z_8u(s.data(), 'c', &i), StatusOk);
        EXPECT_EQ(i, len >= 3 ? 2 : -1);
        ASSERT_EQ(kvosFind_Z_8u(s.data(), p.data(), &i), StatusOk);
        EXPECT_EQ(i, len >= 3 ? 1 : -1);

        // The same as 16-bit units ending at the guard, at an odd address.
        GuardedBuffer<uint8_t> u(2 * (len + 1), GuardAt::End, 1, 0x77);
        // The unit 0x100 has a zero low byte, so a terminator scan that tested single bytes
        // instead of whole units would stop too early.
        for (size_t k = 0; k < len; ++k) PutUnit(u.data(), k, uint16_t(0x100 + k % 3));
        PutUnit(u.data(), len, 0);
        GuardedBuffer<uint8_t> q(6, GuardAt::End, 1, 0x77);
        PutUnit(q.data(), 0, 0x101);
        PutUnit(q.data(), 1, 0x102);
        PutUnit(q.data(), 2, 0);
        ASSERT_EQ(kvosFindC_Z_16u(UnitsAt(u.data()), 0, &i), StatusOk);
        EXPECT_EQ(i, int32_t(len));
        ASSERT_EQ(kvosFindC_Z_16u(UnitsAt(u.data()), 0x102, &i), StatusOk);
        EXPECT_EQ(i, len >= 3 ? 2 : -1);
        ASSERT_EQ(kvosFind_Z_16u(UnitsAt(u.data()), UnitsAt(q.data()), &i), StatusOk);
        EXPECT_EQ(i, len >= 3 ? 1 : -1);
    }
}

// A UTF-16 string at an odd address gives the results it gives at an even one.
TEST(SearchExports, UnitsAtOddAddresses) {
    // Neighbouring units share bytes on purpose. In little-endian order 0x0041, 0x4100 is 41 00 00
    // 41, so a search stepping by bytes would see 0x0000 between them, long before the real one at
    // 6. The lone surrogate 0xD800 is just another number to the search.
    const uint16_t text[] = {0x0041, 0x4100, 0x4141, 0xD800, 0x0041, 0x4100, 0x0000,
                             0xFFFF, 0x4100, 0x0041, 0x4100, 0x4141, 0x0041, 0x4100,
                             0x0041, 0x4100, 0x4141, 0xFFFF, 0x0000, 0x4100};
    const int32_t len = 20;
    const uint16_t pat[] = {0x0041, 0x4100};
    struct Expect {
        // Read off the array above: 0x0041 is at 0, 4, 9, 12 and 14, each time followed by 0x4100,
        // so the pair has the same first and last positions as the single unit.
        int32_t findC0041, findRevC0041, findC0000, findRevCFFFF, find, findRev;
    } const want = {0, 14, 6, 17, 0, 14};
    for (size_t off : {0, 1, 2, 3, 15, 16, 17}) {
        GuardedArena arena(2 * len, GuardAt::End);
        uint8_t* b = arena.Place(2 * len, off, 0x41);
        for (int32_t k = 0; k < len; ++k) PutUnit(b, size_t(k), text[k]);
        GuardedArena parena(4, GuardAt::Start);
        // With off + 1 the pattern always has the opposite parity to the text, so one of the two
        // is at an odd address in every round.
        uint8_t* pb = parena.Place(4, off + 1, 0x41);
        PutUnit(pb, 0, pat[0]);
        PutUnit(pb, 1, pat[1]);
        const uint16_t* s = UnitsAt(b);
        const uint16_t* p = UnitsAt(pb);
        int32_t i = kUntouched;
        ASSERT_EQ(kvosFindC_16u(s, len, 0x0041, &i), StatusOk);
        EXPECT_EQ(i, want.findC0041) << off;
        ASSERT_EQ(kvosFindRevC_16u(s, len, 0x0041, &i), StatusOk);
        EXPECT_EQ(i, want.findRevC0041) << off;
        ASSERT_EQ(kvosFindC_16u(s, len, 0x0000, &i), StatusOk);
        EXPECT_EQ(i, want.findC0000) << off;
        ASSERT_EQ(kvosFindRevC_16u(s, len, 0xFFFF, &i), StatusOk);
        EXPECT_EQ(i, want.findRevCFFFF) << off;
        ASSERT_EQ(kvosFind_16u(s, len, p, 2, &i), StatusOk);
        EXPECT_EQ(i, want.find) << off;
        ASSERT_EQ(kvosFindRev_16u(s, len, p, 2, &i), StatusOk);
        EXPECT_EQ(i, want.findRev) << off;
    }
}

// The byte searches through the frame at the block paths' sizes, literal results.
TEST(SearchExports, BytesThroughTheFrame) {
    // The filler 'a' is not a letter of "needle", so matches can come only from the two copies, at
    // 150 and 250.
    std::vector<uint8_t> text(300, 'a');
    memcpy(text.data() + 150, "needle", 6);
    memcpy(text.data() + 250, "needle", 6);
    int32_t i = kUntouched;
    ASSERT_EQ(kvosFind_8u(text.data(), 300, reinterpret_cast<const uint8_t*>("needle"), 6, &i),
              StatusOk);
    EXPECT_EQ(i, 150);
    ASSERT_EQ(kvosFindRev_8u(text.data(), 300, reinterpret_cast<const uint8_t*>("needle"), 6, &i),
              StatusOk);
    EXPECT_EQ(i, 250);
    ASSERT_EQ(kvosFindC_8u(text.data(), 300, 'n', &i), StatusOk);
    EXPECT_EQ(i, 150);
    ASSERT_EQ(kvosFindRevC_8u(text.data(), 300, 'e', &i), StatusOk);
    // The last 'e' is the sixth letter of the second copy: 250 + 5 = 255.
    EXPECT_EQ(i, 255);
}

}  // namespace
