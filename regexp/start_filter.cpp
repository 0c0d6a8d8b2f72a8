// Start filters of the search loop (see start_filter.h): the leading run shared by the
// starts inside it, and the required literal after leading single-character units. Both
// only leave out start positions where no match can begin. Tested by
// tests/regexp/find_start_filter_test.cpp and tests/regexp/find_hints_test.cpp.
#include "regexp/start_filter.h"

#include <tmmintrin.h>

#include "regexp/char_tests.h"
#include "regexp/search_literals.h"

namespace {

inline bool IsUnitKind(uint32_t k) {
    return k == NodeChar || k == NodeClass || k == NodeClassEscape || k == NodeAnyByte ||
           k == NodeWideChar || k == NodeProperty || k == NodeCodeRange || k == NodeRangeSet;
}

// Node after the atom at k (a class spans its members).
inline int32_t AfterAtom(const Node* nodes, int32_t k) {
    return nodes[k].kind == NodeClass ? k + nodes[k].b + 1 : k + 1;
}

inline bool QuantifiedAt(const Node* nodes, int32_t count, int32_t j) {
    return j < count && IsRepeatKind(nodes[j].kind);
}

}  // namespace

bool AsciiUnitPasses(const Node* nodes, int32_t i, uint32_t b, uint32_t opts) {
    const Node& n = nodes[i];
    const uint8_t byte = uint8_t(b);
    switch (n.kind) {
        case NodeChar:
            return (opts & OptIgnoreCase) ? CaselessByteEqual(b, uint32_t(n.a) & 0xFF)
                                          : b == (uint32_t(n.a) & 0xFF);
        case NodeAnyByte:
            return true;
        case NodeClassEscape:
            return EscapeTest(n.a, b, opts) >= 0;
        case NodeClass: {
            int32_t len;
            return ClassMatches(nodes, i, &byte, &byte + 1, opts, &len);
        }
        case NodeWideChar:
        case NodeProperty:
        case NodeCodeRange:
        case NodeRangeSet:
            return PropertyTest(n, b, opts);
        default:
            return false;
    }
}

int32_t LeadingRunNode(const RegExpPattern* pattern, int32_t firstTopAlt) {
    const PatternHeader& h = pattern->header;
    const Node* nodes = pattern->nodes;
    const int32_t count = h.nodeCount;
    // A start inside the run walks to the same end and tries a subset of the same
    // continuation positions; the continuation does not depend on where the attempt
    // began. Units must be single characters (the start step's unit).
    if (h.format != FormatUtf8 || firstTopAlt >= 0 || count < 2) return -1;
    int32_t run = 0;
    int32_t groupEnd = -1;
    if (nodes[0].kind == NodeCapture || nodes[0].kind == NodeGroup) {
        // A group at node 0 that holds only the run and is not repeated: its capture then
        // differs between the starts, so nothing may read captures.
        groupEnd = nodes[0].b + 1;
        if (groupEnd >= count || QuantifiedAt(nodes, count, groupEnd + 1)) return -1;
        for (int32_t k = 0; k < count; ++k)
            if (nodes[k].kind == NodeBackref || nodes[k].kind == NodeCond) return -1;
        run = 1;
    }
    if (!IsUnitKind(nodes[run].kind)) return -1;
    const int32_t q = AfterAtom(nodes, run);
    if (q >= count || nodes[q].kind != NodeRepeat || nodes[q].b != kUnbounded) return -1;
    if (groupEnd >= 0 && q + 1 != groupEnd) return -1;
    return run;
}

void InitStartFilters(MatchContext* ctx, const RegExpPattern* pattern) {
    ctx->startRowsReady = 0;
    ctx->reqLiteral = -1;
    ctx->reqFrom = nullptr;
    ctx->reqTo = nullptr;
    ctx->reqAt = nullptr;
    ctx->reqStop = nullptr;
    ctx->reqWalk = nullptr;
    const PatternHeader& h = pattern->header;
    const Node* nodes = pattern->nodes;
    const int32_t count = h.nodeCount;
    const uint32_t opts = h.options;
    if (ctx->firstTopAlt >= 0) return;
    uint64_t bits[2] = {0, 0};
    int32_t k = 0;
    // Every match runs through the nodes before the literal in order (no alternation,
    // no repeated group, no option change); each ASCII byte it takes there is a whole
    // unit of one of those atoms.
    while (k < count) {
        const Node& n = nodes[k];
        if (n.kind == NodeChar || n.kind == NodeString) {
            const int32_t j = k + 1;
            const bool optional = QuantifiedAt(nodes, count, j) && nodes[j].a <= 0;
            if (!optional) break;
            if (n.kind == NodeString) return;
        }
        if (IsUnitKind(n.kind)) {
            for (uint32_t b = 0; b < 128; ++b)
                if (AsciiUnitPasses(nodes, k, b, opts)) bits[b >> 6] |= uint64_t(1) << (b & 63);
            k = AfterAtom(nodes, k);
            if (QuantifiedAt(nodes, count, k)) ++k;
            continue;
        }
        if (n.kind == NodeCapture || n.kind == NodeGroup) {
            const int32_t e = k + n.b + 1;
            if (e >= count || QuantifiedAt(nodes, count, e + 1)) return;
            for (int32_t j = k + 1; j < e; ++j)
                if (nodes[j].kind == NodeAlt) return;
            ++k;
            continue;
        }
        if (n.kind == NodeGroupEnd && n.a > 0) {
            ++k;
            continue;
        }
        if (n.kind == NodeAssert) {
            ++k;
            if (QuantifiedAt(nodes, count, k)) ++k;
            continue;
        }
        return;
    }
    // A skipped attempt fails within about k levels, so the budget must cover them all.
    if (k >= count || h.matchLimit < k + 8) return;
    if (k == 0) {
        // Every match begins with the literal. The driver searches for it itself when the
        // pattern says so; a literal that may begin inside a character is left alone.
        const uint8_t first = nodes[0].kind == NodeChar ? uint8_t(nodes[0].a) : nodes[0].text[0];
        if (h.searchHint == 1 || (h.format == FormatUtf8 && (first & 0xC0) == 0x80)) return;
    }
    ctx->reqLiteral = k;
    ctx->reqBits[0] = bits[0];
    ctx->reqBits[1] = bits[1];
}

const uint8_t* RequiredLiteralStart(MatchContext* ctx, const uint8_t* pos, int32_t remaining) {
    const Node& lit = ctx->nodes[ctx->reqLiteral];
    const uint8_t* end = pos + remaining;
    const bool known = ctx->reqFrom != nullptr && ctx->reqFrom <= pos &&
                       (ctx->reqAt ? ctx->reqAt >= pos : end <= ctx->reqTo);
    if (!known) {
        const bool caseless = (ctx->patternOptions & OptIgnoreCase) != 0;
        int32_t q;
        if (lit.kind == NodeChar) {
            uint8_t b = uint8_t(lit.a);
            q = caseless ? FindLiteralCaseless(pos, remaining, &b, 1)
                         : FindByteFwd(pos, remaining, b);
        } else {
            q = caseless ? FindLiteralCaseless(pos, remaining, lit.text, lit.b)
                         : FindBytesFwd(pos, remaining, lit.text, lit.b);
        }
        ctx->reqFrom = pos;
        ctx->reqTo = end;
        ctx->reqAt = q < 0 ? nullptr : pos + q;
        ctx->reqStop = nullptr;
        ctx->reqWalk = ctx->reqAt;
    }
    const uint8_t* at = ctx->reqAt;
    if (!at) return nullptr;
    const int32_t litLen = lit.kind == NodeChar ? 1 : lit.b;
    // The first occurrence from pos on must fit the window (later ones fit less).
    if (end - at < litLen) return nullptr;
    if (ctx->reqLiteral == 0) return at;  // the literal itself begins the match
    if (!ctx->reqStop && ctx->reqWalk > pos) {
        // Last ASCII byte before the occurrence that no unit takes: a start at or before
        // it cannot reach the occurrence. Other bytes may belong to any unit.
        const uint8_t* q = ctx->reqWalk;
        while (q > pos) {
            --q;
            const uint32_t b = *q;
            if (b < 0x80 && !((ctx->reqBits[b >> 6] >> (b & 63)) & 1)) {
                ctx->reqStop = q;
                break;
            }
        }
        ctx->reqWalk = q;
    }
    if (ctx->reqStop && pos <= ctx->reqStop) return ctx->reqStop + 1;
    return pos;
}

const uint8_t* SkipNonStarts(MatchContext* ctx, const uint8_t* pos, const uint8_t* stop) {
    const uint8_t* q = pos;
    if (stop - q >= 16) {
        if (!ctx->startRowsReady) {
            for (int32_t l = 0; l < 16; ++l) ctx->startRows[l] = 0;
            for (uint32_t b = 0; b < 128; ++b)
                if (ctx->startSet[b]) ctx->startRows[b & 15] |= uint8_t(1u << (b >> 4));
            ctx->startRowsReady = 1;
        }
        const __m128i rows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ctx->startRows));
        const __m128i select = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
        const __m128i low = _mm_set1_epi8(0x0F);
        for (; stop - q >= 16; q += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            __m128i row = _mm_shuffle_epi8(rows, _mm_and_si128(v, low));
            __m128i bit = _mm_shuffle_epi8(select, _mm_and_si128(_mm_srli_epi16(v, 4), low));
            __m128i none = _mm_cmpeq_epi8(_mm_and_si128(row, bit), _mm_setzero_si128());
            // Members, and every byte from 0x80 up (its sign bit).
            uint32_t hit = uint32_t(
                _mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(none, _mm_set1_epi8(-128)), v)));
            if (hit) return q + __builtin_ctz(hit);
        }
    }
    while (q < stop && *q < 0x80 && !ctx->startSet[*q]) ++q;
    return q;
}
