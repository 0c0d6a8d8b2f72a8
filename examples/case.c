/* Case conversion: Latin forms change only A-Z and a-z; the Unicode forms map each
 * UTF-16 unit one to one, so text in UTF-8 goes through the UTF-16 converters. Built and
 * run by ctest. */
#include <stdio.h>
#include <string.h>

#include "kvochw7.h"

#define EXPECT(cond) \
    if (!(cond)) return fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond), 1

/* Uppercases UTF-8 text of up to 64 units into out (room for outCap bytes, zero-
 * terminated). Characters without a one-to-one mapping, such as the sharp s, stay. */
static Status UppercaseUtf8(const char* text, char* out, uint32_t outCap) {
    uint16_t units[64], upper[64];
    uint32_t srcLen = (uint32_t)strlen(text), unitCount = 64;
    Status st = kvosConvertUTF_8u16u((const uint8_t*)text, &srcLen, units, &unitCount, 0);
    if (st != StatusOk) return st;
    if (srcLen != strlen(text)) return StatusSize; /* longer than this example's buffers */
    st = kvosUppercase_16u(units, upper, (int32_t)unitCount);
    if (st != StatusOk) return st;
    uint32_t outLen = outCap - 1;
    st = kvosConvertUTF_16u8u(upper, &unitCount, (uint8_t*)out, &outLen, 0);
    out[outLen] = 0;
    return st;
}

int main(void) {
    char ascii[] = "Hello, W\xc3\xb6rld";
    EXPECT(kvosUppercaseLatin_8u_I((uint8_t*)ascii, (int32_t)strlen(ascii)) == StatusOk);
    printf("Latin upper: %s\n", ascii); /* the UTF-8 bytes of o-umlaut are left alone */
    EXPECT(strcmp(ascii, "HELLO, W\xc3\xb6RLD") == 0);

    char out[128];
    EXPECT(UppercaseUtf8("\xc3\xa4rger, gr\xc3\xb6\xc3\x9f"
                         "er, \xcf\x83\xce\xbf\xcf\x86\xce\xaf\xce\xb1",
                         out, sizeof out) == StatusOk);
    printf("Unicode upper: %s\n", out);
    EXPECT(strcmp(out,
                  "\xc3\x84RGER, GR\xc3\x96\xc3\x9f"
                  "ER, \xce\xa3\xce\x9f\xce\xa6\xce\x8a\xce\x91") == 0);

    uint16_t dotted[] = {0x0130, 0x01C5, 0x212A};
    EXPECT(kvosLowercase_16u_I(dotted, 3) == StatusOk);
    /* U+0130 -> 'i', the titlecase U+01C5 -> U+01C6, the Kelvin sign has no mapping. */
    EXPECT(dotted[0] == 'i' && dotted[1] == 0x01C6 && dotted[2] == 0x212A);
    puts("case: ok");
    return 0;
}
