// Set search on byte and UTF-16 text: kvosFindCAny_8u / kvosFindRevCAny_8u beside
// strcspn, strpbrk and std::string_view::find_first_of, and kvosFindCAny_16u beside
// std::u16string_view::find_first_of. The set never occurs in the text, so every call
// scans the whole string. The "General" rows force the string instructions off. Every
// export call asks the core layer for the feature; the "Kernel" rows call the
// string-instruction and general kernels directly, without that query.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "bench_util.h"
#include "core/kvocore_control.h"
#include "kvochw7.h"
#include "strings/charset/set_search.h"

namespace {

// Letters, spaces and newlines make up the text; none of these occur in it.
const char kAbsent[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&()*+";

// Zero-free text of `bytes` bytes followed by a terminating zero.
std::vector<uint8_t> Text(size_t bytes) {
    std::vector<uint8_t> t = BenchText(bytes);
    // Generated text has only small letters, spaces and newlines, so this changes something only
    // when a corpus file supplies the bytes. The replacement 'e' is itself not in kAbsent.
    for (uint8_t& c : t)
        if (c == 0 || std::strchr(kAbsent, c)) c = 'e';
    // The result is one byte longer than asked for. strcspn and strpbrk need the zero to stop at,
    // while the other rows pass the length and leave it out.
    t.push_back(0);
    return t;
}

void Finish(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// Args: set length, string length in bytes.
template <bool Forward, bool General>
void Ours(benchmark::State& state) {
    // The set is the first setLen characters of kAbsent, which holds 45, so a row must not ask for
    // a longer set. The largest used below is 40.
    int32_t setLen = int32_t(state.range(0)), len = int32_t(state.range(1));
    std::vector<uint8_t> t = Text(size_t(len));
    const uint8_t* set = reinterpret_cast<const uint8_t*>(kAbsent);
    // Forced before the loop, so that each timed call finds the feature absent when it asks for
    // it.
    if (General) kvoCoreForceFeature(KVO_FEATURE_SSE42, 0);
    for (auto _ : state) {
        int32_t index;
        if (Forward)
            kvosFindCAny_8u(t.data(), len, set, setLen, &index);
        else
            kvosFindRevCAny_8u(t.data(), len, set, setLen, &index);
        benchmark::DoNotOptimize(index);
    }
    // Takes the override back. The rows share one process, so without this the rows after a
    // General one would run with the feature still off.
    kvoCoreForceFeature(KVO_FEATURE_SSE42, -1);
    Finish(state, size_t(len));
}

// Args as above; the kernels without the export's checks and feature query.
template <bool StringKernel>
void Kernel(benchmark::State& state) {
    int32_t setLen = int32_t(state.range(0)), len = int32_t(state.range(1));
    std::vector<uint8_t> t = Text(size_t(len));
    const uint8_t* set = reinterpret_cast<const uint8_t*>(kAbsent);
    for (auto _ : state) {
        // The text never changes, so the compiler could otherwise compute the index once and reuse
        // it. This makes it assume the bytes may differ in each iteration.
        benchmark::DoNotOptimize(t.data());
        int32_t index = StringKernel
                            ? FindAnyStringInstructions<uint8_t, true>(t.data(), len, set, setLen)
                            : FindAnyGeneral<uint8_t, true>(t.data(), len, set, setLen);
        benchmark::DoNotOptimize(index);
    }
    Finish(state, size_t(len));
}

void Strcspn(benchmark::State& state) {
    size_t setLen = size_t(state.range(0)), len = size_t(state.range(1));
    std::vector<uint8_t> t = Text(len);
    // strcspn takes no set length and reads up to a zero. The copy ends after setLen characters,
    // where kAbsent itself would supply all 45.
    std::string set(kAbsent, setLen);
    const char* s = reinterpret_cast<const char*>(t.data());
    for (auto _ : state) benchmark::DoNotOptimize(std::strcspn(s, set.c_str()));
    Finish(state, len);
}

void Strpbrk(benchmark::State& state) {
    size_t setLen = size_t(state.range(0)), len = size_t(state.range(1));
    std::vector<uint8_t> t = Text(len);
    std::string set(kAbsent, setLen);
    const char* s = reinterpret_cast<const char*>(t.data());
    // No character of the set occurs, so the search runs to the terminating zero and returns null.
    for (auto _ : state) benchmark::DoNotOptimize(std::strpbrk(s, set.c_str()));
    Finish(state, len);
}

template <bool Forward>
void StringView(benchmark::State& state) {
    size_t setLen = size_t(state.range(0)), len = size_t(state.range(1));
    std::vector<uint8_t> t = Text(len);
    // The view takes len and not t.size(), which keeps the terminating zero out of the search.
    std::string_view s(reinterpret_cast<const char*>(t.data()), len);
    std::string_view set(kAbsent, setLen);
    for (auto _ : state) {
        benchmark::DoNotOptimize(s);
        // Both searches return npos after a full scan, the first from the front and the second
        // from the end.
        benchmark::DoNotOptimize(Forward ? s.find_first_of(set) : s.find_last_of(set));
    }
    Finish(state, len);
}

// Text returns units + 1 bytes and only the first units of them are widened, so the terminating
// zero is dropped. Each unit lies between 0x0400 and 0x04FF ('e', 0x65, becomes 0x0465), above the
// ASCII characters of the set, so again nothing matches.
std::vector<uint16_t> WideText(size_t units) {
    std::vector<uint8_t> t = Text(units);
    std::vector<uint16_t> w(units);
    for (size_t i = 0; i < units; ++i) w[i] = uint16_t(0x0400 + t[i]);  // Cyrillic-like
    return w;
}

// Args: set length, string length in units; bytes processed count 2 per unit.
template <bool General>
void Ours16(benchmark::State& state) {
    int32_t setLen = int32_t(state.range(0)), len = int32_t(state.range(1));
    std::vector<uint16_t> w = WideText(size_t(len));
    // Copying through iterators widens each character to a 16-bit unit of the same value.
    std::vector<uint16_t> set(kAbsent, kAbsent + setLen);
    if (General) kvoCoreForceFeature(KVO_FEATURE_SSE42, 0);
    for (auto _ : state) {
        int32_t index;
        kvosFindCAny_16u(w.data(), len, set.data(), setLen, &index);
        benchmark::DoNotOptimize(index);
    }
    kvoCoreForceFeature(KVO_FEATURE_SSE42, -1);
    Finish(state, size_t(len) * 2);
}

template <bool StringKernel>
void Kernel16(benchmark::State& state) {
    int32_t setLen = int32_t(state.range(0)), len = int32_t(state.range(1));
    std::vector<uint16_t> w = WideText(size_t(len));
    std::vector<uint16_t> set(kAbsent, kAbsent + setLen);
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.data());
        int32_t index =
            StringKernel
                ? FindAnyStringInstructions<uint16_t, true>(w.data(), len, set.data(), setLen)
                : FindAnyGeneral<uint16_t, true>(w.data(), len, set.data(), setLen);
        benchmark::DoNotOptimize(index);
    }
    Finish(state, size_t(len) * 2);
}

void U16StringView(benchmark::State& state) {
    size_t setLen = size_t(state.range(0)), len = size_t(state.range(1));
    std::vector<uint16_t> w = WideText(len);
    // Built before the loop, so the timed part holds the search alone and no allocation.
    std::u16string wset(kAbsent, kAbsent + setLen);
    std::u16string_view s(reinterpret_cast<const char16_t*>(w.data()), len);
    for (auto _ : state) {
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(s.find_first_of(wset));
    }
    Finish(state, len * 2);
}

// Gives 20 rows, each set length with each text length. The SSE4.2 string instructions take 16
// bytes per operand, so a set of 16 just fills one and sets of 20 and 40 need more than one.
void ByteArgs(benchmark::internal::Benchmark* b) {
    for (int64_t setLen : {1, 4, 16, 20, 40})
        for (int64_t len : {16, 256, 4096, 65536}) b->Args({setLen, len});
    b->ArgNames({"set", "len"});
}

// An operand holds only 8 units of 16 bits, so 4 still fits and 20 and 40 do not. The lengths are
// units: 65536 of them are 131072 bytes.
void UnitArgs(benchmark::internal::Benchmark* b) {
    for (int64_t setLen : {1, 4, 20, 40})
        for (int64_t len : {16, 256, 4096, 65536}) b->Args({setLen, len});
    b->ArgNames({"set", "len"});
}

}  // namespace

// The template arguments are the direction and then whether the feature is forced off. Name
// replaces the template spelling in the report, and Apply adds the grid of arguments.
BENCHMARK(Ours<true, false>)->Name("kvosFindCAny_8u")->Apply(ByteArgs);
BENCHMARK(Ours<true, true>)->Name("kvosFindCAny_8u_General")->Apply(ByteArgs);
// The Kernel rows make no feature query, so this one needs a processor that has the string
// instructions.
BENCHMARK(Kernel<true>)->Name("StringKernel_8u")->Apply(ByteArgs);
BENCHMARK(Kernel<false>)->Name("GeneralKernel_8u")->Apply(ByteArgs);
BENCHMARK(Strcspn)->Name("strcspn")->Apply(ByteArgs);
BENCHMARK(Strpbrk)->Name("strpbrk")->Apply(ByteArgs);
BENCHMARK(StringView<true>)->Name("string_view_find_first_of")->Apply(ByteArgs);
BENCHMARK(Ours<false, false>)->Name("kvosFindRevCAny_8u")->Apply(ByteArgs);
BENCHMARK(StringView<false>)->Name("string_view_find_last_of")->Apply(ByteArgs);
BENCHMARK(Ours16<false>)->Name("kvosFindCAny_16u")->Apply(UnitArgs);
BENCHMARK(Ours16<true>)->Name("kvosFindCAny_16u_General")->Apply(UnitArgs);
BENCHMARK(Kernel16<true>)->Name("StringKernel_16u")->Apply(UnitArgs);
BENCHMARK(Kernel16<false>)->Name("GeneralKernel_16u")->Apply(UnitArgs);
BENCHMARK(U16StringView)->Name("u16string_view_find_first_of")->Apply(UnitArgs);

BENCHMARK_MAIN();
