// Pattern sets: one flat block holding caller-owned compiled patterns under nonzero
// identifiers, searched one pattern after the other. External interface: the
// kvosRegExpMulti* exports (release is kvosRegExpFree's). Tested by tests/regexp/set_*.cpp.
#include "regexp/pattern_set.h"

#include <immintrin.h>
#include <string.h>

#include "frame/block.h"
#include "frame/core_bridge.h"
#include "frame/impl.h"
#include "regexp/dfa.h"
#include "regexp/search_plan.h"

namespace {

// The block: this header, then capacity pattern pointers (null in a free entry), then
// capacity identifiers (0 in a free entry). The header is read and written through
// memcpy, so a caller's block needs no particular alignment.
struct SetHeader {
    uint32_t capacity;
    uint8_t* patterns;  // points just past the header
    uint8_t* ids;       // points just past the pattern array
};
static_assert(sizeof(SetHeader) == 24, "set header layout");

constexpr uint32_t kHeaderBytes = 24;
constexpr int32_t kSetScanBytes = 2048;  // subjects from this long get the entries' automaton
constexpr uint32_t kEntryBytes = 12;
// Largest capacity whose block size still fits in a signed 32-bit count.
constexpr uint32_t kLargestCapacity = (0x7FFFFFFFu - kHeaderBytes) / kEntryBytes;

SetHeader LoadHeader(const RegExpSet* set) {
    SetHeader h;
    memcpy(&h, set, sizeof h);
    return h;
}

uint64_t LoadBits64(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

int32_t LoadId(const uint8_t* p) {
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}

RegExpPattern* LoadPattern(const uint8_t* entries, uint32_t i) {
    RegExpPattern* p;
    memcpy(&p, entries + size_t(i) * 8, sizeof p);
    return p;
}

void StorePattern(uint8_t* entries, uint32_t i, RegExpPattern* p) {
    memcpy(entries + size_t(i) * 8, &p, sizeof p);
}

void StoreId(uint8_t* ids, uint32_t i, int32_t id) {
    memcpy(ids + size_t(i) * 4, &id, 4);
}

bool OnVectorBoundary(const uint8_t* p) {
    return (reinterpret_cast<uintptr_t>(p) & 31) == 0;
}

void LayOutSet(RegExpSet* set, uint32_t capacity) {
    uint8_t* block = reinterpret_cast<uint8_t*>(set);
    SetHeader h;
    memset(&h, 0, sizeof h);  // the padding after capacity too
    h.capacity = capacity;
    h.patterns = block + kHeaderBytes;
    h.ids = h.patterns + size_t(capacity) * 8;
    ZeroBytes(h.patterns, int32_t(capacity * kEntryBytes));
    memcpy(block, &h, sizeof h);
}

}  // namespace

// The vector steps compare lanes as floating-point values against +0.0: a lane whose bits
// are all zero always compares equal, but -0.0 (and, when the caller runs with denormals
// taken as zero, any denormal pattern) does too, so every hit is confirmed on its bits and
// the result is exactly that of the plain scan.
int32_t FindFreeEntry(const uint8_t* entries, uint32_t count) {
    uint32_t i = 0;
    if (count >= 4) {
        for (; i < count && !OnVectorBoundary(entries + size_t(i) * 8); ++i)
            if (LoadBits64(entries + size_t(i) * 8) == 0) return int32_t(i);
        const __m256d zero = _mm256_setzero_pd();
        for (; i + 4 <= count; i += 4) {
            const uint8_t* step = entries + size_t(i) * 8;
            __m256d v = _mm256_load_pd(reinterpret_cast<const double*>(step));
            unsigned hits = unsigned(_mm256_movemask_pd(_mm256_cmp_pd(v, zero, _CMP_EQ_OQ)));
            for (; hits != 0; hits &= hits - 1) {
                unsigned k = unsigned(__builtin_ctz(hits));
                if (LoadBits64(step + 8 * k) == 0) return int32_t(i + k);
            }
        }
    }
    for (; i < count; ++i)
        if (LoadBits64(entries + size_t(i) * 8) == 0) return int32_t(i);
    return -1;
}

int32_t FindEntryWithId(const uint8_t* ids, uint32_t count, int32_t id) {
    uint32_t i = 0;
    if (count >= 8) {
        for (; i < count && !OnVectorBoundary(ids + size_t(i) * 4); ++i)
            if (LoadId(ids + size_t(i) * 4) == id) return int32_t(i);
        const __m256 zero = _mm256_setzero_ps();
        const __m256 wanted = _mm256_castsi256_ps(_mm256_set1_epi32(id));
        for (; i + 8 <= count; i += 8) {
            const uint8_t* step = ids + size_t(i) * 4;
            __m256 v = _mm256_load_ps(reinterpret_cast<const float*>(step));
            __m256 diff = _mm256_xor_ps(v, wanted);  // all-zero lanes hold the identifier
            unsigned hits = unsigned(_mm256_movemask_ps(_mm256_cmp_ps(diff, zero, _CMP_EQ_OQ)));
            for (; hits != 0; hits &= hits - 1) {
                unsigned k = unsigned(__builtin_ctz(hits));
                if (LoadId(step + 4 * k) == id) return int32_t(i + k);
            }
        }
    }
    for (; i < count; ++i)
        if (LoadId(ids + size_t(i) * 4) == id) return int32_t(i);
    return -1;
}

extern "C" Status Impl_kvosRegExpMultiGetSize(uint32_t maxPatterns, int32_t* size) {
    if (size == nullptr) return StatusNullPointer;
    if (maxPatterns == 0 || maxPatterns > kLargestCapacity) return StatusSize;
    *size = int32_t(maxPatterns * kEntryBytes + kHeaderBytes);
    return StatusOk;
}

extern "C" Status Impl_kvosRegExpMultiInit(RegExpSet* set, uint32_t maxPatterns) {
    if (set == nullptr) return StatusNullPointer;
    if (maxPatterns == 0 || maxPatterns > kLargestCapacity) return StatusSize;
    LayOutSet(set, maxPatterns);
    return StatusOk;
}

extern "C" Status Impl_kvosRegExpMultiInitAlloc(RegExpSet** set, uint32_t maxPatterns) {
    if (set == nullptr) return StatusNullPointer;
    if (maxPatterns == 0 || maxPatterns > kLargestCapacity) return StatusSize;
    void* block = AllocateBlock(int32_t(maxPatterns * kEntryBytes + kHeaderBytes));
    if (block == nullptr) {
        *set = nullptr;
        return StatusNullPointer;
    }
    RegExpSet* made = static_cast<RegExpSet*>(block);
    LayOutSet(made, maxPatterns);
    *set = made;
    return StatusOk;
}

extern "C" Status Impl_kvosRegExpMultiAdd(RegExpPattern* pattern, int32_t id, RegExpSet* set) {
    if (pattern == nullptr || set == nullptr) return StatusNullPointer;
    if (id == 0) return StatusZeroId;
    SetHeader h = LoadHeader(set);
    int32_t i = FindFreeEntry(h.patterns, h.capacity);
    if (i < 0) return StatusNoFreeSlot;
    StorePattern(h.patterns, uint32_t(i), pattern);
    StoreId(h.ids, uint32_t(i), id);
    return StatusOk;
}

extern "C" Status Impl_kvosRegExpMultiDelete(int32_t id, RegExpSet* set) {
    if (set == nullptr) return StatusNullPointer;
    if (id == 0) return StatusZeroId;
    SetHeader h = LoadHeader(set);
    int32_t i = FindEntryWithId(h.ids, h.capacity, id);
    if (i < 0) return StatusIdNotFound;
    StorePattern(h.patterns, uint32_t(i), nullptr);
    StoreId(h.ids, uint32_t(i), 0);
    return StatusOk;
}

extern "C" Status Impl_kvosRegExpMultiModify(RegExpPattern* pattern, int32_t id, RegExpSet* set) {
    if (pattern == nullptr || set == nullptr) return StatusNullPointer;
    if (id == 0) return StatusZeroId;
    SetHeader h = LoadHeader(set);
    int32_t i = FindEntryWithId(h.ids, h.capacity, id);
    if (i < 0) return StatusIdNotFound;
    StorePattern(h.patterns, uint32_t(i), pattern);
    return StatusOk;
}

namespace {

// Entries the set scan can take (of the first such entry's format, with room for a
// match), in order, into scanned and their indexes into at; literal-led entries only
// with withLiteralLed. Returns their count.
int32_t CollectScanEntries(const SetHeader& h, const RegExpSetResult* results, bool withLiteralLed,
                           const RegExpPattern** scanned, uint32_t* at) {
    int32_t n = 0;
    for (uint32_t i = 0; i < h.capacity && n < kDfaMaxSetEntries; ++i) {
        const RegExpPattern* pattern = LoadPattern(h.patterns, i);
        const RegExpSetResult& r = results[i];
        if (pattern == nullptr || pattern->header.tag != kPatternTag || r.matches == nullptr ||
            r.numMatches < 1)
            continue;
        if (n > 0 && pattern->header.format != scanned[0]->header.format) continue;
        if (!withLiteralLed && PlanIsLiteralLed(pattern)) continue;
        scanned[n] = pattern;
        at[n++] = i;
    }
    return n;
}

}  // namespace

// Each occupied entry is searched with the find export's own rules; its status goes into
// the entry's result record and never into the call's result.
extern "C" Status Impl_kvosRegExpMultiFind_8u(const uint8_t* src, int32_t srcLen,
                                              RegExpSetResult* results, RegExpSet* set) {
    if (src == nullptr || set == nullptr || results == nullptr) return StatusNullPointer;
    if (srcLen < 1) return StatusSize;
    SetHeader h = LoadHeader(set);
    // On a long subject one automaton over the entries tells which of them can match at
    // all; the others are answered without a search (no match, StatusOk). The scan is
    // made when at least two entries do not begin with literals (literal searches beat it
    // otherwise); the literal-led entries then ride along, since their searches cost more
    // than the scan's extra threads. Should that larger automaton give up, the entries
    // without literals are tried alone.
    const RegExpPattern* scanned[kDfaMaxSetEntries];
    uint32_t scannedAt[kDfaMaxSetEntries];
    int32_t scanCount = 0;
    uint64_t mayMatch = ~uint64_t(0);
    if (srcLen >= kSetScanBytes) {
        const int32_t unled = CollectScanEntries(h, results, false, scanned, scannedAt);
        if (unled >= 2) {
            const int32_t all = CollectScanEntries(h, results, true, scanned, scannedAt);
            if (all > unled && DfaSetMayMatch(scanned, all, src, srcLen, &mayMatch)) {
                scanCount = all;
            } else {
                CollectScanEntries(h, results, false, scanned, scannedAt);
                if (DfaSetMayMatch(scanned, unled, src, srcLen, &mayMatch)) scanCount = unled;
            }
        }
    }
    int32_t nextScanned = 0;
    for (uint32_t i = 0; i < h.capacity; ++i) {
        RegExpPattern* pattern = LoadPattern(h.patterns, i);
        if (pattern == nullptr) continue;
        RegExpSetResult* r = results + i;
        r->status = StatusOk;
        r->id = 0;
        r->valid = 0;
        const bool ruledOut = nextScanned < scanCount && scannedAt[nextScanned] == i &&
                              !((mayMatch >> nextScanned) & 1);
        if (nextScanned < scanCount && scannedAt[nextScanned] == i) ++nextScanned;
        if (ruledOut) {
            r->numMatches = 0;
        } else {
            r->status = Impl_kvosRegExpFind_8u(src, srcLen, pattern, r->matches, &r->numMatches);
        }
        r->id = LoadId(h.ids + size_t(i) * 4);
        r->valid = 1;
    }
    return StatusOk;
}
