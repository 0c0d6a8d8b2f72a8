// Inputs of the regex benchmarks: the file named by KVO_BENCH_CORPUS (repeated or cut to
// the size asked for), else generated English-like prose that does hold what the rows look
// for (names, e-mail addresses, URIs, dotted quads, words ending in "ing", mixed case);
// and short lines, from the file named by KVO_BENCH_LINES or generated.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// An unset variable, a file that does not open and an empty file all give an empty vector, and
// callers take that as the sign to generate their input instead.
inline std::vector<uint8_t> ReadBenchFile(const char* variable) {
    std::vector<uint8_t> data;
    const char* path = std::getenv(variable);
    if (!path) return data;
    if (FILE* f = std::fopen(path, "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
        std::fclose(f);
    }
    return data;
}

// An xorshift generator: the same seed yields the same sequence, so generated inputs repeat from
// run to run. The seed must not be zero, because shifts and xors of zero stay zero.
struct BenchRandom {
    uint64_t s;
    uint32_t Below(uint32_t n) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        // The low 11 bits are dropped before the remainder is taken; n must not be zero.
        return uint32_t((s >> 11) % n);
    }
};

inline std::vector<uint8_t> RegexBenchText(size_t bytes) {
    std::vector<uint8_t> corpus = ReadBenchFile("KVO_BENCH_CORPUS");
    std::vector<uint8_t> out;
    out.reserve(bytes);
    // Indexing modulo the corpus size handles both lengths: a corpus "abc" with 7 bytes asked for
    // gives "abcabca", and a longer corpus is simply cut, possibly in the middle of a character.
    if (!corpus.empty()) {
        while (out.size() < bytes) out.push_back(corpus[out.size() % corpus.size()]);
        return out;
    }
    static const char* const kWords[] = {
        "the",      "and",      "of",     "to",      "a",       "in",      "that",     "it",
        "was",      "he",       "his",    "with",    "had",     "for",     "you",      "not",
        "said",     "upon",     "little", "nothing", "morning", "evening", "looking",  "thing",
        "room",     "door",     "window", "letter",  "street",  "London",  "Baker",    "case",
        "Sherlock", "Holmes",   "Watson", "Irene",   "Adler",   "Mycroft", "Lestrade", "Hudson",
        "strange",  "Moriarty", "cab",    "train",   "THE",     "END",     "Street",   "being"};
    const size_t n = sizeof(kWords) / sizeof(kWords[0]);
    BenchRandom rnd{0x9E3779B97F4A7C15ull};
    std::string text;
    while (text.size() < bytes) {
        // One draw out of 1000 picks the kind of token: 0-3 an e-mail address, 4-6 a URI, 7-9 a
        // dotted quad, 10-29 a plain number, and the remaining 970 values a word.
        const uint32_t r = rnd.Below(1000);
        if (r < 4) {
            text += "mail.";
            text += kWords[rnd.Below(uint32_t(n))];
            text += "@example.org";
        } else if (r < 7) {
            text += "https://www.example.com/";
            text += kWords[rnd.Below(uint32_t(n))];
            text += "?id=";
            text += std::to_string(rnd.Below(1000));
        } else if (r < 10) {
            text += std::to_string(rnd.Below(256)) + "." + std::to_string(rnd.Below(256)) + "." +
                    std::to_string(rnd.Below(256)) + "." + std::to_string(rnd.Below(256));
        } else if (r < 30) {
            text += std::to_string(rnd.Below(100000));
        } else {
            text += kWords[rnd.Below(uint32_t(n))];
        }
        const uint32_t sep = rnd.Below(40);
        // Out of 40 values, 0 ends the sentence and the line, 1 and 2 give a comma, and the other
        // 37 a space.
        text += sep == 0 ? ".\n" : sep < 3 ? ", " : " ";
    }
    // The loop above leaves text at least bytes long, so this range exists; the last token may be
    // cut short.
    out.assign(text.begin(), text.begin() + long(bytes));
    return out;
}

// Short lines: the file named by KVO_BENCH_LINES split at newlines, else generated lines
// shaped like records of semicolon-separated fields.
inline std::vector<std::string> RegexBenchLines() {
    std::vector<std::string> lines;
    std::vector<uint8_t> data = ReadBenchFile("KVO_BENCH_LINES");
    if (!data.empty()) {
        std::string line;
        for (uint8_t c : data) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += char(c);
            }
        }
        // A last line without a newline is kept, while a newline at the end of the file adds no
        // empty line. Empty lines inside the file stay.
        if (!line.empty()) lines.push_back(line);
        return lines;
    }
    static const char* const kNames[] = {"LATIN", "CAPITAL", "SMALL", "LETTER", "DIGIT", "SIGN",
                                         "WITH",  "ACUTE",   "GREEK", "MARK",   "TONE",  "ONE"};
    static const char* const kKinds[] = {"Lu", "Ll", "Nd", "Mn", "So", "Po"};
    BenchRandom rnd{12345};
    char hex[16];
    for (int k = 0; k < 20000; ++k) {
        // The values run from 0020 to EA7D (0x20 + 19999 * 3), so the field keeps four digits.
        std::snprintf(hex, sizeof hex, "%04X", 0x20 + k * 3);
        std::string line = hex;
        line += ";";
        // Two to five words, joined by single spaces.
        const uint32_t words = 2 + rnd.Below(4);
        for (uint32_t w = 0; w < words; ++w) {
            if (w) line += " ";
            line += kNames[rnd.Below(12)];
        }
        line += ";";
        line += kKinds[rnd.Below(6)];
        // With the optional hex value and the semicolon added below, the line has 15 fields: N is
        // the tenth, the hex value the fourteenth, and the last is empty.
        line += ";0;L;;;;;N;;;;";
        if (rnd.Below(2)) {
            std::snprintf(hex, sizeof hex, "%04X", 0x60 + k * 3);
            line += hex;
        }
        line += ";";
        lines.push_back(line);
    }
    return lines;
}
