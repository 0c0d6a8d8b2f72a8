// Calls into libkvocore-8.2.so: allocation and release (the feature queries and the
// tier choice are inline in core_bridge.h). Tested by tests/core/core_test.cpp.
#include "frame/core_bridge.h"

#include "kvocore.h"

void* AllocateBlock(int32_t bytes) {
    if (bytes < 1) return nullptr;
    return kvoMalloc(bytes);
}

void ReleaseBlock(void* block) {
    kvoFree(block);
}
