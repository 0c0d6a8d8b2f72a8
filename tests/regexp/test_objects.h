// The test helpers' one holder for each regular-expression object on the heap: a compiled
// pattern and a parsed replacement template, each in a block of exactly its reported size.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "kvochw7.h"
#include "regexp/node_dump.h"
#include "regexp/nodes.h"

// A compiled pattern in a block of exactly its reported size (first filled with fill,
// since the compiler does not clear the block). p stays valid when the holder is moved.
struct TestPattern {
    std::vector<uint64_t> storage;
    RegExpPattern* p = nullptr;
    Status status = StatusNullPointer;
    int32_t errOffset = -1;

    TestPattern(const char* pattern, const char* options, uint64_t fill = 0) {
        int32_t size = 0;
        if (kvosRegExpGetSize(pattern, &size) != StatusOk) return;
        storage.assign((size_t(size) + 7) / 8, fill);
        p = reinterpret_cast<RegExpPattern*>(storage.data());
        status = kvosRegExpInit(pattern, options, p, &errOffset);
    }
    TestPattern(TestPattern&& o) noexcept
        : storage(std::move(o.storage)),
          p(reinterpret_cast<RegExpPattern*>(storage.data())),
          status(o.status),
          errOffset(o.errOffset) {}
    TestPattern(const TestPattern&) = delete;
    TestPattern& operator=(const TestPattern&) = delete;

    RegExpPattern* obj() { return p; }
    const PatternHeader& header() { return p->header; }
    const Node& node(int32_t i) { return p->nodes[i]; }
    std::string Dump() {
        char buf[4096];
        DumpNodes(p->nodes, p->header.nodeCount, buf, sizeof buf);
        return buf;
    }
};

struct TestReplacer {
    std::string text;  // the template; items point into it
    std::vector<uint64_t> storage;
    Status status = StatusNullPointer;
    RegExpReplacer* obj() { return reinterpret_cast<RegExpReplacer*>(storage.data()); }
    explicit TestReplacer(const char* tmpl) : text(tmpl) {
        int32_t size = 0;
        if (kvosRegExpReplaceGetSize(text.c_str(), &size) != StatusOk) return;
        storage.assign((size_t(size) + 7) / 8, 0);
        status = kvosRegExpReplaceInit(text.c_str(), obj());
    }
    TestReplacer(const TestReplacer&) = delete;
};
