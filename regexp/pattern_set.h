// Entry scans of the pattern sets (regexp/pattern_set.cpp), declared for their tests.
// Both read the array through unaligned-safe loads and return the lowest matching index,
// or -1 when there is none.
#pragma once

#include <stdint.h>

// Index of the first null pointer among count 8-byte pattern pointers at entries.
int32_t FindFreeEntry(const uint8_t* entries, uint32_t count);
// Index of the first of count signed 32-bit identifiers at ids equal to id.
int32_t FindEntryWithId(const uint8_t* ids, uint32_t count, int32_t id);
