// AVX2 blocks of the UTF-8 to UTF-16 conversion: 32 ASCII bytes at a time, and 32-byte
// blocks of ASCII and two-byte forms or of ASCII, two- and three-byte forms, decoded at
// every position and the characters' units packed by shuffles. A block is taken only when
// its structure is checked (every lead followed by exactly its continuation bytes, no C0/C1
// leads, no overlong E0 form, nothing of four bytes or more), so its units are those of the
// byte-by-byte decoder; anything else is left to that decoder. Interface in utf8_forms.h;
// tested by tests/utf/utf_test.cpp on every tier.
#include "strings/utf/utf8_blocks256.h"

namespace {

__attribute__((always_inline)) inline uint32_t Convert(const uint8_t* src, uint32_t available,
                                                       uint16_t* dst, uint32_t capacity, bool swap,
                                                       uint32_t* written) {
    uint32_t si = 0, di = 0;
    while (available - si >= 32 && capacity - di >= 32) {
        const __m256i v = Load32(src + si);
        const uint32_t high = Bits32(v);
        if (high == 0) {
            StoreUnits16(dst + di, Widen(_mm256_castsi256_si128(v)), swap);
            StoreUnits16(dst + di + 16, Widen(_mm256_extracti128_si256(v, 1)), swap);
            si += 32;
            di += 32;
            continue;
        }
        if ((high & 0xFFFF) == 0) {
            StoreUnits16(dst + di, Widen(_mm256_castsi256_si128(v)), swap);
            si += 16;
            di += 16;
            continue;
        }
        // Spare units of a block's last group stay behind only where the conversion goes
        // on past them for sure: 29 more bytes give at least 8 more units (at most three
        // bytes a unit, and a cut-off start of at most five), and the room reaches past
        // them. Otherwise the block goes through a staging buffer.
        uint32_t n, used;
        if (available - si >= 64 && capacity - di >= 48) {
            // Stored in place, the following bytes loaded (the steady state of long text).
            used = DecodeTwoByte32(src + si, v, true, dst + di, swap, &n);
            if (used == 0) used = DecodeThreeByte32(src + si, v, true, dst + di, swap, &n);
            if (used == 0) break;
        } else {
            const bool more = available - si >= 34;
            alignas(32) uint16_t staged[40];
            used = DecodeTwoByte32(src + si, v, more, staged, swap, &n);
            if (used == 0) used = DecodeThreeByte32(src + si, v, more, staged, swap, &n);
            if (used == 0) break;
            CopyUnitsExactly(dst + di, staged, n);
        }
        si += used;
        di += n;
    }
    *written = di;
    return si;
}

}  // namespace

uint32_t Utf8ToUtf16BlocksAvx2(const uint8_t* src, uint32_t available, uint16_t* dst,
                               uint32_t capacity, bool swap, uint32_t* written) {
    return Convert(src, available, dst, capacity, swap, written);
}

Status Utf8ToUtf16Avx2(const uint8_t* src, uint32_t* srcLen, uint16_t* dst, uint32_t* dstLen,
                       int32_t bigEndian) {
    return ConvertAt<Convert>(src, srcLen, dst, dstLen, bigEndian != 0, 0, Utf8ToUtf16BlocksAvx2,
                              Utf8ToUtf16Rest);
}
