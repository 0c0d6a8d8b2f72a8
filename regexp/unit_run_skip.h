// The gap skip's kernels of every tier (the baseline's in unit_run.cpp, the wide ones in
// unit_run_avx2.cpp and unit_run_avx512.cpp), reached through UnitRunSkip (unit_run.h),
// which also gives their contract. Tested by tests/regexp/unit_run_test.cpp on every tier.
#pragma once

#include <stdint.h>

#include "regexp/unit_run.h"

// Every kernel finds a byte v by one formula: with r = skipRows[v & 15] when v < 0x80
// (a byte shuffle yields 0 from 0x80 up, so the index needs no mask) and b =
// skipBits[v >> 4], v is a hit when ~r & b is nonzero. ASCII bytes give rows[v & 15] and
// their high nibble's bit; bytes from 0x80 up give r = 0 and b = 0xFF or 0.
const uint8_t* SkipNonMembersBase(const UnitRunScan* s, const uint8_t* q, const uint8_t* stop);
// Only when the AVX2 or the AVX-512 tier is reported.
const uint8_t* SkipNonMembersAvx2(const UnitRunScan* s, const uint8_t* q, const uint8_t* stop);
// Only when the AVX-512 tier is reported.
const uint8_t* SkipNonMembersAvx512(const UnitRunScan* s, const uint8_t* q, const uint8_t* stop);
