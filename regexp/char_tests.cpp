// Character tests of the matcher: the Unicode property test, bracket-class evaluation
// and the grapheme tests (CharStep, the caseless byte comparison and the class-escape
// test are inline in char_tests.h). Tested by tests/regexp/match_char_tests_test.cpp.
#include "regexp/char_tests.h"

#include "regexp/unicode_tables.h"

// Decides whether one subject character satisfies a parsed node. ClassMatches decodes the
// character once, then offers its value and its raw first byte to MemberMatches, member by member,
// until one hits. Members that describe code points go on to PropertyTest, which may search a
// range table through InRangeTable. Negation can apply twice: to a single member, then to the
// whole class.
static bool InRangeTable(const uint32_t* pairs, int32_t count, uint32_t v) {
    // Pairs are ascending: halve on the first code point of each pair.
    int32_t lo = 0, hi = count;
    // Narrows to the first pair whose last code point is not below v, so pairs must not overlap.
    // With pairs 10-20 and 30-40, v = 25 ends at lo = 1 and fails 30 <= 25; v = 50 ends at lo ==
    // count, which must be checked before the table is read.
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (pairs[2 * mid + 1] < v) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo < count && pairs[2 * lo] <= v;
}

bool PropertyTest(const Node& node, uint32_t v, uint32_t options) {
    switch (node.kind) {
        case NodeWideChar:
            if (options & OptIgnoreCase) return Fold(v) == Fold(uint32_t(node.a));
            return v == uint32_t(node.a);
        case NodeProperty: {
            uint32_t g = Category(v);
            uint32_t q = uint32_t(node.a);
            // The bits above the low seven must agree; zero low bits in q accept every subclass.
            // So q = 0x100 accepts g = 0x104, while q = 0x102 rejects it.
            bool plain = (g & ~0x7Fu) == (q & ~0x7Fu) && ((q & 0x7F) == 0 || (g & q & 0x7F) != 0);
            return node.b != 0 ? !plain : plain;
        }
        case NodeCodeRange: {
            bool plain = int64_t(v) >= node.a && int64_t(v) <= node.b;
            return node.c != 0 ? !plain : plain;
        }
        case NodeRangeSet: {
            bool plain = node.c != 0 && InRangeTable(NodeRanges(node), int32_t(node.c), v);
            return node.b != 0 ? !plain : plain;
        }
        default:
            return false;
    }
}

static bool MemberMatches(const Node& m, const CharStepResult& ch, uint32_t first,
                          uint32_t options) {
    bool r;
    bool caseless = (options & OptIgnoreCase) != 0;
    switch (m.kind) {
        case NodeChar: {
            uint32_t want = uint32_t(m.a) & 0xFF;
            if (want < 0x80) {
                r = caseless ? CaselessByteEqual(first, want) : first == want;
            } else {
                // A member from 0x80 up is a code point (the class text was decoded):
                // compare it with the character's value, so "[é]" matches "é" and a
                // lone byte of that value.
                r = caseless ? Fold(ch.value) == Fold(want) : ch.value == want;
            }
            break;
        }
        case NodeClassEscape:
            // Only the first byte is tested, so a multi-byte character fails 'w' and passes 'W'.
            r = EscapeTest(m.a, first, options) >= 0;
            break;
        case NodeRange:
            if (m.a < 0x100 && m.b <= 0xFF && ch.length == 1) {
                r = int32_t(first) >= m.a && int32_t(first) <= m.b;
                if (!r && caseless) {
                    uint32_t l = first | 0x20;
                    if (l >= 'a' && l <= 'z') {
                        // Flipping bit 0x20 swaps ASCII case: 'k' (0x6B) becomes 'K' (0x4B) and so
                        // falls within A-Z.
                        int32_t other = int32_t(first ^ 0x20);
                        r = other >= m.a && other <= m.b;
                    }
                }
            } else if (caseless) {
                uint32_t f = Fold(ch.value);
                r = f >= Fold(uint32_t(m.a)) && f <= Fold(uint32_t(m.b));
            } else {
                r = int64_t(ch.value) >= m.a && int64_t(ch.value) <= m.b;
            }
            break;
        case NodeWideChar:
            r = PropertyTest(m, ch.value, options);
            break;
        case NodeProperty:
        case NodeCodeRange:
        case NodeRangeSet:
            // Returns directly because PropertyTest has already applied the negation, and c has
            // another meaning in these kinds, such as the pair count of a NodeRangeSet.
            return PropertyTest(m, ch.value, options);
        default:
            return false;
    }
    return int32_t(m.c) == -1 ? !r : r;
}

bool ClassMatches(const Node* nodes, int32_t k, const uint8_t* pos, const uint8_t* end,
                  uint32_t options, int32_t* length) {
    CharStepResult ch = CharStep(pos, end);
    *length = ch.length;
    const Node& cls = nodes[k];
    bool hit = false;
    for (int32_t i = 1; i <= cls.b; ++i) {
        if (MemberMatches(nodes[k + i], ch, pos[0], options)) {
            hit = true;
            break;
        }
    }
    // With no members hit stays false, so a negated empty class matches every character.
    return cls.a == -1 ? !hit : hit;
}

bool IsGraphemeBase(const CharStepResult& c) {
    // An invalid byte carries its own value, so a stray 0xE9 would otherwise be categorised as
    // U+00E9.
    if (!c.valid) return false;
    uint32_t g = Category(c.value);
    return (g & 0x100) == 0 && g != kCategoryUnassigned;
}

bool IsGraphemeMark(const CharStepResult& c) {
    return (Category(c.value) & 0x100) != 0;
}
