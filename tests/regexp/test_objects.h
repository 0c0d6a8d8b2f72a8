// Test helpers for regular-expression objects on the heap: a compiled pattern and a
// parsed replacement template, each in a block of exactly its reported size.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "kvochw7.h"

struct TestPattern {
    std::vector<uint64_t> storage;
    Status status = StatusNullPointer;
    RegExpPattern* obj() { return reinterpret_cast<RegExpPattern*>(storage.data()); }
    TestPattern(const char* pattern, const char* options) {
        int32_t size = 0, err = 0;
        if (kvosRegExpGetSize(pattern, &size) != StatusOk) return;
        storage.assign((size_t(size) + 7) / 8, 0);
        status = kvosRegExpInit(pattern, options, obj(), &err);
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
