// The six hash exports: literal values, the zero stop, every length from 0 to 200 at
// several offsets against plain formula loops on guarded buffers on every vector tier,
// wrap-around, and the argument checks.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <vector>

#include "common/frame_test_util.h"
#include "common/guarded.h"
#include "common/tiers.h"
#include "kvochw7.h"

namespace {

// Plain formula loops, the oracles for the sweeps.
template <typename T>
uint32_t RefShiftXor(const T* s, int32_t n) {
    uint32_t h = 0;
    for (int32_t i = 0; i < n; ++i) h = (h << 1) ^ s[i];
    return h;
}
template <typename T>
uint32_t RefPolynomial(const T* s, int32_t n) {
    uint32_t h = 0;
    for (int32_t i = 0; i < n; ++i) h = h * 31u + s[i];
    return h;
}
template <typename T>
uint32_t RefZeroStop(const T* s, int32_t n) {
    uint32_t h = 5381;
    for (int32_t i = 0; i < n && s[i] != 0; ++i) h = (h * 33u) ^ s[i];
    return h;
}

template <typename T>
using HashFn = Status (*)(const T*, int32_t, uint32_t*);

template <typename T>
struct HashCase {
    const char* name;
    HashFn<T> fn;
    uint32_t (*ref)(const T*, int32_t);
};

const HashCase<uint8_t> kByteHashes[] = {
    {"kvosHash_8u32u", kvosHash_8u32u, RefShiftXor<uint8_t>},
    {"kvosHashSJ2_8u32u", kvosHashSJ2_8u32u, RefPolynomial<uint8_t>},
    {"kvosHashMSCS_8u32u", kvosHashMSCS_8u32u, RefZeroStop<uint8_t>},
};
const HashCase<uint16_t> kUnitHashes[] = {
    {"kvosHash_16u32u", kvosHash_16u32u, RefShiftXor<uint16_t>},
    {"kvosHashSJ2_16u32u", kvosHashSJ2_16u32u, RefPolynomial<uint16_t>},
    {"kvosHashMSCS_16u32u", kvosHashMSCS_16u32u, RefZeroStop<uint16_t>},
};

template <typename T>
uint32_t Hash(HashFn<T> fn, const std::vector<T>& s) {
    uint32_t h = 0xDEADBEEF;
    EXPECT_EQ(fn(s.data(), int32_t(s.size()), &h), StatusOk);
    return h;
}

TEST(Hash, NoExportIsServedByThePlaceholder) {
    for (const auto& c : kByteHashes) EXPECT_FALSE(ServedByPlaceholder(c.name)) << c.name;
    for (const auto& c : kUnitHashes) EXPECT_FALSE(ServedByPlaceholder(c.name)) << c.name;
}

TEST(Hash, KnownValuesInBothForms) {
    const std::vector<uint8_t> abc8 = {'a', 'b', 'c'};
    const std::vector<uint16_t> abc16 = {'a', 'b', 'c'};
    EXPECT_EQ(Hash(kvosHash_8u32u, abc8), 291u);
    EXPECT_EQ(Hash(kvosHash_16u32u, abc16), 291u);
    EXPECT_EQ(Hash(kvosHashSJ2_8u32u, abc8), 96354u);
    EXPECT_EQ(Hash(kvosHashSJ2_16u32u, abc16), 96354u);
    EXPECT_EQ(Hash(kvosHashMSCS_8u32u, abc8), 193409669u);
    EXPECT_EQ(Hash(kvosHashMSCS_16u32u, abc16), 193409669u);
}

TEST(Hash, EmptyStringGivesTheInitialValue) {
    const uint8_t b = 'x';
    const uint16_t u = 'x';
    const uint32_t expected[3] = {0, 0, 5381};
    for (int k = 0; k < 3; ++k) {
        uint32_t h = 0xDEADBEEF;
        EXPECT_EQ(kByteHashes[k].fn(&b, 0, &h), StatusOk);
        EXPECT_EQ(h, expected[k]) << kByteHashes[k].name;
        h = 0xDEADBEEF;
        EXPECT_EQ(kUnitHashes[k].fn(&u, 0, &h), StatusOk);
        EXPECT_EQ(h, expected[k]) << kUnitHashes[k].name;
    }
}

TEST(Hash, ZeroStopsOnlyTheMultiplyXorHash) {
    const std::vector<uint8_t> s8 = {97, 98, 0, 99, 100};
    const std::vector<uint16_t> s16 = {97, 98, 0, 99, 100};
    // ((5381 * 33) ^ 97) * 33 ^ 98
    EXPECT_EQ(Hash(kvosHashMSCS_8u32u, s8), 5860902u);
    EXPECT_EQ(Hash(kvosHashMSCS_16u32u, s16), 5860902u);
    EXPECT_EQ(Hash(kvosHashMSCS_8u32u, std::vector<uint8_t>{97, 98}), 5860902u);
    // The other two hashes use all five elements: 97*16 ^ 98*8 ^ 0 ^ 99*2 ^ 100, and
    // the polynomial 97*31^4 + 98*31^3 + 99*31 + 100.
    EXPECT_EQ(Hash(kvosHash_8u32u, s8), 1442u);
    EXPECT_EQ(Hash(kvosHash_16u32u, s16), 1442u);
    EXPECT_EQ(Hash(kvosHashSJ2_8u32u, s8), 92504224u);
    EXPECT_EQ(Hash(kvosHashSJ2_16u32u, s16), 92504224u);
    // A zero first element leaves the initial value.
    EXPECT_EQ(Hash(kvosHashMSCS_8u32u, std::vector<uint8_t>{0, 1, 2}), 5381u);
}

TEST(Hash, ShiftXorUsesOnlyTheLast32Bytes) {
    TestRandom rnd(7);
    std::vector<uint8_t> s(40);
    for (auto& b : s) b = uint8_t(rnd.Next());
    std::vector<uint8_t> tail(s.end() - 32, s.end());
    EXPECT_EQ(Hash(kvosHash_8u32u, s), Hash(kvosHash_8u32u, tail));
    // Changing a byte before the last 32 changes nothing, the 32nd from the end does.
    std::vector<uint8_t> t = s;
    t[7] ^= 0xFF;
    EXPECT_EQ(Hash(kvosHash_8u32u, t), Hash(kvosHash_8u32u, s));
    t[8] ^= 0x01;
    EXPECT_NE(Hash(kvosHash_8u32u, t), Hash(kvosHash_8u32u, s));
    // Bytes of 0xFF: bit k of the value collects min(k + 1, 8) ones, so only bits 0, 2,
    // 4 and 6 stay set, at 32 bytes and at 40.
    EXPECT_EQ(Hash(kvosHash_8u32u, std::vector<uint8_t>(32, 0xFF)), 0x55u);
    EXPECT_EQ(Hash(kvosHash_8u32u, std::vector<uint8_t>(40, 0xFF)), 0x55u);
}

TEST(Hash, LiteralValuesAroundThe32ByteThreshold) {
    // The bytes 1, 2, 3, ..., n: the short chunked path at 31, the vector path at 32, 33.
    std::vector<uint8_t> s;
    for (int i = 1; i <= 33; ++i) s.push_back(uint8_t(i));
    std::vector<uint8_t> s31(s.begin(), s.begin() + 31), s32(s.begin(), s.begin() + 32);
    EXPECT_EQ(Hash(kvosHash_8u32u, s31), 0x08F8F707u);
    EXPECT_EQ(Hash(kvosHash_8u32u, s32), 0x11F1EE2Eu);
    EXPECT_EQ(Hash(kvosHash_8u32u, s), 0x23E3DC7Du);
}

// Every length 0..200 at offsets 0..15, with the string ending against the guard page
// and starting right after one, against the plain loop. Random bytes from the full
// range, and a second pattern with many zero elements so that the zero stop is met
// at every position.
class HashTiers : public TierTest {};

TEST_P(HashTiers, ByteFormsAgreeWithTheFormulaOnGuardedBuffers) {
    TestRandom rnd(11);
    for (int32_t len = 0; len <= 200; ++len) {
        for (GuardAt at : {GuardAt::End, GuardAt::Start}) {
            for (size_t off = 0; off < 16; ++off) {
                size_t slack = at == GuardAt::End ? 0 : off;
                GuardedBuffer<uint8_t> buf(size_t(len) + off, at, slack);
                uint8_t* s = buf.data() + (at == GuardAt::End ? off : 0);
                for (int32_t i = 0; i < len; ++i)
                    s[i] =
                        uint8_t((off & 1) ? rnd.Next() : (rnd.Below(8) == 0 ? 0 : rnd.Next() | 1));
                for (const auto& c : kByteHashes) {
                    uint32_t h = 0;
                    ASSERT_EQ(c.fn(s, len, &h), StatusOk);
                    ASSERT_EQ(h, c.ref(s, len)) << c.name << " len " << len << " off " << off;
                }
                ASSERT_TRUE(buf.OutsideIntact());
            }
        }
    }
}

TEST_P(HashTiers, UnitFormsAgreeWithTheFormulaOnGuardedBuffers) {
    TestRandom rnd(12);
    for (int32_t len = 0; len <= 200; ++len) {
        for (GuardAt at : {GuardAt::End, GuardAt::Start}) {
            for (size_t off = 0; off < 8; ++off) {
                size_t slack = at == GuardAt::End ? 0 : off;
                GuardedBuffer<uint16_t> buf(size_t(len) + off, at, slack);
                uint16_t* s = buf.data() + (at == GuardAt::End ? off : 0);
                for (int32_t i = 0; i < len; ++i)
                    s[i] =
                        uint16_t((off & 1) ? rnd.Next() : (rnd.Below(8) == 0 ? 0 : rnd.Next() | 1));
                for (const auto& c : kUnitHashes) {
                    uint32_t h = 0;
                    ASSERT_EQ(c.fn(s, len, &h), StatusOk);
                    ASSERT_EQ(h, c.ref(s, len)) << c.name << " len " << len << " off " << off;
                }
                ASSERT_TRUE(buf.OutsideIntact());
            }
        }
    }
}

// Text of characters below 256 hashes alike in both forms, at every length.
TEST_P(HashTiers, ByteAndUnitFormsAgreeOnText) {
    TestRandom rnd(13);
    for (int32_t len = 0; len <= 100; ++len) {
        std::vector<uint8_t> s8(size_t(len) + 1);
        std::vector<uint16_t> s16(size_t(len) + 1);
        for (int32_t i = 0; i < len; ++i) s16[i] = s8[i] = uint8_t(1 + rnd.Below(255));
        for (int k = 0; k < 3; ++k) {
            uint32_t h8 = 0, h16 = 1;
            ASSERT_EQ(kByteHashes[k].fn(s8.data(), len, &h8), StatusOk);
            ASSERT_EQ(kUnitHashes[k].fn(s16.data(), len, &h16), StatusOk);
            ASSERT_EQ(h8, h16) << kByteHashes[k].name << " len " << len;
        }
    }
}

// Long input: products and shifts wrap modulo 2^32 without any error.
TEST_P(HashTiers, LongInputWrapsAround) {
    std::vector<uint8_t> s8(1 << 20);
    std::vector<uint16_t> s16(1 << 20);
    TestRandom rnd(14);
    for (size_t i = 0; i < s8.size(); ++i) s16[i] = s8[i] = uint8_t(1 + rnd.Below(255));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Hash(kByteHashes[k].fn, s8), kByteHashes[k].ref(s8.data(), int32_t(s8.size())));
        EXPECT_EQ(Hash(kUnitHashes[k].fn, s16),
                  kUnitHashes[k].ref(s16.data(), int32_t(s16.size())));
    }
    // Literal: seven bytes 0xFF overflow 32 bits in the polynomial hash,
    // 255 * (31^7 - 1) / 30 taken modulo 2^32.
    EXPECT_EQ(Hash(kvosHashSJ2_8u32u, std::vector<uint8_t>(7, 0xFF)), 1928985951u);
    // The 16-bit form with units at the top of the range: 0xFFFF * 31 + 0xFFFF.
    EXPECT_EQ(Hash(kvosHashSJ2_16u32u, std::vector<uint16_t>(2, 0xFFFF)), 0x1FFFE0u);
}

TEST(Hash, ArgumentChecksInOrderAndNothingWritten) {
    const uint8_t b[1] = {1};
    const uint16_t u[1] = {1};
    for (int k = 0; k < 3; ++k) {
        uint32_t h = 77;
        EXPECT_EQ(kByteHashes[k].fn(nullptr, 1, &h), StatusNullPointer);
        EXPECT_EQ(kByteHashes[k].fn(nullptr, 0, &h), StatusNullPointer);
        EXPECT_EQ(kByteHashes[k].fn(b, 1, nullptr), StatusNullPointer);
        // A null pointer wins over a negative length.
        EXPECT_EQ(kByteHashes[k].fn(nullptr, -1, &h), StatusNullPointer);
        EXPECT_EQ(kByteHashes[k].fn(b, -1, nullptr), StatusNullPointer);
        EXPECT_EQ(kByteHashes[k].fn(b, -1, &h), StatusNegativeLength);
        EXPECT_EQ(kByteHashes[k].fn(b, INT32_MIN, &h), StatusNegativeLength);
        EXPECT_EQ(h, 77u) << kByteHashes[k].name;
        EXPECT_EQ(kUnitHashes[k].fn(nullptr, 1, &h), StatusNullPointer);
        EXPECT_EQ(kUnitHashes[k].fn(u, 1, nullptr), StatusNullPointer);
        EXPECT_EQ(kUnitHashes[k].fn(nullptr, -1, &h), StatusNullPointer);
        EXPECT_EQ(kUnitHashes[k].fn(u, -1, &h), StatusNegativeLength);
        EXPECT_EQ(h, 77u) << kUnitHashes[k].name;
    }
}

// The largest length, INT32_MAX elements: the step loops (nine units, two elements)
// must not count past it. The string is untouched zero pages (nothing is allocated for
// them) ending in "abc", so each formula gives the value of "abc" alone. The polynomial
// loop is one template for both element types; its byte form is the cheaper to run.
template <typename T>
void HashLargestLength(HashFn<T> fn, uint32_t expected) {
    const size_t n = size_t(INT32_MAX);
    void* m = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(m, MAP_FAILED);
    madvise(m, n * sizeof(T), MADV_HUGEPAGE);  // fewer page faults where available
    T* s = static_cast<T*>(m);
    s[n - 3] = T('a');
    s[n - 2] = T('b');
    s[n - 1] = T('c');
    uint32_t h = 0;
    EXPECT_EQ(fn(s, INT32_MAX, &h), StatusOk);
    EXPECT_EQ(h, expected);
    munmap(m, n * sizeof(T));
}

TEST(Hash, LargestLength) {
    HashLargestLength<uint16_t>(kvosHash_16u32u, 291u);
    HashLargestLength<uint8_t>(kvosHashSJ2_8u32u, 96354u);
}

KVO_INSTANTIATE_TIERS(HashTiers);

}  // namespace
