// Start filters of the search plan (see start_filter.h): the start-byte set, the leading
// run shared by the starts inside it, and the required literal after leading single-
// character units. Each only leaves out start positions where no match can begin. Tested
// by tests/regexp/find_start_filter_test.cpp and tests/regexp/find_hints_test.cpp.
#include "regexp/start_filter.h"

#include <tmmintrin.h>

#include "regexp/char_tests.h"
#include "regexp/literal_filters.h"
#include "regexp/node_helpers.h"

namespace {

inline bool IsAsciiLetter(uint32_t b) {
    return (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
}

// Adds to out the ASCII bytes that the bracket-class member m takes under opts; false when
// its answer for some ASCII byte needs the full member test (a member from 0x80 up may fold
// to an ASCII letter, a property may take any byte).
bool MemberAsciiBits(const Node& m, uint32_t opts, uint64_t* out) {
    const bool caseless = (opts & OptIgnoreCase) != 0;
    uint64_t r[2] = {0, 0};
    auto set = [&r](uint32_t b) { r[b >> 6] |= uint64_t(1) << (b & 63); };
    switch (m.kind) {
        case NodeChar: {
            const uint32_t want = uint32_t(m.a) & 0xFF;
            if (want >= 0x80) return false;
            set(want);
            if (caseless && IsAsciiLetter(want)) set(want ^ 0x20);
            break;
        }
        case NodeRange: {
            if (m.a >= 0x100 || m.b > 0xFF) return false;
            for (int32_t b = m.a; b <= m.b && b < 0x80; ++b) set(uint32_t(b));
            if (caseless) {
                // A letter whose other case lies in the range.
                for (uint32_t b = 'A'; b <= 'z'; ++b) {
                    const int32_t other = int32_t(b ^ 0x20);
                    if (IsAsciiLetter(b) && other >= m.a && other <= m.b) set(b);
                }
            }
            break;
        }
        case NodeClassEscape:
            for (uint32_t b = 0; b < 128; ++b)
                if (EscapeTest(m.a, b, opts) >= 0) set(b);
            break;
        default:
            return false;
    }
    if (int32_t(m.c) == -1) {
        r[0] = ~r[0];
        r[1] = ~r[1];
    }
    out[0] |= r[0];
    out[1] |= r[1];
    return true;
}

// Adds to set the ASCII bytes that a match of the nodes from k can begin with; false
// when that is not known (a construct that can match empty, options that change, or a
// kind not looked into). Alternatives of a group (or of the whole program, g = 0 and
// end = nodeCount) each contribute their first unit.
bool AlternativesFirstBytes(const MatchContext* ctx, int32_t first, int32_t end, int32_t g,
                            uint8_t* set, int32_t depth);

bool FirstBytes(const MatchContext* ctx, int32_t k, int32_t end, uint8_t* set, int32_t depth) {
    const Node* nodes = ctx->nodes;
    if (k >= end || depth > 8) return false;
    const Node& n = nodes[k];
    const uint32_t opts = ctx->loop.patternOptions;
    if (n.kind == NodeCapture || n.kind == NodeGroup) {
        const int32_t e = GroupEndOf(nodes, k);
        if (!AlternativesFirstBytes(ctx, k + 1, e, n.a, set, depth + 1)) return false;
        // An optional group: what follows it may come first as well.
        if (OptionalAt(nodes, ctx->nodeEnd, e + 1))
            return FirstBytes(ctx, e + 2, end, set, depth + 1);
        return true;
    }
    const int32_t after = AfterAtom(nodes, k);
    const bool optional = OptionalAt(nodes, ctx->nodeEnd, after);
    if (optional && n.kind == NodeString) return false;
    if (n.kind == NodeString) {
        // Its first byte, as a NodeChar of that byte would take it.
        const uint32_t c = n.text[0];
        if (c < 0x80) set[c] = 1;
        if (c < 0x80 && (opts & OptIgnoreCase) && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'))
            set[c ^ 0x20] = 1;
    } else if (n.kind == NodeGrapheme) {
        for (uint32_t b = 0; b < 128; ++b)
            if (IsGraphemeBase(CharStepResult{1, b, 1})) set[b] = 1;
    } else if (IsUnitKind(n.kind) && n.kind != NodeAnyByte) {
        uint64_t bits[2];
        AsciiUnitBits(nodes, k, opts, bits);
        for (uint32_t b = 0; b < 128; ++b)
            if ((bits[b >> 6] >> (b & 63)) & 1) set[b] = 1;
    } else {
        return false;
    }
    return optional ? FirstBytes(ctx, after + 1, end, set, depth + 1) : true;
}

bool AlternativesFirstBytes(const MatchContext* ctx, int32_t first, int32_t end, int32_t g,
                            uint8_t* set, int32_t depth) {
    int32_t k = first;
    for (;;) {
        const int32_t sep = NextAltOf(ctx->nodes, k, end, g);
        if (!FirstBytes(ctx, k, sep < 0 ? end : sep, set, depth)) return false;
        if (sep < 0) return true;
        if (uint32_t(ctx->nodes[sep].b) != ctx->loop.patternOptions) return false;
        k = sep + 1;
    }
}

// Walks the nodes that every match runs through in order before a required literal (no
// alternation, no repeated group, no option change): single-character units, optional
// literal bytes, plain groups and assertions. Returns the literal's index, or -1; with
// bits given, adds every ASCII byte that one of those units may take.
int32_t WalkLeadingUnits(const Node* nodes, int32_t count, uint32_t opts, uint64_t* bits) {
    int32_t k = 0;
    while (k < count) {
        const Node& n = nodes[k];
        if (IsLiteralKind(n.kind)) {
            if (!OptionalAt(nodes, count, k + 1)) return k;
            if (n.kind == NodeString) return -1;
        }
        if (IsUnitKind(n.kind)) {
            if (bits) {
                uint64_t unit[2];
                AsciiUnitBits(nodes, k, opts, unit);
                bits[0] |= unit[0];
                bits[1] |= unit[1];
            }
            k = AfterAtom(nodes, k);
            if (QuantifierAt(nodes, count, k)) ++k;
            continue;
        }
        if (n.kind == NodeCapture || n.kind == NodeGroup) {
            const int32_t e = GroupEndOf(nodes, k);
            if (e >= count || QuantifierAt(nodes, count, e + 1)) return -1;
            for (int32_t j = k + 1; j < e; ++j)
                if (nodes[j].kind == NodeAlt) return -1;
            ++k;
            continue;
        }
        if (n.kind == NodeGroupEnd && n.a > 0) {
            ++k;
            continue;
        }
        if (n.kind == NodeAssert) {
            ++k;
            if (QuantifierAt(nodes, count, k)) ++k;
            continue;
        }
        return -1;
    }
    return -1;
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

void AsciiUnitBits(const Node* nodes, int32_t i, uint32_t opts, uint64_t* bits) {
    bits[0] = 0;
    bits[1] = 0;
    const Node& n = nodes[i];
    if (n.kind == NodeClass) {
        uint64_t acc[2] = {0, 0};
        bool simple = true;
        for (int32_t k = 1; k <= n.b && simple; ++k)
            simple = MemberAsciiBits(nodes[i + k], opts, acc);
        if (simple) {
            bits[0] = n.a == -1 ? ~acc[0] : acc[0];
            bits[1] = n.a == -1 ? ~acc[1] : acc[1];
            return;
        }
    } else if (n.kind == NodeChar || n.kind == NodeClassEscape) {
        // Stand-alone, these take an ASCII byte as the members of the same value do.
        if (n.kind == NodeClassEscape || (uint32_t(n.a) & 0xFF) < 0x80) {
            Node member = n;
            member.c = 0;
            MemberAsciiBits(member, opts, bits);
            return;
        }
    }
    for (uint32_t b = 0; b < 128; ++b)
        if (AsciiUnitPasses(nodes, i, b, opts)) bits[b >> 6] |= uint64_t(1) << (b & 63);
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
        groupEnd = GroupEndOf(nodes, 0);
        if (groupEnd >= count || QuantifierAt(nodes, count, groupEnd + 1)) return -1;
        for (int32_t k = 0; k < count; ++k)
            if (nodes[k].kind == NodeBackref || nodes[k].kind == NodeCond) return -1;
        run = 1;
    }
    if (!IsUnitKind(nodes[run].kind)) return -1;
    const int32_t q = AfterAtom(nodes, run);
    if (q >= count || nodes[q].kind != NodeRepeat) return -1;
    if (groupEnd >= 0 && q + 1 != groupEnd) return -1;
    return run;
}

int32_t RequiredLiteralNode(const RegExpPattern* pattern, int32_t firstTopAlt) {
    const PatternHeader& h = pattern->header;
    if (firstTopAlt >= 0) return -1;
    const int32_t k = WalkLeadingUnits(pattern->nodes, h.nodeCount, h.options, nullptr);
    // A skipped attempt fails within about k levels, so the budget must cover them all.
    if (k < 0 || h.matchLimit < k + 8) return -1;
    if (k == 0) {
        // The literal itself begins every match: that is the leading-literal strategy's;
        // a literal that may begin inside a character is left alone.
        if (h.searchHint == kHintLeadingLiteral ||
            StartsInsideCharacter(h.format, pattern->nodes[0]))
            return -1;
    }
    return k;
}

void BuildStartSet(StartSetFilter* f, const MatchContext* ctx) {
    f->state = StartSetUnusable;
    f->rowsReady = 0;
    for (uint8_t& b : f->set) b = 0;
    if (ctx->nodeEnd < 1) return;
    if (AlternativesFirstBytes(ctx, 0, ctx->nodeEnd, 0, f->set, 0)) f->state = StartSetReady;
}

const uint8_t* RequiredLiteralStart(RequiredLiteralFilter* f, const MatchContext* ctx,
                                    const uint8_t* pos, int32_t remaining) {
    const Node& lit = ctx->nodes[f->node];
    const uint8_t* end = pos + remaining;
    const bool known =
        f->from != nullptr && f->from <= pos && (f->at ? f->at >= pos : end <= f->to);
    if (!known) {
        const int32_t q = FindLiteralNode(pos, remaining, lit, f->caseless != 0);
        f->from = pos;
        f->to = end;
        f->at = q < 0 ? nullptr : pos + q;
        f->stop = nullptr;
        f->walk = f->at;
    }
    const uint8_t* at = f->at;
    if (!at) return nullptr;
    // The first occurrence from pos on must fit the window (later ones fit less).
    if (end - at < LiteralLength(lit)) return nullptr;
    if (f->node == 0) return at;  // the literal itself begins the match
    if (!f->stop && f->walk > pos) {
        if (!f->bitsReady) {
            f->bits[0] = 0;
            f->bits[1] = 0;
            WalkLeadingUnits(ctx->nodes, f->nodeCount, ctx->loop.patternOptions, f->bits);
            f->bitsReady = 1;
        }
        // Last ASCII byte before the occurrence that no unit takes: a start at or before
        // it cannot reach the occurrence. Other bytes may belong to any unit.
        const uint8_t* q = f->walk;
        while (q > pos) {
            --q;
            const uint32_t b = *q;
            if (b < 0x80 && !((f->bits[b >> 6] >> (b & 63)) & 1)) {
                f->stop = q;
                break;
            }
        }
        f->walk = q;
    }
    if (f->stop && pos <= f->stop) return f->stop + 1;
    return pos;
}

const uint8_t* SkipNonStarts(StartSetFilter* f, const uint8_t* pos, const uint8_t* stop) {
    const uint8_t* q = pos;
    if (stop - q >= 16) {
        if (!f->rowsReady) {
            for (int32_t l = 0; l < 16; ++l) f->rows[l] = 0;
            for (uint32_t b = 0; b < 128; ++b)
                if (f->set[b]) f->rows[b & 15] |= uint8_t(1u << (b >> 4));
            f->rowsReady = 1;
        }
        const __m128i rows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f->rows));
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
    while (q < stop && *q < 0x80 && !f->set[*q]) ++q;
    return q;
}
