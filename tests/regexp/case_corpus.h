// The regex case corpus (tests/regexp/case_corpus.cpp): one table of patterns, subjects and
// the records and status the find export must give, shared by every entry point's test.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "match_program.h"

struct RegexCase {
    const char* pattern;
    const char* options;
    std::string subject;
    Records want;
    Status status;
    int32_t format = FormatUtf8;
    int32_t matchLimit = kDefaultMatchLimit;
};

const RegexCase* RegexCorpus(size_t* count);
