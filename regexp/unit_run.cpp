// The one-run strategy (see unit_run.h): the start is the first position whose character
// passes the test, the match the longest run from there. Characters of one and two bytes
// are looked up in bit tables made from the character test (every ASCII byte at set-up, the
// forms of a lead when the scan first meets it); anything else (three bytes and more,
// invalid sequences) is asked of the matcher's unit test. Tested by
// tests/regexp/unit_run_test.cpp.
#include "regexp/unit_run.h"

#include <smmintrin.h>
#include <string.h>

#include "frame/block.h"
#include "frame/core_bridge.h"
#include "regexp/char_tests.h"
#include "regexp/node_helpers.h"
#include "regexp/search_plan.h"
#include "regexp/start_filter.h"
#include "regexp/unit_run_skip.h"

namespace {

// Whether the escape letter fails every first byte from 0x80 up (the escape tests look at
// the first byte only): the digit, space and word escapes.
bool EscapeAsciiOnly(int32_t letter) {
    return letter == 'd' || letter == 's' || letter == 'w';
}

// Whether no character whose first byte is from 0x80 up (a longer form or an invalid byte)
// can pass the atom at nodes[i]. Only shapes whose answer is plain are said to be so: a
// caseless range or code point may take a character that folds into ASCII.
bool AsciiOnlyAtom(const Node* nodes, int32_t i, uint32_t opts) {
    const Node& n = nodes[i];
    const bool caseless = (opts & OptIgnoreCase) != 0;
    switch (n.kind) {
        case NodeClassEscape:
            return EscapeAsciiOnly(n.a);
        case NodeCodeRange:
            return n.c == 0 && n.b < 0x80;
        case NodeClass:
            break;
        default:
            return false;
    }
    if (n.a == -1) return false;
    for (int32_t k = 1; k <= n.b; ++k) {
        const Node& m = nodes[i + k];
        if (int32_t(m.c) == -1) return false;
        bool plain;
        switch (m.kind) {
            case NodeChar:
                plain = (uint32_t(m.a) & 0xFF) < 0x80;
                break;
            case NodeRange:
                plain = !caseless && m.a >= 0 && m.b < 0x80;
                break;
            case NodeClassEscape:
                plain = EscapeAsciiOnly(m.a);
                break;
            default:
                plain = false;
                break;
        }
        if (!plain) return false;
    }
    return true;
}

inline bool BitOf(const uint64_t* words, uint32_t c) {
    return (words[c >> 6] >> (c & 63)) & 1;
}

// Whether the two-byte form lead, cont passes the atom at node 0: the matcher's unit
// test for such a form, which looks at the lead (an escape) or the whole character.
bool PairPasses(const Node* nodes, uint32_t opts, uint32_t lead, uint32_t cont) {
    const uint8_t form[2] = {uint8_t(lead), uint8_t(cont)};
    const Node& n = nodes[0];
    switch (n.kind) {
        case NodeClass: {
            int32_t len = 0;
            return ClassMatches(nodes, 0, form, form + 2, opts, &len) && len == 2;
        }
        case NodeClassEscape:
            return EscapeTest(n.a, lead, opts) >= 0;
        default:
            return PropertyTest(n, ((lead & 0x1F) << 6) | (cont & 0x3F), opts);
    }
}

// Learns every form of a lead (0xC2 to 0xDF) at once.
void LearnRow(UnitRunScan* s, const MatchContext* ctx, uint32_t lead) {
    const uint32_t row = lead & 0x1F;
    uint64_t pass = 0;
    for (uint32_t c = 0; c < 64; ++c)
        if (PairPasses(ctx->nodes, ctx->loop.patternOptions, lead, 0x80 | c))
            pass |= uint64_t(1) << c;
    s->pass[row] = pass;
    s->fail[row] = ~pass;
    s->rowsLearnt |= 1u << row;
    if (~pass == 0) s->fullLeads[(lead >> 4) & 1][lead & 15] = 0xFF;
}

// Classify's answer where the tables do not know it: the last byte of the subject, a
// two-byte form of a lead not met before (learnt with all its forms), and any other
// character (longer forms, invalid bytes), which the matcher's unit test decides.
__attribute__((noinline)) int32_t Learn(UnitRunScan* s, MatchContext* ctx, const uint8_t* q,
                                        const uint8_t* end) {
    const uint32_t b = q[0];
    const int32_t failStep = s->utf8 ? -CharStep(q, end).length : -1;
    if (b < 0x80) return BitOf(s->asciiPass, b) ? 1 : -1;
    if (s->asciiOnly) return failStep;
    if (b - 0xC2 < 30 && end - q >= 2 && (q[1] & 0xC0) == 0x80) {
        if (!((s->rowsLearnt >> (b & 0x1F)) & 1)) LearnRow(s, ctx, b);
        return BitOf(s->pass, ((b & 0x1F) << 6) | (q[1] & 0x3F)) ? 2 : failStep;
    }
    const int32_t u = MatchUnitAt(ctx, 0, q, int32_t(end - q));
    return u > 0 ? u : failStep;
}

// The character at q (q < end): its length when it passes the test, else minus the step to
// the next start position.
inline int32_t Classify(UnitRunScan* s, MatchContext* ctx, const uint8_t* q, const uint8_t* end) {
    if (end - q >= 2) {
        uint32_t w;
        memcpy(&w, q, 2);
        w &= 0xFFFF;
        if ((w & 0xC0E0) == 0x80C0) {
            // A lead and a continuation byte: the code point's row is the lead's low five
            // bits, its bit the continuation's low six.
            const uint32_t bit = (w >> 8) & 63;
            if ((s->pass[w & 0x1F] >> bit) & 1) return 2;
            if ((s->fail[w & 0x1F] >> bit) & 1) return s->utf8 ? -2 : -1;
        } else if ((w & 0x80) == 0) {
            const uint32_t b = w & 0x7F;
            if (BitOf(s->asciiPass, b)) return 1;
            if (BitOf(s->asciiFail, b)) return -1;
        }
    }
    return Learn(s, ctx, q, end);
}

// Fills the ASCII part of the tables and the block skip's rows from the complete set of
// ASCII members.
void BuildSkip(UnitRunScan* s, const RegExpPattern* pattern) {
    uint64_t bits[2];
    AsciiUnitBits(pattern->nodes, 0, pattern->header.options, bits);
    s->asciiPass[0] = bits[0];
    s->asciiPass[1] = bits[1];
    s->asciiFail[0] = ~bits[0];
    s->asciiFail[1] = ~bits[1];
    for (int32_t l = 0; l < 16; ++l) s->rows[l] = 0;
    for (uint32_t b = 0; b < 128; ++b)
        if (BitOf(bits, b)) s->rows[b & 15] |= uint8_t(1u << (b >> 4));
    for (int32_t l = 0; l < 16; ++l) {
        s->skipRows[l] = uint8_t(~s->rows[l]);
        s->skipBits[l] = uint8_t(l < 8 ? 1u << l : s->asciiOnly ? 0u : 0xFFu);
    }
}

// The block skip's tables: the rows, the bit of each high nibble (0 from 0x80 up).
struct SkipTables {
    __m128i rows;
    __m128i select;
    __m128i low;
};

inline SkipTables LoadSkip(const UnitRunScan* s) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(s->rows)),
            _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0),
            _mm_set1_epi8(0x0F)};
}

// Bit k set when byte at[k] is an ASCII member (16 bytes).
inline uint32_t MemberMask(const SkipTables& t, __m128i v) {
    const __m128i row = _mm_shuffle_epi8(t.rows, _mm_and_si128(v, t.low));
    const __m128i bit = _mm_shuffle_epi8(t.select, _mm_and_si128(_mm_srli_epi16(v, 4), t.low));
    const __m128i none = _mm_cmpeq_epi8(_mm_and_si128(row, bit), _mm_setzero_si128());
    return ~uint32_t(_mm_movemask_epi8(none)) & 0xFFFF;
}

// Leading ASCII members of q, at most room: 16 bytes a step, the tail one at a time.
inline int32_t AsciiMemberRun(const UnitRunScan* s, const uint8_t* q, int32_t room) {
    const SkipTables t = LoadSkip(s);
    int32_t k = 0;
    for (; room - k >= 16; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + k));
        const uint32_t m = MemberMask(t, v);
        if (m != 0xFFFF) return k + __builtin_ctz(~m);
    }
    while (k < room && q[k] < 0x80 && BitOf(s->asciiPass, q[k])) ++k;
    return k;
}

// From q, 64 bytes a step while a step fits before end and q is before stop: the first
// position where min members (2 to 32) follow in a row, with *found set; else where it
// stopped. A step moves on by the 65 - min positions whose windows it saw whole.
inline const uint8_t* BlockRunStart(const UnitRunScan* s, const uint8_t* q, const uint8_t* stop,
                                    const uint8_t* end, int32_t min, bool* found) {
    const SkipTables t = LoadSkip(s);
    while (end - q >= 64 && q < stop) {
        uint64_t m = 0;
        for (int32_t k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * k));
            m |= uint64_t(MemberMask(t, v)) << (16 * k);
        }
        // Bit i stays set while bits i to i + have - 1 are all members.
        for (int32_t have = 1; have < min;) {
            const int32_t step = have < min - have ? have : min - have;
            m &= m >> step;
            have += step;
        }
        if (m) {
            *found = true;
            return q + __builtin_ctzll(m);
        }
        q += 65 - min;
    }
    return q;
}

}  // namespace

bool UnitRunShape(const RegExpPattern* pattern) {
    const PatternHeader& h = pattern->header;
    const Node* nodes = pattern->nodes;
    if (h.captureCount != 1 || h.matchLimit < kPlanAttemptLevels || h.nodeCount < 2) return false;
    const uint32_t kind = nodes[0].kind;
    // A literal byte or code point is left to the literal strategies, \C to the plain loop.
    if (!IsUnitKind(kind) || kind == NodeChar || kind == NodeWideChar || kind == NodeAnyByte)
        return false;
    const int32_t q = AfterAtom(nodes, 0);
    return q + 1 == h.nodeCount && nodes[q].kind == NodeRepeat;
}

void InitUnitRun(UnitRunScan* s, const RegExpPattern* pattern) {
    const PatternHeader& h = pattern->header;
    const Node& rep = pattern->nodes[AfterAtom(pattern->nodes, 0)];
    s->min = rep.a;
    s->max = rep.b;
    s->utf8 = h.format == FormatUtf8;
    s->asciiOnly = AsciiOnlyAtom(pattern->nodes, 0, h.options);
    ZeroBytes(s->asciiPass, int32_t(sizeof s->asciiPass));
    ZeroBytes(s->asciiFail, int32_t(sizeof s->asciiFail));
    ZeroBytes(s->pass, int32_t(sizeof s->pass));
    ZeroBytes(s->fail, int32_t(sizeof s->fail));
    s->rowsLearnt = 0;
    ZeroBytes(s->fullLeads, int32_t(sizeof s->fullLeads));
    BuildSkip(s, pattern);
    s->tier = ChooseTier();
}

const uint8_t* UnitRunSkip(const UnitRunScan* s, const uint8_t* q, const uint8_t* stop) {
    switch (s->tier) {
        case TierAvx512:
            return SkipNonMembersAvx512(s, q, stop);
        case TierAvx2:
            return SkipNonMembersAvx2(s, q, stop);
        case TierBase:
            break;
    }
    return SkipNonMembersBase(s, q, stop);
}

namespace {

// Nonzero bytes where v holds a hit of the gap skip (see unit_run_skip.h).
inline __m128i SkipHits(__m128i rows, __m128i bits, __m128i v) {
    const __m128i bit =
        _mm_shuffle_epi8(bits, _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(0x0F)));
    return _mm_andnot_si128(_mm_shuffle_epi8(rows, v), bit);
}

inline uint32_t SkipMask(__m128i h) {
    return ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(h, _mm_setzero_si128()))) & 0xFFFF;
}

}  // namespace

// 64 bytes a step, then 16, then the last 16 bytes of the range again (those before q
// were seen without a hit); ranges under 16 bytes one byte at a time.
const uint8_t* SkipNonMembersBase(const UnitRunScan* s, const uint8_t* q, const uint8_t* stop) {
    if (stop - q < 16) {
        for (; q < stop; ++q) {
            const uint32_t b = *q;
            if (b >= 0x80 ? !s->asciiOnly : BitOf(s->asciiPass, b)) return q;
        }
        return stop;
    }
    const __m128i rows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->skipRows));
    const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->skipBits));
    auto hits = [&](const uint8_t* at) {
        return SkipHits(rows, bits, _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
    };
    for (; stop - q >= 64; q += 64) {
        const __m128i a = hits(q);
        const __m128i b = hits(q + 16);
        const __m128i c = hits(q + 32);
        const __m128i d = hits(q + 48);
        const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
        if (!_mm_testz_si128(any, any)) {
            const uint64_t m = SkipMask(a) | (SkipMask(b) << 16) | (uint64_t(SkipMask(c)) << 32) |
                               (uint64_t(SkipMask(d)) << 48);
            return q + __builtin_ctzll(m);
        }
    }
    for (; stop - q >= 16; q += 16) {
        const uint32_t m = SkipMask(hits(q));
        if (m) return q + __builtin_ctz(m);
    }
    if (q == stop) return stop;
    const uint32_t m = SkipMask(hits(stop - 16));
    return m ? stop - 16 + __builtin_ctz(m) : stop;
}

namespace {

// The longest run from q (q < end, the first unit already taken from p) without a bound:
// one- and two-byte characters the tables know to pass in a tight loop, any other through
// Classify.
inline const uint8_t* UnboundedRunEnd(UnitRunScan* s, MatchContext* ctx, const uint8_t* q,
                                      const uint8_t* end) {
    // 16 bytes a step: ASCII members, and leads all of whose forms pass with their
    // continuation byte (a lead in the last byte waits for the next step); any other
    // character through Classify.
    const SkipTables t = LoadSkip(s);
    const __m128i fullC = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->fullLeads[0]));
    const __m128i fullD = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->fullLeads[1]));
    const __m128i highNibble = _mm_set1_epi8(char(0xF0));
    const __m128i top = _mm_set1_epi8(char(0xC0));
    for (;;) {
        while (end - q >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            const __m128i h = _mm_and_si128(v, highNibble);
            const __m128i l = _mm_and_si128(v, t.low);
            const __m128i lead =
                _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(h, top), _mm_shuffle_epi8(fullC, l)),
                             _mm_and_si128(_mm_cmpeq_epi8(h, _mm_set1_epi8(char(0xD0))),
                                           _mm_shuffle_epi8(fullD, l)));
            const uint32_t cont = uint32_t(_mm_movemask_epi8(
                _mm_cmpeq_epi8(_mm_and_si128(v, top), _mm_set1_epi8(char(0x80)))));
            const uint32_t pairs = uint32_t(_mm_movemask_epi8(lead)) & (cont >> 1);
            const uint32_t good = MemberMask(t, v) | pairs | (pairs << 1);
            const uint32_t stop = ~good & 0xFFFF;
            if (stop) {
                q += __builtin_ctz(stop);
                break;
            }
            q += 16;
        }
        if (q == end) return q;
        const int32_t u = Classify(s, ctx, q, end);
        if (u < 0) return q;
        q += u;
    }
}

// The run scan from p; see UnitRunNext. stop is where the block skip ends.
inline bool NextRun(UnitRunScan* s, MatchContext* ctx, const uint8_t* p, const uint8_t* lastStart,
                    const uint8_t* stop, const uint8_t** start, const uint8_t** end) {
    const uint8_t* subjectEnd = ctx->subjectEnd;
    const int32_t min = s->min;
    const int32_t max = s->max;
    if (s->asciiOnly && min > 0) {
        // Every unit is an ASCII byte: runs and gaps in blocks.
        const bool blocks = min >= 2 && min <= 32;
        for (;;) {
            if (p > lastStart) return false;
            if (blocks) {
                // Runs shorter than the minimum are passed over 64 bytes at a time.
                bool found = false;
                p = BlockRunStart(s, p, stop, subjectEnd, min, &found);
                if (p > lastStart) return false;
                if (found) {
                    const int32_t room = subjectEnd - p < max ? int32_t(subjectEnd - p) : max;
                    *start = p;
                    *end = p + AsciiMemberRun(s, p, room);
                    return true;
                }
            }
            if (p == subjectEnd || *p >= 0x80 || !BitOf(s->asciiPass, *p)) {
                p = UnitRunSkip(s, p, stop);
                if (p == stop) return false;
            }
            const int32_t room = subjectEnd - p < max ? int32_t(subjectEnd - p) : max;
            const int32_t k = AsciiMemberRun(s, p, room);
            if (k >= min) {
                *start = p;
                *end = p + k;
                return true;
            }
            p += k;
        }
    }
    for (;;) {
        // The first start from p whose character passes; with a minimum of 0 every start
        // matches, perhaps with an empty run.
        int32_t u = 0;
        int32_t misses = 0;
        for (;;) {
            if (p > lastStart) return false;
            if (p == subjectEnd || max == 0) break;
            u = Classify(s, ctx, p, subjectEnd);
            if (u > 0 || min == 0) break;
            p -= u;
            // Gaps between runs are short in most text: the block skip joins in at the
            // second failing character in a row.
            if (++misses >= 2 && stop - p >= 16) {
                p = UnitRunSkip(s, p, stop);
                if (p == stop) return false;
            }
        }
        if (u <= 0) {
            if (min > 0) return false;
            *start = p;
            *end = p;
            return true;
        }
        if (max == kUnbounded && min <= 1) {
            *start = p;
            *end = UnboundedRunEnd(s, ctx, p + u, subjectEnd);
            return true;
        }
        // The longest run from p, up to max units.
        const uint8_t* q = p + u;
        int32_t count = 1;
        while (count < max && q < subjectEnd) {
            const int32_t v = Classify(s, ctx, q, subjectEnd);
            if (v < 0) break;
            q += v;
            ++count;
        }
        if (count >= min) {
            *start = p;
            *end = q;
            return true;
        }
        // The run stopped below max at q: a start inside it (a character boundary, or any
        // byte of a run of ASCII units) reaches q with fewer units, and q fails.
        p = (s->utf8 || s->asciiOnly) ? q : p + 1;
    }
}

inline const uint8_t* SkipStop(const MatchContext* ctx, const uint8_t* lastStart) {
    // Past lastStart no start is tried; the block skip reads no further than that.
    return lastStart < ctx->subjectEnd ? lastStart + 1 : ctx->subjectEnd;
}

}  // namespace

bool UnitRunNext(UnitRunScan* s, MatchContext* ctx, const uint8_t* pos, const uint8_t* lastStart,
                 const uint8_t** start, const uint8_t** end) {
    ctx->options = ctx->loop.patternOptions;
    return NextRun(s, ctx, pos, lastStart, SkipStop(ctx, lastStart), start, end);
}

int32_t UnitRunFindAll(UnitRunScan* s, MatchContext* ctx, const uint8_t* pos,
                       const uint8_t* lastStart, RegExpMatch* matches, int32_t capacity) {
    ctx->options = ctx->loop.patternOptions;
    const uint8_t* stop = SkipStop(ctx, lastStart);
    int32_t count = 0;
    while (count < capacity && pos <= lastStart) {
        const uint8_t* b = nullptr;
        const uint8_t* e = nullptr;
        if (!NextRun(s, ctx, pos, lastStart, stop, &b, &e)) break;
        matches[count].start = b;
        matches[count].length = int32_t(e - b);
        ++count;
        pos = e;
    }
    return count;
}
