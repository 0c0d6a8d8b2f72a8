// Thread scaling on 1, 2, 4 and 8 threads, every thread with objects and buffers of its
// own: regex find-all (kvosRegExpFind_8u, option g), set search (kvosFindCAny_8u) on
// short and long strings, and UTF-8 <-> UTF-16 conversion. Beside each, a peer with no
// shared state (PCRE2, strcspn, ICU) shows how far the machine itself scales. Rows report
// the bytes of all threads per second of wall time; the scaling is the ratio of the
// n-thread row to the 1-thread row.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_util.h"
#include "kvochw7.h"

#ifdef KVO_HAVE_PCRE2
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#endif
#ifdef KVO_HAVE_ICU
#include <unicode/ustring.h>
#endif

namespace {

void Threads(benchmark::internal::Benchmark* b) {
    b->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
}

void Finish(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// ---- Regex find-all: the three-letter words of 16 KiB of generated text ----

// Both engines must report the same number of matches per call.
void MatchesPerCall(benchmark::State& state, int64_t matches) {
    state.counters["matches"] =
        benchmark::Counter(double(matches), benchmark::Counter::kAvgIterations);
}

constexpr const char* kWordPattern = "\\b[a-z]{3}\\b";
constexpr size_t kFindBytes = 16384;

void FindAllOurs(benchmark::State& state) {
    std::vector<uint8_t> text = BenchText(kFindBytes, 3);
    int32_t size = 0, err = 0;
    kvosRegExpGetSize(kWordPattern, &size);
    std::vector<uint64_t> block((size_t(size) + 7) / 8);  // this thread's pattern object
    RegExpPattern* p = reinterpret_cast<RegExpPattern*>(block.data());
    if (kvosRegExpInit(kWordPattern, "g", p, &err) != StatusOk) {
        state.SkipWithError("pattern does not compile");
        return;
    }
    std::vector<RegExpMatch> records(4096);
    int64_t matches = 0;
    for (auto _ : state) {
        int32_t count = int32_t(records.size());
        kvosRegExpFind_8u(text.data(), int32_t(text.size()), p, records.data(), &count);
        matches += count;
    }
    MatchesPerCall(state, matches);
    Finish(state, text.size());
}
BENCHMARK(FindAllOurs)->Apply(Threads);

#ifdef KVO_HAVE_PCRE2
void FindAllPcre2(benchmark::State& state) {
    std::vector<uint8_t> text = BenchText(kFindBytes, 3);
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kWordPattern),
                                     PCRE2_ZERO_TERMINATED, 0, &error, &offset, nullptr);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    int64_t matches = 0;
    for (auto _ : state) {
        PCRE2_SIZE at = 0;
        while (at <= text.size() &&
               pcre2_match(code, text.data(), text.size(), at, 0, data, nullptr) > 0) {
            PCRE2_SIZE* v = pcre2_get_ovector_pointer(data);
            at = v[1] > v[0] ? v[1] : v[1] + 1;
            ++matches;
        }
    }
    MatchesPerCall(state, matches);
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    Finish(state, text.size());
}
BENCHMARK(FindAllPcre2)->Apply(Threads);
#endif

// ---- Set search: a set of four bytes absent from the text, so each call scans it all ----

constexpr char kAbsentSet[] = "#$%&";

// Zero-free text followed by a terminating zero, for strcspn.
std::vector<uint8_t> SetText(size_t bytes) {
    std::vector<uint8_t> t = BenchText(bytes, 5);
    for (uint8_t& c : t)
        if (c == 0 || std::strchr(kAbsentSet, c)) c = 'e';
    t.push_back(0);
    return t;
}

// Arg: string length in bytes.
void SetSearchOurs(benchmark::State& state) {
    const int32_t len = int32_t(state.range(0));
    std::vector<uint8_t> t = SetText(size_t(len));
    const uint8_t* set = reinterpret_cast<const uint8_t*>(kAbsentSet);
    for (auto _ : state) {
        int32_t index;
        kvosFindCAny_8u(t.data(), len, set, 4, &index);
        benchmark::DoNotOptimize(index);
    }
    Finish(state, size_t(len));
}
BENCHMARK(SetSearchOurs)->Arg(32)->Arg(4096)->Apply(Threads);

void SetSearchStrcspn(benchmark::State& state) {
    const size_t len = size_t(state.range(0));
    std::vector<uint8_t> t = SetText(len);
    const char* s = reinterpret_cast<const char*>(t.data());
    for (auto _ : state) benchmark::DoNotOptimize(std::strcspn(s, kAbsentSet));
    Finish(state, len);
}
BENCHMARK(SetSearchStrcspn)->Arg(32)->Arg(4096)->Apply(Threads);

// ---- UTF conversion: 64 KiB of text with two- and three-byte characters ----

constexpr size_t kUtfBytes = 65536;

std::vector<uint8_t> Utf8Text() {
    static const char* const kWords[] = {"word ", "\xD1\x81\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xBE ",
                                         "caf\xC3\xA9 ",
                                         "\xE2\x82\xAC"
                                         "5 "};
    std::vector<uint8_t> t;
    for (size_t k = 0; t.size() < kUtfBytes; k = (k * 7 + 3) % 11) {
        const char* w = kWords[k % 4];
        t.insert(t.end(), w, w + std::strlen(w));
    }
    return t;
}

std::vector<uint16_t> Utf16Text(const std::vector<uint8_t>& utf8) {
    std::vector<uint16_t> out(utf8.size());
    uint32_t srcLen = uint32_t(utf8.size()), dstLen = uint32_t(out.size());
    kvosConvertUTF_8u16u(utf8.data(), &srcLen, out.data(), &dstLen, 0);
    out.resize(dstLen);
    return out;
}

void Utf8To16Ours(benchmark::State& state) {
    std::vector<uint8_t> src = Utf8Text();
    std::vector<uint16_t> dst(src.size());
    for (auto _ : state) {
        uint32_t srcLen = uint32_t(src.size()), dstLen = uint32_t(dst.size());
        kvosConvertUTF_8u16u(src.data(), &srcLen, dst.data(), &dstLen, 0);
        benchmark::DoNotOptimize(dst.data());
    }
    Finish(state, src.size());
}
BENCHMARK(Utf8To16Ours)->Apply(Threads);

void Utf16To8Ours(benchmark::State& state) {
    std::vector<uint16_t> src = Utf16Text(Utf8Text());
    std::vector<uint8_t> dst(src.size() * 3);
    for (auto _ : state) {
        uint32_t srcLen = uint32_t(src.size()), dstLen = uint32_t(dst.size());
        kvosConvertUTF_16u8u(src.data(), &srcLen, dst.data(), &dstLen, 0);
        benchmark::DoNotOptimize(dst.data());
    }
    Finish(state, src.size() * 2);
}
BENCHMARK(Utf16To8Ours)->Apply(Threads);

#ifdef KVO_HAVE_ICU
void Utf8To16Icu(benchmark::State& state) {
    std::vector<uint8_t> src = Utf8Text();
    std::vector<UChar> dst(src.size());
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t written = 0;
        u_strFromUTF8(dst.data(), int32_t(dst.size()), &written,
                      reinterpret_cast<const char*>(src.data()), int32_t(src.size()), &status);
        benchmark::DoNotOptimize(written);
    }
    Finish(state, src.size());
}
BENCHMARK(Utf8To16Icu)->Apply(Threads);

void Utf16To8Icu(benchmark::State& state) {
    std::vector<uint16_t> units = Utf16Text(Utf8Text());
    std::vector<UChar> src(units.begin(), units.end());
    std::vector<char> dst(src.size() * 3);
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t written = 0;
        u_strToUTF8(dst.data(), int32_t(dst.size()), &written, src.data(), int32_t(src.size()),
                    &status);
        benchmark::DoNotOptimize(written);
    }
    Finish(state, src.size() * 2);
}
BENCHMARK(Utf16To8Icu)->Apply(Threads);
#endif

}  // namespace

BENCHMARK_MAIN();
