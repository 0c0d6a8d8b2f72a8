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
#include "regexp/program_check.h"
#include "test_objects.h"

inline TestPattern CompileText(const std::string& pattern, const char* options = nullptr) {
    return TestPattern(pattern.c_str(), options, 0xA5A5A5A5A5A5A5A5ull);
}

// Node program text of a pattern that must compile, or the status when it does not.
inline std::string ProgramOf(const std::string& pattern, const char* options = nullptr) {
    TestPattern c = CompileText(pattern, options);
    if (c.status != StatusOk) return "status " + std::to_string(c.status);
    if (!ProgramIsWellFormed(c.obj(), int32_t(pattern.size()), int64_t(c.storage.size()) * 8))
        return "malformed: " + c.Dump();
    return c.Dump();
}
