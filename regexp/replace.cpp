// Replacement of matches by a parsed template: the output routines of regexp/replacer.h
// (room rules, reported lengths for continuation) and kvosRegExpReplace_8u, which runs
// the search (regexp/search_driver.h) and hands its records to them. All copying goes
// through CopyBytes.
// Tested by tests/regexp/replace_output_test.cpp, replace_test.cpp and
// replace_search_test.cpp.
#include <string.h>

#include "frame/block.h"
#include "frame/impl.h"
#include "regexp/replacer.h"
#include "regexp/search_driver.h"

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

// The gap from pos before a match does not fit the room left. The call stops in front of
// it, at the end of the last replacement; when the call has consumed and written nothing,
// as much of the gap as fits goes out instead (as unmatched text does), so that a call
// with room always makes progress.
ReplaceLengths StopAtGap(const uint8_t* src, int32_t pos, uint8_t* dst, int32_t dstCap,
                         int32_t room) {
    if (pos > 0 || room < dstCap) return {pos, dstCap - room};
    CopyPiece(src, dst, dstCap);
    return {dstCap, dstCap};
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
        // A gap longer than the room goes out as far as it fits, as unmatched text does,
        // so that a call with room always makes progress.
        if (at >= dstCap) {
            CopyPiece(src, dst, dstCap);
            return {dstCap, dstCap};
        }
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
        if (gap >= room) return StopAtGap(src, pos, dst, dstCap, room);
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
        if (gap >= room) return StopAtGap(src, pos, dst, dstCap, room);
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

// Global search of the replacement: the find export's global search, except that every
// match brings captureCount records, slot 0 first. Records stop where the array is full.
// A further match found whose records do not all fit (only some, or none) is reported
// through leftOut and not counted in wholeMatches, so that the replacement stops in front
// of it and the caller's next call starts with it.
Status SearchForReplacement(const uint8_t* src, int32_t srcLen, RegExpPattern* pattern,
                            RegExpMatch* matches, int32_t* numMatches, int32_t* wholeMatches,
                            const uint8_t** leftOut) {
    *wholeMatches = 0;
    *leftOut = nullptr;
    if (*numMatches < 1) return StatusSize;
    if (pattern->header.tag != kPatternTag) return StatusNotPattern;
    MatchContext ctx;
    SearchPlan plan;
    SearchStart start;
    Status st = StatusOk;
    if (PlanSearch(&plan, &ctx, pattern, src, srcLen, &start)) {
        st = SearchEveryMatch(&ctx, start, 0, pattern->header.captureCount, matches, numMatches,
                              wholeMatches, leftOut);
    } else {
        *numMatches = 0;
    }
    ReleaseMatchMemory(&ctx);
    EndSearchPlan(&plan);
    return st;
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
    // A search that fails (a capacity below 1, an object that is not a pattern, the match
    // limit) leaves the destination and both lengths as they were.
    if ((pattern->header.options & OptGlobal) == 0) {
        st = Impl_kvosRegExpFind_8u(src, length, pattern, matches, numMatches);
        if (st < 0) return st;
        out = ReplaceOneMatch(src, length, dst, capacity, matches, *numMatches, rh.items,
                              rh.itemCount);
    } else {
        int32_t whole = 0;
        const uint8_t* leftOut = nullptr;
        st = SearchForReplacement(src, length, pattern, matches, numMatches, &whole, &leftOut);
        if (st < 0) return st;
        out = ReplaceEveryMatch(src, length, dst, capacity, matches, whole,
                                pattern->header.captureCount, leftOut, rh.items, rh.itemCount);
    }
    *srcLen = out.src;
    *dstLen = out.dst;
    return st;
}
