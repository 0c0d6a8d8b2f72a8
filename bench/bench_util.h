// Shared benchmark inputs: generated text by default, or the file named by the
// environment variable KVO_BENCH_CORPUS (repeated or cut to the size asked for).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The bytes of the file named by the environment variable `name`; empty when it is unset
// or the file unreadable.
inline std::vector<uint8_t> CorpusNamedBy(const char* name) {
    std::vector<uint8_t> corpus;
    if (const char* path = std::getenv(name)) {
        if (FILE* f = std::fopen(path, "rb")) {
            uint8_t buf[65536];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                corpus.insert(corpus.end(), buf, buf + n);
            std::fclose(f);
        }
    }
    return corpus;
}

inline std::vector<uint8_t> BenchText(size_t bytes, uint64_t seed = 1) {
    const std::vector<uint8_t> corpus = CorpusNamedBy("KVO_BENCH_CORPUS");
    std::vector<uint8_t> out(bytes);
    if (!corpus.empty()) {
        for (size_t i = 0; i < bytes; ++i) out[i] = corpus[i % corpus.size()];
        return out;
    }
    // Words of lowercase letters separated by spaces, with a newline now and then.
    uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
    size_t word = 0;
    for (size_t i = 0; i < bytes; ++i) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        if (word > 2 && (s % 7) == 0) {
            out[i] = (s % 61) == 0 ? '\n' : ' ';
            word = 0;
        } else {
            out[i] = uint8_t('a' + (s >> 8) % 26);
            ++word;
        }
    }
    return out;
}
