// The library's side of the core layer: allocation and release for the InitAlloc and
// Free exports, the feature query asked by the set searches and trims, and ChooseTier
// (declared in frame/vector/tier.h).
#pragma once

#include <stdint.h>

#include "frame/vector/tier.h"

// Null for a count below 1 (without asking the allocator), else kvoMalloc's answer.
void* AllocateBlock(int32_t bytes);
// Hands the pointer to kvoFree unchecked, null included.
void ReleaseBlock(void* block);
// True when the SSE4.2 string instructions may be used; asked anew on every call.
bool HaveStringInstructions();
