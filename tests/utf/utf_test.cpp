// UTF-8 <-> UTF-16 conversion: literal byte-level cases, the fallbacks, destination
// room, sequences cut off by the end of the source, round trips of every code point,
// random bytes against a plain reference decoder, piecewise conversion, both byte
// orders, guarded source and destination buffers, and the argument checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/frame_test_util.h"
#include "common/guarded.h"
#include "common/tiers.h"
#include "core/kvocore_control.h"
#include "kvochw7.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Units = std::vector<uint16_t>;

uint16_t Swap(uint16_t u) {
    return uint16_t((u << 8) | (u >> 8));
}

// ---- Plain references (oracles for the sweeps) ----

// One decoded character: how many source elements it takes and what it becomes.
struct RefChar {
    uint32_t take;
    uint32_t count;  // units or bytes produced
    uint32_t out[4];
};

// UTF-8 decoding by the rules, written as a table of forms: a sequence of L bytes is
// well formed when its lead announces L, every continuation is 10xxxxxx and the value
// is at least the smallest value of L bytes. Decoding stops at a sequence cut off by
// the end that could still be completed (completing with 0xBF gives its largest
// value); *tail is where that happens (n when it does not).
std::vector<RefChar> RefDecode(const Bytes& s, size_t* tail) {
    static const uint32_t kMinValue[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    std::vector<RefChar> out;
    size_t n = s.size(), i = 0;
    *tail = n;
    while (i < n) {
        uint32_t b = s[i];
        uint32_t len = b < 0x80   ? 1
                       : b < 0xC0 ? 0
                       : b < 0xE0 ? 2
                       : b < 0xF0 ? 3
                       : b < 0xF8 ? 4
                       : b < 0xFC ? 5
                       : b < 0xFE ? 6
                                  : 0;
        uint32_t value = b;
        uint32_t take = 1;
        if (len >= 2) {
            uint32_t v = b & ((1u << (7 - len)) - 1);
            bool ok = true;
            bool cut = false;
            for (uint32_t k = 1; k < len; ++k) {
                uint32_t c;
                if (i + k < n) {
                    c = s[i + k];
                    if (c < 0x80 || c > 0xBF) {
                        ok = false;
                        break;
                    }
                } else {
                    c = 0xBF;
                    cut = true;
                }
                v = v * 64 + (c - 0x80);
            }
            if (ok && v >= kMinValue[len]) {
                if (cut) {
                    *tail = i;
                    return out;
                }
                value = v;
                take = len;
            }
        }
        RefChar ch{take, 1, {value, 0, 0, 0}};
        if (value > 0xFFFF) {
            ch.count = 2;
            ch.out[0] = 0xD800 | (((value - 0x10000) >> 10) & 0x3FF);
            ch.out[1] = 0xDC00 | (value & 0x3FF);
        }
        out.push_back(ch);
        i += take;
    }
    return out;
}

// UTF-16 to UTF-8 by the rules: pairs combine, any other unit is its own character.
std::vector<RefChar> RefEncode(const Units& s) {
    std::vector<RefChar> out;
    for (size_t i = 0; i < s.size();) {
        uint32_t v = s[i], take = 1;
        if (v >= 0xD800 && v < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] < 0xE000) {
            v = 0x10000 + (v - 0xD800) * 0x400 + (s[i + 1] - 0xDC00);
            take = 2;
        }
        RefChar ch{take, 0, {}};
        if (v < 0x80) {
            ch.out[ch.count++] = v;
        } else if (v < 0x800) {
            ch.out[ch.count++] = 0xC0 + v / 64;
            ch.out[ch.count++] = 0x80 + v % 64;
        } else if (v < 0x10000) {
            ch.out[ch.count++] = 0xE0 + v / 4096;
            ch.out[ch.count++] = 0x80 + v / 64 % 64;
            ch.out[ch.count++] = 0x80 + v % 64;
        } else {
            ch.out[ch.count++] = 0xF0 + v / 262144;
            ch.out[ch.count++] = 0x80 + v / 4096 % 64;
            ch.out[ch.count++] = 0x80 + v / 64 % 64;
            ch.out[ch.count++] = 0x80 + v % 64;
        }
        out.push_back(ch);
        i += take;
    }
    return out;
}

// What one call with `capacity` elements of room must give: whole characters in
// order while they fit.
template <typename Out>
void Expected(const std::vector<RefChar>& chars, uint32_t capacity, bool swap, uint32_t* consumed,
              std::vector<Out>* out) {
    *consumed = 0;
    out->clear();
    for (const RefChar& ch : chars) {
        if (out->size() + ch.count > capacity) break;
        for (uint32_t k = 0; k < ch.count; ++k) {
            Out e = Out(ch.out[k]);
            if (sizeof(Out) == 2 && swap) e = Out(Swap(uint16_t(e)));
            out->push_back(e);
        }
        *consumed += ch.take;
    }
}

// ---- Calls on guarded buffers: the source ends (or starts) against an inaccessible
// page and so does the destination's capacity; nothing around the destination may
// change. ----

struct Result {
    uint32_t consumed;
    uint32_t written;
    std::vector<uint16_t> units;
    std::vector<uint8_t> bytes;
};

Result To16(const Bytes& s, uint32_t capacity, int32_t flag = 0, GuardAt at = GuardAt::End) {
    GuardedBuffer<uint8_t> src(s.size(), at);
    src.Fill(s.data());
    GuardedBuffer<uint16_t> dst(capacity, at, 0, 0xA5A5);
    Result r;
    r.consumed = uint32_t(s.size());
    r.written = capacity;
    EXPECT_EQ(kvosConvertUTF_8u16u(src.data(), &r.consumed, dst.data(), &r.written, flag),
              StatusOk);
    EXPECT_LE(r.consumed, s.size());
    EXPECT_LE(r.written, capacity);
    EXPECT_TRUE(dst.OutsideIntact());
    // Nothing past the units reported written is touched either.
    for (uint32_t k = r.written; k < capacity; ++k) EXPECT_EQ(dst[k], 0xA5A5) << k;
    r.units.assign(dst.data(), dst.data() + r.written);
    return r;
}

Result To8(const Units& s, uint32_t capacity, int32_t flag = 0, GuardAt at = GuardAt::End) {
    GuardedBuffer<uint16_t> src(s.size(), at);
    src.Fill(s.data());
    GuardedBuffer<uint8_t> dst(capacity, at, 0, 0xA5);
    Result r;
    r.consumed = uint32_t(s.size());
    r.written = capacity;
    EXPECT_EQ(kvosConvertUTF_16u8u(src.data(), &r.consumed, dst.data(), &r.written, flag),
              StatusOk);
    EXPECT_LE(r.consumed, s.size());
    EXPECT_LE(r.written, capacity);
    EXPECT_TRUE(dst.OutsideIntact());
    for (uint32_t k = r.written; k < capacity; ++k) EXPECT_EQ(dst[k], 0xA5) << k;
    r.bytes.assign(dst.data(), dst.data() + r.written);
    return r;
}

TEST(Utf, NoExportIsServedByThePlaceholder) {
    EXPECT_FALSE(ServedByPlaceholder("kvosConvertUTF_8u16u"));
    EXPECT_FALSE(ServedByPlaceholder("kvosConvertUTF_16u8u"));
}

// ---- UTF-8 to UTF-16, literal cases ----

struct DecodeCase {
    const char* what;
    Bytes in;
    Units out;
    uint32_t consumed;  // equal to in.size() unless a cut-off tail is left
};

const DecodeCase kDecodeCases[] = {
    {"ascii", {'H', 'e', 'l', 'l', 'o'}, {'H', 'e', 'l', 'l', 'o'}, 5},
    {"two bytes", {0xC3, 0xA9}, {0x00E9}, 2},
    {"smallest 2-byte", {0xC2, 0x80}, {0x0080}, 2},
    {"largest 2-byte", {0xDF, 0xBF}, {0x07FF}, 2},
    {"three bytes", {0xE2, 0x82, 0xAC}, {0x20AC}, 3},
    {"smallest 3-byte", {0xE0, 0xA0, 0x80}, {0x0800}, 3},
    {"largest 3-byte", {0xEF, 0xBF, 0xBF}, {0xFFFF}, 3},
    {"overlong zero", {0xC0, 0x80}, {0x00C0, 0x0080}, 2},
    {"overlong 2-byte C1", {0xC1, 0xBF}, {0x00C1, 0x00BF}, 2},
    {"overlong 3-byte", {0xE0, 0x9F, 0xBF}, {0x00E0, 0x009F, 0x00BF}, 3},
    {"overlong 4-byte", {0xF0, 0x8F, 0xBF, 0xBF}, {0x00F0, 0x008F, 0x00BF, 0x00BF}, 4},
    {"lone continuation", {0x80}, {0x0080}, 1},
    {"continuations", {0xBF, 0x80, 'a'}, {0x00BF, 0x0080, 'a'}, 3},
    {"FE and FF", {0xFE, 0xFF}, {0x00FE, 0x00FF}, 2},
    {"high surrogate value", {0xED, 0xA0, 0x80}, {0xD800}, 3},
    {"low surrogate value", {0xED, 0xBF, 0xBF}, {0xDFFF}, 3},
    {"four bytes", {0xF0, 0x9F, 0x98, 0x80}, {0xD83D, 0xDE00}, 4},
    {"smallest 4-byte", {0xF0, 0x90, 0x80, 0x80}, {0xD800, 0xDC00}, 4},
    {"U+10FFFF", {0xF4, 0x8F, 0xBF, 0xBF}, {0xDBFF, 0xDFFF}, 4},
    {"one above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, {0xD800, 0xDC00}, 4},
    {"largest 4-byte", {0xF7, 0xBF, 0xBF, 0xBF}, {0xDBBF, 0xDFFF}, 4},
    {"five bytes", {0xF8, 0x88, 0x80, 0x80, 0x80}, {0xDBC0, 0xDC00}, 5},
    {"overlong 5-byte", {0xF8, 0x87, 0xBF, 0xBF, 0xBF}, {0xF8, 0x87, 0xBF, 0xBF, 0xBF}, 5},
    {"six bytes", {0xFC, 0x84, 0x80, 0x80, 0x80, 0x81}, {0xDBC0, 0xDC01}, 6},
    {"largest 6-byte", {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}, {0xDBBF, 0xDFFF}, 6},
    {"overlong 6-byte",
     {0xFC, 0x83, 0xBF, 0xBF, 0xBF, 0xBF},
     {0xFC, 0x83, 0xBF, 0xBF, 0xBF, 0xBF},
     6},
    {"bad second byte", {0xE2, 'A', 'B'}, {0x00E2, 'A', 'B'}, 3},
    {"bad third byte", {0xE2, 0x82, 'A'}, {0x00E2, 0x0082, 'A'}, 3},
    {"lead after lead", {0xC3, 0xC3, 0xA9}, {0x00C3, 0x00E9}, 3},
    {"broken then good", {0xF0, 0x9F, 0x98, 0xE2, 0x82, 0xAC}, {0x00F0, 0x009F, 0x0098, 0x20AC}, 6},
    // Cut off by the end of the source: a start that can still complete is left.
    {"cut 2-byte", {'A', 0xC3}, {'A'}, 1},
    {"cut 3-byte after 1", {'A', 0xE2}, {'A'}, 1},
    {"cut 3-byte after 2", {'A', 0xE2, 0x82}, {'A'}, 1},
    {"cut E0 alone", {'A', 0xE0}, {'A'}, 1},
    {"cut E0 A0", {'A', 0xE0, 0xA0}, {'A'}, 1},
    {"cut 4-byte after 3", {'A', 0xF0, 0x9F, 0x98}, {'A'}, 1},
    {"cut F0 90", {'A', 0xF0, 0x90}, {'A'}, 1},
    {"cut 5-byte", {'A', 0xF8, 0x88, 0x80, 0x80}, {'A'}, 1},
    {"cut 6-byte", {'A', 0xFC, 0x84, 0x80, 0x80, 0x80}, {'A'}, 1},
    {"cut lead only", {0xF4}, {}, 0},
    // ... while a tail that is already malformed is converted by the fallback.
    {"cut C0", {'A', 0xC0}, {'A', 0x00C0}, 2},
    {"cut C1", {'A', 0xC1}, {'A', 0x00C1}, 2},
    {"cut E0 80", {'A', 0xE0, 0x80}, {'A', 0x00E0, 0x0080}, 3},
    {"cut E0 9F", {'A', 0xE0, 0x9F}, {'A', 0x00E0, 0x009F}, 3},
    {"cut F0 8F", {'A', 0xF0, 0x8F}, {'A', 0x00F0, 0x008F}, 3},
    {"cut F8 87", {'A', 0xF8, 0x87}, {'A', 0x00F8, 0x0087}, 3},
    {"cut FC 83", {'A', 0xFC, 0x83}, {'A', 0x00FC, 0x0083}, 3},
    {"cut bad continuation", {'A', 0xE2, 'B'}, {'A', 0x00E2, 'B'}, 3},
    {"cut bad continuation 2", {'A', 0xF0, 0x9F, 0xC3}, {'A', 0x00F0, 0x009F}, 3},
    {"cut FE", {'A', 0xFE}, {'A', 0x00FE}, 2},
};

TEST(Utf8To16, LiteralCases) {
    for (const DecodeCase& c : kDecodeCases) {
        Result r = To16(c.in, 64);
        EXPECT_EQ(r.units, c.out) << c.what;
        EXPECT_EQ(r.consumed, c.consumed) << c.what;
        EXPECT_EQ(r.written, c.out.size()) << c.what;
    }
}

TEST(Utf8To16, ByteOrderFlagSwapsEveryUnit) {
    for (int32_t flag : {1, -1, 0x100}) {
        Result r = To16({0xF0, 0x9F, 0x98, 0x80, 'A', 0xC3, 0xA9, 0x80}, 8, flag);
        EXPECT_EQ(r.units, (Units{0x3DD8, 0x00DE, 0x4100, 0xE900, 0x8000}));
        // The bytes in memory read D8 3D DE 00: high unit first, each big-endian.
        const uint8_t* mem = reinterpret_cast<const uint8_t*>(r.units.data());
        EXPECT_EQ(Bytes(mem, mem + 4), (Bytes{0xD8, 0x3D, 0xDE, 0x00}));
    }
}

TEST(Utf8To16, DestinationRoom) {
    // Capacity 0 and source length 0 give 0 and 0.
    Result r = To16({'a', 'b'}, 0);
    EXPECT_EQ(r.consumed, 0u);
    EXPECT_EQ(r.written, 0u);
    r = To16({}, 4);
    EXPECT_EQ(r.consumed, 0u);
    EXPECT_EQ(r.written, 0u);
    // Room for one unit and a pair next: stop before the pair, not consumed.
    r = To16({0xF0, 0x9F, 0x98, 0x80}, 1);
    EXPECT_EQ(r.consumed, 0u);
    EXPECT_EQ(r.written, 0u);
    r = To16({'a', 0xF0, 0x9F, 0x98, 0x80, 'b'}, 2);
    EXPECT_EQ(r.consumed, 1u);
    EXPECT_EQ(r.units, (Units{'a'}));
    r = To16({'a', 0xF0, 0x9F, 0x98, 0x80, 'b'}, 3);
    EXPECT_EQ(r.consumed, 5u);
    EXPECT_EQ(r.units, (Units{'a', 0xD83D, 0xDE00}));
    // Room runs out in the middle of an ASCII run and of 2-byte characters.
    r = To16(Bytes(40, 'x'), 17);
    EXPECT_EQ(r.consumed, 17u);
    EXPECT_EQ(r.written, 17u);
    r = To16({0xC3, 0xA9, 0xC3, 0xA9, 0xC3, 0xA9}, 2);
    EXPECT_EQ(r.consumed, 4u);
    EXPECT_EQ(r.units, (Units{0xE9, 0xE9}));
}

// ---- UTF-16 to UTF-8, literal cases ----

struct EncodeCase {
    const char* what;
    Units in;
    Bytes out;
};

const EncodeCase kEncodeCases[] = {
    {"ascii", {'a', 'b', 0x7F}, {'a', 'b', 0x7F}},
    {"2-byte limits", {0x80, 0x7FF}, {0xC2, 0x80, 0xDF, 0xBF}},
    {"3-byte limits", {0x800, 0xFFFF}, {0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF}},
    {"euro", {0x20AC}, {0xE2, 0x82, 0xAC}},
    {"pair", {0xD83D, 0xDE00}, {0xF0, 0x9F, 0x98, 0x80}},
    {"pair limits",
     {0xD800, 0xDC00, 0xDBFF, 0xDFFF},
     {0xF0, 0x90, 0x80, 0x80, 0xF4, 0x8F, 0xBF, 0xBF}},
    {"high then ascii", {0xD83D, 0x0041}, {0xED, 0xA0, 0xBD, 0x41}},
    {"high last", {'a', 0xD83D}, {'a', 0xED, 0xA0, 0xBD}},
    {"lone low", {0xDE00, 'b'}, {0xED, 0xB8, 0x80, 'b'}},
    {"low then high", {0xDC00, 0xD800}, {0xED, 0xB0, 0x80, 0xED, 0xA0, 0x80}},
    {"high high low", {0xD800, 0xD83D, 0xDE00}, {0xED, 0xA0, 0x80, 0xF0, 0x9F, 0x98, 0x80}},
    {"surrogate value", {0xD800}, {0xED, 0xA0, 0x80}},
};

TEST(Utf16To8, LiteralCases) {
    for (const EncodeCase& c : kEncodeCases) {
        Result r = To8(c.in, 64);
        EXPECT_EQ(r.bytes, c.out) << c.what;
        EXPECT_EQ(r.consumed, c.in.size()) << c.what;
        // The same units stored big-endian, with the flag.
        Units swapped;
        for (uint16_t u : c.in) swapped.push_back(Swap(u));
        Result s = To8(swapped, 64, 1);
        EXPECT_EQ(s.bytes, c.out) << c.what;
    }
    // ED A0 80 -> D800 -> ED A0 80.
    EXPECT_EQ(To16({0xED, 0xA0, 0x80}, 4).units, (Units{0xD800}));
}

TEST(Utf16To8, DestinationRoom) {
    Result r = To8({0x20AC}, 3);
    EXPECT_EQ(r.consumed, 1u);
    EXPECT_EQ(r.bytes, (Bytes{0xE2, 0x82, 0xAC}));
    r = To8({0x20AC}, 2);
    EXPECT_EQ(r.consumed, 0u);
    EXPECT_EQ(r.written, 0u);
    r = To8({'a', 0xD83D, 0xDE00}, 4);
    EXPECT_EQ(r.consumed, 1u);
    EXPECT_EQ(r.bytes, (Bytes{'a'}));
    r = To8({'a', 'b'}, 0);
    EXPECT_EQ(r.consumed, 0u);
    EXPECT_EQ(r.written, 0u);
    r = To8({}, 8);
    EXPECT_EQ(r.consumed, 0u);
    EXPECT_EQ(r.written, 0u);
    r = To8(Units(40, 'x'), 13);
    EXPECT_EQ(r.consumed, 13u);
    EXPECT_EQ(r.bytes, Bytes(13, 'x'));
}

// ---- Argument checks ----

TEST(Utf, NullPointersWriteNothing) {
    uint8_t b[4] = {'a', 'b', 'c', 'd'};
    uint16_t u[4] = {'a', 'b', 'c', 'd'};
    uint16_t du[4] = {7, 7, 7, 7};
    uint8_t db[4] = {7, 7, 7, 7};
    uint32_t sl = 4, dl = 4;
    EXPECT_EQ(kvosConvertUTF_8u16u(nullptr, &sl, du, &dl, 0), StatusNullPointer);
    EXPECT_EQ(kvosConvertUTF_8u16u(b, nullptr, du, &dl, 0), StatusNullPointer);
    EXPECT_EQ(kvosConvertUTF_8u16u(b, &sl, nullptr, &dl, 0), StatusNullPointer);
    EXPECT_EQ(kvosConvertUTF_8u16u(b, &sl, du, nullptr, 0), StatusNullPointer);
    EXPECT_EQ(kvosConvertUTF_16u8u(nullptr, &sl, db, &dl, 0), StatusNullPointer);
    EXPECT_EQ(kvosConvertUTF_16u8u(u, nullptr, db, &dl, 0), StatusNullPointer);
    EXPECT_EQ(kvosConvertUTF_16u8u(u, &sl, nullptr, &dl, 0), StatusNullPointer);
    EXPECT_EQ(kvosConvertUTF_16u8u(u, &sl, db, nullptr, 0), StatusNullPointer);
    EXPECT_EQ(sl, 4u);
    EXPECT_EQ(dl, 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(du[k], 7);
        EXPECT_EQ(db[k], 7);
    }
    // The counts are unsigned: a capacity with the top bit set is large, not an error.
    sl = 4;
    dl = 0x80000000u;
    EXPECT_EQ(kvosConvertUTF_8u16u(b, &sl, du, &dl, 0), StatusOk);
    EXPECT_EQ(sl, 4u);
    EXPECT_EQ(dl, 4u);
}

// ---- Every code point ----

// U+0000..U+10FFFF in order, the surrogate code points as lone units each followed by
// a space so that no two of them form a pair.
// The converters run on every tier, and on AVX-512 with and without its byte-compress
// sub-tier (VBMI2), each forced through the core layer.
struct UtfTier {
    Tier tier;
    bool compress;  // the AVX-512 VBMI2 blocks
};
const UtfTier kUtfTiers[] = {
    {Tier::Base, false}, {Tier::Avx2, false}, {Tier::Avx512, false}, {Tier::Avx512, true}};
constexpr uint64_t kCompressBits =
    KVO_FEATURE_AVX2 | KVO_FEATURE_AVX512BW | KVO_FEATURE_AVX512VBMI2;

class UtfTiers : public ::testing::TestWithParam<UtfTier> {
  protected:
    void SetUp() override {
        const UtfTier t = GetParam();
        if (!TierAvailable(t.tier))
            GTEST_SKIP() << "the processor lacks the " << TierName(t.tier) << " tier";
        if (t.compress && !ownGetFeature(kCompressBits))
            GTEST_SKIP() << "the processor lacks the AVX-512 VBMI2 sub-tier";
        tier_ = new ScopedTier(t.tier);
        if (!t.compress) kvoCoreForceFeature(KVO_FEATURE_AVX512VBMI2, 0);
    }
    void TearDown() override {
        delete tier_;
        tier_ = nullptr;
        kvoCoreForceFeature(KVO_FEATURE_AVX512VBMI2, -1);
    }

  private:
    ScopedTier* tier_ = nullptr;
};

std::string UtfTierName(const ::testing::TestParamInfo<UtfTier>& info) {
    return std::string(TierName(info.param.tier)) + (info.param.compress ? "Vbmi2" : "");
}

TEST_P(UtfTiers, UtfEveryCodePointRoundTrips) {
    Units units;
    Bytes bytes;
    for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp < 0x10000) {
            units.push_back(uint16_t(cp));
        } else {
            units.push_back(uint16_t(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(uint16_t(0xDC00 + (cp & 0x3FF)));
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) units.push_back(' ');
    }
    for (const RefChar& ch : RefEncode(units))
        for (uint32_t k = 0; k < ch.count; ++k) bytes.push_back(uint8_t(ch.out[k]));
    // Spot checks of the reference itself.
    ASSERT_EQ(bytes.size(), 128u + 1920 * 2 + (61440 + 2048) * 3 + 2048 + 1048576 * 4);

    for (int32_t flag : {0, 1}) {
        Units in = units;
        if (flag)
            for (uint16_t& u : in) u = Swap(u);
        Result r8 = To8(in, uint32_t(bytes.size()), flag);
        ASSERT_EQ(r8.consumed, in.size());
        ASSERT_TRUE(r8.bytes == bytes);
        Result r16 = To16(bytes, uint32_t(in.size()), flag);
        ASSERT_EQ(r16.consumed, bytes.size());
        ASSERT_TRUE(r16.units == in);
    }
}

// ---- Random input against the references ----

// Bytes drawn from the classes that matter, with runs of ASCII and of well-formed
// characters of every length so that both the fast path and the decoder are hit.
Bytes RandomUtf8(TestRandom& rnd, size_t maxLen) {
    static const uint8_t kLow[] = {0x00, 0x80, 0xC0, 0xC2, 0xE0, 0xE1,
                                   0xF0, 0xF1, 0xF8, 0xFC, 0xFE};
    static const uint8_t kHigh[] = {0x7F, 0xBF, 0xC1, 0xDF, 0xE0, 0xEF,
                                    0xF0, 0xF7, 0xFB, 0xFD, 0xFF};
    Bytes s;
    size_t len = rnd.Below(uint32_t(maxLen) + 1);
    while (s.size() < len) {
        uint32_t kind = rnd.Below(10);
        if (kind < 3) {  // an ASCII run
            uint32_t run = rnd.Below(40);
            for (uint32_t k = 0; k < run; ++k) s.push_back(uint8_t(rnd.Below(128)));
        } else if (kind < 7) {  // a well-formed character of 2 to 6 bytes, maybe overlong
            uint32_t n = 2 + rnd.Below(5);
            uint32_t bits = n == 2 ? 11 : 5 * n + 1;
            uint32_t v = uint32_t(rnd.Next()) & ((1u << bits) - 1);
            if (rnd.Below(2)) v |= 1u << (bits - 1 - rnd.Below(3));
            s.push_back(uint8_t((0xFF00 >> n) | (v >> (6 * (n - 1)))));
            for (uint32_t k = n - 1; k-- > 0;) s.push_back(uint8_t(0x80 | ((v >> (6 * k)) & 0x3F)));
        } else {  // a byte of any class
            uint32_t c = rnd.Below(sizeof kLow);
            s.push_back(uint8_t(kLow[c] + rnd.Below(kHigh[c] - kLow[c] + 1u)));
        }
    }
    s.resize(len);
    return s;
}

// One call at three capacities (enough, exactly enough, a random smaller one), or at
// every capacity up to enough, against the reference decoder.
void CheckTo16(const Bytes& s, int32_t flag, TestRandom& rnd, bool everyCapacity = false,
               GuardAt at = GuardAt::End) {
    size_t tail;
    std::vector<RefChar> chars = RefDecode(s, &tail);
    size_t full = 0;
    for (const RefChar& ch : chars) full += ch.count;
    std::vector<uint32_t> capacities = {uint32_t(full + 20), uint32_t(full),
                                        rnd.Below(uint32_t(full) + 1)};
    if (everyCapacity)
        for (uint32_t c = 0; c < full; ++c) capacities.push_back(c);
    for (uint32_t capacity : capacities) {
        uint32_t consumed;
        Units expect;
        Expected(chars, capacity, flag, &consumed, &expect);
        Result r = To16(s, capacity, flag, at);
        ASSERT_EQ(r.units, expect) << "cap " << capacity;
        ASSERT_EQ(r.consumed, consumed) << "cap " << capacity;
        if (capacity >= full) {
            ASSERT_EQ(r.consumed, tail);
        }
    }
}

TEST_P(UtfTiers, Utf8To16RandomBytesAgainstTheReference) {
    TestRandom rnd(21);
    for (int iter = 0; iter < 3000; ++iter) {
        SCOPED_TRACE(iter);
        CheckTo16(RandomUtf8(rnd, 200), iter & 1, rnd);
        if (HasFatalFailure()) return;
    }
}

// Text of ASCII and well-formed characters up to `longest` bytes (two: the input of the
// 16-byte window; three: of the wide tiers' windows), with now and then a byte that
// breaks it.
struct BrokenText {
    const char* what;
    uint32_t seed;
    uint32_t longest;
    std::vector<uint8_t> breakers;
};
const BrokenText kBrokenTexts[] = {
    // A lone continuation, C0, C1, a lead without its continuation, the lead of a longer
    // form.
    {"two-byte", 23, 2, {0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE2, 0xF0, 0xFF}},
    // Also an overlong E0 form, a surrogate's ED form (taken as it is), a four-byte form,
    // a three-byte lead without all its continuations.
    {"three-byte", 25, 3, {0x80, 0xC1, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xFF}},
};

TEST_P(UtfTiers, Utf8To16BrokenTextAgainstTheReference) {
    for (const BrokenText& text : kBrokenTexts) {
        SCOPED_TRACE(text.what);
        TestRandom rnd(text.seed);
        const uint32_t kinds = text.longest + 1;  // a breaker, ASCII, two-, three-byte
        for (int iter = 0; iter < 3000; ++iter) {
            SCOPED_TRACE(iter);
            Bytes s;
            size_t len = rnd.Below(200);
            uint32_t breakEvery = 1 + rnd.Below(60 + 20 * (text.longest - 2));
            while (s.size() < len) {
                uint32_t r = rnd.Below(breakEvery * kinds);
                if (r == 0) {
                    uint8_t b = text.breakers[rnd.Below(uint32_t(text.breakers.size()))];
                    s.push_back(b);
                    if (text.longest == 3) {
                        if (b == 0xE0) s.push_back(uint8_t(0x80 + rnd.Below(0x20)));  // overlong
                        if (b == 0xED) s.push_back(uint8_t(0xA0 + rnd.Below(0x20)));  // surrogate
                        if (b >= 0xE0 && rnd.Below(2)) s.push_back(uint8_t(0x80 + rnd.Below(0x40)));
                    }
                } else if (r % kinds == 0) {
                    s.push_back(uint8_t(rnd.Below(128)));
                } else if (r % kinds == 1 || text.longest == 2) {
                    uint32_t cp = 0x80 + rnd.Below(0x780);
                    s.push_back(uint8_t(0xC0 | (cp >> 6)));
                    s.push_back(uint8_t(0x80 | (cp & 0x3F)));
                } else {
                    uint32_t cp = 0x800 + rnd.Below(0xF800);
                    s.push_back(uint8_t(0xE0 | (cp >> 12)));
                    s.push_back(uint8_t(0x80 | ((cp >> 6) & 0x3F)));
                    s.push_back(uint8_t(0x80 | (cp & 0x3F)));
                }
            }
            CheckTo16(s, iter & 1, rnd);
            if (HasFatalFailure()) return;
        }
    }
}

// The 32- and 64-byte blocks and their neighbours: text of ASCII, two- and three-byte forms
// in several mixes, around 32 and 64 bytes long and where long text takes blocks with full
// stores (64 bytes and 101 more), cut at every length (with every room at the full length),
// and with one foreign piece (a lone continuation, C0, C1, an overlong E0 form, a
// surrogate's ED form, a four-byte form, a lead without its continuations) put at every
// position, guarded at either end.
TEST_P(UtfTiers, Utf8To16BlockSweep) {
    const Bytes kPieces[] = {{0x80},
                             {0xC0, 0x80},
                             {0xC1, 0xBF},
                             {0xE0, 0x9F, 0xBF},
                             {0xED, 0xA0, 0x80},
                             {0xF0, 0x90, 0x80, 0x80},
                             {0xC2},
                             {0xE2, 0x82},
                             {0xDF, 0x41}};
    // Percent of ASCII and of two-byte forms; the rest take three bytes.
    const uint32_t kMixes[][2] = {{33, 67}, {20, 20}, {0, 0}, {10, 80}};
    TestRandom rnd(27);
    uint32_t round = 0;
    for (size_t len : {30, 31, 32, 33, 34, 35, 63, 64, 65, 66, 97, 130, 165, 166, 229}) {
        for (const auto& mix : kMixes) {
            SCOPED_TRACE(testing::Message() << len << " " << mix[0] << "/" << mix[1]);
            Bytes base;
            while (base.size() < len) {
                uint32_t r = rnd.Below(100);
                if (r < mix[0]) {
                    base.push_back(uint8_t(rnd.Below(128)));
                } else if (r < mix[0] + mix[1]) {
                    uint32_t cp = 0x80 + rnd.Below(0x780);
                    base.push_back(uint8_t(0xC0 | (cp >> 6)));
                    base.push_back(uint8_t(0x80 | (cp & 0x3F)));
                } else {
                    uint32_t cp = 0x800 + rnd.Below(0xF800);
                    base.push_back(uint8_t(0xE0 | (cp >> 12)));
                    base.push_back(uint8_t(0x80 | ((cp >> 6) & 0x3F)));
                    base.push_back(uint8_t(0x80 | (cp & 0x3F)));
                }
            }
            const GuardAt at = ++round & 1 ? GuardAt::End : GuardAt::Start;
            for (size_t cut = 0; cut <= base.size(); ++cut) {
                CheckTo16(Bytes(base.begin(), base.begin() + cut), int32_t(cut & 1), rnd,
                          cut == base.size(), at);
                if (HasFatalFailure()) return;
            }
            for (const Bytes& piece : kPieces) {
                for (size_t pos = 0; pos <= base.size(); ++pos) {
                    SCOPED_TRACE(pos);
                    Bytes s(base.begin(), base.begin() + pos);
                    s.insert(s.end(), piece.begin(), piece.end());
                    s.insert(s.end(), base.begin() + pos, base.end());
                    CheckTo16(s, int32_t(pos & 1), rnd, false, at);
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
}

Units RandomUtf16(TestRandom& rnd, size_t maxLen) {
    Units s;
    size_t len = rnd.Below(uint32_t(maxLen) + 1);
    while (s.size() < len) {
        uint32_t kind = rnd.Below(8);
        if (kind < 3) {
            uint32_t run = rnd.Below(40);
            for (uint32_t k = 0; k < run; ++k) s.push_back(uint16_t(rnd.Below(128)));
        } else if (kind < 5) {
            s.push_back(uint16_t(0xD800 + rnd.Below(0x400)));
            s.push_back(uint16_t(0xDC00 + rnd.Below(0x400)));
        } else if (kind < 6) {
            s.push_back(uint16_t(0xD800 + rnd.Below(0x800)));  // any surrogate
        } else {
            static const uint32_t kTop[] = {0x100, 0x800, 0x10000};
            s.push_back(uint16_t(rnd.Below(kTop[rnd.Below(3)])));
        }
    }
    s.resize(len);
    return s;
}

// One call at three capacities (enough, exactly enough, a random smaller one), or at
// every capacity up to enough, against the reference encoder.
void CheckTo8(const Units& s, int32_t flag, TestRandom& rnd, bool everyCapacity = false,
              GuardAt at = GuardAt::End) {
    std::vector<RefChar> chars = RefEncode(s);
    size_t full = 0;
    for (const RefChar& ch : chars) full += ch.count;
    Units in = s;
    if (flag)
        for (uint16_t& u : in) u = Swap(u);
    std::vector<uint32_t> capacities = {uint32_t(full + 20), uint32_t(full),
                                        rnd.Below(uint32_t(full) + 1)};
    if (everyCapacity)
        for (uint32_t c = 0; c < full; ++c) capacities.push_back(c);
    for (uint32_t capacity : capacities) {
        uint32_t consumed;
        Bytes expect;
        Expected(chars, capacity, false, &consumed, &expect);
        Result r = To8(in, capacity, flag, at);
        ASSERT_EQ(r.bytes, expect) << "cap " << capacity;
        ASSERT_EQ(r.consumed, consumed) << "cap " << capacity;
    }
}

TEST_P(UtfTiers, Utf16To8RandomUnitsAgainstTheReference) {
    TestRandom rnd(22);
    for (int iter = 0; iter < 3000; ++iter) {
        SCOPED_TRACE(iter);
        CheckTo8(RandomUtf16(rnd, 200), iter & 1, rnd);
        if (HasFatalFailure()) return;
    }
}

// Units below U+0800, the input of the 8-unit window, with now and then one that
// breaks it: U+0800, U+FFFF, a lone surrogate or a pair.
TEST_P(UtfTiers, Utf16To8TwoByteTextAgainstTheReference) {
    TestRandom rnd(24);
    static const uint16_t kBreakers[] = {0x800, 0xFFFF, 0xD800, 0xDFFF, 0xD83D};
    for (int iter = 0; iter < 3000; ++iter) {
        SCOPED_TRACE(iter);
        Units s;
        size_t len = rnd.Below(160);
        uint32_t breakEvery = 1 + rnd.Below(40);
        while (s.size() < len) {
            uint32_t r = rnd.Below(breakEvery * 3);
            if (r == 0) {
                s.push_back(kBreakers[rnd.Below(sizeof kBreakers / 2)]);
                if (s.back() == 0xD83D) s.push_back(0xDE00);
            } else if (r % 3 == 0) {
                s.push_back(uint16_t(rnd.Below(128)));
            } else {
                s.push_back(uint16_t(0x80 + rnd.Below(0x780)));
            }
        }
        CheckTo8(s, iter & 1, rnd);
        if (HasFatalFailure()) return;
    }
}

// The 16- and 32-unit blocks of one to three bytes per unit and their neighbours: text of
// ASCII, two- and three-byte units in several mixes, 15 to 161 units long (from 96 units
// long text takes blocks with full stores), cut at every length and with every room, and
// with a surrogate piece (lone high, lone low, a pair, a high one before a non-low unit)
// put at every position, guarded at either end.
TEST_P(UtfTiers, Utf16To8BlockSweep) {
    const Units kPieces[] = {{0xD800}, {0xDFFF}, {0xD83D, 0xDE00}, {0xDBFF, 0xE000}};
    // Percent of ASCII and of two-byte units; the rest take three bytes.
    const uint32_t kMixes[][2] = {{20, 80}, {10, 10}, {0, 0}, {40, 30}};
    TestRandom rnd(28);
    uint32_t round = 0;
    for (size_t len : {15, 16, 17, 31, 32, 33, 47, 48, 49, 64, 65, 97, 128, 129, 161}) {
        for (const auto& mix : kMixes) {
            SCOPED_TRACE(testing::Message() << len << " " << mix[0] << "/" << mix[1]);
            Units base;
            while (base.size() < len) {
                uint32_t r = rnd.Below(100);
                base.push_back(r < mix[0]            ? uint16_t(rnd.Below(0x80))
                               : r < mix[0] + mix[1] ? uint16_t(0x80 + rnd.Below(0x780))
                               : rnd.Below(2)        ? uint16_t(0x800 + rnd.Below(0xD000))
                                                     : uint16_t(0xE000 + rnd.Below(0x2000)));
            }
            const GuardAt at = ++round & 1 ? GuardAt::End : GuardAt::Start;
            for (size_t cut = 0; cut <= base.size(); ++cut) {
                CheckTo8(Units(base.begin(), base.begin() + cut), int32_t(cut & 1), rnd,
                         cut == base.size(), at);
                if (HasFatalFailure()) return;
            }
            for (const Units& piece : kPieces) {
                for (size_t pos = 0; pos <= base.size(); ++pos) {
                    SCOPED_TRACE(pos);
                    Units s(base.begin(), base.begin() + pos);
                    s.insert(s.end(), piece.begin(), piece.end());
                    s.insert(s.end(), base.begin() + pos, base.end());
                    CheckTo8(s, int32_t(pos & 1), rnd, false, at);
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
}

// The ASCII fast paths around their 8- and 16-element steps: every length up to 70,
// every place of one non-ASCII character, at every source alignment, with the room
// ending anywhere.
TEST_P(UtfTiers, UtfAsciiRunsAroundTheVectorSteps) {
    for (size_t len = 0; len <= 70; ++len) {
        for (size_t at = 0; at <= len; ++at) {
            Bytes s(len, 'q');
            Units u(len, 'q');
            for (size_t k = 0; k < len; ++k) u[k] = s[k] = uint8_t('A' + (k * 7) % 60);
            if (at < len) {
                s.insert(s.begin() + long(at), {0xC3, 0xA9});
                u[at] = 0xE9;
            }
            size_t tail;
            std::vector<RefChar> chars8 = RefDecode(s, &tail);
            std::vector<RefChar> chars16 = RefEncode(u);
            for (uint32_t capacity : {uint32_t(len + 1), uint32_t(len / 2), uint32_t(at)}) {
                for (int32_t flag : {0, 1}) {
                    uint32_t consumed;
                    Units expect16;
                    Expected(chars8, capacity, flag, &consumed, &expect16);
                    Result r = To16(s, capacity, flag);
                    ASSERT_EQ(r.units, expect16) << len << " " << at << " " << capacity;
                    ASSERT_EQ(r.consumed, consumed);
                    Bytes expect8;
                    Expected(chars16, capacity + 1, false, &consumed, &expect8);
                    Units in = u;
                    if (flag)
                        for (uint16_t& x : in) x = Swap(x);
                    Result q = To8(in, capacity + 1, flag);
                    ASSERT_EQ(q.bytes, expect8) << len << " " << at << " " << capacity;
                    ASSERT_EQ(q.consumed, consumed);
                }
            }
        }
    }
}

// ASCII text on the wide tiers' first steps (128 elements at a time in runs, then 64, the
// last up to 63 by masked loads and stores, taken when the room holds an element for each
// source element): one other character at places around those steps, or none, or a lead
// cut off by the end; rooms of the exact output, of the source length, and one short of
// each; guarded at either end.
TEST_P(UtfTiers, UtfAsciiTextAroundTheWideSteps) {
    uint32_t round = 0;
    for (size_t len : {32, 33, 63, 64, 65, 127, 128, 129, 191, 192, 193, 255, 256, 257, 300}) {
        std::vector<size_t> places = {len};  // all ASCII
        for (size_t p : {0, 1, 31, 32, 62, 63, 64, 65, 126, 127, 128, 129, 191, 192, 255, 256})
            if (p < len) places.push_back(p);
        places.push_back(len - 1);
        for (size_t at : places) {
            SCOPED_TRACE(testing::Message() << len << " at " << at);
            Bytes s(len);
            Units u(len);
            for (size_t k = 0; k < len; ++k) u[k] = s[k] = uint8_t(' ' + (k * 11) % 95);
            if (at < len) {
                s[at] = 0xC3;  // U+00E9, or a lead cut off by the end
                if (at + 1 < len) s[at + 1] = 0xA9;
                u[at] = at & 1 ? 0x3000 : 0x100;  // look ASCII when read swapped
            }
            const int32_t flag = int32_t(++round & 1);
            const GuardAt guard = round & 2 ? GuardAt::Start : GuardAt::End;
            size_t tail;
            const std::vector<RefChar> chars8 = RefDecode(s, &tail);
            const std::vector<RefChar> chars16 = RefEncode(u);
            uint32_t units = 0, bytes = 0;
            for (const RefChar& ch : chars8) units += ch.count;
            for (const RefChar& ch : chars16) bytes += ch.count;
            const uint32_t n = uint32_t(len);
            for (uint32_t capacity : {units, units - 1, n, n - 1}) {
                uint32_t consumed;
                Units expect16;
                Expected(chars8, capacity, flag, &consumed, &expect16);
                Result r = To16(s, capacity, flag, guard);
                ASSERT_EQ(r.units, expect16) << "room " << capacity;
                ASSERT_EQ(r.consumed, consumed) << "room " << capacity;
            }
            Units in = u;
            if (flag)
                for (uint16_t& x : in) x = Swap(x);
            for (uint32_t capacity : {bytes, bytes - 1, n, n - 1}) {
                uint32_t consumed;
                Bytes expect8;
                Expected(chars16, capacity, false, &consumed, &expect8);
                Result r = To8(in, capacity, flag, guard);
                ASSERT_EQ(r.bytes, expect8) << "room " << capacity;
                ASSERT_EQ(r.consumed, consumed) << "room " << capacity;
            }
        }
        // Units that all look ASCII when read in the other byte order (U+0100 to U+7F00).
        Units w(len);
        for (size_t k = 0; k < len; ++k) w[k] = uint16_t((1 + k % 127) << 8);
        const std::vector<RefChar> chars = RefEncode(w);
        for (int32_t flag : {0, 1}) {
            Units in = w;
            if (flag)
                for (uint16_t& x : in) x = Swap(x);
            uint32_t consumed;
            Bytes expect8;
            Expected(chars, uint32_t(4 * len), false, &consumed, &expect8);
            ASSERT_EQ(To8(in, uint32_t(4 * len), flag).bytes, expect8) << len << " " << flag;
        }
    }
}

// ---- Piecewise conversion ----

// A caller that receives its text in pieces of `piece` bytes and has `capacity` units
// of room per call: it calls with everything received and not yet consumed, and takes
// in the next piece when a call makes no progress or uses up what it has. At the end
// of the input it converts a cut-off tail byte by byte, as the fallback would.
Units StreamTo16(const Bytes& s, size_t piece, uint32_t capacity, int32_t flag) {
    Units out;
    size_t pos = 0, received = s.size() < piece ? s.size() : piece;
    for (;;) {
        Result r = To16(Bytes(s.begin() + long(pos), s.begin() + long(received)), capacity, flag);
        out.insert(out.end(), r.units.begin(), r.units.end());
        pos += r.consumed;
        bool stuck = r.consumed == 0 && r.written == 0;
        if (stuck || pos == received) {
            if (received == s.size()) break;
            received = received + piece < s.size() ? received + piece : s.size();
        }
    }
    for (; pos < s.size(); ++pos) out.push_back(flag ? Swap(s[pos]) : s[pos]);
    return out;
}

TEST_P(UtfTiers, Utf8To16PiecewiseEqualsOneCall) {
    TestRandom rnd(31);
    for (int iter = 0; iter < 160; ++iter) {
        Bytes s = RandomUtf8(rnd, 60);
        int32_t flag = (iter >> 1) & 1;
        Units whole = StreamTo16(s, s.size() + 1, uint32_t(2 * s.size() + 2), flag);
        // The reference, with a cut-off tail taken byte by byte.
        size_t tail;
        uint32_t consumed;
        Units expect;
        Expected(RefDecode(s, &tail), UINT32_MAX, flag, &consumed, &expect);
        for (size_t k = tail; k < s.size(); ++k) expect.push_back(flag ? Swap(s[k]) : s[k]);
        ASSERT_EQ(whole, expect) << iter;
        for (size_t piece : {1, 2, 3, 5, 7})
            for (uint32_t capacity : {2, 3, 5})
                ASSERT_EQ(StreamTo16(s, piece, capacity, flag), whole)
                    << iter << " piece " << piece << " cap " << capacity;
    }
}

// The other direction with a tiny destination, and with source pieces that keep the
// two units of a pair together (a high surrogate ending a piece is converted alone).
Bytes StreamTo8(const Units& s, size_t piece, uint32_t capacity, int32_t flag) {
    auto isHigh = [&](size_t k) {
        uint16_t u = flag ? Swap(s[k]) : s[k];
        return u >= 0xD800 && u < 0xDC00;
    };
    auto cut = [&](size_t end) {
        if (end >= s.size()) return s.size();
        while (end < s.size() && isHigh(end - 1)) ++end;
        return end;
    };
    Bytes out;
    size_t pos = 0, received = cut(piece);
    for (;;) {
        Result r = To8(Units(s.begin() + long(pos), s.begin() + long(received)), capacity, flag);
        out.insert(out.end(), r.bytes.begin(), r.bytes.end());
        pos += r.consumed;
        bool stuck = r.consumed == 0 && r.written == 0;
        EXPECT_FALSE(stuck && pos < received) << "no progress with room " << capacity;
        if (stuck && pos < received) break;
        if (pos == received) {
            if (received == s.size()) break;
            received = cut(received + piece);
        }
    }
    return out;
}

TEST_P(UtfTiers, Utf16To8PiecewiseEqualsOneCall) {
    TestRandom rnd(32);
    for (int iter = 0; iter < 160; ++iter) {
        Units s = RandomUtf16(rnd, 60);
        int32_t flag = (iter >> 1) & 1;
        if (flag)
            for (uint16_t& u : s) u = Swap(u);
        Bytes whole = StreamTo8(s, s.size() + 1, uint32_t(4 * s.size() + 4), flag);
        for (size_t piece : {1, 2, 3, 5})
            for (uint32_t capacity : {4, 5, 7})
                ASSERT_EQ(StreamTo8(s, piece, capacity, flag), whole)
                    << iter << " piece " << piece << " cap " << capacity;
    }
    // A pair split between two calls gives two 3-byte forms: the caller keeps pairs
    // together.
    Result a = To8({'x', 0xD83D}, 16);
    Result b = To8({0xDE00}, 16);
    EXPECT_EQ(a.bytes, (Bytes{'x', 0xED, 0xA0, 0xBD}));
    EXPECT_EQ(b.bytes, (Bytes{0xED, 0xB8, 0x80}));
}

INSTANTIATE_TEST_SUITE_P(Tiers, UtfTiers, ::testing::ValuesIn(kUtfTiers), UtfTierName);

}  // namespace
