// kvosRegExpFind_8u: argument checks, the literal prefilters (tail-literal window,
// alternation of literals, leading literal), the start modes, FindFirstMatch over start
// positions and top-level alternatives, and the single and global searches. Context
// setup and FindFirstMatch are shared through regexp/matcher.h. Tested by
// tests/regexp/find_*_test.cpp.
#include <string.h>

#include "frame/impl.h"
#include "regexp/char_tests.h"
#include "regexp/matcher.h"
#include "regexp/search_literals.h"

namespace {

inline bool IsLiteral(const Node& n) {
    return n.kind == NodeChar || n.kind == NodeString;
}

// Bytes of a literal node: the pattern byte of a NodeChar is its low 8 bits.
struct LiteralBytes {
    uint8_t one;
    const uint8_t* bytes;
    int32_t length;
};

inline LiteralBytes LiteralOf(const Node& n) {
    LiteralBytes l;
    l.one = uint8_t(n.a);
    if (n.kind == NodeChar) {
        l.bytes = &l.one;
        l.length = 1;
    } else {
        l.bytes = n.text;
        l.length = n.b;
    }
    return l;
}

// First occurrence of a literal node in [src, src + len), caselessly (ASCII) or not; -1.
int32_t FindLiteral(const uint8_t* src, int32_t len, const Node& n, bool caseless) {
    if (n.kind == NodeChar) {
        uint8_t b = uint8_t(n.a);
        if (caseless) return FindLiteralCaseless(src, len, &b, 1);
        return FindByteFwd(src, len, b);
    }
    if (caseless) return FindLiteralCaseless(src, len, n.text, n.b);
    return FindBytesFwd(src, len, n.text, n.b);
}

int32_t FindLiteralLast(const uint8_t* src, int32_t len, const Node& n, bool caseless) {
    if (n.kind == NodeChar) {
        uint8_t b = uint8_t(n.a);
        if (caseless) return FindLiteralCaselessRev(src, len, &b, 1);
        return FindByteBack(src, len, b);
    }
    if (caseless) return FindLiteralCaselessRev(src, len, n.text, n.b);
    return FindBytesBack(src, len, n.text, n.b);
}

inline void ResetAttempt(MatchContext* ctx, const uint8_t* pos) {
    ctx->node = 0;
    ctx->options = ctx->patternOptions;
    ctx->captures[0].start = pos;
    ctx->captures[0].length = 0;
    for (int32_t k = 1; k < ctx->captureCount; ++k) {
        ctx->captures[k].start = nullptr;
        ctx->captures[k].length = -1;
    }
}

int32_t ChooseStartMode(const RegExpPattern* p) {
    const int32_t count = p->header.nodeCount;
    const Node* nodes = p->nodes;
    if (count <= 0 || nodes[0].kind != NodeAssert) return StartAnywhere;
    for (int32_t k = 0; k < count; ++k)
        if (nodes[k].kind == NodeAlt && nodes[k].a == 0) return StartAnywhere;
    int32_t mode = StartAnywhere;
    switch (nodes[0].a) {
        case 'A':
        case 'G':
            mode = StartAtBeginning;
            break;
        case '^':
            mode = (p->header.options & OptMultiline) ? StartAtLineStarts : StartAtBeginning;
            break;
        default:
            break;
    }
    if (count > 1 && IsRepeatKind(nodes[1].kind) && nodes[1].a <= 0) mode = StartAnywhere;
    return mode;
}

inline void CopySlot(RegExpMatch* m, const CaptureSlot& s) {
    if (s.length < 0) {
        m->start = nullptr;
        m->length = -1;
    } else {
        m->start = s.start;
        m->length = s.length;
    }
}

// Length of the step from a failed start position (remaining > 0 bytes in the window).
inline int32_t StartStep(const MatchContext* ctx, const uint8_t* pos) {
    if (ctx->format == FormatUtf8) return CharStep(pos, ctx->subjectEnd).length;
    return 1;
}

}  // namespace

void InitMatchContext(MatchContext* ctx, RegExpPattern* pattern, const uint8_t* src,
                      int32_t srcLen) {
    ctx->node = 0;
    ctx->nodeEnd = pattern->header.nodeCount;
    ctx->options = pattern->header.options;
    ctx->rejectEmpty = 0;
    ctx->captureCount = pattern->header.captureCount;
    ctx->depthBudget = pattern->header.matchLimit;
    ctx->format = pattern->header.format;
    ctx->subjectStart = src;
    ctx->nodes = pattern->nodes;
    ctx->captures = pattern->captures;
    ctx->frames = pattern->frames;
    ctx->subjectEnd = src + srcLen;
    ctx->lastStart = src + srcLen;
    ctx->patternOptions = pattern->header.options;
    ctx->leadLiteral = -1;
    ctx->firstTopAlt = -1;
    for (int32_t k = 0; k < pattern->header.nodeCount; ++k) {
        if (pattern->nodes[k].kind == NodeAlt && pattern->nodes[k].a == 0) {
            ctx->firstTopAlt = k;
            break;
        }
    }
    // The stack bound is looked up only once the matcher has gone this far down.
    ctx->stackEntry = uintptr_t(__builtin_frame_address(0));
    ctx->stackLow = ctx->stackEntry - 4096;
    ctx->stackKnown = 0;
    ctx->stackDeepest = ctx->stackEntry;
    ctx->pathsCut = 0;
}

int32_t FindFirstMatch(const uint8_t* pos, int32_t remaining, MatchContext* ctx, int32_t mode) {
    const Node* nodes = ctx->nodes;
    const int32_t nodeCount = ctx->nodeEnd;
    for (;;) {
        if (remaining < 0 || pos > ctx->lastStart) return 1;
        if (ctx->leadLiteral >= 0) {
            // Every match begins with node 0's literal: go to its next occurrence.
            const Node& lit = nodes[ctx->leadLiteral];
            int32_t room = remaining;
            if (ctx->lastStart - pos < room) {
                int32_t litLen = lit.kind == NodeChar ? 1 : lit.b;
                int64_t limit = int64_t(ctx->lastStart - pos) + litLen;
                if (limit < room) room = int32_t(limit);
            }
            int32_t q = FindLiteral(pos, room, lit, (ctx->patternOptions & OptIgnoreCase) != 0);
            if (q < 0) return 1;
            pos += q;
            remaining -= q;
        }
        ResetAttempt(ctx, pos);
        if (MatchNodes(pos, remaining, ctx) == 0) return 0;
        for (int32_t k = ctx->firstTopAlt; k >= 0 && k < nodeCount;) {
            ctx->options = uint32_t(nodes[k].b);
            ctx->captures[0].start = pos;
            ctx->captures[0].length = 0;
            ctx->node = k + 1;
            if (MatchNodes(pos, remaining, ctx) == 0) return 0;
            int32_t next = -1;
            for (int32_t j = k + 1; j < nodeCount; ++j) {
                if (nodes[j].kind == NodeAlt && nodes[j].a == 0) {
                    next = j;
                    break;
                }
            }
            k = next;
        }
        if (mode == StartAtBeginning || remaining == 0) return 1;
        if (mode == StartAtLineStarts) {
            // The next candidate follows the next newline byte (never inside a character).
            int32_t room = remaining;
            if (ctx->lastStart - pos < room) room = int32_t(ctx->lastStart - pos);
            int32_t q = FindByteFwd(pos, room, 0x0A);
            if (q < 0) return 1;
            pos += q + 1;
            remaining -= q + 1;
            continue;
        }
        int32_t step = StartStep(ctx, pos);
        pos += step;
        remaining -= step;
    }
}

extern "C" Status Impl_kvosRegExpFind_8u(const uint8_t* src, int32_t srcLen, RegExpPattern* pattern,
                                         RegExpMatch* matches, int32_t* numMatches) {
    if (!src || !pattern || !matches || !numMatches) return StatusNullPointer;
    if (srcLen < 0) return StatusNegativeLength;
    if (*numMatches < 1) return StatusSize;
    if (pattern->header.tag != kPatternTag) return StatusNotPattern;

    const PatternHeader& h = pattern->header;
    const Node* nodes = pattern->nodes;
    const int32_t capacity = *numMatches;
    const bool global = (h.options & OptGlobal) != 0;
    const bool caseless = (h.options & OptIgnoreCase) != 0;
    const bool utf8 = h.format == FormatUtf8;

    // A literal whose first byte is a continuation byte may begin inside a character,
    // where a UTF-8 search never starts: the literal searches then stand aside.
    auto startsInside = [&](const Node& n) {
        return utf8 && (LiteralOf(n).bytes[0] & 0xC0) == 0x80;
    };

    // Alternation of literals: the earliest occurrence of any of them, earlier
    // alternatives first on a tie.
    if (h.searchHint == 2 && !global && h.nodeCount >= 3) {
        bool usable = true;
        for (int32_t k = 0; k < h.nodeCount; k += 2)
            if (!IsLiteral(nodes[k]) || startsInside(nodes[k])) usable = false;
        if (usable) {
            int32_t best = -1;
            int32_t bestLen = 0;
            for (int32_t k = 0; k < h.nodeCount; k += 2) {
                int32_t room = best < 0 ? srcLen : best + LiteralOf(nodes[k]).length;
                if (room > srcLen) room = srcLen;
                int32_t q = FindLiteral(src, room, nodes[k], caseless);
                if (q >= 0 && (best < 0 || q < best)) {
                    best = q;
                    bestLen = LiteralOf(nodes[k]).length;
                }
            }
            if (best < 0) {
                *numMatches = 0;
                return StatusOk;
            }
            *numMatches = 1;
            matches[0].start = src + best;
            matches[0].length = bestLen;
            return StatusOk;
        }
    }

    MatchContext ctx;
    InitMatchContext(&ctx, pattern, src, srcLen);

    // Tail literal: no match ends after the end of its last occurrence, so no match
    // starts there either. The matcher still sees the whole subject, so look-ahead and
    // the end assertions are not cut short.
    if (h.tailLiteral >= 0 && h.tailLiteral < h.nodeCount && IsLiteral(nodes[h.tailLiteral])) {
        const Node& t = nodes[h.tailLiteral];
        int32_t q = FindLiteralLast(src, srcLen, t, (t.c & OptIgnoreCase) != 0);
        if (q < 0) {
            *numMatches = 0;
            return StatusOk;
        }
        ctx.lastStart = src + q + LiteralOf(t).length;
    }

    const uint8_t* start = src;
    if (h.searchHint == 1 && h.nodeCount >= 1 && IsLiteral(nodes[0]) && !startsInside(nodes[0]) &&
        !(h.nodeCount > 1 && IsRepeatKind(nodes[1].kind) && nodes[1].a <= 0)) {
        int32_t room = int32_t(ctx.lastStart - src);
        int32_t q = FindLiteral(src, room, nodes[0], caseless);
        if (q < 0) {
            *numMatches = 0;
            return StatusOk;
        }
        start = src + q;
        ctx.leadLiteral = 0;
    }
    const int32_t mode = ChooseStartMode(pattern);
    const int32_t cc = h.captureCount;

    if (!global) {
        int32_t count = capacity < cc ? capacity : cc;
        if (FindFirstMatch(start, int32_t(ctx.subjectEnd - start), &ctx, mode) != 0) {
            *numMatches = 0;
            if (ctx.depthBudget < 0 || ctx.pathsCut) return StatusMatchLimit;
            return StatusOk;
        }
        for (int32_t k = 0; k < count; ++k) CopySlot(&matches[k], pattern->captures[k]);
        *numMatches = count;
        return count < cc ? StatusWarnTruncated : StatusOk;
    }

    const int32_t perMatch = cc > 1 ? cc - 1 : 1;
    const int32_t firstSlot = cc > 1 ? 1 : 0;
    const uint8_t* windowEnd = ctx.lastStart;
    int32_t count = 0;
    const uint8_t* pos = start;
    auto copyMatch = [&]() {
        for (int32_t k = 0; k < perMatch && count < capacity; ++k)
            CopySlot(&matches[count++], pattern->captures[firstSlot + k]);
    };
    while (pos <= windowEnd && count < capacity) {
        ctx.pathsCut = 0;
        if (FindFirstMatch(pos, int32_t(ctx.subjectEnd - pos), &ctx, mode) != 0) {
            if (ctx.pathsCut || ctx.depthBudget < 0) {
                *numMatches = count;
                return StatusMatchLimit;
            }
            break;
        }
        copyMatch();
        if (ctx.depthBudget < 0) return StatusMatchLimit;
        const uint8_t* s = pattern->captures[0].start;
        const int32_t len = pattern->captures[0].length;
        if (len > 0) {
            pos = s + len;
            continue;
        }
        if (s >= windowEnd) break;
        // Empty match: one more try at the same place that must consume something, over
        // a window of one character, then go on after that character.
        int32_t step = StartStep(&ctx, s);
        if (count < capacity) {
            ctx.rejectEmpty = 1;
            ctx.pathsCut = 0;
            const uint8_t* savedLast = ctx.lastStart;
            ctx.lastStart = s + step;
            int32_t found = FindFirstMatch(s, step, &ctx, mode);
            ctx.lastStart = savedLast;
            ctx.rejectEmpty = 0;
            if (found == 0) {
                copyMatch();
                if (ctx.depthBudget < 0) return StatusMatchLimit;
            } else if (ctx.pathsCut) {
                *numMatches = count;
                return StatusMatchLimit;
            }
        }
        pos = s + step;
    }
    *numMatches = count;
    return (count > 0 && count < perMatch) ? StatusWarnTruncated : StatusOk;
}
