// The pattern-object exports: sizes, argument checks and their order, header fields in
// the two compile steps, the settings, allocation through the core layer (failure and
// leaks included), and the export table.
#include <gtest/gtest.h>

#include "common/frame_test_util.h"
#include "compile_test_util.h"
#include "core/kvocore_control.h"

namespace {

TEST(PatternObject, ExportsAreImplemented) {
    for (const char* name :
         {"kvosRegExpGetSize", "kvosRegExpInit", "kvosRegExpInitAlloc", "kvosRegExpFree",
          "kvosRegExpSetFormat", "kvosRegExpSetMatchLimit", "kvosRegExpMultiFree"}) {
        // Names the export in the message, since a failed EXPECT does not stop the loop and
        // several exports can be reported in one run.
        SCOPED_TRACE(name);
        EXPECT_FALSE(ServedByPlaceholder(name));
    }
}

TEST(PatternObject, GetSize) {
    int32_t size = -1;
    EXPECT_EQ(kvosRegExpGetSize("", &size), StatusOk);
    // The size is a fixed 48056 bytes plus 24 for each pattern byte, so "abc" needs 48056 + 3 * 24
    // = 48128.
    EXPECT_EQ(size, 48056);
    EXPECT_EQ(kvosRegExpGetSize("abc", &size), StatusOk);
    EXPECT_EQ(size, 48128);
    EXPECT_EQ(kvosRegExpGetSize(std::string(1000, 'x').c_str(), &size), StatusOk);
    EXPECT_EQ(size, 1000 * 24 + 48056);
    // Reset so that the check after the two refused calls shows they left the output alone.
    size = -1;
    EXPECT_EQ(kvosRegExpGetSize(nullptr, &size), StatusNullPointer);
    EXPECT_EQ(kvosRegExpGetSize("abc", nullptr), StatusNullPointer);
    EXPECT_EQ(size, -1);
}

TEST(PatternObject, GetSizeRefusesPatternsWhoseSizeWouldOverflow) {
    // One byte over the longest accepted pattern. Dropping that byte below lands exactly on the
    // limit, so both sides of the boundary are covered.
    std::string huge(size_t(kMaxPatternLength) + 1, 'a');
    int32_t size = -1;
    EXPECT_EQ(kvosRegExpGetSize(huge.c_str(), &size), StatusOutOfRange);
    EXPECT_EQ(size, -1);
    huge.pop_back();
    EXPECT_EQ(kvosRegExpGetSize(huge.c_str(), &size), StatusOk);
    // Worked out in 64 bits so that the expected value cannot wrap and match a wrapped result.
    EXPECT_EQ(int64_t(size), int64_t(kMaxPatternLength) * 24 + 48056);
}

TEST(PatternObject, InitArgumentChecks) {
    TestPattern c = CompileText("abc");
    ASSERT_EQ(c.status, StatusOk);
    RegExpPattern* obj = c.obj();
    // A compile that fails later clears the tag, so an unchanged tag shows that the null checks
    // come before the object is touched.
    uint32_t tag = c.header().tag;
    int32_t err = -7;
    EXPECT_EQ(kvosRegExpInit(nullptr, "i", obj, &err), StatusNullPointer);
    // The unclosed group would be an error of its own. Getting the null status instead shows that
    // pointers are checked before the pattern is read.
    EXPECT_EQ(kvosRegExpInit("(", "i", nullptr, &err), StatusNullPointer);
    EXPECT_EQ(kvosRegExpInit("(", "Q", obj, nullptr), StatusNullPointer);
    EXPECT_EQ(err, -7);
    EXPECT_EQ(c.header().tag, tag);  // nothing written
    EXPECT_EQ(c.Dump(), "Str(abc)");
}

TEST(PatternObject, HeaderAfterCompile) {
    TestPattern c = CompileText("(a)(?:b)(c)x", "mi");
    ASSERT_EQ(c.status, StatusOk);
    const PatternHeader& h = c.header();
    EXPECT_EQ(h.tag, 0x78456772u);
    // The tag is stored little-endian: 0x72, 0x67, 0x45, 0x78 in memory order spell "rgEx".
    EXPECT_EQ(memcmp(&h.tag, "rgEx", 4), 0);
    EXPECT_EQ(h.options, uint32_t(OptMultiline | OptIgnoreCase));
    // The whole match counts as a capture, so two capturing groups give 3; (?:b) adds none.
    EXPECT_EQ(h.captureCount, 3);
    // A captured single byte takes three nodes, and b and x take one each: 3 + 1 + 3 + 1 = 8.
    EXPECT_EQ(h.nodeCount, 8);
    EXPECT_EQ(h.matchLimit, 10000);
    EXPECT_EQ(h.format, 1);
    EXPECT_EQ(c.errOffset, -1);  // left alone on success
    // Null options are allowed and mean that no option is set.
    TestPattern none = CompileText("a", nullptr);
    ASSERT_EQ(none.status, StatusOk);
    EXPECT_EQ(none.header().options, 0u);
}

TEST(PatternObject, SettingsAndRecompile) {
    TestPattern c = CompileText("a");
    RegExpPattern* obj = c.obj();
    // Only 0 and 1 are accepted, and a refused value leaves the earlier setting in place.
    EXPECT_EQ(kvosRegExpSetFormat(2, obj), StatusOutOfRange);
    EXPECT_EQ(kvosRegExpSetFormat(-1, obj), StatusOutOfRange);
    EXPECT_EQ(c.header().format, 1);
    EXPECT_EQ(kvosRegExpSetFormat(0, obj), StatusOk);
    EXPECT_EQ(c.header().format, 0);
    EXPECT_EQ(kvosRegExpSetFormat(1, obj), StatusOk);
    EXPECT_EQ(c.header().format, 1);
    // Both arguments are bad here; the null object is reported ahead of the range error.
    EXPECT_EQ(kvosRegExpSetFormat(2, nullptr), StatusNullPointer);
    EXPECT_EQ(kvosRegExpSetMatchLimit(0, obj), StatusOk);
    EXPECT_EQ(c.header().matchLimit, 0);
    // Zero is a legal limit but negative values are not, and the stored 0 survives the refusal.
    EXPECT_EQ(kvosRegExpSetMatchLimit(-1, obj), StatusNegativeLength);
    EXPECT_EQ(c.header().matchLimit, 0);
    EXPECT_EQ(kvosRegExpSetMatchLimit(-1, nullptr), StatusNullPointer);
    // Moves both settings off their defaults, so that the reset to 10000 and 1 after the recompile
    // can be seen.
    EXPECT_EQ(kvosRegExpSetMatchLimit(123, obj), StatusOk);
    EXPECT_EQ(kvosRegExpSetFormat(0, obj), StatusOk);
    // A compile resets both; the settings do not look at the tag.
    int32_t err = 0;
    ASSERT_EQ(kvosRegExpInit("b", nullptr, obj, &err), StatusOk);
    EXPECT_EQ(c.header().matchLimit, 10000);
    EXPECT_EQ(c.header().format, 1);
    obj->header.tag = 0;
    EXPECT_EQ(kvosRegExpSetMatchLimit(5, obj), StatusOk);
    EXPECT_EQ(kvosRegExpSetFormat(0, obj), StatusOk);
}

TEST(PatternObject, FailedCompileClearsTheTag) {
    TestPattern c = CompileText("abc");
    ASSERT_EQ(c.header().tag, kPatternTag);
    int32_t err = -1;
    // After the pre-scan (the tag had been written) ...
    EXPECT_EQ(kvosRegExpInit("a**", nullptr, c.obj(), &err), StatusBadQuantifier);
    EXPECT_EQ(c.header().tag, 0u);
    // Compiles a good pattern again so the tag is set before the next failure; otherwise the zero
    // left by the last one would satisfy the check.
    ASSERT_EQ(kvosRegExpInit("abc", nullptr, c.obj(), &err), StatusOk);
    // ... in the pre-scan, and at the option letters.
    EXPECT_EQ(kvosRegExpInit("a)", nullptr, c.obj(), &err), StatusBadSyntax);
    EXPECT_EQ(c.header().tag, 0u);
    ASSERT_EQ(kvosRegExpInit("abc", nullptr, c.obj(), &err), StatusOk);
    EXPECT_EQ(kvosRegExpInit("abc", "X", c.obj(), &err), StatusBadOption);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(c.header().tag, 0u);
}

TEST(PatternObject, InitAllocAndFree) {
    // Counts are compared with this starting value, so blocks already live do not disturb the
    // test.
    int32_t live = kvoCoreLiveBlocks();
    RegExpPattern* obj = nullptr;
    int32_t err = -1;
    ASSERT_EQ(kvosRegExpInitAlloc("a(b)c", "g", &obj, &err), StatusOk);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(kvoCoreLiveBlocks(), live + 1);
    EXPECT_EQ(obj->header.tag, kPatternTag);
    EXPECT_EQ(obj->header.captureCount, 2);
    EXPECT_EQ(obj->header.options, uint32_t(OptGlobal));
    EXPECT_EQ(err, -1);
    // The caller owns the block from InitAlloc and must hand it back here to bring the count down.
    kvosRegExpFree(obj);
    EXPECT_EQ(kvoCoreLiveBlocks(), live);
    kvosRegExpFree(nullptr);  // handed on unchecked; the core layer ignores null
    EXPECT_EQ(kvoCoreLiveBlocks(), live);
}

TEST(PatternObject, InitAllocFailures) {
    int32_t live = kvoCoreLiveBlocks();
    // A non-null marker that is never dereferenced. It tells an output left alone from one set to
    // null.
    RegExpPattern* const stale = reinterpret_cast<RegExpPattern*>(uintptr_t(0x1000));
    RegExpPattern* obj = stale;
    int32_t err = -1;
    EXPECT_EQ(kvosRegExpInitAlloc("a", nullptr, nullptr, &err), StatusNullPointer);
    EXPECT_EQ(kvosRegExpInitAlloc(nullptr, nullptr, &obj, &err), StatusNullPointer);
    EXPECT_EQ(obj, stale);  // an argument failure writes nothing
    // A null error offset is found by the compile, after the allocation.
    EXPECT_EQ(kvosRegExpInitAlloc("a", nullptr, &obj, nullptr), StatusNullPointer);
    // Once the argument checks have passed, a failure sets the output to null and releases the
    // block.
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(kvoCoreLiveBlocks(), live);
    obj = stale;
    kvoCoreFailNextAllocs(1);
    // A failed allocation gives the same status as a null argument, but here the output is cleared
    // and the error offset stays untouched.
    EXPECT_EQ(kvosRegExpInitAlloc("a", nullptr, &obj, &err), StatusNullPointer);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(err, -1);
    EXPECT_EQ(kvoCoreLiveBlocks(), live);
    // Offsets count pattern bytes from zero: "(a" fails at its end, 2; "[b-a]" at the upper bound
    // of the range, 3; "a{2,1}" at the first digit, 2.
    const struct {
        const char* pattern;
        const char* options;
        Status status;
        int32_t offset;
    } failures[] = {{"(a", nullptr, StatusBadSyntax, 2},
                    {"a", "z", StatusBadOption, 0},
                    {"[b-a]", nullptr, StatusBadClass, 3},
                    {"a{2,1}", nullptr, StatusBadQuantifier, 2}};
    for (const auto& f : failures) {
        SCOPED_TRACE(f.pattern);
        // Set again each round, so that a null left by the previous failure cannot pass for this
        // one.
        obj = stale;
        EXPECT_EQ(kvosRegExpInitAlloc(f.pattern, f.options, &obj, &err), f.status);
        EXPECT_EQ(err, f.offset);
        EXPECT_EQ(obj, nullptr);
        EXPECT_EQ(kvoCoreLiveBlocks(), live);
    }
}

// Every program stays inside the len + 1 nodes of room, the literal pool included.
TEST(PatternObject, ProgramAndPoolFitTheNodeRoom) {
    const char* patterns[] = {".*",           ".*abcdef",  "(?:.+)xyz",    "ab{2}",
                              "abc*",         "\\Qab\\E*", "[[:^punct:]]", "[a-[:^alnum:]]",
                              "(?(?=a)b|c)",  "(?(1)a|b)", "a|b|c",        "(a)(b)\\2",
                              "\\x{1}\\x{2}", "..",        "(?i)x"};
    for (const char* p : patterns) {
        SCOPED_TRACE(p);
        TestPattern c = CompileText(p);
        ASSERT_EQ(c.status, StatusOk);
        int32_t len = int32_t(strlen(p));
        int32_t count = c.header().nodeCount;
        EXPECT_LE(count, len + 1);
        // Sums the bytes of literal text, whose length a string node holds in b.
        int32_t pool = 0;
        for (int32_t i = 0; i < count; ++i)
            if (c.node(i).kind == NodeString) pool += c.node(i).b;
        // Nodes and literal text share one room. ".*abcdef" has 8 bytes, so 9 * 24 = 216; six
        // bytes of text would leave space for at most 8 nodes.
        EXPECT_LE(count * 24 + pool, (len + 1) * 24);
    }
}

}  // namespace
