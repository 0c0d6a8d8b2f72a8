// A readable one-line text form of a node program, for tests and debugging. Implemented
// in node_dump.cpp; used by tests/regexp/compile_*.cpp.
#pragma once

#include <stdint.h>

#include "regexp/nodes.h"

// Writes the nodes as space-separated tokens into out (at most cap - 1 bytes and a
// terminating zero; cap >= 1) and returns the full length the text needs. Tokens:
// Char(a) Str(ab) Ref(1) Class(n) Class^(n) Esc(d) Assert(^) Alt(a,b) Range(a-z)
// Rep(min,max) Lazy(min,max) LB(a,b,w) NLB(a,b,w) LA(a,b) NLA(a,b) Opt(a,b,c) Cond(a,b)
// Cap(a,b,c) Group(a,b) Atomic(a,b) End(a,b,c) Set(a) AnyByte Wide(0x..) Prop(0x..)
// CodeRange(lo-hi) RangeSet(n:first-last) Grapheme; "inf" is the unbounded maximum,
// a trailing "!" marks an inverted or negated member or property, and ",c=N" shows the
// option word recorded in a literal.
int32_t DumpNodes(const Node* nodes, int32_t count, char* out, int32_t cap);
