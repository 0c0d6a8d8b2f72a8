// Insertion and removal, copying and in place: the ends, empty runs, destination equal to
// the source, statuses in check order with nothing written, and sweeps over lengths
// across the block thresholds against a plain reference on guarded buffers.
#include <gtest/gtest.h>

#include <climits>

#include "edit_util.h"

namespace {

// Checks element insertion and removal for 8-bit and 16-bit elements by running each test body
// once per type, with the matching functions picked through Edit<T>. Expected results are either
// written in a table or rebuilt with plain vector edits, then compared with what the copying form
// leaves in a destination and the in-place form leaves in the string and its length. In the
// example and sweep tests a separate destination has exactly the result's size, so a write past
// the result leaves the buffer. The status tests instead show that a refused call changes nothing.
template <typename T>
class InsertRemoveTest : public ::testing::Test {};
TYPED_TEST_SUITE(InsertRemoveTest, ElementTypes);

// As a 16-bit element this becomes 0x00EE. Str yields ASCII codes, at most with 0x0100 added, so
// no text element here can be mistaken for poison.
constexpr uint8_t kPoison = 0xEE;

TYPED_TEST(InsertRemoveTest, InsertExamples) {
    using T = TypeParam;
    // The start is a zero-based element index into src, and src's own length is a legal value
    // meaning append.
    struct Case {
        const char* src;
        const char* ins;
        int32_t start;
        const char* want;
    };
    const Case cases[] = {
        {"hello", "XY", 5, "helloXY"}, {"hello", "XY", 0, "XYhello"}, {"hello", "XY", 2, "heXYllo"},
        {"hello", "", 3, "hello"},     {"", "XY", 0, "XY"},           {"", "", 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<T> src = Str<T>(c.src), ins = Str<T>(c.ins), want = Str<T>(c.want);
        // An empty vector may return null from data(), and a null pointer has its own status.
        // Passing the address of a real element keeps the empty cases testing length 0, which must
        // give StatusOk.
        static const T none[1] = {0};
        const T* s = src.empty() ? none : src.data();
        const T* i = ins.empty() ? none : ins.data();
        {
            // The destination has no spare element: "hello" with "XY" gives exactly 7, so writing
            // an eighth would fall outside the buffer.
            GuardedBuffer<T> dst(want.size(), GuardAt::End, 0, T(kPoison));
            EXPECT_EQ(Edit<T>::Insert(s, int32_t(src.size()), i, int32_t(ins.size()), dst.data(),
                                      c.start),
                      StatusOk);
            EXPECT_TRUE(Same(dst.data(), want)) << c.want;
            EXPECT_TRUE(dst.OutsideIntact()) << c.want;
        }
        {
            // Destination equal to the source, with room for the insertion.
            GuardedBuffer<T> buf(want.size(), GuardAt::End, 0, T(kPoison));
            // The source sits at the front and the rest is room for growth. Inserting "XY" at 0
            // moves "hello" from positions 0..4 to 2..6, so the ranges overlap and a plain forward
            // copy would overwrite "llo" before reading it.
            for (size_t k = 0; k < src.size(); ++k) buf[k] = src[k];
            EXPECT_EQ(Edit<T>::Insert(buf.data(), int32_t(src.size()), i, int32_t(ins.size()),
                                      buf.data(), c.start),
                      StatusOk);
            EXPECT_TRUE(Same(buf.data(), want)) << c.want;
        }
        {
            GuardedBuffer<T> buf(want.size(), GuardAt::End, 0, T(kPoison));
            for (size_t k = 0; k < src.size(); ++k) buf[k] = src[k];
            // The length is read and written through the pointer: 5 on entry and 7 on return for
            // "hello" plus "XY". The insertion comes first in this form's arguments, unlike in the
            // copying form.
            int32_t len = int32_t(src.size());
            EXPECT_EQ(Edit<T>::InsertI(i, int32_t(ins.size()), buf.data(), &len, c.start),
                      StatusOk);
            EXPECT_EQ(len, int32_t(want.size()));
            EXPECT_TRUE(Same(buf.data(), want)) << c.want;
            EXPECT_TRUE(buf.OutsideIntact());
        }
    }
}

TYPED_TEST(InsertRemoveTest, RemoveExamples) {
    using T = TypeParam;
    struct Case {
        const char* src;
        int32_t start, count;
        const char* want;
    };
    // Removing 3 elements at 2 from "abcdef" keeps "ab" and moves 'f' from position 5 to 2. A
    // start equal to the length is legal as long as the count is 0.
    const Case cases[] = {
        {"abcdef", 4, 2, "abcd"}, {"abcdef", 0, 2, "cdef"},
        {"abcdef", 2, 3, "abf"},  {"abcdef", 3, 0, "abcdef"},
        {"abcdef", 0, 6, ""},     {"abcdef", 6, 0, "abcdef"},
        {"", 0, 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<T> src = Str<T>(c.src), want = Str<T>(c.want);
        static const T none[1] = {0};
        const T* s = src.empty() ? none : src.data();
        {
            GuardedBuffer<T> dst(want.size(), GuardAt::End, 0, T(kPoison));
            EXPECT_EQ(Edit<T>::Remove(s, int32_t(src.size()), dst.data(), c.start, c.count),
                      StatusOk);
            EXPECT_TRUE(Same(dst.data(), want)) << c.src << " " << c.start << " " << c.count;
            EXPECT_TRUE(dst.OutsideIntact());
        }
        // Both ways of editing within one buffer must agree: the copying form with source and
        // destination equal, and the form that takes a length pointer.
        for (bool inPlace : {false, true}) {
            GuardedBuffer<T> buf(src.size(), GuardAt::End, 0, T(kPoison));
            for (size_t k = 0; k < src.size(); ++k) buf[k] = src[k];
            int32_t len = int32_t(src.size());
            Status st = inPlace ? Edit<T>::RemoveI(buf.data(), &len, c.start, c.count)
                                : Edit<T>::Remove(buf.data(), len, buf.data(), c.start, c.count);
            EXPECT_EQ(st, StatusOk);
            // Remove receives the length by value, so len keeps the source length and the caller
            // has to work out the new one. RemoveI stores it: 6 becomes 3 when 3 elements go.
            EXPECT_EQ(len, inPlace ? int32_t(want.size()) : int32_t(src.size()));
            // This compares just the shortened text. After cutting "cde" from "abcdef" the whole
            // buffer reads "abfdef", and the loop below checks the trailing "def".
            EXPECT_TRUE(Same(buf.data(), want)) << c.src << " " << c.start << " " << c.count;
            // Beyond the new end the old elements stay.
            for (size_t k = want.size(); k < src.size(); ++k) EXPECT_EQ(buf[k], src[k]);
        }
    }
}

TYPED_TEST(InsertRemoveTest, InsertStatusesWriteNothing) {
    using T = TypeParam;
    std::vector<T> src = Str<T>("abcd"), ins = Str<T>("XY");
    // One destination serves all the rows and is checked once after the loop, so a write by any
    // refused call remains visible there.
    GuardedBuffer<T> dst(8, GuardAt::End, 0, T(kPoison));
    T* d = dst.data();
    const T* s = src.data();
    const T* i = ins.data();
    struct Case {
        bool nullSrc, nullIns, nullDst;
        int32_t srcLen, insLen, start;
        Status want;
    };
    // The fourth row combines a null source with negative numbers and still expects the null
    // status, which fixes the order of the checks. Start 5 exceeds length 4 and is refused even
    // with an empty insertion, so a zero insertion length must not return early.
    const Case cases[] = {
        {true, false, false, 4, 2, 0, StatusNullPointer},
        {false, true, false, 4, 2, 0, StatusNullPointer},
        {false, false, true, 4, 2, 0, StatusNullPointer},
        {true, false, false, -1, -1, -1, StatusNullPointer},
        {false, false, false, -1, 2, 0, StatusNegativeLength},
        {false, false, false, 4, -1, 0, StatusNegativeLength},
        {false, false, false, 4, 2, -1, StatusNegativeLength},
        {false, false, false, 4, 2, 5, StatusNegativeLength},
        {false, false, false, 4, 0, 5, StatusNegativeLength},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Edit<T>::Insert(c.nullSrc ? nullptr : s, c.srcLen, c.nullIns ? nullptr : i,
                                  c.insLen, c.nullDst ? nullptr : d, c.start),
                  c.want);
        // The in-place form: the string is the destination, its length read through a pointer.
        std::vector<T> str = Str<T>("abcd__");
        // The string has room for 4 + 2 elements, so a call that wrongly went ahead would show up
        // as changed text and not as an overrun.
        std::vector<T> before = str;
        int32_t len = c.srcLen;
        // Here the string plays the destination, so the null-destination flag selects the string
        // pointer and the null-source flag the length pointer. The same table and expected
        // statuses then serve both forms.
        EXPECT_EQ(
            Edit<T>::InsertI(c.nullIns ? nullptr : i, c.insLen, c.nullDst ? nullptr : str.data(),
                             c.nullSrc ? nullptr : &len, c.start),
            c.want);
        EXPECT_EQ(len, c.srcLen);
        EXPECT_EQ(str, before);
    }
    EXPECT_TRUE(AllEqual(d, 8, T(kPoison)));
    // A length that would no longer fit a signed 32-bit count.
    std::vector<T> str = Str<T>("ab");
    // Adding 2 gives INT32_MAX + 1, which a signed 32-bit count cannot hold. The string really has
    // two elements, so the call must refuse before it moves anything by this length.
    int32_t len = INT32_MAX - 1;
    EXPECT_EQ(Edit<T>::InsertI(i, 2, str.data(), &len, 0), StatusNegativeLength);
    EXPECT_EQ(len, INT32_MAX - 1);
    EXPECT_EQ(str, Str<T>("ab"));
}

TYPED_TEST(InsertRemoveTest, RemoveStatusesWriteNothing) {
    using T = TypeParam;
    std::vector<T> src = Str<T>("abcd");
    GuardedBuffer<T> dst(8, GuardAt::End, 0, T(kPoison));
    T* d = dst.data();
    struct Case {
        bool nullSrc, nullDst;
        int32_t srcLen, start, count;
        Status want;
    };
    // Start 3 with count 2 ends at 5, one past length 4. In the last row a 32-bit sum of start and
    // count would wrap to -2 and look in range, so the bound has to be tested without that sum.
    const Case cases[] = {
        {true, false, 4, 0, 1, StatusNullPointer},
        {false, true, 4, 0, 1, StatusNullPointer},
        {true, true, -1, -1, -1, StatusNullPointer},
        {false, false, 4, 0, -1, StatusNegativeLength},
        {false, false, 4, -1, 1, StatusNegativeLength},
        {false, false, 4, 3, 2, StatusNegativeLength},
        {false, false, 4, 5, 0, StatusNegativeLength},
        {false, false, -1, 0, 0, StatusNegativeLength},
        {false, false, 4, INT32_MAX, INT32_MAX, StatusNegativeLength},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Edit<T>::Remove(c.nullSrc ? nullptr : src.data(), c.srcLen,
                                  c.nullDst ? nullptr : d, c.start, c.count),
                  c.want);
        std::vector<T> str = src;
        int32_t len = c.srcLen;
        // The null-destination flag stands for the length pointer here, as this form has no
        // separate destination.
        EXPECT_EQ(Edit<T>::RemoveI(c.nullSrc ? nullptr : str.data(), c.nullDst ? nullptr : &len,
                                   c.start, c.count),
                  c.want);
        EXPECT_EQ(len, c.srcLen);
        EXPECT_EQ(str, src);
    }
    EXPECT_TRUE(AllEqual(d, 8, T(kPoison)));
}

// Lengths across the move thresholds, insertion and removal at the ends and inside, into
// exactly sized guarded buffers, against plain vector edits.
TYPED_TEST(InsertRemoveTest, SweepAgainstReference) {
    using T = TypeParam;
    TestRandom rng(33);
    // Values next to 16, 64 and 256 leave a remainder of nothing, one element or one short of a
    // block. The byte counts double for 16-bit elements.
    const size_t lengths[] = {0, 1, 2, 15, 16, 17, 63, 64, 65, 255, 256, 257, 8191, 16390, 33000};
    const size_t insertLengths[] = {1, 3, 32, 100, 300, 17000};
    for (size_t n : lengths) {
        std::vector<T> src = RandomText<T>(n, "abcdefgh", rng);
        static const T none[1] = {0};
        const T* s = src.empty() ? none : src.data();
        // Subtracting (n > 0) gives the last element's index without wrapping below zero when n is
        // 0. Short lengths repeat some starts, which costs time but does no harm.
        const size_t starts[] = {0, 1, n / 2, n - (n > 0), n};
        for (size_t start : starts) {
            // This drops start 1 for the empty text.
            if (start > n) continue;
            for (size_t m : insertLengths) {
                // The inserted letters do not occur in the source alphabet, so an element taken
                // from the wrong side of the seam cannot match by chance.
                std::vector<T> ins = RandomText<T>(m, "XYZ", rng);
                // The reference is prefix, insertion, tail. With n 15, start 7 and m 3 that is 7 +
                // 3 + 8 = 18 elements.
                std::vector<T> want(src.begin(), src.begin() + start);
                want.insert(want.end(), ins.begin(), ins.end());
                want.insert(want.end(), src.begin() + start, src.end());
                GuardedBuffer<T> dst(want.size(), GuardAt::End, 0, T(kPoison));
                ASSERT_EQ(Edit<T>::Insert(s, int32_t(n), ins.data(), int32_t(m), dst.data(),
                                          int32_t(start)),
                          StatusOk);
                ASSERT_TRUE(Same(dst.data(), want)) << n << " " << start << " " << m;
                ASSERT_TRUE(dst.OutsideIntact());
                GuardedBuffer<T> buf(want.size(), GuardAt::End, 0, T(kPoison));
                for (size_t k = 0; k < n; ++k) buf[k] = src[k];
                int32_t len = int32_t(n);
                ASSERT_EQ(
                    Edit<T>::InsertI(ins.data(), int32_t(m), buf.data(), &len, int32_t(start)),
                    StatusOk);
                ASSERT_EQ(len, int32_t(want.size()));
                ASSERT_TRUE(Same(buf.data(), want)) << n << " " << start << " " << m;
                ASSERT_TRUE(buf.OutsideIntact());
            }
            // The count n - start removes the whole tail. For n 16 and start 8 the counts tried
            // are 0, 1, 5, 5 and 8, while 64 is skipped because it runs past the end.
            for (size_t m : {size_t(0), size_t(1), size_t(5), size_t(64), n / 3, n - start}) {
                if (start + m > n) continue;
                std::vector<T> want(src.begin(), src.begin() + start);
                want.insert(want.end(), src.begin() + start + m, src.end());
                GuardedBuffer<T> dst(want.size(), GuardAt::End, 0, T(kPoison));
                ASSERT_EQ(Edit<T>::Remove(s, int32_t(n), dst.data(), int32_t(start), int32_t(m)),
                          StatusOk);
                ASSERT_TRUE(Same(dst.data(), want)) << n << " " << start << " " << m;
                ASSERT_TRUE(dst.OutsideIntact());
                // Removal never lengthens the text, so the in-place buffer needs just the source's
                // n elements.
                GuardedBuffer<T> buf(n, GuardAt::End, 0, T(kPoison));
                for (size_t k = 0; k < n; ++k) buf[k] = src[k];
                int32_t len = int32_t(n);
                ASSERT_EQ(Edit<T>::RemoveI(buf.data(), &len, int32_t(start), int32_t(m)), StatusOk);
                ASSERT_EQ(len, int32_t(want.size()));
                ASSERT_TRUE(Same(buf.data(), want)) << n << " " << start << " " << m;
                ASSERT_TRUE(buf.OutsideIntact());
            }
        }
    }
}

}  // namespace
