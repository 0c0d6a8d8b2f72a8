// Block routines beside glibc in one run: CopyBytes vs memcpy, MoveBytes vs memmove
// (overlapping, destination 1 byte below and above the source), ZeroBytes vs memset, at
// 16 B, 64 B, 256 B, 4 KiB, 64 KiB, 1 MiB, 4 MiB, 16 MiB and 64 MiB (above the largest
// cache of most processors, where copies and fills stream); bytes per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_util.h"
#include "frame/block.h"

namespace {

constexpr int64_t kSizes[] = {16, 64, 256, 4096, 65536, 1 << 20, 4 << 20, 16 << 20, 64 << 20};

void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t n : kSizes) b->Arg(n);
}

// Second argument: the destination's distance from the source modulo 4 KiB (0 as two
// equal heap blocks usually give, or 1 KiB + 64 bytes).
void SizesAndPlacement(benchmark::internal::Benchmark* b) {
    for (int64_t shift : {0, 1088})
        for (int64_t n : kSizes) b->Args({n, shift});
}

// A destination block of n bytes whose address is `shift` bytes past the source's
// address modulo 4 KiB.
uint8_t* PlaceDestination(std::vector<uint8_t>& room, const uint8_t* src, size_t shift) {
    uintptr_t want = (reinterpret_cast<uintptr_t>(src) + shift) & 4095;
    uintptr_t have = reinterpret_cast<uintptr_t>(room.data()) & 4095;
    return room.data() + ((want - have) & 4095);
}

void BM_CopyBytes(benchmark::State& state) {
    size_t n = size_t(state.range(0));
    std::vector<uint8_t> src = BenchText(n), room(n + 4096);
    uint8_t* dst = PlaceDestination(room, src.data(), size_t(state.range(1)));
    for (auto _ : state) {
        CopyBytes(src.data(), dst, int32_t(n));
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_memcpy(benchmark::State& state) {
    size_t n = size_t(state.range(0));
    std::vector<uint8_t> src = BenchText(n), room(n + 4096);
    uint8_t* dst = PlaceDestination(room, src.data(), size_t(state.range(1)));
    for (auto _ : state) {
        std::memcpy(dst, src.data(), n);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

// Overlapping move by one byte, alternating direction so that both paths run.
template <bool kOurs>
void MoveBench(benchmark::State& state) {
    size_t n = size_t(state.range(0));
    std::vector<uint8_t> buf = BenchText(n + 1);
    bool up = false;
    for (auto _ : state) {
        const uint8_t* s = up ? buf.data() : buf.data() + 1;
        uint8_t* d = up ? buf.data() + 1 : buf.data();
        if (kOurs)
            MoveBytes(s, d, int32_t(n));
        else
            std::memmove(d, s, n);
        up = !up;
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
void BM_MoveBytes(benchmark::State& state) {
    MoveBench<true>(state);
}
void BM_memmove(benchmark::State& state) {
    MoveBench<false>(state);
}

void BM_ZeroBytes(benchmark::State& state) {
    size_t n = size_t(state.range(0));
    std::vector<uint8_t> dst(n, 1);
    for (auto _ : state) {
        ZeroBytes(dst.data(), int32_t(n));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_memset(benchmark::State& state) {
    size_t n = size_t(state.range(0));
    std::vector<uint8_t> dst(n, 1);
    for (auto _ : state) {
        std::memset(dst.data(), 0, n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

BENCHMARK(BM_CopyBytes)->Apply(SizesAndPlacement);
BENCHMARK(BM_memcpy)->Apply(SizesAndPlacement);
BENCHMARK(BM_MoveBytes)->Apply(Sizes);
BENCHMARK(BM_memmove)->Apply(Sizes);
BENCHMARK(BM_ZeroBytes)->Apply(Sizes);
BENCHMARK(BM_memset)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
