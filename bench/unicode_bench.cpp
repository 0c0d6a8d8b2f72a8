// Cost of the per-character Unicode lookups Category and Fold on a mix of ASCII,
// Latin, Cyrillic and CJK code points, beside ICU's character type and lowercase
// mapping when ICU is present. Reports UTF-8 bytes per second and the time per code point.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "regexp/unicode_tables.h"
#ifdef KVO_HAVE_ICU
#include <unicode/uchar.h>
#endif

namespace {

// 4096 code points, a quarter from each script range, in a fixed pseudo-random order.
const std::vector<uint32_t>& MixedCodePoints() {
    static const std::vector<uint32_t> points = [] {
        const uint32_t ranges[4][2] = {
            {0x20, 0x7E}, {0xC0, 0x24F}, {0x400, 0x4FF}, {0x4E00, 0x9FC3}};
        std::vector<uint32_t> out;
        uint64_t s = 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < 4096; ++i) {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            const uint32_t* r = ranges[(s >> 32) & 3];
            out.push_back(r[0] + uint32_t(s % (r[1] - r[0] + 1)));
        }
        return out;
    }();
    return points;
}

int64_t Utf8Bytes(const std::vector<uint32_t>& points) {
    int64_t bytes = 0;
    for (uint32_t cp : points) bytes += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    return bytes;
}

template <typename Lookup>
void RunLookup(benchmark::State& state, Lookup lookup) {
    const std::vector<uint32_t>& points = MixedCodePoints();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t cp : points) sum += lookup(cp);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * Utf8Bytes(points));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size()));
    // Shown as seconds per code point with an SI prefix ("2.1n" is 2.1 ns).
    state.counters["time_per_cp"] =
        benchmark::Counter(double(points.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

void BM_Category(benchmark::State& state) {
    RunLookup(state, [](uint32_t cp) { return Category(cp); });
}
void BM_Fold(benchmark::State& state) {
    RunLookup(state, [](uint32_t cp) { return Fold(cp); });
}
BENCHMARK(BM_Category);
BENCHMARK(BM_Fold);

#ifdef KVO_HAVE_ICU
void BM_IcuCharType(benchmark::State& state) {
    RunLookup(state, [](uint32_t cp) { return uint32_t(u_charType(UChar32(cp))); });
}
void BM_IcuToLower(benchmark::State& state) {
    RunLookup(state, [](uint32_t cp) { return uint32_t(u_tolower(UChar32(cp))); });
}
BENCHMARK(BM_IcuCharType);
BENCHMARK(BM_IcuToLower);
#endif

}  // namespace

BENCHMARK_MAIN();
