// Literal start filters of the search plan: the literal that begins every match, and a set
// of literals one of which begins every match, each found with the byte searches (exact or
// ASCII-caseless). External interface: the two filter records and their Next functions,
// and the forward and backward literal-node searches. Tested by
// tests/regexp/find_literals_test.cpp and the find sweeps.
#pragma once

#include <stdint.h>

#include "frame/core_bridge.h"
#include "regexp/multi_literal.h"
#include "regexp/nodes.h"
#include "regexp/search_literals.h"

// Literals a set filter lists by text (and whose next occurrence its plain scan
// remembers between calls).
constexpr int32_t kMaxSetLiterals = kMaxNibbleLiterals;

// How a set filter scans.
enum SetScan : int32_t {
    SetScanUnbuilt = 0,  // not chosen yet (plain searches until the window is long enough)
    SetScanPlain = 1,    // one byte search per literal, next occurrences remembered
    SetScanNibble = 2,   // NibbleFilter
    SetScanPrefix = 3    // PrefixTable
};

// Sets of up to this many literals keep the plain scan: a byte search per literal, each
// remembered until passed, beats the nibble tables' candidates and confirmations.
constexpr int32_t kPlainSetLiterals = 3;

// Window from which a set filter builds its vector scan.
constexpr int32_t kSetScanMinBytes = 64;

// One literal: length bytes at bytes (a literal node's text, `one` for a one-byte node, or
// a text the analysis joined); caseless when it is searched ASCII-caselessly. The anchored
// scan is prepared by the first search of a window long enough to pay for it.
struct LiteralFilter {
    const uint8_t* bytes;
    int32_t length;
    int32_t caseless;
    uint8_t one;
    int32_t scanReady;  // 1 once scan is prepared
    LiteralScan scan;
    const LiteralScan* prepared;  // the same literal's scan prepared earlier (its bytes and
                                  // tier aside), or null
};

// First occurrence of the length bytes at bytes in [src, src + len), or -1.
int32_t FindLiteralText(const uint8_t* src, int32_t len, const uint8_t* bytes, int32_t length,
                        bool caseless);

// Windows from which a literal filter prepares and runs its anchored scan: the choice of
// anchors and of the tier costs about what a short window's plain search does.
constexpr int32_t kAnchoredScanMinBytes = 256;

// First occurrence of f's literal in [src, src + len), or -1.
inline int32_t NextOfLiteral(LiteralFilter* f, const uint8_t* src, int32_t len) {
    if (len < kAnchoredScanMinBytes)
        return FindLiteralText(src, len, f->bytes, f->length, f->caseless != 0);
    if (!f->scanReady) {
        if (f->prepared) {
            f->scan = *f->prepared;
            f->scan.bytes = f->bytes;
            f->scan.tier = ChooseTier();
        } else {
            PrepareLiteralScan(&f->scan, f->bytes, f->length, f->caseless != 0);
        }
        f->scanReady = 1;
    }
    return FindLiteralScan(&f->scan, src, len);
}

// A set of literals: texts joined by the analysis (literal k is the lengths[k] bytes at
// texts + k * kLiteralTextBytes, ASCII-caseless when caseless[k]), or with evenNodes set
// the nodes 0, 2, 4, ... of a program that is one alternation of literals, all caseless or
// not as allCaseless says. next[k] holds the position of literal k's next occurrence (-2
// not searched, -1 none).
struct LiteralSetFilter {
    int32_t count;
    int32_t evenNodes;
    int32_t allCaseless;
    uint8_t texts[kMaxSetLiterals * kLiteralTextBytes];
    uint8_t lengths[kMaxSetLiterals];
    uint8_t caseless[kMaxSetLiterals];
    int32_t next[kMaxSetLiterals];
    int32_t scan;                          // SetScan
    int32_t scansReady;                    // literals below this have their scans[]
    LiteralScan scans[kPlainSetLiterals];  // SetScanPlain: one anchored scan per literal
    NibbleFilter nibble;
    NibbleBlock nibbleBlock;  // where the last nibble scan stopped
    PrefixTable table;
};

// First (last) occurrence of the literal node n in [src, src + len), or -1.
int32_t FindLiteralNode(const uint8_t* src, int32_t len, const Node& n, bool caseless);
int32_t FindLiteralNodeLast(const uint8_t* src, int32_t len, const Node& n, bool caseless);

// Prepares f for a search over the count literals (f->texts, f->lengths and f->caseless
// filled in, or evenNodes with allCaseless).
void InitLiteralSet(LiteralSetFilter* f, int32_t count, int32_t evenNodes, int32_t allCaseless);

// Start of the earliest occurrence, from src + from on, of any literal of f inside
// [src, src + len), or -1; *which gets the lowest index of a literal occurring there. Calls
// of one search must come with the same src and len and from not decreasing. The vector
// scan is built on the first call whose window is long enough.
int32_t NextOfLiterals(LiteralSetFilter* f, const Node* nodes, const uint8_t* src, int32_t len,
                       int32_t from, int32_t* which);

// Releases what the set's scan took from the core layer's allocator.
void ReleaseLiteralSet(LiteralSetFilter* f);

inline int32_t SetLiteralLength(const LiteralSetFilter& f, const Node* nodes, int32_t k) {
    return f.evenNodes ? LiteralLength(nodes[2 * k]) : f.lengths[k];
}
inline bool SetLiteralCaseless(const LiteralSetFilter& f, int32_t k) {
    return f.evenNodes ? f.allCaseless != 0 : f.caseless[k] != 0;
}
