/* Regular-expression search: compiling with an error report, a single search with its
 * capture groups, a global search, and walking every match of a long subject with single
 * searches. Built and run by ctest. */
#include <stdio.h>
#include <string.h>

#include "kvochw7.h"

#define EXPECT(cond) \
    if (!(cond)) return fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond), 1

/* Compiles pattern; on an error prints the status and a caret under the error offset. */
static RegExpPattern* Compile(const char* pattern, const char* options) {
    RegExpPattern* re = NULL;
    int32_t errOffset = 0;
    Status st = kvosRegExpInitAlloc(pattern, options, &re, &errOffset);
    if (st != StatusOk) {
        fprintf(stderr, "bad pattern: %s\n  %s\n  %*s^\n", kvoStatusText(st), pattern,
                (int)errOffset, "");
        return NULL;
    }
    return re;
}

/* Calls found(start, length) for every match of re (compiled without "g") in
 * text[0, len), however many there are, and returns the search status. Each search
 * starts where the previous match ended (one character further after an empty match),
 * and the subject it sees begins there: "^", "\A", "\b" and look-behind at that point
 * see the start of a subject. */
static Status EveryMatch(RegExpPattern* re, const uint8_t* text, int32_t len,
                         void (*found)(int32_t start, int32_t length)) {
    int32_t pos = 0;
    while (pos <= len) {
        RegExpMatch whole[1];
        int32_t count = 1;
        Status st = kvosRegExpFind_8u(text + pos, len - pos, re, whole, &count);
        if (st < 0) return st; /* StatusWarnTruncated only says the groups were left out */
        if (count == 0) return StatusOk;
        int32_t start = (int32_t)(whole[0].start - text);
        found(start, whole[0].length);
        pos = start + whole[0].length;
        if (whole[0].length == 0) {
            if (pos == len) break;
            pos += 1;
            while (pos < len && (text[pos] & 0xC0) == 0x80) ++pos; /* whole UTF-8 characters */
        }
    }
    return StatusOk;
}

static int32_t matchCount = 0;
static void CountMatch(int32_t start, int32_t length) {
    (void)start;
    (void)length;
    ++matchCount;
}

int main(void) {
    const char* log = "2026-12-24 error disk full; 2026-12-25 warning fan; 2026-12-26 error cpu";
    const uint8_t* text = (const uint8_t*)log;
    const int32_t len = (int32_t)strlen(log);

    /* Single search: record 0 is the whole match, records 1 and 2 the groups. */
    RegExpPattern* re = Compile("(\\d{4})-\\d\\d-\\d\\d (error|warning)", NULL);
    EXPECT(re != NULL);
    RegExpMatch m[3];
    int32_t count = 3;
    EXPECT(kvosRegExpFind_8u(text, len, re, m, &count) == StatusOk && count == 3);
    printf("first: %.*s (year %.*s, level %.*s)\n", (int)m[0].length, (const char*)m[0].start,
           (int)m[1].length, (const char*)m[1].start, (int)m[2].length, (const char*)m[2].start);
    EXPECT(m[0].start == text && m[0].length == 16 && m[2].length == 5);
    /* Too few records for the groups: the ones that fit, and a warning. */
    count = 1;
    EXPECT(kvosRegExpFind_8u(text, len, re, m, &count) == StatusWarnTruncated && count == 1);
    kvosRegExpFree(re);

    /* Global search: with groups, each match reports its groups only (here one). */
    re = Compile("error (\\w+)", "g");
    EXPECT(re != NULL);
    RegExpMatch words[8];
    count = 8;
    EXPECT(kvosRegExpFind_8u(text, len, re, words, &count) == StatusOk && count == 2);
    printf("errors: %.*s, %.*s\n", (int)words[0].length, (const char*)words[0].start,
           (int)words[1].length, (const char*)words[1].start);
    EXPECT(words[1].length == 3 && memcmp(words[1].start, "cpu", 3) == 0);
    /* A full array ends the search silently: count == capacity means "maybe more". */
    count = 1;
    EXPECT(kvosRegExpFind_8u(text, len, re, words, &count) == StatusOk && count == 1);
    kvosRegExpFree(re);

    /* Every match, any number of them, with single searches. */
    re = Compile("\\d+", NULL);
    EXPECT(re != NULL && EveryMatch(re, text, len, CountMatch) == StatusOk);
    printf("numbers: %d\n", matchCount);
    EXPECT(matchCount == 9);
    kvosRegExpFree(re);

    /* A compile error names the offset; the object pointer stays null. */
    EXPECT(Compile("(error|warning", NULL) == NULL);
    puts("regexp_find: ok");
    return 0;
}
