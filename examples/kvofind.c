/* kvofind: loads libkvochw7-8.2.so by name, prints its version record and reports
 * every occurrence of NEEDLE in FILE (or standard input) as byte offsets.
 *
 *   kvofind NEEDLE [FILE]
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kvochw7.h"

typedef const LibVersionRecord* (*GetVersionFn)(void);
typedef Status (*FindFn)(const uint8_t*, int32_t, const uint8_t*, int32_t, int32_t*);

static unsigned char* ReadAll(FILE* f, size_t* len) {
    size_t cap = 1 << 16, n = 0;
    unsigned char* buf = malloc(cap);
    if (!buf) return NULL;
    for (;;) {
        if (n == cap) {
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

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: %s NEEDLE [FILE]\n", argv[0]);
        return 2;
    }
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
    if (argc == 3 && !(in = fopen(argv[2], "rb"))) {
        perror(argv[2]);
        return 1;
    }
    size_t len = 0;
    unsigned char* text = ReadAll(in, &len);
    if (in != stdin) fclose(in);
    if (!text || len > 0x7FFFFFFF) {
        fprintf(stderr, "kvofind: input too large or out of memory\n");
        free(text);
        return 1;
    }
    const uint8_t* needle = (const uint8_t*)argv[1];
    int32_t needleLen = (int32_t)strlen(argv[1]);
    int32_t pos = 0, count = 0;
    while (pos <= (int32_t)len) {
        int32_t index = -1;
        Status st = find(text + pos, (int32_t)len - pos, needle, needleLen, &index);
        if (st != StatusOk) {
            fprintf(stderr, "kvofind: search failed with status %d\n", st);
            free(text);
            return 1;
        }
        if (index < 0) break;
        printf("%d\n", pos + index);
        ++count;
        pos += index + 1;
    }
    printf("%d occurrence(s)\n", count);
    free(text);
    dlclose(lib);
    return count > 0 ? 0 : 3;
}
