// Working state of one pattern compile and the escape readers, shared by the compiler
// (compile.cpp), the class parser (class_parser.cpp) and the property parser
// (property_parser.cpp). Internal; covered through the compile tests in
// tests/regexp/compile_*.cpp.
#pragma once

#include <stdint.h>

#include "regexp/nodes.h"

struct CompileState {
    const uint8_t* p;  // the pattern; p[len] is its terminating zero
    int32_t len;
    Node* nodes;           // node room of the object
    int32_t count;         // nodes written
    uint32_t opts;         // current option word
    int32_t captureCount;  // from the pre-scan
    Status status;         // first failure
    int32_t errOffset;     // its position
};

// Records a failure; returns -1 so that parsers can write `return Fail(s, st, at);`.
inline int32_t Fail(CompileState* s, Status st, int32_t at) {
    s->status = st;
    s->errOffset = at;
    return -1;
}

// Appends a node with every field cleared but the kind.
inline Node* AppendNode(CompileState* s, uint32_t kind) {
    Node* n = &s->nodes[s->count++];
    n->kind = kind;
    n->a = 0;
    n->b = 0;
    n->c = 0;
    n->text = nullptr;
    return n;
}

inline bool IsHexDigit(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline int32_t HexValue(uint8_t c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Reads up to most hex digits from p + j into *value (0 when there are none); returns the
// position after the last digit read.
inline int32_t ReadHexDigits(const uint8_t* p, int32_t j, int32_t most, int32_t* value) {
    uint32_t v = 0;
    for (int32_t n = 0; n < most && IsHexDigit(p[j]); ++n, ++j)
        v = (v << 4) | uint32_t(HexValue(p[j]));
    *value = int32_t(v);
    return j;
}

// Value of "\c" followed by x.
inline int32_t ControlValue(uint8_t x) {
    if (x >= 0x20 && x <= 0x3F) return x + 0x40;
    if (x >= 0x60 && x <= 0x7A) return x - 0x60;
    return int32_t(x) - 0x40;
}

// Control character named by the escape letter ("\a", "\e", "\f", "\n", "\r", "\t",
// "\v"), or -1 for any other letter.
inline int32_t ControlEscapeValue(uint8_t letter) {
    switch (letter) {
        case 'a':
            return 0x07;
        case 'e':
            return 0x1B;
        case 'f':
            return 0x0C;
        case 'n':
            return 0x0A;
        case 'r':
            return 0x0D;
        case 't':
            return 0x09;
        case 'v':
            return 0x0B;
        default:
            return -1;
    }
}

// Class parser: pos is at "["; appends a NodeClass with its members (or one stand-alone
// node for the one-member forms) and returns the position after "]", or -1 on failure.
int32_t ParseClass(CompileState* s, int32_t pos);

// Property parser: pos is at the letter "p" or "P"; appends one property node and returns
// the position after the property, or -1 (StatusBadEscape) on failure.
int32_t ParseProperty(CompileState* s, int32_t pos, int32_t negated);

// For the pre-scan: the position after the bracket class that opens at pos (the
// terminator's position when the class is not closed), or -1 when a "\Q" inside it has
// no "\E" (status and offset set).
int32_t SkipClass(CompileState* s, int32_t pos);

// Decodes a valid shortest-form UTF-8 sequence of 2 to 6 bytes at p (never reading past a
// zero byte); returns its length and stores the value, or returns 0 when there is none.
int32_t DecodeUtf8Member(const uint8_t* p, uint32_t* value);
