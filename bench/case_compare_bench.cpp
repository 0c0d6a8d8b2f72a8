// Case conversion and comparison beside the routines a user would otherwise call:
// memcmp, strncasecmp, a toupper loop, and the ICU case functions when ICU is present
// (ICU maps and folds with the full, context-free Unicode rules, more work per unit than
// the simple one-to-one table here). Sizes are in bytes (UTF-16 strings: half as many units).
#include <benchmark/benchmark.h>
#include <ctype.h>
#include <string.h>
#include <strings.h>

#include <cstdint>
#include <vector>

#include "bench_util.h"
#include "kvochw7.h"

#ifdef KVO_HAVE_ICU
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#endif

namespace {

// Text with every fourth letter in capitals.
std::vector<uint8_t> MixedText(size_t bytes) {
    // BenchText runs with its default seed, so each call for the same size gives the same bytes
    // and rows that share a size work on the same text.
    std::vector<uint8_t> t = BenchText(bytes);
    // The step is over byte positions 0, 4, 8 and so on, and a space or newline at such a position
    // stays as it is. Subtracting 32 turns 'a' (97) into 'A' (65).
    for (size_t i = 0; i < t.size(); i += 4)
        if (t[i] >= 'a' && t[i] <= 'z') t[i] = uint8_t(t[i] - 32);
    return t;
}

// Makes bytes / 2 units, so the UTF-16 buffer fills the byte count the row names: 16 bytes give 8
// units, of which only index 5 is replaced. An odd unit becomes a Greek capital from 0x0391 to
// 0x03A1, just short of the unassigned 0x03A2, and an even one a small Cyrillic letter from 0x0430
// to 0x044F. For example 'a' is 97, odd, and 97 % 17 is 12, which gives 0x039D.
std::vector<uint16_t> MixedUnits(size_t bytes) {
    std::vector<uint8_t> t = MixedText(bytes / 2);
    std::vector<uint16_t> u(t.begin(), t.end());
    // Some Greek and Cyrillic as well, so the table sees more than ASCII.
    for (size_t i = 5; i < u.size(); i += 7)
        u[i] = uint16_t(u[i] % 2 ? 0x0391 + u[i] % 17 : 0x0430 + u[i] % 32);
    return u;
}

// Relies on the first argument being a byte count in every row, the UTF-16 ones included. A
// comparison counts the length of one string, not the sum of both.
void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// ---- Exact comparison: equal strings, so the whole length is compared ----

void BM_kvosCompare_8u(benchmark::State& state) {
    // b is a copy with storage of its own, so equality has to be found from the contents and not
    // from equal pointers.
    std::vector<uint8_t> a = BenchText(size_t(state.range(0))), b = a;
    int32_t r;
    for (auto _ : state) {
        kvosCompare_8u(a.data(), b.data(), int32_t(a.size()), &r);
        benchmark::DoNotOptimize(r);
    }
    SetBytes(state);
}

void BM_kvosEqual_8u(benchmark::State& state) {
    std::vector<uint8_t> a = BenchText(size_t(state.range(0))), b = a;
    int32_t r;
    for (auto _ : state) {
        kvosEqual_8u(a.data(), b.data(), int32_t(a.size()), &r);
        benchmark::DoNotOptimize(r);
    }
    SetBytes(state);
}

void BM_memcmp(benchmark::State& state) {
    std::vector<uint8_t> a = BenchText(size_t(state.range(0))), b = a;
    for (auto _ : state) {
        // Compilers know memcmp as a builtin without side effects, and its inputs never change
        // here. Handing out both pointers makes the compiler assume the bytes may have changed, so
        // the call cannot be moved out of the loop or its result reused.
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
        int r = memcmp(a.data(), b.data(), a.size());
        benchmark::DoNotOptimize(r);
    }
    SetBytes(state);
}

// ---- Latin caseless comparison: the two strings differ in case everywhere ----

void BM_kvosCompareIgnoreCaseLatin_8u(benchmark::State& state) {
    std::vector<uint8_t> a = BenchText(size_t(state.range(0))), b = a;
    // In the default C locale toupper changes only a to z, so spaces and newlines stay equal in
    // both strings. The unsigned element type keeps its argument within the 0 to 255 that toupper
    // requires.
    for (uint8_t& c : b) c = uint8_t(toupper(c));
    int32_t r;
    for (auto _ : state) {
        kvosCompareIgnoreCaseLatin_8u(a.data(), b.data(), int32_t(a.size()), &r);
        benchmark::DoNotOptimize(r);
    }
    SetBytes(state);
}

void BM_strncasecmp(benchmark::State& state) {
    std::vector<uint8_t> a = BenchText(size_t(state.range(0))), b = a;
    for (uint8_t& c : b) c = uint8_t(toupper(c));
    for (auto _ : state) {
        benchmark::DoNotOptimize(a.data());
        // The vectors hold no terminating zero, so the count is what bounds the read. Generated
        // text contains no zero byte, at which strncasecmp would stop early, so the full length is
        // compared.
        int r = strncasecmp(reinterpret_cast<const char*>(a.data()),
                            reinterpret_cast<const char*>(b.data()), a.size());
        benchmark::DoNotOptimize(r);
    }
    SetBytes(state);
}

// The same with strings that agree raw (only the raw test runs here; the C library
// routine folds every byte regardless).
void BM_kvosCompareIgnoreCaseLatin_8u_sameCase(benchmark::State& state) {
    std::vector<uint8_t> a = MixedText(size_t(state.range(0))), b = a;
    int32_t r;
    for (auto _ : state) {
        kvosCompareIgnoreCaseLatin_8u(a.data(), b.data(), int32_t(a.size()), &r);
        benchmark::DoNotOptimize(r);
    }
    SetBytes(state);
}

void BM_strncasecmp_sameCase(benchmark::State& state) {
    std::vector<uint8_t> a = MixedText(size_t(state.range(0))), b = a;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a.data());
        int r = strncasecmp(reinterpret_cast<const char*>(a.data()),
                            reinterpret_cast<const char*>(b.data()), a.size());
        benchmark::DoNotOptimize(r);
    }
    SetBytes(state);
}

// ---- Latin uppercase ----

void BM_kvosUppercaseLatin_8u(benchmark::State& state) {
    // The output goes to a second buffer, allocated before timing starts. The source keeps its
    // mixed case, so each iteration converts the same input and not text that is already in
    // capitals.
    std::vector<uint8_t> a = MixedText(size_t(state.range(0))), d(a.size());
    for (auto _ : state) {
        kvosUppercaseLatin_8u(a.data(), d.data(), int32_t(a.size()));
        // Handing out the pointer and then clobbering memory makes the compiler treat the output
        // as read, so the stores cannot be dropped.
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}

void BM_toupper_loop(benchmark::State& state) {
    std::vector<uint8_t> a = MixedText(size_t(state.range(0))), d(a.size());
    for (auto _ : state) {
        // Byte stores may alias anything, the vector objects included. Local pointers and a length
        // read once spare the loop from reloading them after each store.
        const uint8_t* s = a.data();
        uint8_t* o = d.data();
        for (size_t i = 0, n = a.size(); i < n; ++i) o[i] = uint8_t(toupper(s[i]));
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}

// ---- Unicode lowercase and caseless comparison ----

void BM_kvosLowercase_16u(benchmark::State& state) {
    // The size passed on below is a count of units, half the byte count that SetBytes reports.
    std::vector<uint16_t> a = MixedUnits(size_t(state.range(0))), d(a.size());
    for (auto _ : state) {
        kvosLowercase_16u(a.data(), d.data(), int32_t(a.size()));
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}

void BM_kvosCompareIgnoreCase_16u(benchmark::State& state) {
    std::vector<uint16_t> a = MixedUnits(size_t(state.range(0))), b(a.size());
    // The uppercase copy is made once, before timing. It differs from a wherever a unit had a
    // capital form to change to, so the comparison has to fold and cannot settle for equal raw
    // units.
    kvosUppercase_16u(a.data(), b.data(), int32_t(a.size()));
    int32_t r;
    for (auto _ : state) {
        kvosCompareIgnoreCase_16u(a.data(), b.data(), int32_t(a.size()), &r);
        benchmark::DoNotOptimize(r);
    }
    SetBytes(state);
}

#ifdef KVO_HAVE_ICU
void BM_icu_u_strToLower(benchmark::State& state) {
    // d serves only to size the output: 16 spare units leave room for a terminating zero and for
    // lowercase forms longer than their source.
    std::vector<uint16_t> a = MixedUnits(size_t(state.range(0))), d(a.size() + 16);
    // The units are copied into UChar vectors because UChar need not be the same type as uint16_t,
    // and a cast between the pointers would then be needed.
    std::vector<UChar> s(a.begin(), a.end());
    std::vector<UChar> o(d.size());
    for (auto _ : state) {
        // ICU functions return at once when handed a code that already reports a failure, so the
        // code starts afresh in each iteration.
        UErrorCode err = U_ZERO_ERROR;
        int32_t n =
            u_strToLower(o.data(), int32_t(o.size()), s.data(), int32_t(s.size()), "", &err);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}

void BM_icu_u_strCaseCompare(benchmark::State& state) {
    std::vector<uint16_t> a = MixedUnits(size_t(state.range(0))), b(a.size());
    kvosUppercase_16u(a.data(), b.data(), int32_t(a.size()));
    std::vector<UChar> s(a.begin(), a.end()), t(b.begin(), b.end());
    for (auto _ : state) {
        UErrorCode err = U_ZERO_ERROR;
        int32_t r = u_strCaseCompare(s.data(), int32_t(s.size()), t.data(), int32_t(t.size()),
                                     U_FOLD_CASE_DEFAULT, &err);
        benchmark::DoNotOptimize(r);
    }
    SetBytes(state);
}
#endif

// The chain starts without an arrow because each use below writes one in front of it. The values
// are bytes, so the 16-bit rows run from 8 to 524288 units.
#define KVO_SIZES Arg(16)->Arg(256)->Arg(4096)->Arg(1 << 20)

BENCHMARK(BM_kvosCompare_8u)->KVO_SIZES;
BENCHMARK(BM_kvosEqual_8u)->KVO_SIZES;
BENCHMARK(BM_memcmp)->KVO_SIZES;
BENCHMARK(BM_kvosCompareIgnoreCaseLatin_8u)->KVO_SIZES;
BENCHMARK(BM_strncasecmp)->KVO_SIZES;
BENCHMARK(BM_kvosCompareIgnoreCaseLatin_8u_sameCase)->KVO_SIZES;
BENCHMARK(BM_strncasecmp_sameCase)->KVO_SIZES;
BENCHMARK(BM_kvosUppercaseLatin_8u)->KVO_SIZES;
BENCHMARK(BM_toupper_loop)->KVO_SIZES;
BENCHMARK(BM_kvosLowercase_16u)->KVO_SIZES;
BENCHMARK(BM_kvosCompareIgnoreCase_16u)->KVO_SIZES;
#ifdef KVO_HAVE_ICU
BENCHMARK(BM_icu_u_strToLower)->KVO_SIZES;
BENCHMARK(BM_icu_u_strCaseCompare)->KVO_SIZES;
#endif

}  // namespace
// This expands to main, which has to stand outside the unnamed namespace to be found by the
// linker. The registrations above have run by then, as initializers of static objects.
BENCHMARK_MAIN();
