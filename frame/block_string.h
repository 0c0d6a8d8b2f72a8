// Repeated string moves and stores for the block routines, with the direction flag
// cleared for the operation and the caller's flags restored afterwards. Internal to
// frame/block_*.cpp (baseline and wide tiers); tested by tests/frame/block_test.cpp.
#pragma once

// The stack pointer steps over the red zone first, because pushfq writes below it.
#define KVO_STRING_OP(insn, ...)     \
    __asm__ volatile(                \
        "lea -128(%%rsp), %%rsp\n\t" \
        "pushfq\n\t"                 \
        "cld\n\t"                    \
        "rep " insn                  \
        "\n\t"                       \
        "popfq\n\t"                  \
        "lea 128(%%rsp), %%rsp"      \
        : __VA_ARGS__                \
        : "memory", "cc")

// Repeated moves of one width (movsb, movsw, movsl, movsq): n units from s to d, forwards.
#define KVO_STRING_MOVE(insn, s, d, n) KVO_STRING_OP(insn, "+S"(s), "+D"(d), "+c"(n) :)
// Repeated byte stores of the low byte of v: n bytes at d, forwards.
#define KVO_STRING_STORE_BYTES(d, n, v) KVO_STRING_OP("stosb", "+D"(d), "+c"(n) : "a"(v))
