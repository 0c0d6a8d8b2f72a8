// Working state of one pattern compile, shared by the compiler (compile.cpp), the class
// parser (class_parser.cpp) and the property parser (property_parser.cpp). Internal;
// covered through the compile tests in tests/regexp/compile_*.cpp.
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
