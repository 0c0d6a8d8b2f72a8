// UTF-8 <-> UTF-16 conversion throughput on every tier the processor has (forced through
// the core layer's control interface, the AVX-512 tier with and without its VBMI2 blocks),
// beside simdutf (when its amalgamation is built in), ICU (u_strFromUTF8, u_strToUTF8) and
// iconv, on ASCII, Cyrillic and CJK text at 64 B, 256 B, 4 KiB, 64 KiB and 1 MiB of UTF-8
// (sizes are UTF-8 bytes in both directions). The Cyrillic text is the Russian subtitle
// sample when KVO_BENCH_RU_CORPUS names it, otherwise generated words of Cyrillic letters.
// Rows of one function, text and size run one after another: compare them with each other.
// On a shared machine the "_vs_simdutf" rows are the ones to read for ratios: each runs
// batches of our calls (on one tier) and of simdutf's in turn, on the same text and
// buffers, and reports the median of the per-batch ratios (counter "ratio", ours / simdutf).
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_util.h"
#include "core/kvocore_control.h"
#include "kvochw7.h"

#ifdef KVO_HAVE_ICU
#include <unicode/ustring.h>
#endif
#ifdef KVO_HAVE_SIMDUTF
#include "simdutf.h"
#endif

namespace {

// Words of Cyrillic letters (two-byte forms) with spaces and now and then a full stop, or
// the Russian sample repeated; cut at a character start and padded with spaces to n bytes.
std::vector<uint8_t> CyrillicText(size_t n) {
    static const std::vector<uint8_t> corpus = CorpusNamedBy("KVO_BENCH_RU_CORPUS");
    std::vector<uint8_t> out;
    uint64_t s = 12345;
    while (out.size() < n) {
        if (!corpus.empty()) {
            out.push_back(corpus[out.size() % corpus.size()]);
            continue;
        }
        s ^= s << 13, s ^= s >> 7, s ^= s << 17;
        const uint32_t r = uint32_t(s >> 16);
        if (r % 7 == 0) {
            out.push_back(r % 29 == 0 ? '.' : ' ');
        } else {
            const uint32_t cp = 0x430 + r % 32;  // a..ya
            out.push_back(uint8_t(0xC0 | (cp >> 6)));
            out.push_back(uint8_t(0x80 | (cp & 0x3F)));
        }
    }
    size_t end = n;
    while (end > 0 && (out[end - 1] & 0xC0) == 0x80) --end;  // back to the last start
    if (end > 0 && out[end - 1] >= 0xC0) --end;              // that start, if not ASCII
    out.resize(end);
    out.resize(n, ' ');
    return out;
}

// CJK ideographs (three-byte forms), a space or newline after every few and now and then an
// ideographic comma or full stop, padded with spaces to n bytes.
std::vector<uint8_t> CjkText(size_t n) {
    std::vector<uint8_t> out;
    uint64_t s = 777;
    while (out.size() + 3 <= n) {
        s ^= s << 13, s ^= s >> 7, s ^= s << 17;
        const uint32_t r = uint32_t(s >> 20);
        if (r % 17 == 0) {
            out.push_back(r % 5 == 0 ? '\n' : ' ');
            continue;
        }
        const uint32_t cp = r % 19 == 0 ? 0x3001 + r % 2 : 0x4E00 + r % 0x5000;
        out.push_back(uint8_t(0xE0 | (cp >> 12)));
        out.push_back(uint8_t(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(uint8_t(0x80 | (cp & 0x3F)));
    }
    out.resize(n, ' ');
    return out;
}

std::vector<uint8_t> Text(int kind, size_t n) {
    return kind == 0 ? BenchText(n, 9) : kind == 1 ? CyrillicText(n) : CjkText(n);
}

std::vector<uint16_t> Widened(const std::vector<uint8_t>& utf8) {
    std::vector<uint16_t> u(utf8.size() + 1);
    uint32_t sl = uint32_t(utf8.size()), dl = uint32_t(u.size());
    kvosConvertUTF_8u16u(utf8.data(), &sl, u.data(), &dl, 0);
    u.resize(dl);
    return u;
}

struct TierChoice {
    const char* name;
    uint64_t off;   // feature bits reported absent
    uint64_t need;  // feature bits the processor must have
};
const TierChoice kTiers[] = {
    {"base", KVO_FEATURE_AVX2, 0},
    {"avx2", KVO_FEATURE_AVX512BW, KVO_FEATURE_AVX2},
    {"avx512", KVO_FEATURE_AVX512VBMI2, KVO_FEATURE_AVX2 | KVO_FEATURE_AVX512BW},
    {"avx512vbmi2", 0, KVO_FEATURE_AVX2 | KVO_FEATURE_AVX512BW | KVO_FEATURE_AVX512VBMI2},
};

// Converts `kind` text of n UTF-8 bytes in the state's loop.
using Body = void (*)(benchmark::State&, int kind, size_t n, bool to16);

struct Input {
    std::vector<uint8_t> utf8;
    std::vector<uint16_t> utf16;
    Input(int kind, size_t n) : utf8(Text(kind, n)), utf16(Widened(utf8)) {}
};

void Ours(benchmark::State& state, int kind, size_t n, bool to16) {
    const Input in(kind, n);
    std::vector<uint16_t> d16(n + 1);
    std::vector<uint8_t> d8(n + 4);
    for (auto _ : state) {
        if (to16) {
            uint32_t sl = uint32_t(in.utf8.size()), dl = uint32_t(d16.size());
            kvosConvertUTF_8u16u(in.utf8.data(), &sl, d16.data(), &dl, 0);
            benchmark::DoNotOptimize(dl);
        } else {
            uint32_t sl = uint32_t(in.utf16.size()), dl = uint32_t(d8.size());
            kvosConvertUTF_16u8u(in.utf16.data(), &sl, d8.data(), &dl, 0);
            benchmark::DoNotOptimize(dl);
        }
    }
}

#ifdef KVO_HAVE_SIMDUTF
void Simdutf(benchmark::State& state, int kind, size_t n, bool to16) {
    const Input in(kind, n);
    std::vector<char16_t> d16(n + 1);
    std::vector<char> d8(n + 4);
    const char* s8 = reinterpret_cast<const char*>(in.utf8.data());
    const char16_t* s16 = reinterpret_cast<const char16_t*>(in.utf16.data());
    for (auto _ : state) {
        if (to16)
            benchmark::DoNotOptimize(
                simdutf::convert_utf8_to_utf16le(s8, in.utf8.size(), d16.data()));
        else
            benchmark::DoNotOptimize(
                simdutf::convert_utf16le_to_utf8(s16, in.utf16.size(), d8.data()));
    }
}

// Ours and simdutf in alternating batches of calls of about 20 microseconds each; the
// row's time is ours, its counters the medians of the per-batch times and ratios.
void VersusSimdutf(benchmark::State& state, int kind, size_t n, bool to16) {
    const Input in(kind, n);
    std::vector<uint16_t> d16(n + 1);
    std::vector<uint8_t> d8(n + 4);
    const char* s8 = reinterpret_cast<const char*>(in.utf8.data());
    const char16_t* s16 = reinterpret_cast<const char16_t*>(in.utf16.data());
    const size_t calls = std::max<size_t>(1, (size_t(160) << 10) / (n + 64));
    using Clock = std::chrono::steady_clock;
    std::vector<double> ours, theirs, ratios;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        for (size_t k = 0; k < calls; ++k) {
            uint32_t sl, dl;
            if (to16) {
                sl = uint32_t(in.utf8.size()), dl = uint32_t(d16.size());
                kvosConvertUTF_8u16u(in.utf8.data(), &sl, d16.data(), &dl, 0);
            } else {
                sl = uint32_t(in.utf16.size()), dl = uint32_t(d8.size());
                kvosConvertUTF_16u8u(in.utf16.data(), &sl, d8.data(), &dl, 0);
            }
            benchmark::DoNotOptimize(dl);
        }
        const Clock::time_point t1 = Clock::now();
        for (size_t k = 0; k < calls; ++k) {
            if (to16)
                benchmark::DoNotOptimize(simdutf::convert_utf8_to_utf16le(
                    s8, in.utf8.size(), reinterpret_cast<char16_t*>(d16.data())));
            else
                benchmark::DoNotOptimize(simdutf::convert_utf16le_to_utf8(
                    s16, in.utf16.size(), reinterpret_cast<char*>(d8.data())));
        }
        const Clock::time_point t2 = Clock::now();
        const double a = std::chrono::duration<double>(t1 - t0).count();
        const double b = std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(a);
        ours.push_back(a * 1e9 / double(calls));
        theirs.push_back(b * 1e9 / double(calls));
        ratios.push_back(a / b);
    }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["ratio"] = median(ratios);
    state.counters["ours_ns"] = median(ours);
    state.counters["simdutf_ns"] = median(theirs);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(calls * n));
}
#endif

#ifdef KVO_HAVE_ICU
void Icu(benchmark::State& state, int kind, size_t n, bool to16) {
    const Input in(kind, n);
    std::vector<UChar> d16(n + 1);
    std::vector<char> d8(n + 4);
    const char* s8 = reinterpret_cast<const char*>(in.utf8.data());
    const UChar* s16 = reinterpret_cast<const UChar*>(in.utf16.data());
    for (auto _ : state) {
        int32_t len = 0;
        UErrorCode e = U_ZERO_ERROR;
        if (to16)
            u_strFromUTF8(d16.data(), int32_t(d16.size()), &len, s8, int32_t(in.utf8.size()), &e);
        else
            u_strToUTF8(d8.data(), int32_t(d8.size()), &len, s16, int32_t(in.utf16.size()), &e);
        benchmark::DoNotOptimize(len);
    }
}
#endif

void Iconv(benchmark::State& state, int kind, size_t n, bool to16) {
    iconv_t cd = to16 ? iconv_open("UTF-16LE", "UTF-8") : iconv_open("UTF-8", "UTF-16LE");
    if (cd == iconv_t(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    Input in(kind, n);
    std::vector<char> d(2 * n + 32);
    for (auto _ : state) {
        char* from = to16 ? reinterpret_cast<char*>(in.utf8.data())
                          : reinterpret_cast<char*>(in.utf16.data());
        size_t fromLeft = to16 ? in.utf8.size() : 2 * in.utf16.size();
        char* to = d.data();
        size_t toLeft = d.size();
        iconv(cd, &from, &fromLeft, &to, &toLeft);
        benchmark::DoNotOptimize(toLeft);
    }
    iconv_close(cd);
}

void Row(const std::string& name, const TierChoice* tier, int kind, size_t n, bool to16,
         Body body) {
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        if (tier && tier->off) kvoCoreForceFeature(tier->off, 0);
        body(state, kind, n, to16);
        kvoCoreForceFeature(KVO_FEATURE_AVX2, -1);
        kvoCoreForceFeature(KVO_FEATURE_AVX512BW, -1);
        kvoCoreForceFeature(KVO_FEATURE_AVX512VBMI2, -1);
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
    });
}

void RegisterAll() {
    static const char* const kKinds[] = {"ascii", "ru", "cjk"};
    for (bool to16 : {true, false}) {
        for (int kind = 0; kind < 3; ++kind) {
            for (size_t n :
                 {size_t(64), size_t(256), size_t(4096), size_t(65536), size_t(1) << 20}) {
                const std::string fn =
                    std::string(to16 ? "ConvertUTF_8u16u_" : "ConvertUTF_16u8u_") + kKinds[kind];
                const std::string size = "/" + std::to_string(n);
#ifdef KVO_HAVE_SIMDUTF
                Row(fn + "/simdutf" + size, nullptr, kind, n, to16, Simdutf);
#endif
#ifdef KVO_HAVE_ICU
                Row(fn + "/icu" + size, nullptr, kind, n, to16, Icu);
#endif
                Row(fn + "/iconv" + size, nullptr, kind, n, to16, Iconv);
                for (const TierChoice& t : kTiers) {
                    if (t.need && !ownGetFeature(t.need)) continue;
                    Row(fn + "/" + t.name + size, &t, kind, n, to16, Ours);
                }
#ifdef KVO_HAVE_SIMDUTF
                for (const TierChoice& t : kTiers) {
                    if (t.need && !ownGetFeature(t.need)) continue;
                    const TierChoice* tier = &t;
                    benchmark::RegisterBenchmark((fn + "/" + t.name + "_vs_simdutf" + size).c_str(),
                                                 [=](benchmark::State& state) {
                                                     if (tier->off)
                                                         kvoCoreForceFeature(tier->off, 0);
                                                     VersusSimdutf(state, kind, n, to16);
                                                     kvoCoreForceFeature(tier->off, -1);
                                                 })
                        ->UseManualTime();
                }
#endif
            }
        }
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
