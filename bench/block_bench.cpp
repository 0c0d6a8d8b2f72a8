// Block routines beside glibc in one run, on every vector tier the processor has (forced
// through the core layer's control interface): CopyBytes vs memcpy, MoveBytes vs memmove
// (overlapping by one byte, alternating direction, and by 1 KiB + 64 up), ZeroBytes vs
// memset, 16 B to 1 MiB and 16 MiB (above the largest cache of most processors). Rows of
// one size follow each other: <routine>/<size>/<peer or tier>; bytes per second. The
// Paired/<routine>/<size>/<tier> rows time ours and the peer in alternating batches of
// calls and report the median of the per-batch ratios (ratio < 1: ours is faster), which
// load on the shared machine disturbs far less than rows measured seconds apart. The
// Floor/<piece>/<peer>/<size> rows time the pieces of a call that asks for the tier (the
// call alone, the tier query alone, the tier's routine entered directly) beside the peer's
// whole call, to show how far the pieces alone already reach.
#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_util.h"
#include "core/kvocore_control.h"
#include "frame/block.h"
#include "frame/block_tiers.h"

namespace {

const int64_t kSizes[] = {16, 32, 64, 128, 256, 4096, 65536, 1 << 20, 16 << 20};

struct TierChoice {
    const char* name;
    uint64_t off;   // feature bits reported absent
    uint64_t need;  // feature bits the tier needs
};
const TierChoice kTiers[] = {
    {"base", KVO_FEATURE_AVX2, 0},
    {"avx2", KVO_FEATURE_AVX512BW, KVO_FEATURE_AVX2},
    {"avx512", 0, KVO_FEATURE_AVX2 | KVO_FEATURE_AVX512BW},
};

struct ForcedTier {
    explicit ForcedTier(uint64_t off) {
        if (off) kvoCoreForceFeature(off, 0);
    }
    ~ForcedTier() {
        kvoCoreForceFeature(KVO_FEATURE_AVX2, -1);
        kvoCoreForceFeature(KVO_FEATURE_AVX512BW, -1);
    }
};

// The glibc routines through pointers the compiler cannot see through, so that no call
// of known size is turned into inline moves; ours are plain calls into another unit.
void* (*volatile gMemcpy)(void*, const void*, size_t) = std::memcpy;
void* (*volatile gMemmove)(void*, const void*, size_t) = std::memmove;
void* (*volatile gMemset)(void*, int, size_t) = std::memset;

// A destination block of n bytes whose address is `shift` bytes past the source's
// address modulo 4 KiB (0 as two equal heap blocks usually give).
uint8_t* PlaceDestination(std::vector<uint8_t>& room, const uint8_t* src, size_t shift) {
    uintptr_t want = (reinterpret_cast<uintptr_t>(src) + shift) & 4095;
    uintptr_t have = reinterpret_cast<uintptr_t>(room.data()) & 4095;
    return room.data() + ((want - have) & 4095);
}

// One measured loop: `ours` or the peer over buffers made for size n.
using Body = std::function<void(benchmark::State&, size_t, bool ours)>;

// For each size: the peer's row, then one row per tier the processor has.
void Register(const std::string& routine, const char* peer, const Body& body) {
    for (int64_t size : kSizes) {
        const std::string prefix = routine + "/" + std::to_string(size) + "/";
        benchmark::RegisterBenchmark((prefix + peer).c_str(), [body, size](benchmark::State& st) {
            body(st, size_t(size), false);
            st.SetBytesProcessed(int64_t(st.iterations()) * size);
        });
        for (const TierChoice& t : kTiers) {
            if (t.need && !ownGetFeature(t.need)) continue;
            const uint64_t off = t.off;
            benchmark::RegisterBenchmark((prefix + t.name).c_str(),
                                         [body, size, off](benchmark::State& st) {
                                             ForcedTier forced(off);
                                             body(st, size_t(size), true);
                                             st.SetBytesProcessed(int64_t(st.iterations()) * size);
                                         });
        }
    }
}

void CopyBody(benchmark::State& st, size_t n, bool ours, size_t shift) {
    std::vector<uint8_t> src = BenchText(n), room(n + 4096);
    uint8_t* dst = PlaceDestination(room, src.data(), shift);
    for (auto _ : st) {
        if (ours)
            CopyBytes(src.data(), dst, int32_t(n));
        else
            gMemcpy(dst, src.data(), n);
        benchmark::ClobberMemory();
    }
}

// Overlapping by `distance` bytes; with alternate set the direction flips on every call,
// so that both the forward and the backward path run.
void MoveBody(benchmark::State& st, size_t n, bool ours, size_t distance, bool alternate) {
    std::vector<uint8_t> buf = BenchText(n + distance);
    bool up = true;
    for (auto _ : st) {
        const uint8_t* s = up ? buf.data() : buf.data() + distance;
        uint8_t* d = up ? buf.data() + distance : buf.data();
        if (ours)
            MoveBytes(s, d, int32_t(n));
        else
            gMemmove(d, s, n);
        if (alternate) up = !up;
        benchmark::ClobberMemory();
    }
}

void ZeroBody(benchmark::State& st, size_t n, bool ours) {
    std::vector<uint8_t> dst(n, 1);
    for (auto _ : st) {
        if (ours)
            ZeroBytes(dst.data(), int32_t(n));
        else
            gMemset(dst.data(), 0, n);
        benchmark::ClobberMemory();
    }
}

// ---- paired rows ----

// Ours through pointers as well, so that both sides pay one indirect call.
Status (*volatile gCopyBytes)(const void*, void*, int32_t) = CopyBytes;
Status (*volatile gMoveBytes)(const void*, void*, int32_t) = MoveBytes;
Status (*volatile gZeroBytes)(void*, int32_t) = ZeroBytes;

inline uint64_t Ticks() {
    _mm_lfence();
    const uint64_t t = __rdtsc();
    _mm_lfence();
    return t;
}

// Time-stamp ticks per nanosecond, measured once over 20 ms.
double TicksPerNs() {
    static const double perNs = [] {
        const auto w0 = std::chrono::steady_clock::now();
        const uint64_t t0 = Ticks();
        while (std::chrono::steady_clock::now() - w0 < std::chrono::milliseconds(20)) {
        }
        const uint64_t t1 = Ticks();
        const double ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - w0).count();
        return double(t1 - t0) / ns;
    }();
    return perNs;
}

double Median(std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One state iteration: a batch of ours and a batch of the peer, in alternating order;
// counters: the medians of the per-call times (ns) and of the per-batch ratios.
template <typename Ours, typename Peer>
void Paired(benchmark::State& st, size_t n, Ours ours, Peer peer) {
    const int batch = int(std::max<size_t>(1, std::min<size_t>(256, 32768 / n)));
    std::vector<double> ratios, oursNs, peerNs;
    bool oursFirst = true;
    for (auto _ : st) {
        uint64_t t[3];
        t[0] = Ticks();
        for (int i = 0; i < batch; ++i) oursFirst ? ours() : peer();
        t[1] = Ticks();
        for (int i = 0; i < batch; ++i) oursFirst ? peer() : ours();
        t[2] = Ticks();
        const double first = double(t[1] - t[0]), second = double(t[2] - t[1]);
        const double o = oursFirst ? first : second, p = oursFirst ? second : first;
        ratios.push_back(o / p);
        oursNs.push_back(o / batch / TicksPerNs());
        peerNs.push_back(p / batch / TicksPerNs());
        oursFirst = !oursFirst;
    }
    st.counters["ratio"] = Median(ratios);
    st.counters["ours_ns"] = Median(oursNs);
    st.counters["peer_ns"] = Median(peerNs);
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(n) * batch * 2);
}

void PairedCopy(benchmark::State& st, size_t n) {
    std::vector<uint8_t> src = BenchText(n), room(n + 4096);
    uint8_t* dst = PlaceDestination(room, src.data(), 0);
    Paired(
        st, n,
        [&] {
            gCopyBytes(src.data(), dst, int32_t(n));
            benchmark::ClobberMemory();
        },
        [&] {
            gMemcpy(dst, src.data(), n);
            benchmark::ClobberMemory();
        });
}

// By one byte, the direction flipping on every call of each side.
void PairedMoveBy1(benchmark::State& st, size_t n) {
    std::vector<uint8_t> buf = BenchText(n + 1);
    bool upOurs = true, upPeer = true;
    Paired(
        st, n,
        [&] {
            gMoveBytes(buf.data() + !upOurs, buf.data() + upOurs, int32_t(n));
            upOurs = !upOurs;
            benchmark::ClobberMemory();
        },
        [&] {
            gMemmove(buf.data() + upPeer, buf.data() + !upPeer, n);
            upPeer = !upPeer;
            benchmark::ClobberMemory();
        });
}

void PairedZero(benchmark::State& st, size_t n) {
    std::vector<uint8_t> dst(n, 1);
    Paired(
        st, n,
        [&] {
            gZeroBytes(dst.data(), int32_t(n));
            benchmark::ClobberMemory();
        },
        [&] {
            gMemset(dst.data(), 0, n);
            benchmark::ClobberMemory();
        });
}

// ---- floors: the pieces of a tier-asking call, each beside the peer's whole call ----

// The call itself: a routine that returns at once, beside memcpy.
__attribute__((noinline)) Status ReturnAtOnce(const void*, void*, int32_t) {
    __asm__ volatile("");
    return StatusOk;
}
Status (*volatile gReturnAtOnce)(const void*, void*, int32_t) = ReturnAtOnce;
int32_t (*volatile gFeature)(uint64_t) = ownGetFeature;

void FloorCall(benchmark::State& st, size_t n) {
    std::vector<uint8_t> src = BenchText(n), room(n + 4096);
    uint8_t* dst = PlaceDestination(room, src.data(), 0);
    Paired(
        st, n, [&] { gReturnAtOnce(src.data(), dst, int32_t(n)); },
        [&] {
            gMemcpy(dst, src.data(), n);
            benchmark::ClobberMemory();
        });
}

// The tier query alone (the AVX2 query that names the tier), beside memcpy.
void FloorQuery(benchmark::State& st, size_t n) {
    std::vector<uint8_t> src = BenchText(n), room(n + 4096);
    uint8_t* dst = PlaceDestination(room, src.data(), 0);
    Paired(
        st, n, [&] { benchmark::DoNotOptimize(gFeature(KVO_FEATURE_AVX2)); },
        [&] {
            gMemcpy(dst, src.data(), n);
            benchmark::ClobberMemory();
        });
}

// The tier's own copy and fill routines, entered directly (no entry checks, no query).
template <Status (*kCopy)(const uint8_t*, uint8_t*, size_t)>
void FloorTierCopy(benchmark::State& st, size_t n) {
    std::vector<uint8_t> src = BenchText(n), room(n + 4096);
    uint8_t* dst = PlaceDestination(room, src.data(), 0);
    Status (*volatile routine)(const uint8_t*, uint8_t*, size_t) = kCopy;
    Paired(
        st, n,
        [&] {
            routine(src.data(), dst, n);
            benchmark::ClobberMemory();
        },
        [&] {
            gMemcpy(dst, src.data(), n);
            benchmark::ClobberMemory();
        });
}
template <Status (*kZero)(uint8_t*, size_t)>
void FloorTierZero(benchmark::State& st, size_t n) {
    std::vector<uint8_t> dst(n, 1);
    Status (*volatile routine)(uint8_t*, size_t) = kZero;
    Paired(
        st, n,
        [&] {
            routine(dst.data(), n);
            benchmark::ClobberMemory();
        },
        [&] {
            gMemset(dst.data(), 0, n);
            benchmark::ClobberMemory();
        });
}

void RegisterFloors() {
    struct Floor {
        const char* name;
        size_t size;
        uint64_t need;
        void (*body)(benchmark::State&, size_t);
    };
    const Floor floors[] = {
        {"Call/memcpy", 64, 0, FloorCall},
        {"Query/memcpy", 256, 0, FloorQuery},
        {"CopyBytesAvx2/memcpy", 256, KVO_FEATURE_AVX2, FloorTierCopy<CopyBytesAvx2>},
        {"CopyBytesAvx512/memcpy", 256, KVO_FEATURE_AVX2 | KVO_FEATURE_AVX512BW,
         FloorTierCopy<CopyBytesAvx512>},
        {"ZeroBytesAvx2/memset", 256, KVO_FEATURE_AVX2, FloorTierZero<ZeroBytesAvx2>},
        {"ZeroBytesAvx512/memset", 256, KVO_FEATURE_AVX2 | KVO_FEATURE_AVX512BW,
         FloorTierZero<ZeroBytesAvx512>},
    };
    for (const Floor& f : floors) {
        if (f.need && !ownGetFeature(f.need)) continue;
        const std::string name = std::string("Floor/") + f.name + "/" + std::to_string(f.size);
        const size_t size = f.size;
        auto body = f.body;
        benchmark::RegisterBenchmark(name.c_str(),
                                     [body, size](benchmark::State& st) { body(st, size); });
    }
}

void RegisterPaired(const std::string& routine, void (*body)(benchmark::State&, size_t)) {
    for (int64_t size : kSizes) {
        for (const TierChoice& t : kTiers) {
            if (t.need && !ownGetFeature(t.need)) continue;
            const uint64_t off = t.off;
            const std::string name =
                "Paired/" + routine + "/" + std::to_string(size) + "/" + t.name;
            benchmark::RegisterBenchmark(name.c_str(), [body, size, off](benchmark::State& st) {
                ForcedTier forced(off);
                body(st, size_t(size));
            });
        }
    }
}

int RegisterAll() {
    using std::placeholders::_1;
    using std::placeholders::_2;
    using std::placeholders::_3;
    Register("Copy", "memcpy", std::bind(CopyBody, _1, _2, _3, size_t(0)));
    Register("CopyShift1088", "memcpy", std::bind(CopyBody, _1, _2, _3, size_t(1088)));
    Register("MoveBy1", "memmove", std::bind(MoveBody, _1, _2, _3, size_t(1), true));
    Register("MoveUp1088", "memmove", std::bind(MoveBody, _1, _2, _3, size_t(1088), false));
    Register("Zero", "memset", ZeroBody);
    RegisterPaired("Copy", PairedCopy);
    RegisterPaired("MoveBy1", PairedMoveBy1);
    RegisterPaired("Zero", PairedZero);
    RegisterFloors();
    return 0;
}
const int kRegistered = RegisterAll();

}  // namespace

BENCHMARK_MAIN();
