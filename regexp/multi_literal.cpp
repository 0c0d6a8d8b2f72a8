// Multi-literal scans (see multi_literal.h). The nibble filter looks at 16 positions per
// step here (32 in the AVX2 kernel): for each of its leading bytes, two byte shuffles give
// the buckets whose literals allow that byte there, and the buckets left after the last
// byte are confirmed literal by literal. Positions too close to the end for whole vectors
// are looked up one at a time in the same tables. Tested by
// tests/regexp/find_multi_literal_test.cpp.
#include "regexp/multi_literal.h"

#include <tmmintrin.h>

#include "frame/core_bridge.h"
#include "regexp/literal_lanes.h"
#include "regexp/multi_literal_tiers.h"
#include "regexp/node_helpers.h"

namespace {

// Changes only 'a' to 'z', so '{' and '[' stay distinct and bytes from 0x80 up pass through
// unchanged.
inline uint8_t FoldAscii(uint8_t b) {
    return (b >= 'a' && b <= 'z') ? uint8_t(b - 0x20) : b;
}

// Whether literal k of l occurs at p (with room bytes from p to the end).
inline bool LiteralAt(const LiteralList& l, int32_t k, const uint8_t* p, int32_t room) {
    // Backing store for a NodeChar's single byte: bytes may point at it, so it has to live as long
    // as the comparison below.
    uint8_t one;
    const uint8_t* bytes;
    int32_t len;
    if (l.texts) {
        bytes = l.texts + k * kLiteralTextBytes;
        len = l.lengths[k];
    } else {
        const Node& n = ListNode(l, k);
        bytes = LiteralBytes(n, &one);
        len = LiteralLength(n);
    }
    // Must come before the loops, which read len bytes at p without a further bound check.
    if (len > room) return false;
    if (ListCaseless(l, k)) {
        for (int32_t j = 0; j < len; ++j)
            if (FoldAscii(p[j]) != FoldAscii(bytes[j])) return false;
    } else {
        for (int32_t j = 0; j < len; ++j)
            if (p[j] != bytes[j]) return false;
    }
    return true;
}

// Sorts count (key, value) pairs by key, equal keys keeping their order: two passes of
// byte-wide counting sort through the scratch arrays.
void SortByKey(uint16_t* keys, int32_t* values, uint16_t* keyScratch, int32_t* valueScratch,
               int32_t count) {
    // Low byte first, then high byte. The second pass keeps the first pass's order among equal
    // high bytes, which is what makes the whole 16-bit key sorted.
    for (int32_t shift = 0; shift < 16; shift += 8) {
        int32_t start[257];
        for (int32_t d = 0; d < 257; ++d) start[d] = 0;
        // Counts go one slot up, so that after the running sum start[d] is the number of smaller
        // digits, the first output index for d. Digits 2, 0, 2 give start[0] = 0 and start[2] = 1,
        // so the two 2s land at 1 and 2 in input order.
        for (int32_t i = 0; i < count; ++i) ++start[((keys[i] >> shift) & 0xFF) + 1];
        for (int32_t d = 0; d < 256; ++d) start[d + 1] += start[d];
        for (int32_t i = 0; i < count; ++i) {
            const int32_t at = start[(keys[i] >> shift) & 0xFF]++;
            keyScratch[at] = keys[i];
            valueScratch[at] = values[i];
        }
        for (int32_t i = 0; i < count; ++i) {
            keys[i] = keyScratch[i];
            values[i] = valueScratch[i];
        }
    }
}

}  // namespace

void BuildNibbleFilter(NibbleFilter* f, const LiteralList& l) {
    // Limited by the shortest literal, so each literal has a byte at every position looked up.
    int32_t width = 3;
    for (int32_t k = 0; k < l.count; ++k) {
        const int32_t len = ListLength(l, k);
        if (len < width) width = len;
    }
    f->width = width;
    // Buckets of neighbouring literals in folded-prefix order share their leading bytes,
    // which keeps the tables selective.
    uint16_t keys[kMaxNibbleLiterals], keyScratch[kMaxNibbleLiterals];
    int32_t order[kMaxNibbleLiterals], orderScratch[kMaxNibbleLiterals];
    for (int32_t k = 0; k < l.count; ++k) {
        const uint8_t b0 = FoldAscii(ListByte(l, k, 0));
        const uint8_t b1 = width > 1 ? FoldAscii(ListByte(l, k, 1)) : 0;
        // The first byte takes the high half, so literals sharing it become neighbours and the
        // second byte only orders them within that group.
        keys[k] = uint16_t((b0 << 8) | b1);
        order[k] = k;
    }
    SortByKey(keys, order, keyScratch, orderScratch, l.count);
    for (int32_t j = 0; j < 3; ++j)
        for (int32_t n = 0; n < 16; ++n) f->low[j][n] = f->high[j][n] = 0;
    // Rounded up so that i / perBucket stays below 8 and its bit fits a byte. Ten literals give 2
    // per bucket: buckets 0 to 4 are filled, and the clamp below makes 5 to 7 empty.
    const int32_t perBucket = (l.count + kNibbleBuckets - 1) / kNibbleBuckets;
    for (int32_t b = 0; b <= kNibbleBuckets; ++b) {
        const int32_t at = b * perBucket;
        f->bucketStart[b] = uint8_t(at < l.count ? at : l.count);
    }
    uint8_t fold = 0;
    for (int32_t k = 0; k < l.count; ++k)
        if (ListCaseless(l, k)) fold = 0x20;
    f->fold = fold;
    for (int32_t i = 0; i < l.count; ++i) {
        const int32_t k = order[i];
        const uint8_t bit = uint8_t(1u << (i / perBucket));
        f->order[i] = uint8_t(k);
        // Nibbles of different literals in a bucket mix: with 'a' (0x61) and 'r' (0x72) in one
        // bucket, 'b' (0x62) and 'q' (0x71) pass too. The tables can let through too much but
        // never drop a real occurrence.
        for (int32_t j = 0; j < width; ++j) {
            const uint8_t v = uint8_t(ListByte(l, k, j) | fold);
            f->low[j][v & 15] |= bit;
            f->high[j][v >> 4] |= bit;
        }
    }
    for (int32_t k = 0; k < l.count; ++k) {
        const int32_t len = ListLength(l, k);
        const bool caseless = ListCaseless(l, k);
        uint64_t want = 0, bits = 0;
        // Byte j goes to bits 8j and up. A caseless "Ab" gives want 0x6261, foldBits 0x2020 and
        // keep 0xFFFF.
        for (int32_t j = 0; j < 8 && j < len; ++j) {
            const uint8_t c = ListByte(l, k, j);
            const uint8_t lower = uint8_t(c | 0x20);
            // Only letters fold: '[' with bit 5 set is '{', so folding it would make the two
            // compare equal.
            const uint64_t folded = caseless && lower >= 'a' && lower <= 'z' ? 0x20 : 0;
            want |= uint64_t(c | folded) << (8 * j);
            bits |= folded << (8 * j);
        }
        f->length[k] = len;
        f->want[k] = want;
        f->foldBits[k] = bits;
        // Eight bytes need their own case because shifting a 64-bit value by 64 is undefined.
        // Length 3 gives 0xFFFFFF.
        f->keep[k] = len >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * len)) - 1;
    }
    f->tier = ChooseTier();
}

int32_t NibbleFind(const NibbleFilter* f, const LiteralList& l, const uint8_t* src, int32_t len,
                   int32_t from, int32_t* which, NibbleBlock* last) {
    const int32_t width = f->width;
    int32_t i = from;
    // Also keeps the shift below under 32, since a block has at most 32 positions. With start 100
    // and from 105, the hits of positions 100 to 104 are cleared.
    if (last->start >= 0 && from >= last->start && from < last->start + last->size) {
        // Resume inside the block the last scan stopped in.
        const uint32_t hits = last->hits & (~0u << (from - last->start));
        const int32_t q = ConfirmHits(f, l, src, len, last->start, hits, last->bits, which);
        if (q >= 0) return q;
        i = last->start + last->size;
    }
    int32_t q = -1;
    // The last of 32 positions reads up to i + 31 + width - 1, which must lie inside the subject.
    // On a miss, i is where the narrower scans carry on.
    if (f->tier != TierBase && i + 31 + width <= len) {
        q = NibbleFindAvx2(f, l, src, len, i, which, &i, last);
        if (q >= 0) return q;
    }
    if (i + 15 + width <= len) {
        switch (width) {
            case 1:
                q = NibbleBlockLoop<Lanes128, 1>(f, l, src, len, i, which, &i, last);
                break;
            case 2:
                q = NibbleBlockLoop<Lanes128, 2>(f, l, src, len, i, which, &i, last);
                break;
            default:
                q = NibbleBlockLoop<Lanes128, 3>(f, l, src, len, i, which, &i, last);
                break;
        }
        if (q >= 0) return q;
    }
    for (; i < len; ++i) {
        uint32_t bits = 0xFF;
        for (int32_t j = 0; j < width && bits; ++j) {
            // No literal is shorter than width, so none can fit here.
            if (i + j >= len) {
                bits = 0;
                break;
            }
            // Needs the same fold as the table entries, or literals with bit 5 clear would be
            // missed.
            const uint8_t c = uint8_t(src[i + j] | f->fold);
            bits &= uint32_t(f->low[j][c & 15] & f->high[j][c >> 4]);
        }
        if (!bits) continue;
        const int32_t k = ConfirmBuckets(f, l, bits, src + i, len - i);
        if (k >= 0) {
            *which = k;
            return i;
        }
    }
    return -1;
}

bool BuildPrefixTable(PrefixTable* t, const LiteralList& l) {
    t->block = nullptr;
    int32_t width = 2;
    for (int32_t k = 0; k < l.count; ++k)
        if (ListLength(l, k) < 2) width = 1;
    // One single-byte literal drops the whole table to one-byte keys, as it has no second byte to
    // index.
    t->width = width;
    // 65,536 key bits, then keys, order and their sorting scratch.
    const int64_t bytes = 8192 + int64_t(l.count) * 12;
    // The allocator call takes a 32-bit size. Each literal costs 12 bytes: two 4-byte indexes and
    // two 2-byte keys.
    if (bytes > 0x7FFFFFFF) return false;
    uint8_t* block = static_cast<uint8_t*>(AllocateBlock(int32_t(bytes)));
    if (!block) return false;
    t->block = block;
    t->bits = reinterpret_cast<uint64_t*>(block);
    // Arrays follow one another from widest to narrowest element, so each is aligned without
    // padding.
    t->order = reinterpret_cast<int32_t*>(block + 8192);
    int32_t* orderScratch = t->order + l.count;
    t->keys = reinterpret_cast<uint16_t*>(orderScratch + l.count);
    uint16_t* keyScratch = t->keys + l.count;
    for (int32_t w = 0; w < 1024; ++w) t->bits[w] = 0;
    for (int32_t k = 0; k < l.count; ++k) {
        // Folded even for case-sensitive literals; LiteralAt later tells the cases apart. "ab"
        // gives key 0x4241, which is bit 1 of word 265. PrefixFind has to build its keys in the
        // same byte order.
        uint32_t key = FoldAscii(ListByte(l, k, 0));
        if (width == 2) key |= uint32_t(FoldAscii(ListByte(l, k, 1))) << 8;
        t->keys[k] = uint16_t(key);
        t->order[k] = k;
        t->bits[key >> 6] |= uint64_t(1) << (key & 63);
    }
    // Stability leaves literals of equal key in ascending index, so the first one PrefixFind
    // confirms is the lowest.
    SortByKey(t->keys, t->order, keyScratch, orderScratch, l.count);
    return true;
}

void ReleasePrefixTable(PrefixTable* t) {
    if (t->block) ReleaseBlock(t->block);
    // Makes a repeated release do nothing.
    t->block = nullptr;
}

int32_t PrefixFind(const PrefixTable* t, const LiteralList& l, const uint8_t* src, int32_t len,
                   int32_t from, int32_t* which) {
    const int32_t width = t->width;
    for (int32_t i = from; i + width <= len; ++i) {
        uint32_t key = FoldAscii(src[i]);
        if (width == 2) key |= uint32_t(FoldAscii(src[i + 1])) << 8;
        // A clear bit means no literal starts with this prefix, which spares the binary search.
        if (!((t->bits[key >> 6] >> (key & 63)) & 1)) continue;
        // The first entry with this key, then the literals that share it, in order.
        int32_t lo = 0, hi = l.count;
        // Narrows to the first entry whose key is not below key; the set bit guarantees that it
        // exists.
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            if (t->keys[mid] < key) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        for (int32_t e = lo; e < l.count && t->keys[e] == key; ++e) {
            if (LiteralAt(l, t->order[e], src + i, len - i)) {
                *which = t->order[e];
                return i;
            }
        }
    }
    return -1;
}
