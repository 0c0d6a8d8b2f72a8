// Compiled patterns for the search tests: a pattern object sized by kvosRegExpGetSize and
// compiled by kvosRegExpInit, and runs of kvosRegExpFind_8u on plain or guarded subjects.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/guarded.h"
#include "match_program.h"

struct Compiled {
    std::vector<uint64_t> mem;
    RegExpPattern* p = nullptr;
    Status status = StatusOk;
    int32_t errOffset = -1;

    Compiled(const char* pattern, const char* options) {
        int32_t size = 0;
        kvosRegExpGetSize(pattern, &size);
        mem.assign(size_t(size) / 8 + 1, 0);
        p = reinterpret_cast<RegExpPattern*>(mem.data());
        status = kvosRegExpInit(pattern, options, p, &errOffset);
    }
};

// The subject copied to the end of a buffer followed by an inaccessible page.
inline FindResult RunFindGuarded(RegExpPattern* p, const std::string& s, int32_t capacity = 16) {
    GuardedBuffer<uint8_t> buf(s.size(), GuardAt::End);
    for (size_t k = 0; k < s.size(); ++k) buf[k] = uint8_t(s[k]);
    return RunFind(p, buf.data(), int32_t(s.size()), capacity);
}
