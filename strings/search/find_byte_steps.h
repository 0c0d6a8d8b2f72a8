// The baseline byte search's step chain for strings and tails of under 79 bytes: one
// step each of 32, 16, 8 and 4 bytes where they fit, then single bytes. Inline, so that
// the FindC exports run it without a call or a stack frame; FindByteBase
// (find_char.cpp) ends its block scans with it. Tested by tests/search/find_char_test.cpp.
#pragma once

#include <immintrin.h>
#include <stdint.h>

#include "frame/vector/lanes128.h"

// The bytes [p, p + rest), rest < 79, vv holding v in every lane. Returns the position
// relative to s, or -1. The two vectors of the 32-byte step share one test. The hints lay
// every step out on the straight path: jumps taken cost more here than the work of a
// step, and a string of 60 bytes or more takes every step.
__attribute__((always_inline)) static inline int32_t FindByteSteps(const uint8_t* s,
                                                                   const uint8_t* p, int32_t rest,
                                                                   uint8_t v, __m128i vv) {
    uint32_t m;
    if (__builtin_expect(rest >= 32, 1)) {
        m = MatchMask16(p, vv) | (MatchMask16(p + 16, vv) << 16);
        if (m != 0) return int32_t(p - s) + Lowest(m);
        p += 32;
        rest -= 32;
    }
    if (__builtin_expect(rest >= 16, 1)) {
        if ((m = MatchMask16(p, vv)) != 0) return int32_t(p - s) + Lowest(m);
        p += 16;
        rest -= 16;
    }
    if (__builtin_expect(rest >= 8, 1)) {
        if ((m = MatchMask8(p, vv)) != 0) return int32_t(p - s) + Lowest(m);
        p += 8;
        rest -= 8;
    }
    if (__builtin_expect(rest >= 4, 1)) {
        if ((m = MatchMask4(p, vv)) != 0) return int32_t(p - s) + Lowest(m);
        p += 4;
        rest -= 4;
    }
    // Single bytes, two per round: half the loop's jumps.
    int32_t i = 0;
    for (; i + 1 < rest; i += 2) {
        if (p[i] == v) return int32_t(p - s) + i;
        if (p[i + 1] == v) return int32_t(p - s) + i + 1;
    }
    if (i < rest && p[i] == v) return int32_t(p - s) + i;
    return -1;
}

// The bytes [e - rest, e), highest first, in the same step sizes.
__attribute__((always_inline)) static inline int32_t FindByteRevSteps(const uint8_t* s,
                                                                      const uint8_t* e,
                                                                      int32_t rest, uint8_t v,
                                                                      __m128i vv) {
    uint32_t m;
    if (__builtin_expect(rest >= 32, 1)) {
        m = MatchMask16(e - 32, vv) | (MatchMask16(e - 16, vv) << 16);
        if (m != 0) return int32_t(e - 32 - s) + Highest(m);
        e -= 32;
        rest -= 32;
    }
    if (__builtin_expect(rest >= 16, 1)) {
        if ((m = MatchMask16(e - 16, vv)) != 0) return int32_t(e - 16 - s) + Highest(m);
        e -= 16;
        rest -= 16;
    }
    if (__builtin_expect(rest >= 8, 1)) {
        if ((m = MatchMask8(e - 8, vv)) != 0) return int32_t(e - 8 - s) + Highest(m);
        e -= 8;
        rest -= 8;
    }
    if (__builtin_expect(rest >= 4, 1)) {
        if ((m = MatchMask4(e - 4, vv)) != 0) return int32_t(e - 4 - s) + Highest(m);
        e -= 4;
        rest -= 4;
    }
    int32_t i = 1;
    for (; i < rest; i += 2) {
        if (e[-i] == v) return int32_t(e - i - s);
        if (e[-i - 1] == v) return int32_t(e - i - 1 - s);
    }
    if (i == rest && e[-i] == v) return int32_t(e - i - s);
    return -1;
}
