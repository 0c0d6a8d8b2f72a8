// Entry points of the 90 exports. Each is an 8-byte entry that does nothing but jump
// through its slot of kImplTable, so the implementation gets the caller's arguments
// and returns straight to the caller. The slot index comes from the entry's position
// in export_list.h.
#define KVO_EXPORT(name) ENTRY name, __COUNTER__
#define KVO_EXPORT_SHARED(name, impl) ENTRY name, __COUNTER__

    .macro ENTRY name, slot
    .globl \name
    .type \name, @function
    .p2align 3, 0xcc
\name:
    jmp *(kImplTable + 8 * \slot)(%rip)
    .p2align 3, 0xcc
    .size \name, 8
    .endm

    .text
#include "frame/export_list.h"

    .section .note.GNU-stack, "", @progbits
