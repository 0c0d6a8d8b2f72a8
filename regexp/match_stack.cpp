// Stack segments for deep searches: when a matcher level would start below the current
// stack's bound, MatchOnNextSegment runs it (and everything it calls) on the next segment,
// a block from the core layer's allocator kept for the rest of the search and released by
// ReleaseMatchMemory. The depth budget bounds how many segments a search can take. Tested by
// tests/regexp/match_stack_test.cpp.
#include <stddef.h>

#include "frame/core_bridge.h"
#include "regexp/matcher.h"

#if defined(__SANITIZE_ADDRESS__)
#define KVO_FIBER_NOTES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVO_FIBER_NOTES 1
#endif
#endif
#ifdef KVO_FIBER_NOTES
#include <sanitizer/common_interface_defs.h>
#endif

// Calls fn(arg) with the stack pointer at top (16-byte aligned) and returns its result;
// the caller's stack pointer comes back through rbp, which fn preserves.
extern "C" int32_t kvoRunOnStack(void* arg, int32_t (*fn)(void*), void* top);
asm(R"(
    .text
    .p2align 4
    .globl kvoRunOnStack
    .hidden kvoRunOnStack
    .type kvoRunOnStack, @function
kvoRunOnStack:
    .cfi_startproc
    pushq %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    movq %rsp, %rbp
    .cfi_def_cfa_register %rbp
    movq %rdx, %rsp
    callq *%rsi
    movq %rbp, %rsp
    popq %rbp
    .cfi_def_cfa %rsp, 8
    ret
    .cfi_endproc
    .size kvoRunOnStack, .-kvoRunOnStack
)");

// A segment's header sits at its low end; its levels grow down from its high end.
struct StackSegment {
    StackSegment* next;  // the segment after this one, null until a search goes that deep
    uintptr_t unused;    // keeps the levels' area 16-byte aligned
};

namespace {

struct SegmentCall {
    const uint8_t* pos;
    int32_t remaining;
    MatchContext* ctx;
#ifdef KVO_FIBER_NOTES
    const void* callerBottom;
    size_t callerSize;
#endif
};

int32_t MatchOnSegment(void* arg) {
    SegmentCall* call = static_cast<SegmentCall*>(arg);
#ifdef KVO_FIBER_NOTES
    __sanitizer_finish_switch_fiber(nullptr, &call->callerBottom, &call->callerSize);
#endif
    const int32_t result = MatchNodes(call->pos, call->remaining, call->ctx);
#ifdef KVO_FIBER_NOTES
    __sanitizer_start_switch_fiber(nullptr, call->callerBottom, call->callerSize);
#endif
    return result;
}

}  // namespace

int32_t MatchOnNextSegment(const uint8_t* pos, int32_t remaining, MatchContext* ctx) {
    MatchWork& w = ctx->work;
    StackSegment* seg = w.current ? w.current->next : w.segments;
    if (!seg) {
        seg = static_cast<StackSegment*>(AllocateBlock(kSegmentBytes));
        if (!seg) {
            // Without the memory the attempt cannot go on: it fails like one out of
            // steps, so that no shorter match is reported in its place.
            w.stepsLeft = -1;
            ctx->report.pathsCut = 1;
            return 1;
        }
        seg->next = nullptr;
        if (w.current) {
            w.current->next = seg;
        } else {
            w.segments = seg;
        }
    }
    const uintptr_t savedLow = ctx->stack.low;
    StackSegment* const savedCurrent = w.current;
    const uintptr_t base = uintptr_t(seg);
    ctx->stack.low = base + sizeof(StackSegment) + kSegmentReserve;
    w.current = seg;
    SegmentCall call;
    call.pos = pos;
    call.remaining = remaining;
    call.ctx = ctx;
    void* top = reinterpret_cast<void*>((base + kSegmentBytes) & ~uintptr_t(15));
#ifdef KVO_FIBER_NOTES
    void* fake = nullptr;
    __sanitizer_start_switch_fiber(&fake, reinterpret_cast<void*>(base + sizeof(StackSegment)),
                                   kSegmentBytes - sizeof(StackSegment));
#endif
    const int32_t result = kvoRunOnStack(&call, MatchOnSegment, top);
#ifdef KVO_FIBER_NOTES
    __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
#endif
    w.current = savedCurrent;
    ctx->stack.low = savedLow;
    return result;
}

void ReleaseMatchMemory(MatchContext* ctx) {
    StackSegment* seg = ctx->work.segments;
    while (seg) {
        StackSegment* next = seg->next;
        ReleaseBlock(seg);
        seg = next;
    }
    ctx->work.segments = nullptr;
    ctx->work.current = nullptr;
}
