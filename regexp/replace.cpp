// Replacement of matches by a parsed template: the output routines of regexp/replacer.h
// (room rules, reported lengths for continuation) and kvosRegExpReplace_8u, which runs
// the search and hands its records to them. All copying goes through CopyBytes.
// Tested by tests/regexp/replace_output_test.cpp, replace_test.cpp and
// replace_search_test.cpp.
#include <string.h>

#include "frame/block.h"
#include "frame/impl.h"
#include "regexp/char_tests.h"
#include "regexp/matcher.h"
#include "regexp/replacer.h"
#include "regexp/search_literals.h"

namespace {

ReplaceItem LoadItem(const uint8_t* items, int32_t i) {
    ReplaceItem item;
    memcpy(&item, items + size_t(i) * sizeof item, sizeof item);
    return item;
}

// Copies count >= 0 bytes; CopyBytes itself refuses a count of 0 without touching
// anything, which is what an empty piece needs.
void CopyPiece(const uint8_t* from, uint8_t* to, int32_t count) {
    if (count > 0) CopyBytes(from, to, count);
}

// Writes the replacement for one match at dst, in at most room - 1 bytes: an item is
// copied only when it fits with a byte to spare. References read records[g] for g below
// count; a record not written or a group that took no part inserts nothing. Returns the
// bytes written, or -1 when an item did not fit.
int32_t WriteReplacement(uint8_t* dst, int32_t room, const RegExpMatch* records, int32_t count,
                         const uint8_t* items, int32_t itemCount) {
    int32_t written = 0;
    for (int32_t i = 0; i < itemCount; ++i) {
        ReplaceItem item = LoadItem(items, i);
        const uint8_t* from;
        int32_t len;
        if (item.kind == kItemLiteral) {
            from = item.text;
            len = item.value;
        } else {
            if (item.value < 0 || item.value >= count) continue;
            from = records[item.value].start;
            len = records[item.value].length;
            if (len < 0) continue;
        }
        if (int64_t(written) + len >= room) return -1;
        CopyPiece(from, dst + written, len);
        written += len;
    }
    return written;
}

}  // namespace

ReplaceLengths ReplaceOneMatch(const uint8_t* src, int32_t srcLen, uint8_t* dst, int32_t dstCap,
                               const RegExpMatch* records, int32_t count, const uint8_t* items,
                               int32_t itemCount) {
    if (count < 1) {
        int32_t n = srcLen < dstCap ? srcLen : dstCap;
        CopyPiece(src, dst, n);
        return {n, n};
    }
    int32_t at = int32_t(records[0].start - src);
    int32_t matchLen = records[0].length;
    if (at > 0) {
        if (at >= dstCap) return {0, 0};
        CopyPiece(src, dst, at);
    }
    int32_t room = dstCap - at;
    int32_t written = WriteReplacement(dst + at, room, records, count, items, itemCount);
    if (written < 0) return {at, at};
    int32_t tail = srcLen - at - matchLen;
    if (tail < room - written) {
        CopyPiece(src + at + matchLen, dst + at + written, tail);
        return {srcLen, at + written + tail};
    }
    return {at + matchLen, at + written};
}

ReplaceLengths ReplaceEveryMatch(const uint8_t* src, int32_t srcLen, uint8_t* dst, int32_t dstCap,
                                 const RegExpMatch* records, int32_t matchCount, int32_t perMatch,
                                 const uint8_t* leftOut, const uint8_t* items, int32_t itemCount) {
    if (matchCount < 1 && leftOut == nullptr)
        return ReplaceOneMatch(src, srcLen, dst, dstCap, records, 0, items, itemCount);
    int32_t pos = 0;  // source consumed
    int32_t room = dstCap;
    for (int32_t k = 0; k < matchCount; ++k) {
        const RegExpMatch* match = records + size_t(k) * size_t(perMatch);
        int32_t at = int32_t(match[0].start - src);
        int32_t gap = at - pos;
        if (gap >= room) return {pos, dstCap - room};
        CopyPiece(src + pos, dst + (dstCap - room), gap);
        room -= gap;
        int32_t written =
            WriteReplacement(dst + (dstCap - room), room, match, perMatch, items, itemCount);
        if (written < 0) return {at, dstCap - room};
        room -= written;
        pos = at + match[0].length;
    }
    if (leftOut != nullptr) {
        // Stop in front of the match left out, so that a further call replaces it.
        int32_t gap = int32_t(leftOut - src) - pos;
        if (gap >= room) return {pos, dstCap - room};
        CopyPiece(src + pos, dst + (dstCap - room), gap);
        return {pos + gap, dstCap - room + gap};
    }
    int32_t tail = srcLen - pos;
    if (tail < room) {
        CopyPiece(src + pos, dst + (dstCap - room), tail);
        return {srcLen, dstCap - room + tail};
    }
    return {pos, dstCap - room};
}

namespace {

bool IsLiteralNode(const Node& n) {
    return n.kind == NodeChar || n.kind == NodeString;
}

// First (or last) occurrence of a literal node in [src, src + len), ASCII-caseless or
// not; -1 when there is none.
int32_t FindLiteralNode(const uint8_t* src, int32_t len, const Node& n, bool caseless, bool last) {
    uint8_t one = uint8_t(n.a);
    const uint8_t* bytes = n.kind == NodeChar ? &one : n.text;
    int32_t count = n.kind == NodeChar ? 1 : n.b;
    if (caseless)
        return last ? FindLiteralCaselessRev(src, len, bytes, count)
                    : FindLiteralCaseless(src, len, bytes, count);
    return last ? FindBytesBack(src, len, bytes, count) : FindBytesFwd(src, len, bytes, count);
}

// Start mode of the search: anchored programs without top-level alternation start only
// where their anchor can hold, unless the anchor is optional.
int32_t StartModeOf(const RegExpPattern* p) {
    const int32_t count = p->header.nodeCount;
    const Node* nodes = p->nodes;
    if (count <= 0 || nodes[0].kind != NodeAssert) return StartAnywhere;
    for (int32_t k = 0; k < count; ++k)
        if (nodes[k].kind == NodeAlt && nodes[k].a == 0) return StartAnywhere;
    int32_t mode = StartAnywhere;
    if (nodes[0].a == 'A' || nodes[0].a == 'G') mode = StartAtBeginning;
    if (nodes[0].a == '^')
        mode = (p->header.options & OptMultiline) ? StartAtLineStarts : StartAtBeginning;
    if (count > 1 && IsRepeatKind(nodes[1].kind) && nodes[1].a <= 0) mode = StartAnywhere;
    return mode;
}

// Global search of the replacement: the find export's global search in
// regexp/search_driver.cpp (kept in step with it, and compared with it by
// tests/regexp/replace_search_test.cpp), with its literal hints, start modes and
// empty-match retry, except that every match brings captureCount records, slot 0 first. Records
// stop where the array is full. A further match found whose records do not all fit (only some, or
// none) is reported through leftOut and not counted in wholeMatches, so that the replacement stops
// in front of it and the caller's next call starts with it.
Status SearchEveryMatch(const uint8_t* src, int32_t srcLen, RegExpPattern* pattern,
                        RegExpMatch* matches, int32_t* numMatches, int32_t* wholeMatches,
                        const uint8_t** leftOut) {
    *wholeMatches = 0;
    *leftOut = nullptr;
    const int32_t capacity = *numMatches;
    if (capacity < 1) return StatusSize;
    if (pattern->header.tag != kPatternTag) return StatusNotPattern;
    const PatternHeader& h = pattern->header;
    const Node* nodes = pattern->nodes;
    const bool caseless = (h.options & OptIgnoreCase) != 0;
    const bool utf8 = h.format == FormatUtf8;
    // A literal beginning with a continuation byte could start inside a character.
    auto startsInside = [&](const Node& n) {
        uint8_t first = n.kind == NodeChar ? uint8_t(n.a) : n.text[0];
        return utf8 && (first & 0xC0) == 0x80;
    };

    MatchContext ctx;
    InitMatchContext(&ctx, pattern, src, srcLen);
    if (h.tailLiteral >= 0 && h.tailLiteral < h.nodeCount && IsLiteralNode(nodes[h.tailLiteral])) {
        const Node& t = nodes[h.tailLiteral];
        int32_t q = FindLiteralNode(src, srcLen, t, (t.c & OptIgnoreCase) != 0, true);
        if (q < 0) {
            *numMatches = 0;
            return StatusOk;
        }
        ctx.lastStart = src + q + (t.kind == NodeChar ? 1 : t.b);
    }
    const uint8_t* pos = src;
    if (h.searchHint == 1 && h.nodeCount >= 1 && IsLiteralNode(nodes[0]) &&
        !startsInside(nodes[0]) &&
        !(h.nodeCount > 1 && IsRepeatKind(nodes[1].kind) && nodes[1].a <= 0)) {
        int32_t q = FindLiteralNode(src, int32_t(ctx.lastStart - src), nodes[0], caseless, false);
        if (q < 0) {
            *numMatches = 0;
            return StatusOk;
        }
        pos = src + q;
        ctx.leadLiteral = 0;
    }
    const int32_t mode = StartModeOf(pattern);
    const int32_t perMatch = h.captureCount;
    const uint8_t* windowEnd = ctx.lastStart;
    int32_t count = 0;

    // Copies the records of the match in the capture slots as far as they fit; false
    // when they do not all fit (the match is then left out).
    auto take = [&]() {
        int32_t n = capacity - count < perMatch ? capacity - count : perMatch;
        for (int32_t g = 0; g < n; ++g) {
            const CaptureSlot& slot = pattern->captures[g];
            matches[count + g].start = slot.length < 0 ? nullptr : slot.start;
            matches[count + g].length = slot.length < 0 ? -1 : slot.length;
        }
        count += n;
        if (n < perMatch) {
            *leftOut = pattern->captures[0].start;
            return false;
        }
        ++*wholeMatches;
        return true;
    };
    // Searching goes on while the array is full, to learn whether a further match
    // exists that this call leaves out.
    while (pos <= windowEnd) {
        ctx.pathsCut = 0;
        if (FindFirstMatch(pos, int32_t(ctx.subjectEnd - pos), &ctx, mode) != 0) {
            if (ctx.pathsCut || ctx.depthBudget < 0) {
                *numMatches = count;
                return StatusMatchLimit;
            }
            break;
        }
        bool whole = take();
        if (ctx.depthBudget < 0) return StatusMatchLimit;
        if (!whole) break;
        const uint8_t* at = pattern->captures[0].start;
        const int32_t len = pattern->captures[0].length;
        if (len > 0) {
            pos = at + len;
            continue;
        }
        if (at >= windowEnd) break;
        // An empty match: one more try at the same place that must consume something,
        // over a window of one character. With the array full it is not made: a match
        // found there would be left out behind the empty one just taken, and the next
        // call would meet that empty match again.
        int32_t step = utf8 ? CharStep(at, ctx.subjectEnd).length : 1;
        if (count < capacity) {
            ctx.rejectEmpty = 1;
            ctx.pathsCut = 0;
            const uint8_t* savedLast = ctx.lastStart;
            ctx.lastStart = at + step;
            int32_t found = FindFirstMatch(at, step, &ctx, mode);
            ctx.lastStart = savedLast;
            ctx.rejectEmpty = 0;
            if (found == 0) {
                whole = take();
                if (ctx.depthBudget < 0) return StatusMatchLimit;
                if (!whole) break;
            } else if (ctx.pathsCut) {
                *numMatches = count;
                return StatusMatchLimit;
            }
        }
        pos = at + step;
    }
    *numMatches = count;
    return count > 0 && count < perMatch ? StatusWarnTruncated : StatusOk;
}

}  // namespace

extern "C" Status Impl_kvosRegExpReplace_8u(const uint8_t* src, int32_t* srcLen, uint8_t* dst,
                                            int32_t* dstLen, RegExpMatch* matches,
                                            int32_t* numMatches, RegExpPattern* pattern,
                                            RegExpReplacer* replacer) {
    if (src == nullptr || srcLen == nullptr || dst == nullptr || dstLen == nullptr ||
        matches == nullptr || numMatches == nullptr || pattern == nullptr || replacer == nullptr)
        return StatusNullPointer;
    int32_t length = *srcLen;
    int32_t capacity = *dstLen;
    if (length < 1) return StatusSize;
    if (capacity < 1) return StatusSize;
    ReplacerHeader rh;
    memcpy(&rh, replacer, sizeof rh);
    ReplaceLengths out;
    Status st;
    if ((pattern->header.options & OptGlobal) == 0) {
        st = Impl_kvosRegExpFind_8u(src, length, pattern, matches, numMatches);
        int32_t count = st < 0 ? 0 : *numMatches;
        out = ReplaceOneMatch(src, length, dst, capacity, matches, count, rh.items, rh.itemCount);
    } else {
        int32_t whole = 0;
        const uint8_t* leftOut = nullptr;
        st = SearchEveryMatch(src, length, pattern, matches, numMatches, &whole, &leftOut);
        if (st < 0) {
            whole = 0;
            leftOut = nullptr;
        }
        out = ReplaceEveryMatch(src, length, dst, capacity, matches, whole,
                                pattern->header.captureCount, leftOut, rh.items, rh.itemCount);
    }
    *srcLen = out.src;
    *dstLen = out.dst;
    return st;
}
