// The six set trims (kvosTrimCAny_*, kvosTrimStartCAny_*, kvosTrimEndCAny_*): literal
// cases, argument checks, and sweeps of both kernels (SSE4.2 answer forced on and off)
// against a plain reference over set sizes across every loading band, with the source,
// the set and the destination on guarded buffers.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "common/frame_test_util.h"
#include "common/guarded.h"
#include "common/tiers.h"
#include "core/kvocore_control.h"

namespace {

enum Ends { Both, Start, End };
const Ends kAllEnds[] = {Both, Start, End};

using Trim8 = Status (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, uint8_t*, int32_t*);
using Trim16 = Status (*)(const uint16_t*, int32_t, const uint16_t*, int32_t, uint16_t*, int32_t*);

Trim8 Export(Ends e, uint8_t) {
    return e == Both ? kvosTrimCAny_8u : e == Start ? kvosTrimStartCAny_8u : kvosTrimEndCAny_8u;
}
Trim16 Export(Ends e, uint16_t) {
    return e == Both ? kvosTrimCAny_16u : e == Start ? kvosTrimStartCAny_16u : kvosTrimEndCAny_16u;
}

// Oracle for the sweeps: the kept run [first, last) by element-wise membership.
template <typename T>
void Reference(const T* s, int32_t len, const T* set, int32_t setLen, Ends e, int32_t& first,
               int32_t& last) {
    auto member = [&](T c) {
        for (int32_t k = 0; k < setLen; ++k)
            if (set[k] == c) return true;
        return false;
    };
    first = 0;
    last = len;
    if (e != End)
        while (first < len && member(s[first])) ++first;
    if (first == len) {
        last = first = 0;
        return;
    }
    if (e != Start)
        while (last > first && member(s[last - 1])) --last;
}

// The SSE4.2 answer and the vector tier forced to the parameters.
class TrimSet : public StringsAndTierTest {};

std::string Trimmed(Ends e, const std::string& src, const std::string& set) {
    std::vector<uint8_t> dst(src.size() + 1, '#');
    int32_t len = -5;
    EXPECT_EQ(
        Export(e, uint8_t())(reinterpret_cast<const uint8_t*>(src.data()), int32_t(src.size()),
                             reinterpret_cast<const uint8_t*>(set.data()), int32_t(set.size()),
                             dst.data(), &len),
        StatusOk);
    if (len < 0) return "<no length>";
    return std::string(dst.begin(), dst.begin() + len) + "|" +
           std::string(dst.begin() + len, dst.end());
}

TEST(TrimSetFrame, ExportsAreImplemented) {
    for (const char* name : {"kvosTrimCAny_8u", "kvosTrimCAny_16u", "kvosTrimStartCAny_8u",
                             "kvosTrimStartCAny_16u", "kvosTrimEndCAny_8u", "kvosTrimEndCAny_16u"})
        EXPECT_FALSE(ServedByPlaceholder(name)) << name;
}

TEST_P(TrimSet, LiteralCases) {
    // The result, then '|' and the rest of the destination, which must stay untouched.
    EXPECT_EQ(Trimmed(Start, "xyaxy", "xy"), "axy|###");
    EXPECT_EQ(Trimmed(End, "xyaxy", "xy"), "xya|###");
    EXPECT_EQ(Trimmed(Both, "xyaxy", "xy"), "a|#####");
    EXPECT_EQ(Trimmed(Both, "xyaxy", ""), "xyaxy|#");  // an empty set trims nothing
    EXPECT_EQ(Trimmed(Both, "", "xy"), "|#");
    EXPECT_EQ(Trimmed(Both, "yxxyx", "xy"), "|######");  // everything trimmable
    EXPECT_EQ(Trimmed(Start, "yxxyx", "xy"), "|######");
    EXPECT_EQ(Trimmed(End, "yxxyx", "xy"), "|######");
    EXPECT_EQ(Trimmed(Both, " \t\n  two words \n\t", " \t\n"), "two words|#########");
    EXPECT_EQ(Trimmed(Both, std::string("\0\0ab\0", 5), std::string("\0", 1)), "ab|####");

    const uint16_t src[] = {0x2000, 0x0020, 0x3000, 0x4142, 0x2020, 0x0020, 0x3000, 0x2000};
    const uint16_t set[] = {0x3000, 0x2000, 0x0020};
    uint16_t dst[9];
    int32_t len = -1;
    std::fill(dst, dst + 9, 0xEEEE);
    ASSERT_EQ(kvosTrimCAny_16u(src, 8, set, 3, dst, &len), StatusOk);
    ASSERT_EQ(len, 2);  // 0x2020 is not 0x2000 and not 0x0020
    EXPECT_EQ(dst[0], 0x4142);
    EXPECT_EQ(dst[1], 0x2020);
    EXPECT_EQ(dst[2], 0xEEEE);
    ASSERT_EQ(kvosTrimStartCAny_16u(src, 8, set, 3, dst, &len), StatusOk);
    EXPECT_EQ(len, 5);
    EXPECT_EQ(dst[4], 0x2000);
    ASSERT_EQ(kvosTrimEndCAny_16u(src, 8, set, 3, dst, &len), StatusOk);
    EXPECT_EQ(len, 5);
    EXPECT_EQ(dst[0], 0x2000);
    EXPECT_EQ(dst[4], 0x2020);
}

TEST(TrimSetChecks, StatusesAndOrder) {
    const uint8_t s[] = {'a', 'b'};
    const uint16_t w[] = {1, 2};
    struct Case {
        bool nullSrc, nullDst, nullSet, nullLen;
        int32_t srcLen, setLen;
        Status expected;
    };
    const Case cases[] = {
        {true, false, false, false, 2, 1, StatusNullPointer},
        {false, true, false, false, 2, 1, StatusNullPointer},
        {false, false, true, false, 2, 1, StatusNullPointer},
        {false, false, false, true, 2, 1, StatusNullPointer},
        {false, false, true, false, -1, -1, StatusNullPointer},  // null wins over negative
        {false, false, false, true, 0, -1, StatusNullPointer},
        {false, false, false, false, -1, 1, StatusNegativeLength},
        {false, false, false, false, 2, -1, StatusNegativeLength},
    };
    for (const Case& c : cases) {
        for (Ends e : kAllEnds) {
            uint8_t d[2] = {9, 9};
            uint16_t dw[2] = {9, 9};
            int32_t len = 77;
            EXPECT_EQ(
                Export(e, uint8_t())(c.nullSrc ? nullptr : s, c.srcLen, c.nullSet ? nullptr : s,
                                     c.setLen, c.nullDst ? nullptr : d, c.nullLen ? nullptr : &len),
                c.expected);
            EXPECT_EQ(Export(e, uint16_t())(c.nullSrc ? nullptr : w, c.srcLen,
                                            c.nullSet ? nullptr : w, c.setLen,
                                            c.nullDst ? nullptr : dw, c.nullLen ? nullptr : &len),
                      c.expected);
            EXPECT_EQ(len, 77);
            EXPECT_EQ(d[0], 9);
            EXPECT_EQ(dw[0], 9);
        }
    }
}

TEST(TrimSetChecks, FeatureAskedOnEveryCall) {
    const uint8_t s[] = {'a', 'b'};
    uint8_t d[2];
    int32_t len;
    kvoCoreCountFeatureQueries(KVO_FEATURE_SSE42);
    int64_t before = kvoCoreFeatureQueries();
    kvosTrimCAny_8u(s, 2, s, 1, d, &len);
    kvosTrimStartCAny_8u(s, 2, s, 0, d, &len);
    kvosTrimEndCAny_8u(s, 0, s, 1, d, &len);
    EXPECT_EQ(kvoCoreFeatureQueries(), before + 3);
    kvosTrimEndCAny_8u(nullptr, 0, s, 1, d, &len);  // failed checks ask nothing
    EXPECT_EQ(kvoCoreFeatureQueries(), before + 3);
    kvoCoreCountFeatureQueries(0);
}

// Sources of 0..70 elements and some longer ones past the wide tiers' steps, against
// sets of 1..100 elements (every loading band for bytes and units). Source and set sit against a
// guard page (after or before); the output is placed so that its last element is followed by the
// guard page, and the rest of the destination must keep its poison.
template <typename T>
void Sweep() {
    constexpr int32_t kMaxSet = 100, kMaxLen = 300;
    const T poison = T(0xA5A5);
    GuardedBuffer<T> srcEnd(kMaxLen, GuardAt::End), srcStart(kMaxLen, GuardAt::Start);
    GuardedBuffer<T> setEnd(kMaxSet, GuardAt::End), setStart(kMaxSet, GuardAt::Start);
    GuardedBuffer<T> dst(kMaxLen, GuardAt::End, 0, poison);
    TestRandom rnd(31 * sizeof(T));
    const uint32_t range = sizeof(T) == 1 ? 256 : 65536;
    std::vector<T> set(kMaxSet), str(kMaxLen);
    for (int32_t setLen = 1; setLen <= kMaxSet; ++setLen) {
        for (int32_t k = 0; k < setLen; ++k) set[k] = T(rnd.Below(range));
        if (setLen % 5 == 0) set[rnd.Below(setLen)] = 0;
        auto inSet = [&](T v) {
            return std::find(set.begin(), set.begin() + setLen, v) != set.begin() + setLen;
        };
        std::vector<int32_t> lens;
        for (int32_t len = 0; len <= 70; ++len) lens.push_back(len);
        for (int32_t len : {95, 127, 128, 129, 160, 255, 256, 257, 300}) lens.push_back(len);
        for (int32_t len : lens) {
            T* s = (len + setLen) % 2 ? srcEnd.data() + (kMaxLen - len) : srcStart.data();
            T* t = len % 2 ? setEnd.data() + (kMaxSet - setLen) : setStart.data();
            std::copy(set.begin(), set.begin() + setLen, t);
            const int32_t keptA = len ? int32_t(rnd.Below(uint32_t(len))) : 0;
            const int32_t keptB = len ? int32_t(rnd.Below(uint32_t(len))) : 0;
            for (int variant = 0; variant < 4; ++variant) {
                // Mostly members, so that trimmed runs of every length occur; variant 1
                // all members, variant 2 none, variant 3 members but at two places.
                for (int32_t i = 0; i < len; ++i) {
                    bool member = variant == 1 || (variant == 0 && rnd.Below(4) != 0) ||
                                  (variant == 3 && i != keptA && i != keptB);
                    T v;
                    if (member) {
                        v = set[rnd.Below(setLen)];
                    } else {
                        do v = T(rnd.Below(range));
                        while (inSet(v));
                    }
                    str[i] = v;
                }
                std::copy(str.begin(), str.begin() + len, s);
                for (Ends e : kAllEnds) {
                    int32_t first, last;
                    Reference(s, len, t, setLen, e, first, last);
                    int32_t want = last - first;
                    T* out = dst.data() + (kMaxLen - want);
                    std::fill(dst.data(), dst.data() + kMaxLen, poison);
                    int32_t got = -1;
                    ASSERT_EQ(Export(e, T())(s, len, t, setLen, out, &got), StatusOk);
                    ASSERT_EQ(got, want) << "setLen " << setLen << " len " << len << " ends " << e;
                    ASSERT_TRUE(std::equal(s + first, s + last, out))
                        << "setLen " << setLen << " len " << len << " ends " << e;
                    ASSERT_TRUE(std::all_of(dst.data(), out, [&](T v) { return v == poison; }));
                }
            }
        }
        ASSERT_TRUE(dst.OutsideIntact()) << "setLen " << setLen;  // poison outside is never renewed
    }
}

TEST_P(TrimSet, BytesAgainstReference) {
    Sweep<uint8_t>();
}
TEST_P(TrimSet, UnitsAgainstReference) {
    Sweep<uint16_t>();
}

// Long kept runs at every source and destination offset within 16 bytes, for the
// aligned 48- and 16-byte copy steps and each kind of source alignment.
template <typename T>
void LongRuns() {
    TestRandom rnd(5);
    const T set[] = {T(' '), T('\t')};
    std::vector<T> src(400 + 32), dst(400 + 32);
    for (int32_t kept : {15, 16, 17, 47, 48, 63, 64, 65, 100, 257, 400}) {
        for (int32_t srcOff = 0; srcOff < 16; ++srcOff) {
            for (int32_t dstOff = 0; dstOff < 16; ++dstOff) {
                int32_t lead = int32_t(rnd.Below(5)), trail = int32_t(rnd.Below(5));
                int32_t len = lead + kept + trail;
                if (srcOff + len > int32_t(src.size())) continue;
                T* s = src.data() + srcOff;
                for (int32_t i = 0; i < len; ++i) s[i] = set[rnd.Below(2)];
                for (int32_t i = lead; i < lead + kept; ++i) s[i] = T('a' + rnd.Below(26));
                std::fill(dst.begin(), dst.end(), T(0x5A));
                int32_t got = -1;
                ASSERT_EQ(Export(Both, T())(s, len, set, 2, dst.data() + dstOff, &got), StatusOk);
                ASSERT_EQ(got, kept);
                ASSERT_TRUE(std::equal(s + lead, s + lead + kept, dst.data() + dstOff));
                for (int32_t i = 0; i < int32_t(dst.size()); ++i)
                    if (i < dstOff || i >= dstOff + kept) {
                        ASSERT_EQ(dst[i], T(0x5A)) << i;
                    }
            }
        }
    }
}

TEST_P(TrimSet, LongRunsAtEveryAlignment) {
    LongRuns<uint8_t>();
    LongRuns<uint16_t>();
}

// An empty set trims nothing: long sources are copied whole, at every destination
// offset within 16 bytes, by all three forms.
template <typename T>
void EmptySetCopies() {
    TestRandom rnd(9);
    std::vector<T> src(100), dst(100 + 16);
    for (T& c : src) c = T(rnd.Next());
    const T set[1] = {src[0]};
    for (int32_t len : {15, 16, 17, 64, 100}) {
        for (int32_t dstOff = 0; dstOff < 16; ++dstOff) {
            for (Ends e : kAllEnds) {
                std::fill(dst.begin(), dst.end(), T(0x5A));
                int32_t got = -1;
                ASSERT_EQ(Export(e, T())(src.data(), len, set, 0, dst.data() + dstOff, &got),
                          StatusOk);
                ASSERT_EQ(got, len);
                ASSERT_TRUE(std::equal(src.begin(), src.begin() + len, dst.begin() + dstOff));
                for (int32_t i = 0; i < int32_t(dst.size()); ++i)
                    if (i < dstOff || i >= dstOff + len) {
                        ASSERT_EQ(dst[i], T(0x5A)) << len << " " << dstOff << " " << i;
                    }
            }
        }
    }
}

TEST_P(TrimSet, EmptySetCopiesLongSources) {
    EmptySetCopies<uint8_t>();
    EmptySetCopies<uint16_t>();
}

// A 16-bit destination on an odd address: the copy is byte-exact all the same.
TEST_P(TrimSet, UnitsToAnOddAddress) {
    std::vector<uint16_t> src(60, 0x4142);
    src[0] = src[59] = 0x20;
    for (int i = 1; i < 59; ++i) src[i] = uint16_t(0x0100 + i);
    const uint16_t set[] = {0x20};
    std::vector<uint8_t> raw(2 * 60 + 3, 0xCC);
    uint16_t* odd = reinterpret_cast<uint16_t*>(raw.data() + 1);
    int32_t got = -1;
    ASSERT_EQ(kvosTrimCAny_16u(src.data(), 60, set, 1, odd, &got), StatusOk);
    ASSERT_EQ(got, 58);
    EXPECT_EQ(memcmp(raw.data() + 1, src.data() + 1, 116), 0);
    EXPECT_EQ(raw[0], 0xCC);
    EXPECT_EQ(raw[117], 0xCC);
}

KVO_INSTANTIATE_STRINGS_AND_TIERS(TrimSet);

}  // namespace
