// kvosRegExpFind_8u: argument checks, the literal prefilters (tail-literal window,
// alternation of literals, leading literal), the start modes, FindFirstMatch over start
// positions and top-level alternatives, and the single and global searches. Context
// setup and FindFirstMatch are shared through regexp/matcher.h, the search setup and the
// global search loop with the replacement through regexp/search_driver.h. Tested by
// tests/regexp/find_*_test.cpp and replace_search_test.cpp.
#include "regexp/search_driver.h"

#include <string.h>

#include "frame/impl.h"
#include "regexp/char_tests.h"
#include "regexp/matcher.h"
#include "regexp/search_literals.h"
#include "regexp/start_filter.h"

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

// Literals of an alternation whose next occurrence is remembered between matches.
constexpr int32_t kCachedLiterals = 16;

// Earliest occurrence at or after from of any literal at the even node indices, earlier
// alternatives first on a tie; writes its length. next[] remembers, per literal, the
// position of its next occurrence (-2 not searched yet, -1 none left).
int32_t FirstOfLiterals(const uint8_t* src, int32_t srcLen, int32_t from, const Node* nodes,
                        int32_t nodeCount, bool caseless, int32_t* next, int32_t* foundLen) {
    int32_t best = -1;
    for (int32_t k = 0; k < nodeCount; k += 2) {
        const int32_t litLen = LiteralOf(nodes[k]).length;
        const int32_t slot = k / 2;
        int32_t q;
        if (slot < kCachedLiterals) {
            if (next[slot] == -1) continue;
            if (next[slot] < from) {
                int32_t at = FindLiteral(src + from, srcLen - from, nodes[k], caseless);
                next[slot] = at < 0 ? -1 : from + at;
            }
            q = next[slot];
            if (q < 0) continue;
        } else {
            int32_t room = best < 0 ? srcLen - from : best + litLen - from;
            if (room > srcLen - from) room = srcLen - from;
            int32_t at = FindLiteral(src + from, room, nodes[k], caseless);
            if (at < 0) continue;
            q = from + at;
        }
        if (best < 0 || q < best) {
            best = q;
            *foundLen = litLen;
        }
    }
    return best;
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
    const uint32_t opts = ctx->patternOptions;
    if (n.kind == NodeCapture || n.kind == NodeGroup) {
        const int32_t e = k + n.b + 1;
        if (!AlternativesFirstBytes(ctx, k + 1, e, n.a, set, depth + 1)) return false;
        // An optional group: what follows it may come first as well.
        if (e + 1 < ctx->nodeEnd && IsRepeatKind(nodes[e + 1].kind) && nodes[e + 1].a <= 0)
            return FirstBytes(ctx, e + 2, end, set, depth + 1);
        return true;
    }
    const int32_t after = n.kind == NodeClass ? k + n.b + 1 : k + 1;
    const bool optional =
        after < ctx->nodeEnd && IsRepeatKind(nodes[after].kind) && nodes[after].a <= 0;
    if (optional && n.kind == NodeString) return false;
    for (uint32_t b = 0; b < 128; ++b) {
        const uint8_t byte = uint8_t(b);
        bool can;
        switch (n.kind) {
            case NodeChar:
                can = (opts & OptIgnoreCase) ? CaselessByteEqual(b, uint32_t(n.a) & 0xFF)
                                             : b == (uint32_t(n.a) & 0xFF);
                break;
            case NodeString:
                can = (opts & OptIgnoreCase) ? CaselessByteEqual(b, n.text[0]) : b == n.text[0];
                break;
            case NodeClass: {
                int32_t len;
                can = ClassMatches(nodes, k, &byte, &byte + 1, opts, &len);
                break;
            }
            case NodeClassEscape:
                can = EscapeTest(n.a, b, opts) >= 0;
                break;
            case NodeWideChar:
            case NodeProperty:
            case NodeCodeRange:
            case NodeRangeSet:
                can = PropertyTest(n, b, opts);
                break;
            case NodeGrapheme:
                can = IsGraphemeBase(CharStepResult{1, b, 1});
                break;
            default:
                return false;
        }
        if (can) set[b] = 1;
    }
    return optional ? FirstBytes(ctx, after + 1, end, set, depth + 1) : true;
}

bool AlternativesFirstBytes(const MatchContext* ctx, int32_t first, int32_t end, int32_t g,
                            uint8_t* set, int32_t depth) {
    int32_t k = first;
    for (;;) {
        int32_t sep = -1;
        for (int32_t j = k; j < end; ++j) {
            if (ctx->nodes[j].kind == NodeAlt && ctx->nodes[j].a == g) {
                sep = j;
                break;
            }
        }
        if (!FirstBytes(ctx, k, sep < 0 ? end : sep, set, depth)) return false;
        if (sep < 0) return true;
        if (uint32_t(ctx->nodes[sep].b) != ctx->patternOptions) return false;
        k = sep + 1;
    }
}

// The ASCII bytes a match can begin with; bytes from 0x80 up are always possible starts.
void BuildStartSet(MatchContext* ctx) {
    ctx->startSetState = 2;
    for (uint8_t& b : ctx->startSet) b = 0;
    if (ctx->nodeEnd < 1) return;
    if (AlternativesFirstBytes(ctx, 0, ctx->nodeEnd, 0, ctx->startSet, 0)) ctx->startSetState = 1;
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
    if (count > 1 && IsRepeatKind(nodes[1].kind) && nodes[1].a <= 0) return StartAnywhere;
    // The implicit anchor passes only at line starts: start only there (the first
    // position is tried as well, as for a multiline "^").
    if (nodes[0].a == kImplicitAnchor) mode = StartAtLineStarts;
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

// A literal whose first byte is a continuation byte may begin inside a character,
// where a UTF-8 search never starts: the literal searches then stand aside.
inline bool StartsInsideCharacter(const PatternHeader& h, const Node& n) {
    const uint8_t first = n.kind == NodeChar ? uint8_t(n.a) : n.text[0];
    return h.format == FormatUtf8 && (first & 0xC0) == 0x80;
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
    ctx->startSetState = 0;
    ctx->failedStarts = 0;
    ctx->classEvals = 0;
    for (int32_t k = 0; k < kClassCacheSize; ++k) ctx->classNode[k] = -1;
    for (int32_t k = 0; k < pattern->header.nodeCount; ++k) {
        if (pattern->nodes[k].kind == NodeAlt && pattern->nodes[k].a == 0) {
            ctx->firstTopAlt = k;
            break;
        }
    }
    ctx->runEnd = nullptr;
    ctx->runNode = LeadingRunNode(pattern, ctx->firstTopAlt);
    ctx->skipRuns = ctx->runNode >= 0;
    InitStartFilters(ctx, pattern);
    // The stack bound is looked up only once the matcher has gone this far down.
    ctx->stackEntry = uintptr_t(__builtin_frame_address(0));
    ctx->stackLow = ctx->stackEntry - 4096;
    ctx->stackKnown = 0;
    ctx->stackDeepest = ctx->stackEntry;
    ctx->pathsCut = 0;
    DfaInit(&ctx->dfa, pattern, src, src + srcLen);
}

int32_t FindFirstMatch(const uint8_t* pos, int32_t remaining, MatchContext* ctx, int32_t mode) {
    const Node* nodes = ctx->nodes;
    const int32_t nodeCount = ctx->nodeEnd;
    for (;;) {
        if (remaining < 0 || pos > ctx->lastStart) return 1;
        if (ctx->dfa.state != 2 && !ctx->rejectEmpty && mode != StartAtLineStarts &&
            pos + remaining == ctx->subjectEnd) {
            // The automaton tells the first start where a match can begin, or that none
            // can: the attempts before it would all fail.
            if (ctx->dfa.state == 0 && !DfaWorthTrying(ctx->dfa.pattern, remaining))
                ctx->dfa.state = 2;
            const uint8_t* s = nullptr;
            const uint8_t* limit = mode == StartAtBeginning ? pos : ctx->lastStart;
            const int32_t answer = ctx->dfa.state == 2 ? int32_t(DfaUnusable)
                                                       : DfaNextStart(&ctx->dfa, pos, limit, &s);
            if (answer == DfaNone) return 1;
            if (answer == DfaFound) {
                remaining -= int32_t(s - pos);
                pos = s;
            }
        }
        if (ctx->startSetState == 1 && remaining > 0 && mode == StartAnywhere) {
            // Skip ASCII bytes no match begins with (each one is a character of its
            // own); stop at any other byte, which the plain step handles.
            const uint8_t* stop = pos + remaining;
            if (ctx->lastStart < stop) stop = ctx->lastStart;
            const uint8_t* q = SkipNonStarts(ctx, pos, stop);
            if (q == pos + remaining || q > ctx->lastStart) return 1;
            remaining -= int32_t(q - pos);
            pos = q;
        }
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
        if (ctx->reqLiteral >= 0 && mode == StartAnywhere) {
            const uint8_t* q = RequiredLiteralStart(ctx, pos, remaining);
            if (!q || q > ctx->lastStart) return 1;
            remaining -= int32_t(q - pos);
            pos = q;
        }
        ResetAttempt(ctx, pos);
        ctx->runEnd = nullptr;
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
        if (ctx->skipRuns && ctx->runEnd > pos + step && ctx->runEnd <= pos + remaining) {
            step = int32_t(ctx->runEnd - pos);
        }
        pos += step;
        remaining -= step;
        if (ctx->startSetState == 0 && ++ctx->failedStarts >= 8) BuildStartSet(ctx);
    }
}

bool PrepareSearch(MatchContext* ctx, RegExpPattern* pattern, const uint8_t* src, int32_t srcLen,
                   SearchStart* start) {
    const PatternHeader& h = pattern->header;
    const Node* nodes = pattern->nodes;
    InitMatchContext(ctx, pattern, src, srcLen);

    // Tail literal: no match ends after the end of its last occurrence, so no match
    // starts there either. The matcher still sees the whole subject, so look-ahead and
    // the end assertions are not cut short.
    if (h.tailLiteral >= 0 && h.tailLiteral < h.nodeCount && IsLiteral(nodes[h.tailLiteral])) {
        const Node& t = nodes[h.tailLiteral];
        int32_t q = FindLiteralLast(src, srcLen, t, (t.c & OptIgnoreCase) != 0);
        if (q < 0) return false;
        ctx->lastStart = src + q + LiteralOf(t).length;
    }

    start->pos = src;
    if (h.searchHint == 1 && h.nodeCount >= 1 && IsLiteral(nodes[0]) &&
        !StartsInsideCharacter(h, nodes[0]) &&
        !(h.nodeCount > 1 && IsRepeatKind(nodes[1].kind) && nodes[1].a <= 0)) {
        int32_t room = int32_t(ctx->lastStart - src);
        int32_t q = FindLiteral(src, room, nodes[0], (h.options & OptIgnoreCase) != 0);
        if (q < 0) return false;
        start->pos = src + q;
        ctx->leadLiteral = 0;
    }
    start->mode = ChooseStartMode(pattern);
    return true;
}

Status SearchEveryMatch(MatchContext* ctx, const SearchStart& start, int32_t firstSlot,
                        int32_t perMatch, RegExpMatch* matches, int32_t* numMatches,
                        int32_t* wholeMatches, const uint8_t** leftOut) {
    const CaptureSlot* captures = ctx->captures;
    const int32_t capacity = *numMatches;
    const int32_t mode = start.mode;
    const uint8_t* windowEnd = ctx->lastStart;
    int32_t count = 0;
    const uint8_t* pos = start.pos;

    // Copies the match's records as far as they fit; false when they do not all fit
    // (the match is then the one left out).
    auto takeMatch = [&]() {
        const int32_t n = capacity - count < perMatch ? capacity - count : perMatch;
        for (int32_t k = 0; k < n; ++k) CopySlot(&matches[count + k], captures[firstSlot + k]);
        count += n;
        if (n < perMatch) {
            if (leftOut) *leftOut = captures[0].start;
            return false;
        }
        if (wholeMatches) ++*wholeMatches;
        return true;
    };
    while (pos <= windowEnd && (leftOut || count < capacity)) {
        ctx->pathsCut = 0;
        if (FindFirstMatch(pos, int32_t(ctx->subjectEnd - pos), ctx, mode) != 0) {
            // The search ends in an attempt whose paths were cut: -188, with the
            // records of the matches found before it counted.
            if (ctx->pathsCut || ctx->depthBudget < 0) {
                *numMatches = count;
                return StatusMatchLimit;
            }
            break;
        }
        bool whole = takeMatch();
        if (ctx->depthBudget < 0) return StatusMatchLimit;
        if (!whole) break;
        const uint8_t* s = captures[0].start;
        const int32_t len = captures[0].length;
        if (len > 0) {
            pos = s + len;
            continue;
        }
        if (s >= windowEnd) break;
        // Empty match: one more try at the same place that must consume something, over
        // a window of one character, then go on after that character. With the array
        // full it is not made: a match found there would be left out behind the empty
        // one just taken, and the caller's next call would meet that empty match again.
        int32_t step = StartStep(ctx, s);
        if (count < capacity) {
            ctx->rejectEmpty = 1;
            ctx->pathsCut = 0;
            const uint8_t* savedLast = ctx->lastStart;
            ctx->lastStart = s + step;
            int32_t found = FindFirstMatch(s, step, ctx, mode);
            ctx->lastStart = savedLast;
            ctx->rejectEmpty = 0;
            if (found == 0) {
                whole = takeMatch();
                if (ctx->depthBudget < 0) return StatusMatchLimit;
                if (!whole) break;
            } else if (ctx->pathsCut) {
                *numMatches = count;
                return StatusMatchLimit;
            }
        }
        pos = s + step;
    }
    *numMatches = count;
    return (count > 0 && count < perMatch) ? StatusWarnTruncated : StatusOk;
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

    // Alternation of literals: the earliest occurrence of any of them, earlier
    // alternatives first on a tie. Every match is one of the literals, so a global
    // search repeats this after each match. A single search takes this path whatever the
    // match limit; a global search only when the limit lets the matcher reach the end of
    // a literal alternative (two levels: the literal and the end of the alternative), so
    // that the answer is the matcher's.
    if (h.searchHint == 2 && h.nodeCount >= 3 && (!global || h.matchLimit >= 2)) {
        bool usable = true;
        for (int32_t k = 0; k < h.nodeCount; k += 2)
            if (!IsLiteral(nodes[k]) || StartsInsideCharacter(h, nodes[k])) usable = false;
        if (usable) {
            int32_t next[kCachedLiterals];
            for (int32_t& n : next) n = -2;
            int32_t count = 0;
            int32_t from = 0;
            while (count < capacity) {
                int32_t len = 0;
                int32_t q =
                    FirstOfLiterals(src, srcLen, from, nodes, h.nodeCount, caseless, next, &len);
                if (q < 0) break;
                matches[count].start = src + q;
                matches[count].length = len;
                ++count;
                if (!global) break;
                from = q + len;
            }
            *numMatches = count;
            return StatusOk;
        }
    }

    MatchContext ctx;
    SearchStart start;
    if (!PrepareSearch(&ctx, pattern, src, srcLen, &start)) {
        *numMatches = 0;
        return StatusOk;
    }
    const int32_t cc = h.captureCount;

    if (!global) {
        int32_t count = capacity < cc ? capacity : cc;
        const int32_t found =
            FindFirstMatch(start.pos, int32_t(ctx.subjectEnd - start.pos), &ctx, start.mode);
        DfaRelease(&ctx.dfa);
        if (found != 0) {
            // No match, but the depth budget (or the native stack) cut some path: the
            // answer may only mean that the search was cut short. Nothing was written.
            *numMatches = 0;
            if (ctx.depthBudget < 0 || ctx.pathsCut) return StatusMatchLimit;
            return StatusOk;
        }
        for (int32_t k = 0; k < count; ++k) CopySlot(&matches[k], pattern->captures[k]);
        *numMatches = count;
        return count < cc ? StatusWarnTruncated : StatusOk;
    }

    // Each match brings its groups, or slot 0 alone when there are none.
    const int32_t perMatch = cc > 1 ? cc - 1 : 1;
    const int32_t firstSlot = cc > 1 ? 1 : 0;
    const Status st =
        SearchEveryMatch(&ctx, start, firstSlot, perMatch, matches, numMatches, nullptr, nullptr);
    DfaRelease(&ctx.dfa);
    return st;
}
