// Text form of a node program (DumpNodes, node_dump.h); tested through the compile
// tables of tests/regexp/compile_program_test.cpp.
#include "regexp/node_dump.h"

namespace {

// Output cursor whose len counts the bytes the whole text needs, not the bytes stored, so it may
// run past cap while out keeps only what fits.
struct Writer {
    char* out;
    int32_t cap;
    int32_t len;
};

void Put(Writer* w, char c) {
    // The + 1 keeps the last byte of the buffer for the terminator: with cap 4, only indexes 0 to
    // 2 are filled. Counting goes on after that, which is how the full length becomes known.
    if (w->len + 1 < w->cap) w->out[w->len] = c;
    ++w->len;
}
void Puts(Writer* w, const char* s) {
    while (*s) Put(w, *s++);
}
// Digits come out lowest first and are then written back to front. The 64-bit parameter lets the
// smallest int32_t be negated without overflow, and the do loop makes 0 print as one digit.
void PutDec(Writer* w, int64_t v) {
    if (v < 0) {
        Put(w, '-');
        v = -v;
    }
    char digits[24];
    int32_t n = 0;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) Put(w, digits[--n]);
}
void PutHex(Writer* w, uint32_t v) {
    Puts(w, "0x");
    char digits[8];
    int32_t n = 0;
    do {
        digits[n++] = "0123456789abcdef"[v & 15];
        v >>= 4;
    } while (v != 0);
    while (n > 0) Put(w, digits[--n]);
}
// A byte or code point: printable ASCII as itself, else hexadecimal.
void PutValue(Writer* w, int32_t v) {
    // Space separates tokens, and the comma, parentheses and hyphen delimit operands, so those
    // characters print in hexadecimal too; a hyphen becomes 0x2d. A negative value shows as its
    // 32-bit pattern.
    if (v > 0x20 && v < 0x7F && v != ',' && v != '(' && v != ')' && v != '-')
        Put(w, char(v));
    else
        PutHex(w, uint32_t(v));
}
void PutBound(Writer* w, int32_t v) {
    if (v == kUnbounded)
        Puts(w, "inf");
    else
        PutDec(w, v);
}
void PutFields(Writer* w, const char* name, const int32_t* f, int32_t n) {
    Puts(w, name);
    Put(w, '(');
    for (int32_t k = 0; k < n; ++k) {
        if (k) Put(w, ',');
        PutDec(w, f[k]);
    }
    Put(w, ')');
}
// A zero word prints nothing, so a literal recorded with no options set looks the same as one with
// no recorded word.
void PutOptionWord(Writer* w, uint32_t c) {
    if (c == 0) return;
    Puts(w, ",c=");
    PutDec(w, int32_t(c));
}

// Prints one node from its own fields and never follows b into a class or group: members and
// bodies appear as the tokens after their opener.
void DumpOne(Writer* w, const Node& n) {
    int32_t ab[2] = {n.a, n.b};
    int32_t abc[3] = {n.a, n.b, int32_t(n.c)};
    switch (n.kind) {
        case NodeChar:
            Puts(w, "Char(");
            PutValue(w, n.a);
            // For this kind c holds either an option word or -1 for an inverted class member, so
            // -1 must be ruled out before c is printed as options.
            if (int32_t(n.c) != -1) PutOptionWord(w, n.c);
            Put(w, ')');
            if (int32_t(n.c) == -1) Put(w, '!');
            break;
        case NodeString:
            Puts(w, "Str(");
            for (int32_t k = 0; k < n.b; ++k) {
                uint8_t b = n.text[k];
                // The backslash is escaped as \x5c so that a printed \x always starts an escape.
                // Spaces and parentheses stay raw, so a dump can't be split reliably at spaces.
                if (b >= 0x20 && b < 0x7F && b != '\\') {
                    Put(w, char(b));
                } else {
                    Puts(w, "\\x");
                    Put(w, "0123456789abcdef"[b >> 4]);
                    Put(w, "0123456789abcdef"[b & 15]);
                }
            }
            PutOptionWord(w, n.c);
            Put(w, ')');
            break;
        case NodeBackref:
            PutFields(w, "Ref", &n.a, 1);
            break;
        case NodeClass:
            Puts(w, n.a == -1 ? "Class^(" : "Class(");
            PutDec(w, n.b);
            Put(w, ')');
            break;
        case NodeClassEscape:
            Puts(w, "Esc(");
            PutValue(w, n.a);
            Put(w, ')');
            if (int32_t(n.c) == -1) Put(w, '!');
            break;
        case NodeAssert:
            Puts(w, "Assert(");
            PutValue(w, n.a);
            Put(w, ')');
            break;
        case NodeAlt:
            PutFields(w, "Alt", ab, 2);
            break;
        case NodeRange:
            Puts(w, "Range(");
            PutValue(w, n.a);
            Put(w, '-');
            PutValue(w, n.b);
            Put(w, ')');
            if (int32_t(n.c) == -1) Put(w, '!');
            break;
        case NodeRepeat:
        case NodeRepeatLazy:
            Puts(w, n.kind == NodeRepeat ? "Rep(" : "Lazy(");
            PutBound(w, n.a);
            Put(w, ',');
            PutBound(w, n.b);
            Put(w, ')');
            break;
        case NodeLookbehind:
            PutFields(w, "LB", abc, 3);
            break;
        case NodeNegLookbehind:
            PutFields(w, "NLB", abc, 3);
            break;
        case NodeLookahead:
            PutFields(w, "LA", ab, 2);
            break;
        case NodeNegLookahead:
            PutFields(w, "NLA", ab, 2);
            break;
        case NodeOptGroup:
            PutFields(w, "Opt", abc, 3);
            break;
        case NodeCond:
            PutFields(w, "Cond", ab, 2);
            break;
        case NodeCapture:
            PutFields(w, "Cap", abc, 3);
            break;
        case NodeGroup:
            PutFields(w, "Group", ab, 2);
            break;
        case NodeAtomic:
            PutFields(w, "Atomic", ab, 2);
            break;
        case NodeGroupEnd:
            PutFields(w, "End", abc, 3);
            break;
        case NodeSetOptions:
            PutFields(w, "Set", &n.a, 1);
            break;
        case NodeAnyByte:
            Puts(w, "AnyByte");
            break;
        case NodeWideChar:
            Puts(w, "Wide(");
            PutHex(w, uint32_t(n.a));
            Put(w, ')');
            if (int32_t(n.c) == -1) Put(w, '!');
            break;
        case NodeProperty:
            Puts(w, "Prop(");
            PutHex(w, uint32_t(n.a));
            Put(w, ')');
            // The negation flag sits in a different field by kind: b here and in NodeRangeSet,
            // whose c is the pair count, but c in NodeCodeRange, whose b is the upper bound.
            if (n.b != 0) Put(w, '!');
            break;
        case NodeCodeRange:
            Puts(w, "CodeRange(");
            PutHex(w, uint32_t(n.a));
            Put(w, '-');
            PutHex(w, uint32_t(n.b));
            Put(w, ')');
            if (n.c != 0) Put(w, '!');
            break;
        case NodeRangeSet:
            Puts(w, "RangeSet(");
            PutDec(w, int32_t(n.c));
            // Only the first pair is shown, whatever the count; an empty set has no pair to read.
            if (n.c > 0) {
                Put(w, ':');
                PutHex(w, NodeRanges(n)[0]);
                Put(w, '-');
                PutHex(w, NodeRanges(n)[1]);
            }
            Put(w, ')');
            if (n.b != 0) Put(w, '!');
            break;
        case NodeGrapheme:
            Puts(w, "Grapheme");
            break;
        default:
            // An unknown kind still yields a token, so the nodes after it are dumped as usual.
            Puts(w, "?(");
            PutHex(w, n.kind);
            Put(w, ')');
            break;
    }
}

}  // namespace

int32_t DumpNodes(const Node* nodes, int32_t count, char* out, int32_t cap) {
    Writer w = {out, cap, 0};
    for (int32_t i = 0; i < count; ++i) {
        if (i) Put(&w, ' ');
        DumpOne(&w, nodes[i]);
    }
    // Text of 10 bytes with cap 4 ends at out[3] and returns 10, so a result of cap or more means
    // truncation. With cap 0 nothing is written and the call only measures.
    if (cap > 0) out[w.len < cap ? w.len : cap - 1] = 0;
    return w.len;
}
