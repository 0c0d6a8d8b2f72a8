// Find-all over text with kvosRegExpFind_8u beside PCRE2 (interpreter and JIT) and RE2:
// literals (plain, caseless by option and by "(?i)", behind a leading group), alternations
// of literals (whole or in a group before more pattern; 5 and 30 words, exact and caseless;
// a list of thousands of words), an e-mail, a URI and an IPv4 pattern, \w+\s+Holmes and
// \p{L}+. Text from RegexBenchText (KVO_BENCH_CORPUS names a file; the generated default
// holds matches for every row); every row reports its match count.
#include <benchmark/benchmark.h>

#include <string>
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

struct PatternCase {
    const char* name;
    std::string pattern;
    bool caseless;
};

// Thirty words of the generated text and of English prose.
const char* const kThirty =
    "Sherlock|Holmes|Watson|Irene|Adler|Mycroft|Lestrade|Hudson|Moriarty|London|Baker|"
    "Street|morning|evening|letter|window|strange|nothing|little|looking|train|room|door|"
    "case|said|upon|thing|being|cab|END";

// A few thousand distinct words of the text, every other one, as one alternation.
std::string WordList(const std::vector<uint8_t>& text, size_t most) {
    std::vector<std::string> words;
    std::string seen = "|", w;
    for (size_t i = 0; i <= text.size() && words.size() < most * 2; ++i) {
        const uint8_t c = i < text.size() ? text[i] : ' ';
        if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') {
            w += char(c);
            continue;
        }
        if (w.size() >= 4 && seen.find("|" + w + "|") == std::string::npos) {
            seen += w + "|";
            words.push_back(w);
        }
        w.clear();
    }
    std::string out;
    for (size_t k = 0; k < words.size(); k += 2) out += (out.empty() ? "" : "|") + words[k];
    // Made-up words as well, so that the generated text's small vocabulary still gives a
    // list of thousands.
    for (size_t k = out.size() / 8; k < most; ++k)
        out += "|zq" + std::to_string(k * 7919 % 100000) + "x";
    return out;
}

const std::vector<uint8_t>& Text() {
    static const std::vector<uint8_t> text = RegexBenchText(4 << 20);
    return text;
}

std::vector<PatternCase> Cases() {
    return {
        {"literal", "Holmes", false},
        {"caseless", "holmes", true},
        {"option_i", "sherlock holmes", true},
        {"inline_i", "(?i)sherlock holmes", false},
        {"plain_literal", "Sherlock Holmes", false},
        {"group_literal", "(?:Sherlock) Holmes", false},
        {"alternation_tail", "Sherlock Holmes|Mycroft Holmes", false},
        {"group_alternation", "(?:Sherlock|Mycroft) Holmes", false},
        {"alt5", "Sherlock|Holmes|Watson|Irene|Adler", false},
        {"alt5_caseless", "sherlock|holmes|watson|irene|adler", true},
        {"alt30", kThirty, false},
        {"alt30_caseless", kThirty, true},
        {"wordlist", WordList(Text(), 3000), false},
        {"email", "[\\w\\.+-]+@[\\w\\.-]+\\.[\\w\\.-]+", false},
        {"uri", "[\\w]+://[^/\\s?#]+[^\\s?#]+(?:\\?[^\\s#]*)?(?:#[^\\s]*)?", false},
        {"ipv4",
         "(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?"
         ")",
         false},
        {"word_holmes", "\\w+\\s+Holmes", false},
        {"letters", "\\p{L}+", false},
    };
}

int64_t CountOurs(RegExpPattern* p, const uint8_t* s, int32_t len, std::vector<RegExpMatch>& m) {
    int64_t total = 0;
    const uint8_t* pos = s;
    for (;;) {
        int32_t n = int32_t(m.size());
        int32_t left = int32_t(s + len - pos);
        if (kvosRegExpFind_8u(pos, left, p, m.data(), &n) < 0 || n == 0) break;
        total += n;
        if (n < int32_t(m.size())) break;
        const RegExpMatch& last = m[size_t(n) - 1];
        pos = last.start + (last.length > 0 ? last.length : 1);
        if (pos >= s + len) break;
    }
    return total;
}

void BM_Ours(benchmark::State& state, PatternCase c) {
    const std::vector<uint8_t>& text = Text();
    std::string opts = c.caseless ? "gi" : "g";
    int32_t size = 0;
    kvosRegExpGetSize(c.pattern.c_str(), &size);
    std::vector<uint64_t> mem(size_t(size) / 8 + 1);
    RegExpPattern* p = reinterpret_cast<RegExpPattern*>(mem.data());
    int32_t err = 0;
    if (kvosRegExpInit(c.pattern.c_str(), opts.c_str(), p, &err) != StatusOk) {
        state.SkipWithError("compile failed");
        return;
    }
    std::vector<RegExpMatch> m(65536);
    int64_t count = 0;
    for (auto _ : state) {
        count = CountOurs(p, text.data(), int32_t(text.size()), m);
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = double(count);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

#if defined(KVO_HAVE_PCRE2)
void BM_Pcre2(benchmark::State& state, PatternCase c, bool jit) {
    const std::vector<uint8_t>& text = Text();
    int err = 0;
    PCRE2_SIZE off = 0;
    uint32_t flags = PCRE2_UTF | (c.caseless ? PCRE2_CASELESS : 0);
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(c.pattern.c_str()),
                                     PCRE2_ZERO_TERMINATED, flags, &err, &off, nullptr);
    if (!code) {
        state.SkipWithError("compile failed");
        return;
    }
    if (jit && pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) != 0) {
        pcre2_code_free(code);
        state.SkipWithError("no JIT");
        return;
    }
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    int64_t count = 0;
    for (auto _ : state) {
        count = 0;
        PCRE2_SIZE start = 0;
        while (start <= text.size()) {
            // The text is checked once (first call); later calls skip the UTF check.
            uint32_t mo = start == 0 ? 0 : PCRE2_NO_UTF_CHECK;
            int rc = jit ? pcre2_jit_match(code, text.data(), text.size(), start, mo, md, nullptr)
                         : pcre2_match(code, text.data(), text.size(), start, mo, md, nullptr);
            if (rc < 0) break;
            PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
            ++count;
            start = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
        }
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = double(count);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    pcre2_match_data_free(md);
    pcre2_code_free(code);
}
#endif

#if defined(KVO_HAVE_RE2)
void BM_Re2(benchmark::State& state, PatternCase c) {
    const std::vector<uint8_t>& text = Text();
    RE2::Options o;
    o.set_case_sensitive(!c.caseless);
    o.set_log_errors(false);
    o.set_max_mem(int64_t(256) << 20);  // room for the word list
    RE2 re(c.pattern, o);
    if (!re.ok()) {
        state.SkipWithError("compile failed");
        return;
    }
    int64_t count = 0;
    for (auto _ : state) {
        count = 0;
        re2::StringPiece in(reinterpret_cast<const char*>(text.data()), text.size());
        re2::StringPiece m;
        size_t start = 0;
        while (start <= in.size() && re.Match(in, start, in.size(), RE2::UNANCHORED, &m, 1)) {
            ++count;
            size_t end = size_t(m.data() - in.data()) + m.size();
            start = m.empty() ? end + 1 : end;
        }
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = double(count);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
#endif

int Register() {
    for (const PatternCase& c : Cases()) {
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
