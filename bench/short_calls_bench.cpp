// Short and long calls of the byte searches, compares and the small set search beside the
// C library's memchr, memrchr, memcmp, strncasecmp and strcspn, interleaved: each benchmark
// iteration times one batch of our calls and one batch of the peer's (in alternating order) with
// the time-stamp counter, and the rows report the median per-batch ratio
// (ours / peer, below 1 ours is faster), the ratio of the fastest batches of each, and the median
// time per call of each. On a loaded machine the two halves of a batch pair see the same load,
// which separate rows do not. Built twice (bench/CMakeLists.txt): short_calls_bench forces every
// tier the processor has through the core layer's control interface; short_calls_installed_bench
// calls the shared library and the installed core layer, as a program would, on the widest tier.
#include <benchmark/benchmark.h>
#include <string.h>
#include <strings.h>
#include <x86intrin.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "bench_util.h"
#include "kvochw7.h"
#include "kvocore.h"
#ifndef KVO_BENCH_INSTALLED
#include "bench_tiers.h"
#include "strings/search/search_tiers.h"
#endif

namespace {

const int64_t kSizes[] = {64, 256, 4096, 65536, 1 << 20};
// The caseless compare also where its short kernel runs alone.
const int64_t kCaselessSizes[] = {16, 32, 64, 256, 4096, 65536, 1 << 20};
// The floor rows, also where the baseline kernel and the query plus a wide kernel cross.
const int64_t kFloorSizes[] = {64, 128, 192, 256, 384, 512, 1024};

#ifdef KVO_BENCH_INSTALLED
// One row a size: the widest tier the processor has.
struct TierChoice {
    const char* name;
    uint64_t off, need;
};
const TierChoice kTiers[] = {{"widest", 0, 0}};
struct ForcedTier {
    explicit ForcedTier(const TierChoice*) {}
};
#endif

// Nanoseconds per time-stamp tick, measured once against the steady clock.
double NanosPerTick() {
    static const double ratio = [] {
        using Clock = std::chrono::steady_clock;
        const auto t0 = Clock::now();
        const uint64_t c0 = __rdtsc();
        while (Clock::now() - t0 < std::chrono::milliseconds(20)) {
        }
        const uint64_t c1 = __rdtsc();
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        return ns / double(c1 - c0);
    }();
    return ratio;
}

// The forward searches find their byte (the set search: '#') only in the last byte, the
// backward search only in the first; the compares' second string differs from the text
// in its last byte alone (the caseless compare's also in the case of every letter).
// OpQuery is the floor of every call that asks for the tier: the core layer's query
// alone against memchr's whole call; OpKernel (not in the installed build) the tier's
// forward byte kernel called directly, without export, checks, query or dispatch.
enum Op { OpFindC, OpFindRevC, OpCompare, OpEqual, OpLatin, OpSet, OpQuery, OpKernel };

struct Input {
    std::vector<uint8_t> text, other;
    size_t n;
};

Input MakeInput(size_t n, Op op) {
    Input in;
    in.n = n;
    in.text = BenchText(n + 1, 5);
    for (auto& c : in.text)
        if (c == 'z' || c == '#' || c == '$' || c == '%' || c == '&') c = 'a';
    in.text[op == OpFindRevC ? 0 : n - 1] = op == OpSet ? '#' : 'z';
    in.text[n] = 0;  // the terminator strcspn needs
    in.other = in.text;
    if (op == OpLatin)
        for (auto& c : in.other)
            if (c >= 'a' && c <= 'z') c = uint8_t(c - 32);
    in.other[n - 1] = uint8_t(in.other[n - 1] + 1);
    return in;
}

// One loop per operation (a template argument, so that no switch runs inside the loop).
template <Op op>
__attribute__((noinline)) int64_t RunOurs(const Input& in, int calls, [[maybe_unused]] int tier) {
    const uint8_t* t = in.text.data();
    const uint8_t* o = in.other.data();
    const int32_t n = int32_t(in.n);
    static const uint8_t kSet[] = {'#', '$', '%', '&'};
    int64_t sum = 0;
    for (int k = 0; k < calls; ++k) {
        int32_t r = 0;
        switch (op) {  // resolved at compile time
            case OpFindC:
                kvosFindC_8u(t, n, 'z', &r);
                break;
            case OpFindRevC:
                kvosFindRevC_8u(t, n, 'z', &r);
                break;
            case OpCompare:
                kvosCompare_8u(t, o, n, &r);
                break;
            case OpEqual:
                kvosEqual_8u(t, o, n, &r);
                break;
            case OpLatin:
                kvosCompareIgnoreCaseLatin_8u(t, o, n, &r);
                break;
            case OpSet:
                kvosFindCAny_8u(t, n, kSet, 4, &r);
                break;
            case OpQuery:
                r = ownGetFeature(KVO_FEATURE_AVX2);
                break;
            case OpKernel:
#ifndef KVO_BENCH_INSTALLED
                if (tier == 2)
                    FindByteAvx512To(t, n, 'z', &r);
                else if (tier == 1)
                    FindByteAvx2To(t, n, 'z', &r);
                else
                    FindByteBaseTo(t, n, 'z', &r);
#endif
                break;
        }
        benchmark::DoNotOptimize(r);
        sum += r;
    }
    return sum;
}

template <Op op>
__attribute__((noinline)) int64_t RunPeer(const Input& in, int calls) {
    const uint8_t* t = in.text.data();
    const uint8_t* o = in.other.data();
    const size_t n = in.n;
    int64_t sum = 0;
    for (int k = 0; k < calls; ++k) {
        int64_t r = 0;
        switch (op) {  // resolved at compile time
            case OpFindC:
            case OpQuery:
            case OpKernel:
                r = static_cast<const uint8_t*>(memchr(t, 'z', n)) - t;
                break;
            case OpFindRevC:
                r = static_cast<const uint8_t*>(memrchr(t, 'z', n)) - t;
                break;
            case OpCompare:
            case OpEqual:
                r = memcmp(t, o, n);
                break;
            case OpLatin:
                r = strncasecmp(reinterpret_cast<const char*>(t), reinterpret_cast<const char*>(o),
                                n);
                break;
            case OpSet:
                r = int64_t(strcspn(reinterpret_cast<const char*>(t), "#$%&"));
                break;
        }
        benchmark::DoNotOptimize(r);
        sum += r;
    }
    return sum;
}

template <template <Op> class Loop, typename... Args>
int64_t ForOp(Op op, Args... args) {
    switch (op) {
        case OpFindC:
            return Loop<OpFindC>::Run(args...);
        case OpFindRevC:
            return Loop<OpFindRevC>::Run(args...);
        case OpCompare:
            return Loop<OpCompare>::Run(args...);
        case OpEqual:
            return Loop<OpEqual>::Run(args...);
        case OpLatin:
            return Loop<OpLatin>::Run(args...);
        case OpSet:
            return Loop<OpSet>::Run(args...);
        case OpQuery:
            return Loop<OpQuery>::Run(args...);
        case OpKernel:
            return Loop<OpKernel>::Run(args...);
    }
    return 0;
}
template <Op op>
struct OursLoop {
    static int64_t Run(const Input* in, int calls, int tier) {
        return RunOurs<op>(*in, calls, tier);
    }
};
template <Op op>
struct PeerLoop {
    static int64_t Run(const Input* in, int calls) { return RunPeer<op>(*in, calls); }
};

// Batch pairs until the benchmark's time is up; the ratio of each pair, and the ticks per
// call of each half.
void Interleaved(benchmark::State& state, Op op, size_t n, const TierChoice* tier) {
    ForcedTier forced(tier);
    const int tierIndex = int(tier - kTiers);
    const Input in = MakeInput(n, op);
    // About 2 microseconds of work per half at the short lengths, one call at 1 MiB.
    const int calls = int(std::max<size_t>(1, 160000 / (n + 16)));
    std::vector<double> ratios, ours, peers;
    bool oursFirst = true;
    ForOp<OursLoop>(op, &in, calls, tierIndex);  // warm both paths and the caches
    ForOp<PeerLoop>(op, &in, calls);
    for (auto _ : state) {
        uint64_t a0, a1, b0, b1;
        if (oursFirst) {
            a0 = __rdtsc();
            ForOp<OursLoop>(op, &in, calls, tierIndex);
            a1 = b0 = __rdtsc();
            ForOp<PeerLoop>(op, &in, calls);
            b1 = __rdtsc();
        } else {
            b0 = __rdtsc();
            ForOp<PeerLoop>(op, &in, calls);
            b1 = a0 = __rdtsc();
            ForOp<OursLoop>(op, &in, calls, tierIndex);
            a1 = __rdtsc();
        }
        oursFirst = !oursFirst;
        ratios.push_back(double(a1 - a0) / double(b1 - b0));
        ours.push_back(double(a1 - a0) / calls);
        peers.push_back(double(b1 - b0) / calls);
    }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const double perTick = NanosPerTick();
    state.counters["ratio_med"] = median(ratios);
    // The ratio of the fastest halves: the pair least disturbed by the machine's load.
    state.counters["ratio_min"] =
        *std::min_element(ours.begin(), ours.end()) / *std::min_element(peers.begin(), peers.end());
    state.counters["ours_ns"] = median(ours) * perTick;
    state.counters["peer_ns"] = median(peers) * perTick;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n) * calls * 2);
}

void RegisterAll() {
    struct Row {
        const char* name;
        const char* peer;
        Op op;
    };
    const Row rows[] = {
        {"FindC_8u", "memchr", OpFindC},
        {"FindRevC_8u", "memrchr", OpFindRevC},
        {"Compare_8u", "memcmp", OpCompare},
        {"Equal_8u", "memcmp", OpEqual},
        {"CompareIgnoreCaseLatin_8u", "strncasecmp", OpLatin},
        {"FindCAny_8u_4", "strcspn", OpSet},
        {"Query", "memchr", OpQuery},
#ifndef KVO_BENCH_INSTALLED
        {"FindByteKernel", "memchr", OpKernel},
#endif
    };
    for (const Row& row : rows)
        for (int64_t size :
             row.op >= OpQuery
                 ? std::vector<int64_t>(std::begin(kFloorSizes), std::end(kFloorSizes))
             : row.op == OpLatin
                 ? std::vector<int64_t>(std::begin(kCaselessSizes), std::end(kCaselessSizes))
                 : std::vector<int64_t>(std::begin(kSizes), std::end(kSizes)))
            for (const TierChoice& t : kTiers) {
                if (t.need && !ownGetFeature(t.need)) continue;
                // The query on the widest tier only.
                if (row.op == OpQuery && &t != &kTiers[sizeof kTiers / sizeof kTiers[0] - 1])
                    continue;
                const TierChoice* tier = &t;
                const Op op = row.op;
                benchmark::RegisterBenchmark((std::string(row.name) + "_vs_" + row.peer + "/" +
                                              t.name + "/" + std::to_string(size))
                                                 .c_str(),
                                             [op, size, tier](benchmark::State& state) {
                                                 Interleaved(state, op, size_t(size), tier);
                                             });
            }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
