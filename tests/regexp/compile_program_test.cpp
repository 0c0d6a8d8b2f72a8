// Node programs of the compiler: literal runs and their splitting, quantifiers and their
// merging, groups and flattening, alternation, escapes, inline options, conditionals and
// look-around, the literal pool; compared as text (regexp/node_dump.h).
#include <gtest/gtest.h>

#include "compile_test_util.h"

namespace {

struct ProgramCase {
    const char* pattern;
    const char* options;
    // Openers print a group id, the number of nodes before their End and, where there is one, an
    // extra: the capture number for Cap, the option word for Opt, the byte width for a
    // look-behind. In "(a|bc)*d", Cap(1,3,1) spans Char, Alt and Str. Atomic and look-around ids
    // are negative but share one sequence with the others, so "(?(?=a)b|c)" holds Cond 1 and LA
    // -2. The second number of End is the option word in force after the group, hence End(1,8,0)
    // under x. A pattern expected to fail has "status" and its code here instead.
    const char* program;
};

// A quantifier takes only the last byte of a run, so "abc*" becomes Str(ab) and a repeated
// Char(c). Neighbouring equal dots or class escapes add their bounds: "\d\d+" needs 1+1, giving
// Rep(2,inf). A quantified look-around is dropped when the minimum is 0 and otherwise kept once,
// without a Rep. Look-behind widths are summed through repeats: "a{3}\d" is 3+1, so 4. The c=N on
// a literal is its recorded option word, with s as 1, i as 4 and x as 8.
const ProgramCase kPrograms[] = {
    {"", nullptr, ""},
    {"a", nullptr, "Char(a)"},
    {"abc", nullptr, "Str(abc)"},
    {"abc*", nullptr, "Str(ab) Char(c) Rep(0,inf)"},
    {"ab{2}", nullptr, "Char(a) Char(b) Rep(2,2)"},
    {"abcd+?", nullptr, "Str(abc) Char(d) Lazy(1,inf)"},
    {"(a|b)", nullptr, "Cap(1,3,1) Char(a) Alt(1,0) Char(b) End(1,0,0)"},
    {"a|b", nullptr, "Char(a) Alt(0,0) Char(b)"},
    {"(a|bc)*d", nullptr, "Cap(1,3,1) Char(a) Alt(1,0) Str(bc) End(1,0,0) Rep(0,inf) Char(d)"},
    {"[ab]*", nullptr, "Class(2) Char(a) Char(b) Rep(0,inf)"},
    {"(?>x|y)", nullptr, "Atomic(-1,3) Char(x) Alt(-1,0) Char(y) End(-1,0,0)"},
    {"(?=x|y)", nullptr, "LA(-1,3) Char(x) Alt(-1,0) Char(y) End(-1,0,0)"},
    {"(?!x)(?<!y)", nullptr, "NLA(-1,1) Char(x) End(-1,0,0) NLB(-2,1,1) Char(y) End(-2,0,0)"},
    // A quantifier after white space or "\Q...\E" still repeats only the last byte.
    {"ab {2}", "x", "Char(a,c=8) Char(b,c=8) Rep(2,2)"},
    {"abc *", "x", "Str(ab,c=8) Char(c) Rep(0,inf)"},
    {"\\Qab\\E*", nullptr, "Char(a) Char(b) Rep(0,inf)"},
    {"a{}", nullptr, "Char(a) Rep(0,0)"},
    {"a{,3}", nullptr, "Char(a) Rep(0,3)"},
    {"a{,}", nullptr, "Char(a) Rep(0,inf)"},
    {"a{3,}", nullptr, "Char(a) Rep(3,inf)"},
    {"a{3", nullptr, "Str(a{3)"},
    {"a{x}{", nullptr, "Str(a{x}{)"},
    {"a{65535}", nullptr, "Char(a) Rep(65535,65535)"},
    // Run merging of "." and the class escapes.
    {"...", nullptr, "Esc(.) Rep(3,3)"},
    {"..*", nullptr, "Esc(.) Rep(1,inf)"},
    {"a.*.", nullptr, "Char(a) Esc(.) Rep(1,inf)"},
    {"a..?", nullptr, "Char(a) Esc(.) Rep(1,2)"},
    {"a.*?.", nullptr, "Char(a) Esc(.) Lazy(1,inf)"},
    {"a..??", nullptr, "Char(a) Esc(.) Rep(1,2)"},
    {"\\d\\d\\d", nullptr, "Esc(d) Rep(3,3)"},
    {". . *", "x", "Esc(.) Rep(1,inf)"},
    {". . #c\n .", "x", "Esc(.) Rep(3,3)"},
    {"(?:ab) *", "x", "Group(1,1) Str(ab) End(1,8,0) Rep(0,inf)"},
    {"(?:ab) x", "x", "Str(ab) Char(x,c=8)"},
    {"\\d\\d+", nullptr, "Esc(d) Rep(2,inf)"},
    {"\\w+\\w", nullptr, "Esc(w) Rep(2,inf)"},
    {"\\s\\S", nullptr, "Esc(s) Esc(S)"},
    {"[^\\d]\\d", nullptr, "Class^(1) Esc(d) Esc(d)"},
    {"[x\\d]\\d", nullptr, "Class(2) Char(x) Esc(d) Esc(d)"},
    {"[x\\d]*\\d", nullptr, "Class(2) Char(x) Esc(d) Rep(0,inf) Esc(d)"},
    {"[\\d]\\d", nullptr, "Esc(d) Rep(2,2)"},
    // Groups and flattening.
    {"(?:a)*", nullptr, "Char(a) Rep(0,inf)"},
    {"(?:ab)", nullptr, "Str(ab)"},
    {"(?:ab)*", nullptr, "Group(1,1) Str(ab) End(1,0,0) Rep(0,inf)"},
    {"(?:)", nullptr, "Group(1,0) End(1,0,0)"},
    {"(?:a*)", nullptr, "Group(1,2) Char(a) Rep(0,inf) End(1,0,1)"},
    {"(?:a*)*", nullptr, "Group(1,2) Char(a) Rep(0,inf) End(1,0,-1) Rep(0,inf)"},
    {"(a*)+", nullptr, "Cap(1,2,1) Char(a) Rep(0,inf) End(1,0,-1) Rep(1,inf)"},
    {"(?:a|b)", nullptr, "Group(1,3) Char(a) Alt(1,0) Char(b) End(1,0,0)"},
    {"(?:ab)(c)", nullptr, "Str(ab) Cap(1,1,1) Char(c) End(1,0,0)"},
    {"((a)(?:b))", nullptr, "Cap(1,4,1) Cap(2,1,2) Char(a) End(2,0,0) Char(b) End(1,0,0)"},
    {"(?:(?-x)a b)c d", "x", "Str(a b) Char(c,c=8) Char(d,c=8)"},
    // Escapes.
    {"(a)\\1", nullptr, "Cap(1,1,1) Char(a) End(1,0,0) Ref(1)"},
    {"(a)\\12", nullptr, "Cap(1,1,1) Char(a) End(1,0,0) Char(0xa)"},
    {"\\18", nullptr, "Char(0x1) Char(8)"},
    {"\\81", nullptr, "Char(0x0) Str(81)"},
    {"\\0\\012\\0123", nullptr, "Char(0x0) Char(0xa) Char(0xa) Char(3)"},
    {"\\x41\\x{41}\\x\\xg", nullptr, "Char(A) Wide(0x41) Char(0x0) Char(0x0) Char(g)"},
    {"\\x{20AC}\\x{}", nullptr, "Wide(0x20ac) Wide(0x0)"},
    {"\\cA\\ca\\c?\\c\\", nullptr, "Char(0x1) Char(0x1) Char(0x7f) Char(0x1c)"},
    {"\\a\\e\\f\\n\\r\\t\\v", nullptr,
     "Char(0x7) Char(0x1b) Char(0xc) Char(0xa) Char(0xd) Char(0x9) Char(0xb)"},
    {"\\A\\B\\G\\Z\\b\\z^$", nullptr,
     "Assert(A) Assert(B) Assert(G) Assert(Z) Assert(b) Assert(z) Assert(^) Assert($)"},
    {"\\C\\X", nullptr, "AnyByte Grapheme"},
    {"\\.\\*\\\\\\k\\h", nullptr, "Char(.) Char(*) Char(\\) Char(k) Char(h)"},
    {"ab\\.", nullptr, "Str(ab) Char(.)"},
    {"\\Q(a)*\\E", nullptr, "Str((a)*)"},
    {"\\Qx", nullptr, "Char(x)"},
    {"\\Q\\E", nullptr, ""},
    {"a\\Eb", nullptr, "Char(a) Char(b)"},
    {".*\\n", nullptr, "Assert(0x80) Esc(.) Rep(0,inf) Char(0xa)"},
    {"[a]\\n", nullptr, "Char(a) Char(0xa)"},
    // Inline options.
    {"(?i)abc", nullptr, "Set(4) Str(abc,c=4)"},
    {"(?x)a b", nullptr, "Char(a,c=8) Char(b,c=8)"},
    {"(?-x)a b", "x", "Str(a b)"},
    {"(?i-sm)a", "sm", "Set(4) Char(a,c=4)"},
    {"(?s:a.)b", nullptr, "Opt(1,2,1) Char(a) Esc(.) End(1,0,0) Char(b)"},
    {"a(?i:b)c", "s", "Char(a,c=1) Opt(1,1,5) Char(b) End(1,1,0) Char(c,c=1)"},
    {"(?:(?i)a)b", nullptr, "Group(1,2) Set(4) Char(a) End(1,0,0) Char(b)"},
    {"(?#c)a(?)b", nullptr, "Char(a) Char(b)"},
    {"#x\n", nullptr, "Str(#x\\x0a)"},
    {"a#c\nb # d", "x", "Char(a,c=8) Char(b,c=8)"},
    {"a|(?i)b|c", nullptr, "Char(a) Alt(0,0) Set(4) Char(b) Alt(0,4) Char(c)"},
    // Conditionals and look-around.
    {"(?(1)a|b)", nullptr, "Cond(1,4) Ref(1) Char(a) Alt(1,0) Char(b) End(1,0,0)"},
    {"(?(12)a)", nullptr, "Cond(1,2) Ref(12) Char(a) End(1,0,0)"},
    {"(?(?=a)b|c)", nullptr,
     "Cond(1,6) LA(-2,1) Char(a) End(-2,0,0) Char(b) Alt(1,0) Char(c) End(1,0,0)"},
    {"(?<=ab|cd)x", nullptr, "LB(-1,3,2) Str(ab) Alt(-1,0) Str(cd) End(-1,0,0) Char(x)"},
    {"(?<=a{3}\\d)", nullptr, "LB(-1,3,4) Char(a) Rep(3,3) Esc(d) End(-1,0,0)"},
    {"(?<=(?:ab)+)", nullptr, "status -186"},
    {"(?<=(ab|cd){2})", nullptr,
     "LB(-1,6,4) Cap(2,3,1) Str(ab) Alt(2,0) Str(cd) End(2,0,0) Rep(2,2) End(-1,0,0)"},
    {"(?<=a\\b{2}c)", nullptr, "LB(-1,4,2) Char(a) Assert(b) Rep(2,2) Char(c) End(-1,0,0)"},
    {"(?<=x{0}y)", nullptr, "LB(-1,3,1) Char(x) Rep(0,0) Char(y) End(-1,0,0)"},
    {"(?<=(?i:ab|cd)e)", nullptr,
     "LB(-1,6,3) Opt(2,3,4) Str(ab) Alt(2,4) Str(cd) End(2,0,0) Char(e) End(-1,0,0)"},
    {"(?<=(?=abc)x)", nullptr, "LB(-1,4,1) LA(-2,1) Str(abc) End(-2,0,0) Char(x) End(-1,0,0)"},
    {"(?=a)*b", nullptr, "Char(b)"},
    {"(?=a)+b", nullptr, "LA(-1,1) Char(a) End(-1,0,0) Char(b)"},
    {"(?=a)?", nullptr, ""},
    {"x(?!a){2,3}?y", nullptr, "Char(x) NLA(-1,1) Char(a) End(-1,0,0) Char(y)"},
};

TEST(CompileProgram, Table) {
    for (const ProgramCase& c : kPrograms) {
        SCOPED_TRACE(c.pattern);
        // ProgramOf also checks the structure and puts "malformed: " in front of the text when
        // that fails, so a row can fail although its nodes print as expected. EXPECT lets the
        // remaining rows run.
        EXPECT_EQ(ProgramOf(c.pattern, c.options), c.program);
    }
}

TEST(CompileProgram, SevenNodeExampleInDetail) {
    TestPattern c = CompileText("(a|bc)*d");
    ASSERT_EQ(c.status, StatusOk);
    const PatternHeader& h = c.header();
    EXPECT_EQ(h.tag, kPatternTag);
    EXPECT_EQ(h.options, 0u);
    EXPECT_EQ(h.nodeCount, 7);
    // One more than the groups written: slot 0 is the whole match.
    EXPECT_EQ(h.captureCount, 2);
    EXPECT_EQ(h.matchLimit, 10000);
    EXPECT_EQ(h.format, FormatUtf8);
    // Index of Char(d), the one literal outside the optional group. The group opens the pattern,
    // so there is no leading-literal hint beside it.
    EXPECT_EQ(h.tailLiteral, 6);
    EXPECT_EQ(h.searchHint, 0);
    EXPECT_EQ(c.node(0).kind, NodeCapture);
    EXPECT_EQ(c.node(5).kind, NodeRepeat);
    // The stored upper bound of an open-ended repeat, which the dump prints as "inf".
    EXPECT_EQ(c.node(5).b, 0x3FFFFFFF);
    EXPECT_EQ(c.node(6).kind, NodeChar);
    // The recorded option word, zero here because no options were given; the dump then leaves out
    // the c= part.
    EXPECT_EQ(c.node(6).c, 0u);
}

TEST(CompileProgram, LiteralPoolHoldsStringsInNodeOrder) {
    TestPattern c = CompileText("ab(cde)fg*");
    ASSERT_EQ(c.status, StatusOk);
    // The pool address below depends on this exact program of seven nodes, so a different one must
    // stop the test here. A changed pattern needs a new count there.
    ASSERT_EQ(c.Dump(), "Str(ab) Cap(1,1,1) Str(cde) End(1,0,0) Char(f) Char(g) Rep(0,inf)");
    const uint8_t* pool = reinterpret_cast<const uint8_t*>(c.obj()->nodes + 7);
    // Strings lie back to back without separator or terminator. The single bytes f and g are held
    // in their Char nodes and do not enter the pool.
    EXPECT_EQ(memcmp(pool, "abcde", 5), 0);
    EXPECT_EQ(c.node(0).text, pool);
    // Text fields are real addresses inside this block, not offsets: "cde" starts 2 bytes in,
    // right after "ab". A plain byte copy of the block would still point into the old one.
    EXPECT_EQ(c.node(2).text, pool + 2);
}

// The same digits mean different things by group count: with one group "\12" is octal 012 (10), as
// in the table above, while here twelve groups make it a reference.
TEST(CompileProgram, BackReferenceOrOctalByGroupCount) {
    std::string twelve;
    for (int i = 0; i < 12; ++i) twelve += "(a)";
    TestPattern c = CompileText(twelve + "\\12\\13");
    ASSERT_EQ(c.status, StatusOk);
    // Each "(a)" takes three nodes (Cap, Char, End), so the two escapes are nodes 36 and 37 of 38;
    // counting from the end avoids fixing these numbers.
    int32_t n = c.header().nodeCount;
    // \12 names group 12; \13 is not a group, so octal 013 (11).
    EXPECT_EQ(c.node(n - 2).kind, NodeBackref);
    EXPECT_EQ(c.node(n - 2).a, 12);
    EXPECT_EQ(c.node(n - 1).kind, NodeChar);
    EXPECT_EQ(c.node(n - 1).a, 11);
}

TEST(CompileProgram, InlineOptionsDoNotChangeTheHeaderWord) {
    TestPattern c = CompileText("(?i)a", "gs");
    ASSERT_EQ(c.status, StatusOk);
    EXPECT_EQ(c.header().options, uint32_t(OptGlobal | OptDotAll));
    // Set holds the whole new option word, not just the added bit: 16 for g, 4 for i and 1 for s
    // make 21. The header above keeps 17, the word from the option string.
    EXPECT_EQ(c.Dump(), "Set(21) Char(a,c=21)");
    TestPattern all = CompileText("a", "gimsxgi");
    ASSERT_EQ(all.status, StatusOk);
    // Repeated letters are accepted and set the same bit again. The five different letters fill
    // all five low bits: 1+2+4+8+16 is 0x1F.
    EXPECT_EQ(all.header().options, 0x1Fu);
}

}  // namespace
