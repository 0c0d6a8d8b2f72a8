// Regex cases with their own match limit (the corpus record of case_corpus.h), shared by
// the budget and stack tests (match_budget_test.cpp, match_stack_test.cpp), and their run
// through kvosRegExpFind_8u.
#pragma once

#include <gtest/gtest.h>

#include "case_corpus.h"
#include "find_util.h"

inline FindResult RunLimitCase(const RegexCase& c) {
    TestPattern cp(c.pattern, c.options);
    EXPECT_EQ(cp.status, StatusOk) << c.pattern;
    EXPECT_EQ(kvosRegExpSetFormat(c.format, cp.p), StatusOk);
    EXPECT_EQ(kvosRegExpSetMatchLimit(c.matchLimit, cp.p), StatusOk);
    return RunFind(cp.p, c.subject);
}
