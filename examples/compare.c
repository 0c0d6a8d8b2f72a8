/* Comparison and equality: ordering results are differences of the first differing
 * elements, the Latin caseless forms fold only A-Z, the Unicode form folds each UTF-16
 * unit. Built and run by ctest (examples/CMakeLists.txt). */
#include <stdio.h>
#include <string.h>

#include "kvochw7.h"

#define EXPECT(cond) \
    if (!(cond)) return fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond), 1

/* The library compares strings of one length; strings of two lengths compare their
 * common prefix first and then order the shorter one first. */
static Status CompareStrings(const uint8_t* a, int32_t aLen, const uint8_t* b, int32_t bLen,
                             int32_t* order) {
    Status st = kvosCompare_8u(a, b, aLen < bLen ? aLen : bLen, order);
    if (st == StatusOk && *order == 0) *order = aLen - bLen;
    return st;
}

int main(void) {
    int32_t order = 0;
    EXPECT(kvosCompare_8u((const uint8_t*)"apple", (const uint8_t*)"apply", 5, &order) == StatusOk);
    printf("apple vs apply: %d\n", order); /* 'e' - 'y' */
    EXPECT(order == 'e' - 'y');
    EXPECT(CompareStrings((const uint8_t*)"app", 3, (const uint8_t*)"apple", 5, &order) ==
           StatusOk);
    EXPECT(order < 0);

    /* Latin folding: only A-Z become a-z, so '_' (95) orders below every letter. */
    EXPECT(kvosCompareIgnoreCaseLatin_8u((const uint8_t*)"README", (const uint8_t*)"readme", 6,
                                         &order) == StatusOk);
    EXPECT(order == 0);
    EXPECT(kvosCompareIgnoreCaseLatin_8u((const uint8_t*)"A", (const uint8_t*)"_", 1, &order) ==
           StatusOk);
    printf("A vs _ ignoring Latin case: %d\n", order); /* 'a' - '_' */
    EXPECT(order == 'a' - '_');

    /* Unicode folding, one UTF-16 unit at a time: Greek capitals and small letters agree,
     * and U+0130 (capital I with dot) folds to 'i'. */
    const uint16_t upper[] = {0x03A3, 0x039F, 0x03A6, 0x0130};
    const uint16_t lower[] = {0x03C3, 0x03BF, 0x03C6, 0x0069};
    EXPECT(kvosCompareIgnoreCase_16u(upper, lower, 4, &order) == StatusOk);
    EXPECT(order == 0);

    int32_t equal = 0;
    EXPECT(kvosEqual_16u(upper, lower, 0, &equal) == StatusOk && equal == 1);
    EXPECT(kvosEqual_16u(upper, lower, 4, &equal) == StatusOk && equal == 0);

    /* Errors write nothing: the result keeps its value. */
    order = 7;
    EXPECT(kvosCompare_8u(NULL, (const uint8_t*)"x", 1, &order) == StatusNullPointer);
    EXPECT(kvosCompare_8u((const uint8_t*)"x", (const uint8_t*)"x", -1, &order) ==
           StatusNegativeLength);
    EXPECT(order == 7);
    puts("compare: ok");
    return 0;
}
