// FindBytes and FindBytesRev on every vector tier against the reference loops on guarded
// buffers: every
// length 0..300 at every start offset 0..31 with the guard after and before the string,
// pattern lengths 1..100 and beyond (78/79/80 for the long comparison), pattern
// addresses at every offset, near-misses that differ in one byte, runs of the poison
// byte at both ends, small alphabets, and lengths around 16,384 and 32,768.
#include <gtest/gtest.h>

#include "common/tiers.h"
#include "search_test_util.h"
#include "strings/search/search.h"

namespace {

struct Failures {
    int count = 0;
    void Check(int32_t got, int32_t want, const char* fn, int32_t len, int32_t plen, size_t off,
               GuardAt at, const char* what) {
        if (got == want) return;
        if (++count <= 8)
            ADD_FAILURE() << fn << " len " << len << " plen " << plen << " offset " << off
                          << " guard " << SideName(at) << " (" << what << "): got " << got
                          << ", want " << want;
    }
};

// Both directions of the search of pat in text, placed at s and p, against the
// reference loops.
void CheckBoth(const uint8_t* s, const std::vector<uint8_t>& text, const uint8_t* p,
               const std::vector<uint8_t>& pat, size_t off, GuardAt at, const char* what,
               Failures& f) {
    int32_t len = int32_t(text.size()), plen = int32_t(pat.size());
    f.Check(FindBytes(s, len, p, plen), RefFind(text, pat), "FindBytes", len, plen, off, at, what);
    f.Check(FindBytesRev(s, len, p, plen), RefFindRev(text, pat), "FindBytesRev", len, plen, off,
            at, what);
}

std::vector<uint8_t> RandomBytes(size_t n, uint8_t lo, uint8_t hi, TestRandom& rnd) {
    std::vector<uint8_t> out(n);
    for (auto& c : out) c = uint8_t(lo + rnd.Below(uint32_t(hi - lo) + 1));
    return out;
}

// Text of lowercase filler holding copies of the pattern (upper case) that differ from it
// in one byte, the first, the last or one between.
std::vector<uint8_t> NearMissText(int32_t len, const std::vector<uint8_t>& pat, TestRandom& rnd) {
    std::vector<uint8_t> text = RandomBytes(size_t(len), 'a', 'z', rnd);
    int32_t plen = int32_t(pat.size());
    if (plen < 2 || plen > len) return text;
    int32_t copies = len / (2 * plen) + 1;
    for (int32_t c = 0; c < copies; ++c) {
        int32_t at = int32_t(rnd.Below(uint32_t(len - plen + 1)));
        uint32_t kind = rnd.Below(3);
        int32_t k = kind == 0 ? 0 : kind == 1 ? plen - 1 : int32_t(rnd.Below(uint32_t(plen)));
        for (int32_t i = 0; i < plen; ++i) text[size_t(at + i)] = pat[size_t(i)];
        text[size_t(at + k)] ^= 0x20;
    }
    return text;
}

// Start positions for an exact copy: the first and the last possible, and ones that
// make the copy cross a 16-byte and a 64-byte boundary near the middle.
std::vector<int32_t> CopyPlacements(int32_t len, int32_t plen, uintptr_t address) {
    std::vector<int32_t> out;
    int32_t n = len - plen + 1;
    if (n < 1) return out;
    out.push_back(0);
    out.push_back(n - 1);
    for (uintptr_t grain : {uintptr_t(16), uintptr_t(64)}) {
        uintptr_t mid = address + uintptr_t(len / 2);
        int64_t boundary = int64_t((mid & ~(grain - 1)) - address);
        int64_t q = boundary - plen / 2;
        if (q >= 0 && q < n) out.push_back(int32_t(q));
    }
    return out;
}

// Puts the pattern into its own guarded arena at address offset poff.
const uint8_t* PlacePattern(GuardedArena& arena, const std::vector<uint8_t>& pat, size_t poff,
                            uint8_t poison) {
    uint8_t* p = arena.Place(pat.size(), poff, poison);
    if (!pat.empty()) memcpy(p, pat.data(), pat.size());
    return p;
}

struct Arenas {
    explicit Arenas(size_t maxBytes)
        : at{GuardedArena(maxBytes, GuardAt::End), GuardedArena(maxBytes, GuardAt::Start)} {}
    GuardedArena at[2];
};

// One text and pattern at every start offset, both guard sides: the near-miss text
// alone, then with an exact copy at each placement.
void SweepPlacements(Arenas& texts, Arenas& pats, int32_t len, const std::vector<uint8_t>& pat,
                     TestRandom& rnd, Failures& f) {
    const int32_t plen = int32_t(pat.size());
    for (size_t off = 0; off < 32; ++off) {
        for (int side = 0; side < 2; ++side) {
            GuardAt at = texts.at[side].side();
            std::vector<uint8_t> text = NearMissText(len, pat, rnd);
            uint8_t* s = texts.at[side].Place(size_t(len), off, pat.empty() ? 'X' : pat[0]);
            if (len > 0) memcpy(s, text.data(), size_t(len));
            const uint8_t* p = PlacePattern(pats.at[side], pat, (off * 7) % 32, 'x');
            CheckBoth(s, text, p, pat, off, at, "near-misses only", f);
            for (int32_t q : CopyPlacements(len, plen, uintptr_t(s))) {
                std::vector<uint8_t> saved(text.begin() + q, text.begin() + q + plen);
                for (int32_t i = 0; i < plen; ++i) text[size_t(q + i)] = s[q + i] = pat[size_t(i)];
                CheckBoth(s, text, p, pat, off, at, "exact copy placed", f);
                for (int32_t i = 0; i < plen; ++i)
                    text[size_t(q + i)] = s[q + i] = saved[size_t(i)];
            }
            if (f.count > 0) return;
        }
    }
}

class FindBytesTiers : public TierTest {};

TEST_P(FindBytesTiers, EveryLengthAndOffset) {
    Arenas texts(300), pats(100);
    TestRandom rnd(11);
    Failures f;
    for (int32_t len = 0; len <= 300 && f.count == 0; ++len)
        for (int32_t plen : {1, 2, 3, 4, 8, 16, 31, 79})
            SweepPlacements(texts, pats, len, RandomBytes(size_t(plen), 'A', 'Z', rnd), rnd, f);
}

TEST_P(FindBytesTiers, EveryPatternLength) {
    Arenas texts(500), pats(200);
    TestRandom rnd(12);
    Failures f;
    std::vector<int32_t> plens;
    for (int32_t plen = 1; plen <= 100; ++plen) plens.push_back(plen);
    for (int32_t plen : {127, 128, 129, 143, 144, 145, 200}) plens.push_back(plen);
    for (int32_t plen : plens) {
        if (f.count > 0) break;
        // Start-position counts just below and at the block threshold, and well above.
        for (int32_t n : {1, 30, 31, 47, 200}) {
            int32_t len = plen - 1 + n;
            SweepPlacements(texts, pats, len, RandomBytes(size_t(plen), 'A', 'Z', rnd), rnd, f);
        }
    }
}

// Near-misses that differ from the pattern in exactly one byte, for every byte of the
// pattern, with the pattern at every address offset: a skipped comparison step shows.
TEST_P(FindBytesTiers, MismatchAtEveryPatternByte) {
    Arenas pats(200);
    GuardedArena text(200 * 3, GuardAt::End);
    TestRandom rnd(13);
    Failures f;
    for (int32_t plen : {2,  3,  5,  7,  8,  9,  15, 16, 17, 24,  31,  32,  33,  40,  48,  63,
                         64, 65, 78, 79, 80, 81, 95, 96, 97, 100, 127, 128, 129, 143, 144, 200}) {
        std::vector<uint8_t> pat = RandomBytes(size_t(plen), 'A', 'Z', rnd);
        for (size_t poff = 0; poff < 16; ++poff) {
            for (int side = 0; side < 2; ++side) {
                const uint8_t* p = PlacePattern(pats.at[side], pat, poff, 'x');
                for (int32_t k = 0; k < plen; ++k) {
                    // Filler, the near-miss at an offset that varies with k, filler.
                    int32_t lead = k % 37;
                    std::vector<uint8_t> t = RandomBytes(size_t(lead + plen + 20), 'a', 'z', rnd);
                    for (int32_t i = 0; i < plen; ++i) t[size_t(lead + i)] = pat[size_t(i)];
                    t[size_t(lead + k)] ^= 0x20;
                    uint8_t* s = text.Place(t.size(), (poff + size_t(k)) % 32, 'x');
                    memcpy(s, t.data(), t.size());
                    CheckBoth(s, t, p, pat, poff, pats.at[side].side(), "one byte differs", f);
                    t[size_t(lead + k)] ^= 0x20;
                    s[lead + k] ^= 0x20;
                    CheckBoth(s, t, p, pat, poff, pats.at[side].side(), "mismatch repaired", f);
                }
                if (f.count > 0) return;
            }
        }
    }
}

// A pattern of poison bytes, with all but one of them at each end of the string: a
// candidate taken past either end would be completed by the poison around the string.
TEST_P(FindBytesTiers, PoisonRunsAtBothEnds) {
    Arenas texts(300);
    TestRandom rnd(14);
    Failures f;
    for (int32_t plen : {2, 3, 4, 5, 8, 9, 16, 17, 32, 33, 64, 78, 79, 80, 100}) {
        std::vector<uint8_t> pat(size_t(plen), 'x');
        for (int32_t len = plen - 1; len <= 300 && f.count == 0; len += 7) {
            for (size_t off = 0; off < 32; ++off) {
                for (int side = 0; side < 2; ++side) {
                    std::vector<uint8_t> t = RandomBytes(size_t(len), 'a', 'w', rnd);
                    for (int32_t i = 0; i < plen - 1 && i < len; ++i) {
                        t[size_t(i)] = 'x';
                        t[size_t(len - 1 - i)] = 'x';
                    }
                    uint8_t* s = texts.at[side].Place(size_t(len), off, 'x');
                    memcpy(s, t.data(), size_t(len));
                    CheckBoth(s, t, pat.data(), pat, off, texts.at[side].side(), "poison runs", f);
                }
            }
        }
    }
}

// Random text over "abc" with patterns over "abc" and patterns cut from the text:
// matches, overlaps and near-misses everywhere.
TEST_P(FindBytesTiers, SmallAlphabetEveryOffset) {
    Arenas texts(200), pats(64);
    TestRandom rnd(15);
    Failures f;
    for (int32_t len = 0; len <= 200 && f.count == 0; ++len) {
        for (size_t off = 0; off < 32; ++off) {
            int side = int(off & 1);
            std::vector<uint8_t> t = RandomBytes(size_t(len), 'a', 'c', rnd);
            uint8_t* s = texts.at[side].Place(size_t(len), off, 'a');
            if (len > 0) memcpy(s, t.data(), size_t(len));
            for (int trial = 0; trial < 4; ++trial) {
                std::vector<uint8_t> pat;
                if (trial < 2 || len == 0) {
                    pat = RandomBytes(1 + rnd.Below(6), 'a', 'c', rnd);
                } else {
                    int32_t plen = 1 + int32_t(rnd.Below(uint32_t(len < 40 ? len : 40)));
                    int32_t from = int32_t(rnd.Below(uint32_t(len - plen + 1)));
                    pat.assign(t.begin() + from, t.begin() + from + plen);
                }
                const uint8_t* p = PlacePattern(pats.at[side], pat, off, 'a');
                CheckBoth(s, t, p, pat, off, texts.at[side].side(), "abc", f);
            }
        }
    }
}

// Long strings: the pattern (2, 8, 32, 79, 100 bytes) absent, first, last and across a
// 64-byte boundary in the middle, every start offset, both guard sides.
TEST_P(FindBytesTiers, LongLengths) {
    Arenas texts(32769), pats(100);
    TestRandom rnd(16);
    Failures f;
    for (int32_t len : {16383, 16384, 16385, 32767, 32768, 32769}) {
        for (int32_t plen : {2, 8, 32, 79, 100}) {
            std::vector<uint8_t> pat = RandomBytes(size_t(plen), 'A', 'Z', rnd);
            std::vector<uint8_t> t = RandomBytes(size_t(len), 'a', 'z', rnd);
            for (size_t off = 0; off < 32; ++off) {
                for (int side = 0; side < 2; ++side) {
                    GuardAt at = texts.at[side].side();
                    uint8_t* s = texts.at[side].Place(size_t(len), off, pat[0]);
                    memcpy(s, t.data(), size_t(len));
                    const uint8_t* p = PlacePattern(pats.at[side], pat, off, 'x');
                    // Only lowercase filler: the placed copy is the only occurrence.
                    f.Check(FindBytes(s, len, p, plen), -1, "FindBytes", len, plen, off, at,
                            "absent");
                    f.Check(FindBytesRev(s, len, p, plen), -1, "FindBytesRev", len, plen, off, at,
                            "absent");
                    for (int32_t q : CopyPlacements(len, plen, uintptr_t(s))) {
                        memcpy(s + q, pat.data(), size_t(plen));
                        f.Check(FindBytes(s, len, p, plen), q, "FindBytes", len, plen, off, at,
                                "placed");
                        f.Check(FindBytesRev(s, len, p, plen), q, "FindBytesRev", len, plen, off,
                                at, "placed");
                        memcpy(s + q, t.data() + q, size_t(plen));
                    }
                    if (f.count > 0) return;
                }
            }
        }
    }
}

KVO_INSTANTIATE_TIERS(FindBytesTiers);

}  // namespace
