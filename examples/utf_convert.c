/* Streaming UTF-8 to UTF-16 conversion with fixed buffers: the incremental converter
 * reports what it consumed and wrote, and a sequence cut off by the end of a read is
 * completed by the next one. With a FILE argument: converts it to UTF-16LE on standard
 * output. Without: converts a sample in tiny pieces and checks the result against one
 * call. Built and run by ctest. */
#define _POSIX_C_SOURCE 200809L /* fmemopen */
#include <stdio.h>
#include <string.h>

#include "kvochw7.h"

#define EXPECT(cond) \
    if (!(cond)) return fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond), 1

enum { kInBytes = 16, kOutUnits = 8 }; /* tiny, to show the loop; use 64 KB in practice */

/* Converts all of in (UTF-8) to UTF-16 units in machine order on out. Returns StatusOk,
 * or StatusNullPointer when a read or write failed. */
static Status ConvertStream(FILE* in, FILE* out) {
    uint8_t bytes[kInBytes];
    uint16_t units[kOutUnits];
    uint32_t have = 0; /* bytes in the buffer, not yet converted */
    int atEnd = 0;
    for (;;) {
        if (!atEnd) {
            size_t got = fread(bytes + have, 1, sizeof bytes - have, in);
            if (got == 0) {
                if (ferror(in)) return StatusNullPointer;
                atEnd = 1;
            }
            have += (uint32_t)got;
        }
        uint32_t used = have, written = kOutUnits;
        Status st = kvosConvertUTF_8u16u(bytes, &used, units, &written, 0);
        if (st != StatusOk) return st;
        if (fwrite(units, sizeof units[0], written, out) != written) return StatusNullPointer;
        memmove(bytes, bytes + used, have - used);
        have -= used;
        if (atEnd && used == 0) {
            /* The input ended inside a sequence: each left-over byte stands for the unit
             * of the same value, as it would in the middle of the text. */
            for (uint32_t i = 0; i < have; ++i) {
                uint16_t unit = bytes[i];
                if (fwrite(&unit, sizeof unit, 1, out) != 1) return StatusNullPointer;
            }
            return StatusOk;
        }
    }
}

int main(int argc, char** argv) {
    if (argc > 1) {
        FILE* in = fopen(argv[1], "rb");
        if (!in) return perror(argv[1]), 2;
        Status st = ConvertStream(in, stdout);
        fclose(in);
        if (st != StatusOk) fprintf(stderr, "utf_convert: %s\n", kvoStatusText(st));
        return st == StatusOk ? 0 : 2;
    }
    /* Two-, three- and four-byte characters, an invalid byte and a cut-off sequence at
     * the very end. */
    static const char sample[] =
        "na\xc3\xafve caf\xc3\xa9 \xe2\x82\xac 5 \xf0\x9f\x98\x80 \xff end \xe2\x82";
    const uint32_t sampleLen = sizeof sample - 1;
    FILE* in = fmemopen((void*)sample, sampleLen, "rb");
    FILE* out = tmpfile();
    EXPECT(in && out && ConvertStream(in, out) == StatusOk);

    uint16_t expected[64], streamed[64];
    uint32_t used = sampleLen, written = 64;
    EXPECT(kvosConvertUTF_8u16u((const uint8_t*)sample, &used, expected, &written, 0) == StatusOk);
    EXPECT(used == sampleLen - 2); /* one call also leaves the cut-off sequence */
    expected[written++] = 0xE2;
    expected[written++] = 0x82;
    rewind(out);
    size_t got = fread(streamed, sizeof streamed[0], 64, out);
    printf("%u UTF-8 bytes -> %u UTF-16 units\n", sampleLen, (unsigned)got);
    EXPECT(got == written && memcmp(streamed, expected, written * sizeof expected[0]) == 0);
    EXPECT(expected[2] == 0x00EF && expected[15] == 0xD83D && expected[16] == 0xDE00);
    EXPECT(expected[18] == 0x00FF); /* the invalid byte 0xFF became U+00FF */

    /* And back: UTF-16 to UTF-8 gives the sample again up to the invalid byte (U+00FF
     * is written as C3 BF). */
    uint8_t back[64];
    uint32_t units = written - 2, bytes = sizeof back;
    EXPECT(kvosConvertUTF_16u8u(expected, &units, back, &bytes, 0) == StatusOk);
    EXPECT(memcmp(back, sample, 24) == 0 && back[24] == 0xC3 && back[25] == 0xBF);
    fclose(in);
    fclose(out);
    puts("utf_convert: ok");
    return 0;
}
