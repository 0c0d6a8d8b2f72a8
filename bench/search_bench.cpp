// Element and substring search beside the C library: kvosFindC_8u / memchr,
// kvosFindRevC_8u / memrchr, kvosFind_8u / memmem (needles of 2, 8 and 32 bytes, absent
// and at the end) and kvosFindC_16u / wmemchr, at 16 B .. 4 MiB, in bytes per second.
// wchar_t is 32 bits here, so wmemchr reads twice the bytes for the same element count:
// compare those two by items (elements) per second.
#include <benchmark/benchmark.h>
#include <string.h>
#include <wchar.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_util.h"
#include "kvochw7.h"

namespace {

const int64_t kSizes[] = {16, 256, 4096, 65536, 4 << 20};

// Text whose last byte is the searched value and holds it nowhere else.
std::vector<uint8_t> TextEndingIn(size_t n, uint8_t v) {
    std::vector<uint8_t> t = BenchText(n);
    for (auto& c : t)
        if (c == v) c = 'a';
    t[n - 1] = v;
    return t;
}

// Text whose first byte is the searched value and holds it nowhere else.
std::vector<uint8_t> TextStartingWith(size_t n, uint8_t v) {
    std::vector<uint8_t> t = BenchText(n);
    for (auto& c : t)
        if (c == v) c = 'a';
    t[0] = v;
    return t;
}

void BM_kvosFindC_8u(benchmark::State& state) {
    size_t n = size_t(state.range(0));
    std::vector<uint8_t> t = TextEndingIn(n, 'z');
    for (auto _ : state) {
        int32_t index;
        kvosFindC_8u(t.data(), int32_t(n), 'z', &index);
        benchmark::DoNotOptimize(index);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_memchr(benchmark::State& state) {
    size_t n = size_t(state.range(0));
    std::vector<uint8_t> t = TextEndingIn(n, 'z');
    for (auto _ : state) {
        const void* r = memchr(t.data(), 'z', n);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_kvosFindRevC_8u(benchmark::State& state) {
    size_t n = size_t(state.range(0));
    std::vector<uint8_t> t = TextStartingWith(n, 'z');
    for (auto _ : state) {
        int32_t index;
        kvosFindRevC_8u(t.data(), int32_t(n), 'z', &index);
        benchmark::DoNotOptimize(index);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_memrchr(benchmark::State& state) {
    size_t n = size_t(state.range(0));
    std::vector<uint8_t> t = TextStartingWith(n, 'z');
    for (auto _ : state) {
        const void* r = memrchr(t.data(), 'z', n);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

// A needle cut from the text (so its bytes are common), every occurrence of it broken
// by changing its last byte; for "at end" it is then written over the last bytes.
struct NeedleCase {
    std::vector<uint8_t> text, needle;
};

NeedleCase MakeNeedleCase(size_t n, size_t needleLen, bool atEnd) {
    NeedleCase c;
    c.text = BenchText(n);
    std::vector<uint8_t> source = BenchText(4096, 7);
    c.needle.assign(source.begin() + 1001, source.begin() + 1001 + long(needleLen));
    if (n < needleLen) return c;
    for (size_t i = 0; i + needleLen <= n; ++i)
        if (memcmp(c.text.data() + i, c.needle.data(), needleLen) == 0)
            c.text[i + needleLen - 1] = 'X';
    if (atEnd) memcpy(c.text.data() + n - needleLen, c.needle.data(), needleLen);
    return c;
}

void BM_kvosFind_8u(benchmark::State& state, size_t needleLen, bool atEnd) {
    size_t n = size_t(state.range(0));
    NeedleCase c = MakeNeedleCase(n, needleLen, atEnd);
    for (auto _ : state) {
        int32_t index;
        kvosFind_8u(c.text.data(), int32_t(n), c.needle.data(), int32_t(needleLen), &index);
        benchmark::DoNotOptimize(index);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_memmem(benchmark::State& state, size_t needleLen, bool atEnd) {
    size_t n = size_t(state.range(0));
    NeedleCase c = MakeNeedleCase(n, needleLen, atEnd);
    for (auto _ : state) {
        const void* r = memmem(c.text.data(), n, c.needle.data(), needleLen);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

// Sizes are in bytes of 16-bit text: n / 2 units, searched for the last one.
void BM_kvosFindC_16u(benchmark::State& state) {
    size_t units = size_t(state.range(0)) / 2;
    std::vector<uint8_t> bytes = TextEndingIn(units, 'z');
    std::vector<uint16_t> t(bytes.begin(), bytes.end());
    for (auto _ : state) {
        int32_t index;
        kvosFindC_16u(t.data(), int32_t(units), 'z', &index);
        benchmark::DoNotOptimize(index);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(units * 2));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(units));
}

// The same element count as 32-bit wchar_t (twice the bytes).
void BM_wmemchr(benchmark::State& state) {
    size_t units = size_t(state.range(0)) / 2;
    std::vector<uint8_t> bytes = TextEndingIn(units, 'z');
    std::vector<wchar_t> t(bytes.begin(), bytes.end());
    for (auto _ : state) {
        const wchar_t* r = wmemchr(t.data(), L'z', units);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(units * sizeof(wchar_t)));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(units));
}

// Ours and the peer are registered side by side for each size, so that the two rows
// of a ratio are measured close together in time.
void RegisterPair(const char* ours, void (*oursFn)(benchmark::State&), const char* peer,
                  void (*peerFn)(benchmark::State&)) {
    for (int64_t n : kSizes) {
        benchmark::RegisterBenchmark(ours, oursFn)->Arg(n);
        benchmark::RegisterBenchmark(peer, peerFn)->Arg(n);
    }
}

void RegisterNeedlePair(const char* tag, size_t needleLen, bool atEnd) {
    for (int64_t n : kSizes) {
        if (int64_t(needleLen) > n) continue;  // cannot occur: no row
        std::string ours = std::string("BM_kvosFind_8u/") + tag;
        std::string peer = std::string("BM_memmem/") + tag;
        benchmark::RegisterBenchmark(ours.c_str(), BM_kvosFind_8u, needleLen, atEnd)->Arg(n);
        benchmark::RegisterBenchmark(peer.c_str(), BM_memmem, needleLen, atEnd)->Arg(n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterPair("BM_kvosFindC_8u", BM_kvosFindC_8u, "BM_memchr", BM_memchr);
    RegisterPair("BM_kvosFindRevC_8u", BM_kvosFindRevC_8u, "BM_memrchr", BM_memrchr);
    RegisterNeedlePair("needle2_absent", 2, false);
    RegisterNeedlePair("needle2_end", 2, true);
    RegisterNeedlePair("needle8_absent", 8, false);
    RegisterNeedlePair("needle8_end", 8, true);
    RegisterNeedlePair("needle32_absent", 32, false);
    RegisterNeedlePair("needle32_end", 32, true);
    RegisterPair("BM_kvosFindC_16u", BM_kvosFindC_16u, "BM_wmemchr", BM_wmemchr);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
