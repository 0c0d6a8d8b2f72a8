/* The three 32-bit string hashes; their values are fixed, so they may be stored, and the
 * 8u and 16u forms agree on text below U+0100. Built and run by ctest. */
#include <stdio.h>
#include <string.h>

#include "kvochw7.h"

#define EXPECT(cond) \
    if (!(cond)) return fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond), 1

int main(void) {
    const uint8_t* word = (const uint8_t*)"abc";
    const uint16_t wide[] = {'a', 'b', 'c'};
    uint32_t shiftXor = 0, poly = 0, bernstein = 0, wideHash = 0;
    EXPECT(kvosHash_8u32u(word, 3, &shiftXor) == StatusOk);
    EXPECT(kvosHashSJ2_8u32u(word, 3, &poly) == StatusOk);
    EXPECT(kvosHashMSCS_8u32u(word, 3, &bernstein) == StatusOk);
    printf("abc: %u %u %u\n", shiftXor, poly, bernstein);
    EXPECT(shiftXor == 291 && poly == 96354 && bernstein == 193409669u);
    EXPECT(kvosHashSJ2_16u32u(wide, 3, &wideHash) == StatusOk && wideHash == poly);

    /* The MSCS hash stops at the first zero element; the others read every element. */
    const uint8_t withZero[] = {'a', 'b', 'c', 0, 'd'};
    uint32_t h = 0;
    EXPECT(kvosHashMSCS_8u32u(withZero, 5, &h) == StatusOk && h == bernstein);
    EXPECT(kvosHashSJ2_8u32u(withZero, 5, &h) == StatusOk && h != poly);

    /* A bucket index for a table of 64 buckets. */
    EXPECT(kvosHashSJ2_8u32u((const uint8_t*)"needle", 6, &h) == StatusOk);
    printf("bucket of needle: %u\n", h % 64);
    puts("hash: ok");
    return 0;
}
