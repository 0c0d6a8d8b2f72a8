// Hash throughput: each of the six hash exports beside a plain loop of the same
// formula, at 16 B, 256 B, 4 KiB and 1 MiB of text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_util.h"
#include "kvochw7.h"

namespace {

// Times hash exports against simple reference loops over cached text. The plain templates hold
// three formulas, each used for bytes and for 16-bit units. The runner templates take the function
// to time as a template argument and fetch their input from Text8 or Text16, so both sides of a
// pair hash the same data.
template <typename T>
uint32_t PlainShiftXor(const T* s, int32_t n) {
    uint32_t h = 0;
    // For "ab" this gives 97, then 194 ^ 98 = 160. A unit's bits are shifted out entirely once 32
    // more units have followed.
    for (int32_t i = 0; i < n; ++i) h = (h << 1) ^ s[i];
    return h;
}
template <typename T>
uint32_t PlainPolynomial(const T* s, int32_t n) {
    uint32_t h = 0;
    // Unsigned arithmetic wraps modulo 2^32, so overflow is well defined. "ab" gives 97 * 31 + 98
    // = 3105.
    for (int32_t i = 0; i < n; ++i) h = h * 31u + s[i];
    return h;
}
template <typename T>
uint32_t PlainZeroStop(const T* s, int32_t n) {
    uint32_t h = 5381;
    // The length is tested before the unit is read. An empty string, or one that starts with zero,
    // yields 5381; "a" yields 177573 ^ 97 = 177604.
    for (int32_t i = 0; i < n && s[i] != 0; ++i) h = (h * 33u) ^ s[i];
    return h;
}

// Keeps the last text made, with its size as the only key, so repeated runs of one row do not
// generate it again. A call with another size replaces the contents behind references returned
// earlier.
const std::vector<uint8_t>& Text8(size_t bytes) {
    static std::vector<uint8_t> text;
    if (text.size() != bytes) text = BenchText(bytes);
    return text;
}
const std::vector<uint16_t>& Text16(size_t units) {
    static std::vector<uint16_t> text;
    if (text.size() != units) {
        std::vector<uint8_t> t = BenchText(units);
        // Widens each byte to one unit of the same value, so no unit exceeds 255.
        text.assign(t.begin(), t.end());
    }
    return text;
}

template <Status (*Fn)(const uint8_t*, int32_t, uint32_t*)>
void Ours8(benchmark::State& state) {
    const auto& t = Text8(size_t(state.range(0)));
    for (auto _ : state) {
        uint32_t h;
        Fn(t.data(), int32_t(t.size()), &h);
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
}
template <uint32_t (*Fn)(const uint8_t*, int32_t)>
void Plain8(benchmark::State& state) {
    const auto& t = Text8(size_t(state.range(0)));
    for (auto _ : state) {
        // The plain loops are visible to the compiler and their input is constant; without this
        // the hash could be computed once outside the loop.
        benchmark::DoNotOptimize(t.data());
        uint32_t h = Fn(t.data(), int32_t(t.size()));
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
}
template <Status (*Fn)(const uint16_t*, int32_t, uint32_t*)>
void Ours16(benchmark::State& state) {
    // The argument is in bytes, so 16 means 8 units; the byte count below doubles the units again.
    const auto& t = Text16(size_t(state.range(0)) / 2);
    for (auto _ : state) {
        uint32_t h;
        Fn(t.data(), int32_t(t.size()), &h);
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size() * 2));
}
template <uint32_t (*Fn)(const uint16_t*, int32_t)>
void Plain16(benchmark::State& state) {
    const auto& t = Text16(size_t(state.range(0)) / 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.data());
        uint32_t h = Fn(t.data(), int32_t(t.size()));
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size() * 2));
}

// This chain brings its own leading arrow, so the uses below follow Name(...) with no arrow
// between.
#define SIZES ->Arg(16)->Arg(256)->Arg(4096)->Arg(1 << 20)

BENCHMARK(Ours8<kvosHash_8u32u>)->Name("Hash_8u32u/ours") SIZES;
BENCHMARK(Plain8<PlainShiftXor<uint8_t>>)->Name("Hash_8u32u/plain") SIZES;
BENCHMARK(Ours16<kvosHash_16u32u>)->Name("Hash_16u32u/ours") SIZES;
BENCHMARK(Plain16<PlainShiftXor<uint16_t>>)->Name("Hash_16u32u/plain") SIZES;
BENCHMARK(Ours8<kvosHashSJ2_8u32u>)->Name("HashSJ2_8u32u/ours") SIZES;
BENCHMARK(Plain8<PlainPolynomial<uint8_t>>)->Name("HashSJ2_8u32u/plain") SIZES;
BENCHMARK(Ours16<kvosHashSJ2_16u32u>)->Name("HashSJ2_16u32u/ours") SIZES;
BENCHMARK(Plain16<PlainPolynomial<uint16_t>>)->Name("HashSJ2_16u32u/plain") SIZES;
BENCHMARK(Ours8<kvosHashMSCS_8u32u>)->Name("HashMSCS_8u32u/ours") SIZES;
BENCHMARK(Plain8<PlainZeroStop<uint8_t>>)->Name("HashMSCS_8u32u/plain") SIZES;
BENCHMARK(Ours16<kvosHashMSCS_16u32u>)->Name("HashMSCS_16u32u/ours") SIZES;
BENCHMARK(Plain16<PlainZeroStop<uint16_t>>)->Name("HashMSCS_16u32u/plain") SIZES;

}  // namespace

BENCHMARK_MAIN();
