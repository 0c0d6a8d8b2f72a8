// libFuzzer target: compiles arbitrary bytes with arbitrary option strings into a block of
// exactly the reported size, and checks the structure of every program that compiles.
// The first input byte chooses the option letters; the rest (capped) is the pattern.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "kvochw7.h"
#include "regexp/nodes.h"

namespace {

// Traps instead of using assert, so a failed check still stops the run when NDEBUG is defined, and
// libFuzzer reports it as a crash.
void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// Structural invariants the matcher relies on.
void CheckProgram(const RegExpPattern* obj, int32_t len, int32_t objBytes) {
    const PatternHeader& h = obj->header;
    const Node* nodes = obj->nodes;
    int32_t count = h.nodeCount;
    Check(h.tag == kPatternTag);
    Check(count >= 0 && count <= len + 1);
    Check(h.captureCount >= 1 && h.captureCount <= kMaxCaptureCount);
    Check(h.matchLimit == kDefaultMatchLimit && h.format == FormatUtf8);
    Check(h.searchHint >= 0 && h.searchHint <= 2);
    Check(h.tailLiteral >= -2 && h.tailLiteral < count);
    // String text lies in the same block as the nodes, from just past the last node to the end of
    // the reported size.
    const uint8_t* poolStart = reinterpret_cast<const uint8_t*>(nodes + count);
    const uint8_t* objEnd = reinterpret_cast<const uint8_t*>(obj) + objBytes;
    for (int32_t i = 0; i < count; ++i) {
        const Node& n = nodes[i];
        Check(n.kind >= kFirstNodeKind && n.kind <= kLastNodeKind);
        if (n.kind == NodeString) {
            Check(n.b >= 2 && n.text >= poolStart && n.text + n.b <= objEnd);
        }
        if (IsRepeatKind(n.kind)) {
            // Must pass before nodes[i - 1] is read below: a repeat follows what it repeats, so it
            // can't be the first node.
            Check(i > 0);
            uint32_t pk = nodes[i - 1].kind;
            Check(pk != NodeString && pk != NodeAlt && pk != NodeSetOptions && !IsRepeatKind(pk));
            Check(n.a >= 0 && n.a <= n.b);
            // Merged runs (".{65535}.") may pass 65535; nothing passes the unbounded mark.
            Check(n.b <= kUnbounded);
        }
        if (IsGroupOpener(n.kind)) {
            // b counts the nodes between the opener and its end node: an opener at 2 with b = 3
            // has its body at 3 to 5 and its end at 6. The bounds check has to come before
            // nodes[e] is read.
            int32_t e = i + n.b + 1;
            Check(n.b >= 0 && e < count);
            Check(nodes[e].kind == NodeGroupEnd && nodes[e].a == n.a);
            int32_t ord = n.a < 0 ? -n.a : n.a;
            Check(ord >= 1 && ord <= kMaxGroupOrdinal);
            bool negated = n.kind == NodeAtomic || IsLookaround(n.kind);
            // The sign of a tells the group types apart: negative for atomic groups and
            // lookarounds, positive for the other openers.
            Check(negated == (n.a < 0));
            if (n.kind == NodeCapture) Check(n.c >= 1 && int32_t(n.c) < h.captureCount);
            if (n.kind == NodeCond) {
                Check(n.b >= 1);
                Check(nodes[i + 1].kind == NodeBackref || IsLookaround(nodes[i + 1].kind));
            }
        }
        if (n.kind == NodeBackref && !(i > 0 && nodes[i - 1].kind == NodeCond))
            Check(n.a >= 1 && n.a < h.captureCount);
        if (n.kind == NodeClass) {
            Check(n.b >= 1 && i + n.b < count);
            for (int32_t k = i + 1; k <= i + n.b; ++k) {
                uint32_t mk = nodes[k].kind;
                Check(mk == NodeChar || mk == NodeRange || mk == NodeClassEscape ||
                      mk == NodeWideChar || mk == NodeProperty || mk == NodeCodeRange ||
                      mk == NodeRangeSet);
            }
            // Steps over the members, so they skip the checks above: a class at 4 with b = 2
            // leaves i at 6 and the loop goes on at 7. A repeat there sees the last member as its
            // predecessor, not the class node.
            i += n.b;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One selector byte plus at most 4096 pattern bytes.
    if (size < 1 || size > 4097) return 0;
    char options[8];
    int32_t n = 0;
    uint8_t sel = data[0];
    if (sel & 0x01) options[n++] = 'g';
    if (sel & 0x02) options[n++] = 'i';
    if (sel & 0x04) options[n++] = 'm';
    if (sel & 0x08) options[n++] = 's';
    if (sel & 0x10) options[n++] = 'x';
    if ((sel & 0xE0) == 0xE0) options[n++] = 'q';  // now and then a bad letter
    options[n] = 0;
    // A null option string gets its turn too: selector 0x21 stores 'g' but passes null.
    const char* opts = (sel & 0xE0) == 0x20 ? nullptr : options;

    size_t len = size - 1;
    char* pattern = static_cast<char*>(malloc(len + 1));  // exactly the pattern and its zero
    memcpy(pattern, data + 1, len);
    pattern[len] = 0;
    // The data may hold zero bytes, so the pattern can end before len; the size and offset checks
    // use this shorter length.
    int32_t patLen = int32_t(strlen(pattern));

    int32_t bytes = 0;
    Check(kvosRegExpGetSize(pattern, &bytes) == StatusOk);
    // A 10-byte pattern needs 240 + 48056 = 48296 bytes.
    Check(bytes == patLen * 24 + 48056);
    RegExpPattern* obj = static_cast<RegExpPattern*>(malloc(size_t(bytes)));
    memset(obj, 0xA5, size_t(bytes));  // the compiler must not rely on a cleared block
    // Lies outside 0 to patLen, so the checks below can tell whether the call wrote an offset.
    int32_t err = -12345;
    Status st = kvosRegExpInit(pattern, opts, obj, &err);
    if (st == StatusOk) {
        Check(err == -12345);
        CheckProgram(obj, patLen, bytes);
    } else {
        Check(st == StatusBadOption || st == StatusBadSyntax || st == StatusBadEscape ||
              st == StatusBadClass || st == StatusBadReference || st == StatusBadQuantifier);
        Check(err >= 0 && err <= patLen);
        // The block was filled with 0xA5, so a zero tag shows that the failed call cleared it.
        Check(obj->header.tag == 0);
    }
    free(obj);
    free(pattern);
    return 0;
}
