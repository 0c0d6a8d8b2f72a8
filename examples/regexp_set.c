/* Pattern sets: several compiled patterns under identifiers, searched with one call; each
 * entry's result record says what that pattern found. Built and run by ctest. */
#include <stdio.h>
#include <string.h>

#include "kvochw7.h"

#define EXPECT(cond) \
    if (!(cond)) return fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond), 1

enum { kPatterns = 3 };

int main(void) {
    /* The set keeps pointers to these objects: they outlive it. */
    const char* sources[kPatterns] = {"\\d+ ms", "time(out|d out)", "refused"};
    RegExpPattern* patterns[kPatterns] = {NULL, NULL, NULL};
    RegExpSet* set = NULL;
    EXPECT(kvosRegExpMultiInitAlloc(&set, kPatterns) == StatusOk);
    for (int i = 0; i < kPatterns; ++i) {
        int32_t errOffset = 0;
        EXPECT(kvosRegExpInitAlloc(sources[i], "i", &patterns[i], &errOffset) == StatusOk);
        EXPECT(kvosRegExpMultiAdd(patterns[i], 100 + i, set) == StatusOk);
    }
    EXPECT(kvosRegExpMultiAdd(patterns[0], 999, set) == StatusNoFreeSlot);

    const char* line = "connect: Timeout after 3000 ms";
    RegExpMatch matches[kPatterns][4];
    RegExpSetResult results[kPatterns];
    for (int i = 0; i < kPatterns; ++i) { /* set before every search */
        results[i].matches = matches[i];
        results[i].numMatches = 4;
    }
    EXPECT(kvosRegExpMultiFind_8u((const uint8_t*)line, (int32_t)strlen(line), results, set) ==
           StatusOk);
    for (int i = 0; i < kPatterns; ++i) {
        EXPECT(results[i].valid == 1 && results[i].status == StatusOk);
        printf("pattern %d: %d record(s)", results[i].id, results[i].numMatches);
        if (results[i].numMatches > 0)
            printf(", first at %d", (int)(matches[i][0].start - (const uint8_t*)line));
        printf("\n");
    }
    EXPECT(results[0].numMatches == 1 && results[1].numMatches == 2 && results[2].numMatches == 0);

    /* Deleting frees the entry; the next search leaves its record untouched. */
    EXPECT(kvosRegExpMultiDelete(101, set) == StatusOk);
    EXPECT(kvosRegExpMultiDelete(101, set) == StatusIdNotFound);
    results[1].valid = 0;
    for (int i = 0; i < kPatterns; ++i) results[i].numMatches = 4;
    EXPECT(kvosRegExpMultiFind_8u((const uint8_t*)line, (int32_t)strlen(line), results, set) ==
           StatusOk);
    EXPECT(results[1].valid == 0 && results[0].valid == 1);

    kvosRegExpMultiFree(set);
    for (int i = 0; i < kPatterns; ++i) kvosRegExpFree(patterns[i]);
    puts("regexp_set: ok");
    return 0;
}
