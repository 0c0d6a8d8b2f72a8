// Shared helpers of the compile tests: compiling into a block of exactly the reported
// size (filled with garbage first, since the compiler does not clear it) and reading
// back the node program as text.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "kvochw7.h"
#include "regexp/node_dump.h"
#include "regexp/nodes.h"

struct Compiled {
    std::vector<uint64_t> storage;
    Status status = StatusOk;
    int32_t errOffset = -1;

    RegExpPattern* obj() { return reinterpret_cast<RegExpPattern*>(storage.data()); }
    const PatternHeader& header() { return obj()->header; }
    const Node& node(int32_t i) { return obj()->nodes[i]; }
    std::string Dump() {
        char buf[4096];
        DumpNodes(obj()->nodes, header().nodeCount, buf, sizeof buf);
        return buf;
    }
};

inline Compiled CompileText(const std::string& pattern, const char* options = nullptr) {
    Compiled c;
    int32_t size = 0;
    kvosRegExpGetSize(pattern.c_str(), &size);
    c.storage.assign((size_t(size) + 7) / 8, 0xA5A5A5A5A5A5A5A5ull);
    c.status = kvosRegExpInit(pattern.c_str(), options, c.obj(), &c.errOffset);
    return c;
}

// Node program text of a pattern that must compile, or the status when it does not.
inline std::string ProgramOf(const std::string& pattern, const char* options = nullptr) {
    Compiled c = CompileText(pattern, options);
    if (c.status != StatusOk) return "status " + std::to_string(c.status);
    return c.Dump();
}
