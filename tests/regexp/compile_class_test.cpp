// Bracket classes (members, ranges, escapes, "\Q...\E", POSIX items plain and negated,
// one-member collapsing) and the property escapes (categories, Any, blocks, scripts).
#include <gtest/gtest.h>

#include "compile_test_util.h"
#include "regexp/unicode_tables.h"

namespace {

// One row of a compile test: a pattern compiled without options and the text ProgramOf must return
// for it. The text covers both outcomes, a listing of nodes or, for a pattern that does not
// compile, the word "status" and the numeric code, so failing rows can sit in the same table as
// succeeding ones.
struct ProgramCase {
    const char* pattern;
    // The number after Class is how many members follow, "^" negates the whole class and "!"
    // negates only the item before it. "[[:^digit:]x]" gives Class(2) Range(0-9)! Char(x), so the
    // range is inverted and x is not.
    const char* program;
};

// A hyphen forms a range only between two single characters. In "[a-c-e]" the range a-c is already
// complete, so the second hyphen is a member; in "[\d-z]" and "[a-\d]" one side is a set, so three
// separate members result. A plain class with a single Char or Esc member collapses to that bare
// node, as "[a]" does to Char(a), while "[^a]" and "[a-z]" keep their Class node.
const ProgramCase kClasses[] = {
    {"[]a]", "Class(2) Char(]) Char(a)"},
    {"[^]a]", "Class^(2) Char(]) Char(a)"},
    {"[a-]", "Class(2) Char(a) Char(0x2d)"},
    {"[-a]", "Class(2) Char(0x2d) Char(a)"},
    {"[^-a]", "Class^(2) Char(0x2d) Char(a)"},
    {"[a-c-e]", "Class(3) Range(a-c) Char(0x2d) Char(e)"},
    {"[%--]", "Class(1) Range(%-0x2d)"},
    {"[\\d-z]", "Class(3) Esc(d) Char(0x2d) Char(z)"},
    {"[a-\\d]", "Class(3) Char(a) Char(0x2d) Esc(d)"},
    {"[a-\\p{Lu}]", "Class(3) Char(a) Char(0x2d) Prop(0x82)"},
    {"[a-[:digit:]]", "Class(3) Char(a) Char(0x2d) Range(0-9)"},
    {"[[:blank:]-z]", "Class(4) Char(0x20) Char(0x9) Char(0x2d) Char(z)"},
    {"[[:space:]-]", "Class(3) Range(0x9-0xd) Char(0x20) Char(0x2d)"},
    // Members written in UTF-8 stand for their code points.
    {"[\xc3\x9f]", "Class(1) Wide(0xdf)"},
    {"[\xe2\x82\xac]", "Class(1) Wide(0x20ac)"},
    {"[\\x{20AC}]", "Class(1) Wide(0x20ac)"},
    {"[\\x{41}]", "Class(1) Wide(0x41)"},
    {"[\xc3\xa9-\xc3\xbc]", "Class(1) Range(0xe9-0xfc)"},
    {"[\xc3\xa9\xff]", "Class(2) Wide(0xe9) Char(0xff)"},
    {"[\xc0\xaf]", "Class(2) Char(0xc0) Char(0xaf)"},  // overlong: two bytes
    {"[\xf8\x88\x80\x80\x80]", "Class(1) Wide(0x200000)"},
    {"[\\b\\]\\x41\\101\\cA]", "Class(5) Char(0x8) Char(]) Char(A) Char(A) Char(0x1)"},
    {"[\\8]", "Class(2) Char(0x0) Char(8)"},
    {"[\\777]", "Class(1) Wide(0x1ff)"},
    {"[\\x]", "Char(0x0)"},
    {"[\\k\\E-]", "Class(2) Char(k) Char(0x2d)"},
    // "\Q...\E" inside a class.
    {"[\\Qa-\\E]", "Class(2) Char(a) Char(0x2d)"},
    {"[a-\\Qz\\E]", "Class(1) Range(a-z)"},
    {"[z-\\Qab\\E]", "Class(2) Range(z-a) Char(b)"},
    {"[a-\\Q\\E]", "Class(2) Char(a) Char(0x2d)"},
    {"[a-\\E]", "Class(2) Char(a) Char(0x2d)"},
    {"[\\0-\\0a]", "Class(2) Range(0x0-0x0) Char(a)"},
    // POSIX items.
    {"[[:digit:]]", "Class(1) Range(0-9)"},
    {"[[:^digit:]x]", "Class(2) Range(0-9)! Char(x)"},
    {"[[.alpha.][=blank=]]", "Class(4) Range(a-z) Range(A-Z) Char(0x20) Char(0x9)"},
    {"[[:word:]]", "Esc(w)"},
    {"[[:^word:]]", "Esc(W)"},
    {"[^[:^word:]]", "Class^(1) Esc(W)"},
    {"[[:^upper:]]", "Class(1) Range(A-Z)!"},
    {"[[:^alpha:]]", "Class(3) Range(0x0-@) Range([-`) Range({-0x7fffffff)"},
    {"[[:^blank:]]", "Class(3) Range(0x0-0x8) Range(0xa-0x1f) Range(!-0x7fffffff)"},
    {"[[.^space.]]", "Class(3) Range(0x0-0x8) Range(0xe-0x1f) Range(!-0x7fffffff)"},
    {"[[=^xdigit=]]", "Class(4) Range(0x0-/) Range(:-@) Range(G-`) Range(g-0x7fffffff)"},
    {"[[:^punct:]]",
     "Class(5) Range(0x0-0x1f) Range(0-9) Range(A-Z) Range(a-z) Range(0x100-0x7fffffff)"},
    {"[[:^alnum:]]", "Class(4) Range(0x0-/) Range(:-@) Range([-`) Range({-0x7fffffff)"},
    {"[[:a]", "Class(3) Char([) Char(:) Char(a)"},
    {"[[:a]:]]", "status -184"},
    // One-member classes.
    {"[a]", "Char(a)"},
    {"[^a]", "Class^(1) Char(a)"},
    {"[.]", "Char(.)"},
    {"[\\d]", "Esc(d)"},
    {"[\\^]", "status -186"},
    {"[^^]", "Class^(1) Char(^)"},
    {"[a-z]", "Class(1) Range(a-z)"},
    {"[(]", "Char(0x28)"},
    {"[\\c]()]", "Class(3) Char(0x1d) Char(0x28) Char(0x29)"},
};

// The rows are checked with EXPECT, so one wrong row does not hide those after it, and
// SCOPED_TRACE adds the pattern to each failure message.
TEST(CompileClass, Table) {
    for (const ProgramCase& c : kClasses) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(ProgramOf(c.pattern), c.program);
    }
}

TEST(CompileClass, PrescanAgreesWithTheClassParserOnControlEscapes) {
    // "\c]" is one member, so the class ends at the last "]" and "()" is no group.
    TestPattern c = CompileText("[\\c]()]");
    ASSERT_EQ(c.status, StatusOk);
    // captureCount includes the whole match, so 1 means that no group was counted. A pre-scan that
    // ended the class at the first "]" would count "()" and give 2.
    EXPECT_EQ(c.header().captureCount, 1);
    TestPattern d = CompileText("[\\c][])]");
    // Here the class holds the control escape and "[", and closes at offset 5. That leaves the ")"
    // at offset 6 with no group to close.
    EXPECT_EQ(d.status, StatusBadSyntax);
    EXPECT_EQ(d.errOffset, 6);
}

// A block name may be cut short, and then one matching block is chosen: "InCJKUnified" selects
// 0x3400-0x4dbf, the Extension A block. A complete name takes precedence over a longer one that it
// begins: "InCJKUnifiedIdeographs" selects 0x4e00-0x9fff. A "^" in the braces negates after "\p"
// but is an error after "\P".
const ProgramCase kProperties[] = {
    {"\\p{Lu}", "Prop(0x82)"},
    {"\\P{Lu}", "Prop(0x82)!"},
    {"\\p{^Lu}", "Prop(0x82)!"},
    {"\\pL", "Prop(0x80)"},
    {"\\PZ", "Prop(0x200)!"},
    {"\\p{L&}", "Prop(0x87)"},
    {"\\p{Co}", "Prop(0x2004)"},
    {"\\p{Cn}\\p{Pc}\\p{So}", "Prop(0x2010) Prop(0x1020) Prop(0x408)"},
    {"\\p{Any}", "CodeRange(0x0-0x10ffff)"},
    {"\\P{Any}", "CodeRange(0x0-0x10ffff)!"},
    {"\\p{InBasicLatin}", "CodeRange(0x0-0x7f)"},
    {"\\p{InBasic}", "CodeRange(0x0-0x7f)"},
    {"\\p{I}", "CodeRange(0x0-0x7f)"},
    {"\\p{InGreekandCoptic}", "CodeRange(0x370-0x3ff)"},
    {"\\p{InCJKUnifiedIdeographs}", "CodeRange(0x4e00-0x9fff)"},
    {"\\p{InCJKUnifiedIdeographsExtensionA}", "CodeRange(0x3400-0x4dbf)"},
    {"\\p{InCJKUnified}", "CodeRange(0x3400-0x4dbf)"},
    {"\\p{InCJKCompatibility}", "CodeRange(0x3300-0x33ff)"},
    {"\\p{InCJK}", "CodeRange(0x2e80-0x2eff)"},
    {"\\p{InSupplementaryPrivateUseAreaB}", "CodeRange(0x100000-0x10ffff)"},
    {"\\P{^InBasicLatin}", "status -183"},
    {"\\p{^InBasicLatin}", "CodeRange(0x0-0x7f)!"},
    {"\\p{Latin}", "RangeSet(42:0x41-0x5a)"},
    {"\\P{Latin}", "RangeSet(42:0x41-0x5a)!"},
    {"[x\\p{Greek}]", "Class(2) Char(x) RangeSet(51:0x370-0x373)"},
    {"\\p{Common}", "RangeSet(530:0x0-0x1f)"},
    {"\\p{Inherited}", "RangeSet(22:0x300-0x36f)"},
    {"\\p{Han}+", "RangeSet(15:0x2e80-0x2e99) Rep(1,inf)"},
    {"[\\p{Lu}]", "Class(1) Prop(0x82)"},
};

TEST(CompileProperty, Table) {
    for (const ProgramCase& c : kProperties) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(ProgramOf(c.pattern), c.program);
    }
}

TEST(CompileProperty, ScriptNodePointsAtTheLibraryTable) {
    for (int32_t k = 0; k < kScriptCount; ++k) {
        std::string name = kScripts[k].name;
        SCOPED_TRACE(name);
        TestPattern c = CompileText("\\P{" + name + "}");
        // The ASSERTs stop the test before node(0) is read from a failed compile or an empty
        // program.
        ASSERT_EQ(c.status, StatusOk);
        ASSERT_EQ(c.header().nodeCount, 1);
        const Node& n = c.node(0);
        // Names that are also category or block names never reach the script table.
        EXPECT_EQ(n.kind, NodeRangeSet);
        EXPECT_EQ(n.a, 1);
        EXPECT_EQ(n.b, -1);
        // The node's c carries the number of range pairs, which has to agree with the table entry
        // whose ranges the node refers to.
        EXPECT_EQ(n.c, uint32_t(kScripts[k].pairCount));
        EXPECT_EQ(NodeRanges(n), kScripts[k].ranges);
    }
}

// Guards the precedence of complete names over shortened ones for each table entry: a lookup that
// stopped at the first name beginning with the given text could return a longer-named neighbour.
// The names in kBlocks go into the braces unchanged.
TEST(CompileProperty, EveryWholeBlockNameSelectsItsBlock) {
    for (int32_t k = 0; k < kBlockCount; ++k) {
        SCOPED_TRACE(kBlocks[k].name);
        TestPattern c = CompileText(std::string("\\p{") + kBlocks[k].name + "}");
        ASSERT_EQ(c.status, StatusOk);
        const Node& n = c.node(0);
        EXPECT_EQ(n.kind, NodeCodeRange);
        // For a code range, a and b hold the first and last code point, both inclusive. They are
        // cast for an unsigned comparison with the table, since the same fields can be negative in
        // other nodes, such as b being -1 in a script node.
        EXPECT_EQ(uint32_t(n.a), kBlocks[k].first);
        EXPECT_EQ(uint32_t(n.b), kBlocks[k].last);
        EXPECT_EQ(n.c, 0u);
    }
}

}  // namespace
