// Literal searches of the search driver: exact forward and backward searches for a byte
// or a byte string, and the ASCII-caseless forward and backward scans ('a'..'z' fold to
// 'A'..'Z' on both sides). Each returns the position or -1 and never reads outside
// [src, src + len). Tested by tests/regexp/find_literals_test.cpp.
#pragma once

#include <stdint.h>

int32_t FindByteFwd(const uint8_t* src, int32_t len, uint8_t val);
int32_t FindByteBack(const uint8_t* src, int32_t len, uint8_t val);
int32_t FindBytesFwd(const uint8_t* src, int32_t len, const uint8_t* find, int32_t findLen);
int32_t FindBytesBack(const uint8_t* src, int32_t len, const uint8_t* find, int32_t findLen);
int32_t FindLiteralCaseless(const uint8_t* src, int32_t len, const uint8_t* find, int32_t findLen);
int32_t FindLiteralCaselessRev(const uint8_t* src, int32_t len, const uint8_t* find,
                               int32_t findLen);
