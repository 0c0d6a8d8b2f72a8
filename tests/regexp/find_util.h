// Search-test helpers: runs of kvosRegExpFind_8u on plain or guarded subjects (patterns
// are held by TestPattern of test_objects.h).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/guarded.h"
#include "match_program.h"
#include "test_objects.h"

// The subject copied to the end of a buffer followed by an inaccessible page.
inline FindResult RunFindGuarded(RegExpPattern* p, const std::string& s, int32_t capacity = 16) {
    GuardedBuffer<uint8_t> buf(s.size(), GuardAt::End);
    for (size_t k = 0; k < s.size(); ++k) buf[k] = uint8_t(s[k]);
    return RunFind(p, buf.data(), int32_t(s.size()), capacity);
}
