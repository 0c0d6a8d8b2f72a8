// The reference search of the regex tests and the find fuzzer: a plain per-position loop
// over MatchNodes (every character position from the subject start, every top-level
// alternative, no window, no literal search, no start filter, no start mode), single and
// global, giving the status and records the find export must give.
#pragma once

#include <stdint.h>

#include <vector>

#include "kvochw7.h"
#include "regexp/char_tests.h"
#include "regexp/matcher.h"
#include "regexp/nodes.h"

struct ReferenceResult {
    Status status;
    int32_t count;                     // records written
    std::vector<RegExpMatch> records;  // the first count are meaningful
};

namespace reference_detail {

// One attempt after another from pos (remaining bytes to the window end) until one
// matches: true with the capture slots holding the match.
inline bool FirstMatchFrom(RegExpPattern* p, MatchContext* ctx, const uint8_t* pos,
                           int32_t remaining) {
    const int32_t n = p->header.nodeCount;
    for (;;) {
        StartMatchAttempt(ctx);
        for (int32_t k = -1; k < n; ++k) {
            if (k >= 0 && !(p->nodes[k].kind == NodeAlt && p->nodes[k].a == 0)) continue;
            ctx->node = k + 1;
            ctx->options = k < 0 ? p->header.options : uint32_t(p->nodes[k].b);
            p->captures[0] = CaptureSlot{pos, 0};
            if (k < 0)
                for (int32_t c = 1; c < p->header.captureCount; ++c)
                    p->captures[c] = CaptureSlot{nullptr, -1};
            if (MatchNodes(pos, remaining, ctx) == 0) return true;
        }
        if (remaining == 0) return false;
        const int32_t step =
            p->header.format == FormatUtf8 ? CharStep(pos, ctx->subjectEnd).length : 1;
        pos += step;
        remaining -= step;
    }
}

inline RegExpMatch RecordOf(const CaptureSlot& s) {
    return s.length < 0 ? RegExpMatch{nullptr, -1} : RegExpMatch{s.start, s.length};
}

}  // namespace reference_detail

// Whether the compiler's hints of p may spare attempts that a small budget would cut (the
// window of the tail literal, the literal alternation that a single search takes without
// the matcher): then the plain loop may report a cut where the find export does not.
inline bool HintsMaySpareCuts(const RegExpPattern* p) {
    return p->header.tailLiteral >= 0 || p->header.searchHint == 2;
}

namespace reference_detail {

inline ReferenceResult FindWith(MatchContext& ctx, RegExpPattern* p, const uint8_t* src,
                                int32_t len, int32_t capacity) {
    ReferenceResult out{StatusOk, 0, {}};
    const int32_t cc = p->header.captureCount;
    if ((p->header.options & OptGlobal) == 0) {
        if (!FirstMatchFrom(p, &ctx, src, len)) {
            if (ctx.report.pathsCut) out.status = StatusMatchLimit;
            return out;
        }
        out.count = capacity < cc ? capacity : cc;
        for (int32_t k = 0; k < out.count; ++k) out.records.push_back(RecordOf(p->captures[k]));
        if (out.count < cc) out.status = StatusWarnTruncated;
        return out;
    }
    const int32_t perMatch = cc > 1 ? cc - 1 : 1;
    const int32_t firstSlot = cc > 1 ? 1 : 0;
    const uint8_t* end = src + len;
    auto take = [&]() {
        for (int32_t k = 0; k < perMatch && out.count < capacity; ++k, ++out.count)
            out.records.push_back(RecordOf(p->captures[firstSlot + k]));
    };
    const uint8_t* pos = src;
    while (pos <= end && out.count < capacity) {
        ctx.report.pathsCut = 0;
        if (!FirstMatchFrom(p, &ctx, pos, int32_t(end - pos))) {
            if (ctx.report.pathsCut) out.status = StatusMatchLimit;
            return out;
        }
        take();
        const uint8_t* s = p->captures[0].start;
        const int32_t mlen = p->captures[0].length;
        if (mlen > 0) {
            pos = s + mlen;
            continue;
        }
        if (s >= end) break;
        // After an empty match: one try at the same place, over one character, that must
        // consume something.
        const int32_t step = p->header.format == FormatUtf8 ? CharStep(s, end).length : 1;
        if (out.count < capacity) {
            ctx.rejectEmpty = 1;
            ctx.report.pathsCut = 0;
            const bool found = FirstMatchFrom(p, &ctx, s, step);
            ctx.rejectEmpty = 0;
            if (found) {
                take();
            } else if (ctx.report.pathsCut) {
                out.status = StatusMatchLimit;
                return out;
            }
        }
        pos = s + step;
    }
    if (out.count > 0 && out.count < perMatch) out.status = StatusWarnTruncated;
    return out;
}

}  // namespace reference_detail

// The search of kvosRegExpFind_8u with capacity records, by the plain loop.
inline ReferenceResult ReferenceFind(RegExpPattern* p, const uint8_t* src, int32_t len,
                                     int32_t capacity) {
    MatchContext ctx;
    InitMatchContext(&ctx, p, src, len);
    ReferenceResult out = reference_detail::FindWith(ctx, p, src, len, capacity);
    ReleaseMatchMemory(&ctx);
    return out;
}
