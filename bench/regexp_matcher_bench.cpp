// Find-all rows that the backtracking matcher answers itself (look-around, back-references
// and atomic groups keep the automaton out), beside PCRE2: deep group repetitions that
// run on the matcher's stack segments, a back-reference, an atomic group, a lazy repetition
// and a capturing repetition. Text from RegexBenchText (1 MiB; KVO_BENCH_CORPUS names a file);
// every row reports its match count.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "regexp_bench_text.h"
#include "regexp_find_all.h"

namespace {

struct MatcherCase {
    const char* name;
    const char* pattern;
};

const MatcherCase kCases[] = {
    {"deep_group", "(?=\\w)(?:\\w|\\s)*\\."},
    {"deep_capture", "(?=[A-Z])((?:\\w|,|\\s)+)\\."},
    {"backref", "\\b(\\w+)\\s+\\1\\b"},
    {"atomic", "(?>\\w+)\\s+(?=H)Holmes"},
    {"lazy_words", "(?=[A-Z])\\w+?(?:\\s\\w+)*?[.,]"},
    {"words_before", "(?<=\\s)(\\w+\\s){2}Holmes"},
};

const std::vector<uint8_t>& Text() {
    static const std::vector<uint8_t> text = RegexBenchText(1 << 20);
    return text;
}

void BM_Ours(benchmark::State& state, const MatcherCase& c) {
    RunOursFindAll(state, c.pattern, "g", Text());
}

#if defined(KVO_HAVE_PCRE2)
void BM_Pcre2(benchmark::State& state, const MatcherCase& c, bool jit) {
    RunPcre2FindAll(state, c.pattern, 0, jit, Text());
}
#endif

int Register() {
    for (const MatcherCase& c : kCases) {
        RegisterRow("ours", c.name, BM_Ours, c);
#if defined(KVO_HAVE_PCRE2)
        RegisterRow("pcre2", c.name, BM_Pcre2, c, false);
        RegisterRow("pcre2jit", c.name, BM_Pcre2, c, true);
#endif
    }
    return 0;
}
const int kRegistered = Register();

}  // namespace

BENCHMARK_MAIN();
