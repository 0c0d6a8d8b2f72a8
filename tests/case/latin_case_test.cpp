// Latin case conversion of bytes and UTF-16 units: literal cases at the edges of the
// letter ranges, and every copying and in-place export on every vector tier against a
// plain reference loop for lengths 0..200 and past the wide steps, at every source and
// destination alignment mod 32.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "common/guarded.h"
#include "common/placed_buffer.h"
#include "common/tiers.h"
#include "kvochw7.h"

namespace {

// Checks the Latin conversions, which change only A to Z or a to z, first on fixed strings and
// then by sweeps. A LatinForm bundles the copying and in-place exports of one conversion with the
// range and amount that define it, and ReferenceLatin computes the expected element from those
// numbers. SweepLatin fills inputs through PickElement, runs both exports over guarded and offset
// buffers, and compares each element with the reference. The tier fixture repeats the sweeps for
// bytes and for 16-bit units.
TEST(LatinCase, BytesChangeOnlyTheLetters) {
    // Holds the neighbours of both letter ranges, @ and [ and the backquote and {, which an
    // off-by-one bound would change. 0xC4 and 0xE4 differ by 32 like a letter pair but must stay
    // as they are.
    const char in[] = "Hello, World! @AZ[`az{ 09\x7F\x80\xC4\xE4\xFF";
    const char lower[] = "hello, world! @az[`az{ 09\x7F\x80\xC4\xE4\xFF";
    const char upper[] = "HELLO, WORLD! @AZ[`AZ{ 09\x7F\x80\xC4\xE4\xFF";
    // Leaves out the terminating zero, so out is not a C string and the comparisons pass the
    // length explicitly.
    const int32_t n = int32_t(sizeof in - 1);
    uint8_t out[sizeof in];
    const uint8_t* src = reinterpret_cast<const uint8_t*>(in);

    ASSERT_EQ(kvosLowercaseLatin_8u(src, out, n), StatusOk);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), lower);
    ASSERT_EQ(kvosUppercaseLatin_8u(src, out, n), StatusOk);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), upper);

    memcpy(out, in, n);
    ASSERT_EQ(kvosLowercaseLatin_8u_I(out, n), StatusOk);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), lower);
    memcpy(out, in, n);
    ASSERT_EQ(kvosUppercaseLatin_8u_I(out, n), StatusOk);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), upper);
}

TEST(LatinCase, BytesAbove127StayInEveryPosition) {
    // 128..255 in a string long enough for the vector steps.
    uint8_t in[128], out[128];
    // Includes 0xC1 to 0xDA and 0xE1 to 0xFA, which are letters with the top bit added and would
    // change if that bit were ignored.
    for (int i = 0; i < 128; ++i) in[i] = uint8_t(128 + i);
    ASSERT_EQ(kvosLowercaseLatin_8u(in, out, 128), StatusOk);
    EXPECT_EQ(memcmp(in, out, 128), 0);
    ASSERT_EQ(kvosUppercaseLatin_8u(in, out, 128), StatusOk);
    EXPECT_EQ(memcmp(in, out, 128), 0);
}

TEST(LatinCase, UnitsChangeOnlyTheLetters) {
    // Units whose low byte is a letter, and units that are negative as signed 16-bit.
    const uint16_t in[] = {0x0041, 0x005A, 0x0040, 0x005B, 0x0060, 0x007B, 0x0061,
                           0x007A, 0x00C0, 0x00E0, 0x0141, 0x0161, 0x8041, 0x8061,
                           0xFF21, 0xFF41, 0xFFFF, 0x4161, 0x0000, 0x0051};
    // 0x4161 has a letter in both bytes and stays whole; converting byte by byte would give
    // 0x6161. 0xFF21 stays too, although the Unicode forms do lowercase it.
    const uint16_t lower[] = {0x0061, 0x007A, 0x0040, 0x005B, 0x0060, 0x007B, 0x0061,
                              0x007A, 0x00C0, 0x00E0, 0x0141, 0x0161, 0x8041, 0x8061,
                              0xFF21, 0xFF41, 0xFFFF, 0x4161, 0x0000, 0x0071};
    const uint16_t upper[] = {0x0041, 0x005A, 0x0040, 0x005B, 0x0060, 0x007B, 0x0041,
                              0x005A, 0x00C0, 0x00E0, 0x0141, 0x0161, 0x8041, 0x8061,
                              0xFF21, 0xFF41, 0xFFFF, 0x4161, 0x0000, 0x0051};
    const int32_t n = 20;
    uint16_t out[20];
    ASSERT_EQ(kvosLowercaseLatin_16u(in, out, n), StatusOk);
    EXPECT_EQ(std::vector<uint16_t>(out, out + n), std::vector<uint16_t>(lower, lower + n));
    ASSERT_EQ(kvosUppercaseLatin_16u(in, out, n), StatusOk);
    EXPECT_EQ(std::vector<uint16_t>(out, out + n), std::vector<uint16_t>(upper, upper + n));
    // The in-place form overwrites its input, so each call starts from a fresh copy.
    memcpy(out, in, sizeof in);
    ASSERT_EQ(kvosLowercaseLatin_16u_I(out, n), StatusOk);
    EXPECT_EQ(std::vector<uint16_t>(out, out + n), std::vector<uint16_t>(lower, lower + n));
    memcpy(out, in, sizeof in);
    ASSERT_EQ(kvosUppercaseLatin_16u_I(out, n), StatusOk);
    EXPECT_EQ(std::vector<uint16_t>(out, out + n), std::vector<uint16_t>(upper, upper + n));
}

// ---- Sweeps against a reference loop ----

template <typename T>
struct LatinForm {
    const char* name;
    Status (*copy)(const T*, T*, int32_t);
    Status (*inPlace)(T*, int32_t);
    // Both bounds are inclusive and describe the letters that change, so they are the capitals for
    // lowercasing and the small letters for uppercasing.
    uint32_t low, high;
    int amount;
};

template <typename T>
T ReferenceLatin(T c, const LatinForm<T>& f) {
    // The comparison is unsigned, so 0x8041 counts as 32833 and lies above the range. For
    // uppercase, 97 - 32 gives 65.
    return (c >= f.low && c <= f.high) ? T(c + f.amount) : c;
}

// Values at and around the letter ranges, mixed with arbitrary ones.
template <typename T>
T PickElement(TestRandom& rng) {
    static const uint16_t edges[] = {0x40, 0x41, 0x4D, 0x5A, 0x5B, 0x60, 0x61,
                                     0x6E, 0x7A, 0x7B, 0xC1, 0xE1, 0xFF};
    // For 16-bit elements only: cut to a byte, 0x0141 would become the plain letter 0x41.
    static const uint16_t wide[] = {0x0141, 0x0161, 0x8041, 0x8061, 0xFF41, 0xFFDA, 0x4161};
    uint32_t k = rng.Below(4);
    if (k == 0) return T(rng.Next());
    // Units draw a quarter from wide, a quarter at random and half from edges; bytes draw three
    // quarters from edges.
    if (sizeof(T) == 2 && k == 1) return T(wide[rng.Below(7)]);
    return T(edges[rng.Below(13)]);
}

template <typename T>
void SweepLatin(const LatinForm<T>& f) {
    // The seed depends on the range and element size, so the four forms differ from each other
    // while each tier starts a given form from the same seed.
    TestRandom rng(uint64_t(f.low) * 977 + sizeof(T));
    const size_t E = sizeof(T);
    std::vector<size_t> lens;
    for (size_t len = 0; len <= 200; ++len) lens.push_back(len);
    for (size_t len : {255, 256, 257, 383, 513}) lens.push_back(len);  // the wide steps
    for (size_t len : lens) {
        std::vector<T> in(len);
        for (T& c : in) c = PickElement<T>(rng);
        std::vector<PlacedBytes> srcs, dsts;
        // The offset counts bytes, so for 16-bit units the odd values test starts that are not
        // aligned even to one element. The buffers are built once per length and reused for all
        // 1024 pairs.
        for (size_t a = 0; a < 32; ++a) {
            srcs.emplace_back(len * E, a, 0x3C);
            dsts.emplace_back(len * E, a, 0xC3);
            srcs.back().Load(in.data());
        }
        std::vector<T> got(len);
        {
            // Source and destination right after an inaccessible page.
            GuardedBuffer<T> src(len, GuardAt::Start), dst(len, GuardAt::Start);
            src.Fill(in);
            ASSERT_EQ(f.copy(src.data(), dst.data(), int32_t(len)), StatusOk);
            for (size_t i = 0; i < len; ++i) ASSERT_EQ(dst[i], ReferenceLatin(in[i], f));
            ASSERT_TRUE(dst.OutsideIntact());
            // Runs on the source of the copy above, so the expected values come from in, not from
            // the buffer being overwritten.
            ASSERT_EQ(f.inPlace(src.data(), int32_t(len)), StatusOk);
            for (size_t i = 0; i < len; ++i) ASSERT_EQ(src[i], ReferenceLatin(in[i], f));
            ASSERT_TRUE(src.OutsideIntact());
        }
        for (size_t so = 0; so < 32; ++so) {
            for (size_t dOff = 0; dOff < 32; ++dOff) {
                const PlacedBytes& dst = dsts[dOff];
                // Each source offset expects the same output here, so without this, elements that
                // a copy skipped could pass on results left by the previous round.
                dst.Poison();
                ASSERT_EQ(f.copy(srcs[so].as<T>(), dst.as<T>(), int32_t(len)), StatusOk);
                dst.Store(got.data());
                for (size_t i = 0; i < len; ++i)
                    ASSERT_EQ(got[i], ReferenceLatin(in[i], f))
                        << f.name << " len " << len << " src " << so << " dst " << dOff << " at "
                        << i;
                ASSERT_TRUE(dst.NearbyIntact()) << f.name << " len " << len << " dst " << dOff;
                // The source is loaded only once per length, so a copy that altered it would also
                // spoil the later destinations.
                ASSERT_TRUE(srcs[so].Holds(in.data()));
                ASSERT_TRUE(srcs[so].NearbyIntact());
            }
        }
        for (size_t o = 0; o < 32; ++o) {
            const PlacedBytes& s = dsts[o];
            // The destination buffers still hold converted text from the pair loop and must get
            // the original input back.
            s.Load(in.data());
            ASSERT_EQ(f.inPlace(s.as<T>(), int32_t(len)), StatusOk);
            s.Store(got.data());
            for (size_t i = 0; i < len; ++i)
                ASSERT_EQ(got[i], ReferenceLatin(in[i], f))
                    << f.name << " in place, len " << len << " offset " << o << " at " << i;
            ASSERT_TRUE(s.NearbyIntact()) << f.name << " in place, len " << len;
            // The copying form with the destination equal to the source.
            s.Load(in.data());
            ASSERT_EQ(f.copy(s.as<T>(), s.as<T>(), int32_t(len)), StatusOk);
            std::vector<T> same(len);
            s.Store(same.data());
            // The in-place result in got has just been checked against the reference, so matching
            // it is enough.
            ASSERT_EQ(same, got) << f.name << " src == dst, len " << len << " offset " << o;
        }
    }
}

class LatinCaseTiers : public TierTest {};

TEST_P(LatinCaseTiers, BytesMatchReferenceAtAllAlignments) {
    // 65 to 90 is A to Z and 97 to 122 is a to z; 32 is the distance between the cases.
    SweepLatin<uint8_t>({"lower 8u", kvosLowercaseLatin_8u, kvosLowercaseLatin_8u_I, 65, 90, 32});
    SweepLatin<uint8_t>({"upper 8u", kvosUppercaseLatin_8u, kvosUppercaseLatin_8u_I, 97, 122, -32});
}

TEST_P(LatinCaseTiers, UnitsMatchReferenceAtAllAlignments) {
    SweepLatin<uint16_t>(
        {"lower 16u", kvosLowercaseLatin_16u, kvosLowercaseLatin_16u_I, 65, 90, 32});
    SweepLatin<uint16_t>(
        {"upper 16u", kvosUppercaseLatin_16u, kvosUppercaseLatin_16u_I, 97, 122, -32});
}

// The TEST_P bodies above have no instances to run until the fixture is instantiated.
KVO_INSTANTIATE_TIERS(LatinCaseTiers);

}  // namespace
