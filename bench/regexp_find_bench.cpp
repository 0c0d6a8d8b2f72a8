// Find-all over text with kvosRegExpFind_8u beside PCRE2 (interpreter and JIT) and RE2:
// a literal, a caseless literal, an alternation of five literals, an e-mail, a URI and
// an IPv4 pattern, \w+\s+Holmes and \p{L}+. Text from BenchText (KVO_BENCH_CORPUS names
// a file); every row reports its match count so that the engines can be compared.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_util.h"
#include "kvochw7.h"
#include "regexp_find_all.h"

namespace {

struct PatternCase {
    const char* name;
    const char* pattern;
    bool caseless;
};

const PatternCase kCases[] = {
    {"literal", "Holmes", false},
    {"caseless", "holmes", true},
    {"alternation", "Sherlock|Holmes|Watson|Irene|Adler", false},
    {"email", "[\\w\\.+-]+@[\\w\\.-]+\\.[\\w\\.-]+", false},
    {"uri", "[\\w]+://[^/\\s?#]+[^\\s?#]+(?:\\?[^\\s#]*)?(?:#[^\\s]*)?", false},
    {"ipv4",
     "(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)",
     false},
    {"word_holmes", "\\w+\\s+Holmes", false},
    {"letters", "\\p{L}+", false},
};

const std::vector<uint8_t>& Text() {
    static const std::vector<uint8_t> text = BenchText(4 << 20);
    return text;
}

void BM_Ours(benchmark::State& state, PatternCase c) {
    RunOursFindAll(state, c.pattern, c.caseless ? "gi" : "g", Text());
}

#if defined(KVO_HAVE_PCRE2)
void BM_Pcre2(benchmark::State& state, PatternCase c, bool jit) {
    RunPcre2FindAll(state, c.pattern, PCRE2_UTF | (c.caseless ? PCRE2_CASELESS : 0), jit, Text());
}
#endif

#if defined(KVO_HAVE_RE2)
void BM_Re2(benchmark::State& state, PatternCase c) {
    RunRe2FindAll(state, c.pattern, c.caseless, Text());
}
#endif

int Register() {
    for (const PatternCase& c : kCases) {
        benchmark::RegisterBenchmark((std::string("ours/") + c.name).c_str(), BM_Ours, c)
            ->Unit(benchmark::kMillisecond);
#if defined(KVO_HAVE_PCRE2)
        benchmark::RegisterBenchmark((std::string("pcre2/") + c.name).c_str(), BM_Pcre2, c, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("pcre2jit/") + c.name).c_str(), BM_Pcre2, c, true)
            ->Unit(benchmark::kMillisecond);
#endif
#if defined(KVO_HAVE_RE2)
        benchmark::RegisterBenchmark((std::string("re2/") + c.name).c_str(), BM_Re2, c)
            ->Unit(benchmark::kMillisecond);
#endif
    }
    return 0;
}
const int kRegistered = Register();

}  // namespace

BENCHMARK_MAIN();
