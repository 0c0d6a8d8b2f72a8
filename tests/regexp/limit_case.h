// Regex cases with their own match limit, shared by the budget and stack tests
// (match_budget_test.cpp, match_stack_test.cpp): the case record and its run through
// kvosRegExpFind_8u.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "find_util.h"

struct LimitCase {
    const char* pattern;
    const char* options;
    std::string subject;
    int32_t limit;
    Status status;
    Records want;
};

inline FindResult RunLimitCase(const LimitCase& c) {
    TestPattern cp(c.pattern, c.options);
    EXPECT_EQ(cp.status, StatusOk) << c.pattern;
    EXPECT_EQ(kvosRegExpSetMatchLimit(c.limit, cp.p), StatusOk);
    return RunFind(cp.p, c.subject);
}
