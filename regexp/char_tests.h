// Character tests of the matcher: the UTF-8 character step, the ASCII-caseless byte
// comparison, the class-escape predicates, the Unicode property test, bracket-class
// evaluation and the grapheme base/mark tests. Pure functions over the subject bytes and
// constant tables; tested by tests/regexp/match_char_tests_test.cpp.
#pragma once

#include <stdint.h>

#include "regexp/nodes.h"

// One character of the subject: its length in bytes (1 to 6) and its value. An invalid
// byte is a character of length 1 whose value is the byte itself.
struct CharStepResult {
    int32_t length;
    uint32_t value;
    int32_t valid;  // 0 for an invalid byte (stray continuation, 0xFE/0xFF, cut off, overlong)
};

// Character at pos; end is the end of the caller's subject (pos < end). Never reads at or
// past end.
inline CharStepResult CharStep(const uint8_t* pos, const uint8_t* end) {
    uint32_t b = pos[0];
    if (b < 0x80) return {1, b, 1};
    // Leading one bits of b (1 to 8); the low marker bit stops the count at 8.
    int32_t n = __builtin_clz(((~b & 0xFFu) << 24) | 0x00800000u);
    if (n == 1 || n >= 7) return {1, b, 0};
    if (end - pos < n) return {1, b, 0};
    uint32_t v = b & (0x7Fu >> n);
    for (int32_t k = 1; k < n; ++k) {
        uint32_t c = pos[k];
        if ((c & 0xC0) != 0x80) return {1, b, 0};
        v = (v << 6) | (c & 0x3F);
    }
    static constexpr uint32_t kLimit[7] = {0, 0x7F, 0x7FF, 0xFFFF, 0x1FFFFF, 0x3FFFFFF, 0x7FFFFFFF};
    if (v <= kLimit[n - 1]) return {1, b, 0};  // not the shortest form
    return {n, v, 1};
}

// Length of the character that ends at pos, when the characters were delimited by
// CharStep walking forward from a position at or before first: a valid sequence of
// length k ending at pos is always one whole character (its lead byte can never lie
// inside another character); anything else is a one-byte character.
inline int32_t CharStepBack(const uint8_t* first, const uint8_t* pos, const uint8_t* end) {
    if ((pos[-1] & 0xC0) != 0x80) return 1;
    for (int32_t k = 2; k <= 6 && pos - k >= first; ++k) {
        uint32_t b = pos[-k];
        if ((b & 0xC0) == 0x80) continue;  // still inside continuation bytes
        if (b < 0xC0) return 1;            // ASCII: no sequence ends here
        return CharStep(pos - k, end).length == k ? k : 1;
    }
    return 1;
}

// Subject byte s equals pattern byte p, ASCII letters without regard to case.
inline bool CaselessByteEqual(uint32_t s, uint32_t p) {
    if (s == p) return true;
    uint32_t l = s | 0x20;
    return l >= 'a' && l <= 'z' && (s ^ p) == 0x20;
}

inline bool IsWordByte(uint32_t b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '_';
}
inline bool IsSpaceByte(uint32_t b) {
    return b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20;
}

// Escape test of '.', 'd', 'D', 's', 'S', 'w', 'W' on the first byte of a character:
// zero or more when it passes, negative when not. Inline: repetitions call it per byte.
inline int32_t EscapeTest(int32_t letter, uint32_t byte, uint32_t options) {
    bool pass;
    switch (letter) {
        case '.':
            pass = byte != 0x0A || (options & OptDotAll) != 0;
            break;
        case 'd':
            pass = byte >= '0' && byte <= '9';
            break;
        case 'D':
            pass = !(byte >= '0' && byte <= '9');
            break;
        case 's':
            pass = IsSpaceByte(byte);
            break;
        case 'S':
            pass = !IsSpaceByte(byte);
            break;
        case 'w':
            pass = IsWordByte(byte);
            break;
        case 'W':
            pass = !IsWordByte(byte);
            break;
        default:
            pass = false;
            break;
    }
    return pass ? 0 : -1;
}

// Run lengths from p, at most room bytes, of units that are one byte each: bytes equal to
// the literal byte want (ASCII-caseless when asked), and ASCII bytes that pass the escape
// letter (the run stops at a byte from 0x80 up, which the caller tests in full).
inline int32_t LiteralByteRun(const uint8_t* p, int32_t room, uint32_t want, bool caseless) {
    int32_t k = 0;
    if (caseless) {
        while (k < room && CaselessByteEqual(p[k], want)) ++k;
    } else {
        while (k < room && p[k] == want) ++k;
    }
    return k;
}
template <typename Passes>
inline int32_t AsciiRunWhile(const uint8_t* p, int32_t room, Passes passes) {
    int32_t k = 0;
    while (k < room && p[k] < 0x80 && passes(uint32_t(p[k]))) ++k;
    return k;
}
inline int32_t AsciiEscapeRun(const uint8_t* p, int32_t room, int32_t letter, uint32_t options) {
    // The letter chosen once, each loop with the same test as EscapeTest.
    switch (letter) {
        case 'd':
            return AsciiRunWhile(p, room, [](uint32_t b) { return b >= '0' && b <= '9'; });
        case 'D':
            return AsciiRunWhile(p, room, [](uint32_t b) { return !(b >= '0' && b <= '9'); });
        case 'w':
            return AsciiRunWhile(p, room, [](uint32_t b) { return IsWordByte(b); });
        case 'W':
            return AsciiRunWhile(p, room, [](uint32_t b) { return !IsWordByte(b); });
        case 's':
            return AsciiRunWhile(p, room, [](uint32_t b) { return IsSpaceByte(b); });
        case 'S':
            return AsciiRunWhile(p, room, [](uint32_t b) { return !IsSpaceByte(b); });
        default:
            return AsciiRunWhile(p, room, [letter, options](uint32_t b) {
                return EscapeTest(letter, b, options) >= 0;
            });
    }
}

inline int32_t EscapeTestAt(int32_t letter, const uint8_t* first, uint32_t options) {
    return EscapeTest(letter, *first, options);
}

// Property test of code point v against a NodeWideChar, NodeProperty, NodeCodeRange or
// NodeRangeSet node (any other kind: false).
bool PropertyTest(const Node& node, uint32_t v, uint32_t options);

// Class evaluation of the character at pos against the NodeClass at nodes[k]; writes
// the character's length. Returns true when the class matches.
bool ClassMatches(const Node* nodes, int32_t k, const uint8_t* pos, const uint8_t* end,
                  uint32_t options, int32_t* length);

// Class evaluation of an ASCII byte against the NodeClass at nodes[k] without the
// character step: 1 matches, 0 does not, -1 when a member needs the full test (a caseless
// member beyond the byte range, where folding may reach ASCII, or a property). Agrees
// with ClassMatches wherever it answers.
inline int32_t AsciiClassTest(const Node* nodes, int32_t k, uint32_t byte, uint32_t options) {
    const Node& cls = nodes[k];
    const bool caseless = (options & OptIgnoreCase) != 0;
    bool hit = false;
    for (int32_t i = 1; i <= cls.b && !hit; ++i) {
        const Node& m = nodes[k + i];
        bool r;
        if (m.kind == NodeChar) {
            const uint32_t want = uint32_t(m.a) & 0xFF;
            if (want < 0x80) {
                r = caseless ? CaselessByteEqual(byte, want) : byte == want;
            } else {
                if (caseless) return -1;
                r = false;
            }
        } else if (m.kind == NodeRange) {
            if (m.a < 0x100 && m.b <= 0xFF) {
                r = int32_t(byte) >= m.a && int32_t(byte) <= m.b;
                if (!r && caseless) {
                    const uint32_t l = byte | 0x20;
                    if (l >= 'a' && l <= 'z') {
                        const int32_t other = int32_t(byte ^ 0x20);
                        r = other >= m.a && other <= m.b;
                    }
                }
            } else {
                if (caseless) return -1;
                r = int64_t(byte) >= m.a && int64_t(byte) <= m.b;
            }
        } else if (m.kind == NodeClassEscape) {
            r = EscapeTest(m.a, byte, options) >= 0;
        } else {
            return -1;
        }
        hit = int32_t(m.c) == -1 ? !r : r;
    }
    return (cls.a == -1 ? !hit : hit) ? 1 : 0;
}

// Grapheme tests: a base is a valid character that is neither a mark nor unassigned; a
// mark has the mark major class.
bool IsGraphemeBase(const CharStepResult& c);
bool IsGraphemeMark(const CharStepResult& c);
