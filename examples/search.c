/* Element, substring and set search: reading "key=value" fields out of a line. Positions
 * are element offsets; -1 (with StatusOk) means not found. Built and run by ctest. */
#include <stdio.h>
#include <string.h>

#include "kvochw7.h"

#define EXPECT(cond) \
    if (!(cond)) return fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond), 1

/* Finds "key=" in line and stores where its value starts and how long it is (up to the
 * next ';' or ' ', or the end). Returns 0 when the key is missing. */
static int FieldValue(const uint8_t* line, int32_t len, const char* key, int32_t* start,
                      int32_t* valueLen) {
    int32_t at = -1;
    if (kvosFind_8u(line, len, (const uint8_t*)key, (int32_t)strlen(key), &at) != StatusOk ||
        at < 0)
        return 0;
    int32_t eq = -1;
    kvosFindC_8u(line + at, len - at, '=', &eq);
    if (eq < 0) return 0;
    *start = at + eq + 1;
    int32_t end = -1;
    kvosFindCAny_8u(line + *start, len - *start, (const uint8_t*)"; ", 2, &end);
    *valueLen = end < 0 ? len - *start : end;
    return 1;
}

int main(void) {
    const char* text = "name=kvochw7; lang=C; size=48KB";
    const uint8_t* line = (const uint8_t*)text;
    int32_t len = 0;
    /* A zero value finds the terminator: the length of a zero-terminated string. */
    EXPECT(kvosFindC_Z_8u(line, 0, &len) == StatusOk && len == (int32_t)strlen(text));

    int32_t start = 0, valueLen = 0;
    EXPECT(FieldValue(line, len, "lang", &start, &valueLen));
    printf("lang = %.*s\n", (int)valueLen, text + start);
    EXPECT(valueLen == 1 && text[start] == 'C');
    EXPECT(FieldValue(line, len, "size", &start, &valueLen) && valueLen == 4);
    EXPECT(!FieldValue(line, len, "mode", &start, &valueLen));

    int32_t index = 0;
    EXPECT(kvosFindRevC_8u(line, len, ';', &index) == StatusOk && index == 20);
    EXPECT(kvosFindRevCAny_8u(line, len, (const uint8_t*)"=;", 2, &index) == StatusOk &&
           index == 26);
    /* An empty pattern is not found anywhere (-1, not 0). */
    EXPECT(kvosFind_8u(line, len, line, 0, &index) == StatusOk && index == -1);

    /* UTF-16: the same calls on code units. */
    const uint16_t word[] = {'s', 't', 'r', 'a', 0x00DF, 'e', 0};
    const uint16_t sharpS[] = {0x00DF, 0};
    EXPECT(kvosFind_Z_16u(word, sharpS, &index) == StatusOk && index == 4);
    EXPECT(kvosFindC_16u(word, 6, 'x', &index) == StatusOk && index == -1);
    puts("search: ok");
    return 0;
}
