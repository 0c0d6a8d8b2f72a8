// Block copy, move and fill (frame/block.h) on every vector tier against plain reference
// loops: every count 0..800 and around 4, 16 and 32 KiB at source and destination
// offsets 0..31 (0..63 for short counts) on guarded buffers, overlapping moves (every
// distance up to 300 for counts up to 800), large moves around the streaming threshold,
// the large clear with and without the cache query, statuses.
#include "frame/block.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/guarded.h"
#include "common/tiers.h"
#include "core/kvocore_control.h"

namespace {

constexpr uint8_t kPoison = 0xA5;

// Every count from 0 to last.
std::vector<size_t> CountsUpTo(size_t last) {
    std::vector<size_t> counts;
    for (size_t n = 0; n <= last; ++n) counts.push_back(n);
    return counts;
}

// Byte counts of the sweeps: all small counts (the head and tail moves end at 512 bytes;
// above, every remainder of the wide tiers' 256-byte steps), a count just above 4 KiB and both
// sides of the 16 KiB and 32 KiB thresholds (the latter also the wide tiers' string moves).
std::vector<size_t> SweepCounts() {
    std::vector<size_t> counts = CountsUpTo(800);
    for (size_t n = 4090; n <= 4100; ++n) counts.push_back(n);
    for (size_t n = 16380; n <= 16400; ++n) counts.push_back(n);
    for (size_t n = 32760; n <= 32780; ++n) counts.push_back(n);
    return counts;
}

constexpr size_t kSweepRoom = 32780 + 128;

// A block of n bytes at an address that is `offset` modulo 64, as close to the guard page
// as that allows (within 63 bytes).
uint8_t* Place(const GuardedBuffer<uint8_t>& buf, GuardAt at, size_t n, size_t offset) {
    if (at == GuardAt::Start) {
        uint8_t* first = buf.data();
        size_t skew = (offset - reinterpret_cast<uintptr_t>(first)) & 63;
        return first + skew;
    }
    uint8_t* end = buf.data() + buf.size();
    size_t slack = (reinterpret_cast<uintptr_t>(end) - n - offset) & 63;
    return end - n - slack;
}

// True when the bytes of buf in [from, to) (clamped to the buffer) all hold the poison.
bool PoisonAround(const GuardedBuffer<uint8_t>& buf, const uint8_t* block, size_t n) {
    const uint8_t* first = buf.data();
    const uint8_t* last = buf.data() + buf.size();
    const uint8_t* lo = block - first >= 64 ? block - 64 : first;
    const uint8_t* hi = last - (block + n) >= 64 ? block + n + 64 : last;
    for (const uint8_t* p = lo; p < block; ++p)
        if (*p != kPoison) return false;
    for (const uint8_t* p = block + n; p < hi; ++p)
        if (*p != kPoison) return false;
    return true;
}

bool AllPoison(const GuardedBuffer<uint8_t>& buf) {
    for (size_t i = 0; i < buf.size(); ++i)
        if (buf[i] != kPoison) return false;
    return buf.OutsideIntact();
}

void FillRandom(uint8_t* p, size_t n, uint64_t seed) {
    TestRandom rng(seed);
    for (size_t i = 0; i < n; ++i) {
        uint8_t v = uint8_t(rng.Next() >> 24);
        p[i] = v == kPoison ? uint8_t(v + 1) : v;
    }
}

using ByteCopy = Status (*)(const void*, void*, int32_t);

Status CopyUnitsAsBytes(const void* s, void* d, int32_t bytes) {
    return CopyUnits(static_cast<const uint16_t*>(s), static_cast<uint16_t*>(d), bytes / 2);
}
Status MoveUnitsAsBytes(const void* s, void* d, int32_t bytes) {
    return MoveUnits(static_cast<const uint16_t*>(s), static_cast<uint16_t*>(d), bytes / 2);
}

// Copies each count at every offset pair below `offsets` (unitBytes 2: even counts and
// offsets) between two separate guarded buffers and checks the destination block and its
// surroundings.
void SweepSeparate(ByteCopy routine, size_t unitBytes, GuardAt at, bool swapBuffers,
                   const std::vector<size_t>& counts = SweepCounts(), size_t offsets = 32) {
    GuardedBuffer<uint8_t> a(kSweepRoom, at, 0, kPoison), b(kSweepRoom, at, 0, kPoison);
    const GuardedBuffer<uint8_t>& src = swapBuffers ? b : a;
    const GuardedBuffer<uint8_t>& dst = swapBuffers ? a : b;
    FillRandom(src.data(), src.size(), 7);
    std::vector<uint8_t> original(src.data(), src.data() + src.size());
    for (size_t n : counts) {
        if (n % unitBytes != 0) continue;
        for (size_t so = 0; so < offsets; so += unitBytes) {
            for (size_t dof = 0; dof < offsets; dof += unitBytes) {
                const uint8_t* s = Place(src, at, n, so);
                uint8_t* d = Place(dst, at, n, dof);
                Status st = routine(s, d, int32_t(n));
                ASSERT_EQ(st, n == 0 ? StatusSize : StatusOk) << n;
                ASSERT_EQ(std::memcmp(d, s, n), 0) << "n " << n << " src " << so << " dst " << dof;
                ASSERT_TRUE(PoisonAround(dst, d, n))
                    << "n " << n << " src " << so << " dst " << dof;
                std::memset(d, kPoison, n);
            }
        }
    }
    EXPECT_TRUE(AllPoison(dst));
    EXPECT_EQ(std::memcmp(src.data(), original.data(), src.size()), 0);
}

class BlockTiers : public TierTest {};

TEST_P(BlockTiers, CopyBytesEveryCountAndOffsetAgainstEndGuard) {
    SweepSeparate(CopyBytes, 1, GuardAt::End, false);
}
TEST_P(BlockTiers, CopyBytesEveryCountAndOffsetAgainstStartGuard) {
    SweepSeparate(CopyBytes, 1, GuardAt::Start, false);
}
TEST_P(BlockTiers, CopyUnitsEveryCountAndEvenOffset) {
    SweepSeparate(CopyUnitsAsBytes, 2, GuardAt::End, false);
    SweepSeparate(CopyUnitsAsBytes, 2, GuardAt::Start, false);
}
// Separate buffers in both address orders, so that the forward and the backward general
// move both run at every count and offset.
TEST_P(BlockTiers, MoveBytesEveryCountAndOffsetBothDirections) {
    SweepSeparate(MoveBytes, 1, GuardAt::End, false);
    SweepSeparate(MoveBytes, 1, GuardAt::End, true);
    SweepSeparate(MoveBytes, 1, GuardAt::Start, false);
    SweepSeparate(MoveBytes, 1, GuardAt::Start, true);
}
TEST_P(BlockTiers, MoveUnitsEveryCountAndEvenOffset) {
    SweepSeparate(MoveUnitsAsBytes, 2, GuardAt::End, false);
    SweepSeparate(MoveUnitsAsBytes, 2, GuardAt::Start, true);
}
// Short blocks at every pair of source and destination offsets modulo 64: the chunk
// chains, the head and tail moves up to 512 bytes and the first steps above them, whose
// loads and stores straddle 32- and 64-byte boundaries differently at each pair.
TEST_P(BlockTiers, ShortBlocksAtEveryOffsetPairTo64) {
    std::vector<size_t> counts = CountsUpTo(600);
    SweepSeparate(CopyBytes, 1, GuardAt::End, false, counts, 64);
    SweepSeparate(CopyBytes, 1, GuardAt::Start, false, counts, 64);
    SweepSeparate(MoveBytes, 1, GuardAt::End, false, counts, 64);
    SweepSeparate(MoveBytes, 1, GuardAt::Start, true, counts, 64);
}

// Overlapping moves inside one buffer: for each count, distance and source offset the
// result must equal a copy of the original source bytes through a separate buffer, and
// nothing else in the touched span may change.
void SweepOverlap(ByteCopy routine, size_t unitBytes, const std::vector<long>& distances,
                  GuardAt at, const std::vector<size_t>& counts = SweepCounts(),
                  const std::vector<size_t>& offsets = CountsUpTo(31)) {
    const size_t room = kSweepRoom + 256;
    GuardedBuffer<uint8_t> buf(room, at, 0, kPoison);
    FillRandom(buf.data(), room, 11);
    std::vector<uint8_t> original(buf.data(), buf.data() + room);
    std::vector<uint8_t> through;
    for (size_t n : counts) {
        if (n % unitBytes != 0) continue;
        for (long dist : distances) {
            size_t span = n + size_t(dist < 0 ? -dist : dist);
            for (size_t so : offsets) {
                if (so % unitBytes != 0) continue;
                // The span's low end at offset so (or against the guard at the end).
                uint8_t* lo = Place(buf, at, span, so);
                uint8_t* s = dist >= 0 ? lo : lo - dist;
                uint8_t* d = s + dist;
                through.assign(s, s + n);
                Status st = routine(s, d, int32_t(n));
                ASSERT_EQ(st, n == 0 ? StatusSize : StatusOk);
                ASSERT_TRUE(n == 0 || std::memcmp(d, through.data(), n) == 0)
                    << "n " << n << " distance " << dist << " offset " << so;
                const size_t li = size_t(lo - buf.data()), di = size_t(d - buf.data());
                ASSERT_EQ(std::memcmp(lo, original.data() + li, di - li), 0)
                    << "n " << n << " distance " << dist << " offset " << so;
                ASSERT_EQ(std::memcmp(d + n, original.data() + di + n, li + span - di - n), 0)
                    << "n " << n << " distance " << dist << " offset " << so;
                std::memcpy(lo, original.data() + li, span);
            }
        }
    }
    EXPECT_EQ(std::memcmp(buf.data(), original.data(), room), 0);
    EXPECT_TRUE(buf.OutsideIntact());
}

TEST_P(BlockTiers, MoveBytesOverlappingAtEveryCountAndOffset) {
    std::vector<long> distances = {-65, -64, -33, -32, -31, -17, -16, -15, -9, -8,
                                   -7,  -4,  -3,  -2,  -1,  1,   2,   3,   4,  7,
                                   8,   9,   15,  16,  17,  31,  32,  33,  64, 65};
    SweepOverlap(MoveBytes, 1, distances, GuardAt::End);
    SweepOverlap(MoveBytes, 1, {-1, 1, -13, 13}, GuardAt::Start);
}

// Every distance up to 300 bytes either way for every count up to 800: the head and tail
// moves, which load the whole block first, and the tiers' forward and backward steps
// above them, with the destination at every alignment.
TEST_P(BlockTiers, MoveBytesOverlappingAtEveryDistanceTo300) {
    std::vector<long> distances;
    for (long dist = -300; dist <= 300; ++dist) distances.push_back(dist);
    SweepOverlap(MoveBytes, 1, distances, GuardAt::End, CountsUpTo(800), {0, 37});
    SweepOverlap(MoveBytes, 1, distances, GuardAt::Start, CountsUpTo(300), {5});
}

TEST_P(BlockTiers, MoveUnitsOverlappingAtEveryCountAndOffset) {
    SweepOverlap(MoveUnitsAsBytes, 2, {-34, -16, -6, -2, 2, 6, 16, 34}, GuardAt::End);
}

// 40,000 bytes moved by small and large distances in both directions, at several
// source alignments.
TEST_P(BlockTiers, MoveBytesLongOverlappingMovesMatchCopyThroughSeparateBuffer) {
    const size_t n = 40000;
    const long distances[] = {1, -1, 2, -2, 3, -3, 8, -8, 31, -31, 4096, -4096, 20000, -20000};
    GuardedBuffer<uint8_t> buf(n + 20000 + 64, GuardAt::End, 0, kPoison);
    FillRandom(buf.data(), buf.size(), 3);
    std::vector<uint8_t> original(buf.data(), buf.data() + buf.size());
    for (long dist : distances) {
        for (size_t so : {0, 1, 4, 8, 13, 16, 31}) {
            uint8_t* lo = buf.data() + so;
            uint8_t* s = dist >= 0 ? lo : lo - dist;
            uint8_t* d = s + dist;
            std::vector<uint8_t> through(s, s + n);
            ASSERT_EQ(MoveBytes(s, d, int32_t(n)), StatusOk);
            ASSERT_TRUE(n == 0 || std::memcmp(d, through.data(), n) == 0) << dist << " " << so;
            std::memcpy(buf.data(), original.data(), buf.size());
        }
    }
    EXPECT_TRUE(buf.OutsideIntact());
}

// Moves and copies just above 2 MiB, where the cache size is asked, with the cache
// reported as 1 MiB (the wide tiers stream between blocks apart) and as 64 MiB (they do
// not): overlapping moves both ways, blocks apart below and above the source (also by
// CopyBytes), each against a copy through a separate buffer, at both guards; nothing
// else in the span may change.
TEST_P(BlockTiers, LargeMovesAroundTheStreamingThreshold) {
    const size_t t = 2097152;
    const size_t counts[] = {t, t + 1, t + 64 + 17, t + 4096 + 255};
    const size_t maxN = t + 4096 + 255;
    const size_t room = 2 * maxN + 256;
    struct CacheScope {
        explicit CacheScope(int32_t size) { kvoCoreSetCacheSize(size); }
        ~CacheScope() { kvoCoreSetCacheSize(0); }
    };
    for (int32_t cache : {1 << 20, 64 << 20}) {
        CacheScope scope(cache);
        for (GuardAt at : {GuardAt::End, GuardAt::Start}) {
            GuardedBuffer<uint8_t> buf(room, at, 0, kPoison);
            FillRandom(buf.data(), room, 5);
            std::vector<uint8_t> original(buf.data(), buf.data() + room), through;
            for (size_t n : counts) {
                const long apart = long(n) + 77;
                for (long dist : {-1L, 1L, -63L, 64L, -4097L, 4096L, -apart, apart}) {
                    const size_t span = n + size_t(dist < 0 ? -dist : dist);
                    for (size_t so : {0, 33}) {
                        uint8_t* lo = Place(buf, at, span, so);
                        uint8_t* s = dist >= 0 ? lo : lo - dist;
                        uint8_t* d = s + dist;
                        through.assign(s, s + n);
                        const bool disjoint = dist == apart || dist == -apart;
                        for (int pass = 0; pass < (disjoint ? 2 : 1); ++pass) {
                            ByteCopy routine = pass == 0 ? MoveBytes : CopyBytes;
                            ASSERT_EQ(routine(s, d, int32_t(n)), StatusOk);
                            ASSERT_EQ(std::memcmp(d, through.data(), n), 0)
                                << "n " << n << " distance " << dist << " offset " << so
                                << " cache " << cache << " pass " << pass;
                            const size_t li = size_t(lo - buf.data()), di = size_t(d - buf.data());
                            ASSERT_EQ(std::memcmp(lo, original.data() + li, di - li), 0);
                            ASSERT_EQ(
                                std::memcmp(d + n, original.data() + di + n, li + span - di - n),
                                0);
                            std::memcpy(lo, original.data() + li, span);
                        }
                    }
                }
            }
            EXPECT_EQ(std::memcmp(buf.data(), original.data(), room), 0);
            EXPECT_TRUE(buf.OutsideIntact());
        }
    }
}

// The fill at every count and destination offset on both guards.
TEST_P(BlockTiers, ZeroBytesEveryCountAndOffset) {
    for (GuardAt at : {GuardAt::End, GuardAt::Start}) {
        GuardedBuffer<uint8_t> buf(kSweepRoom, at, 0, kPoison);
        for (size_t n : SweepCounts()) {
            for (size_t dof = 0; dof < 64; ++dof) {
                uint8_t* d = Place(buf, at, n, dof);
                ASSERT_EQ(ZeroBytes(d, int32_t(n)), n == 0 ? StatusSize : StatusOk);
                for (size_t i = 0; i < n; ++i) ASSERT_EQ(d[i], 0) << n << " " << dof;
                ASSERT_TRUE(PoisonAround(buf, d, n)) << n << " " << dof;
                std::memset(d, kPoison, n);
            }
        }
        EXPECT_TRUE(AllPoison(buf));
    }
}

// Clears n bytes at offset dof against the end guard (and at the start) and checks.
void CheckLargeClear(GuardedBuffer<uint8_t>& buf, GuardAt at, size_t n, size_t dof) {
    uint8_t* d = Place(buf, at, n, dof);
    std::memset(d, 0x5A, n);
    ASSERT_EQ(ZeroBytes(d, int32_t(n)), StatusOk);
    static const std::vector<uint8_t> zeros(4u << 20, 0);
    ASSERT_EQ(std::memcmp(d, zeros.data(), n), 0) << n << " at offset " << dof;
    ASSERT_TRUE(PoisonAround(buf, d, n)) << n << " at offset " << dof;
    std::memset(d, kPoison, n);
}

// Both sides of 1 MiB, where the wide tiers' fill turns to string stores.
TEST_P(BlockTiers, ZeroBytesAroundOneMebibyte) {
    const size_t t = 1 << 20;
    for (GuardAt at : {GuardAt::End, GuardAt::Start}) {
        GuardedBuffer<uint8_t> buf(t + 128, at, 0, kPoison);
        for (size_t n : {t - 1, t, t + 33})
            for (size_t dof : {0, 1, 31}) CheckLargeClear(buf, at, n, dof);
        EXPECT_TRUE(AllPoison(buf));
    }
}

// Runs `call` with the direction flag set, as a caller may leave it; returns the flags
// the routine left behind (the flag is cleared again before anything else runs).
template <typename Call>
__attribute__((noinline)) uint64_t FlagsAfterCallWithDirectionSet(const Call& call) {
    uint64_t flags;
    __asm__ volatile("std" ::: "memory");
    call();
    __asm__ volatile("pushfq\n\tpopq %0\n\tcld" : "=r"(flags)::"memory");
    return flags;
}

// The repeated string moves (copies from 32 KiB, moves towards lower addresses) and the
// wide tiers' string stores (fills from 1 MiB) run forwards whatever the caller's
// direction flag, and hand the caller's flags back.
TEST_P(BlockTiers, StringMovesKeepTheCallersDirectionFlag) {
    constexpr uint64_t kDirection = 1u << 10;
    const size_t n = 40000, fill = (1u << 20) + 100;
    std::vector<uint8_t> src(n + 1), dst(n), zeros(fill, 0), big(fill, 7);
    FillRandom(src.data(), src.size(), 9);
    std::vector<uint8_t> moved(src.begin() + 1, src.end());
    Status st = StatusSize;
    EXPECT_NE(FlagsAfterCallWithDirectionSet([&] { st = CopyBytes(src.data(), dst.data(), n); }) &
                  kDirection,
              0u);
    EXPECT_EQ(st, StatusOk);
    EXPECT_EQ(std::memcmp(dst.data(), src.data(), n), 0);
    st = StatusSize;
    EXPECT_NE(FlagsAfterCallWithDirectionSet([&] {
                  st = MoveBytes(src.data() + 1, src.data(), int32_t(n));
              }) & kDirection,
              0u);
    EXPECT_EQ(st, StatusOk);
    EXPECT_EQ(std::memcmp(src.data(), moved.data(), n), 0);
    st = StatusSize;
    EXPECT_NE(FlagsAfterCallWithDirectionSet([&] { st = ZeroBytes(big.data(), int32_t(fill)); }) &
                  kDirection,
              0u);
    EXPECT_EQ(st, StatusOk);
    EXPECT_EQ(std::memcmp(big.data(), zeros.data(), fill), 0);
}

struct CacheMode {
    const char* name;
    int32_t forcedSize;  // 0: the processor's answer
    bool failQuery;
};

class ZeroBytesLarge : public ::testing::TestWithParam<CacheMode> {
  protected:
    void SetUp() override {
        kvoCoreSetCacheSize(GetParam().forcedSize);
        kvoCoreFailCacheQuery(GetParam().failQuery ? 1 : 0);
    }
    void TearDown() override {
        kvoCoreSetCacheSize(0);
        kvoCoreFailCacheQuery(0);
    }
};

// 3 MiB at many alignments (the non-temporal head runs up to a 64-byte boundary).
TEST_P(ZeroBytesLarge, ThreeMebibytes) {
    const size_t n = 3u << 20;
    for (GuardAt at : {GuardAt::End, GuardAt::Start}) {
        GuardedBuffer<uint8_t> buf(n + 64, at, 0, kPoison);
        for (size_t dof = 0; dof < 32; dof += 3) CheckLargeClear(buf, at, n, dof);
        EXPECT_TRUE(AllPoison(buf));
    }
}

// Both sides of the 2 MiB threshold, and of a 64-byte block in the non-temporal loop.
TEST_P(ZeroBytesLarge, AroundTwoMebibytes) {
    const size_t t = 2097152;
    GuardedBuffer<uint8_t> buf(t + 128, GuardAt::End, 0, kPoison);
    for (size_t n : {t - 65, t - 1, t, t + 1, t + 2, t + 63, t + 64, t + 95})
        for (size_t dof : {0, 1, 31}) CheckLargeClear(buf, GuardAt::End, n, dof);
    EXPECT_TRUE(AllPoison(buf));
}

INSTANTIATE_TEST_SUITE_P(CacheQuery, ZeroBytesLarge,
                         ::testing::Values(CacheMode{"SmallCacheStreams", 1 << 20, false},
                                           CacheMode{"QueryFails", 0, true},
                                           CacheMode{"LargeCache", 64 << 20, false},
                                           CacheMode{"Processor", 0, false}),
                         [](const ::testing::TestParamInfo<CacheMode>& info) {
                             return std::string(info.param.name);
                         });

// Statuses: a null pointer wins over a bad count, a count below 1 is refused, and in
// both cases nothing is written.
TEST(BlockRoutines, StatusesAndNothingWrittenOnFailure) {
    GuardedBuffer<uint8_t> src(64, GuardAt::End, 0, 0x11);
    GuardedBuffer<uint8_t> dst(64, GuardAt::End, 0, kPoison);
    const uint16_t* s16 = reinterpret_cast<const uint16_t*>(src.data());
    uint16_t* d16 = reinterpret_cast<uint16_t*>(dst.data());
    struct Case {
        int32_t count;
        bool nullSrc, nullDst;
        Status want;
    };
    const Case cases[] = {
        {16, true, false, StatusNullPointer},  {16, false, true, StatusNullPointer},
        {-1, true, false, StatusNullPointer},  {0, false, true, StatusNullPointer},
        {0, false, false, StatusSize},         {-1, false, false, StatusSize},
        {INT32_MIN, false, false, StatusSize},
    };
    for (const Case& c : cases) {
        const uint8_t* s = c.nullSrc ? nullptr : src.data();
        uint8_t* d = c.nullDst ? nullptr : dst.data();
        const uint16_t* su = c.nullSrc ? nullptr : s16;
        uint16_t* du = c.nullDst ? nullptr : d16;
        EXPECT_EQ(CopyBytes(s, d, c.count), c.want) << c.count;
        EXPECT_EQ(MoveBytes(s, d, c.count), c.want) << c.count;
        EXPECT_EQ(CopyUnits(su, du, c.count), c.want) << c.count;
        EXPECT_EQ(MoveUnits(su, du, c.count), c.want) << c.count;
        if (!c.nullSrc) {
            EXPECT_EQ(ZeroBytes(d, c.count), c.want) << c.count;
        }
    }
    EXPECT_EQ(ZeroBytes(nullptr, -5), StatusNullPointer);
    EXPECT_TRUE(AllPoison(dst));
    // Counts of 1 succeed.
    EXPECT_EQ(CopyBytes(src.data(), dst.data() + 63, 1), StatusOk);
    EXPECT_EQ(dst[63], 0x11);
    EXPECT_EQ(ZeroBytes(dst.data() + 63, 1), StatusOk);
    EXPECT_EQ(dst[63], 0);
}

// Below the block-loop counts (256 bytes for copy and fill, 64 for the move) the
// baseline's own chunks run on every tier, so no tier is asked; from there every call asks
// once, and a processor without the wide tiers runs the baseline's block paths.
TEST(BlockRoutines, TierAskedFromTheBlockLoopCounts) {
    std::vector<uint8_t> a(600, 1), b(600, 2);
    struct Case {
        const char* call;
        int32_t count;
        int64_t queries;
    };
    const Case cases[] = {
        {"Copy", 255, 0}, {"Copy", 256, 1},      {"Copy", 513, 1},      {"Zero", 255, 0},
        {"Zero", 256, 1}, {"Zero", 513, 1},      {"Move", 63, 0},       {"Move", 64, 1},
        {"Move", 513, 1}, {"CopyUnits", 127, 0}, {"CopyUnits", 128, 1},
    };
    kvoCoreCountFeatureQueries(KVO_FEATURE_AVX2);
    for (const Case& c : cases) {
        const std::string n = c.call;
        const int64_t before = kvoCoreFeatureQueries();
        const uint16_t* su = reinterpret_cast<const uint16_t*>(a.data());
        Status got = StatusOk;
        if (n == "Copy") got = CopyBytes(a.data(), b.data(), c.count);
        if (n == "Zero") got = ZeroBytes(b.data(), c.count);
        if (n == "Move") got = MoveBytes(a.data() + 1, a.data(), c.count);
        if (n == "CopyUnits") got = CopyUnits(su, reinterpret_cast<uint16_t*>(b.data()), c.count);
        EXPECT_EQ(got, StatusOk) << c.call << " " << c.count;
        EXPECT_EQ(kvoCoreFeatureQueries() - before, c.queries) << c.call << " " << c.count;
    }
    // Above 2 MiB a fill larger than the largest cache streams on every tier without
    // asking; one within the cache asks once.
    std::vector<uint8_t> big(3u << 20, 1);
    for (int32_t cache : {1 << 20, 64 << 20}) {
        kvoCoreSetCacheSize(cache);
        const int64_t before = kvoCoreFeatureQueries();
        EXPECT_EQ(ZeroBytes(big.data(), int32_t(big.size())), StatusOk);
        EXPECT_EQ(kvoCoreFeatureQueries() - before, cache == (1 << 20) ? 0 : 1) << cache;
        EXPECT_EQ(big[0] | big[big.size() / 2] | big.back(), 0);
        big.assign(big.size(), 1);
    }
    kvoCoreSetCacheSize(0);
    kvoCoreCountFeatureQueries(0);
}

// The block routines run their own loads and stores. A plain loop of stores may be
// turned by the compiler into a call of the C library's memset (or memcpy, memmove),
// which would replace the block paths and thresholds above by the C library's own; the
// shared object must not import them.
TEST(BlockRoutines, NoFillOrCopyHandedToTheCLibrary) {
#if defined(__SANITIZE_ADDRESS__)
    // Instrumented code calls the sanitizer's memory functions for small copies too.
    GTEST_SKIP() << "not meaningful in a sanitizer build";
#endif
    std::string cmd = std::string("nm -D --undefined-only ") + KVO_LIBRARY_FILE;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<std::string> imports;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        char type[8], name[400];
        if (std::sscanf(line, "%7s %399s", type, name) != 2) continue;
        std::string n(name);
        imports.push_back(n.substr(0, n.find('@')));
    }
    ASSERT_EQ(pclose(p), 0);
    ASSERT_FALSE(imports.empty());  // at least the core layer's functions
    for (const std::string& n : imports)
        EXPECT_TRUE(n != "memset" && n != "memcpy" && n != "memmove") << "imports " << n;
}

// More than 0x3FFFFFFF units (a byte count above the signed 32-bit range): the copy goes
// in steps, and every unit must arrive. Needs about 4 GiB; skipped when that is not there.
TEST(CopyUnits, AboveOneGigaUnits) {
    const size_t count = 0x40000000u + 0x25u;
    const size_t bytes = count * 2 + 4096;
    void* sm = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (sm == MAP_FAILED) GTEST_SKIP() << "no room for the source";
    void* dm = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (dm == MAP_FAILED) {
        munmap(sm, bytes);
        GTEST_SKIP() << "no room for the destination";
    }
    // Large pages where available keep the page-fault count (and the run time) down.
    madvise(sm, bytes, MADV_HUGEPAGE);
    madvise(dm, bytes, MADV_HUGEPAGE);
    uint16_t* src = static_cast<uint16_t*>(sm);
    uint16_t* dst = static_cast<uint16_t*>(dm);
    // The source stays mostly untouched (zero); marks around the step boundary and at the
    // ends, and a destination full of ones, show any unit that was not copied.
    const size_t step = 0x3FFFFFF0u;
    const size_t marks[] = {0, 1, 4095, step - 2, step - 1, step, step + 1, count - 2, count - 1};
    for (size_t i : marks) src[i] = uint16_t(0x1000 + i % 4093);
    std::memset(dst, 0xFF, bytes);
    ASSERT_EQ(CopyUnits(src, dst, int32_t(count)), StatusOk);
    for (size_t i : marks) EXPECT_EQ(dst[i], uint16_t(0x1000 + i % 4093)) << i;
    const size_t chunk = size_t(64) << 20;
    for (size_t at = 0; at < count * 2; at += chunk) {
        size_t len = count * 2 - at < chunk ? count * 2 - at : chunk;
        ASSERT_EQ(std::memcmp(reinterpret_cast<uint8_t*>(dst) + at,
                              reinterpret_cast<uint8_t*>(src) + at, len),
                  0)
            << "bytes from " << at;
    }
    EXPECT_EQ(dst[count], 0xFFFF);
    munmap(sm, bytes);
    munmap(dm, bytes);
}

}  // namespace

namespace {

// An overlapping move of more than 0x3FFFFFFF units (one unit up, so it runs backwards):
// the byte count no longer fits a signed 32-bit value, and every unit must still move.
TEST(MoveUnits, AboveOneGigaUnitsOverlapping) {
    const size_t count = 0x40000000u + 0x13u;
    const size_t bytes = (count + 1) * 2 + 4096;
    void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED) GTEST_SKIP() << "no room for the buffer";
    madvise(m, bytes, MADV_HUGEPAGE);
    uint16_t* buf = static_cast<uint16_t*>(m);
    const size_t marks[] = {0,          1,          2,         4095,     0x1FFFFFFF,
                            0x3FFFFFF0, 0x3FFFFFFF, count - 2, count - 1};
    for (size_t i : marks) buf[i] = uint16_t(0x2000 + i % 4091);
    ASSERT_EQ(MoveUnits(buf, buf + 1, int32_t(count)), StatusOk);
    // Unit 0 is not written; every other unit holds what was one below it. All but the
    // marks were zero, so after checking and clearing the marks the rest must be zero.
    EXPECT_EQ(buf[0], 0x2000);
    buf[0] = 0;
    for (size_t i : marks) {
        EXPECT_EQ(buf[i + 1], uint16_t(0x2000 + i % 4091)) << i;
        buf[i + 1] = 0;
    }
    static const std::vector<uint8_t> zeros(size_t(64) << 20, 0);
    const uint8_t* all = static_cast<const uint8_t*>(m);
    for (size_t at = 0; at < (count + 1) * 2; at += zeros.size()) {
        size_t len = std::min(zeros.size(), (count + 1) * 2 - at);
        ASSERT_EQ(std::memcmp(all + at, zeros.data(), len), 0) << "bytes from " << at;
    }
    munmap(m, bytes);
}

KVO_INSTANTIATE_TIERS(BlockTiers);

}  // namespace
