// Find-all runs shared by the regex benchmarks: ours through kvosRegExpFind_8u with a
// large record array (re-called after a full array), PCRE2 (interpreter or JIT) and RE2,
// each counting its non-overlapping matches over the text and reporting the count.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kvochw7.h"

#if defined(KVO_HAVE_PCRE2)
#ifndef PCRE2_CODE_UNIT_WIDTH
// Defined here unless the including file already did so, and ahead of pcre2.h, which needs it to
// select the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>
#endif
#if defined(KVO_HAVE_RE2)
#include <re2/re2.h>
#endif

// Registers the row "<engine>/<name>", timed in milliseconds.
template <typename Fn, typename... Args>
void RegisterRow(const char* engine, const char* name, Fn fn, Args... args) {
    // The arguments are stored with the row and passed to fn after the state on each run; the
    // temporary name lasts until the end of the statement.
    benchmark::RegisterBenchmark((std::string(engine) + "/" + name).c_str(), fn, args...)
        ->Unit(benchmark::kMillisecond);
}

// Counts matches in batches of m.size() records, so m must not be empty. With 65,536 records and
// 150,000 matches, three calls return 65,536, 65,536 and 18,928.
inline int64_t CountOurs(RegExpPattern* p, const uint8_t* s, int32_t len,
                         std::vector<RegExpMatch>& m) {
    int64_t total = 0;
    const uint8_t* pos = s;
    for (;;) {
        // n carries the capacity into the call and the number of matches out, so it is set anew
        // each time.
        int32_t n = int32_t(m.size());
        int32_t left = int32_t(s + len - pos);
        // An error ends the count just as a search without matches does; what was counted before
        // is still returned.
        if (kvosRegExpFind_8u(pos, left, p, m.data(), &n) < 0 || n == 0) break;
        total += n;
        // An array that was not filled means that the search reached the end of the text.
        if (n < int32_t(m.size())) break;
        const RegExpMatch& last = m[size_t(n) - 1];
        // Resume behind the last match. An empty match moves on by one byte, or the next call
        // could find it again: at offset 10, length 3 leads to 13 and length 0 to 11.
        pos = last.start + (last.length > 0 ? last.length : 1);
        if (pos >= s + len) break;
    }
    return total;
}

inline void RunOursFindAll(benchmark::State& state, const char* pattern, const char* options,
                           const std::vector<uint8_t>& text) {
    int32_t size = 0;
    kvosRegExpGetSize(pattern, &size);
    std::vector<uint64_t> mem(size_t(size) / 8 + 1);
    RegExpPattern* p = reinterpret_cast<RegExpPattern*>(mem.data());
    int32_t err = 0;
    if (kvosRegExpInit(pattern, options, p, &err) != StatusOk) {
        state.SkipWithError("compile failed");
        return;
    }
    // Allocated once outside the timed loop and reused by every call.
    std::vector<RegExpMatch> m(65536);
    int64_t count = 0;
    for (auto _ : state) {
        count = CountOurs(p, text.data(), int32_t(text.size()), m);
        benchmark::DoNotOptimize(count);
    }
    // The count of the last iteration, since each one counts the text from the start.
    state.counters["matches"] = double(count);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

#if defined(KVO_HAVE_PCRE2)
inline void RunPcre2FindAll(benchmark::State& state, const char* pattern, uint32_t flags, bool jit,
                            const std::vector<uint8_t>& text) {
    int err = 0;
    PCRE2_SIZE off = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                                     flags, &err, &off, nullptr);
    if (!code) {
        state.SkipWithError("compile failed");
        return;
    }
    if (jit && pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) != 0) {
        // This return skips the release at the end of the function, so the code is freed here.
        pcre2_code_free(code);
        state.SkipWithError("no JIT");
        return;
    }
    // Sized for the pattern's groups and shared by all searches; it is released after the loop
    // together with the code.
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    int64_t count = 0;
    for (auto _ : state) {
        count = 0;
        PCRE2_SIZE start = 0;
        // start may equal the text size, so an empty match at the very end counts too: x* over
        // "ab" matches at 0, 1 and 2, and start 3 ends the loop.
        while (start <= text.size()) {
            // The text is checked once (first call); later calls skip the UTF check.
            uint32_t mo = start == 0 ? 0 : PCRE2_NO_UTF_CHECK;
            int rc = jit ? pcre2_jit_match(code, text.data(), text.size(), start, mo, md, nullptr)
                         : pcre2_match(code, text.data(), text.size(), start, mo, md, nullptr);
            // Negative results cover both no match and errors; either ends this pass.
            if (rc < 0) break;
            PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
            ++count;
            // Offsets are relative to the whole text, not to start. After an empty match the
            // search moves one byte on, or it would not advance.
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
inline void RunRe2FindAll(benchmark::State& state, const char* pattern, bool caseless,
                          const std::vector<uint8_t>& text) {
    RE2::Options o;
    o.set_case_sensitive(!caseless);
    o.set_log_errors(false);
    o.set_max_mem(int64_t(256) << 20);  // room for word lists of thousands
    RE2 re(pattern, o);
    if (!re.ok()) {
        state.SkipWithError("compile failed");
        return;
    }
    int64_t count = 0;
    // RE2 is built before the loop, so compiling is not timed, although states its automaton
    // creates lazily during the first searches are.
    for (auto _ : state) {
        count = 0;
        re2::StringPiece in(reinterpret_cast<const char*>(text.data()), text.size());
        re2::StringPiece m;
        size_t start = 0;
        while (start <= in.size() && re.Match(in, start, in.size(), RE2::UNANCHORED, &m, 1)) {
            ++count;
            // m points into the searched text, so the pointer difference is the match's offset
            // from the beginning of the text.
            size_t end = size_t(m.data() - in.data()) + m.size();
            // An empty match steps one byte further; at the end of the text this makes start
            // exceed in.size() and stops the loop.
            start = m.empty() ? end + 1 : end;
        }
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = double(count);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
#endif
