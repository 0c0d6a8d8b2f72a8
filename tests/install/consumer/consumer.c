/* A C program outside the library's tree, built against the installed library (through
 * pkg-config and through find_package) by tests/install/install_test.cmake. Prints "ok"
 * when the calls give the expected results. */
#include <stdio.h>
#include <string.h>

#include "kvochw7.h"

static int Fail(const char* what, Status status) {
    printf("%s: %s\n", what, kvoStatusText(status));
    return 1;
}

int main(void) {
    const LibVersionRecord* version = kvochGetLibVersion();
    if (version->versionMajor != KVOCHW7_VERSION_MAJOR ||
        strcmp(version->versionText, KVOCHW7_VERSION_TEXT) != 0)
        return Fail("version", StatusOk);

    const char* text = "one needle, two needles";
    const uint8_t* bytes = (const uint8_t*)text;
    int32_t len = (int32_t)strlen(text);
    int32_t index = 0;
    Status st = kvosFindRev_8u(bytes, len, (const uint8_t*)"needle", 6, &index);
    if (st != StatusOk || index != 16) return Fail("kvosFindRev_8u", st);

    RegExpPattern* pattern = NULL;
    int32_t errOffset = 0;
    st = kvosRegExpInitAlloc("n(e+)dle(s?)", "g", &pattern, &errOffset);
    if (st != StatusOk) return Fail("kvosRegExpInitAlloc", st);
    RegExpMatch matches[6];
    int32_t numMatches = 6;
    st = kvosRegExpFind_8u(bytes, len, pattern, matches, &numMatches);
    kvosRegExpFree(pattern);
    /* A global search with groups reports the groups of each match: two records each. */
    if (st != StatusOk || numMatches != 4 || matches[0].start != bytes + 5 ||
        matches[0].length != 2 || matches[1].length != 0 || matches[2].start != bytes + 17 ||
        matches[3].length != 1)
        return Fail("kvosRegExpFind_8u", st);

    st = kvosRegExpInitAlloc("n(e+", NULL, &pattern, &errOffset);
    if (st != StatusBadSyntax || pattern != NULL) return Fail("bad pattern", st);
    puts("ok");
    return 0;
}
