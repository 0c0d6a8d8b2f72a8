// Splitting at a delimiter: parts, part counts and the +26/+27 warnings, argument
// statuses (per-part checks after earlier parts were written), and random text over a
// tiny alphabet against a plain reference splitter.
#include <gtest/gtest.h>

#include <string>

#include "edit_util.h"

namespace {

// Checks splitting at a delimiter for both element widths. RunSplit gives the function under test
// one guarded buffer per capacity and gathers status, count, lengths and contents into a SplitRun.
// The example tests compare that record with literal tables, and the random test compares it with
// the record ReferenceSplit builds by a simple scan. The argument test calls Split directly,
// because it needs null pointers and negative capacities that RunSplit cannot pass.
template <typename T>
class SplitTest : public ::testing::Test {};
TYPED_TEST_SUITE(SplitTest, ElementTypes);

constexpr uint8_t kPoison = 0xEE;

// Runs a split of `text` into parts with the given capacities (each buffer holds exactly
// its capacity, against a guard); returns the status and fills parts and count.
template <typename T>
struct SplitRun {
    Status status;
    // Holds the number of buffers offered before the call and the number of parts produced after
    // it.
    int32_t count;
    std::vector<std::vector<T>> parts;
    // Starts as the capacities and is overwritten with part lengths. Entries from count onward
    // must keep their capacity.
    std::vector<int32_t> lens;
    // Cleared by RunSplit alone; a reference result leaves it true.
    bool intact = true;
};

// Capacities must not be negative, since they are converted to buffer sizes.
template <typename T>
SplitRun<T> RunSplit(const std::vector<T>& text, T delim, const std::vector<int32_t>& capacities) {
    // Each buffer is held by pointer, so growth of this vector does not move it and the addresses
    // collected in dsts stay valid.
    std::vector<std::unique_ptr<GuardedBuffer<T>>> bufs;
    std::vector<T*> dsts;
    SplitRun<T> run;
    run.lens = capacities;
    for (int32_t c : capacities) {
        bufs.emplace_back(new GuardedBuffer<T>(size_t(c), GuardAt::End, 0, T(kPoison)));
        dsts.push_back(bufs.back()->data());
    }
    run.count = int32_t(capacities.size());
    static const T none[1] = {0};
    run.status = Edit<T>::Split(text.empty() ? none : text.data(), int32_t(text.size()), delim,
                                dsts.data(), run.lens.data(), &run.count);
    // The loop covers all buffers, so parts can have more entries than count. Callers should
    // compare only the first count of them.
    for (size_t k = 0; k < bufs.size(); ++k) {
        run.intact = run.intact && bufs[k]->OutsideIntact();
        int32_t got = run.lens[k] < 0 ? 0 : run.lens[k];
        // Limiting the range to the capacity keeps this copy inside the buffer even if the
        // reported length is too large.
        run.parts.emplace_back(dsts[k], dsts[k] + std::min(got, capacities[k]));
        // Elements beyond the written part must still be poison.
        for (int32_t i = got; i < capacities[k]; ++i)
            if (dsts[k][i] != T(kPoison)) run.intact = false;
    }
    return run;
}

TYPED_TEST(SplitTest, Examples) {
    using T = TypeParam;
    const T comma = Elem<T>(',');
    struct Case {
        const char* text;
        int32_t capacity;  // number of parts, each buffer 8 elements
        Status status;
        std::vector<std::string> parts;
    };
    // A delimiter ends a part and does not open another one. So "a,b," is two parts and fits two
    // buffers without a warning, "," is one empty part, and empty text has none.
    const Case cases[] = {
        {"a,b,c", 2, StatusWarnMoreParts, {"a", "b"}},
        {"a,b,c", 3, StatusOk, {"a", "b", "c"}},
        {"a,b,", 4, StatusOk, {"a", "b"}},
        {"a,b,", 2, StatusOk, {"a", "b"}},
        {",a", 4, StatusOk, {"", "a"}},
        {"a,,b", 4, StatusOk, {"a", "", "b"}},
        {",", 4, StatusOk, {""}},
        {",,", 4, StatusOk, {"", ""}},
        {"abc", 1, StatusOk, {"abc"}},
        {"abc,", 1, StatusOk, {"abc"}},
        {"abc,d", 1, StatusWarnMoreParts, {"abc"}},
        {"", 3, StatusOk, {}},
    };
    for (const Case& c : cases) {
        SplitRun<T> run = RunSplit<T>(Str<T>(c.text), comma, std::vector<int32_t>(c.capacity, 8));
        EXPECT_EQ(run.status, c.status) << c.text;
        // This has to stop the test on a mismatch, because the loop below indexes the results by
        // the expected part count.
        ASSERT_EQ(run.count, int32_t(c.parts.size())) << c.text;
        for (size_t k = 0; k < c.parts.size(); ++k) {
            EXPECT_EQ(run.lens[k], int32_t(c.parts[k].size())) << c.text << " part " << k;
            EXPECT_EQ(run.parts[k], Str<T>(c.parts[k].c_str())) << c.text << " part " << k;
        }
        for (size_t k = c.parts.size(); k < size_t(c.capacity); ++k)
            EXPECT_EQ(run.lens[k], 8) << c.text << " untouched part " << k;
        EXPECT_TRUE(run.intact) << c.text;
    }
}

TYPED_TEST(SplitTest, LongPartIsCutAndTheNextStartsAfterItsDelimiter) {
    using T = TypeParam;
    const T comma = Elem<T>(',');
    // "abcdef" is cut to 3 elements, and the next part starts at index 7, after the comma, not at
    // the dropped "def". "ijk" is cut to 2 in the same way.
    SplitRun<T> run = RunSplit<T>(Str<T>("abcdef,gh,ijk"), comma, {3, 5, 2});
    EXPECT_EQ(run.status, StatusWarnPartTruncated);
    ASSERT_EQ(run.count, 3);
    EXPECT_EQ(run.lens[0], 3);
    EXPECT_EQ(run.parts[0], Str<T>("abc"));
    EXPECT_EQ(run.lens[1], 2);
    EXPECT_EQ(run.parts[1], Str<T>("gh"));
    EXPECT_EQ(run.lens[2], 2);
    EXPECT_EQ(run.parts[2], Str<T>("ij"));
    EXPECT_TRUE(run.intact);
    // A capacity of 0 takes an empty part; more source left wins over the cut.
    run = RunSplit<T>(Str<T>("abc,de,f"), comma, {0, 8});
    // Both conditions hold here: "abc" is cut to nothing and "f" finds no buffer. A single status
    // can be returned, and the leftover text decides it.
    EXPECT_EQ(run.status, StatusWarnMoreParts);
    ASSERT_EQ(run.count, 2);
    EXPECT_EQ(run.lens[0], 0);
    EXPECT_EQ(run.parts[1], Str<T>("de"));
    EXPECT_TRUE(run.intact);
}

TYPED_TEST(SplitTest, ArgumentStatuses) {
    using T = TypeParam;
    std::vector<T> text = Str<T>("ab,cd,ef");
    const T comma = Elem<T>(',');
    T b0[4], b1[4];
    for (T& v : b0) v = T(kPoison);
    for (T& v : b1) v = T(kPoison);
    T* dsts[2] = {b0, b1};
    int32_t lens[2] = {4, 4};
    int32_t num = 2;
    EXPECT_EQ(Edit<T>::Split(nullptr, 8, comma, dsts, lens, &num), StatusNullPointer);
    EXPECT_EQ(Edit<T>::Split(text.data(), 8, comma, nullptr, lens, &num), StatusNullPointer);
    EXPECT_EQ(Edit<T>::Split(text.data(), 8, comma, dsts, nullptr, &num), StatusNullPointer);
    EXPECT_EQ(Edit<T>::Split(text.data(), 8, comma, dsts, lens, nullptr), StatusNullPointer);
    EXPECT_EQ(Edit<T>::Split(nullptr, -1, comma, dsts, lens, &num), StatusNullPointer);
    EXPECT_EQ(Edit<T>::Split(text.data(), -1, comma, dsts, lens, &num), StatusNegativeLength);
    num = 0;
    // With a part count of 0 as well, the negative length is still reported. The next call, with a
    // valid length, reaches the count check and gets StatusSize.
    EXPECT_EQ(Edit<T>::Split(text.data(), -1, comma, dsts, lens, &num), StatusNegativeLength);
    EXPECT_EQ(Edit<T>::Split(text.data(), 8, comma, dsts, lens, &num), StatusSize);
    EXPECT_EQ(num, 0);
    EXPECT_TRUE(AllEqual(b0, 4, T(kPoison)) && AllEqual(b1, 4, T(kPoison)));
    EXPECT_EQ(lens[0], 4);
    // Part 1 bad: part 0 is written first, the part count is left as it was.
    for (bool nullBuffer : {true, false}) {
        num = 2;
        // The previous round replaced this capacity with the length 2, so it is set again before
        // each call.
        lens[0] = 4;
        lens[1] = nullBuffer ? 4 : -1;
        dsts[1] = nullBuffer ? nullptr : b1;
        EXPECT_EQ(Edit<T>::Split(text.data(), 8, comma, dsts, lens, &num),
                  nullBuffer ? StatusNullPointer : StatusNegativeLength);
        EXPECT_EQ(num, 2);
        EXPECT_EQ(lens[0], 2);
        EXPECT_TRUE(Same(b0, Str<T>("ab")));
        EXPECT_TRUE(AllEqual(b1, 4, T(kPoison)));
    }
    // An empty source checks no part at all.
    dsts[0] = nullptr;
    // Part 0 now has a null buffer and part 1 still has capacity -1 from the last round, yet the
    // call succeeds with a count of 0.
    num = 2;
    EXPECT_EQ(Edit<T>::Split(text.data(), 0, comma, dsts, lens, &num), StatusOk);
    EXPECT_EQ(num, 0);
}

// Plain reference splitter.
template <typename T>
SplitRun<T> ReferenceSplit(const std::vector<T>& text, T delim, const std::vector<int32_t>& caps) {
    SplitRun<T> out;
    out.lens = caps;
    size_t p = 0;
    bool cut = false;
    int32_t k = 0;
    bool more = false;
    while (p < text.size()) {
        // Tested only while text remains, so a delimiter at the very end raises no warning when
        // the buffers are used up.
        if (k == int32_t(caps.size())) {
            more = true;
            break;
        }
        size_t e = p;
        while (e < text.size() && text[e] != delim) ++e;
        size_t len = e - p;
        // Shortening len leaves e on the delimiter, so the next part's start does not depend on
        // the cut.
        if (len > size_t(caps[k])) {
            cut = true;
            len = size_t(caps[k]);
        }
        out.lens[k] = int32_t(len);
        out.parts.emplace_back(text.begin() + p, text.begin() + p + len);
        ++k;
        // Without a closing delimiter this becomes size + 1, which also ends the loop. For
        // "abc,de,f", p goes 0, 4, 7.
        p = e + 1;
    }
    out.count = k;
    out.status = more ? StatusWarnMoreParts : cut ? StatusWarnPartTruncated : StatusOk;
    return out;
}

TYPED_TEST(SplitTest, RandomTextAgainstReference) {
    using T = TypeParam;
    TestRandom rng(21);
    const T delim = Elem<T>(',');
    for (int round = 0; round < 400; ++round) {
        // The first 300 rounds cover each length from 0 to 299 once; the remaining 100 draw longer
        // texts.
        size_t n = round < 300 ? size_t(round) : size_t(rng.Below(70000));
        // Repeated commas weight the draw: about 1 in 2, 4 in 6 or 1 in 11 elements is a
        // delimiter, giving runs of empty parts as well as longer ones.
        const char* alphabet = round % 3 == 0 ? "a," : round % 3 == 1 ? "ab,,,," : "abcdefghij,";
        if (round >= 300) alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123,";
        std::vector<T> text = RandomText<T>(n, alphabet, rng);
        std::vector<int32_t> caps(1 + rng.Below(12));
        // Small capacities of 0 to 7 make cuts frequent in the short rounds, zero included.
        for (int32_t& c : caps) c = int32_t(rng.Below(round >= 300 ? 40000 : 8));
        SplitRun<T> want = ReferenceSplit(text, delim, caps);
        SplitRun<T> got = RunSplit(text, delim, caps);
        ASSERT_EQ(got.status, want.status) << "round " << round;
        ASSERT_EQ(got.count, want.count) << "round " << round;
        for (int32_t k = 0; k < want.count; ++k) {
            ASSERT_EQ(got.lens[k], want.lens[k]) << "round " << round << " part " << k;
            ASSERT_EQ(got.parts[k], want.parts[k]) << "round " << round << " part " << k;
        }
        for (size_t k = size_t(want.count); k < caps.size(); ++k) ASSERT_EQ(got.lens[k], caps[k]);
        ASSERT_TRUE(got.intact) << "round " << round;
    }
}

}  // namespace
