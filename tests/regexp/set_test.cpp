// Pattern-set exports: sizes and the capacity limit, block layout after Init and
// InitAlloc, allocation failure and release, Add/Delete/Modify on the lowest entry,
// argument-check order, and the placeholder check of all eight exports. Searches through
// a set are in set_find_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/frame_test_util.h"
#include "common/guarded.h"
#include "core/kvocore_control.h"
#include "kvochw7.h"

namespace {

// Creates pattern sets on caller memory or through InitAlloc, changes them with Add, Delete and
// Modify, and compares the raw block with the expected contents. The block is a 24-byte header
// (capacity at 0, pattern array address at 8, identifier array address at 16), followed by 8 bytes
// per pattern and 4 per identifier. A free entry has a null pattern and identifier 0. View reads
// the header, and PatternAt and IdAt go through it to single entries. The allocation tests compare
// a live-block count with a baseline taken at their start.
constexpr uint32_t kLargestCapacity = 178956968;  // 178956968 * 12 + 24 = 0x7FFFFFF8

// Any distinct non-null addresses do as patterns here: the set never looks at them.
RegExpPattern* FakePattern(uintptr_t n) {
    // Number 0 gives null, which the sweep at the end relies on to describe a free entry.
    return reinterpret_cast<RegExpPattern*>(0x1000 * n);
}

// A copy of the header fields. The two pointers are absolute addresses into the set's own block,
// so they hold only while that block stays where it is.
struct SetView {
    uint32_t capacity;
    uint8_t* patterns;
    uint8_t* ids;
};

// Copies bytes instead of casting, because some tests place the set 4 bytes off an 8-byte
// boundary, where reading a pointer directly would be a misaligned access.
SetView View(const void* set) {
    SetView v;
    memcpy(&v.capacity, set, 4);
    memcpy(&v.patterns, static_cast<const uint8_t*>(set) + 8, 8);
    memcpy(&v.ids, static_cast<const uint8_t*>(set) + 16, 8);
    return v;
}

// There is no range check: i must be below the set's capacity, or the read runs on into the
// identifiers.
RegExpPattern* PatternAt(const void* set, uint32_t i) {
    RegExpPattern* p;
    memcpy(&p, View(set).patterns + 8 * i, 8);
    return p;
}

// Identifiers start after the last pattern: with capacity 3 that is byte 24 + 3 * 8 = 48, and
// entry 2 is at byte 56.
int32_t IdAt(const void* set, uint32_t i) {
    int32_t id;
    memcpy(&id, View(set).ids + 4 * i, 4);
    return id;
}

TEST(PatternSet, NoExportServedByPlaceholder) {
    for (const char* name :
         {"kvosRegExpMultiGetSize", "kvosRegExpMultiInit", "kvosRegExpMultiInitAlloc",
          "kvosRegExpMultiFree", "kvosRegExpMultiAdd", "kvosRegExpMultiDelete",
          "kvosRegExpMultiModify", "kvosRegExpMultiFind_8u"})
        EXPECT_FALSE(ServedByPlaceholder(name)) << name;
}

TEST(PatternSet, GetSize) {
    int32_t size = -1;
    EXPECT_EQ(kvosRegExpMultiGetSize(3, &size), StatusOk);
    // 3 * 12 + 24 = 60; the total is not rounded up to a multiple of 8.
    EXPECT_EQ(size, 60);
    EXPECT_EQ(kvosRegExpMultiGetSize(1, &size), StatusOk);
    EXPECT_EQ(size, 36);
    EXPECT_EQ(kvosRegExpMultiGetSize(kLargestCapacity, &size), StatusOk);
    EXPECT_EQ(size, 0x7FFFFFF8);
    // Sizes past the signed 32-bit range are refused rather than wrapped.
    size = -1;
    // One entry above the limit gives 0x80000004, just past the signed range. 0x15555556 * 12 + 24
    // is 2^32 + 32, which 32-bit arithmetic would turn into a plausible size of 32.
    for (uint32_t cap : {0u, kLargestCapacity + 1, 0x15555556u, 0xFFFFFFFFu}) {
        EXPECT_EQ(kvosRegExpMultiGetSize(cap, &size), StatusSize) << cap;
        EXPECT_EQ(size, -1);
    }
    EXPECT_EQ(kvosRegExpMultiGetSize(0, nullptr), StatusNullPointer);
    EXPECT_EQ(kvosRegExpMultiGetSize(3, nullptr), StatusNullPointer);
}

TEST(PatternSet, InitLaysOutAndClearsExactlyTheBlock) {
    // Odd capacities give sizes such as 60 that are not multiples of 8. Ending at the page end,
    // such a block starts 4 bytes off an 8-byte boundary, so Init is tried on that alignment too.
    for (uint32_t cap : {1u, 3u, 4u, 8u, 37u}) {
        size_t bytes = size_t(cap) * 12 + 24;
        GuardedBuffer<uint8_t> buf(bytes, GuardAt::End, 0, 0xA5);
        RegExpSet* set = reinterpret_cast<RegExpSet*>(buf.data());
        ASSERT_EQ(kvosRegExpMultiInit(set, cap), StatusOk);
        SetView v = View(set);
        EXPECT_EQ(v.capacity, cap);
        EXPECT_EQ(v.patterns, buf.data() + 24);
        EXPECT_EQ(v.ids, buf.data() + 24 + 8 * cap);
        // The buffer was filled with 0xA5, so zeros here can only come from Init. The header is
        // left out because its fields were compared above.
        for (size_t i = 24; i < bytes; ++i) ASSERT_EQ(buf[i], 0) << "byte " << i;
        EXPECT_TRUE(buf.OutsideIntact());
    }
}

TEST(PatternSet, InitChecks) {
    std::vector<uint8_t> block(64, 0xA5);
    RegExpSet* set = reinterpret_cast<RegExpSet*>(block.data());
    EXPECT_EQ(kvosRegExpMultiInit(nullptr, 0), StatusNullPointer);
    EXPECT_EQ(kvosRegExpMultiInit(nullptr, 3), StatusNullPointer);
    EXPECT_EQ(kvosRegExpMultiInit(set, 0), StatusSize);
    EXPECT_EQ(kvosRegExpMultiInit(set, kLargestCapacity + 1), StatusSize);
    for (uint8_t b : block) ASSERT_EQ(b, 0xA5);
}

TEST(PatternSet, InitAllocAndFree) {
    // Blocks may already be live when the test starts, so only the difference from this count
    // matters.
    int32_t live = kvoCoreLiveBlocks();
    RegExpSet* set = nullptr;
    ASSERT_EQ(kvosRegExpMultiInitAlloc(&set, 5), StatusOk);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(kvoCoreLiveBlocks(), live + 1);
    SetView v = View(set);
    EXPECT_EQ(v.capacity, 5u);
    EXPECT_EQ(v.patterns, reinterpret_cast<uint8_t*>(set) + 24);
    // 24 bytes of header plus 5 patterns of 8 bytes put the identifiers at byte 64.
    EXPECT_EQ(v.ids, reinterpret_cast<uint8_t*>(set) + 64);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(PatternAt(set, i), nullptr);
        EXPECT_EQ(IdAt(set, i), 0);
    }
    // The entry holds an address that is no allocated block, so Free has to release the set alone
    // and leave its patterns be.
    EXPECT_EQ(kvosRegExpMultiAdd(FakePattern(1), 9, set), StatusOk);
    kvosRegExpMultiFree(set);
    EXPECT_EQ(kvoCoreLiveBlocks(), live);
}

TEST(PatternSet, InitAllocFailures) {
    int32_t live = kvoCoreLiveBlocks();
    // A non-null value that is never dereferenced; it tells an output set to null apart from one
    // left untouched.
    RegExpSet* const marker = reinterpret_cast<RegExpSet*>(0x10);
    RegExpSet* set = marker;
    // A failed allocation stores null.
    kvoCoreFailNextAllocs(1);
    // A failed allocation returns the same status as a null argument; the null stored in the
    // output tells the two apart.
    EXPECT_EQ(kvosRegExpMultiInitAlloc(&set, 4), StatusNullPointer);
    EXPECT_EQ(set, nullptr);
    EXPECT_EQ(kvoCoreLiveBlocks(), live);
    // Argument errors write nothing and allocate nothing; the null pointer check wins.
    set = marker;
    EXPECT_EQ(kvosRegExpMultiInitAlloc(nullptr, 0), StatusNullPointer);
    EXPECT_EQ(kvosRegExpMultiInitAlloc(&set, 0), StatusSize);
    EXPECT_EQ(kvosRegExpMultiInitAlloc(&set, kLargestCapacity + 1), StatusSize);
    EXPECT_EQ(kvosRegExpMultiInitAlloc(&set, 0xFFFFFFFFu), StatusSize);
    EXPECT_EQ(set, marker);
    EXPECT_EQ(kvoCoreLiveBlocks(), live);
    // The failure was used up: the next allocation works.
    ASSERT_EQ(kvosRegExpMultiInitAlloc(&set, 4), StatusOk);
    kvosRegExpMultiFree(set);
    EXPECT_EQ(kvoCoreLiveBlocks(), live);
}

// A set on a caller's block, at a chosen offset from a 32-byte boundary.
struct CallerSet {
    std::vector<uint8_t> storage;
    // Points into storage, so a copied CallerSet would still refer to the original's block. Null
    // means Init failed, which each test checks before going on.
    RegExpSet* set;
    CallerSet(uint32_t cap, size_t offset) : storage(size_t(cap) * 12 + 24 + 64) {
        uintptr_t base = reinterpret_cast<uintptr_t>(storage.data());
        // Distance from the vector's start to the wanted alignment. With base at 16 past a
        // boundary and offset 8 it is (32 - 16 + 8) % 32 = 24, landing at 40, which is 8 past the
        // next boundary. It is at most 31, well within the 64 spare bytes.
        size_t skip = (32 - base % 32 + offset) % 32;
        set = reinterpret_cast<RegExpSet*>(storage.data() + skip);
        if (kvosRegExpMultiInit(set, cap) != StatusOk) set = nullptr;
    }
};

TEST(PatternSet, AddFullDeleteAndReAddTakesLowestFree) {
    CallerSet s(3, 0);
    ASSERT_NE(s.set, nullptr);
    EXPECT_EQ(kvosRegExpMultiAdd(FakePattern(1), 10, s.set), StatusOk);
    EXPECT_EQ(kvosRegExpMultiAdd(FakePattern(2), 20, s.set), StatusOk);
    EXPECT_EQ(kvosRegExpMultiAdd(FakePattern(3), 30, s.set), StatusOk);
    EXPECT_EQ(kvosRegExpMultiAdd(FakePattern(4), 40, s.set), StatusNoFreeSlot);
    EXPECT_EQ(kvosRegExpMultiDelete(20, s.set), StatusOk);
    EXPECT_EQ(PatternAt(s.set, 1), nullptr);
    // Delete clears the identifier along with the pattern; a leftover 20 would let the repeated
    // Delete below succeed.
    EXPECT_EQ(IdAt(s.set, 1), 0);
    EXPECT_EQ(kvosRegExpMultiDelete(20, s.set), StatusIdNotFound);
    EXPECT_EQ(kvosRegExpMultiDelete(10, s.set), StatusOk);
    // Entries 0 and 1 are both free now; this Add must take entry 0 and the next one entry 1.
    EXPECT_EQ(kvosRegExpMultiAdd(FakePattern(5), 50, s.set), StatusOk);
    EXPECT_EQ(PatternAt(s.set, 0), FakePattern(5));
    EXPECT_EQ(IdAt(s.set, 0), 50);
    // Negative identifiers are valid; only 0 is refused.
    EXPECT_EQ(kvosRegExpMultiAdd(FakePattern(6), -60, s.set), StatusOk);
    EXPECT_EQ(PatternAt(s.set, 1), FakePattern(6));
    EXPECT_EQ(IdAt(s.set, 1), -60);
    EXPECT_EQ(PatternAt(s.set, 2), FakePattern(3));
    EXPECT_EQ(kvosRegExpMultiAdd(FakePattern(7), 70, s.set), StatusNoFreeSlot);
}

TEST(PatternSet, EqualIdentifiersActOnTheLowerEntry) {
    CallerSet s(4, 8);
    ASSERT_NE(s.set, nullptr);
    ASSERT_EQ(kvosRegExpMultiAdd(FakePattern(1), 5, s.set), StatusOk);
    ASSERT_EQ(kvosRegExpMultiAdd(FakePattern(2), 7, s.set), StatusOk);
    ASSERT_EQ(kvosRegExpMultiAdd(FakePattern(3), 7, s.set), StatusOk);
    // Modify swaps the pattern in entry 1 and keeps its identifier, while entry 2 with the same
    // identifier stays as it was.
    EXPECT_EQ(kvosRegExpMultiModify(FakePattern(9), 7, s.set), StatusOk);
    EXPECT_EQ(PatternAt(s.set, 1), FakePattern(9));
    EXPECT_EQ(PatternAt(s.set, 2), FakePattern(3));
    EXPECT_EQ(IdAt(s.set, 1), 7);
    EXPECT_EQ(kvosRegExpMultiDelete(7, s.set), StatusOk);
    EXPECT_EQ(PatternAt(s.set, 1), nullptr);
    EXPECT_EQ(PatternAt(s.set, 2), FakePattern(3));
    EXPECT_EQ(IdAt(s.set, 2), 7);
    // With entry 1 cleared, the same identifier now leads to entry 2; after this, none is left for
    // Modify to find.
    EXPECT_EQ(kvosRegExpMultiDelete(7, s.set), StatusOk);
    EXPECT_EQ(PatternAt(s.set, 2), nullptr);
    EXPECT_EQ(kvosRegExpMultiModify(FakePattern(9), 7, s.set), StatusIdNotFound);
    EXPECT_EQ(PatternAt(s.set, 0), FakePattern(1));
}

TEST(PatternSet, ArgumentChecksInOrderWriteNothing) {
    CallerSet s(2, 0);
    ASSERT_NE(s.set, nullptr);
    ASSERT_EQ(kvosRegExpMultiAdd(FakePattern(1), 3, s.set), StatusOk);
    // Taken after the Add, so the final comparison covers the occupied entry, the free one and the
    // spare bytes around the set.
    std::vector<uint8_t> before(s.storage);
    EXPECT_EQ(kvosRegExpMultiAdd(nullptr, 0, s.set), StatusNullPointer);
    EXPECT_EQ(kvosRegExpMultiAdd(FakePattern(2), 0, nullptr), StatusNullPointer);
    // Null pointers are checked first, then identifier 0, then the lookup. Zero has to be refused
    // because free entries hold it: entry 1 is free here, and a search for 0 would match it.
    EXPECT_EQ(kvosRegExpMultiAdd(FakePattern(2), 0, s.set), StatusZeroId);
    EXPECT_EQ(kvosRegExpMultiDelete(0, nullptr), StatusNullPointer);
    EXPECT_EQ(kvosRegExpMultiDelete(0, s.set), StatusZeroId);
    EXPECT_EQ(kvosRegExpMultiDelete(4, s.set), StatusIdNotFound);
    EXPECT_EQ(kvosRegExpMultiModify(nullptr, 0, s.set), StatusNullPointer);
    EXPECT_EQ(kvosRegExpMultiModify(FakePattern(2), 0, nullptr), StatusNullPointer);
    EXPECT_EQ(kvosRegExpMultiModify(FakePattern(2), 0, s.set), StatusZeroId);
    EXPECT_EQ(kvosRegExpMultiModify(FakePattern(2), 4, s.set), StatusIdNotFound);
    EXPECT_EQ(s.storage, before);
}

// Fills and empties sets of every capacity up to 40 at every 8-byte offset from a
// 32-byte boundary: each Add takes the lowest free entry, each Delete the lowest entry
// with its identifier.
TEST(PatternSet, AddDeleteSweepOverCapacitiesAndOffsets) {
    TestRandom rnd(5);
    for (uint32_t cap = 1; cap <= 40; ++cap) {
        // Offset 4 is the odd one out: it puts the pattern array at 28 past a 32-byte boundary, so
        // its pointers are not 8-byte aligned.
        for (size_t off : {0, 8, 16, 24, 4}) {
            CallerSet s(cap, off);
            ASSERT_NE(s.set, nullptr);
            // One number per entry is enough because each pattern is added under its own number as
            // identifier.
            std::vector<uintptr_t> model(cap, 0);  // 0 free, else pattern number = id
            for (int step = 0; step < 200; ++step) {
                // Starts at 1, since 0 would mean a null pattern and a refused identifier. Only
                // twelve values are in use, so larger sets collect duplicates.
                uintptr_t n = 1 + rnd.Below(12);
                if (rnd.Below(2) == 0) {
                    Status want = StatusNoFreeSlot;
                    // Taking the first zero in index order models the lowest free entry; if none
                    // is found, want stays StatusNoFreeSlot.
                    for (auto& m : model)
                        if (m == 0) {
                            m = n;
                            want = StatusOk;
                            break;
                        }
                    ASSERT_EQ(kvosRegExpMultiAdd(FakePattern(n), int32_t(n), s.set), want);
                } else {
                    Status want = StatusIdNotFound;
                    // Only the first match is cleared: Delete of 3 turns {3, 0, 3} into {0, 0, 3}.
                    for (auto& m : model)
                        if (m == n) {
                            m = 0;
                            want = StatusOk;
                            break;
                        }
                    ASSERT_EQ(kvosRegExpMultiDelete(int32_t(n), s.set), want);
                }
                // All entries are compared after each step, so a write to the wrong entry fails at
                // the step that made it.
                for (uint32_t i = 0; i < cap; ++i) {
                    ASSERT_EQ(PatternAt(s.set, i), FakePattern(model[i]));
                    ASSERT_EQ(IdAt(s.set, i), int32_t(model[i]));
                }
            }
        }
    }
}

}  // namespace
