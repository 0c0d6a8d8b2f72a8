/* Replacement through a fixed, growing output buffer: the resumable replacement reports
 * how much source it consumed, and the caller continues from there. Built and run by
 * ctest. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kvochw7.h"

#define EXPECT(cond) \
    if (!(cond)) return fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond), 1

/* Replaces every match of re (compiled with "g") in text[0, len) by the template of
 * replacer and hands the output to sink piece by piece. The buffer doubles when a piece
 * does not fit into it at all (nothing consumed). Returns the failing status (a negative
 * one, StatusNullPointer when memory ran out, or StatusWarnTruncated when a match has
 * more groups than there are records), else the last call's status. */
static Status ReplaceAll(RegExpPattern* re, RegExpReplacer* replacer, const uint8_t* text,
                         int32_t len, void (*sink)(const uint8_t* piece, int32_t n)) {
    RegExpMatch records[32];
    int32_t capacity = 64;
    uint8_t* out = malloc((size_t)capacity);
    Status st = out ? StatusOk : StatusNullPointer;
    while (st >= 0 && len > 0) {
        int32_t used = len, written = capacity, count = 32;
        st = kvosRegExpReplace_8u(text, &used, out, &written, records, &count, re, replacer);
        if (st < 0) break;
        if (used > 0) {
            sink(out, written);
            text += used;
            len -= used;
            continue;
        }
        /* Nothing consumed: what was written (the replacement of an empty match at the
         * start) comes again from the next call, so it is dropped. */
        if (st == StatusWarnTruncated) break; /* more groups than records */
        uint8_t* grown = capacity <= (1 << 29) ? realloc(out, (size_t)capacity * 2) : NULL;
        if (!grown) {
            st = StatusNullPointer;
            break;
        }
        out = grown;
        capacity *= 2;
    }
    free(out);
    return st;
}

static char result[512];
static size_t resultLen = 0;
static void Append(const uint8_t* piece, int32_t n) {
    if (resultLen + (size_t)n < sizeof result) memcpy(result + resultLen, piece, (size_t)n);
    resultLen += (size_t)n;
}

int main(void) {
    const char* text =
        "Contact: ana@example.org, bo@example.net; a long stretch of text without any "
        "address at all, long enough to be more than the first buffer; cy@example.com.";
    RegExpPattern* re = NULL;
    int32_t errOffset = 0;
    EXPECT(kvosRegExpInitAlloc("(\\w+)@(\\w+)\\.(org|net|com)", "g", &re, &errOffset) == StatusOk);
    /* The replacer keeps pointers into the template: it must outlive the replacer. */
    static const char templ[] = "<$1 at $2>";
    int32_t size = 0;
    EXPECT(kvosRegExpReplaceGetSize(templ, &size) == StatusOk && size == 16 * 10 + 16);
    RegExpReplacer* replacer = malloc((size_t)size);
    EXPECT(replacer && kvosRegExpReplaceInit(templ, replacer) == StatusOk);

    EXPECT(ReplaceAll(re, replacer, (const uint8_t*)text, (int32_t)strlen(text), Append) ==
           StatusOk);
    result[resultLen < sizeof result ? resultLen : sizeof result - 1] = 0;
    printf("%s\n", result);
    EXPECT(strcmp(result,
                  "Contact: <ana at example>, <bo at example>; a long stretch of text without "
                  "any address at all, long enough to be more than the first buffer; <cy at "
                  "example>.") == 0);

    /* An empty match before a gap too long for the first buffer: "^" is replaced once. */
    RegExpPattern* lineStart = NULL;
    EXPECT(kvosRegExpInitAlloc("^|cy@", "g", &lineStart, &errOffset) == StatusOk);
    EXPECT(kvosRegExpReplaceInit("#", replacer) == StatusOk);
    resultLen = 0;
    EXPECT(ReplaceAll(lineStart, replacer, (const uint8_t*)text, (int32_t)strlen(text), Append) ==
           StatusOk);
    EXPECT(resultLen == strlen(text) - 1 && result[0] == '#' && result[1] == 'C');
    kvosRegExpFree(lineStart);

    /* Template errors: "$" must be followed by "&" or a group number of at least 1. */
    EXPECT(kvosRegExpReplaceInit("$0", replacer) == StatusBadReference);
    EXPECT(kvosRegExpReplaceInit("cost: $5", replacer) == StatusOk); /* group 5: nothing */
    free(replacer);
    kvosRegExpFree(re);
    puts("regexp_replace: ok");
    return 0;
}
