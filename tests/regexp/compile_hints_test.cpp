// The search hints the compiler leaves: the implicit line-start anchor, the tail literal
// with its recorded option word, and the leading-literal / literal-alternation hint.
#include <gtest/gtest.h>

#include "compile_test_util.h"

namespace {

struct HintCase {
    const char* pattern;
    const char* options;
    // True in these rows only for a greedy, unbounded dot run that opens the pattern, also from
    // inside a plain group. The lazy ".*?abc" and the single dot of ".x*" give false.
    bool anchored;
    // Node index of the tail literal, -1 for none, -2 when the pattern has an alternation outside
    // any group. "(ab)c" gives 3, behind Cap, Str and End; "ab+" gives 1 because b must occur,
    // "ab*" gives -1 because it may not.
    int32_t tailLiteral;
    // 1 goes with a required literal at the very start, 2 with top-level alternatives that are all
    // plain literals, 0 with no hint. The empty last branch turns "abc|de|" from 2 into 0.
    int32_t searchHint;
};

const HintCase kHints[] = {
    {".*abc", nullptr, true, 3, 0},     {".+abc", nullptr, true, 3, 0},
    {"(?:.+)x", nullptr, true, 5, 0},   {"(?:.*)", nullptr, true, -1, 0},
    {".*", nullptr, true, -1, 0},       {".+", "s", true, -1, 0},
    {".*?abc", nullptr, false, 2, 0},   {"a.*", nullptr, false, -1, 1},
    {"x(?:.*)", nullptr, false, -1, 1}, {".x*", nullptr, false, -1, 0},
    {"abc", nullptr, false, 0, 1},      {"abc$", nullptr, false, -1, 1},
    {"ab+", nullptr, false, 1, 1},      {"ab{2,}?", nullptr, false, 1, 1},
    {"ab*", nullptr, false, -1, 1},     {"ab?c", nullptr, false, 3, 1},
    {"a|b+c", nullptr, false, -2, 0},   {"(ab)", nullptr, false, -1, 0},
    {"(ab)c", nullptr, false, 3, 0},    {"abc|de|f", nullptr, false, -2, 2},
    {"a|b", nullptr, false, -2, 2},     {"abc|de|", nullptr, false, -2, 0},
    {"a|b*", nullptr, false, -2, 0},    {"(a|b)", nullptr, false, -1, 0},
    {"a*b", nullptr, false, 2, 0},      {"a*?b", nullptr, false, 2, 0},
    {"a?b", nullptr, false, 2, 0},      {"a+b", nullptr, false, 2, 1},
    {"a{2}b", nullptr, false, 2, 1},    {"a{0}b", nullptr, false, 2, 0},
    {"(?i)abc", nullptr, false, 1, 0},  {"\\x{20AC}+", nullptr, false, -1, 0},
    {"x\\n+", nullptr, false, -1, 1},   {"ab\\Qcd\\E", nullptr, false, 1, 1},
    {"[a]bc", nullptr, false, 1, 1},    {"ab[c]", nullptr, false, -1, 1},
    {"", nullptr, false, -1, 0},
};

TEST(CompileHints, Table) {
    for (const HintCase& c : kHints) {
        SCOPED_TRACE(c.pattern);
        TestPattern r = CompileText(c.pattern, c.options);
        ASSERT_EQ(r.status, StatusOk);
        // The empty pattern has no nodes, so node 0 would still hold the fill bytes; the count
        // must be tested first.
        bool anchored = r.header().nodeCount > 0 && r.node(0).kind == NodeAssert &&
                        r.node(0).a == kImplicitAnchor;
        EXPECT_EQ(anchored, c.anchored);
        EXPECT_EQ(r.header().tailLiteral, c.tailLiteral);
        EXPECT_EQ(r.header().searchHint, c.searchHint);
    }
}

TEST(CompileHints, AnchorIsWrittenBeforeTheOptionsAreChecked) {
    TestPattern r = CompileText(".*a", "Q");
    EXPECT_EQ(r.status, StatusBadOption);
    // The block was filled with garbage before compiling, so this value can only come from the
    // compiler, even though the call failed.
    EXPECT_EQ(r.node(0).kind, NodeAssert);
    EXPECT_EQ(r.node(0).a, kImplicitAnchor);
    EXPECT_EQ(ProgramOf(".*"), "Assert(0x80) Esc(.) Rep(0,inf)");
    EXPECT_EQ(ProgramOf("(?:.+)"), "Assert(0x80) Group(1,2) Esc(.) Rep(1,inf) End(1,0,1)");
}

TEST(CompileHints, TailCandidateRecordsTheOptionWord) {
    TestPattern r = CompileText("ABC", "i");
    ASSERT_EQ(r.status, StatusOk);
    EXPECT_EQ(r.header().tailLiteral, 0);
    EXPECT_EQ(r.node(0).c, uint32_t(OptIgnoreCase));
    TestPattern inl = CompileText("x(?i)ab+");
    ASSERT_EQ(inl.status, StatusOk);
    // Only the tail candidate b carries c=4. The a split off in front of it shows no option word.
    EXPECT_EQ(inl.Dump(), "Char(x) Set(4) Char(a) Char(b,c=4) Rep(1,inf)");
    EXPECT_EQ(inl.header().tailLiteral, 3);
}

}  // namespace
