// Entry scans of the pattern sets (regexp/pattern_set.h) against a plain scan from index
// 0 upwards: capacities 1..40 at every 4-byte alignment (and one odd one) of the array
// against the 32-byte boundaries, with free entries / equal identifiers at every position
// and lane patterns that only look like zero to a floating-point compare. Arrays end
// against an inaccessible page, and the slack before the page holds values the scan
// would report, so a read past the array shows up as a fault or a wrong index.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/guarded.h"
#include "regexp/pattern_set.h"

namespace {

int32_t PlainFreeScan(const std::vector<uint64_t>& e) {
    for (size_t i = 0; i < e.size(); ++i)
        if (e[i] == 0) return int32_t(i);
    return -1;
}

int32_t PlainIdScan(const std::vector<int32_t>& ids, int32_t id) {
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id) return int32_t(i);
    return -1;
}

// Slack that puts a buffer of `bytes` ending at the page end (less the slack) at the
// given offset from a 32-byte boundary.
size_t SlackFor(size_t bytes, size_t offset) {
    return (64 * 1024 - bytes - offset) % 32;
}

const size_t kOffsets[] = {0, 4, 8, 12, 16, 20, 24, 28, 1};

// Occupied-entry values: ordinary pointers, and bit patterns that a floating-point
// compare with zero may take for zero (negative zero, a denormal, a small integer).
const uint64_t kBusy[] = {0x00007F1234567890ull, 0x8000000000000000ull, 0x0000000000000001ull,
                          0x000FFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull};

TEST(PatternSetScan, FreeEntryMatchesPlainScan) {
    TestRandom rnd(11);
    for (uint32_t cap = 1; cap <= 40; ++cap) {
        for (size_t off : kOffsets) {
            size_t bytes = size_t(cap) * 8;
            GuardedBuffer<uint8_t> buf(bytes, GuardAt::End, SlackFor(bytes, off), 0);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(buf.data()) % 32, off);
            std::vector<uint64_t> e(cap);
            auto check = [&] {
                memcpy(buf.data(), e.data(), bytes);
                ASSERT_EQ(FindFreeEntry(buf.data(), cap), PlainFreeScan(e))
                    << "cap " << cap << " offset " << off;
            };
            // Exhaustive for small sets: every arrangement of free entries.
            if (cap <= 10) {
                for (uint32_t mask = 0; mask < (1u << cap); ++mask) {
                    for (uint32_t i = 0; i < cap; ++i)
                        e[i] = (mask >> i & 1) ? 0 : kBusy[(i + mask) % 5];
                    check();
                }
                continue;
            }
            // Larger sets: the first free entry at every index (and none), with busy
            // values of every kind before it and a random mix after it.
            for (int32_t first = -1; first < int32_t(cap); ++first) {
                for (int round = 0; round < 4; ++round) {
                    for (uint32_t i = 0; i < cap; ++i) {
                        bool freeHere = int32_t(i) == first ||
                                        (first >= 0 && int32_t(i) > first && rnd.Below(3) == 0);
                        e[i] = freeHere ? 0 : kBusy[rnd.Below(5)];
                    }
                    check();
                }
            }
        }
    }
}

TEST(PatternSetScan, IdentifierMatchesPlainScan) {
    TestRandom rnd(12);
    // Identifiers sought, each with look-alikes that differ only in the sign bit or
    // whose difference is a denormal pattern.
    const int32_t kWanted[] = {7, -1, 0x7F800000, int32_t(0x80000000u), 1};
    for (uint32_t cap = 1; cap <= 40; ++cap) {
        for (size_t off : kOffsets) {
            size_t bytes = size_t(cap) * 4;
            for (int32_t id : kWanted) {
                // Slack bytes hold the identifier itself so that an over-read reports it.
                uint8_t fill = 0x5A;
                int32_t slackId = 0x5A5A5A5A;
                GuardedBuffer<uint8_t> buf(bytes, GuardAt::End, SlackFor(bytes, off) + 32, fill);
                ASSERT_EQ(reinterpret_cast<uintptr_t>(buf.data()) % 32, off);
                const int32_t others[] = {id ^ int32_t(0x80000000u), id ^ 1, id ^ 0x00400000, 0,
                                          slackId == id ? 3 : slackId};
                std::vector<int32_t> ids(cap);
                auto check = [&](int32_t want) {
                    memcpy(buf.data(), ids.data(), bytes);
                    ASSERT_EQ(FindEntryWithId(buf.data(), cap, want), PlainIdScan(ids, want))
                        << "cap " << cap << " offset " << off << " id " << want;
                };
                if (cap <= 10) {
                    for (uint32_t mask = 0; mask < (1u << cap); ++mask) {
                        for (uint32_t i = 0; i < cap; ++i)
                            ids[i] = (mask >> i & 1) ? id : others[(i + mask) % 5];
                        check(id);
                    }
                    continue;
                }
                for (int32_t first = -1; first < int32_t(cap); ++first) {
                    for (int round = 0; round < 3; ++round) {
                        for (uint32_t i = 0; i < cap; ++i) {
                            bool hit = int32_t(i) == first ||
                                       (first >= 0 && int32_t(i) > first && rnd.Below(3) == 0);
                            ids[i] = hit ? id : others[rnd.Below(5)];
                        }
                        check(id);
                    }
                }
                // An identifier present only in the slack after the array is not found.
                for (uint32_t i = 0; i < cap; ++i) ids[i] = others[i % 4];
                check(slackId);
            }
        }
    }
}

}  // namespace
