// The pattern-object exports: sizing, compiling in place or into a block from the core
// layer, release, and the two settings. Tested by tests/regexp/pattern_object_test.cpp.
#include "frame/core_bridge.h"
#include "frame/impl.h"
#include "regexp/compile.h"
#include "regexp/nodes.h"
#include "regexp/onepass.h"
#include "regexp/plan_keep.h"

// The size follows from the pattern's length alone; nothing is parsed here, so a syntax error can
// first show when the object is compiled.
extern "C" Status Impl_kvosRegExpGetSize(const char* pattern, int32_t* size) {
    if (pattern == nullptr || size == nullptr) return StatusNullPointer;
    int32_t len = PatternLength(pattern);
    if (len > kMaxPatternLength) return StatusOutOfRange;  // the size would not fit
    *size = int32_t(PatternObjectBytes(len));
    return StatusOk;
}

extern "C" Status Impl_kvosRegExpInit(const char* pattern, const char* options, RegExpPattern* obj,
                                      int32_t* errOffset) {
    if (pattern == nullptr || obj == nullptr || errOffset == nullptr) return StatusNullPointer;
    if (PatternLength(pattern) > kMaxPatternLength) return StatusOutOfRange;
    // Reached only once the arguments have passed, so a refused call leaves the object and
    // whatever it keeps untouched.
    ForgetKeptProgram(obj);
    ForgetKeptPlan(obj);
    return CompilePattern(pattern, options, obj, errOffset);
}

// A null errOffset is refused by Init, after which the block is released again. Every failure past
// the first check leaves *obj null.
extern "C" Status Impl_kvosRegExpInitAlloc(const char* pattern, const char* options,
                                           RegExpPattern** obj, int32_t* errOffset) {
    if (obj == nullptr || pattern == nullptr) return StatusNullPointer;
    int32_t len = PatternLength(pattern);
    if (len > kMaxPatternLength) {
        *obj = nullptr;
        return StatusOutOfRange;
    }
    void* block = AllocateBlock(int32_t(PatternObjectBytes(len)));
    if (block == nullptr) {
        *obj = nullptr;
        return StatusNullPointer;
    }
    RegExpPattern* pat = static_cast<RegExpPattern*>(block);
    Status st = Impl_kvosRegExpInit(pattern, options, pat, errOffset);
    if (st != StatusOk) {
        ReleaseBlock(block);
        *obj = nullptr;
        return st;
    }
    *obj = pat;
    return StatusOk;
}

// Takes the blocks of pattern sets made by MultiInitAlloc as well as patterns from InitAlloc.
extern "C" void Impl_kvosRegExpFree(RegExpPattern* obj) {
    ReleaseBlock(obj);
}

extern "C" Status Impl_kvosRegExpSetFormat(int32_t format, RegExpPattern* obj) {
    if (obj == nullptr) return StatusNullPointer;
    if (format != FormatBytes && format != FormatUtf8) return StatusOutOfRange;
    // Kept plan facts need no clearing: KeptPlanFacts compares the whole header with its copy, so
    // a record made under another format no longer matches.
    obj->header.format = format;
    return StatusOk;
}

extern "C" Status Impl_kvosRegExpSetMatchLimit(int32_t limit, RegExpPattern* obj) {
    if (obj == nullptr) return StatusNullPointer;
    // Zero passes; only negative limits are refused.
    if (limit < 0) return StatusNegativeLength;
    obj->header.matchLimit = limit;
    return StatusOk;
}
