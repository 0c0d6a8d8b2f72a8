// UTF-8 <-> UTF-16 conversion throughput, ours beside ICU (u_strFromUTF8, u_strToUTF8)
// and iconv, on ASCII text and on Cyrillic text, at 256 B, 4 KiB and 1 MiB of UTF-8.
// The Cyrillic text is the Russian subtitle sample when KVO_BENCH_RU_CORPUS names it,
// otherwise generated words of Cyrillic letters with spaces and punctuation.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_util.h"
#include "kvochw7.h"

#ifdef KVO_HAVE_ICU
#include <unicode/ustring.h>
#endif

namespace {

std::vector<uint8_t> CyrillicText(size_t bytes) {
    const std::vector<uint8_t> corpus = CorpusNamedBy("KVO_BENCH_RU_CORPUS");
    std::vector<uint8_t> out;
    uint64_t s = 12345;
    size_t at = 0;
    while (out.size() < bytes) {
        if (!corpus.empty()) {
            out.push_back(corpus[at++ % corpus.size()]);
            continue;
        }
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        uint32_t r = uint32_t(s >> 16);
        if (r % 7 == 0) {
            out.push_back(r % 29 == 0 ? '.' : ' ');
        } else {
            uint32_t cp = 0x430 + r % 32;  // a..ya
            out.push_back(uint8_t(0xC0 | (cp >> 6)));
            out.push_back(uint8_t(0x80 | (cp & 0x3F)));
        }
    }
    // Cut at a character boundary.
    while (out.size() > bytes || (!out.empty() && (out.back() & 0xC0) == 0xC0)) out.pop_back();
    while (!out.empty() && out.size() > 1 && (out[out.size() - 1] & 0xC0) == 0x80 &&
           out.size() > bytes)
        out.pop_back();
    return out;
}

struct Input {
    std::vector<uint8_t> utf8;
    std::vector<uint16_t> utf16;
};

const Input& Text(bool cyrillic, size_t bytes) {
    static Input cache[2];
    static size_t cachedSize[2];
    Input& in = cache[cyrillic];
    if (cachedSize[cyrillic] != bytes || in.utf8.empty()) {
        in.utf8 = cyrillic ? CyrillicText(bytes) : BenchText(bytes);
        in.utf16.assign(in.utf8.size(), 0);
        uint32_t sl = uint32_t(in.utf8.size()), dl = uint32_t(in.utf16.size());
        kvosConvertUTF_8u16u(in.utf8.data(), &sl, in.utf16.data(), &dl, 0);
        in.utf16.resize(dl);
        cachedSize[cyrillic] = bytes;
    }
    return in;
}

void OursTo16(benchmark::State& state, bool cyrillic) {
    const Input& in = Text(cyrillic, size_t(state.range(0)));
    std::vector<uint16_t> dst(in.utf8.size() + 16);
    for (auto _ : state) {
        uint32_t sl = uint32_t(in.utf8.size()), dl = uint32_t(dst.size());
        kvosConvertUTF_8u16u(in.utf8.data(), &sl, dst.data(), &dl, 0);
        benchmark::DoNotOptimize(dl);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.utf8.size()));
}

void OursTo8(benchmark::State& state, bool cyrillic) {
    const Input& in = Text(cyrillic, size_t(state.range(0)));
    std::vector<uint8_t> dst(in.utf8.size() + 16);
    for (auto _ : state) {
        uint32_t sl = uint32_t(in.utf16.size()), dl = uint32_t(dst.size());
        kvosConvertUTF_16u8u(in.utf16.data(), &sl, dst.data(), &dl, 0);
        benchmark::DoNotOptimize(dl);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.utf8.size()));
}

#ifdef KVO_HAVE_ICU
void IcuTo16(benchmark::State& state, bool cyrillic) {
    const Input& in = Text(cyrillic, size_t(state.range(0)));
    std::vector<UChar> dst(in.utf8.size() + 16);
    for (auto _ : state) {
        UErrorCode err = U_ZERO_ERROR;
        int32_t len = 0;
        u_strFromUTF8(dst.data(), int32_t(dst.size()), &len,
                      reinterpret_cast<const char*>(in.utf8.data()), int32_t(in.utf8.size()), &err);
        benchmark::DoNotOptimize(len);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.utf8.size()));
}

void IcuTo8(benchmark::State& state, bool cyrillic) {
    const Input& in = Text(cyrillic, size_t(state.range(0)));
    std::vector<char> dst(in.utf8.size() + 16);
    for (auto _ : state) {
        UErrorCode err = U_ZERO_ERROR;
        int32_t len = 0;
        u_strToUTF8(dst.data(), int32_t(dst.size()), &len,
                    reinterpret_cast<const UChar*>(in.utf16.data()), int32_t(in.utf16.size()),
                    &err);
        benchmark::DoNotOptimize(len);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.utf8.size()));
}
#endif

void Iconv(benchmark::State& state, bool cyrillic, bool to16) {
    const Input& in = Text(cyrillic, size_t(state.range(0)));
    iconv_t cd = to16 ? iconv_open("UTF-16LE", "UTF-8") : iconv_open("UTF-8", "UTF-16LE");
    if (cd == iconv_t(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    std::vector<char> dst(in.utf8.size() * 2 + 32);
    for (auto _ : state) {
        char* from = to16 ? reinterpret_cast<char*>(const_cast<uint8_t*>(in.utf8.data()))
                          : reinterpret_cast<char*>(const_cast<uint16_t*>(in.utf16.data()));
        size_t fromLeft = to16 ? in.utf8.size() : in.utf16.size() * 2;
        char* to = dst.data();
        size_t toLeft = dst.size();
        iconv(cd, &from, &fromLeft, &to, &toLeft);
        benchmark::DoNotOptimize(toLeft);
        benchmark::ClobberMemory();
    }
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.utf8.size()));
}

#define SIZES ->Arg(256)->Arg(4096)->Arg(1 << 20)

BENCHMARK_CAPTURE(OursTo16, ascii, false) SIZES;
BENCHMARK_CAPTURE(OursTo16, cyrillic, true) SIZES;
BENCHMARK_CAPTURE(OursTo8, ascii, false) SIZES;
BENCHMARK_CAPTURE(OursTo8, cyrillic, true) SIZES;
#ifdef KVO_HAVE_ICU
BENCHMARK_CAPTURE(IcuTo16, ascii, false) SIZES;
BENCHMARK_CAPTURE(IcuTo16, cyrillic, true) SIZES;
BENCHMARK_CAPTURE(IcuTo8, ascii, false) SIZES;
BENCHMARK_CAPTURE(IcuTo8, cyrillic, true) SIZES;
#endif
BENCHMARK_CAPTURE(Iconv, to16_ascii, false, true) SIZES;
BENCHMARK_CAPTURE(Iconv, to16_cyrillic, true, true) SIZES;
BENCHMARK_CAPTURE(Iconv, to8_ascii, false, false) SIZES;
BENCHMARK_CAPTURE(Iconv, to8_cyrillic, true, false) SIZES;

}  // namespace

BENCHMARK_MAIN();
