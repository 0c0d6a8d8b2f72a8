/* Concatenation, splitting and editing: joining a list with a delimiter, splitting it
 * back into fixed buffers (with the warnings that say a result is incomplete), insertion,
 * removal and element replacement. Built and run by ctest. */
#include <stdio.h>
#include <string.h>

#include "kvochw7.h"

#define EXPECT(cond) \
    if (!(cond)) return fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond), 1

int main(void) {
    const uint8_t* fields[] = {(const uint8_t*)"alpha", (const uint8_t*)"",
                               (const uint8_t*)"gamma"};
    const int32_t lens[] = {5, 0, 5};
    uint8_t joined[32];
    EXPECT(kvosConcatC_8u_D2L(fields, lens, 3, ',', joined) == StatusOk);
    printf("joined: %.12s\n", (const char*)joined); /* 5 + 0 + 5 + 2 delimiters */
    EXPECT(memcmp(joined, "alpha,,gamma", 12) == 0);

    /* Split into three buffers of 4 bytes: "alpha" is cut to "alph". dstLens holds each
     * capacity on entry and each part's length on return. */
    uint8_t parts[3][4];
    uint8_t* dsts[] = {parts[0], parts[1], parts[2]};
    int32_t dstLens[] = {4, 4, 4};
    int32_t numParts = 3;
    EXPECT(kvosSplitC_8u_D2L(joined, 12, ',', dsts, dstLens, &numParts) == StatusWarnPartTruncated);
    EXPECT(numParts == 3 && dstLens[0] == 4 && dstLens[1] == 0 && dstLens[2] == 4);
    /* Two buffers are not enough: the rest of the source is left unsplit. */
    int32_t twoLens[] = {8, 8};
    numParts = 2;
    EXPECT(kvosSplitC_8u_D2L(joined, 12, ',', dsts, twoLens, &numParts) == StatusWarnMoreParts);

    uint8_t text[32] = "hello world";
    int32_t len = 11;
    EXPECT(kvosInsert_8u_I((const uint8_t*)"big ", 4, text, &len, 6) == StatusOk && len == 15);
    EXPECT(kvosRemove_8u_I(text, &len, 0, 6) == StatusOk && len == 9);
    EXPECT(kvosReplaceC_8u(text, text, len, ' ', '_') == StatusOk);
    printf("edited: %.*s\n", (int)len, (const char*)text);
    EXPECT(memcmp(text, "big_world", 9) == 0);
    /* A start index past the end is refused and nothing changes. */
    EXPECT(kvosInsert_8u_I((const uint8_t*)"x", 1, text, &len, 10) == StatusNegativeLength);
    EXPECT(len == 9);
    puts("edit: ok");
    return 0;
}
