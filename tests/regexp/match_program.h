// Hand-built node programs for the matcher and search-driver tests: a pattern object
// filled directly with nodes (no compiler involved) and a helper that runs
// kvosRegExpFind_8u on it and returns the records as {offset, length} pairs.
#pragma once

#include <stdint.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "kvochw7.h"
#include "regexp/matcher.h"
#include "regexp/nodes.h"

constexpr int32_t U = kUnbounded;

inline Node N(uint32_t kind, int32_t a = 0, int32_t b = 0, uint32_t c = 0,
              const uint8_t* text = nullptr) {
    return Node{kind, a, b, c, text};
}
inline Node Ch(char ch) {
    return N(NodeChar, uint8_t(ch));
}
inline Node Str(const char* s) {
    return N(NodeString, 0, int32_t(strlen(s)), 0, reinterpret_cast<const uint8_t*>(s));
}
inline Node Rep(int32_t min, int32_t max) {
    return N(NodeRepeat, min, max);
}
inline Node Lazy(int32_t min, int32_t max) {
    return N(NodeRepeatLazy, min, max);
}

// A pattern object holding the given nodes; header fields as a compile would leave them
// without any search hints.
struct Program {
    std::vector<uint64_t> mem;
    RegExpPattern* p = nullptr;

    Program(std::initializer_list<Node> nodes, int32_t captureCount = 1, uint32_t options = 0) {
        size_t bytes = size_t(PatternObjectBytes(int64_t(nodes.size())));
        mem.assign(bytes / 8 + 1, 0);
        p = reinterpret_cast<RegExpPattern*>(mem.data());
        p->header.tag = kPatternTag;
        p->header.options = options;
        p->header.nodeCount = int32_t(nodes.size());
        p->header.captureCount = captureCount;
        p->header.tailLiteral = -1;
        p->header.matchLimit = kDefaultMatchLimit;
        p->header.format = FormatUtf8;
        p->header.searchHint = 0;
        int32_t k = 0;
        for (const Node& n : nodes) p->nodes[k++] = n;
    }
};

struct FindResult {
    Status status;
    std::vector<std::pair<int32_t, int32_t>> records;  // {offset from src, length}; {-1,-1} unset
};

using Records = std::vector<std::pair<int32_t, int32_t>>;

// n records as {offset from src, length} pairs.
inline Records ToRecords(const RegExpMatch* m, int32_t n, const uint8_t* src) {
    Records out;
    for (int32_t k = 0; k < n; ++k) {
        if (m[k].length < 0) {
            out.push_back({-1, m[k].length});
        } else {
            out.push_back({int32_t(m[k].start - src), m[k].length});
        }
    }
    return out;
}

inline FindResult RunFind(RegExpPattern* p, const uint8_t* src, int32_t len,
                          int32_t capacity = 16) {
    std::vector<RegExpMatch> m(size_t(capacity) + 1, RegExpMatch{nullptr, -7});
    int32_t n = capacity;
    FindResult r;
    r.status = kvosRegExpFind_8u(src, len, p, m.data(), &n);
    r.records = ToRecords(m.data(), n < capacity ? n : capacity, src);
    return r;
}

inline FindResult RunFind(RegExpPattern* p, const std::string& s, int32_t capacity = 16) {
    return RunFind(p, reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()), capacity);
}
