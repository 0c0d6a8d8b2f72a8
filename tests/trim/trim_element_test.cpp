// kvosTrimC_8u/16u and kvosTrimC_8u_I/16u_I: literal cases, argument checks, the
// destination-equals-source form, and sweeps over lengths around the word-scan
// threshold, every run of trimmed elements and every start alignment, against a plain
// reference, on guarded buffers, on every vector tier.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/frame_test_util.h"
#include "common/guarded.h"
#include "common/tiers.h"

namespace {

TEST(TrimElementFrame, ExportsAreImplemented) {
    for (const char* name : {"kvosTrimC_8u", "kvosTrimC_16u", "kvosTrimC_8u_I", "kvosTrimC_16u_I"})
        EXPECT_FALSE(ServedByPlaceholder(name)) << name;
}

const uint8_t* Bytes(const char* s) {
    return reinterpret_cast<const uint8_t*>(s);
}

TEST(TrimElement, LiteralCases) {
    uint8_t dst[8];
    std::fill(dst, dst + 8, '#');
    int32_t len = -1;
    ASSERT_EQ(kvosTrimC_8u(Bytes("  ab  "), 6, ' ', dst, &len), StatusOk);
    EXPECT_EQ(len, 2);
    EXPECT_EQ(std::string(dst, dst + 8), "ab######");

    std::fill(dst, dst + 8, '#');
    ASSERT_EQ(kvosTrimC_8u(Bytes("    "), 4, ' ', dst, &len), StatusOk);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(std::string(dst, dst + 8), "########");  // untouched

    ASSERT_EQ(kvosTrimC_8u(Bytes(""), 0, ' ', dst, &len), StatusOk);
    EXPECT_EQ(len, 0);
    ASSERT_EQ(kvosTrimC_8u(Bytes("a b"), 3, ' ', dst, &len), StatusOk);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(std::string(dst, dst + 3), "a b");
    ASSERT_EQ(kvosTrimC_8u(Bytes("\0\0x\0"), 4, 0, dst, &len), StatusOk);
    EXPECT_EQ(len, 1);
    EXPECT_EQ(dst[0], 'x');
}

TEST(TrimElement, UnitsInPlace) {
    // 20 units, the first 3 and the last 4 the element: 13 units move to the start.
    std::vector<uint16_t> s(20, 0x3000);
    for (int i = 3; i < 16; ++i) s[i] = uint16_t(0x0400 + i);
    s[8] = 0x3000;  // inside the kept run: stays
    int32_t len = 20;
    ASSERT_EQ(kvosTrimC_16u_I(s.data(), &len, 0x3000), StatusOk);
    ASSERT_EQ(len, 13);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(s[i], i + 3 == 8 ? 0x3000 : 0x0400 + i + 3) << i;
}

TEST(TrimElement, BytesWithDestinationEqualToSource) {
    std::string buf = "xxxhello, worldxx";
    int32_t len = -1;
    uint8_t* p = reinterpret_cast<uint8_t*>(&buf[0]);
    ASSERT_EQ(kvosTrimC_8u(p, 17, 'x', p, &len), StatusOk);
    EXPECT_EQ(len, 12);
    EXPECT_EQ(buf.substr(0, 12), "hello, world");
    // Everything trimmed; the length is stored and becomes 0.
    std::string all = "xxxx";
    p = reinterpret_cast<uint8_t*>(&all[0]);
    ASSERT_EQ(kvosTrimC_8u(p, 4, 'x', p, &len), StatusOk);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(all, "xxxx");
}

TEST(TrimElementChecks, StatusesAndOrder) {
    const uint8_t s[] = {' ', 'a'};
    const uint16_t w[] = {' ', 'a'};
    uint8_t d[2] = {9, 9};
    uint16_t dw[2] = {9, 9};
    int32_t len = 77;
    EXPECT_EQ(kvosTrimC_8u(nullptr, 2, ' ', d, &len), StatusNullPointer);
    EXPECT_EQ(kvosTrimC_8u(s, 2, ' ', nullptr, &len), StatusNullPointer);
    EXPECT_EQ(kvosTrimC_8u(s, 2, ' ', d, nullptr), StatusNullPointer);
    EXPECT_EQ(kvosTrimC_8u(nullptr, -1, ' ', d, &len), StatusNullPointer);  // null first
    EXPECT_EQ(kvosTrimC_8u(s, -1, ' ', d, &len), StatusNegativeLength);
    EXPECT_EQ(kvosTrimC_8u(d, -1, ' ', d, &len), StatusNegativeLength);  // also in place
    EXPECT_EQ(kvosTrimC_16u(nullptr, 2, ' ', dw, &len), StatusNullPointer);
    EXPECT_EQ(kvosTrimC_16u(w, 2, ' ', nullptr, &len), StatusNullPointer);
    EXPECT_EQ(kvosTrimC_16u(w, 2, ' ', dw, nullptr), StatusNullPointer);
    EXPECT_EQ(kvosTrimC_16u(nullptr, -3, ' ', dw, &len), StatusNullPointer);
    EXPECT_EQ(kvosTrimC_16u(w, -1, ' ', dw, &len), StatusNegativeLength);
    EXPECT_EQ(len, 77);
    EXPECT_EQ(d[0], 9);
    EXPECT_EQ(dw[0], 9);

    uint8_t b[2] = {' ', 'a'};
    uint16_t bw[2] = {' ', 'a'};
    EXPECT_EQ(kvosTrimC_8u_I(nullptr, &len, ' '), StatusNullPointer);
    EXPECT_EQ(kvosTrimC_8u_I(b, nullptr, ' '), StatusNullPointer);
    EXPECT_EQ(kvosTrimC_16u_I(nullptr, &len, ' '), StatusNullPointer);
    EXPECT_EQ(kvosTrimC_16u_I(bw, nullptr, ' '), StatusNullPointer);
    int32_t negative = -1;
    EXPECT_EQ(kvosTrimC_8u_I(b, &negative, ' '), StatusNegativeLength);
    EXPECT_EQ(kvosTrimC_16u_I(bw, &negative, ' '), StatusNegativeLength);
    EXPECT_EQ(negative, -1);
    EXPECT_EQ(b[0], ' ');
    EXPECT_EQ(bw[0], ' ');
}

template <typename T>
void ReferenceRun(const T* s, int32_t len, T val, int32_t& first, int32_t& last) {
    first = 0;
    while (first < len && s[first] == val) ++first;
    last = len;
    while (last > first && s[last - 1] == val) --last;
}

// Element values that share bytes with the trimmed one, so a word compare that mixes
// elements up shows.
template <typename T>
struct Values;
template <>
struct Values<uint8_t> {
    static constexpr uint8_t val = 0x20;
    static constexpr uint8_t near[3] = {0x21, 0x00, 0xA0};
};
template <>
struct Values<uint16_t> {
    static constexpr uint16_t val = 0x2020;
    static constexpr uint16_t near[3] = {0x2000, 0x0020, 0x2021};
};

// Every length 0..40 with every count of leading and trailing elements, at every
// alignment (the word alignment step), copying and in place; the copy's end sits
// against a guard page.
template <typename T>
void Sweep() {
    constexpr int32_t kMax = 304;
    const T val = Values<T>::val;
    const T poison = T(0x5A5A);
    // Sources 0..3 elements away from a guard page after or before them; the gap holds
    // the trimmed element itself, so a word read across the string's end or start
    // (which a page guard cannot see when the gap is shorter than a word) changes the
    // answer.
    std::vector<std::unique_ptr<GuardedBuffer<T>>> after, before;
    for (int32_t gap = 0; gap < 4; ++gap) {
        after.emplace_back(new GuardedBuffer<T>(kMax, GuardAt::End, size_t(gap), val));
        before.emplace_back(new GuardedBuffer<T>(kMax, GuardAt::Start, size_t(gap), val));
    }
    GuardedBuffer<T> dst(kMax, GuardAt::End, 0, poison);
    TestRandom rnd(sizeof(T));
    std::vector<T> str(kMax);
    // Every length to 40 with every trimmed run at either end; longer lengths (the wide
    // tiers' steps) with runs around those steps.
    std::vector<int32_t> lens;
    for (int32_t len = 0; len <= 40; ++len) lens.push_back(len);
    for (int32_t len : {63, 64, 65, 129, 200, 300}) lens.push_back(len);
    auto runs = [](int32_t len) {
        std::vector<int32_t> r;
        if (len <= 40) {
            for (int32_t n = 0; n <= len; ++n) r.push_back(n);
            return r;
        }
        for (int32_t n : {0, 1, 2, 15, 16, 31, 32, 33, 63, 64, 65, 127, 128, 129, len / 2, len - 1})
            if (n <= len) r.push_back(n);
        return r;
    };
    for (int32_t len : lens) {
        for (int32_t lead : runs(len)) {
            for (int32_t trail : runs(len)) {
                if (lead + trail > len) continue;
                for (int32_t i = 0; i < len; ++i) {
                    uint32_t r = rnd.Below(4);
                    str[i] = r == 0 ? val : Values<T>::near[r - 1];
                }
                for (int32_t i = 0; i < lead; ++i) str[i] = val;
                for (int32_t i = len - trail; i < len; ++i) str[i] = val;
                if (lead < len) str[lead] = Values<T>::near[rnd.Below(3)];
                if (len - trail - 1 >= lead) str[len - trail - 1] = Values<T>::near[rnd.Below(3)];
                int32_t first, last;
                ReferenceRun(str.data(), len, val, first, last);
                int32_t want = last - first;
                for (int32_t place = 0; place < 8; ++place) {
                    int32_t gap = place / 2;
                    T* s = place % 2 ? before[gap]->data() : after[gap]->data() + (kMax - len);
                    std::copy(str.begin(), str.begin() + len, s);
                    T* out = dst.data() + (kMax - want);
                    std::fill(dst.data(), dst.data() + kMax, poison);
                    int32_t got = -1;
                    Status st =
                        sizeof(T) == 1
                            ? kvosTrimC_8u(reinterpret_cast<uint8_t*>(s), len, uint8_t(val),
                                           reinterpret_cast<uint8_t*>(out), &got)
                            : kvosTrimC_16u(reinterpret_cast<uint16_t*>(s), len, uint16_t(val),
                                            reinterpret_cast<uint16_t*>(out), &got);
                    ASSERT_EQ(st, StatusOk);
                    ASSERT_EQ(got, want) << len << " " << lead << " " << trail << " " << place;
                    ASSERT_TRUE(std::equal(str.begin() + first, str.begin() + last, out));
                    ASSERT_TRUE(std::all_of(dst.data(), out, [&](T v) { return v == poison; }));

                    int32_t inPlace = len;
                    st = sizeof(T) == 1
                             ? kvosTrimC_8u_I(reinterpret_cast<uint8_t*>(s), &inPlace, uint8_t(val))
                             : kvosTrimC_16u_I(reinterpret_cast<uint16_t*>(s), &inPlace,
                                               uint16_t(val));
                    ASSERT_EQ(st, StatusOk);
                    ASSERT_EQ(inPlace, want) << len << " " << lead << " " << trail << " " << place;
                    ASSERT_TRUE(std::equal(str.begin() + first, str.begin() + last, s));
                }
            }
        }
    }
    EXPECT_TRUE(dst.OutsideIntact());
    for (int32_t gap = 0; gap < 4; ++gap) {
        EXPECT_TRUE(after[gap]->OutsideIntact());
        EXPECT_TRUE(before[gap]->OutsideIntact());
    }
}

class TrimElementTiers : public TierTest {};

TEST_P(TrimElementTiers, BytesAgainstReference) {
    Sweep<uint8_t>();
}
TEST_P(TrimElementTiers, UnitsAgainstReference) {
    Sweep<uint16_t>();
}

// Long strings: long trimmed runs for the word loops and long kept runs moved down in
// place by vectors (the move overlaps itself whenever fewer elements are trimmed at the
// start than a vector holds).
TEST_P(TrimElementTiers, LongRunsInPlace) {
    TestRandom rnd(77);
    for (int32_t len : {100, 257, 1000, 4099}) {
        for (int32_t lead : {0, 1, 2, 3, 5, 8, 15, 16, 17, 33, 90}) {
            int32_t trail = int32_t(rnd.Below(40));
            if (lead + trail >= len) continue;
            std::vector<uint8_t> b(len, ' ');
            std::vector<uint16_t> w(len, 0x3000);
            for (int32_t i = lead; i < len - trail; ++i) {
                b[i] = uint8_t('a' + rnd.Below(26));
                w[i] = uint16_t(0x0430 + rnd.Below(32));
            }
            std::vector<uint8_t> bWant(b.begin() + lead, b.end() - trail);
            std::vector<uint16_t> wWant(w.begin() + lead, w.end() - trail);
            int32_t n = len;
            ASSERT_EQ(kvosTrimC_8u_I(b.data(), &n, ' '), StatusOk);
            ASSERT_EQ(n, len - lead - trail);
            ASSERT_TRUE(std::equal(bWant.begin(), bWant.end(), b.begin())) << len << " " << lead;
            n = len;
            ASSERT_EQ(kvosTrimC_16u_I(w.data(), &n, 0x3000), StatusOk);
            ASSERT_EQ(n, len - lead - trail);
            ASSERT_TRUE(std::equal(wWant.begin(), wWant.end(), w.begin())) << len << " " << lead;
        }
    }
}

KVO_INSTANTIATE_TIERS(TrimElementTiers);

}  // namespace
