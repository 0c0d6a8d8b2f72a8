// Tier dispatchers of the exports whose wide kernels start right above their inline
// baseline steps (byte element search both ways, exact compare and equality) and of the
// block copy, move and fill. Each takes the kernel's (up to) four arguments, asks the
// core layer once (the answer to the AVX2 query names the tier, see ChooseTier in
// core_bridge.h) and jumps into the tier's kernel, so the kernel returns straight to the
// export's caller. Written here rather than in C++ so that the arguments wait in four
// stack words instead of callee-saved registers, and the kernel is entered by a jump.
// Declared in frame/tier_jumps.h; tested through the exports by the tier fixtures of
// tests/search/ and tests/compare/, and by tests/frame/block_test.cpp.

// The feature bits of kvocore.h.
#define FEATURE_SSE42 0x80
#define FEATURE_AVX2 0x100
#define FEATURE_BOTH 0x300

// The first \args (3, 4 or 5) argument registers in stack words across a query of
// \feature; the answer in %eax, the stack as at entry afterwards. Three words keep the
// call's 16-byte stack alignment without a step of their own.
    .macro ASK feature, args=4
    push %rdi
    .cfi_adjust_cfa_offset 8
    push %rsi
    .cfi_adjust_cfa_offset 8
    push %rdx
    .cfi_adjust_cfa_offset 8
    .if \args >= 4
    push %rcx
    .cfi_adjust_cfa_offset 8
    .if \args == 5
    push %r8
    .else
    sub $8, %rsp  // the call's 16-byte stack alignment
    .endif
    .cfi_adjust_cfa_offset 8
    .endif
    mov $\feature, %edi
    call *ownGetFeature@GOTPCREL(%rip)
    .if \args >= 4
    .if \args == 5
    pop %r8
    .else
    add $8, %rsp
    .endif
    .cfi_adjust_cfa_offset -8
    pop %rcx
    .cfi_adjust_cfa_offset -8
    .endif
    pop %rdx
    .cfi_adjust_cfa_offset -8
    pop %rsi
    .cfi_adjust_cfa_offset -8
    pop %rdi
    .cfi_adjust_cfa_offset -8
    .endm

// The opening of a library-internal routine.
    .macro FUNCTION name
    .globl \name
    .hidden \name
    .type \name, @function
    .p2align 4
\name:
    .cfi_startproc
    .endm

    .macro TIER_JUMP name, base, avx2, avx512, args=4
    FUNCTION \name
    ASK FEATURE_AVX2, \args
    // Both tier bits: the widest tier straight through.
    mov %eax, %r8d
    and $FEATURE_BOTH, %r8d
    cmp $FEATURE_BOTH, %r8d
    je \avx512
    test $FEATURE_AVX2, %eax
    jnz \avx2
    test %eax, %eax
    jz \base
    // Present without tier bits: a core layer whose answers tell presence alone, asked
    // once more for AVX-512.
    ASK FEATURE_BOTH, \args
    test %eax, %eax
    jnz \avx512
    jmp \avx2
    .cfi_endproc
    .size \name, . - \name
    .endm

// Asks for \feature with the five arguments of a set search kept and jumps to \next
// with the answer as a sixth argument.
    .macro ANSWER_JUMP name, feature, next
    FUNCTION \name
    ASK \feature, 5
    mov %eax, %r9d
    jmp \next
    .cfi_endproc
    .size \name, . - \name
    .endm

    .text
    TIER_JUMP FindByteOnTier, FindByteBaseTo, FindByteAvx2To, FindByteAvx512To
    TIER_JUMP FindByteRevOnTier, FindByteRevBaseTo, FindByteRevAvx2To, FindByteRevAvx512To
    TIER_JUMP CompareBytesOnTier, CompareBytesBase, CompareBytesAvx2, CompareBytesAvx512
    TIER_JUMP EqualBytesOnTier, EqualBytesBase, EqualBytesAvx2, EqualBytesAvx512
    // The caseless byte compare's start right above its inline short kernel.
    TIER_JUMP LatinBytesOnTier, LatinBytesBase, LatinBytesAvx2, LatinBytesAvx512
    ANSWER_JUMP FindAnyAsk8, FEATURE_SSE42, FindAnyAnswered8
    ANSWER_JUMP FindAnyAsk16, FEATURE_SSE42, FindAnyAnswered16
    ANSWER_JUMP FindAnyRevAsk8, FEATURE_SSE42, FindAnyRevAnswered8
    ANSWER_JUMP FindAnyRevAsk16, FEATURE_SSE42, FindAnyRevAnswered16
    TIER_JUMP CopyBytesOnTier, CopyBytesBase, CopyBytesAvx2, CopyBytesAvx512, 3
    TIER_JUMP MoveBytesOnTier, MoveBytesBase, MoveBytesAvx2, MoveBytesAvx512, 3
    TIER_JUMP ZeroBytesOnTier, ZeroBytesBase, ZeroBytesAvx2, ZeroBytesAvx512, 3

    .section .note.GNU-stack, "", @progbits
