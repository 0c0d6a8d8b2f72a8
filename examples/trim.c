/* Trimming one element or any element of a set from the ends of a string, copying or in
 * place. Built and run by ctest. */
#include <stdio.h>
#include <string.h>

#include "kvochw7.h"

#define EXPECT(cond) \
    if (!(cond)) return fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond), 1

int main(void) {
    const uint8_t* line = (const uint8_t*)" \t value = 42 \r\n";
    const int32_t len = (int32_t)strlen((const char*)line);
    const uint8_t* blanks = (const uint8_t*)" \t\r\n";
    uint8_t out[32];
    int32_t outLen = 0;
    EXPECT(kvosTrimCAny_8u(line, len, blanks, 4, out, &outLen) == StatusOk);
    printf("trimmed: [%.*s]\n", (int)outLen, (const char*)out);
    EXPECT(outLen == 10 && memcmp(out, "value = 42", 10) == 0);
    EXPECT(kvosTrimEndCAny_8u(line, len, blanks, 4, out, &outLen) == StatusOk && outLen == 13);
    EXPECT(kvosTrimStartCAny_8u(line, len, blanks, 4, out, &outLen) == StatusOk && outLen == 13);

    /* Everything trimmable: length 0 and the destination is not touched. */
    out[0] = '#';
    EXPECT(kvosTrimC_8u((const uint8_t*)"----", 4, '-', out, &outLen) == StatusOk);
    EXPECT(outLen == 0 && out[0] == '#');

    uint16_t padded[] = {'0', '0', '7', '0', '0'};
    int32_t units = 5;
    EXPECT(kvosTrimC_16u_I(padded, &units, '0') == StatusOk);
    EXPECT(units == 1 && padded[0] == '7');
    puts("trim: ok");
    return 0;
}
