// FindUnits and FindUnitsRev on every vector tier against the reference loops on guarded
// buffers: lengths 0..160 at every byte offset 0..31 (odd addresses included), both guard
// sides, small unit alphabets whose units share bytes, one-unit mismatches at every pattern unit,
// poison runs at both ends, and lengths around 16,384 and 32,768.
#include <gtest/gtest.h>

#include "common/tiers.h"
#include "search_test_util.h"
#include "strings/search/search.h"

namespace {

struct Failures {
    int count = 0;
    void Check(int32_t got, int32_t want, const char* fn, int32_t len, int32_t plen, size_t off,
               const char* what) {
        if (got == want) return;
        if (++count <= 8)
            ADD_FAILURE() << fn << " len " << len << " plen " << plen << " offset " << off << " ("
                          << what << "): got " << got << ", want " << want;
    }
};

struct Arenas {
    explicit Arenas(size_t maxUnits)
        : at{GuardedArena(2 * maxUnits, GuardAt::End), GuardedArena(2 * maxUnits, GuardAt::Start)} {
    }
    GuardedArena at[2];
};

// The poison byte 0x61 makes the unit 0x6161 around every placed string.
constexpr uint8_t kPoison = 0x61;
constexpr uint16_t kPoisonUnit = 0x6161;
// Units that share a byte with each other and with the poison unit.
const uint16_t kAlphabet[] = {0x0061, 0x6100, kPoisonUnit, 0x0062};

const uint16_t* PlaceUnits(GuardedArena& arena, const std::vector<uint16_t>& units, size_t off) {
    uint8_t* b = arena.Place(2 * units.size(), off, kPoison);
    PutUnits(b, units);
    return UnitsAt(b);
}

void CheckBoth(const uint16_t* s, const std::vector<uint16_t>& text, const uint16_t* p,
               const std::vector<uint16_t>& pat, size_t off, const char* what, Failures& f) {
    int32_t len = int32_t(text.size()), plen = int32_t(pat.size());
    f.Check(FindUnits(s, len, p, plen), RefFind(text, pat), "FindUnits", len, plen, off, what);
    f.Check(FindUnitsRev(s, len, p, plen), RefFindRev(text, pat), "FindUnitsRev", len, plen, off,
            what);
}

std::vector<uint16_t> RandomAlphabet(size_t n, uint32_t letters, TestRandom& rnd) {
    std::vector<uint16_t> out(n);
    for (auto& u : out) u = kAlphabet[rnd.Below(letters)];
    return out;
}

class FindUnitsTiers : public TierTest {};

TEST_P(FindUnitsTiers, EveryLengthAndOffset) {
    Arenas texts(160), pats(40);
    TestRandom rnd(21);
    Failures f;
    for (int32_t len = 0; len <= 160 && f.count == 0; ++len) {
        for (size_t off = 0; off < 32; ++off) {
            for (int side = 0; side < 2; ++side) {
                // Two letters for short patterns, four for the rest: both give
                // frequent matches, overlaps and near-misses.
                std::vector<uint16_t> t = RandomAlphabet(size_t(len), 2 + side * 2, rnd);
                const uint16_t* s = PlaceUnits(texts.at[side], t, off);
                for (int trial = 0; trial < 5; ++trial) {
                    std::vector<uint16_t> pat;
                    if (trial == 0) {
                        pat = RandomAlphabet(1 + rnd.Below(3), 2 + side * 2, rnd);
                    } else if (trial == 1) {
                        // All poison: a candidate taken past either end would match.
                        pat.assign(1 + rnd.Below(9), kPoisonUnit);
                    } else if (len > 0) {
                        int32_t plen = 1 + int32_t(rnd.Below(uint32_t(len < 40 ? len : 40)));
                        int32_t from = int32_t(rnd.Below(uint32_t(len - plen + 1)));
                        pat.assign(t.begin() + from, t.begin() + from + plen);
                    }
                    const uint16_t* p = PlaceUnits(pats.at[side], pat, (off * 5) % 32);
                    CheckBoth(s, t, p, pat, off, "alphabet", f);
                }
            }
        }
    }
}

// Near-misses that differ from the pattern in one unit (low or high byte), for every
// unit of the pattern, at even and odd addresses.
TEST_P(FindUnitsTiers, MismatchAtEveryPatternUnit) {
    Arenas texts(200), pats(100);
    TestRandom rnd(22);
    Failures f;
    for (int32_t plen : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 17, 33, 64, 79}) {
        std::vector<uint16_t> pat(static_cast<size_t>(plen));
        for (auto& u : pat) u = uint16_t(0x4100 + rnd.Below(26));
        for (size_t off = 0; off < 8; ++off) {
            int side = int(off & 1);
            const uint16_t* p = PlaceUnits(pats.at[side], pat, off * 3);
            for (int32_t k = 0; k < plen; ++k) {
                int32_t lead = k % 13;
                std::vector<uint16_t> t(size_t(lead + plen + 9), uint16_t(0x0041));
                for (int32_t i = 0; i < plen; ++i) t[size_t(lead + i)] = pat[size_t(i)];
                t[size_t(lead + k)] ^= (k & 1) ? 0x0100 : 0x0001;
                const uint16_t* s = PlaceUnits(texts.at[side], t, off + size_t(k));
                CheckBoth(s, t, p, pat, off, "one unit differs", f);
                t[size_t(lead + k)] = pat[size_t(k)];
                s = PlaceUnits(texts.at[side], t, off + size_t(k));
                CheckBoth(s, t, p, pat, off, "mismatch repaired", f);
            }
        }
    }
}

TEST_P(FindUnitsTiers, LongLengths) {
    Arenas texts(32769), pats(32);
    TestRandom rnd(23);
    Failures f;
    for (int32_t len : {16383, 16384, 32767, 32768}) {
        for (int32_t plen : {1, 2, 8, 32}) {
            std::vector<uint16_t> pat(static_cast<size_t>(plen));
            for (auto& u : pat) u = uint16_t(0x4100 + rnd.Below(26));
            std::vector<uint16_t> t(static_cast<size_t>(len));
            for (auto& u : t) u = uint16_t(0x0041 + rnd.Below(26));
            for (size_t off = 0; off < 32; ++off) {
                int side = int(off & 1);
                uint8_t* b = texts.at[side].Place(2 * size_t(len), off, kPoison);
                PutUnits(b, t);
                const uint16_t* s = UnitsAt(b);
                const uint16_t* p = PlaceUnits(pats.at[side], pat, off);
                // The filler never holds a pattern unit: the placed copy is the only one.
                f.Check(FindUnits(s, len, p, plen), -1, "FindUnits", len, plen, off, "absent");
                f.Check(FindUnitsRev(s, len, p, plen), -1, "FindUnitsRev", len, plen, off,
                        "absent");
                for (int32_t q : {0, len / 2 + 3, len - plen}) {
                    for (int32_t i = 0; i < plen; ++i) PutUnit(b, size_t(q + i), pat[size_t(i)]);
                    f.Check(FindUnits(s, len, p, plen), q, "FindUnits", len, plen, off, "placed");
                    f.Check(FindUnitsRev(s, len, p, plen), q, "FindUnitsRev", len, plen, off,
                            "placed");
                    for (int32_t i = 0; i < plen; ++i) PutUnit(b, size_t(q + i), t[size_t(q + i)]);
                }
                if (f.count > 0) return;
            }
        }
    }
}

KVO_INSTANTIATE_TIERS(FindUnitsTiers);

}  // namespace
