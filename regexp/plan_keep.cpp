// The keep of the plan's program-only facts (see plan_keep.h): the header in frame 0
// locates a record below the one-pass keep and above the program's own frames. Tested by
// tests/regexp/plan_keep_test.cpp.
#include "regexp/plan_keep.h"

#include "frame/block.h"
#include "regexp/onepass.h"

namespace {

inline KeptPlanHeader* HeaderOf(GroupFrame* frames) {
    return reinterpret_cast<KeptPlanHeader*>(frames);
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
    // At least 16 bytes, which the node room of every object holds (one node at least).
    const int64_t bytes = (int64_t(n) * kNodeBytes + poolBytes + 7) & ~int64_t(7);
    return int32_t(bytes < 16 ? 16 : bytes);
}

}  // namespace

PlanFacts* KeepPlanFacts(RegExpPattern* pattern, const PlanFacts* facts, const uint8_t* texts,
                         int32_t topOrdinal) {
    GroupFrame* frames = pattern->frames;
    KeptPlanHeader* h = HeaderOf(frames);
    h->magic = 0;
    const int32_t n = pattern->header.nodeCount;
    if (n < 0 || n > kKeptPlanMaxNodes || topOrdinal < 0 || topOrdinal >= kFrameCount - 1)
        return nullptr;
    const int32_t copyBytes = ProgramBytes(pattern);
    if (copyBytes < 0) return nullptr;
    const int32_t textBytes = facts->textCount * kLiteralTextBytes;
    const int64_t bytes = int64_t(sizeof(PatternHeader)) + kPlanFactsBytes + textBytes + copyBytes;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(frames);
    const uint8_t* floor = KeptProgramFloor(frames, n);
    const int64_t offset = (int64_t(floor - base) - bytes) & ~int64_t(15);
    // Above frame 0 and every frame the program uses.
    if (offset < int64_t(sizeof(GroupFrame)) * (topOrdinal + 1)) return nullptr;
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
    NoteProgramKept(pattern);
    return reinterpret_cast<PlanFacts*>(at + sizeof(PatternHeader));
}

void ForgetKeptPlan(RegExpPattern* pattern) {
    HeaderOf(pattern->frames)->magic = 0;
}
