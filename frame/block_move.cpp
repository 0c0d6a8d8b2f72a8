// Overlap-safe block moves: MoveBytes and MoveUnits of frame/block.h. A forward copy by
// repeated string moves serves 32 KiB and more when the source does not lie before the
// destination; otherwise a general move runs forwards or backwards with aligned stores.
// Below 64 bytes chunk moves serve every tier, without asking for one; from 64 bytes the
// wide tiers take the routines of block_tiers.h.
// Tested by tests/frame/block_test.cpp.
#include <immintrin.h>

#include "frame/block.h"
#include "frame/block_chunks.h"
#include "frame/block_entry.h"
#include "frame/block_tiers.h"
#include "frame/tier_jumps.h"

namespace {

// Every step below loads its bytes before it stores them, and the steps run in the
// direction that never overwrites source bytes not yet read.

inline __m128i Load16Aligned(const uint8_t* p) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m128i Load16By4(const uint8_t* p) {
    uint32_t w[4];
    memcpy(w, p, 16);
    return _mm_setr_epi32(int(w[0]), int(w[1]), int(w[2]), int(w[3]));
}
inline __m128i Load16By8(const uint8_t* p) {
    uint64_t w[2];
    memcpy(w, p, 16);
    return _mm_set_epi64x(int64_t(w[1]), int64_t(w[0]));
}
inline void Store16Aligned(uint8_t* p, __m128i v) {
    _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
}

enum class SourceLoad { Aligned16, By4, By8 };

inline SourceLoad LoadKind(const uint8_t* s) {
    uintptr_t a = reinterpret_cast<uintptr_t>(s);
    if ((a & 15) == 0) return SourceLoad::Aligned16;
    if ((a & 7) == 4) return SourceLoad::By4;
    return SourceLoad::By8;
}

// One 32-byte step: two 16-byte values from s (loaded as kind says), aligned stores at d.
template <SourceLoad kKind>
inline void Move32Aligned(const uint8_t* s, uint8_t* d) {
    __m128i a, b;
    if (kKind == SourceLoad::Aligned16) {
        a = Load16Aligned(s);
        b = Load16Aligned(s + 16);
    } else if (kKind == SourceLoad::By4) {
        a = Load16By4(s);
        b = Load16By4(s + 16);
    } else {
        a = Load16By8(s);
        b = Load16By8(s + 16);
    }
    Store16Aligned(d, a);
    Store16Aligned(d + 16, b);
}

// ---- forwards (source after destination) ----

// The last count < 32 (or < 64) bytes: 16-byte moves, then 8, 4, 2, 1.
inline void MoveRestForward(const uint8_t* s, uint8_t* d, size_t count) {
    while (count >= 16) {
        Copy16(s, d);
        s += 16;
        d += 16;
        count -= 16;
    }
    CopyBelow64(s, d, count);
}

template <SourceLoad kKind>
inline void MoveSteps32Forward(const uint8_t* s, uint8_t* d, size_t count) {
    while (count >= 32) {
        Move32Aligned<kKind>(s, d);
        s += 32;
        d += 32;
        count -= 32;
    }
    MoveRestForward(s, d, count);
}

void MoveForward(const uint8_t* s, uint8_t* d, size_t count) {
    if (count < 64) {
        CopyBelow64(s, d, count);
        return;
    }
    if (((reinterpret_cast<uintptr_t>(s) | reinterpret_cast<uintptr_t>(d)) & 15) == 0) {
        while (count >= 64) {
            MoveBlock<16, 4, true>(s, d);
            s += 64;
            d += 64;
            count -= 64;
        }
        MoveRestForward(s, d, count);
        return;
    }
    // Bring the destination to a 16-byte boundary: the bits of the distance to it.
    uintptr_t a = (0 - reinterpret_cast<uintptr_t>(d)) & 15;
    if (a & 1) {
        *d++ = *s++;
        count -= 1;
    }
    if (a & 2) {
        CopyScalar<2>(s, d);
        s += 2;
        d += 2;
        count -= 2;
    }
    if (a & 4) {
        CopyScalar<4>(s, d);
        s += 4;
        d += 4;
        count -= 4;
    }
    if (a & 8) {
        CopyScalar<8>(s, d);
        s += 8;
        d += 8;
        count -= 8;
    }
    switch (LoadKind(s)) {
        case SourceLoad::Aligned16:
            MoveSteps32Forward<SourceLoad::Aligned16>(s, d, count);
            break;
        case SourceLoad::By4:
            MoveSteps32Forward<SourceLoad::By4>(s, d, count);
            break;
        case SourceLoad::By8:
            MoveSteps32Forward<SourceLoad::By8>(s, d, count);
            break;
    }
}

// ---- backwards (source before destination); s and d point past the end ----

// The chunks of 1, 2, 4 and 8 bytes named by the bits of kLow, in that order from the
// ends s and d down.
template <unsigned kLow>
__attribute__((always_inline)) inline void MoveLowChunksBackward(const uint8_t* s, uint8_t* d) {
    constexpr size_t e2 = (kLow & 1) + (kLow & 2), e4 = e2 + (kLow & 4), e8 = e4 + (kLow & 8);
    if (kLow & 1) d[-1] = s[-1];
    if (kLow & 2) CopyScalar<2>(s - e2, d - e2);
    if (kLow & 4) CopyScalar<4>(s - e4, d - e4);
    if (kLow & 8) CopyScalar<8>(s - e8, d - e8);
}

// count < 64: the chunk layout of CopyBelow64 taken in the reverse order, from the
// end down; one branch per nibble of the count, as in CopySmall.
__attribute__((always_inline)) inline void MoveSmallBackward(const uint8_t* s, uint8_t* d,
                                                             size_t count) {
    switch (unsigned(count) & 15) {
#define KVO_BACK_CASE(k)                \
    case k:                             \
        MoveLowChunksBackward<k>(s, d); \
        break;
        KVO_NIBBLE_CASES(KVO_BACK_CASE)
#undef KVO_BACK_CASE
        default:
            __builtin_unreachable();
    }
    s -= count & 15;
    d -= count & 15;
    switch ((unsigned(count) >> 4) & 3) {
        case 1:
            Copy16(s - 16, d - 16);
            break;
        case 2:
            Copy32(s - 32, d - 32);
            break;
        case 3:
            Copy16(s - 16, d - 16);
            Copy32(s - 48, d - 48);
            break;
    }
}

inline void MoveRestBackward(const uint8_t* s, uint8_t* d, size_t count) {
    while (count >= 16) {
        s -= 16;
        d -= 16;
        Copy16(s, d);
        count -= 16;
    }
    MoveSmallBackward(s, d, count);
}

template <SourceLoad kKind>
inline void MoveSteps32Backward(const uint8_t* s, uint8_t* d, size_t count) {
    while (count >= 32) {
        s -= 32;
        d -= 32;
        Move32Aligned<kKind>(s, d);
        count -= 32;
    }
    MoveRestBackward(s, d, count);
}

void MoveBackward(const uint8_t* s, uint8_t* d, size_t count) {
    if (count < 64) {
        MoveSmallBackward(s, d, count);
        return;
    }
    if (((reinterpret_cast<uintptr_t>(s) | reinterpret_cast<uintptr_t>(d)) & 15) == 0) {
        while (count >= 64) {
            s -= 64;
            d -= 64;
            MoveBlock<16, 4, true>(s, d);
            count -= 64;
        }
        MoveRestBackward(s, d, count);
        return;
    }
    // Bring the destination's end down to a 16-byte boundary: its low bits, taken from
    // the lowest up.
    uintptr_t a = reinterpret_cast<uintptr_t>(d);
    if (a & 1) {
        *--d = *--s;
        count -= 1;
    }
    if (a & 2) {
        s -= 2;
        d -= 2;
        CopyScalar<2>(s, d);
        count -= 2;
    }
    if (a & 4) {
        s -= 4;
        d -= 4;
        CopyScalar<4>(s, d);
        count -= 4;
    }
    if (a & 8) {
        s -= 8;
        d -= 8;
        CopyScalar<8>(s, d);
        count -= 8;
    }
    switch (LoadKind(s)) {
        case SourceLoad::Aligned16:
            MoveSteps32Backward<SourceLoad::Aligned16>(s, d, count);
            break;
        case SourceLoad::By4:
            MoveSteps32Backward<SourceLoad::By4>(s, d, count);
            break;
        case SourceLoad::By8:
            MoveSteps32Backward<SourceLoad::By8>(s, d, count);
            break;
    }
}

}  // namespace

// The baseline tier from 64 bytes, entered through MoveBytesOnTier.
Status MoveBytesBase(const uint8_t* s, uint8_t* d, size_t count) {
    uintptr_t from = reinterpret_cast<uintptr_t>(s);
    uintptr_t to = reinterpret_cast<uintptr_t>(d);
    if (count >= kStringMoveBytes && from >= to)
        CopyByStringMoves(s, d, count);
    else if (from > to)
        MoveForward(s, d, count);
    else if (from < to)
        MoveBackward(s + count, d + count, count);
    return StatusOk;
}

namespace {

// count < 64: the chunks forwards when the source lies after the destination, in the
// reverse order from the end when before it; equal addresses move nothing.
__attribute__((always_inline)) inline void MoveBelow64(const uint8_t* s, uint8_t* d, size_t count) {
    if (s > d)
        CopyBelow64(s, d, count);
    else if (s < d)
        MoveSmallBackward(s + count, d + count, count);
}

constexpr size_t kMoveChunksBelow = 64;

}  // namespace

// On a 64-byte boundary, so that the short path sits in the fewest fetch windows wherever
// the link places it.
__attribute__((aligned(64))) Status MoveBytes(const void* src, void* dst, int32_t count) {
    return BytesEntry<kMoveChunksBelow, MoveBelow64, MoveBytesOnTier>(src, dst, count);
}

Status MoveUnits(const uint16_t* src, uint16_t* dst, int32_t count) {
    if (src == nullptr || dst == nullptr) return StatusNullPointer;
    if (count < 1) return StatusSize;
    // Counts above 0x3FFFFFFF units would not fit a signed 32-bit byte count; the move
    // takes the full byte count, which a size_t holds.
    return RegionOfAnySize<kMoveChunksBelow, MoveBelow64, MoveBytesOnTier>(
        reinterpret_cast<const uint8_t*>(src), reinterpret_cast<uint8_t*>(dst), 2 * size_t(count));
}
