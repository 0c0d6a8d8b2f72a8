// Compile speed of patterns (bytes of pattern per second): our compiler into a ready
// block, beside pcre2_compile and RE2's constructor when those are installed.
// Patterns: an e-mail address, an alternation of 50 words, and a 2,000-byte pattern.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kvochw7.h"
#ifdef KVO_HAVE_PCRE2
// This must come before pcre2.h, which uses it to map generic names such as pcre2_compile to the
// functions for 8-bit code units.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#endif
#ifdef KVO_HAVE_RE2
#include <re2/re2.h>
#endif

namespace {

std::string EmailPattern() {
    return "[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}";
}

std::string WordAlternation() {
    static const char* const kWords[] = {
        "alpha",  "bravo",     "charlie",  "delta",     "echo",     "foxtrot",   "golf",
        "hotel",  "india",     "juliet",   "kilo",      "lima",     "mike",      "november",
        "oscar",  "papa",      "quebec",   "romeo",     "sierra",   "tango",     "uniform",
        "victor", "whiskey",   "xray",     "yankee",    "zulu",     "amber",     "basalt",
        "cobalt", "dolomite",  "emerald",  "feldspar",  "garnet",   "hematite",  "iolite",
        "jasper", "kyanite",   "lazurite", "malachite", "nephrite", "obsidian",  "pyrite",
        "quartz", "rhodonite", "sapphire", "topaz",     "ulexite",  "variscite", "wulfenite",
        "zircon"};
    std::string p;
    for (const char* w : kWords) {
        // The separator goes in front of every word but the first, so no empty alternative arises,
        // which would match at any position.
        if (!p.empty()) p += '|';
        p += w;
    }
    return p;
}

// About 2,000 bytes of literals, classes, groups, alternations and counted repeats.
std::string LongPattern() {
    static const char* const kPieces[] = {"(?:abc|de[f-h]+)\\d{2,3}x*",
                                          "[[:alpha:]_][\\w.]*",
                                          "(\\s+|;)",
                                          "colou?r\\b",
                                          "[^\\n]{1,40}?",
                                          "(?:0x[0-9a-fA-F]+|\\d+)"};
    // The tail's 11 bytes are reserved in the length test below, so that it still fits after the
    // last piece.
    const std::string tail = "(?:end|END)";
    std::string p;
    for (int i = 0;; ++i) {
        std::string piece = kPieces[i % 6];
        // Six pieces make 93 bytes. After 21 rounds (1,953 bytes) one more first piece brings the
        // total to 1,978; the next piece, 18 bytes long, would exceed 2,000 with the tail, so the
        // loop ends.
        if (p.size() + piece.size() + tail.size() > 2000) break;
        p += piece;
    }
    // Padding makes the length exactly 2,000: here 2000 - 11 - 1978 = 11 letters z. The break test
    // guarantees that this subtraction does not go below zero.
    p.append(2000 - tail.size() - p.size(), 'z');
    return p + tail;
}

std::string PatternFor(int which) {
    switch (which) {
        case 0:
            return EmailPattern();
        case 1:
            return WordAlternation();
        default:
            return LongPattern();
    }
}

// Indexed by the benchmark argument, so the order must follow the cases of PatternFor, and the
// DenseRange calls must stay within 0 to 2.
const char* const kPatternNames[] = {"email", "alt50", "long2000"};

void BM_Compile_Ours(benchmark::State& state) {
    std::string p = PatternFor(int(state.range(0)));
    int32_t size = 0;
    kvosRegExpGetSize(p.c_str(), &size);
    // 64-bit elements align the block to that type, and the size is rounded up to whole elements:
    // 9 bytes take two.
    std::vector<uint64_t> block((size_t(size) + 7) / 8);
    RegExpPattern* obj = reinterpret_cast<RegExpPattern*>(block.data());
    int32_t err = 0;
    // This untimed compile reports a rejected pattern before the loop starts. The timed compiles
    // then write into the same block again, so obtaining the block is not part of the time.
    if (kvosRegExpInit(p.c_str(), nullptr, obj, &err) != StatusOk) {
        state.SkipWithError("compile failed");
        return;
    }
    for (auto _ : state) {
        Status st = kvosRegExpInit(p.c_str(), nullptr, obj, &err);
        benchmark::DoNotOptimize(st);
        // Makes the compiler treat the block's contents as observed, so that the writes of the
        // compile are kept.
        benchmark::ClobberMemory();
    }
    state.SetLabel(kPatternNames[state.range(0)]);
    // Throughput counts pattern bytes, not the size of the compiled result.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.size()));
}
BENCHMARK(BM_Compile_Ours)->DenseRange(0, 2);

#ifdef KVO_HAVE_PCRE2
void BM_Compile_Pcre2(benchmark::State& state) {
    std::string p = PatternFor(int(state.range(0)));
    int code;
    PCRE2_SIZE off;
    for (auto _ : state) {
        pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.c_str()), p.size(), 0, &code,
                                       &off, nullptr);
        if (re == nullptr) {
            state.SkipWithError("pcre2_compile failed");
            return;
        }
        // Freeing happens inside the loop, so each iteration's time covers both the allocation and
        // the release of the compiled code.
        pcre2_code_free(re);
    }
    state.SetLabel(kPatternNames[state.range(0)]);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.size()));
}
BENCHMARK(BM_Compile_Pcre2)->DenseRange(0, 2);
#endif

#ifdef KVO_HAVE_RE2
void BM_Compile_Re2(benchmark::State& state) {
    std::string p = PatternFor(int(state.range(0)));
    RE2::Options opt;
    opt.set_log_errors(false);
    // A budget of 64 MiB; RE2 reports an error for a pattern whose compiled program does not fit
    // its budget.
    opt.set_max_mem(64 << 20);
    for (auto _ : state) {
        // The object is local to the iteration, so its destructor is timed as well.
        RE2 re(p, opt);
        if (!re.ok()) {
            state.SkipWithError("RE2 failed");
            return;
        }
        benchmark::DoNotOptimize(&re);
    }
    state.SetLabel(kPatternNames[state.range(0)]);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.size()));
}
BENCHMARK(BM_Compile_Re2)->DenseRange(0, 2);
#endif

}  // namespace
BENCHMARK_MAIN();
