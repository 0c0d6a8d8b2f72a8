// Every compile failure with its status and error offset, the structural limits (nesting,
// capturing groups, group ordinals), and patterns placed against a guard page so that a
// read past the terminating zero faults.
#include <gtest/gtest.h>

#include "common/guarded.h"
#include "compile_test_util.h"

namespace {

// One failing compile: the inputs, the exact status and the place that must be reported. A null
// options pointer stands for a call without options.
struct ErrorCase {
    const char* pattern;
    const char* options;
    Status status;
    // Zero-based and counted in bytes, not characters. In "[\xe2\x82\xac-a]" the first member
    // takes offsets 1 to 3 and the hyphen 4, so the bad range end is reported at 5. Option errors
    // report 0.
    int32_t offset;
};

// Offsets depend on where the parser notices the problem. "(?<=a|bc)" gives 8, the closing
// parenthesis, because the alternatives' unequal lengths are known only there. "(?(1234)a)" gives
// 6, since three digits are taken and the fourth stands where ")" must be. Repeat counts stop at
// 65535, and a bad count is reported at the first digit of the number at fault: 4 for
// "a{1,65536}", but 2 for "a{3,2}", where the minimum exceeds the maximum.
const ErrorCase kErrors[] = {
    {"a", "I", StatusBadOption, 0},
    {"a", "gimsxq", StatusBadOption, 0},
    {"((a", "x ", StatusBadOption, 0},  // option letters are checked before the pattern
    {")", nullptr, StatusBadSyntax, 0},
    {"a)", nullptr, StatusBadSyntax, 1},
    {"(a))", nullptr, StatusBadSyntax, 3},
    {"(", nullptr, StatusBadSyntax, 1},
    {"(a", nullptr, StatusBadSyntax, 2},
    {"(?#x", nullptr, StatusBadSyntax, 4},
    {"[\\Qa", nullptr, StatusBadClass, 4},
    {"(?", nullptr, StatusBadSyntax, 2},
    {"(?q)", nullptr, StatusBadSyntax, 2},
    {"(?g)", nullptr, StatusBadSyntax, 2},
    {"(?<x)", nullptr, StatusBadSyntax, 3},
    {"(?i!)", nullptr, StatusBadSyntax, 3},
    {"(?(x)a)", nullptr, StatusBadSyntax, 3},
    {"(?(12x)a)", nullptr, StatusBadSyntax, 5},
    {"(?(1234)a)", nullptr, StatusBadSyntax, 6},
    {"(?(0)a)", nullptr, StatusBadReference, 4},
    {"(?()a)", nullptr, StatusBadReference, 4},
    {"(?(00)a)", nullptr, StatusBadReference, 4},
    {"(?(?:a)b)", nullptr, StatusBadSyntax, 8},
    {"(?(?=a)*b)", nullptr, StatusBadSyntax, 9},
    {"(?(1)*a)", nullptr, StatusBadSyntax, 7},
    {"(?(1)a|b|c)", nullptr, StatusBadSyntax, 10},
    {"(?(?))", nullptr, StatusBadSyntax, 5},
    {"(?<=a|bc)", nullptr, StatusBadSyntax, 8},
    {"(?<=a+)", nullptr, StatusBadSyntax, 6},
    {"(?<=a{1,2})", nullptr, StatusBadSyntax, 10},
    {"(?<=(a)\\1)", nullptr, StatusBadSyntax, 9},
    {"(?<=(?i:ab|c))", nullptr, StatusBadSyntax, 13},
    {"(?<=(?(?=x)a))", nullptr, StatusBadSyntax, 13},
    {"(a)\\2", nullptr, StatusBadReference, 4},
    {"\\1", nullptr, StatusBadReference, 1},
    {"\\x{41", nullptr, StatusBadEscape, 3},
    {"\\x{123456789}", nullptr, StatusBadEscape, 3},
    {"\\x{4g}", nullptr, StatusBadEscape, 3},
    {"\\p{Foo}", nullptr, StatusBadEscape, 3},
    {"*a", nullptr, StatusBadQuantifier, 0},
    {"a**", nullptr, StatusBadQuantifier, 2},
    {"a*+", nullptr, StatusBadQuantifier, 2},
    {"a??+", nullptr, StatusBadQuantifier, 3},
    {"a{2}{3}", nullptr, StatusBadQuantifier, 4},
    {"a{2}(?#c){3}", nullptr, StatusBadQuantifier, 9},
    {"a*\\E*", nullptr, StatusBadQuantifier, 4},
    {"a{2} {3}", "x", StatusBadQuantifier, 5},
    {"..(?=b)*+", nullptr, StatusBadQuantifier, 8},
    {"a|*", nullptr, StatusBadQuantifier, 2},
    {"(*)", nullptr, StatusBadQuantifier, 1},
    {"(?:+)", nullptr, StatusBadQuantifier, 3},
    {"(?=*)", nullptr, StatusBadQuantifier, 3},
    {"(?>?)", nullptr, StatusBadQuantifier, 3},
    {"(?i)*", nullptr, StatusBadQuantifier, 4},
    {"a{65536}", nullptr, StatusBadQuantifier, 2},
    {"a{99999999999}", nullptr, StatusBadQuantifier, 2},
    {"a{3,2}", nullptr, StatusBadQuantifier, 2},
    {"a{1,65536}", nullptr, StatusBadQuantifier, 4},
    {"a{,70000}", nullptr, StatusBadQuantifier, 3},
    {"{2}", nullptr, StatusBadQuantifier, 0},
    // A trailing backslash or "\c" never reads the terminator as an escaped byte.
    {"\\", nullptr, StatusBadEscape, 1},
    {"ab\\", nullptr, StatusBadEscape, 3},
    {"a\\c", nullptr, StatusBadEscape, 3},
    {"[\\", nullptr, StatusBadEscape, 2},
    {"[\\c", nullptr, StatusBadEscape, 3},
    // Bracket classes.
    {"[z-a]", nullptr, StatusBadClass, 3},
    {"[a-", nullptr, StatusBadClass, 3},
    {"[abc", nullptr, StatusBadClass, 4},
    {"[:alpha:]", nullptr, StatusBadClass, 1},
    {"[=x=]", nullptr, StatusBadClass, 1},
    {"[[:foo:]]", nullptr, StatusBadClass, 1},
    {"[[:^foo:]]", nullptr, StatusBadClass, 1},
    {"[[::]]", nullptr, StatusBadClass, 1},
    {"[x[.foo.", nullptr, StatusBadClass, 2},
    {"[\\E]", nullptr, StatusBadSyntax, 3},
    {"[\\^]", nullptr, StatusBadSyntax, 3},
    {"[^]", nullptr, StatusBadClass, 3},
    {"[\\x{41]", nullptr, StatusBadEscape, 6},
    {"[\\p{Foo}]", nullptr, StatusBadEscape, 4},
    {"[z--]", nullptr, StatusBadClass, 3},
    {"[b-a]", nullptr, StatusBadClass, 3},
    {"[b-\\a]", nullptr, StatusBadClass, 4},
    {"[b-\\cA]", nullptr, StatusBadClass, 4},
    {"[b-\\101]", nullptr, StatusBadClass, 6},
    {"[b-\\x41]", nullptr, StatusBadClass, 6},
    {"[b-\\x{41}]", nullptr, StatusBadClass, 7},
    {"[b-\\!]", nullptr, StatusBadClass, 3},
    {"[\\x{100}-\\x{FF}]", nullptr, StatusBadClass, 13},
    {"[\xe2\x82\xac-a]", nullptr, StatusBadClass, 5},
    // Properties.
    {"\\p{Lu", nullptr, StatusBadEscape, 5},
    {"\\p{Lux}", nullptr, StatusBadEscape, 5},
    {"\\p{L", nullptr, StatusBadEscape, 4},
    {"\\P{^Lu}", nullptr, StatusBadEscape, 3},
    {"\\pX", nullptr, StatusBadEscape, 2},
    {"\\p", nullptr, StatusBadEscape, 2},
    {"\\p{}", nullptr, StatusBadEscape, 3},
    {"\\p{latin}", nullptr, StatusBadEscape, 3},
    {"\\p{Greek", nullptr, StatusBadEscape, 8},
    {"\\p{InNoSuchBlock}", nullptr, StatusBadEscape, 3},
};

TEST(CompileErrors, StatusAndOffset) {
    for (const ErrorCase& c : kErrors) {
        SCOPED_TRACE(c.pattern);
        TestPattern r = CompileText(c.pattern, c.options);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.errOffset, c.offset);
        EXPECT_EQ(r.header().tag, 0u);  // a failed compile leaves no usable object
    }
}

// Joins n copies of s; n of zero or less gives an empty string.
std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// Pins the nesting limit from both sides: 999 open groups compile and the 1000th is refused.
TEST(CompileErrors, NestingDepth) {
    TestPattern ok = CompileText(Repeat("(", 999) + Repeat(")", 999));
    ASSERT_EQ(ok.status, StatusOk);
    // The 999 groups plus the whole match make 1000 slots, and each empty group contributes two
    // nodes, 2 * 999 = 1998.
    EXPECT_EQ(ok.header().captureCount, 1000);
    EXPECT_EQ(ok.header().nodeCount, 1998);
    TestPattern deep = CompileText(Repeat("(", 1000) + Repeat(")", 1000));
    EXPECT_EQ(deep.status, StatusBadSyntax);
    // Each "(" is one byte, so the 1000th stands at offset 999.
    EXPECT_EQ(deep.errOffset, 999);
    // The condition's own parentheses count towards the depth.
    TestPattern cond = CompileText(Repeat("(?:", 998) + "(?(1)a)" + Repeat(")", 998));
    EXPECT_EQ(cond.status, StatusBadSyntax);
    // The 998 outer groups take three bytes each. The conditional is level 999 and the "(" of its
    // condition level 1000, which lies two bytes into "(?(1)a)", at 2994 + 2 = 2996.
    EXPECT_EQ(cond.errOffset, 998 * 3 + 2);
}

TEST(CompileErrors, CapturingGroupsAndOrdinals) {
    TestPattern ok = CompileText(Repeat("()", 999));
    ASSERT_EQ(ok.status, StatusOk);
    EXPECT_EQ(ok.header().captureCount, 1000);
    // Each "()" yields two nodes, so group k opens at node 2 * (k - 1). For k = 999 that is node
    // 1996, and its c holds the group's ordinal.
    EXPECT_EQ(ok.node(999 * 2 - 2).c, 999u);
    // The 1000th group of any kind has no ordinal left.
    TestPattern cap = CompileText(Repeat("()", 1000));
    EXPECT_EQ(cap.status, StatusBadSyntax);
    EXPECT_EQ(cap.errOffset, 999 * 2);
    TestPattern mixed = CompileText(Repeat("(?:)", 500) + Repeat("()", 499) + "(?=)");
    EXPECT_EQ(mixed.status, StatusBadSyntax);
    // Empty "(?:)" groups use up ordinals as well: 500 of them and 499 capturing groups take all
    // 999, so the look-ahead fails although it captures nothing. It starts at 2000 + 998 = 2998.
    EXPECT_EQ(mixed.errOffset, 500 * 4 + 499 * 2);
    // More than 1000 capturing groups fail in the pre-scan, at the 1001st.
    TestPattern many = CompileText(Repeat("()", 1001));
    EXPECT_EQ(many.status, StatusBadSyntax);
    // The offset shows which check fired. The ordinal limit would report 1998, as it does for 1000
    // groups, but the pre-scan sees the whole pattern first and reports 2000.
    EXPECT_EQ(many.errOffset, 1000 * 2);
    // Flattened groups, comments and option settings give their ordinal back.
    TestPattern flat =
        CompileText(Repeat("(?:a)", 1500) + Repeat("(?#c)(?i)", 10) + Repeat("()", 999));
    // If those 1500 groups kept their ordinals, the limit of 999 would be passed long before the
    // capturing groups, which need all 999 themselves.
    EXPECT_EQ(flat.status, StatusOk);
}

// Patterns whose terminating zero is the last accessible byte: parsing must stop there.
TEST(CompileErrors, NeverReadsPastTheTerminator) {
    // Most entries break off inside a construct, where a parser is tempted to look one byte ahead.
    // Some are valid patterns, so no particular status is expected.
    const char* patterns[] = {
        "\\",      "a\\c",   "[\\",   "[\\c",   "\\Q",     "\\Qab", "(?",     "(?i",
        "(?<",     "(?(",    "(?(1",  "(?#",    "[[:",     "[[:a",  "[a-",    "[\\x{",
        "\\x{",    "\\x{12", "\\x",   "\\x1",   "\\p",     "\\p{",  "\\p{Lu", "\\P{^",
        "a{",      "a{1,",   "a{1,2", ".*",     ".",       "(?:.*", "(?:.*)", "\\1",
        "\\0",     "\\01",   "\\12",  "[\\Q",   "[\\Qa\\", "a#",    "[^",     "[]",
        "(?x)a#b", "[[:^a:", "\\cA",  "(?(?=a", "[\\p{L",  "x*?",   "a{,",    "(?<=a",
    };
    for (const char* text : patterns) {
        SCOPED_TRACE(text);
        // The count includes the terminating zero, which therefore becomes the last byte before
        // the guard page.
        size_t n = strlen(text) + 1;
        GuardedBuffer<char> pat(n, GuardAt::End);
        memcpy(pat.data(), text, n);
        // With "x" an unescaped "#" starts a comment, so "a#" also tests the scan for a comment's
        // end. The cast gives both list elements the type const char*, without which the list's
        // type could not be deduced.
        for (const char* opts : {static_cast<const char*>(nullptr), "x"}) {
            // The option string gets a guard page of its own. Without options the one-byte buffer
            // is only a placeholder and a null pointer is passed instead.
            GuardedBuffer<char> optText(opts ? strlen(opts) + 1 : 1, GuardAt::End);
            if (opts) memcpy(optText.data(), opts, strlen(opts) + 1);
            int32_t size = 0;
            // The size query has to succeed even for patterns that the compile then rejects, such
            // as "(?".
            ASSERT_EQ(kvosRegExpGetSize(pat.data(), &size), StatusOk);
            // Rounds the byte count up to whole 8-byte words, so 17 bytes become 3 words; the
            // uint64_t elements also give the object 8-byte alignment.
            std::vector<uint64_t> obj((size_t(size) + 7) / 8);
            // Starts outside the accepted range, so a failure that leaves the offset unwritten is
            // caught below.
            int32_t err = -1;
            Status st = kvosRegExpInit(pat.data(), opts ? optText.data() : nullptr,
                                       reinterpret_cast<RegExpPattern*>(obj.data()), &err);
            // A failure must point into the pattern or at its terminator, whose index is n - 1.
            // For "(?" n is 3, so offsets 0 to 2 are accepted. The offset is not examined on
            // success.
            EXPECT_TRUE(st == StatusOk || (err >= 0 && err <= int32_t(n - 1)));
        }
    }
}

}  // namespace
