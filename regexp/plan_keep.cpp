// The keep of the plan's program-only facts (see plan_keep.h): a small header in frame 0,
// which no group ordinal uses, locates a record below the one-pass keep and above the
// program's own frames. Tested by tests/regexp/plan_keep_test.cpp.
#include "regexp/plan_keep.h"

#include <emmintrin.h>
#include <smmintrin.h>

#include "frame/block.h"
#include "regexp/onepass.h"

namespace {

// Frame 0's bytes while facts are kept. The record at `offset` bytes into the frame area
// is: a copy of the header, the facts, their texts, and a copy of the nodes and the pool
// (copyBytes, a multiple of 8, from the first node).
struct KeptPlanHeader {
    uint64_t magic;
    int32_t offset;
    int32_t copyBytes;
    int32_t textBytes;
    int32_t unused[3];
};
static_assert(sizeof(KeptPlanHeader) == sizeof(GroupFrame), "the header fills frame 0");

constexpr uint64_t kKeptPlanMagic = 0x6e616c5074706b65ull;

inline KeptPlanHeader* HeaderOf(GroupFrame* frames) {
    return reinterpret_cast<KeptPlanHeader*>(frames);
}

// Whether the n bytes (a multiple of 8) at a and b are equal, 32 at a time.
bool EqualBytes(const uint8_t* a, const uint8_t* b, int32_t n) {
    __m128i d = _mm_setzero_si128();
    int32_t k = 0;
    for (; k + 32 <= n; k += 32) {
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k + 16));
        const __m128i y0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
        const __m128i y1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k + 16));
        d = _mm_or_si128(d, _mm_or_si128(_mm_xor_si128(x0, y0), _mm_xor_si128(x1, y1)));
    }
    if (k + 16 <= n) {
        d = _mm_or_si128(d,
                         _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k))));
        k += 16;
    }
    if (k < n) {
        d = _mm_or_si128(d,
                         _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + k)),
                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + k))));
    }
    return _mm_testz_si128(d, d) != 0;
}

// Bytes from the first node to the end of the literal pool (rounded up to 8), or -1 when
// a literal's text lies outside the pool that follows the nodes or the pool is too long
// to keep.
int32_t ProgramBytes(const RegExpPattern* pattern) {
    const int32_t n = pattern->header.nodeCount;
    const uint8_t* pool = reinterpret_cast<const uint8_t*>(pattern->nodes + n);
    int64_t poolBytes = 0;
    for (int32_t k = 0; k < n; ++k)
        if (pattern->nodes[k].kind == NodeString) poolBytes += pattern->nodes[k].b;
    if (poolBytes > kKeptPlanMaxPool) return -1;
    for (int32_t k = 0; k < n; ++k) {
        const Node& nd = pattern->nodes[k];
        if (nd.kind != NodeString) continue;
        if (nd.b < 0 || nd.text < pool || nd.text + nd.b > pool + poolBytes) return -1;
    }
    return int32_t((int64_t(n) * kNodeBytes + poolBytes + 7) & ~int64_t(7));
}

}  // namespace

const PlanFacts* KeptPlanFacts(const RegExpPattern* pattern) {
    GroupFrame* frames = const_cast<GroupFrame*>(pattern->frames);
    const KeptPlanHeader* h = HeaderOf(frames);
    if (h->magic != kKeptPlanMagic) return nullptr;
    const uint8_t* at = reinterpret_cast<const uint8_t*>(frames) + h->offset;
    if (!EqualBytes(at, reinterpret_cast<const uint8_t*>(&pattern->header), sizeof(PatternHeader)))
        return nullptr;
    const uint8_t* copy = at + sizeof(PatternHeader) + kPlanFactsBytes + h->textBytes;
    if (!EqualBytes(copy, reinterpret_cast<const uint8_t*>(pattern->nodes), h->copyBytes))
        return nullptr;
    return reinterpret_cast<const PlanFacts*>(at + sizeof(PatternHeader));
}

void KeepPlanFacts(RegExpPattern* pattern, const PlanFacts* facts, const uint8_t* texts,
                   int32_t topOrdinal) {
    GroupFrame* frames = pattern->frames;
    KeptPlanHeader* h = HeaderOf(frames);
    h->magic = 0;
    const int32_t n = pattern->header.nodeCount;
    if (n < 0 || n > kKeptPlanMaxNodes || topOrdinal < 0 || topOrdinal >= kFrameCount - 1) return;
    const int32_t copyBytes = ProgramBytes(pattern);
    if (copyBytes < 0) return;
    const int32_t textBytes = facts->textCount * kLiteralTextBytes;
    const int64_t bytes = int64_t(sizeof(PatternHeader)) + kPlanFactsBytes + textBytes + copyBytes;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(frames);
    const uint8_t* floor = KeptProgramFloor(frames, n);
    const int64_t offset = (int64_t(floor - base) - bytes) & ~int64_t(15);
    // Above frame 0 and every frame the program uses.
    if (offset < int64_t(sizeof(GroupFrame)) * (topOrdinal + 1)) return;
    uint8_t* at = reinterpret_cast<uint8_t*>(frames) + offset;
    CopyBytes(&pattern->header, at, int32_t(sizeof(PatternHeader)));
    CopyBytes(facts, at + sizeof(PatternHeader), int32_t(sizeof(PlanFacts)));
    uint8_t* rest = at + sizeof(PatternHeader) + kPlanFactsBytes;
    if (textBytes > 0) CopyBytes(texts, rest, textBytes);
    CopyBytes(pattern->nodes, rest + textBytes, copyBytes);
    h->offset = int32_t(offset);
    h->copyBytes = copyBytes;
    h->textBytes = textBytes;
    h->magic = kKeptPlanMagic;
}

void ForgetKeptPlan(RegExpPattern* pattern) {
    HeaderOf(pattern->frames)->magic = 0;
}
