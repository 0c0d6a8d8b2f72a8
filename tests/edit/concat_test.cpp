// Concatenation of two strings and of lists, with and without delimiter: results,
// statuses in check order, list failures at entry k after entries before k were written,
// and long lists against a plain reference on a guarded destination.
#include <gtest/gtest.h>

#include "common/frame_test_util.h"
#include "edit_util.h"

namespace {

// Holds no state; it only lets each TYPED_TEST below run once for every type in ElementTypes.
template <typename T>
class ConcatTest : public ::testing::Test {};
TYPED_TEST_SUITE(ConcatTest, ElementTypes);

// Fills destinations before a call. None of the test strings or delimiters contains this value, so
// an element that still holds it was not written.
constexpr uint8_t kPoison = 0xEE;

TYPED_TEST(ConcatTest, TwoStrings) {
    using T = TypeParam;
    struct Case {
        const char* first;
        const char* second;
        const char* want;
    };
    // Either side empty, both empty, and single elements: an empty side must add nothing and must
    // not shift the other.
    const Case cases[] = {
        {"ab", "cde", "abcde"}, {"", "xy", "xy"}, {"xy", "", "xy"}, {"", "", ""}, {"q", "r", "qr"}};
    for (const Case& c : cases) {
        std::vector<T> a = Str<T>(c.first), b = Str<T>(c.second), want = Str<T>(c.want);
        // Sized to the exact result, so a single element written too far lands outside the buffer,
        // where OutsideIntact looks for it.
        GuardedBuffer<T> dst(want.size(), GuardAt::End, 0, T(kPoison));
        // The data() of an empty vector may be null, and pointers are checked before lengths, so
        // empty strings are passed as a real address with length 0.
        const T dummy[1] = {0};
        EXPECT_EQ(Edit<T>::Concat(a.empty() ? dummy : a.data(), int32_t(a.size()),
                                  b.empty() ? dummy : b.data(), int32_t(b.size()), dst.data()),
                  StatusOk);
        EXPECT_TRUE(Same(dst.data(), want)) << c.want;
        EXPECT_TRUE(dst.OutsideIntact()) << c.want;
    }
}

TYPED_TEST(ConcatTest, TwoStringsStatusesWriteNothing) {
    using T = TypeParam;
    std::vector<T> a = Str<T>("ab");
    GuardedBuffer<T> dst(8, GuardAt::End, 0, T(kPoison));
    T* d = dst.data();
    EXPECT_EQ(Edit<T>::Concat(nullptr, 2, a.data(), 2, d), StatusNullPointer);
    EXPECT_EQ(Edit<T>::Concat(a.data(), 2, nullptr, 2, d), StatusNullPointer);
    EXPECT_EQ(Edit<T>::Concat(a.data(), 2, a.data(), 2, nullptr), StatusNullPointer);
    // Both faults at once: the null pointer is reported, not the negative length, which fixes the
    // order of the checks.
    EXPECT_EQ(Edit<T>::Concat(nullptr, -1, a.data(), -1, d), StatusNullPointer);
    EXPECT_EQ(Edit<T>::Concat(a.data(), -1, a.data(), 2, d), StatusNegativeLength);
    EXPECT_EQ(Edit<T>::Concat(a.data(), 2, a.data(), -1, d), StatusNegativeLength);
    // One look at the end covers all the calls above, since they share the destination and none
    // may touch it.
    EXPECT_TRUE(AllEqual(d, 8, T(kPoison)));
}

TYPED_TEST(ConcatTest, ListsWithAndWithoutDelimiter) {
    using T = TypeParam;
    std::vector<T> ab = Str<T>("ab"), c = Str<T>("c");
    const T empty[1] = {0};
    // The empty entry sits in the middle, where a delimiter is due on both sides of it.
    const T* srcs[] = {ab.data(), empty, c.data()};
    const int32_t lens[] = {2, 0, 1};
    const T comma = Elem<T>(',');
    {
        // 2 + 0 + 1 elements; the delimited form below needs two more, one between each pair of
        // neighbours, hence 5.
        GuardedBuffer<T> dst(3, GuardAt::End, 0, T(kPoison));
        EXPECT_EQ(Edit<T>::ConcatList(srcs, lens, 3, dst.data()), StatusOk);
        EXPECT_TRUE(Same(dst.data(), Str<T>("abc")));
        EXPECT_TRUE(dst.OutsideIntact());
    }
    {
        GuardedBuffer<T> dst(5, GuardAt::End, 0, T(kPoison));
        EXPECT_EQ(Edit<T>::ConcatListC(srcs, lens, 3, comma, dst.data()), StatusOk);
        // The empty entry still counts as an entry, so its two delimiters stand next to each
        // other.
        EXPECT_TRUE(Same(dst.data(), Str<T>("ab,,c")));
        EXPECT_TRUE(dst.OutsideIntact());
    }
    {
        // One entry: no delimiter at all.
        GuardedBuffer<T> dst(2, GuardAt::End, 0, T(kPoison));
        // The count of 1 limits the call to "ab", although the arrays hold three entries.
        EXPECT_EQ(Edit<T>::ConcatListC(srcs, lens, 1, comma, dst.data()), StatusOk);
        EXPECT_TRUE(Same(dst.data(), ab));
        EXPECT_TRUE(dst.OutsideIntact());
    }
}

TYPED_TEST(ConcatTest, ListArgumentStatuses) {
    using T = TypeParam;
    std::vector<T> ab = Str<T>("ab");
    const T* srcs[] = {ab.data()};
    const int32_t lens[] = {2};
    GuardedBuffer<T> dst(8, GuardAt::End, 0, T(kPoison));
    T* d = dst.data();
    T x = Elem<T>(';');
    EXPECT_EQ(Edit<T>::ConcatList(nullptr, lens, 1, d), StatusNullPointer);
    EXPECT_EQ(Edit<T>::ConcatList(srcs, nullptr, 1, d), StatusNullPointer);
    EXPECT_EQ(Edit<T>::ConcatList(srcs, lens, 1, nullptr), StatusNullPointer);
    // A null destination outranks the bad count, so the pointers are checked first here too.
    EXPECT_EQ(Edit<T>::ConcatList(srcs, lens, 0, nullptr), StatusNullPointer);
    // An empty list is an error, not an empty result: a count of 0 gets the same status as a
    // negative one.
    EXPECT_EQ(Edit<T>::ConcatList(srcs, lens, 0, d), StatusSize);
    EXPECT_EQ(Edit<T>::ConcatList(srcs, lens, -3, d), StatusSize);
    EXPECT_EQ(Edit<T>::ConcatListC(nullptr, lens, 1, x, d), StatusNullPointer);
    EXPECT_EQ(Edit<T>::ConcatListC(srcs, nullptr, 0, x, d), StatusNullPointer);
    EXPECT_EQ(Edit<T>::ConcatListC(srcs, lens, 1, x, nullptr), StatusNullPointer);
    EXPECT_EQ(Edit<T>::ConcatListC(srcs, lens, 0, x, d), StatusSize);
    EXPECT_TRUE(AllEqual(d, 8, T(kPoison)));
}

// Entry k bad (null pointer or negative length): the call fails with that status after
// writing entries 0..k-1 (and, for the delimited form, the delimiters before them, but
// not the one before entry k).
TYPED_TEST(ConcatTest, ListFailsAtEntryAfterWritingEarlierEntries) {
    using T = TypeParam;
    // The lengths 3, 2, 5 and 1 all differ, so an entry written with its neighbour's length shows
    // up in the result.
    std::vector<T> e0 = Str<T>("one"), e1 = Str<T>("tw"), e2 = Str<T>("three"), e3 = Str<T>("z");
    const T* good[] = {e0.data(), e1.data(), e2.data(), e3.data()};
    const int32_t goodLens[] = {3, 2, 5, 1};
    const T semi = Elem<T>(';');
    for (bool delimited : {false, true}) {
        // k = 0 is the case where nothing at all may be written, and k = 3 the one where only the
        // last entry is missing.
        for (int k = 0; k < 4; ++k) {
            for (bool nullEntry : {true, false}) {
                // Fresh copies for each combination, so that entry k is the only bad one.
                const T* srcs[4] = {good[0], good[1], good[2], good[3]};
                int32_t lens[4] = {goodLens[0], goodLens[1], goodLens[2], goodLens[3]};
                // Only one property is spoilt at a time: a null entry keeps its valid length and a
                // negative length keeps its valid pointer, so the status has a single possible
                // cause.
                if (nullEntry)
                    srcs[k] = nullptr;
                else
                    lens[k] = -1;
                std::vector<T> want;
                for (int j = 0; j < k; ++j) {
                    // For k = 2 this builds "one;tw": the delimiter before "tw" is there, the one
                    // that would precede "three" is not.
                    if (delimited && j > 0) want.push_back(semi);
                    want.insert(want.end(), good[j], good[j] + goodLens[j]);
                }
                // The complete delimited list would take 11 + 3 = 14 elements, so 16 leaves room
                // for it, and any write beyond the expected part stays visible inside the buffer.
                GuardedBuffer<T> dst(16, GuardAt::End, 0, T(kPoison));
                Status st = delimited ? Edit<T>::ConcatListC(srcs, lens, 4, semi, dst.data())
                                      : Edit<T>::ConcatList(srcs, lens, 4, dst.data());
                EXPECT_EQ(st, nullEntry ? StatusNullPointer : StatusNegativeLength)
                    << "entry " << k << " delimited " << delimited;
                EXPECT_TRUE(Same(dst.data(), want)) << "entry " << k << " delimited " << delimited;
                // For k = 2 with delimiters, 6 elements are written and the remaining 10 must
                // still be poison.
                EXPECT_TRUE(AllEqual(dst.data() + want.size(), 16 - want.size(), T(kPoison)))
                    << "entry " << k << " delimited " << delimited;
            }
        }
    }
}

// Many entries of lengths around the block thresholds, on an exactly sized guarded
// destination, against a plain concatenation.
TYPED_TEST(ConcatTest, LongListsAgainstReference) {
    using T = TypeParam;
    // A fixed seed, so a failure repeats with the same text.
    TestRandom rng(5);
    // The checks with two strings below pick entries 8 and 9 (16385 and 33000 elements) by index,
    // so keep those positions when adding lengths.
    const size_t lengths[] = {0, 1, 7, 31, 64, 255, 256, 1000, 16385, 33000, 3, 0, 129};
    std::vector<std::vector<T>> entries;
    // The delimiter '|' is not in this alphabet, so one that is missing or misplaced cannot be
    // hidden by the text around it.
    for (size_t n : lengths) entries.push_back(RandomText<T>(n, "abcdefxyz", rng));
    std::vector<const T*> srcs;
    std::vector<int32_t> lens;
    static const T none[1] = {0};
    // srcs points into the vectors held by entries, so entries must not be changed or resized
    // while srcs is in use.
    for (auto& e : entries) {
        srcs.push_back(e.empty() ? none : e.data());
        lens.push_back(int32_t(e.size()));
    }
    const T delim = Elem<T>('|');
    for (bool delimited : {false, true}) {
        std::vector<T> want;
        for (size_t k = 0; k < entries.size(); ++k) {
            if (delimited && k > 0) want.push_back(delim);
            want.insert(want.end(), entries[k].begin(), entries[k].end());
        }
        // All entries together make 51131 elements, plus 12 delimiters in the delimited form. The
        // size is exact, so an extra delimiter after the last entry would fall outside.
        GuardedBuffer<T> dst(want.size(), GuardAt::End, 1, T(kPoison));
        int32_t n = int32_t(entries.size());
        Status st = delimited ? Edit<T>::ConcatListC(srcs.data(), lens.data(), n, delim, dst.data())
                              : Edit<T>::ConcatList(srcs.data(), lens.data(), n, dst.data());
        EXPECT_EQ(st, StatusOk);
        EXPECT_TRUE(Same(dst.data(), want)) << delimited;
        EXPECT_TRUE(dst.OutsideIntact()) << delimited;
        // Two strings across the same thresholds.
        GuardedBuffer<T> two(entries[8].size() + entries[9].size(), GuardAt::End, 1, T(kPoison));
        // The second string starts right after the first, at element 16385, and the result fills
        // the buffer of 49385 elements completely.
        EXPECT_EQ(
            Edit<T>::Concat(entries[8].data(), lens[8], entries[9].data(), lens[9], two.data()),
            StatusOk);
        // Joined in a copy: appending to entries[8] itself could move its storage and leave srcs
        // dangling for the delimited pass.
        std::vector<T> both = entries[8];
        both.insert(both.end(), entries[9].begin(), entries[9].end());
        EXPECT_TRUE(Same(two.data(), both));
        EXPECT_TRUE(two.OutsideIntact());
    }
}

TEST(EditExports, NoneServedByPlaceholder) {
    // The list also covers the split, insert, remove and replace exports, not just concatenation.
    // They are looked up by name, so a new export of this family is checked only once its name is
    // added.
    const char* names[] = {"kvosConcat_8u",      "kvosConcat_16u",     "kvosConcat_8u_D2L",
                           "kvosConcat_16u_D2L", "kvosConcatC_8u_D2L", "kvosConcatC_16u_D2L",
                           "kvosSplitC_8u_D2L",  "kvosSplitC_16u_D2L", "kvosInsert_8u",
                           "kvosInsert_16u",     "kvosInsert_8u_I",    "kvosInsert_16u_I",
                           "kvosRemove_8u",      "kvosRemove_16u",     "kvosRemove_8u_I",
                           "kvosRemove_16u_I",   "kvosReplaceC_8u",    "kvosReplaceC_16u"};
    for (const char* name : names) EXPECT_FALSE(ServedByPlaceholder(name)) << name;
}

}  // namespace
