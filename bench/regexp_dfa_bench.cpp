// Find-all with patterns that have no literal to filter on, where the lazy automaton
// decides where attempts are made: a dotted quad and a date over digit-rich text, \p{L}+
// and \w+ over Russian text, a bounded letter run over English text, nested repetitions
// over long runs without a match, and a set of 20 patterns. Beside PCRE2 (interpreter and
// JIT), RE2 (RE2::Set for the set) and Hyperscan where installed. Every row reports its
// match count (Hyperscan counts every end it reports, so its counts differ).
// KVO_BENCH_RU and KVO_BENCH_EN name text files; generated text is used otherwise.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "bench_util.h"
#include "kvochw7.h"
#include "regexp_find_all.h"

#if defined(KVO_HAVE_RE2)
#include <re2/set.h>
#endif
#if defined(KVO_HAVE_HYPERSCAN)
#include <hs/hs.h>
#endif

namespace {

// The values also index the static array in Text, whose four slots must grow with this list.
enum TextKind { TextDigits, TextRussian, TextEnglish, TextRuns };

struct PatternCase {
    const char* name;
    const char* pattern;
    TextKind text;
};

const char* const kQuad =
    "(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)";

const PatternCase kCases[] = {
    {"dotted_quad", kQuad, TextDigits},
    {"date", "[0-9]{4}-[0-9]{2}-[0-9]{2}", TextDigits},
    {"letters_ru", "\\p{L}+", TextRussian},
    {"word_ru", "\\w+", TextRussian},
    {"bounded_letters", "[A-Za-z]{8,13}", TextEnglish},
    {"nested_runs", "(a+)+$", TextRuns},
};

// Returns up to bytes bytes of the file, repeating it when it is shorter. A null path (an unset
// variable), a file that does not open or an empty one gives an empty vector, which makes Text
// generate its input.
std::vector<uint8_t> ReadFile(const char* path, size_t bytes) {
    std::vector<uint8_t> out;
    FILE* f = path ? fopen(path, "rb") : nullptr;
    if (!f) return out;
    std::vector<uint8_t> buf(1 << 16);
    size_t n;
    // Whole chunks of up to 64 KiB are appended, so out can end up longer than asked; the resize
    // below cuts it.
    while (out.size() < bytes && (n = fread(buf.data(), 1, buf.size(), f)) > 0)
        out.insert(out.end(), buf.begin(), buf.begin() + long(n));
    fclose(f);
    // Leaves before the repetition below, which would otherwise divide by a length of zero.
    if (out.empty()) return out;
    // Taken before out grows, so that the index keeps wrapping within the bytes read from the
    // file.
    const size_t have = out.size();
    while (out.size() < bytes) out.push_back(out[out.size() % have]);
    out.resize(bytes);
    // Cut back to a character boundary.
    while (!out.empty() && (out.back() & 0xC0) == 0x80) out.pop_back();
    // With the continuation bytes gone, the lead byte they belonged to goes too. A final
    // multi-byte character is therefore dropped even when it was complete, while a final ASCII
    // byte stays; the result can be a few bytes shorter than asked.
    if (!out.empty() && out.back() >= 0xC0) out.pop_back();
    return out;
}

// Builds log-like lines from a fixed nonzero seed. The first number of a quad reaches 299 and the
// last 999, so some exceed what the quad pattern accepts; dates lie in 1990 to 2029 with days up
// to 28.
std::vector<uint8_t> MakeDigits(size_t bytes) {
    std::vector<uint8_t> out;
    uint64_t x = 88172645463325252ull;
    auto next = [&]() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    char line[160];
    while (out.size() < bytes) {
        int n = snprintf(
            line, sizeof line, "%llu.%llu.%llu.%llu id=%llu t=%04llu-%02llu-%02llu v%llu.%llu\n",
            (unsigned long long)(next() % 300), (unsigned long long)(next() % 256),
            (unsigned long long)(next() % 256), (unsigned long long)(next() % 1000),
            (unsigned long long)(next() % 10000000), (unsigned long long)(1990 + next() % 40),
            (unsigned long long)(1 + next() % 12), (unsigned long long)(1 + next() % 28),
            (unsigned long long)(next() % 10), (unsigned long long)(next() % 100));
        out.insert(out.end(), line, line + n);
    }
    // The lines are pure ASCII, so cutting at any byte splits no character.
    out.resize(bytes);
    return out;
}

// Random words, each followed by one separator. bytes must be positive, because the trimming at
// the end reads the last byte without checking for an empty vector.
std::vector<uint8_t> MakeRussian(size_t bytes) {
    static const char* const kWords[] = {"привет", "мир",    "слово", "текст", "быстро",
                                         "поиск",  "строка", "дом",   "вода",  "небо"};
    std::vector<uint8_t> out;
    uint32_t x = 12345;
    while (out.size() < bytes) {
        // A linear congruential step that relies on unsigned wrap-around. The word is chosen from
        // the upper 16 bits, because the low bits of such a generator repeat after short periods.
        x = x * 1103515245u + 12345u;
        const char* w = kWords[(x >> 16) % 10];
        out.insert(out.end(), w, w + strlen(w));
        // About one separator in nine is a comma; either kind ends a run of letters, so
        // neighbouring words stay separate matches.
        out.push_back((x >> 8) % 9 == 0 ? ',' : ' ');
    }
    out.resize(bytes);
    while ((out.back() & 0xC0) == 0x80) out.pop_back();
    if (out.back() >= 0xC0) out.pop_back();
    return out;
}

// Each text is built on the first request and kept for the rest of the process, so all engines
// search the same bytes. The returned reference stays valid, as the array has a fixed size.
const std::vector<uint8_t>& Text(TextKind kind) {
    static std::vector<uint8_t> texts[4];
    std::vector<uint8_t>& t = texts[kind];
    // A filled slot marks a text already built. In a benchmark the first call comes before the
    // timed loop, so building is not measured.
    if (!t.empty()) return t;
    // 4 MiB, which fits the 32-bit lengths the searches take.
    const size_t size = 4 << 20;
    switch (kind) {
        case TextDigits:
            t = MakeDigits(size);
            break;
        case TextRussian:
            t = ReadFile(getenv("KVO_BENCH_RU"), size);
            if (t.empty()) t = MakeRussian(size);
            break;
        case TextEnglish:
            t = ReadFile(getenv("KVO_BENCH_EN"), size);
            if (t.empty()) t = BenchText(size);
            break;
        case TextRuns: {
            // Runs of 30 "a" that end in "b": no match, and exponential for a backtracker
            // at every start.
            while (t.size() < (64u << 10)) {
                // Each pass adds 32 bytes, so 2,048 passes give exactly 64 KiB, far less than the
                // other texts, to keep the slow engines' rows finite in practice.
                t.insert(t.end(), 30, 'a');
                t.push_back('b');
                t.push_back(' ');
            }
            break;
        }
    }
    return t;
}

void BM_Ours(benchmark::State& state, PatternCase c) {
    RunOursFindAll(state, c.pattern, "g", Text(c.text));
}

#if defined(KVO_HAVE_PCRE2)
void BM_Pcre2(benchmark::State& state, PatternCase c, bool jit) {
    RunPcre2FindAll(state, c.pattern, PCRE2_UTF, jit, Text(c.text));
}
#endif

#if defined(KVO_HAVE_RE2)
void BM_Re2(benchmark::State& state, PatternCase c) {
    RunRe2FindAll(state, c.pattern, false, Text(c.text));
}
#endif

#if defined(KVO_HAVE_HYPERSCAN)
// Called by hs_scan for each reported match, with ctx pointing at the caller's counter. Returning
// zero lets the scan go on; any other value would stop it.
int CountEvent(unsigned, unsigned long long, unsigned long long, unsigned, void* ctx) {
    ++*static_cast<int64_t*>(ctx);
    return 0;
}

void BM_Hyperscan(benchmark::State& state, PatternCase c) {
    const std::vector<uint8_t>& text = Text(c.text);
    hs_database_t* db = nullptr;
    hs_compile_error_t* cerr = nullptr;
    // Every end offset is an event of its own: \p{L}+ over a word of three letters reports three,
    // where the other engines count one match.
    if (hs_compile(c.pattern, HS_FLAG_UTF8 | HS_FLAG_SOM_LEFTMOST, HS_MODE_BLOCK, nullptr, &db,
                   &cerr) != HS_SUCCESS) {
        // The error object belongs to the caller after a failed compile and has to be released
        // before the row is skipped.
        hs_free_compile_error(cerr);
        state.SkipWithError("compile failed");
        return;
    }
    hs_scratch_t* scratch = nullptr;
    // One scratch space serves all scans here, which works because they run one after another.
    hs_alloc_scratch(db, &scratch);
    int64_t count = 0;
    for (auto _ : state) {
        // Reset for each scan, so the counter reported below belongs to a single pass and not to
        // the sum of the iterations.
        count = 0;
        hs_scan(db, reinterpret_cast<const char*>(text.data()), unsigned(text.size()), 0, scratch,
                CountEvent, &count);
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = double(count);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    hs_free_scratch(scratch);
    hs_free_database(db);
}
#endif

// Twenty patterns without a common literal; each entry reports whether it matches.
const char* const kSetPatterns[] = {"[0-9]{4}-[0-9]{2}-[0-9]{2}",
                                    "[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+",
                                    "id=[0-9]{8}",
                                    "v[0-9]\\.[0-9]{3}",
                                    "[a-z]+@[a-z]+\\.com",
                                    "t=19[0-9]{2}-13",
                                    "[A-Z]{3}[0-9]{3}",
                                    "0x[0-9a-f]{6}",
                                    "[0-9]{3}-[0-9]{4}",
                                    "\\$[0-9]+\\.[0-9]{2}",
                                    "#[0-9]{7}",
                                    "[0-9]+%",
                                    "port [0-9]+",
                                    "[0-9]{2}:[0-9]{2}:[0-9]{2}",
                                    "999\\.[0-9]+",
                                    "id=0{3}[0-9]+",
                                    "v9\\.9[0-9]",
                                    "t=20[3-9][0-9]",
                                    "[0-9]{12}",
                                    "2[5-9][0-9]\\.[0-9]+"};
// Must equal the number of entries in kSetPatterns: BM_OursSet indexes the array up to this value,
// while BM_Re2Set walks the array itself.
constexpr int32_t kSetSize = 20;

void BM_OursSet(benchmark::State& state) {
    const std::vector<uint8_t>& text = Text(TextDigits);
    // One block per pattern. The outer vector gets its full size at once and lives as long as the
    // function, so compiled patterns do not move while the set is in use.
    std::vector<std::vector<uint64_t>> mems(kSetSize);
    int32_t setSize = 0;
    kvosRegExpMultiGetSize(kSetSize, &setSize);
    // Dividing and adding one covers any remainder: 20 bytes take three 64-bit words, and a size
    // of zero still gives one.
    std::vector<uint64_t> setMem(size_t(setSize) / 8 + 1);
    RegExpSet* set = reinterpret_cast<RegExpSet*>(setMem.data());
    kvosRegExpMultiInit(set, kSetSize);
    for (int32_t k = 0; k < kSetSize; ++k) {
        int32_t size = 0;
        kvosRegExpGetSize(kSetPatterns[k], &size);
        mems[size_t(k)].assign(size_t(size) / 8 + 1, 0);
        RegExpPattern* p = reinterpret_cast<RegExpPattern*>(mems[size_t(k)].data());
        int32_t err = 0;
        if (kvosRegExpInit(kSetPatterns[k], "", p, &err) != StatusOk) {
            state.SkipWithError("compile failed");
            return;
        }
        // Patterns are added under the ids 1 to 20, not from zero.
        kvosRegExpMultiAdd(p, k + 1, set);
    }
    std::vector<RegExpSetResult> results(kSetSize);
    std::vector<RegExpMatch> m(static_cast<size_t>(kSetSize));
    int64_t count = 0;
    for (auto _ : state) {
        // numMatches goes in as the room for matches and is read back as the number found, so it
        // has to be restored to 1 before every search. One record each is enough, since the row
        // asks only whether a pattern matches.
        for (int32_t k = 0; k < kSetSize; ++k) {
            results[size_t(k)].numMatches = 1;
            results[size_t(k)].matches = &m[size_t(k)];
        }
        kvosRegExpMultiFind_8u(text.data(), int32_t(text.size()), results.data(), set);
        count = 0;
        // Adds one per pattern that matched, so the count is at most 20 however often a pattern
        // occurs.
        for (const RegExpSetResult& r : results) count += r.numMatches > 0;
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = double(count);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

#if defined(KVO_HAVE_RE2)
void BM_Re2Set(benchmark::State& state) {
    const std::vector<uint8_t>& text = Text(TextDigits);
    RE2::Options o;
    o.set_log_errors(false);
    RE2::Set set(o, RE2::UNANCHORED);
    for (const char* p : kSetPatterns) set.Add(p, nullptr);
    // RE2::Set needs all patterns added before Compile, and Compile before the first Match.
    if (!set.Compile()) {
        state.SkipWithError("compile failed");
        return;
    }
    std::vector<int> hits;
    int64_t count = 0;
    for (auto _ : state) {
        hits.clear();
        set.Match(re2::StringPiece(reinterpret_cast<const char*>(text.data()), text.size()), &hits);
        // hits holds the index of each pattern that matched, so its size is comparable with the
        // count of BM_OursSet.
        count = int64_t(hits.size());
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = double(count);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
#endif

// Runs while kRegistered is initialized, before main starts the benchmarks; the return value
// exists just to give that constant an initializer.
int Register() {
    for (const PatternCase& c : kCases) {
        RegisterRow("ours", c.name, BM_Ours, c);
#if defined(KVO_HAVE_PCRE2)
        // The final argument chooses the matcher: false for the interpreter, true for JIT code.
        RegisterRow("pcre2", c.name, BM_Pcre2, c, false);
        RegisterRow("pcre2jit", c.name, BM_Pcre2, c, true);
#endif
#if defined(KVO_HAVE_RE2)
        RegisterRow("re2", c.name, BM_Re2, c);
#endif
#if defined(KVO_HAVE_HYPERSCAN)
        RegisterRow("hyperscan", c.name, BM_Hyperscan, c);
#endif
    }
    benchmark::RegisterBenchmark("ours/set20", BM_OursSet)->Unit(benchmark::kMillisecond);
#if defined(KVO_HAVE_RE2)
    benchmark::RegisterBenchmark("re2/set20", BM_Re2Set)->Unit(benchmark::kMillisecond);
#endif
    return 0;
}
const int kRegistered = Register();

}  // namespace

BENCHMARK_MAIN();
