// libFuzzer target: compiles arbitrary bytes with arbitrary option strings into a block of
// exactly the reported size, and checks the structure of every program that compiles.
// The first input byte chooses the option letters; the rest (capped) is the pattern.
// Build: CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DKVO_FUZZ=ON -DKVO_TESTS=OFF
// Run:   build/fuzz/bin/regexp_compile_fuzz CORPUS -dict=fuzz/regexp_compile_fuzz.dict
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "kvochw7.h"
#include "regexp/nodes.h"
#include "regexp/program_check.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4097) return 0;
    char options[8];
    int32_t n = 0;
    uint8_t sel = data[0];
    if (sel & 0x01) options[n++] = 'g';
    if (sel & 0x02) options[n++] = 'i';
    if (sel & 0x04) options[n++] = 'm';
    if (sel & 0x08) options[n++] = 's';
    if (sel & 0x10) options[n++] = 'x';
    if ((sel & 0xE0) == 0xE0) options[n++] = 'q';  // now and then a bad letter
    options[n] = 0;
    const char* opts = (sel & 0xE0) == 0x20 ? nullptr : options;

    size_t len = size - 1;
    char* pattern = static_cast<char*>(malloc(len + 1));  // exactly the pattern and its zero
    memcpy(pattern, data + 1, len);
    pattern[len] = 0;
    int32_t patLen = int32_t(strlen(pattern));

    int32_t bytes = 0;
    Check(kvosRegExpGetSize(pattern, &bytes) == StatusOk);
    Check(bytes == patLen * 24 + 48056);
    RegExpPattern* obj = static_cast<RegExpPattern*>(malloc(size_t(bytes)));
    memset(obj, 0xA5, size_t(bytes));  // the compiler must not rely on a cleared block
    int32_t err = -12345;
    Status st = kvosRegExpInit(pattern, opts, obj, &err);
    if (st == StatusOk) {
        Check(err == -12345);
        Check(ProgramIsWellFormed(obj, patLen, bytes));
    } else {
        Check(st == StatusBadOption || st == StatusBadSyntax || st == StatusBadEscape ||
              st == StatusBadClass || st == StatusBadReference || st == StatusBadQuantifier);
        Check(err >= 0 && err <= patLen);
        Check(obj->header.tag == 0);
    }
    free(obj);
    free(pattern);
    return 0;
}
