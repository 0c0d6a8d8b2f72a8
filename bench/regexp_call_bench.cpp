// Per-call cost: one single search per short line (KVO_BENCH_LINES names a file of lines,
// for instance the Unicode data file; generated record lines otherwise), from a literal to
// an anchored pattern of fifteen groups of classes (and one that fails at the first byte of
// every line), with kvosRegExpFind_8u beside PCRE2
// (interpreter and JIT) and RE2, on the process's main thread and on a second thread.
// items_per_second is searches per second, per_call the time of one search; every row
// reports how many lines matched.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kvochw7.h"
#include "regexp_bench_text.h"

#if defined(KVO_HAVE_PCRE2)
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#endif
#if defined(KVO_HAVE_RE2)
#include <re2/re2.h>
#endif

namespace {

struct CallCase {
    const char* name;
    const char* pattern;
};

const CallCase kCases[] = {
    {"literal", "LETTER"},
    {"anchored_miss", "^X[0-9]+;"},
    {"x_star", "x*"},
    {"digits", "\\d+"},
    {"ing", "[a-z]+ing"},
    {"two_fields", "^([^;]+);([^;]*);"},
    {"fifteen_groups",
     "^([0-9A-F]+);([^;]*);([A-Z][a-z]);([0-9]+);([A-Z]+);([^;]*);([^;]*);([^;]*);([^;]*);"
     "([YN]);([^;]*);([^;]*);([0-9A-F]*);([0-9A-F]*);([0-9A-F]*)$"},
};

const std::vector<std::string>& Lines() {
    static const std::vector<std::string> lines = RegexBenchLines();
    return lines;
}

// Runs body once per iteration, on this thread or all on a second one started for it.
template <typename Body>
void RunCalls(benchmark::State& state, bool secondThread, Body body) {
    // The count of matching lines, from one untimed pass, goes beside the row.
    const int64_t matched = body();
    auto loop = [&] {
        for (auto _ : state) {
            int64_t n = body();
            benchmark::DoNotOptimize(n);
        }
    };
    if (secondThread) {
        std::thread t(loop);
        t.join();
    } else {
        loop();
    }
    state.counters["matched"] = double(matched);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Lines().size()));
    // Time per search, in seconds (shown with its unit prefix, n for nanoseconds).
    state.counters["per_call"] =
        benchmark::Counter(double(Lines().size()), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void BM_Ours(benchmark::State& state, CallCase c, bool secondThread) {
    int32_t size = 0;
    kvosRegExpGetSize(c.pattern, &size);
    std::vector<uint64_t> mem((size_t(size) + 7) / 8);
    RegExpPattern* p = reinterpret_cast<RegExpPattern*>(mem.data());
    int32_t err = 0;
    if (kvosRegExpInit(c.pattern, "", p, &err) != StatusOk) {
        state.SkipWithError("compile failed");
        return;
    }
    RunCalls(state, secondThread, [&] {
        RegExpMatch m[16];
        int64_t matched = 0;
        for (const std::string& line : Lines()) {
            int32_t n = 16;
            kvosRegExpFind_8u(reinterpret_cast<const uint8_t*>(line.data()), int32_t(line.size()),
                              p, m, &n);
            matched += n > 0;
        }
        return matched;
    });
}

#if defined(KVO_HAVE_PCRE2)
void BM_Pcre2(benchmark::State& state, CallCase c, bool jit, bool secondThread) {
    int err = 0;
    PCRE2_SIZE off = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(c.pattern), PCRE2_ZERO_TERMINATED,
                                     PCRE2_UTF, &err, &off, nullptr);
    if (!code || (jit && pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) != 0)) {
        if (code) pcre2_code_free(code);
        state.SkipWithError("compile failed");
        return;
    }
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    RunCalls(state, secondThread, [&] {
        int64_t matched = 0;
        for (const std::string& line : Lines()) {
            const PCRE2_SPTR s = reinterpret_cast<PCRE2_SPTR>(line.data());
            const int rc = jit ? pcre2_jit_match(code, s, line.size(), 0, 0, md, nullptr)
                               : pcre2_match(code, s, line.size(), 0, 0, md, nullptr);
            matched += rc > 0;
        }
        return matched;
    });
    pcre2_match_data_free(md);
    pcre2_code_free(code);
}
#endif

#if defined(KVO_HAVE_RE2)
void BM_Re2(benchmark::State& state, CallCase c, bool secondThread) {
    // Held on the heap: the peer's objects then never share a stack frame with ours.
    std::unique_ptr<RE2::Options> o(new RE2::Options);
    o->set_log_errors(false);
    std::unique_ptr<RE2> held(new RE2(c.pattern, *o));
    const RE2& re = *held;
    if (!re.ok()) {
        state.SkipWithError("compile failed");
        return;
    }
    const int groups = re.NumberOfCapturingGroups() + 1;
    RunCalls(state, secondThread, [&] {
        std::vector<re2::StringPiece> sub(static_cast<size_t>(groups));
        int64_t matched = 0;
        for (const std::string& line : Lines()) {
            const re2::StringPiece text(line.data(), line.size());
            if (re.Match(text, 0, text.size(), RE2::UNANCHORED, sub.data(), groups)) ++matched;
            benchmark::ClobberMemory();
        }
        return matched;
    });
}
#endif

int Register() {
    for (bool second : {false, true}) {
        const std::string where = second ? "/thread2" : "/main";
        for (const CallCase& c : kCases) {
            const std::string name = std::string(c.name) + where;
            benchmark::RegisterBenchmark(("ours/" + name).c_str(), BM_Ours, c, second)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
#if defined(KVO_HAVE_PCRE2)
            benchmark::RegisterBenchmark(("pcre2/" + name).c_str(), BM_Pcre2, c, false, second)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("pcre2jit/" + name).c_str(), BM_Pcre2, c, true, second)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
#endif
#if defined(KVO_HAVE_RE2)
            benchmark::RegisterBenchmark(("re2/" + name).c_str(), BM_Re2, c, second)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
#endif
        }
    }
    return 0;
}
const int kRegistered = Register();

}  // namespace

BENCHMARK_MAIN();
