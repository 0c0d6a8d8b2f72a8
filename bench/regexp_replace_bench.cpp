// Replace-all of a literal, of a pattern with one group and of a 5-word alternation
// (kvosRegExpReplace_8u beside pcre2_substitute with PCRE2_SUBSTITUTE_GLOBAL, interpreted
// and JIT-compiled), and two sets of 20 patterns (mostly absent ones, literal-led ones)
// searched with kvosRegExpMultiFind_8u beside 20 separate PCRE2 searches and one RE2::Set.
// Text from RegexBenchText (KVO_BENCH_CORPUS for a real corpus).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kvochw7.h"
#include "regexp_bench_text.h"
#ifdef KVO_HAVE_PCRE2
// pcre2.h refuses to compile unless this is defined first; 8 maps the generic names such as
// pcre2_compile to the byte-wide functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#endif
#ifdef KVO_HAVE_RE2
#include <re2/re2.h>
#include <re2/set.h>
#endif

namespace {

// Also the key that Text() compares against to choose its buffer, so callers pass this constant
// and not a size of their own.
constexpr size_t kReplaceBytes = 1 << 20;
constexpr size_t kSetBytes = 1 << 16;

// Both buffers are built on the first call, whichever size is asked for. Only an exact
// kReplaceBytes gets the large one; any other value gets the small one. The benchmarks call this
// before their timed loop, so generating the text is not measured.
const std::vector<uint8_t>& Text(size_t bytes) {
    static std::vector<uint8_t> big = RegexBenchText(kReplaceBytes);
    static std::vector<uint8_t> small = RegexBenchText(kSetBytes);
    return bytes == kReplaceBytes ? big : small;
}

struct ReplaceCase {
    const char* pattern;
    const char* tmpl;  // the same in both template languages
};
// Indexed by state.range(0): the DenseRange(0, 2) registrations below must change with the number
// of entries here.
const ReplaceCase kReplaceCases[] = {
    {"the", "THE"}, {"([a-z]+)ing", "<$1>"}, {"Sherlock|Holmes|Watson|Irene|Adler", "NAME"}};

// Owns the memory of one compiled pattern. The 64-bit elements keep the object 8-byte aligned. A
// further Compile may reallocate the storage, so pointers taken earlier from obj() must not be
// kept across it.
struct OurPattern {
    std::vector<uint64_t> storage;
    RegExpPattern* obj() { return reinterpret_cast<RegExpPattern*>(storage.data()); }
    // Asks for the size first, then builds the pattern in place in zeroed storage. False means
    // that either step was refused, and obj() must then not be searched with.
    bool Compile(const char* pattern, const char* options) {
        int32_t size = 0, err = 0;
        if (kvosRegExpGetSize(pattern, &size) != StatusOk) return false;
        // Rounds up to whole 8-byte words: a size of 20 gives (20 + 7) / 8 = 3 words, or 24 bytes.
        storage.assign((size_t(size) + 7) / 8, 0);
        return kvosRegExpInit(pattern, options, obj(), &err) == StatusOk;
    }
};

void BM_Replace_Ours(benchmark::State& state) {
    const ReplaceCase& c = kReplaceCases[state.range(0)];
    const std::vector<uint8_t>& text = Text(kReplaceBytes);
    OurPattern p;
    if (!p.Compile(c.pattern, "g")) {
        state.SkipWithError("compile failed");
        return;
    }
    // The replacement template follows the same steps as a pattern: get the size, allocate whole
    // words, initialize in place. It is built once, so the loop times only searching and
    // replacing.
    int32_t rsize = 0;
    kvosRegExpReplaceGetSize(c.tmpl, &rsize);
    std::vector<uint64_t> rep((size_t(rsize) + 7) / 8);
    RegExpReplacer* r = reinterpret_cast<RegExpReplacer*>(rep.data());
    kvosRegExpReplaceInit(c.tmpl, r);
    // None of the three cases lengthens the text: "the" keeps its length, "<$1>" puts two
    // characters in place of "ing", and "NAME" is shorter than every name it replaces. Twice the
    // input is therefore ample; a new case that grows its matches needs this checked again.
    std::vector<uint8_t> dst(text.size() * 2);
    std::vector<RegExpMatch> m(text.size());
    int64_t out = 0;
    for (auto _ : state) {
        // The lengths and the record count go in by pointer and dstLen comes back as the output
        // length, so all are set afresh for each pass.
        int32_t srcLen = int32_t(text.size()), dstLen = int32_t(dst.size());
        int32_t n = int32_t(m.size());
        kvosRegExpReplace_8u(text.data(), &srcLen, dst.data(), &dstLen, m.data(), &n, p.obj(), r);
        out = dstLen;
        benchmark::DoNotOptimize(dst.data());
    }
    state.counters["out"] = double(out);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Replace_Ours)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The global search alone, for the share of the replacement that is searching.
void BM_FindAll_Ours(benchmark::State& state) {
    const ReplaceCase& c = kReplaceCases[state.range(0)];
    const std::vector<uint8_t>& text = Text(kReplaceBytes);
    OurPattern p;
    if (!p.Compile(c.pattern, "g")) {
        state.SkipWithError("compile failed");
        return;
    }
    std::vector<RegExpMatch> m(text.size());
    int32_t found = 0;
    for (auto _ : state) {
        // Capacity on the way in, number of records on the way out; without the reset, a later
        // pass would be limited to what the previous one found.
        found = int32_t(m.size());
        kvosRegExpFind_8u(text.data(), int32_t(text.size()), p.obj(), m.data(), &found);
        benchmark::DoNotOptimize(m.data());
    }
    state.counters["records"] = found;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_FindAll_Ours)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

#ifdef KVO_HAVE_PCRE2
// Shared body of the two PCRE2 replace rows. Compilation, JIT included, happens before the loop,
// as it does for the row it is compared with.
void PcreReplace(benchmark::State& state, bool jit) {
    const ReplaceCase& c = kReplaceCases[state.range(0)];
    const std::vector<uint8_t>& text = Text(kReplaceBytes);
    int err;
    PCRE2_SIZE off;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(c.pattern), PCRE2_ZERO_TERMINATED,
                                     0, &err, &off, nullptr);
    if (jit) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    std::vector<uint8_t> dst(text.size() * 2);
    // PCRE2_NO_JIT keeps the interpreted row on the interpreter.
    uint32_t options = PCRE2_SUBSTITUTE_GLOBAL | (jit ? 0 : PCRE2_NO_JIT);
    size_t out = 0;
    for (auto _ : state) {
        // pcre2_substitute reads the buffer's capacity here and overwrites it with the output
        // length, not counting the terminating zero it adds.
        PCRE2_SIZE dstLen = dst.size();
        pcre2_substitute(code, text.data(), text.size(), 0, options, md, nullptr,
                         reinterpret_cast<PCRE2_SPTR>(c.tmpl), PCRE2_ZERO_TERMINATED, dst.data(),
                         &dstLen);
        out = dstLen;
        benchmark::DoNotOptimize(dst.data());
    }
    state.counters["out"] = double(out);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    pcre2_match_data_free(md);
    pcre2_code_free(code);
}
void BM_Replace_Pcre2(benchmark::State& state) {
    PcreReplace(state, false);
}
void BM_Replace_Pcre2Jit(benchmark::State& state) {
    PcreReplace(state, true);
}
BENCHMARK(BM_Replace_Pcre2)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Replace_Pcre2Jit)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
#endif

// Twenty patterns, most of which do not occur in the text, so that each search reads it
// all: literals, classes, alternations and counted repeats.
const char* const kAbsentPatterns[20] = {
    "zebra",     "quartz[0-9]",     "xylophone",  "(jq|qj)x",     "[0-9]{4}-[0-9]{2}",
    "vvv+w",     "kz[a-z]kz",       "absolutely", "wq(a|e)r",     "[A-Z]{3}[0-9]",
    "jjj",       "qqq|zzz",         "x[0-9]y",    "unbelievably", "foo(bar|baz)",
    "zz[a-c]zz", "\\d\\d\\d\\d\\d", "qwerty",     "mmmm+n",       "hello world"};

// Twenty patterns that begin with literals, most of which occur in the text.
const char* const kLiteralLedPatterns[20] = {
    "Sherlock",      "Holmes said",  "Watson\\w*",  "Baker Street", "Irene|Adler",
    "Mycroft [A-Z]", "London",       "mail\\.\\w+", "https://",     "evening",
    "morning \\w+",  "window",       "letter",      "strange",      "zebra",
    "quartz[0-9]",   "(?i)moriarty", "Lestrade",    "Hudson",       "(?:cab|train) "};

// Set 0: mostly absent patterns; set 1: literal-led ones.
const char* const* SetPatterns(int64_t which) {
    // The rows pass 0 or 1; any other value would also select the literal-led set.
    return which == 0 ? kAbsentPatterns : kLiteralLedPatterns;
}

void BM_Set_Ours(benchmark::State& state) {
    const std::vector<uint8_t>& text = Text(kSetBytes);
    // Sized once and never grown, so the addresses handed to the set below stay valid through the
    // loop.
    std::vector<OurPattern> pats(20);
    int32_t size = 0;
    kvosRegExpMultiGetSize(20, &size);
    std::vector<uint64_t> block((size_t(size) + 7) / 8);
    RegExpSet* set = reinterpret_cast<RegExpSet*>(block.data());
    kvosRegExpMultiInit(set, 20);
    for (int i = 0; i < 20; ++i) {
        // Without "g", unlike the replace rows.
        if (!pats[i].Compile(SetPatterns(state.range(0))[i], "")) {
            // The error text is the pattern itself, which shows which of the twenty failed.
            state.SkipWithError(SetPatterns(state.range(0))[i]);
            return;
        }
        // Ids run from 1 to 20, one above the array index.
        kvosRegExpMultiAdd(pats[i].obj(), i + 1, set);
    }
    std::vector<RegExpMatch> m(20 * 4);
    std::vector<RegExpSetResult> res(20);
    int hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            // Each pattern gets its own four records: pattern 5 writes to m[20] to m[23].
            // numMatches is both this limit and the result, hence the refill on every pass.
            res[i].matches = &m[4 * i];
            res[i].numMatches = 4;
        }
        kvosRegExpMultiFind_8u(text.data(), int32_t(text.size()), res.data(), set);
        hits = 0;
        // Counts patterns with at least one match, not matches, so the figure can be compared with
        // the PCRE2 and RE2 rows.
        for (int i = 0; i < 20; ++i) hits += res[i].numMatches > 0;
        benchmark::DoNotOptimize(res.data());
    }
    state.counters["hits"] = hits;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Set_Ours)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

#ifdef KVO_HAVE_PCRE2
// Runs one search per pattern, each stopping at its first match. The text is counted once per pass
// although up to twenty searches read it, so the rate is that of the whole set.
void PcreSet(benchmark::State& state, bool jit) {
    const std::vector<uint8_t>& text = Text(kSetBytes);
    std::vector<pcre2_code*> codes;
    std::vector<pcre2_match_data*> mds;
    for (int i = 0; i < 20; ++i) {
        const char* p = SetPatterns(state.range(0))[i];
        int err;
        PCRE2_SIZE off;
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p), PCRE2_ZERO_TERMINATED, 0,
                                         &err, &off, nullptr);
        if (jit) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
        codes.push_back(code);
        mds.push_back(pcre2_match_data_create_from_pattern(code, nullptr));
    }
    uint32_t options = jit ? 0 : PCRE2_NO_JIT;
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        // pcre2_match returns a positive number on a match and a negative code otherwise. Zero
        // would mean too few offset pairs, which cannot happen with match data created from the
        // pattern.
        for (size_t i = 0; i < codes.size(); ++i)
            hits +=
                pcre2_match(codes[i], text.data(), text.size(), 0, options, mds[i], nullptr) > 0;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    for (size_t i = 0; i < codes.size(); ++i) {
        pcre2_match_data_free(mds[i]);
        pcre2_code_free(codes[i]);
    }
}
void BM_Set_Pcre2(benchmark::State& state) {
    PcreSet(state, false);
}
void BM_Set_Pcre2Jit(benchmark::State& state) {
    PcreSet(state, true);
}
BENCHMARK(BM_Set_Pcre2)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Set_Pcre2Jit)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
#endif

#ifdef KVO_HAVE_RE2
void BM_Set_Re2Set(benchmark::State& state) {
    const std::vector<uint8_t>& text = Text(kSetBytes);
    RE2::Options opt;
    opt.set_log_errors(false);
    // UNANCHORED lets a pattern match anywhere in the text.
    RE2::Set set(opt, RE2::UNANCHORED);
    for (int i = 0; i < 20; ++i) set.Add(SetPatterns(state.range(0))[i], nullptr);
    // Must come after the last Add and before the first Match.
    set.Compile();
    std::vector<int> which;
    // A view of the bytes, not a copy; the static buffer behind Text() outlives it.
    re2::StringPiece subject(reinterpret_cast<const char*>(text.data()), text.size());
    for (auto _ : state) {
        which.clear();
        set.Match(subject, &which);
        benchmark::DoNotOptimize(which.data());
    }
    // Match lists the index of each pattern that occurs, without positions, so the size after the
    // last pass is the hit count.
    state.counters["hits"] = double(which.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Set_Re2Set)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

// Supplies main(). The BENCHMARK lines above register their rows during static initialization,
// before it runs.
BENCHMARK_MAIN();
