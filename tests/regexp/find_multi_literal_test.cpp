// The multi-literal scans (nibble filter on every tier, prefix table) against a plain loop:
// random sets of exact and caseless literals (of up to twelve bytes, past the eight the
// filter compares as one word) over a small alphabet, subjects of every length up to past
// several 16- and 32-position blocks ending right before an inaccessible page, every start
// offset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/guarded.h"
#include "common/tiers.h"
#include "match_program.h"
#include "regexp/multi_literal.h"

namespace {

uint8_t Fold(uint8_t b) {
    return (b >= 'a' && b <= 'z') ? uint8_t(b - 0x20) : b;
}

struct Set {
    std::vector<std::string> words;  // keeps the bytes the nodes point to
    std::vector<Node> nodes;
    std::vector<int32_t> index;
    std::vector<uint8_t> caseless;
    LiteralList list() const {
        return LiteralList{nodes.data(),          index.data(), caseless.data(), 0,
                           int32_t(index.size()), nullptr,      nullptr};
    }
};

Set RandomSet(TestRandom* rnd, int32_t count, int32_t maxLen, const char* alphabet, int32_t n) {
    Set s;
    s.words.reserve(size_t(count));
    for (int32_t k = 0; k < count; ++k) {
        std::string w;
        const size_t len = 1 + rnd->Below(uint32_t(maxLen));
        for (size_t j = 0; j < len; ++j) w += alphabet[rnd->Below(uint32_t(n))];
        s.words.push_back(w);
    }
    for (const std::string& w : s.words) {
        s.nodes.push_back(w.size() == 1 ? Ch(w[0]) : Str(w.c_str()));
        s.index.push_back(int32_t(s.nodes.size()) - 1);
        s.caseless.push_back(uint8_t(rnd->Below(3) == 0));
    }
    return s;
}

// Earliest position from `from` where a literal occurs whole, lowest literal index there.
int32_t Reference(const Set& s, const uint8_t* src, int32_t len, int32_t from, int32_t* which) {
    for (int32_t i = from; i < len; ++i) {
        for (size_t k = 0; k < s.words.size(); ++k) {
            const std::string& w = s.words[k];
            if (i + int32_t(w.size()) > len) continue;
            bool eq = true;
            for (size_t j = 0; j < w.size() && eq; ++j) {
                const uint8_t a = src[size_t(i) + j], b = uint8_t(w[j]);
                eq = s.caseless[k] ? Fold(a) == Fold(b) : a == b;
            }
            if (eq) {
                *which = int32_t(k);
                return i;
            }
        }
    }
    return -1;
}

class MultiLiteralTiers : public TierTest {};

TEST_P(MultiLiteralTiers, ScansAgainstPlainLoop) {
    TestRandom rnd(41);
    // Letters beside '@' and '`', which differ in bit 5 only as the two cases do.
    const char alphabet[] = "abAB@`\xC3x";
    for (int32_t count : {2, 3, 7, 8, 9, 30, 64, 65, 200, 1000}) {
        for (int round = 0; round < 6; ++round) {
            const int32_t letters = round < 3 ? 2 : 7;
            const Set set =
                RandomSet(&rnd, count, round % 2 ? (round == 5 ? 12 : 6) : 3, alphabet, letters);
            const LiteralList list = set.list();
            NibbleFilter nibble;
            PrefixTable table;
            const bool useNibble = count <= kMaxNibbleLiterals;
            if (useNibble) {
                BuildNibbleFilter(&nibble, list);
            } else {
                ASSERT_TRUE(BuildPrefixTable(&table, list));
            }
            for (int32_t len = 0; len <= 140; len += (len < 70 ? 1 : 9)) {
                GuardedBuffer<uint8_t> buf(size_t(len), GuardAt::End);
                for (int32_t k = 0; k < len; ++k)
                    buf[size_t(k)] = uint8_t(alphabet[rnd.Below(uint32_t(letters + 1))]);
                // Plant a few literals, some with their last byte changed, so that long ones
                // and near-misses of them occur.
                for (int plant = 0; plant < 3; ++plant) {
                    const std::string& w = set.words[rnd.Below(uint32_t(count))];
                    if (int32_t(w.size()) > len) continue;
                    const size_t at = rnd.Below(uint32_t(len - int32_t(w.size()) + 1));
                    for (size_t j = 0; j < w.size(); ++j) buf[at + j] = uint8_t(w[j]);
                    if (rnd.Below(2)) buf[at + w.size() - 1] ^= 1;
                }
                // One block kept across the calls, as a search does, and a fresh one.
                NibbleBlock kept{-1, 0, 0, {}};
                for (int32_t from = 0; from <= len; ++from) {
                    int32_t wantWhich = -1;
                    const int32_t want = Reference(set, buf.data(), len, from, &wantWhich);
                    for (const bool fresh : {false, true}) {
                        NibbleBlock first{-1, 0, 0, {}};
                        int32_t gotWhich = -1;
                        const int32_t got =
                            useNibble ? NibbleFind(&nibble, list, buf.data(), len, from, &gotWhich,
                                                   fresh ? &first : &kept)
                                      : PrefixFind(&table, list, buf.data(), len, from, &gotWhich);
                        ASSERT_EQ(got, want) << count << " literals, length " << len << " from "
                                             << from << (fresh ? "" : " (block kept)");
                        if (want >= 0) {
                            ASSERT_EQ(gotWhich, wantWhich);
                        }
                    }
                }
            }
            if (!useNibble) ReleasePrefixTable(&table);
        }
    }
}

KVO_INSTANTIATE_TIERS(MultiLiteralTiers);

}  // namespace
