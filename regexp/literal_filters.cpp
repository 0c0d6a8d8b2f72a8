// Literal start filters of the search plan (see literal_filters.h): searches for literal
// nodes and the earliest occurrence of any literal of a set, with the next occurrence of
// each literal remembered across the calls of one search. Tested by
// tests/regexp/find_literals_test.cpp and the find sweeps.
#include "regexp/literal_filters.h"

#include "regexp/node_helpers.h"
#include "regexp/search_literals.h"

namespace {

// First or last occurrence of the length bytes at bytes in [src, src + len), or -1.
int32_t SearchLiteral(const uint8_t* src, int32_t len, const uint8_t* bytes, int32_t length,
                      bool caseless, bool last) {
    if (caseless) {
        return last ? FindLiteralCaselessRev(src, len, bytes, length)
                    : FindLiteralCaseless(src, len, bytes, length);
    }
    if (length == 1)
        return last ? FindByteBack(src, len, bytes[0]) : FindByteFwd(src, len, bytes[0]);
    return last ? FindBytesBack(src, len, bytes, length) : FindBytesFwd(src, len, bytes, length);
}

}  // namespace

int32_t FindLiteralText(const uint8_t* src, int32_t len, const uint8_t* bytes, int32_t length,
                        bool caseless) {
    return SearchLiteral(src, len, bytes, length, caseless, false);
}

int32_t FindLiteralNode(const uint8_t* src, int32_t len, const Node& n, bool caseless) {
    uint8_t one;
    return SearchLiteral(src, len, LiteralBytes(n, &one), LiteralLength(n), caseless, false);
}

int32_t FindLiteralNodeLast(const uint8_t* src, int32_t len, const Node& n, bool caseless) {
    uint8_t one;
    return SearchLiteral(src, len, LiteralBytes(n, &one), LiteralLength(n), caseless, true);
}

namespace {

// One byte search per literal; the next occurrence of each of the first kMaxSetLiterals
// is remembered, the others are searched only as far as they could still come first.
int32_t PlainNextOfLiterals(LiteralSetFilter* f, const LiteralList& l, const uint8_t* src,
                            int32_t len, int32_t from, int32_t* which) {
    int32_t best = -1;
    for (int32_t k = 0; k < f->count; ++k) {
        uint8_t one;
        const uint8_t* bytes = ListBytes(l, k, &one);
        const int32_t length = ListLength(l, k);
        const bool caseless = ListCaseless(l, k);
        int32_t q;
        if (k < kMaxSetLiterals) {
            if (f->next[k] == -1) continue;
            if (f->next[k] < from) {
                const int32_t at =
                    k < f->scansReady
                        ? FindLiteralScan(&f->scans[k], src + from, len - from)
                        : FindLiteralText(src + from, len - from, bytes, length, caseless);
                f->next[k] = at < 0 ? -1 : from + at;
            }
            q = f->next[k];
            if (q < 0) continue;
        } else {
            int32_t room = best < 0 ? len - from : best + length - from;
            if (room > len - from) room = len - from;
            const int32_t at = FindLiteralText(src + from, room, bytes, length, caseless);
            if (at < 0) continue;
            q = from + at;
        }
        if (best < 0 || q < best) {
            best = q;
            *which = k;
        }
    }
    return best;
}

LiteralList ListOf(const LiteralSetFilter* f, const Node* nodes) {
    LiteralList l;
    l.nodes = nodes;
    l.index = nullptr;
    l.caseless = f->evenNodes ? nullptr : f->caseless;
    l.allCaseless = f->allCaseless;
    l.count = f->count;
    l.texts = f->evenNodes ? nullptr : f->texts;
    l.lengths = f->lengths;
    return l;
}

}  // namespace

void InitLiteralSet(LiteralSetFilter* f, int32_t count, int32_t evenNodes, int32_t allCaseless) {
    f->count = count;
    f->evenNodes = evenNodes;
    f->allCaseless = allCaseless;
    f->scan = SetScanUnbuilt;
    f->scansReady = 0;
    f->table.block = nullptr;
    for (int32_t& n : f->next) n = -2;
}

int32_t NextOfLiterals(LiteralSetFilter* f, const Node* nodes, const uint8_t* src, int32_t len,
                       int32_t from, int32_t* which) {
    const LiteralList l = ListOf(f, nodes);
    if (f->scan == SetScanUnbuilt && len - from >= kSetScanMinBytes) {
        if (f->count <= kPlainSetLiterals) {
            // Each literal by its own anchored scan, where the window pays for them.
            if (len - from >= kAnchoredScanMinBytes) {
                for (int32_t k = 0; k < f->count; ++k) {
                    uint8_t one;
                    const uint8_t* bytes = ListBytes(l, k, &one);
                    PrepareLiteralScan(&f->scans[k], bytes, ListLength(l, k), ListCaseless(l, k));
                }
                f->scansReady = f->count;
            }
            f->scan = SetScanPlain;
        } else if (f->count <= kMaxNibbleLiterals) {
            BuildNibbleFilter(&f->nibble, l);
            f->nibbleBlock.start = -1;
            f->scan = SetScanNibble;
        } else {
            // Without the memory the plain scan gives the same answers, only slower.
            f->scan = BuildPrefixTable(&f->table, l) ? SetScanPrefix : SetScanPlain;
        }
    }
    switch (f->scan) {
        case SetScanNibble:
            return NibbleFind(&f->nibble, l, src, len, from, which, &f->nibbleBlock);
        case SetScanPrefix:
            return PrefixFind(&f->table, l, src, len, from, which);
        default:
            return PlainNextOfLiterals(f, l, src, len, from, which);
    }
}

void ReleaseLiteralSet(LiteralSetFilter* f) {
    ReleasePrefixTable(&f->table);
}
