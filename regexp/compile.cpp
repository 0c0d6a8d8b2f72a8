// The pattern compiler: implicit-anchor test, option letters, a pre-scan of the group
// structure, then one emitting pass that writes nodes straight into the object, and the
// literal pool and search hints at the end. Interface: CompilePattern, PatternLength
// (compile.h); tested by tests/regexp/compile_*.cpp and fuzz/regexp_compile_fuzz.cpp.
#include "regexp/compile.h"

#include <string.h>

#include "frame/block.h"
#include "regexp/compile_state.h"
#include "regexp/node_helpers.h"

namespace {

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}
bool IsOctal(uint8_t c) {
    return c >= '0' && c <= '7';
}
// White space of the extended option (not 0x0B).
bool IsPatternSpace(uint8_t c) {
    return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}
// The sum is formed in 64 bits and clamped, so adding to a bound already at kUnbounded leaves it
// there instead of overflowing.
int32_t CapAdd(int32_t x, int32_t y) {
    int64_t r = int64_t(x) + y;
    return r > kUnbounded ? kUnbounded : int32_t(r);
}

// "*", "+", "?", or "{" digits ("}" | "," digits "}").
bool IsQuantifierAt(const uint8_t* p, int32_t i) {
    uint8_t c = p[i];
    if (c == '*' || c == '+' || c == '?') return true;
    if (c != '{') return false;
    // No digit is required: "{}" and "{,5}" pass as well, and ReadBound then returns 0 for the
    // missing number. An unterminated "a{2" fails at the zero byte, and Emit keeps its "{" as a
    // literal.
    int32_t j = i + 1;
    while (IsDigit(p[j])) ++j;
    if (p[j] == '}') return true;
    if (p[j] != ',') return false;
    ++j;
    while (IsDigit(p[j])) ++j;
    return p[j] == '}';
}

// Decimal digits at *k; the value stops growing at kUnbounded.
int32_t ReadBound(const uint8_t* p, int32_t* k) {
    int32_t v = 0;
    while (IsDigit(p[*k])) {
        // Once the cap is reached the value stays put, but the remaining digits are still
        // consumed, so *k ends on the first byte that is no digit, however long the number is.
        if (v < kUnbounded) {
            int64_t next = int64_t(v) * 10 + (p[*k] - '0');
            v = next > kUnbounded ? kUnbounded : int32_t(next);
        }
        ++*k;
    }
    return v;
}

// Pre-scan: nesting depth, capture count and the extended option (for comments).
bool Prescan(CompileState* s, uint32_t opts) {
    // saved[] holds the extended flag in force outside each open parenthesis. captures starts at
    // 1, so valid group numbers are those below the final count: "(a)(b)" gives 3, with groups 1
    // and 2.
    const uint8_t* p = s->p;
    bool saved[kMaxDepth + 1];
    bool x = (opts & OptExtended) != 0;
    int32_t depth = 0;
    int32_t captures = 1;
    int32_t i = 0;
    while (p[i] != 0) {
        uint8_t c = p[i];
        if (c == '(') {
            // Checked before the write, which keeps depth within saved[]. Fail returns a negative
            // int, which would convert to true in a bool function, so the comma drops it and
            // returns false.
            if (depth + 1 > kMaxDepth) return Fail(s, StatusBadSyntax, i), false;
            saved[depth++] = x;
            if (p[i + 1] != '?') {
                // The count includes the initial 1, so the limit is kMaxCaptureCount + 1 to allow
                // kMaxCaptureCount real groups.
                if (++captures > kMaxCaptureCount + 1) return Fail(s, StatusBadSyntax, i), false;
                ++i;
                continue;
            }
            uint8_t n = p[i + 2];
            if (n == 'i' || n == 'm' || n == 's' || n == 'x' || n == '-') {
                int32_t j = i + 2;
                bool clear = false;
                for (;; ++j) {
                    uint8_t l = p[j];
                    if (l == 'x')
                        x = !clear;
                    else if (l == '-')
                        clear = true;
                    else if (l != 'i' && l != 'm' && l != 's')
                        break;
                }
                // The saved entry is dropped while x keeps its new value, so the setting lasts
                // until the enclosing group's ")" restores the flag saved there.
                if (p[j] == ')') {  // an option setting is no group
                    --depth;
                    i = j + 1;
                } else {
                    i = j;  // ":" (a group) or a bad letter the emitting pass reports
                }
                continue;
            }
            if (n == '#') {
                // The comment ends at the first ")", with no regard for a backslash before it.
                // OpenGroup uses the same rule, so both passes continue at the same byte.
                int32_t j = i + 3;
                while (p[j] != 0 && p[j] != ')') ++j;
                if (p[j] == 0) return Fail(s, StatusBadSyntax, s->len), false;
                --depth;
                i = j + 1;
                continue;
            }
            // In "(?(1)a|b)" and "(?(?=a)b|c)" the second "(" is no capture. Both parentheses are
            // pushed here, and the scan goes on behind them, so the two ")" that follow find their
            // entries.
            if (n == '(') {  // the condition's own parentheses
                if (depth + 1 > kMaxDepth) return Fail(s, StatusBadSyntax, i + 2), false;
                saved[depth++] = x;
                i += 3;
                continue;
            }
            // Only "(?" is stepped over. In "(?)" the ")" is therefore read next and pops the
            // entry pushed above.
            i += 2;
            continue;
        }
        if (c == ')') {
            if (depth == 0) return Fail(s, StatusBadSyntax, i), false;
            x = saved[--depth];
            ++i;
            continue;
        }
        // Parentheses and brackets in an extended comment must not count. The line feed itself is
        // left for the next round, where it is an ordinary byte.
        if (c == '#' && x) {
            while (p[i] != 0 && p[i] != '\n') ++i;
            continue;
        }
        if (c == '\\') {
            uint8_t e = p[i + 1];
            // Stops on the terminating zero rather than stepping past it; Escape reports the lone
            // backslash in the emitting pass.
            if (e == 0) {
                ++i;
            } else if (e == 'Q') {
                int32_t j = i + 2;
                while (p[j] != 0 && !(p[j] == '\\' && p[j + 1] == 'E')) ++j;
                i = p[j] != 0 ? j + 2 : j;
            } else if (e == 'c') {
                // "\c" takes the next byte whatever it is, so the "(" of "\c(" opens no group.
                // With nothing after the "c", the step of 2 lands on the terminating zero.
                i += p[i + 2] != 0 ? 3 : 2;
            } else {
                i += 2;
            }
            continue;
        }
        if (c == '[') {
            // For a class without its "]" SkipClass returns the position of the terminating zero,
            // which ends this scan; ParseClass then reports the error, unless an open group is
            // reported first.
            int32_t r = SkipClass(s, i);
            if (r < 0) return false;
            i = r;
            continue;
        }
        ++i;
    }
    if (depth != 0) return Fail(s, StatusBadSyntax, s->len), false;
    // The total must be known before emitting: Escape uses it to tell a back-reference from an
    // octal value, also for groups that open further on.
    s->captureCount = captures;
    return true;
}

// State of the emitting pass. Plain bytes are only counted in run and become a node when something
// else comes up, so a run must stay one unbroken stretch of pattern bytes ending at the current
// position.
struct Emitter {
    CompileState* s;
    int32_t run;  // pending literal bytes, the ones just before the position
    int32_t depth;
    int32_t openCount;
    // Ordinals number groups of every kind, while nextCapture numbers capturing ones only. In
    // "(?=a)(b)" the look-ahead has ordinal 1, and the capture has ordinal 2 but capture number 1.
    int32_t nextOrdinal;
    int32_t nextCapture;
    int32_t tail;             // tail-literal state: -1 none, -2 top-level alternation, else index
    int32_t classLastMember;  // last member of the latest bracket class kept as a class, or -1
    bool splitTarget;         // the quantifier's target is the last byte of a split run
    int32_t mergedRepeat;     // the repeat that run merging wrote or extended last, or -1
    // The option word in force before each open "(", indexed by depth; CloseGroup puts it back.
    uint32_t savedOpts[kMaxDepth + 1];
    int32_t open[kMaxGroupOrdinal + 1];  // openers of the unclosed groups
};

// Records a top-level literal as the possible tail literal, with the options it was compiled under
// in c. A later literal replaces it, FinishHints drops it when anything but repeats follows, and
// after a top-level "|" (-2) none is taken.
void Candidate(Emitter* e, int32_t idx) {
    if (e->tail != -2 && e->depth == 0) {
        e->s->nodes[idx].c = e->s->opts;
        e->tail = idx;
    }
}

// Emits the pending run, whose bytes end just before pos.
void Flush(Emitter* e, int32_t pos) {
    // An empty run is a no-op, so callers may flush without checking. pos must be the position
    // directly behind the run, since the bytes are found by counting back from it.
    if (e->run == 0) return;
    CompileState* s = e->s;
    if (e->run == 1) {
        AppendNode(s, NodeChar)->a = s->p[pos - 1];
    } else {
        Node* n = AppendNode(s, NodeString);
        // Until the pool is built, text points just past the last byte: the last byte is text[-1],
        // and Quantifier can cut it off by lowering both b and text.
        n->b = e->run;
        n->text = s->p + pos;  // provisional: the bytes end here; moved to the pool at the end
    }
    e->run = 0;
    Candidate(e, s->count - 1);
}

// For values produced by an escape. They cannot join a run, because a run is read straight from
// the pattern bytes.
void EmitChar(Emitter* e, int32_t v) {
    AppendNode(e->s, NodeChar)->a = v;
    Candidate(e, e->s->count - 1);
}

// Whether a quantifier comes next, past the white space and comments that the extended
// option skips (in "(?:ab) *" the quantifier still repeats the group).
bool QuantifierFollows(const CompileState* s, int32_t i) {
    const uint8_t* p = s->p;
    // Reads the option word at the time of the call, so a caller that ends a group must restore
    // the outer options first.
    if (s->opts & OptExtended) {
        for (;;) {
            while (IsPatternSpace(p[i])) ++i;
            if (p[i] != '#') break;
            while (p[i] != 0 && p[i] != '\n') ++i;
        }
    }
    return IsQuantifierAt(p, i);
}

// Members of a bracket class are NodeClassEscape nodes too. Without the classLastMember test,
// "[\d\w]\w" would take the class's last member for a separate "\w" and merge the next one into
// it.
bool IsStandAloneEscape(Emitter* e, int32_t idx, uint8_t letter) {
    const Node& n = e->s->nodes[idx];
    return n.kind == NodeClassEscape && n.a == letter && idx != e->classLastMember;
}

// "." or a class escape; consecutive equal ones merge into one node with a repeat.
int32_t ClassEscapeRun(Emitter* e, uint8_t letter, int32_t next) {
    CompileState* s = e->s;
    bool quantified = QuantifierFollows(s, next);
    int32_t count = s->count;
    // A repeat node stands behind the node it repeats, so ".." becomes "." plus {2,2}. When a
    // quantifier follows, as in "..*", the repeat starts as {1,1} for the first "." alone, and
    // Quantifier adds 0 and kUnbounded for the second.
    if (count >= 1 && IsStandAloneEscape(e, count - 1, letter)) {
        Node* r = AppendNode(s, NodeRepeat);
        r->a = r->b = quantified ? 1 : 2;
        e->mergedRepeat = count;
        return next;
    }
    // The previous item already has a repeat: "..." goes from {2,2} to {3,3}, and ".*." from 0 to
    // 1 as its minimum.
    if (count >= 2 && IsRepeatKind(s->nodes[count - 1].kind) &&
        IsStandAloneEscape(e, count - 2, letter)) {
        // Set even when the bounds stay unchanged, because Quantifier accepts a second quantifier
        // only on this repeat.
        e->mergedRepeat = count - 1;
        if (!quantified) {
            Node* r = &s->nodes[count - 1];
            r->a = CapAdd(r->a, 1);
            r->b = CapAdd(r->b, 1);
        }
        return next;
    }
    AppendNode(s, NodeClassEscape)->a = letter;
    return next;
}

// Backslash at i; the pending run has been flushed.
int32_t Escape(Emitter* e, int32_t i) {
    CompileState* s = e->s;
    const uint8_t* p = s->p;
    uint8_t x = p[i + 1];
    switch (x) {
        case 0:  // a backslash as the last byte
            return Fail(s, StatusBadEscape, s->len);
        case 'A':
        case 'B':
        case 'G':
        case 'Z':
        case 'b':
        case 'z':
            AppendNode(s, NodeAssert)->a = x;
            return i + 2;
        case 'd':
        case 'D':
        case 's':
        case 'S':
        case 'w':
        case 'W':
            return ClassEscapeRun(e, x, i + 2);
        case 'C':
            AppendNode(s, NodeAnyByte);
            return i + 2;
        case 'X':
            AppendNode(s, NodeGrapheme);
            return i + 2;
        case 'p':
        case 'P':
            return ParseProperty(s, i + 1, x == 'P' ? -1 : 0);
        case 'a':
        case 'e':
        case 'f':
        case 'n':
        case 'r':
        case 't':
        case 'v':
            EmitChar(e, ControlEscapeValue(x));
            return i + 2;
        case '0': {
            // At most two more octal digits belong to the value: "\012" gives 1 * 8 + 2 = 10, and
            // in "\08" the value is 0 and the "8" is read next as a literal.
            int32_t j = i + 2, v = 0, n = 0;
            while (n < 2 && IsOctal(p[j])) {
                v = v * 8 + (p[j] - '0');
                ++j;
                ++n;
            }
            EmitChar(e, v);
            return j;
        }
        case 'x': {
            int32_t v;
            if (p[i + 2] == '{') {
                int32_t j = ReadHexDigits(p, i + 3, 8, &v);
                if (p[j] != '}') return Fail(s, StatusBadEscape, i + 3);
                // Not offered as a tail literal, unlike the characters that go through EmitChar.
                AppendNode(s, NodeWideChar)->a = v;
                return j + 1;
            }
            int32_t j = ReadHexDigits(p, i + 2, 2, &v);
            EmitChar(e, v);
            return j;
        }
        case 'c': {
            uint8_t c = p[i + 2];
            if (c == 0) return Fail(s, StatusBadEscape, s->len);  // "\c" as the last bytes
            EmitChar(e, ControlValue(c));
            return i + 3;
        }
        case 'Q': {
            // Nothing inside the quotation is special, not even white space under the extended
            // option. A missing "\E" lets it run to the end of the pattern, and an empty quotation
            // leaves no node.
            int32_t start = i + 2, j = start;
            while (p[j] != 0 && !(p[j] == '\\' && p[j + 1] == 'E')) ++j;
            int32_t n = j - start;
            if (n == 1) {
                EmitChar(e, p[start]);
            } else if (n >= 2) {
                Node* node = AppendNode(s, NodeString);
                node->b = n;
                node->text = p + j;
                Candidate(e, s->count - 1);
            }
            return p[j] != 0 ? j + 2 : j;
        }
        case 'E':
            return i + 2;
        default:
            break;
    }
    if (x >= '1' && x <= '9') {
        // A single digit is always a group reference, never octal: "\7" fails unless the pattern
        // has at least seven capturing groups.
        if (!IsDigit(p[i + 2])) {
            int32_t num = x - '0';
            if (num >= s->captureCount) return Fail(s, StatusBadReference, i + 1);
            AppendNode(s, NodeBackref)->a = num;
            return i + 2;
        }
        // Up to three digits are tried as one group number, and no shorter prefix is tried. With
        // twelve groups "\12" refers to group 12; with fewer it falls through to octal and gives 1
        // * 8 + 2 = 10.
        int32_t j = i + 1, num = 0, n = 0;
        while (n < 3 && IsDigit(p[j])) {
            num = num * 10 + (p[j] - '0');
            ++j;
            ++n;
        }
        if (num < s->captureCount) {
            AppendNode(s, NodeBackref)->a = num;
            return j;
        }
        // Not a group: the leading octal digits are a byte value.
        j = i + 1;
        // Only leading octal digits are used: "\18" gives 1 and leaves the "8" as text, and "\81"
        // gives 0 with j still on the "8", so both digits are read as literals.
        int32_t v = 0;
        n = 0;
        while (n < 3 && IsOctal(p[j])) {
            v = v * 8 + (p[j] - '0');
            ++j;
            ++n;
        }
        EmitChar(e, v);
        return j;
    }
    // The caller flushed the run before the backslash, so a new one can start at the escaped byte.
    // In "\.ab" it grows to three bytes and becomes the string ".ab".
    e->run = 1;  // any other escaped byte is a literal
    return i + 2;
}

// Width of a group body for flattening: -1 when it holds anything but single items,
// strings, classes and greedy repeats.
int32_t BodyWidth(const Node* nodes, int32_t from, int32_t to) {
    // This counts items, not matched length: a repeat adds nothing, so "a+" has width 1, "ab" has
    // 2 and an empty body has 0.
    int32_t w = 0;
    for (int32_t j = from; j < to;) {
        const Node& n = nodes[j];
        switch (n.kind) {
            case NodeChar:
            case NodeClassEscape:
            case NodeWideChar:
            case NodeProperty:
            case NodeCodeRange:
            case NodeRangeSet:
            case NodeGrapheme:
                w += 1;
                ++j;
                break;
            case NodeString:
                w += n.b;
                ++j;
                break;
            case NodeClass:
                w += 1;
                // The b members behind the opener belong to the class and must not be counted as
                // items of their own.
                j += n.b + 1;
                break;
            case NodeRepeat:
                ++j;
                break;
            default:
                return -1;
        }
    }
    return w;
}

// Fixed width of a look-behind body over nodes [from, to), or -1 when the alternatives
// differ in width (or the width does not fit 32 bits). Nested groups, option groups and
// conditionals included, are measured as a whole; *sawAlt tells whether this level had
// alternatives.
int64_t FixedWidth(const Node* nodes, int32_t from, int32_t to, bool* sawAlt) {
    // w is the width of the current alternative, m that of the latest item (for a repeat behind
    // it), and f that of the first alternative.
    int64_t w = 0, m = 0, f = 0;
    bool alt = false;
    for (int32_t j = from; j < to;) {
        const Node& n = nodes[j];
        switch (n.kind) {
            case NodeChar:
            case NodeClassEscape:
            case NodeWideChar:
            case NodeProperty:
            case NodeCodeRange:
            case NodeRangeSet:
            case NodeGrapheme:
                m = 1;
                w += 1;
                ++j;
                break;
            case NodeString:
                // m is left alone because no repeat directly follows a string: Quantifier first
                // splits off the last byte as a character.
                w += n.b;
                ++j;
                break;
            case NodeClass:
                m = 1;
                w += 1;
                j += n.b + 1;
                break;
            case NodeAlt:
                // The first "|" fixes the expected width and each later one compares with it:
                // "ab|cd" has f = 2 and passes, "a|bc" fails at the final check.
                if (!alt) {
                    f = w;
                    alt = true;
                } else if (w != f) {
                    return -1;
                }
                w = 0;
                m = 0;
                ++j;
                break;
            // The item was already counted once, so "a{3}" adds 1 * (3 - 1) = 2, and "a{0}" takes
            // its 1 back.
            case NodeRepeat:
            case NodeRepeatLazy:
                // min = max here; an item repeated zero times counts zero.
                w += m * (int64_t(n.a) - 1);
                ++j;
                break;
            case NodeLookahead:
            case NodeNegLookahead:
            case NodeLookbehind:
            case NodeNegLookbehind:
                m = 0;
                // Steps over the opener, its b body nodes and the end node. Nested groups close
                // first, so their b is already final.
                j += n.b + 2;
                break;
            case NodeCapture:
            case NodeGroup:
            case NodeAtomic:
            case NodeOptGroup: {
                int64_t inner = FixedWidth(nodes, j + 1, j + 1 + n.b, nullptr);
                if (inner < 0) return -1;
                w += inner;
                m = inner;
                j += n.b + 2;
                break;
            }
            case NodeCond: {
                // Condition first (a look-around; a group test is refused before), then
                // the branches; a missing no-branch matches the empty string.
                int32_t yes = j + 1;
                if (yes < j + 1 + n.b && IsLookaround(nodes[yes].kind)) yes += nodes[yes].b + 2;
                bool branches = false;
                // Without a "|" the missing branch has width 0, so a yes-branch such as the "b" of
                // "(?(?=a)b)" makes the width variable and is refused.
                int64_t inner = FixedWidth(nodes, yes, j + 1 + n.b, &branches);
                if (inner < 0 || (!branches && inner != 0)) return -1;
                w += inner;
                m = inner;
                j += n.b + 2;
                break;
            }
            default:  // assertions, \C, option settings: no width
                m = 0;
                ++j;
                break;
        }
        // Testing after each node keeps w and m within 31 bits, so the 64-bit product for the next
        // repeat cannot overflow.
        if (w > 0x7FFFFFFF || w < 0) return -1;
    }
    if (sawAlt != nullptr) *sawAlt = alt;
    // No NodeAlt follows the last alternative, so it is compared here.
    if (alt && w != f) return -1;
    return w;
}

// Appends the opener and pushes its index for CloseGroup, which fills in b and may negate a. The
// node is returned so that the caller can set c.
Node* OpenGroupNode(Emitter* e, uint32_t kind, int32_t ordinal) {
    Node* n = AppendNode(e->s, kind);
    n->a = ordinal;
    e->open[e->openCount++] = e->s->count - 1;
    return n;
}

// "(" at i.
int32_t OpenGroup(Emitter* e, int32_t i) {
    CompileState* s = e->s;
    const uint8_t* p = s->p;
    Flush(e, i);
    // Each entry of open[] uses up an ordinal, so this test also bounds that array.
    if (e->nextOrdinal > kMaxGroupOrdinal) return Fail(s, StatusBadSyntax, i);
    int32_t ordinal = e->nextOrdinal++;
    // The ordinal and the depth are taken before the kind of group is known. Forms that leave no
    // group open ("(?#...)", "(?)", "(?i)") must give both back, or the next ")" would restore the
    // wrong options.
    e->savedOpts[e->depth++] = s->opts;
    if (p[i + 1] != '?') {
        // The pre-scan counted every capturing parenthesis the emitting pass can meet.
        if (e->nextCapture >= s->captureCount) return Fail(s, StatusBadSyntax, i);
        OpenGroupNode(e, NodeCapture, ordinal)->c = uint32_t(e->nextCapture++);
        return i + 1;
    }
    uint8_t c = p[i + 2];
    switch (c) {
        case '#': {
            int32_t j = i + 3;
            while (p[j] != 0 && p[j] != ')') ++j;
            if (p[j] == 0) return Fail(s, StatusBadSyntax, s->len);
            --e->nextOrdinal;
            --e->depth;
            return j + 1;
        }
        case ')':
            --e->nextOrdinal;
            --e->depth;
            return i + 3;
        case ':':
            OpenGroupNode(e, NodeGroup, ordinal);
            return i + 3;
        case '=':
            OpenGroupNode(e, NodeLookahead, ordinal);
            return i + 3;
        case '!':
            OpenGroupNode(e, NodeNegLookahead, ordinal);
            return i + 3;
        case '>':
            OpenGroupNode(e, NodeAtomic, ordinal);
            return i + 3;
        case '<':
            if (p[i + 3] == '=')
                OpenGroupNode(e, NodeLookbehind, ordinal);
            else if (p[i + 3] == '!')
                OpenGroupNode(e, NodeNegLookbehind, ordinal);
            else
                return Fail(s, StatusBadSyntax, i + 3);
            return i + 4;
        case '(': {
            OpenGroupNode(e, NodeCond, ordinal);
            if (p[i + 3] == '?') return i + 2;  // the look-around condition is the next group
            int32_t j = i + 3, num = 0, n = 0;
            while (n < 3 && IsDigit(p[j])) {
                num = num * 10 + (p[j] - '0');
                ++j;
                ++n;
            }
            if (p[j] != ')') return Fail(s, StatusBadSyntax, j);
            if (num == 0) return Fail(s, StatusBadReference, j + 1 - n);
            // The group test is stored as a NodeBackref directly behind the opener, where
            // CloseGroup expects the condition.
            AppendNode(s, NodeBackref)->a = num;
            return j + 1;
        }
        case 'i':
        case 'm':
        case 's':
        case 'x':
        case '-': {
            uint32_t set = 0, clear = 0;
            bool negate = false;
            int32_t j = i + 2;
            for (;; ++j) {
                uint8_t l = p[j];
                uint32_t bit;
                if (l == 'i')
                    bit = OptIgnoreCase;
                else if (l == 'm')
                    bit = OptMultiline;
                else if (l == 's')
                    bit = OptDotAll;
                else if (l == 'x')
                    bit = OptExtended;
                else if (l == '-') {
                    negate = true;
                    continue;
                } else if (l == ')' || l == ':') {
                    break;
                } else {
                    return Fail(s, StatusBadSyntax, j);
                }
                if (negate)
                    clear |= bit;
                else
                    set |= bit;
            }
            // Clearing is applied last, so "(?i-i)" leaves the option off whatever it was before.
            uint32_t word = (s->opts | set) & ~clear;
            if (p[j] == ')') {
                // The options saved for this parenthesis are discarded, so the setting holds until
                // the enclosing group closes, or to the end of the pattern at top level.
                --e->nextOrdinal;
                --e->depth;
                // "(?x)" and "(?-x)" only change how the rest is compiled.
                bool onlyX = (j == i + 3 && p[i + 2] == 'x') ||
                             (j == i + 4 && p[i + 2] == '-' && p[i + 3] == 'x');
                if (!onlyX) AppendNode(s, NodeSetOptions)->a = int32_t(word);
                s->opts = word;
                return j + 1;
            }
            // The outer word is already in savedOpts, so the new one ends with this group.
            OpenGroupNode(e, NodeOptGroup, ordinal)->c = word;
            s->opts = word;
            return j + 1;
        }
        default:
            return Fail(s, StatusBadSyntax, i + 2);
    }
}

// ")" at i.
int32_t CloseGroup(Emitter* e, int32_t i) {
    CompileState* s = e->s;
    // The pending bytes belong to the body and must be nodes before the body is measured.
    Flush(e, i);
    if (e->openCount == 0) return Fail(s, StatusBadSyntax, i);
    // Restored before QuantifierFollows is asked below: white space behind the ")" is governed by
    // the outer options, so in "(?x:ab) *" the blank is a literal when the outer option is off.
    s->opts = e->savedOpts[--e->depth];
    int32_t o = e->open[--e->openCount];
    Node* nodes = s->nodes;
    int32_t k = s->count - o - 1;
    uint32_t kind = nodes[o].kind;
    int32_t width = BodyWidth(nodes, o + 1, s->count);
    // A plain group that has no effect is dissolved. "(?:a)" is dissolved even when quantified,
    // since one node can be repeated directly. "(?:ab)" is dissolved only when no quantifier
    // follows, or "(?:ab)*" would repeat just the "b".
    if (kind == NodeGroup &&
        ((k == 1 && width == 1) || (width > 1 && !QuantifierFollows(s, i + 1)))) {
        MoveBytes(&nodes[o + 1], &nodes[o], k * int32_t(sizeof(Node)));
        --s->count;
        // A body that BodyWidth accepts holds no groups, so the latest ordinal given out is this
        // group's own and can be reused.
        --e->nextOrdinal;
        // The body moved down by one node, so indices into it must follow. tail needs no change,
        // as literals inside a group are never recorded.
        if (e->classLastMember > o) --e->classLastMember;
        if (e->mergedRepeat > o) --e->mergedRepeat;
        return i + 1;
    }
    Node* end = AppendNode(s, NodeGroupEnd);
    int32_t endIdx = s->count - 1;
    end->b = int32_t(s->opts);
    // Marks a group whose body is one repeated item, like "(a+)". Quantifier turns the 1 into -1
    // when the group itself is repeated, as in "(a+)*".
    end->c = ((kind == NodeCapture || kind == NodeGroup) && k > 0 &&
              nodes[endIdx - 1].kind == NodeRepeat && width == 1)
                 ? 1
                 : 0;
    int32_t signedOrdinal = nodes[o].a;
    // Atomic groups and look-arounds carry a negative ordinal in the opener, the end node and
    // their alternatives; CaselessMayReach tells them apart by that sign.
    if (kind == NodeAtomic || IsLookaround(kind)) signedOrdinal = -signedOrdinal;
    nodes[o].a = signedOrdinal;
    nodes[o].b = k;
    end->a = signedOrdinal;
    if (kind == NodeCond) {
        if (k == 0) return Fail(s, StatusBadSyntax, i);
        int32_t yes;
        // The condition has to be the first child. Opening "(?(?" does not ensure this: in
        // "(?(?:a)b)" the inner group is dissolved to a character, which is refused here.
        if (nodes[o + 1].kind == NodeBackref)
            yes = o + 2;
        else if (IsLookaround(nodes[o + 1].kind))
            yes = o + 1 + nodes[o + 1].b + 2;
        else
            return Fail(s, StatusBadSyntax, i);
        // A repeat right behind the condition means that the condition itself was quantified, as
        // in "(?(1)*a)".
        if (yes < endIdx && IsRepeatKind(nodes[yes].kind)) return Fail(s, StatusBadSyntax, i);
    }
    if (kind == NodeLookbehind || kind == NodeNegLookbehind) {
        // This walk enters nested groups too, so a back-reference (group tests included) or a
        // variable repeat is refused at any depth. FixedWidth relies on it when it uses only n.a
        // of a repeat.
        for (int32_t j = o + 1; j < endIdx; ++j) {
            const Node& n = nodes[j];
            if (n.kind == NodeBackref) return Fail(s, StatusBadSyntax, i);
            if (IsRepeatKind(n.kind) && n.a != n.b) return Fail(s, StatusBadSyntax, i);
        }
        int64_t w = FixedWidth(nodes, o + 1, endIdx, nullptr);
        if (w < 0) return Fail(s, StatusBadSyntax, i);
        nodes[o].c = uint32_t(w);
    }
    int32_t alts = 0;
    // Only this group's own alternatives are labelled. Inner groups have labelled theirs already,
    // so they are stepped over whole. Emit put the depth in a, which stays 0 for top-level
    // alternatives.
    for (int32_t j = o + 1; j < endIdx;) {
        Node& n = nodes[j];
        if (IsGroupOpener(n.kind)) {
            j += n.b + 2;
            continue;
        }
        if (n.kind == NodeClass) {
            j += n.b + 1;
            continue;
        }
        if (n.kind == NodeAlt) {
            n.a = signedOrdinal;
            ++alts;
        }
        ++j;
    }
    if (kind == NodeCond && alts > 1) return Fail(s, StatusBadSyntax, i);
    return i + 1;
}

// Tail-literal bookkeeping at a quantifier whose target is a NodeChar or NodeWideChar.
void QuantifierCandidate(Emitter* e, int32_t target, int32_t min) {
    // In "abc+" the "c" must occur and can stay the tail literal. With "abc*" it may be absent, so
    // the candidate is dropped.
    if (e->tail == -2) return;
    if (e->depth == 0 && min >= 1 && e->splitTarget) {
        e->s->nodes[target].c = e->s->opts;
        e->tail = target;
    } else {
        e->tail = -1;
    }
}

// Quantifier at i (IsQuantifierAt holds).
int32_t Quantifier(Emitter* e, int32_t i) {
    CompileState* s = e->s;
    const uint8_t* p = s->p;
    e->splitTarget = false;
    if (e->run > 0) {  // the quantifier repeats only the last byte of the run
        // For "abc*" with i = 3 this makes the string "ab" (b = 2, text at p + 2) and then the
        // character "c", which alone is repeated.
        if (e->run >= 3) {
            Node* n = AppendNode(s, NodeString);
            n->b = e->run - 1;
            n->text = p + i - 1;
        } else if (e->run == 2) {
            AppendNode(s, NodeChar)->a = p[i - 2];
        }
        AppendNode(s, NodeChar)->a = p[i - 1];
        e->run = 0;
        e->splitTarget = true;
    }
    int32_t min, max, j;
    uint8_t q = p[i];
    if (q == '*') {
        min = 0, max = kUnbounded, j = i + 1;
    } else if (q == '+') {
        min = 1, max = kUnbounded, j = i + 1;
    } else if (q == '?') {
        min = 0, max = 1, j = i + 1;
    } else {
        j = i + 1;
        min = ReadBound(p, &j);
        // Stays -1 unless a maximum is written out, so that the kUnbounded of "{3,}" is not held
        // against kMaxBoundedRepeat.
        int32_t maxStart = -1;
        if (p[j] == '}') {
            max = min;
        } else {
            ++j;  // ","
            if (p[j] == '}') {
                max = kUnbounded;
            } else {
                maxStart = j;
                max = ReadBound(p, &j);
            }
        }
        ++j;  // "}"
        if (min > kMaxBoundedRepeat) return Fail(s, StatusBadQuantifier, i + 1);
        if (maxStart >= 0 && max > kMaxBoundedRepeat) return Fail(s, StatusBadQuantifier, maxStart);
        if (max < min) return Fail(s, StatusBadQuantifier, i + 1);
    }
    bool lazy = p[j] == '?';
    int32_t next = lazy ? j + 1 : j;
    if (s->count == 0) return Fail(s, StatusBadQuantifier, i);
    Node* prev = &s->nodes[s->count - 1];
    if (IsRepeatKind(prev->kind)) {
        uint8_t before = i > 0 ? p[i - 1] : 0;
        // Only a repeat from run merging takes another quantifier ("a{2}(?#c){3}" and,
        // with the extended option, "a{2} {3}" are quantifiers after quantifiers).
        if (before == '*' || before == '+' || before == '?' || before == '}' ||
            s->count - 1 != e->mergedRepeat)
            return Fail(s, StatusBadQuantifier, i);
        // The repeat came from merging "." or a class escape: the bounds add up.
        prev->kind = NodeRepeat;
        // In "..*" the merged {1,1} plus 0 and kUnbounded gives one or more.
        prev->a = CapAdd(prev->a, min);
        prev->b = CapAdd(prev->b, max);
        return next;
    }
    // At the start of a group or alternative, or behind an option setting, there is no item to
    // repeat.
    if (prev->kind == NodeAlt || prev->kind == NodeSetOptions ||
        (IsGroupOpener(prev->kind) && prev->kind != NodeCond))
        return Fail(s, StatusBadQuantifier, i);
    // Such a string comes from a quotation or from a run ended by white space or a comment:
    // "\Qabc\E+" becomes "ab" and a repeated "c". Strings have at least two bytes, so one or more
    // remain.
    if (prev->kind == NodeString) {  // a finished run: repeat only its last byte
        uint8_t last = prev->text[-1];
        --prev->b;
        --prev->text;
        if (prev->b == 1) {
            prev->kind = NodeChar;
            prev->a = prev->text[-1];
            prev->text = nullptr;
        }
        AppendNode(s, NodeChar)->a = last;
        e->splitTarget = true;
    }
    Node* r = AppendNode(s, lazy ? NodeRepeatLazy : NodeRepeat);
    r->a = min;
    r->b = max;
    int32_t target = s->count - 2;
    uint32_t tk = s->nodes[target].kind;
    if (tk == NodeChar || tk == NodeWideChar) QuantifierCandidate(e, target, min);
    if (tk == NodeGroupEnd) {
        Node* end = &s->nodes[target];
        // The end node does not hold its opener's index, so the opener is found by walking back to
        // the one whose body length leads exactly to this end.
        int32_t o = target - 1;
        while (o >= 0 && !(IsGroupOpener(s->nodes[o].kind) && o + s->nodes[o].b + 1 == target)) --o;
        if (end->c == 1) end->c = uint32_t(-1);
        if (o >= 0 && IsLookaround(s->nodes[o].kind)) {
            // A look-around is tested once, or not at all when it may be skipped.
            s->count = min >= 1 ? s->count - 1 : o;
            // The cut-off nodes' slots will be reused. A stale index would make a later node pass
            // for a class member or a merged repeat.
            if (e->classLastMember >= s->count) e->classLastMember = -1;
            if (e->mergedRepeat >= s->count) e->mergedRepeat = -1;
        }
    }
    return next;
}

int32_t Class(Emitter* e, int32_t i) {
    CompileState* s = e->s;
    int32_t opener = s->count;
    int32_t r = ParseClass(s, i);
    if (r < 0) return -1;
    // ParseClass may collapse a one-member class to the member itself. That node stands alone, so
    // in "[\d]\d" the second "\d" may merge with it.
    if (s->nodes[opener].kind == NodeClass) e->classLastMember = s->count - 1;
    return r;
}

bool Emit(Emitter* e) {
    CompileState* s = e->s;
    const uint8_t* p = s->p;
    int32_t i = 0;
    while (p[i] != 0) {
        uint8_t c = p[i];
        // Tested at each step because "(?x)" and closing groups change the options on the way.
        if (s->opts & OptExtended) {
            if (IsPatternSpace(c)) {
                // The skipped bytes would break the run's unbroken stretch, so "a b" gives two
                // character nodes here.
                Flush(e, i);
                ++i;
                continue;
            }
            if (c == '#') {
                Flush(e, i);
                while (p[i] != 0 && p[i] != '\n') ++i;
                if (p[i] != 0) ++i;
                continue;
            }
        }
        switch (c) {
            case '\\':
                Flush(e, i);
                i = Escape(e, i);
                break;
            case '^':
            case '$':
                Flush(e, i);
                AppendNode(s, NodeAssert)->a = c;
                ++i;
                break;
            case '.':
                Flush(e, i);
                i = ClassEscapeRun(e, '.', i + 1);
                break;
            case '[':
                Flush(e, i);
                i = Class(e, i);
                break;
            case '(':
                i = OpenGroup(e, i);
                break;
            case ')':
                i = CloseGroup(e, i);
                break;
            case '|': {
                // Set before the flush, so that the literal in front of the "|" is not recorded as
                // a tail candidate.
                if (e->depth == 0) e->tail = -2;
                Flush(e, i);
                Node* n = AppendNode(s, NodeAlt);
                n->a = e->depth;
                n->b = int32_t(s->opts);
                ++i;
                break;
            }
            case '*':
            case '+':
            case '?':
            case '{':
                // The run is deliberately not flushed first, since Quantifier splits its last byte
                // off. A "{" that starts no quantifier joins the run as a literal.
                if (IsQuantifierAt(p, i)) {
                    i = Quantifier(e, i);
                    break;
                }
                ++e->run;
                ++i;
                break;
            default:
                ++e->run;
                ++i;
                break;
        }
        if (i < 0) return false;
    }
    Flush(e, i);
    if (e->openCount != 0) return Fail(s, StatusBadSyntax, s->len), false;
    return true;
}

// A leading ".*" or ".+" (not lazy), also inside "(?:...)", lets attempts start only at
// line starts.
bool WantsImplicitAnchor(const uint8_t* p) {
    // The tests run left to right and stop at a zero byte, so a short pattern is not read past its
    // end.
    if (p[0] == '.' && (p[1] == '*' || p[1] == '+') && p[2] != '?') return true;
    static const char kStar[] = "(?:.*)";
    static const char kPlus[] = "(?:.+)";
    // All six characters must match, the ")" included, so "(?:.*a)" does not qualify.
    int32_t j = 0;
    while (j < 6 && p[j] == uint8_t(kStar[j])) ++j;
    if (j == 6) return true;
    j = 0;
    while (j < 6 && p[j] == uint8_t(kPlus[j])) ++j;
    return j == 6;
}

// True when node n sets the caseless option: an inline setting, an option group or an
// alternative that starts caseless.
inline bool SetsCaseless(const Node& n) {
    // The option word sits in a different field for each kind. The test of n.a leaves out
    // top-level alternatives, whose a is 0.
    return (n.kind == NodeSetOptions && (n.a & OptIgnoreCase)) ||
           (n.kind == NodeOptGroup && (n.c & OptIgnoreCase)) ||
           (n.kind == NodeAlt && n.a != 0 && (n.b & OptIgnoreCase));
}

// True when a group before node k (a top-level node) may hand the caseless option on
// although the word written at k lacks it: an option group passed over by {0} keeps its
// own word, a lazy group's continuation runs under the word in force at its end, and a
// look-around or atomic group ends under the word its deciding alternative started with.
// The tail literal is then searched caselessly, which finds every place it can match.
bool CaselessMayReach(const Node* nodes, int32_t count, int32_t k) {
    for (int32_t j = 0; j < k; ++j) {
        const Node& n = nodes[j];
        // The loop does not step over bodies, so openers nested in other groups are examined as
        // well.
        if (!IsGroupOpener(n.kind)) continue;
        const int32_t e = j + n.b + 1;
        const bool quantified = e + 1 < count && IsRepeatKind(nodes[e + 1].kind);
        const bool lazy = quantified && nodes[e + 1].kind == NodeRepeatLazy;
        if (n.kind == NodeOptGroup && (n.c & OptIgnoreCase) && quantified &&
            (lazy || nodes[e + 1].b == 0))
            return true;
        const bool frameless = n.a < 0;
        for (int32_t t = j + 1; t < e; ++t) {
            if (!SetsCaseless(nodes[t])) continue;
            if (lazy) return true;
            // An equal ordinal means that the alternative belongs to this very group and not to
            // one nested in it.
            if (frameless && nodes[t].kind == NodeAlt && nodes[t].a == n.a) return true;
        }
    }
    return false;
}

// Tail literal and search hint from the finished program.
void FinishHints(RegExpPattern* obj, int32_t tail) {
    Node* nodes = obj->nodes;
    int32_t count = obj->header.nodeCount;
    if (tail >= 0) {
        // The literal must end the program apart from its repeat. In "ab(c)" the capture behind
        // "ab" clears the candidate.
        for (int32_t j = tail + 1; j < count; ++j) {
            if (!IsRepeatKind(nodes[j].kind)) {
                tail = -1;
                break;
            }
        }
    }
    if (tail >= 0 && CaselessMayReach(nodes, count, tail)) nodes[tail].c |= OptIgnoreCase;
    obj->header.tailLiteral = tail;
    bool anyAlt = false;
    for (int32_t j = 0; j < count; ++j)
        if (nodes[j].kind == NodeAlt) anyAlt = true;
    int32_t hint = kHintNone;
    if (tail != kTailAlternation && count >= 1 && IsLiteralKind(nodes[0].kind) && !anyAlt &&
        !OptionalAt(nodes, count, 1)) {
        hint = kHintLeadingLiteral;
    } else if (count >= 3 && (count & 1) == 1) {
        // Literals at even indices and NodeAlt at odd ones: "ab|cd|ef" has five nodes and
        // qualifies, while the repeat in "a+|b" makes the count even.
        hint = kHintLiteralAlternation;
        for (int32_t j = 0; j < count; ++j) {
            bool ok = (j & 1) == 0 ? IsLiteralKind(nodes[j].kind) : nodes[j].kind == NodeAlt;
            if (!ok) {
                hint = kHintNone;
                break;
            }
        }
    }
    obj->header.searchHint = hint;
}

}  // namespace

int32_t PatternLength(const char* pattern) {
    int32_t n = 0;
    while (pattern[n] != 0 && n <= kMaxPatternLength) ++n;
    return n;
}

Status CompilePattern(const char* pattern, const char* options, RegExpPattern* obj,
                      int32_t* errOffset) {
    CompileState s;
    s.p = reinterpret_cast<const uint8_t*>(pattern);
    s.len = PatternLength(pattern);
    s.nodes = obj->nodes;
    s.count = 0;
    s.opts = 0;
    s.captureCount = 1;
    s.status = StatusOk;
    s.errOffset = 0;
    Emitter e;
    e.s = &s;
    e.run = 0;
    e.depth = 0;
    e.openCount = 0;
    e.nextOrdinal = 1;
    e.nextCapture = 1;
    e.tail = -1;
    e.classLastMember = -1;
    e.splitTarget = false;
    e.mergedRepeat = -1;

    bool ok = true;
    // Decided from the raw pattern bytes before the options are read, and appended first so that
    // it becomes node 0.
    if (WantsImplicitAnchor(s.p)) AppendNode(&s, NodeAssert)->a = kImplicitAnchor;
    uint32_t opts = 0;
    if (options != nullptr) {
        for (const char* o = options; *o != 0 && ok; ++o) {
            switch (*o) {
                case 'g':
                    opts |= OptGlobal;
                    break;
                case 'i':
                    opts |= OptIgnoreCase;
                    break;
                case 'm':
                    opts |= OptMultiline;
                    break;
                case 's':
                    opts |= OptDotAll;
                    break;
                case 'x':
                    opts |= OptExtended;
                    break;
                default:
                    Fail(&s, StatusBadOption, 0);
                    ok = false;
            }
        }
    }
    // Must be set before Emit, which reads and changes s.opts as the current word;
    // obj->header.options keeps the initial one.
    s.opts = opts;
    if (ok) ok = Prescan(&s, opts);
    if (ok) {
        obj->header.captureCount = s.captureCount;
        obj->header.tag = kPatternTag;
        obj->header.options = opts;
        obj->header.format = FormatUtf8;
        ok = Emit(&e);
    }
    // The node array may hold part of a program at this point. *errOffset is written on failure
    // only.
    if (!ok) {
        obj->header.tag = 0;  // a search on a failed compile reports StatusNotPattern
        *errOffset = s.errOffset;
        return s.status;
    }
    // Literal pool: the bytes of every NodeString, in node order, right after the last node.
    uint8_t* pool = reinterpret_cast<uint8_t*>(s.nodes + s.count);
    int32_t used = 0;
    for (int32_t j = 0; j < s.count; ++j) {
        Node& n = s.nodes[j];
        if (n.kind != NodeString) continue;
        // Up to here text points into the caller's pattern, just past the bytes. From here on it
        // points at the first byte of the object's own copy.
        CopyBytes(n.text - n.b, pool + used, n.b);
        n.text = pool + used;
        used += n.b;
    }
    // FinishHints reads the count from the header, so it has to be stored first.
    obj->header.nodeCount = s.count;
    FinishHints(obj, e.tail);
    obj->header.matchLimit = kDefaultMatchLimit;
    return StatusOk;
}
