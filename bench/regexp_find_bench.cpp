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
#include "regexp_find_all.h"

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

void BM_Ours(benchmark::State& state, PatternCase c) {
    RunOursFindAll(state, c.pattern.c_str(), c.caseless ? "gi" : "g", Text());
}

#if defined(KVO_HAVE_PCRE2)
void BM_Pcre2(benchmark::State& state, PatternCase c, bool jit) {
    RunPcre2FindAll(state, c.pattern.c_str(), PCRE2_UTF | (c.caseless ? PCRE2_CASELESS : 0), jit,
                    Text());
}
#endif

#if defined(KVO_HAVE_RE2)
void BM_Re2(benchmark::State& state, PatternCase c) {
    RunRe2FindAll(state, c.pattern.c_str(), c.caseless, Text());
}
#endif

int Register() {
    for (const PatternCase& c : Cases()) {
        RegisterRow("ours", c.name, BM_Ours, c);
#if defined(KVO_HAVE_PCRE2)
        RegisterRow("pcre2", c.name, BM_Pcre2, c, false);
        RegisterRow("pcre2jit", c.name, BM_Pcre2, c, true);
#endif
#if defined(KVO_HAVE_RE2)
        RegisterRow("re2", c.name, BM_Re2, c);
#endif
    }
    return 0;
}
const int kRegistered = Register();

}  // namespace

BENCHMARK_MAIN();
