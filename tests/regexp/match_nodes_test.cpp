// Matcher tests on hand-built node programs: every node handler, single-node repetition
// (greedy, lazy, stepping back over multi-byte characters), the assertions, the entry
// rules and the depth budget. Runs through kvosRegExpFind_8u without search hints.
#include <gtest/gtest.h>

#include "common/frame_test_util.h"
#include "match_program.h"

namespace {

void Expect(const Program& prog, const std::string& subject, const Records& want,
            Status status = StatusOk) {
    FindResult r = RunFind(prog.p, subject);
    EXPECT_EQ(r.status, status) << subject;
    EXPECT_EQ(r.records, want) << subject;
}

TEST(MatchNodes, NotServedByPlaceholder) {
    EXPECT_FALSE(ServedByPlaceholder("kvosRegExpFind_8u"));
}

TEST(MatchNodes, LiteralsAndAnyByte) {
    Expect(Program({Ch('b')}), "abc", {{1, 1}});
    Expect(Program({Str("bc")}), "abcd", {{1, 2}});
    Expect(Program({Str("cd")}), "abc", {});
    Expect(Program({Ch('K')}, 1, OptIgnoreCase), "xk", {{1, 1}});
    Expect(Program({Str("Ab")}, 1, OptIgnoreCase), "xaB", {{1, 2}});
    // Caseless comparison only folds ASCII letters: '@' and '`' differ by 0x20 too.
    Expect(Program({Ch('@')}, 1, OptIgnoreCase), "`", {});
    // \C takes one byte, even inside a character.
    Expect(Program({N(NodeAnyByte), Ch('\xA9')}), "\xC3\xA9", {{0, 2}});
}

TEST(MatchNodes, GreedyAndLazyRepetition) {
    Expect(Program({Ch('a'), Rep(0, U)}), "aaa", {{0, 3}});
    Expect(Program({Ch('a'), Rep(2, 3)}), "aaaa", {{0, 3}});
    Expect(Program({Ch('a'), Rep(2, 3)}), "a", {});
    Expect(Program({Ch('c'), Rep(0, U), Ch('a'), Lazy(0, U), Str("ca")}), "cca", {{0, 3}});
    Expect(Program({Ch('a'), Lazy(1, U)}), "aaa", {{0, 1}});
    Expect(Program({Ch('a'), Lazy(0, U), Ch('b')}), "aaab", {{0, 4}});
    Expect(Program({Ch('a'), Lazy(2, 3), Ch('b')}), "aaaab", {{1, 4}});
    // x{0} tests nothing.
    Expect(Program({Ch('x'), Rep(0, 0), Ch('y')}), "y", {{0, 1}});
    // Stepping back over two-byte characters gives back whole characters.
    Expect(Program({N(NodeClassEscape, '.'), Rep(0, U), Str("\xC3\xA9")}), "a\xC3\xA9\xC3\xA9x",
           {{0, 5}});
    // ...and over invalid bytes one by one.
    Expect(Program({N(NodeClassEscape, '.'), Rep(0, U), Ch('\xA9')}), "\xA9\xA9\xC3", {{0, 2}});
}

TEST(MatchNodes, LongGreedyRunDoesNotNest) {
    std::string s(200000, 'a');
    s += 'b';
    Expect(Program({N(NodeClassEscape, 'w'), Rep(0, U), Ch('a')}), s, {{0, 200000}});
}

TEST(MatchNodes, ClassEscapes) {
    Expect(Program({N(NodeClassEscape, 'd')}),
           "\xC3\xA9"
           "5",
           {{2, 1}});
    Expect(Program({N(NodeClassEscape, 'D')}),
           "\xC3\xA9"
           "5",
           {{0, 2}});
    Expect(Program({N(NodeClassEscape, '.')}), "\n\xC3\xA9", {{1, 2}});
    Expect(Program({N(NodeClassEscape, '.')}, 1, OptDotAll), "\n", {{0, 1}});
    Expect(Program({N(NodeClassEscape, 's'), Rep(1, U)}), "a \t\x0B", {{1, 2}});
    Expect(Program({N(NodeClassEscape, 'W')}), "a_\xE2\x82\xAC", {{2, 3}});
    Expect(Program({N(NodeClassEscape, 'q')}), "q", {});
}

TEST(MatchNodes, ClassesAndProperties) {
    // [^a-z\d] inverted: matches "Q" but not "q" or "5".
    Program neg({N(NodeClass, -1, 2), N(NodeRange, 'a', 'z'), N(NodeClassEscape, 'd')});
    Expect(neg, "q5Q", {{2, 1}});
    // Member inversion and a quantified class.
    Program cls(
        {N(NodeClass, 0, 2), N(NodeChar, 'x'), N(NodeRange, '0', '9', uint32_t(-1)), Rep(2, U)});
    Expect(cls, "12x!", {{2, 2}});
    // Caseless byte ranges take the other-case letter.
    Expect(Program({N(NodeClass, 0, 1), N(NodeRange, 'a', 'c'), Rep(1, U)}, 1, OptIgnoreCase),
           "xAbC", {{1, 3}});
    // A code-point range member tests multi-byte characters by value.
    Expect(Program({N(NodeClass, 0, 1), N(NodeRange, 0xE0, 0xFF)}), "e\xC3\xA9", {{1, 2}});
    // A member from 0x80 up is a code point: "[é]" matches the two-byte "é".
    Expect(Program({N(NodeClass, 0, 1), N(NodeChar, 0xE9)}), "e\xC3\xA9", {{1, 2}});
    // \p{Lu}+ over mixed text; U+0378 is unassigned: Cn passes, Lu with b = -1 passes.
    Expect(Program({N(NodeProperty, 0x82), Rep(1, U)}), "ab\xC3\x89Zc", {{2, 3}});
    Expect(Program({N(NodeProperty, 0x2010)}), "a\xCD\xB8", {{1, 2}});
    Expect(Program({N(NodeProperty, 0x82, -1)}), "A\xCD\xB8", {{1, 2}});
    Expect(Program({N(NodeProperty, 0x2010)}), "\xE4\xB8\x80", {});  // U+4E00 is Lo
    Expect(Program({N(NodeProperty, 0x90)}), "\xE4\xB8\x80", {{0, 3}});
    // Kelvin sign folds to "k"; U+E01F0 only matches itself.
    Expect(Program({N(NodeWideChar, 0x212A)}, 1, OptIgnoreCase), "xk", {{1, 1}});
    Expect(Program({N(NodeWideChar, 0xE01F0)}, 1, OptIgnoreCase), "\xF3\xA0\x87\xB0", {{0, 4}});
    Expect(Program({N(NodeCodeRange, 0x400, 0x4FF)}), "a\xD0\x96", {{1, 2}});
    Expect(Program({N(NodeCodeRange, 0x400, 0x4FF, 1)}),
           "\xD0\x96"
           "a",
           {{2, 1}});
    // Class runs go on through a multi-byte character the class takes, stop at their
    // maximum, and pass a caseless member that folds (Kelvin sign) to the full test.
    Program notSemi({N(NodeClass, -1, 1), N(NodeChar, ';'), Rep(1, U)});
    Expect(notSemi,
           "ab\xC3\xA9"
           "c;d",
           {{0, 5}});
    Expect(Program({N(NodeClass, -1, 1), N(NodeChar, ';'), Rep(2, 3)}), "abcde", {{0, 3}});
    Expect(Program({N(NodeClass, 0, 2), N(NodeRange, 'a', 'c'), N(NodeWideChar, 0x212A), Rep(1, U)},
                   1, OptIgnoreCase),
           "xaKbk!", {{1, 4}});
    static const uint32_t pairs[] = {0x41, 0x42, 0x100, 0x17F};
    Expect(Program({N(NodeRangeSet, 1, 0, 2, reinterpret_cast<const uint8_t*>(pairs)), Rep(1, U)}),
           "xAB\xC4\x80z", {{1, 4}});
}

TEST(MatchNodes, Utf8Step) {
    // A six-byte shortest-form sequence is one character; the overlong 0xC0 0xAF is two.
    Expect(Program({N(NodeClassEscape, '.'), Ch('x')}), "\xFC\x84\x80\x80\x80\x80x", {{0, 7}});
    Expect(Program({N(NodeClassEscape, '.'), Ch('\xAF')}), "\xC0\xAF", {{0, 2}});
    // A sequence cut off by the end of the subject is a single byte.
    Expect(Program({N(NodeClassEscape, '.'), Rep(1, U)}), "\xE2\x82", {{0, 2}});
}

TEST(MatchNodes, Grapheme) {
    // e + U+0301 + U+0302 is one unit; a lone mark or an invalid byte is not a base.
    Expect(Program({N(NodeGrapheme), Ch('x')}), "e\xCC\x81\xCC\x82x", {{0, 6}});
    Expect(Program({N(NodeGrapheme)}),
           "\xCC\x81"
           "a",
           {{2, 1}});
    Expect(Program({N(NodeGrapheme)}), "\xFF", {});
    // Stepping back gives back a whole base-plus-marks unit, never a lone mark.
    Expect(Program({N(NodeGrapheme), Rep(0, U), Ch('\xCC'), Ch('\x81')}), "ae\xCC\x81", {{2, 2}});
    Expect(Program({N(NodeGrapheme), Rep(0, U), Ch('e')}),
           "ae\xCC\x81"
           "e",
           {{0, 5}});
}

TEST(MatchNodes, Assertions) {
    Expect(Program({N(NodeAssert, '^'), Ch('x')}), "ax\nx", {});
    Expect(Program({N(NodeAssert, '^'), Ch('x')}, 1, OptMultiline), "ax\nx", {{3, 1}});
    // ^ under m does not pass at the very end after a final newline.
    Expect(Program({Ch('\n'), N(NodeAssert, '^')}, 1, OptMultiline), "a\n", {});
    Expect(Program({Ch('a'), N(NodeAssert, '$')}), "a\na\n", {{2, 1}});
    Expect(Program({Ch('a'), N(NodeAssert, '$')}, 1, OptMultiline), "a\na\n", {{0, 1}});
    Expect(Program({Ch('a'), N(NodeAssert, 'Z')}), "a\n", {{0, 1}});
    Expect(Program({Ch('a'), N(NodeAssert, 'z')}), "a\n", {});
    Expect(Program({N(NodeAssert, 'A'), Ch('a')}, 1, OptMultiline), "ba\na", {});
    Expect(Program({N(NodeAssert, 'b'), Ch('a')}), "a", {{0, 1}});
    Expect(Program({Ch('a'), N(NodeAssert, 'b')}), "a", {{0, 1}});
    Expect(Program({N(NodeAssert, 'B'), Ch('a')}), "ba a", {{1, 1}});
    Expect(Program({N(NodeAssert, kImplicitAnchor), Ch('b')}), "ab\nb", {{3, 1}});
    Expect(Program({N(NodeAssert, '?'), Ch('a')}), "a", {});
    // "\b?" tests nothing; "\b+" is "\b".
    Expect(Program({Ch('a'), N(NodeAssert, 'b'), Rep(0, 1), Ch('b')}), "ab", {{0, 2}});
    Expect(Program({Ch('a'), N(NodeAssert, 'b'), Rep(1, U), Ch('b')}), "ab", {});
    // An optional leading anchor finds "x" anywhere.
    Expect(Program({N(NodeAssert, '^'), Rep(0, 1), Ch('x')}), "ax", {{1, 1}});
}

TEST(MatchNodes, BackReferences) {
    // (a|b)\1 caseless, and a back-reference to a group that took no part.
    Program pr({N(NodeCapture, 1, 3, 1), Ch('a'), N(NodeAlt, 1, OptIgnoreCase), Ch('b'),
                N(NodeGroupEnd, 1, OptIgnoreCase), N(NodeBackref, 1)},
               2, OptIgnoreCase);
    Expect(pr, "abB", {{1, 2}, {1, 1}});
    Program unset({N(NodeCapture, 1, 1, 1), Ch('x'), N(NodeGroupEnd, 1), Rep(0, 1), Ch('a'),
                   N(NodeBackref, 1)},
                  2);
    Expect(unset, "aa", {});
    // An empty capture: its back-reference never matches at the very end of the subject.
    Program empty(
        {N(NodeCapture, 1, 2, 1), Ch('x'), Rep(0, 1), N(NodeGroupEnd, 1), N(NodeBackref, 1)}, 2);
    Expect(empty, "", {});
    Expect(empty, "b", {{0, 0}, {0, 0}});
    Program none(
        {N(NodeCapture, 1, 1, 1), Ch('x'), N(NodeGroupEnd, 1), Rep(0, 1), N(NodeBackref, 1)}, 2);
    Expect(none, "b", {});
    // Repeated back-reference units are the whole captured text.
    Program rep({N(NodeCapture, 1, 1, 1), Str("ab"), N(NodeGroupEnd, 1), N(NodeBackref, 1),
                 Rep(0, U), Ch('a')},
                2);
    Expect(rep, "abababa", {{0, 7}, {0, 2}});
    Expect(Program({N(NodeCapture, 1, 1, 1), Ch('x'), N(NodeGroupEnd, 1), Rep(0, 1),
                    N(NodeBackref, 1), Rep(0, U), Ch('b')},
                   2),
           "b", {{0, 1}, {-1, -1}});
}

TEST(MatchNodes, EntryRules) {
    // A quantifier or range node met as the next node fails; so does an unknown kind.
    Expect(Program({Rep(0, 1)}), "a", {});
    Expect(Program({N(NodeRange, 'a', 'z')}), "a", {});
    Expect(Program({N(0x1000001b)}), "a", {});
    // Inline option change, and a later start begins with the pattern's options again.
    Expect(Program({Ch('a'), N(NodeSetOptions, OptIgnoreCase), Ch('b')}), "ac Ab", {});
    Expect(Program({Ch('a'), N(NodeSetOptions, OptIgnoreCase), Ch('b')}), "xaB", {{1, 2}});
}

TEST(MatchNodes, DepthBudget) {
    // Budget 0: every call fails, even at the end of the range; reported as -188.
    Program p({Ch('a')});
    p.p->header.matchLimit = 0;
    Expect(p, "a", {}, StatusMatchLimit);
    Program empty({});
    empty.p->header.matchLimit = 0;
    Expect(empty, "", {}, StatusMatchLimit);
    // Budget 1: one consuming node needs two levels.
    p.p->header.matchLimit = 1;
    Expect(p, "a", {}, StatusMatchLimit);
    p.p->header.matchLimit = 2;
    Expect(p, "a", {{0, 1}});
    // A long literal program nests one level per node.
    Program three({Ch('a'), Ch('b'), Ch('c')});
    three.p->header.matchLimit = 3;
    Expect(three, "abc", {}, StatusMatchLimit);
    three.p->header.matchLimit = 4;
    Expect(three, "abc", {{0, 3}});
}

}  // namespace
