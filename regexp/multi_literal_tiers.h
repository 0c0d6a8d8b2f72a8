// Pieces the nibble filter's scans share across tiers (multi_literal.cpp and its AVX2
// kernel, multi_literal_avx2.cpp): the comparison of a candidate literal and of a
// candidate position's buckets, and the block loop over a lane type each tier's file
// defines, all with internal linkage so that each tier's file keeps its own copy. Tested
// by tests/regexp/find_multi_literal_test.cpp on every tier.
#pragma once

#include <stdint.h>
#include <string.h>

#include "regexp/multi_literal.h"

// The AVX2 kernel: 32 positions per step from `from` for as long as whole vectors fit.
// Returns the first position where a literal occurs (lowest index in *which, the block
// kept in *last), or -1 with *next the first position it did not look at. Only for the
// AVX2 and AVX-512 tiers.
int32_t NibbleFindAvx2(const NibbleFilter* f, const LiteralList& l, const uint8_t* src, int32_t len,
                       int32_t from, int32_t* which, int32_t* next, NibbleBlock* last);

// Whether literal k of l occurs at p, with room bytes readable from p: its first eight
// bytes as one word where room allows, the rest byte by byte.
static inline bool NibbleLiteralAt(const NibbleFilter* f, const LiteralList& l, int32_t k,
                                   const uint8_t* p, int32_t room) {
    const int32_t len = f->length[k];
    if (len > room) return false;
    const int32_t head = len < 8 ? len : 8;
    if (room >= 8) {
        uint64_t x;
        memcpy(&x, p, 8);
        const uint64_t keep = head == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * head)) - 1;
        if (((x | f->foldBits[k]) ^ f->want[k]) & keep) return false;
    } else {
        for (int32_t j = 0; j < head; ++j)
            if (uint8_t(p[j] | (f->foldBits[k] >> (8 * j))) != uint8_t(f->want[k] >> (8 * j)))
                return false;
    }
    if (len <= 8) return true;
    uint8_t one;
    const uint8_t* bytes = ListBytes(l, k, &one);
    const bool caseless = ListCaseless(l, k);
    for (int32_t j = 8; j < len; ++j) {
        const uint8_t b = bytes[j], c = p[j];
        if (c == b) continue;
        const uint8_t lower = uint8_t(c | 0x20);
        if (!caseless || (c ^ b) != 0x20 || lower < 'a' || lower > 'z') return false;
    }
    return true;
}

// Lowest literal index of the buckets in bits that occurs at p, or -1. With eight bytes
// of room the position's first eight are loaded once and every literal of a bucket is
// compared with them without branches (which literal fits is as good as random). Literals
// that can occur at one position share their folded leading bytes, which the buckets are
// sorted by with equal keys in index order, so a bucket's first fit is its lowest.
static inline int32_t ConfirmBuckets(const NibbleFilter* f, const LiteralList& l, uint32_t bits,
                                     const uint8_t* p, int32_t room) {
    int32_t best = -1;
    if (room < 8) {
        for (; bits; bits &= bits - 1) {
            const int32_t b = __builtin_ctz(bits);
            for (int32_t i = f->bucketStart[b]; i < f->bucketStart[b + 1]; ++i) {
                const int32_t k = f->order[i];
                if ((best < 0 || k < best) && NibbleLiteralAt(f, l, k, p, room)) best = k;
            }
        }
        return best;
    }
    uint64_t x;
    memcpy(&x, p, 8);
    for (; bits; bits &= bits - 1) {
        const int32_t b = __builtin_ctz(bits);
        const int32_t first = f->bucketStart[b];
        uint32_t fits = 0;
        for (int32_t i = first; i < f->bucketStart[b + 1]; ++i) {
            const int32_t k = f->order[i];
            fits |= uint32_t((((x | f->foldBits[k]) ^ f->want[k]) & f->keep[k]) == 0)
                    << (i - first);
        }
        for (; fits; fits &= fits - 1) {
            const int32_t k = f->order[first + __builtin_ctz(fits)];
            if (f->length[k] > 8 && !NibbleLiteralAt(f, l, k, p, room)) continue;
            if (best < 0 || k < best) best = k;
            break;
        }
    }
    return best;
}

// The first position of hits (bit k: position at + k, bucket bits in bits[k]) where a
// literal occurs, or -1; the lowest literal index there goes to *which.
static inline int32_t ConfirmHits(const NibbleFilter* f, const LiteralList& l, const uint8_t* src,
                                  int32_t len, int32_t at, uint32_t hits, const uint8_t* bits,
                                  int32_t* which) {
    for (; hits; hits &= hits - 1) {
        const int32_t p = at + __builtin_ctz(hits);
        const int32_t k = ConfirmBuckets(f, l, bits[p - at], src + p, len - p);
        if (k >= 0) {
            *which = k;
            return p;
        }
    }
    return -1;
}

// Blocks of Lanes::kBytes positions from `from` for as long as whole vectors fit, the
// tables in registers; the first position where a literal occurs (lowest index in *which,
// the block kept in *last), or -1 with *next the first position not looked at. Lanes gives
// Vec, kBytes, Table(16 table bytes), Splat(byte), Load(p), Or, And, Shuffle (bytes of a
// table by the low nibbles of an index), High (each byte shifted down four bits), Store,
// and Set (one bit per nonzero byte).
template <typename Lanes, int32_t kWidth>
static inline int32_t NibbleBlockLoop(const NibbleFilter* f, const LiteralList& l,
                                      const uint8_t* src, int32_t len, int32_t from, int32_t* which,
                                      int32_t* next, NibbleBlock* last) {
    using Vec = typename Lanes::Vec;
    constexpr int32_t kBytes = Lanes::kBytes;
    Vec low[kWidth], high[kWidth];
    for (int32_t j = 0; j < kWidth; ++j) {
        low[j] = Lanes::Table(f->low[j]);
        high[j] = Lanes::Table(f->high[j]);
    }
    const Vec nibble = Lanes::Splat(0x0F);
    const Vec fold = Lanes::Splat(f->fold);
    int32_t i = from;
    // Every load of byte j reads [i + j, i + j + kBytes), inside the subject.
    for (; i + kBytes - 1 + kWidth <= len; i += kBytes) {
        Vec pass = Lanes::Splat(0xFF);
        for (int32_t j = 0; j < kWidth; ++j) {
            const Vec v = Lanes::Or(Lanes::Load(src + i + j), fold);
            const Vec lo = Lanes::Shuffle(low[j], Lanes::And(v, nibble));
            const Vec hi = Lanes::Shuffle(high[j], Lanes::And(Lanes::High(v), nibble));
            pass = Lanes::And(pass, Lanes::And(lo, hi));
        }
        const uint32_t hits = Lanes::Set(pass);
        if (!hits) continue;
        // The kept block is overwritten: it holds again only if a literal is found.
        last->start = -1;
        Lanes::Store(last->bits, pass);
        const int32_t q = ConfirmHits(f, l, src, len, i, hits, last->bits, which);
        if (q >= 0) {
            last->start = i;
            last->size = kBytes;
            last->hits = hits;
            return q;
        }
    }
    *next = i;
    return -1;
}
