/* kvofind: loads libkvochw7-8.2.so by name, prints its version record and reports
 * every occurrence of NEEDLE in FILE (or standard input) as byte offsets, or with -e
 * every match of a regular expression as offset and length.
 *
 *   kvofind NEEDLE [FILE]
 *   kvofind -e PATTERN [-o OPTIONS] [FILE]     (OPTIONS: letters i, m, s, x)
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kvochw7.h"

/* Signatures for the functions fetched with dlsym. The compiler cannot compare them with the
   library, so each must agree with the declaration in kvochw7.h; a mismatch would only show up as
   a bad call at run time. */
typedef const LibVersionRecord* (*GetVersionFn)(void);
typedef Status (*FindFn)(const uint8_t*, int32_t, const uint8_t*, int32_t, int32_t*);
typedef Status (*InitAllocFn)(const char*, const char*, RegExpPattern**, int32_t*);
typedef Status (*RegExpFindFn)(const uint8_t*, int32_t, RegExpPattern*, RegExpMatch*, int32_t*);
typedef void (*FreeFn)(RegExpPattern*);

/* Reads f to its end into one growing heap block that the caller frees. Empty input gives a
   non-null block with *len 0; on NULL, *len is left unset. */
static unsigned char* ReadAll(FILE* f, size_t* len) {
    size_t cap = 1 << 16, n = 0;
    unsigned char* buf = malloc(cap);
    if (!buf) return NULL;
    for (;;) {
        /* Growing before the read keeps the request above zero bytes; a full buffer would
           otherwise make fread return 0 and pass for the end of input. */
        if (n == cap) {
            /* Doubling from 64 KiB stops at 2 GiB: a full 1 GiB block still grows, a full 2 GiB
               one fails. realloc leaves buf valid on failure, hence the separate pointer and the
               free. */
            unsigned char* grown = cap > ((size_t)1 << 30) ? NULL : realloc(buf, cap * 2);
            if (!grown) {
                free(buf);
                return NULL;
            }
            buf = grown;
            cap *= 2;
        }
        size_t got = fread(buf + n, 1, cap - n, f);
        if (got == 0) break;
        n += got;
    }
    *len = n;
    return buf;
}

static void Usage(const char* self) {
    fprintf(stderr, "usage: %s NEEDLE [FILE]\n       %s -e PATTERN [-o OPTIONS] [FILE]\n", self,
            self);
}

/* Lists the records of one global search: every match, or with capturing groups every
 * group of every match (a group that took no part is shown as "-"). */
static int ListMatches(void* lib, const char* pattern, const char* options,
                       const unsigned char* text, int32_t len) {
    /* Looked up only for -e, so a plain needle search does not depend on these three symbols. */
    InitAllocFn initAlloc = (InitAllocFn)dlsym(lib, "kvosRegExpInitAlloc");
    RegExpFindFn findAll = (RegExpFindFn)dlsym(lib, "kvosRegExpFind_8u");
    FreeFn release = (FreeFn)dlsym(lib, "kvosRegExpFree");
    if (!initAlloc || !findAll || !release) {
        fprintf(stderr, "kvofind: %s\n", dlerror());
        return -1;
    }
    /* Global search; the caller's own letters come after g. */
    char opts[16] = "g";
    size_t optLen = options ? strlen(options) : 0;
    /* Room for the leading g and the terminating zero leaves at most 14 letters in the 16 bytes. */
    if (optLen > sizeof opts - 2) {
        fprintf(stderr, "kvofind: too many option letters\n");
        return -1;
    }
    /* The extra byte copies the terminator: "im" makes "gim". Without options the initializer
       already leaves "g". */
    if (options) memcpy(opts + 1, options, optLen + 1);
    RegExpPattern* re = NULL;
    int32_t errOffset = -1;
    Status st = initAlloc(pattern, opts, &re, &errOffset);
    if (st != StatusOk) {
        fprintf(stderr, "kvofind: pattern rejected with status %d at offset %d\n", st, errOffset);
        return -1;
    }
    /* Matches do not overlap, so a subject of len bytes has at most len + 1 of them. */
    int32_t capacity = len < 0x3FFFFFF ? len + 1 : 0x3FFFFFF;
    RegExpMatch* records = malloc((size_t)capacity * sizeof *records);
    if (!records) {
        release(re);
        fprintf(stderr, "kvofind: out of memory\n");
        return -1;
    }
    /* In: room in records; out: the number of records filled. */
    int32_t n = capacity;
    st = findAll(text, len, re, records, &n);
    /* Released before the status test so that both outcomes free it; the records point into text,
       not into the pattern. */
    release(re);
    /* Only negative statuses are errors; a positive one still has its records listed. */
    if (st < 0) {
        fprintf(stderr, "kvofind: search failed with status %d\n", st);
        free(records);
        return -1;
    }
    for (int32_t k = 0; k < n; ++k) {
        if (records[k].start)
            printf("%ld %d\n", (long)(records[k].start - text), records[k].length);
        else
            printf("-\n");
    }
    if (n == capacity) printf("(record array full: later matches not listed)\n");
    free(records);
    /* Counts records, not matches: groups add to it, including those shown as "-". */
    return n;
}

int main(int argc, char** argv) {
    const char* pattern = NULL;
    const char* options = NULL;
    const char* needleArg = NULL;
    const char* path = NULL;
    for (int i = 1; i < argc; ++i) {
        /* An -e with no argument after it, or a second one, falls through and is taken as a needle
           or file name. */
        if (strcmp(argv[i], "-e") == 0 && i + 1 < argc && !pattern) {
            pattern = argv[++i];
        } else if (strcmp(argv[i], "-o") == 0 && i + 1 < argc && !options) {
            options = argv[++i];
        } else if (!pattern && !needleArg) {
            /* Once -e has been seen, the first plain argument is the file instead. */
            needleArg = argv[i];
        } else if (!path) {
            path = argv[i];
        } else {
            Usage(argv[0]);
            return 2;
        }
    }
    if ((!pattern && !needleArg) || (options && !pattern)) {
        Usage(argv[0]);
        return 2;
    }
    /* RTLD_NOW resolves the library's function references here, so an unresolved one is reported
       by dlerror instead of failing at a later call. */
    void* lib = dlopen("libkvochw7-8.2.so", RTLD_NOW);
    if (!lib) {
        fprintf(stderr, "kvofind: %s\n", dlerror());
        return 1;
    }
    GetVersionFn getVersion = (GetVersionFn)dlsym(lib, "kvochGetLibVersion");
    FindFn find = (FindFn)dlsym(lib, "kvosFind_8u");
    if (!getVersion || !find) {
        fprintf(stderr, "kvofind: %s\n", dlerror());
        return 1;
    }
    const LibVersionRecord* v = getVersion();
    printf("%s %s, built %s (%d.%d.%d.%d, cpu %.4s)\n", v->libraryName, v->versionText,
           v->buildDateText, v->versionMajor, v->versionMinor, v->releaseNumber, v->buildNumber,
           v->cpuCode);

    FILE* in = stdin;
    if (path && !(in = fopen(path, "rb"))) {
        perror(path);
        return 1;
    }
    size_t len = 0;
    unsigned char* text = ReadAll(in, &len);
    if (in != stdin) fclose(in);
    /* Lengths and offsets are passed on as int32_t, hence the limit. text may be null here, which
       free accepts. */
    if (!text || len > 0x7FFFFFFF) {
        fprintf(stderr, "kvofind: input too large or out of memory\n");
        free(text);
        return 1;
    }
    if (pattern) {
        int found = ListMatches(lib, pattern, options, text, (int32_t)len);
        free(text);
        dlclose(lib);
        if (found < 0) return 1;
        printf("%d record(s)\n", found);
        /* Exit codes: 0 found, 1 failure, 2 usage, 3 nothing found. */
        return found > 0 ? 0 : 3;
    }
    const uint8_t* needle = (const uint8_t*)needleArg;
    int32_t needleLen = (int32_t)strlen(needleArg);
    int32_t pos = 0, count = 0;
    while (pos <= (int32_t)len) {
        int32_t index = -1;
        /* index is relative to text + pos, so pos is added back when printing. */
        Status st = find(text + pos, (int32_t)len - pos, needle, needleLen, &index);
        if (st != StatusOk) {
            fprintf(stderr, "kvofind: search failed with status %d\n", st);
            free(text);
            return 1;
        }
        if (index < 0) break;
        printf("%d\n", pos + index);
        ++count;
        /* Moves one byte past the start of the match, not past its end, so overlapping occurrences
           count: "aa" in "aaaa" is reported at 0, 1 and 2. */
        pos += index + 1;
    }
    printf("%d occurrence(s)\n", count);
    free(text);
    dlclose(lib);
    return count > 0 ? 0 : 3;
}
