// kvosFindCAny_8u/16u and kvosFindRevCAny_8u/16u: literal cases, argument checks, and
// sweeps of every kernel against a nested-loop reference with the SSE4.2 answer forced
// on and off and every vector tier, on guarded buffers for both the string and the set.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "common/frame_test_util.h"
#include "common/guarded.h"
#include "common/tiers.h"
#include "core/kvocore_control.h"

namespace {

using Finder8 = Status (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, int32_t*);
using Finder16 = Status (*)(const uint16_t*, int32_t, const uint16_t*, int32_t, int32_t*);

template <typename T>
struct Api;
template <>
struct Api<uint8_t> {
    static Finder8 Find(bool forward) { return forward ? kvosFindCAny_8u : kvosFindRevCAny_8u; }
};
template <>
struct Api<uint16_t> {
    static Finder16 Find(bool forward) { return forward ? kvosFindCAny_16u : kvosFindRevCAny_16u; }
};

template <typename T>
int32_t Call(bool forward, const T* str, int32_t len, const T* set, int32_t setLen) {
    int32_t index = 12345;
    Status st = Api<T>::Find(forward)(str, len, set, setLen, &index);
    EXPECT_EQ(st, StatusOk);
    return index;
}

// Oracle for the sweeps: positions in search order, each against every set element.
template <typename T>
int32_t Reference(bool forward, const T* str, int32_t len, const T* set, int32_t setLen) {
    for (int32_t n = 0; n < len; ++n) {
        int32_t p = forward ? n : len - 1 - n;
        for (int32_t k = 0; k < setLen; ++k)
            if (str[p] == set[k]) return p;
    }
    return -1;
}

// The SSE4.2 answer and the vector tier forced to the parameters.
class SetSearch : public StringsAndTierTest {};

TEST(SetSearchFrame, ExportsAreImplemented) {
    for (const char* name :
         {"kvosFindCAny_8u", "kvosFindCAny_16u", "kvosFindRevCAny_8u", "kvosFindRevCAny_16u"})
        EXPECT_FALSE(ServedByPlaceholder(name)) << name;
}

TEST_P(SetSearch, LiteralCases) {
    const uint8_t* text = reinterpret_cast<const uint8_t*>("hello, world of sets");
    const uint8_t* set = reinterpret_cast<const uint8_t*>("wo");
    EXPECT_EQ(Call(true, text, 20, set, 2), 4);
    EXPECT_EQ(Call(false, text, 20, set, 2), 13);
    EXPECT_EQ(Call(true, text, 20, reinterpret_cast<const uint8_t*>("xyz"), 3), -1);
    EXPECT_EQ(Call(false, text, 20, reinterpret_cast<const uint8_t*>("xyz"), 3), -1);

    const uint16_t wide[] = {0x4142, 0x0041, 0x4241, 0x0000, 0x4100,
                             0x1234, 0x0042, 0xFFFF, 0x4241};
    const uint16_t wset[] = {0x4241};
    EXPECT_EQ(Call(true, wide, 9, wset, 1), 2);
    EXPECT_EQ(Call(false, wide, 9, wset, 1), 8);
    const uint16_t zero[] = {0xFFFF, 0x0000};
    EXPECT_EQ(Call(true, wide, 9, zero, 2), 3);
    EXPECT_EQ(Call(false, wide, 9, zero, 2), 8 - 1);
}

TEST_P(SetSearch, ZeroIsAnOrdinarySetElement) {
    std::vector<uint8_t> s(40, 'a');
    s[17] = 0;
    s[31] = 0;
    const uint8_t set[] = {'q', 0};
    EXPECT_EQ(Call(true, s.data(), 40, set, 2), 17);
    EXPECT_EQ(Call(false, s.data(), 40, set, 2), 31);
    EXPECT_EQ(Call(true, s.data(), 17, set, 2), -1);  // the zero past the string is not seen
    std::vector<uint16_t> w(40, 0x100);
    w[9] = 0;
    const uint16_t wset[] = {0};
    EXPECT_EQ(Call(true, w.data(), 40, wset, 1), 9);
    EXPECT_EQ(Call(false, w.data(), 40, wset, 1), 9);
}

TEST_P(SetSearch, RepeatedSetElementsChangeNothing) {
    std::vector<uint8_t> s(70);
    for (int i = 0; i < 70; ++i) s[i] = uint8_t('a' + i % 20);  // 'a'..'t'
    std::vector<uint8_t> plain = {'z', 'q', 'y'};
    std::vector<uint8_t> repeated;
    for (int r = 0; r < 30; ++r) repeated.insert(repeated.end(), plain.begin(), plain.end());
    for (int32_t n : {3, 17, 33, 81, 90}) {
        EXPECT_EQ(Call(true, s.data(), 70, repeated.data(), n), 16) << n;
        EXPECT_EQ(Call(false, s.data(), 70, repeated.data(), n), 56) << n;
    }
}

TEST_P(SetSearch, EmptyStringOrSetGivesMinusOne) {
    const uint8_t s[] = {'a', 'b'};
    const uint16_t w[] = {1, 2};
    for (bool fwd : {true, false}) {
        EXPECT_EQ(Call(fwd, s, 0, s, 2), -1);
        EXPECT_EQ(Call(fwd, s, 2, s, 0), -1);
        EXPECT_EQ(Call(fwd, w, 0, w, 2), -1);
        EXPECT_EQ(Call(fwd, w, 2, w, 0), -1);
    }
}

TEST(SetSearchChecks, StatusesAndOrder) {
    const uint8_t s[] = {'a'};
    const uint16_t w[] = {1};
    struct Case {
        bool nullStr, nullSet, nullIndex;
        int32_t len, setLen;
        Status expected;
    };
    const Case cases[] = {
        {true, false, false, 1, 1, StatusNullPointer},
        {false, true, false, 1, 1, StatusNullPointer},
        {false, false, true, 1, 1, StatusNullPointer},
        {true, false, false, -1, -1, StatusNullPointer},  // null wins over negative
        {false, true, false, 1, -5, StatusNullPointer},
        {false, false, false, -1, 1, StatusNegativeLength},
        {false, false, false, 1, -1, StatusNegativeLength},
        {false, false, false, 0, -1, StatusNegativeLength},
        {true, false, false, 0, 0, StatusNullPointer},
    };
    for (const Case& c : cases) {
        for (bool fwd : {true, false}) {
            int32_t index = 77;
            EXPECT_EQ(
                Api<uint8_t>::Find(fwd)(c.nullStr ? nullptr : s, c.len, c.nullSet ? nullptr : s,
                                        c.setLen, c.nullIndex ? nullptr : &index),
                c.expected);
            EXPECT_EQ(index, 77);
            EXPECT_EQ(
                Api<uint16_t>::Find(fwd)(c.nullStr ? nullptr : w, c.len, c.nullSet ? nullptr : w,
                                         c.setLen, c.nullIndex ? nullptr : &index),
                c.expected);
            EXPECT_EQ(index, 77);
        }
    }
}

TEST(SetSearchChecks, FeatureAskedOnEveryCallWithASmallSet) {
    uint8_t s[80] = {};
    int32_t index;
    kvoCoreCountFeatureQueries(KVO_FEATURE_SSE42);
    int64_t before = kvoCoreFeatureQueries();
    kvosFindCAny_8u(s, 32, s, 80, &index);
    kvosFindRevCAny_8u(s, 32, s, 1, &index);
    EXPECT_EQ(kvoCoreFeatureQueries(), before + 2);
    kvosFindCAny_8u(s, 32, s, 0, &index);  // ends before the dispatch
    EXPECT_EQ(kvoCoreFeatureQueries(), before + 2);
    uint16_t w[64] = {};
    kvosFindCAny_16u(w, 64, w, 40, &index);
    EXPECT_EQ(kvoCoreFeatureQueries(), before + 3);
    kvoCoreCountFeatureQueries(0);
}

// Sweep over set lengths 1..90 and string lengths 1..70 in both directions. The string
// and the set sit against a guard page (after their last or before their first
// element, alternating), so a read outside either faults.
template <typename T>
void Sweep() {
    constexpr int32_t kMaxSet = 90, kMaxLen = 70;
    GuardedBuffer<T> strEnd(kMaxLen, GuardAt::End), strStart(kMaxLen, GuardAt::Start);
    GuardedBuffer<T> setEnd(kMaxSet, GuardAt::End), setStart(kMaxSet, GuardAt::Start);
    TestRandom rnd(sizeof(T) * 7919);
    const uint32_t range = sizeof(T) == 1 ? 256 : 65536;
    std::vector<T> set(kMaxSet), str(kMaxLen);
    for (int32_t setLen = 1; setLen <= kMaxSet; ++setLen) {
        for (int32_t k = 0; k < setLen; ++k) set[k] = T(rnd.Below(range));
        if (setLen % 3 == 0) set[rnd.Below(setLen)] = 0;
        if (setLen % 4 == 1 && setLen > 1) set[setLen - 1] = set[0];  // a repetition
        auto inSet = [&](T v) {
            return std::find(set.begin(), set.begin() + setLen, v) != set.begin() + setLen;
        };
        for (int32_t len = 1; len <= kMaxLen; ++len) {
            bool strAtEnd = (len + setLen) % 2 == 0;
            bool setAtEnd = len % 2 == 0;
            T* s = strAtEnd ? strEnd.data() + (kMaxLen - len) : strStart.data();
            T* t = setAtEnd ? setEnd.data() + (kMaxSet - setLen) : setStart.data();
            std::copy(set.begin(), set.begin() + setLen, t);
            for (int variant = 0; variant < 4; ++variant) {
                for (int32_t i = 0; i < len; ++i) {
                    T v;
                    do v = T(rnd.Below(range));
                    while (inSet(v));
                    str[i] = v;
                }
                if (variant == 1) str[len - 1] = set[setLen - 1];   // only the last element
                if (variant == 2) str[0] = set[rnd.Below(setLen)];  // only the first
                if (variant == 3)                                   // a few anywhere
                    for (int m = 0; m < 3; ++m) str[rnd.Below(len)] = set[rnd.Below(setLen)];
                std::copy(str.begin(), str.begin() + len, s);
                for (bool fwd : {true, false}) {
                    int32_t want = Reference(fwd, s, len, t, setLen);
                    if (variant == 0) {
                        ASSERT_EQ(want, -1);
                    }
                    ASSERT_EQ(Call(fwd, s, len, t, setLen), want)
                        << "setLen " << setLen << " len " << len << " variant " << variant
                        << (fwd ? " forwards" : " backwards");
                }
            }
        }
    }
}

TEST_P(SetSearch, BytesAgainstReference) {
    Sweep<uint8_t>();
}
TEST_P(SetSearch, UnitsAgainstReference) {
    Sweep<uint16_t>();
}

// Longer byte strings: the flag table (sets of 10+) and the replicated vectors (1..9) on
// both sides of the 16-byte threshold and with tails of every length; the wide tiers' scans
// on both sides of their one-, two-, four- and eight-vector steps.
TEST_P(SetSearch, LongBytesAgainstReference) {
    TestRandom rnd(99);
    std::vector<uint8_t> set(100);
    for (int32_t setLen : {1, 2, 5, 9, 10, 11, 16, 17, 64, 65, 80, 81, 100}) {
        for (int32_t k = 0; k < setLen; ++k) set[k] = uint8_t(k * 2 + 1);  // odd values
        for (int32_t len :
             {15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 255, 256, 257, 1000, 1023}) {
            GuardedBuffer<uint8_t> buf(len, len % 2 ? GuardAt::End : GuardAt::Start);
            for (int variant = 0; variant < 3; ++variant) {
                for (int32_t i = 0; i < len; ++i) buf[i] = uint8_t(rnd.Below(128) * 2);
                if (variant == 1) buf[len - 1 - rnd.Below(15)] = set[setLen - 1];
                if (variant == 2) buf[rnd.Below(15)] = set[0];
                for (bool fwd : {true, false})
                    ASSERT_EQ(Call(fwd, buf.data(), len, set.data(), setLen),
                              Reference(fwd, buf.data(), len, set.data(), setLen))
                        << setLen << " " << len << " " << variant;
            }
        }
    }
}

// UTF-16 on both sides of every threshold between the flag table and the block scans
// (including the prepared and the replicate-as-you-go vectors). Set units are 0x8000 +
// 7k; the filler stays below 0x8000 (with low bytes that do occur in the set), so every
// expectation is known exactly.
TEST_P(SetSearch, UnitThresholds) {
    TestRandom rnd(4242);
    const int32_t setLens[] = {9, 10, 17, 18, 23, 24, 40, 41, 57, 58, 4096, 4097};
    const int32_t lens[] = {4095, 4096, 8191, 8192, 16383, 16384, 32767, 32768};
    std::vector<uint16_t> set(4097);
    for (int32_t k = 0; k < 4097; ++k) set[k] = uint16_t(0x8000 + 7 * k);
    for (int32_t len : lens) {
        GuardedBuffer<uint16_t> buf(len, GuardAt::End);
        for (int32_t i = 0; i < len; ++i) buf[i] = uint16_t(rnd.Below(0x8000));
        for (int32_t setLen : setLens) {
            const uint16_t* t = set.data();
            EXPECT_EQ(Call(true, buf.data(), len, t, setLen), -1) << setLen << " " << len;
            EXPECT_EQ(Call(false, buf.data(), len, t, setLen), -1) << setLen << " " << len;
            struct Plant {
                int32_t first, second;
            };
            const Plant plants[] = {
                {0, 0}, {len - 1, len - 1}, {len / 2 + 3, len - 2}, {1, len / 3}};
            for (const Plant& p : plants) {
                uint16_t keepFirst = buf[p.first], keepSecond = buf[p.second];
                buf[p.first] = t[setLen - 1];
                buf[p.second] = t[rnd.Below(setLen)];
                EXPECT_EQ(Call(true, buf.data(), len, t, setLen), p.first) << setLen << " " << len;
                EXPECT_EQ(Call(false, buf.data(), len, t, setLen), p.second)
                    << setLen << " " << len;
                buf[p.second] = keepSecond;
                buf[p.first] = keepFirst;
            }
        }
    }
}

// Strings of the wide tiers' step and block sizes, with one or two set elements planted
// at positions around every 32-byte step, at several start offsets, against guard pages
// on both sides; the filler never holds a set element.
template <typename T>
void WideSweep() {
    const int32_t setLens[] = {1, 2, 3, 4, 8, 9, 16, 17, 40, 81, 200};
    const int32_t byteLens[] = {31,  32,  33,  63,  64,  65,  127, 128, 129, 159, 160,
                                161, 255, 256, 257, 319, 320, 321, 383, 384, 385, 600};
    TestRandom rnd(sizeof(T) * 31337);
    std::vector<T> set(200);
    for (int32_t setLen : setLens) {
        // Set elements with the top bit set (units: at 0x8000 and up, sharing low bytes
        // with the filler); the filler stays below.
        for (int32_t k = 0; k < setLen; ++k)
            set[k] = sizeof(T) == 1 ? T(0x80 + (k * 37) % 128) : T(0x8000 + (k * 0x0101) % 0x8000);
        for (int32_t bytes : byteLens) {
            const int32_t len = bytes / int32_t(sizeof(T));
            for (size_t slack : {0, 1, 7, 31}) {
                GuardedBuffer<T> buf(size_t(len), slack % 2 ? GuardAt::Start : GuardAt::End, slack,
                                     T(set[0]));
                for (int32_t i = 0; i < len; ++i)
                    buf[i] = T(sizeof(T) == 1 ? rnd.Below(0x80) : rnd.Below(0x8000));
                ASSERT_EQ(Call(true, buf.data(), len, set.data(), setLen), -1);
                ASSERT_EQ(Call(false, buf.data(), len, set.data(), setLen), -1);
                for (int32_t p = 0; p < len; ++p) {
                    const int32_t step = 32 / int32_t(sizeof(T));
                    const int32_t r = p % step;
                    if (r > 1 && r < step - 1 && p > 2 && p < len - 3) continue;
                    const int32_t q = std::min(len - 1, p + 1 + int32_t(rnd.Below(70)));
                    const T keepP = buf[p], keepQ = buf[q];
                    buf[q] = set[rnd.Below(setLen)];
                    buf[p] = set[rnd.Below(setLen)];
                    ASSERT_EQ(Call(true, buf.data(), len, set.data(), setLen), p)
                        << setLen << " " << len << " " << slack;
                    ASSERT_EQ(Call(false, buf.data(), len, set.data(), setLen), q)
                        << setLen << " " << len << " " << slack;
                    buf[q] = keepQ;
                    buf[p] = keepP;
                }
            }
        }
    }
}

TEST_P(SetSearch, WideBytesAgainstPlacedElements) {
    WideSweep<uint8_t>();
}
TEST_P(SetSearch, WideUnitsAgainstPlacedElements) {
    WideSweep<uint16_t>();
}

// UTF-16 sets of 5 to 16 units (each of the replicated tests' sizes, padded by repeating
// the last unit, and the lookup tables of long strings) against filler sharing a byte
// with the set, at lengths around the wide steps and the tables' threshold; one or two
// set units planted at every position in the first and last 40 units. The sets:
// surrogates with repeated units, whose low five bits collide (several tables), and
// units alike in their low ten bits (more tables than the test takes).
TEST_P(SetSearch, UnitSetsOfFiveToSixteen) {
    TestRandom rnd(916);
    std::vector<uint16_t> filler;
    for (uint32_t v = 0xD7F0; v < 0xE010; ++v)
        if ((v & 0x0F) != 3) filler.push_back(uint16_t(v));  // surrogate members end in 3
    for (uint32_t v = 0x0007; v < 0x2000; v += 0x101) filler.push_back(uint16_t(v));
    for (int family = 0; family < 2; ++family) {
        for (int32_t setLen = 5; setLen <= 16; ++setLen) {
            std::vector<uint16_t> set;
            for (int32_t k = 0; set.size() < size_t(setLen); ++k) {
                if (family == 1) {
                    set.push_back(uint16_t((k / 2) << 10 | (k % 2) << 15));  // low ten bits 0
                    continue;
                }
                set.push_back(uint16_t(0xD803 + 0x90 * k));  // 0xD803 .. 0xDFF3 and on
                if (k % 3 == 1 && set.size() < size_t(setLen)) set.push_back(set[k / 2]);
            }
            for (int32_t len :
                 {16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 255, 256, 257, 700}) {
                GuardedBuffer<uint16_t> buf(size_t(len), len % 2 ? GuardAt::Start : GuardAt::End);
                GuardedBuffer<uint16_t> t(size_t(setLen), len % 2 ? GuardAt::End : GuardAt::Start);
                t.Fill(set);
                for (int32_t i = 0; i < len; ++i)
                    buf[i] = filler[rnd.Below(uint32_t(filler.size()))];
                ASSERT_EQ(Call(true, buf.data(), len, t.data(), setLen), -1)
                    << setLen << " " << len;
                ASSERT_EQ(Call(false, buf.data(), len, t.data(), setLen), -1)
                    << setLen << " " << len;
                for (int32_t p = 0; p < len; ++p) {
                    if (p >= 40 && p < len - 40) continue;
                    const int32_t q = std::min(len - 1, p + int32_t(rnd.Below(50)));
                    const uint16_t keepP = buf[p], keepQ = buf[q];
                    buf[q] = set[rnd.Below(uint32_t(setLen))];
                    buf[p] = set[rnd.Below(uint32_t(setLen))];
                    ASSERT_EQ(Call(true, buf.data(), len, t.data(), setLen), p)
                        << family << " " << setLen << " " << len;
                    ASSERT_EQ(Call(false, buf.data(), len, t.data(), setLen), q)
                        << family << " " << setLen << " " << len;
                    buf[q] = keepQ;
                    buf[p] = keepP;
                }
            }
        }
    }
}

KVO_INSTANTIATE_STRINGS_AND_TIERS(SetSearch);

}  // namespace
