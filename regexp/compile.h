// The pattern compiler: pattern text and option letters to the node program and header
// of a RegExpPattern (regexp/nodes.h). Implemented in compile.cpp; tested by
// tests/regexp/compile_*.cpp.
#pragma once

#include <stdint.h>

#include "regexp/nodes.h"

// Number of bytes before the terminating zero, counted a byte at a time.
int32_t PatternLength(const char* pattern);

// Compiles pattern with the option letters (null: none) into obj, whose block must hold
// PatternObjectBytes(length of pattern) bytes. Returns StatusOk, or a compile status with
// the error position in *errOffset; a failed compile leaves the object without its tag.
// The arguments are not checked here.
Status CompilePattern(const char* pattern, const char* options, RegExpPattern* obj,
                      int32_t* errOffset);
