// Deep searches give the same records on every thread: the depth-limit cases run on the
// main thread and on threads of 64 KiB, 256 KiB and 1 MiB of stack; the stack segments
// are released after every search and a failed allocation is reported as -188, never as
// a shorter match. Also the native stack a matcher level takes.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "core/kvocore_control.h"
#include "limit_case.h"

namespace {

std::string Repeated(const char* piece, int count) {
    std::string s;
    for (int k = 0; k < count; ++k) s += piece;
    return s;
}

// Each iteration of a frame group nests two levels (its body and its end), so the default
// limit of 10000 stops a repetition after 4,999 iterations; atomic iterations and
// single-node repetitions do not nest.
const RegexCase kDepthCases[] = {
    {"(?:ab)*", "", Repeated("ab", 6000), {{0, 9998}}, StatusOk},
    {"(ab)*", "", Repeated("ab", 6000), {{0, 9998}, {9996, 2}}, StatusOk},
    {"(?:ab)*", "g", Repeated("ab", 6000), {{0, 9998}, {9998, 2002}, {12000, 0}}, StatusOk},
    {"(?:a|b)*", "", Repeated("ab", 6000), {{0, 4999}}, StatusOk},
    {"(?>ab)*", "", Repeated("ab", 6000), {{0, 12000}}, StatusOk},
    {"a*b", "", std::string(30000, 'a') + "b", {{0, 30001}}, StatusOk},
    {"(?:ab)*", "", Repeated("ab", 600), {{0, 998}}, StatusOk, FormatUtf8, 1000},
    {"(?:ab)*c", "", Repeated("ab", 600) + "c", {{204, 997}}, StatusOk, FormatUtf8, 1000},
    {"(?:ab)*?$", "", Repeated("ab", 600), {{204, 996}}, StatusOk, FormatUtf8, 1000},
};

struct ThreadRun {
    const RegexCase* c;
    FindResult result;
};

void* RunCase(void* arg) {
    ThreadRun* run = static_cast<ThreadRun*>(arg);
    run->result = RunLimitCase(*run->c);
    return nullptr;
}

// stackBytes 0: on the calling (main) thread.
FindResult RunWithStack(const RegexCase& c, size_t stackBytes) {
    ThreadRun run{&c, {}};
    if (stackBytes == 0) {
        RunCase(&run);
        return run.result;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    EXPECT_EQ(pthread_attr_setstacksize(&attr, stackBytes), 0);
    pthread_t t;
    EXPECT_EQ(pthread_create(&t, &attr, RunCase, &run), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    return run.result;
}

TEST(MatchStack, DepthCasesGiveTheSameRecordsOnEveryStack) {
    const int32_t live = kvoCoreLiveBlocks();
    for (const RegexCase& c : kDepthCases) {
        for (size_t stack : {size_t(0), size_t(64) << 10, size_t(256) << 10, size_t(1) << 20}) {
            FindResult r = RunWithStack(c, stack);
            EXPECT_EQ(r.status, c.status) << c.pattern << " stack " << stack;
            EXPECT_EQ(r.records, c.want) << c.pattern << " stack " << stack;
        }
    }
    EXPECT_EQ(kvoCoreLiveBlocks(), live);
}

// Without memory for a stack segment the deep attempt fails as a whole: -188,
// never the shorter match that giving back iterations would leave; a global search keeps
// the records of the matches before it.
TEST(MatchStack, SegmentAllocationFailureIsAMatchLimit) {
    const int32_t live = kvoCoreLiveBlocks();
    struct {
        const char* options;
        std::string subject;
        Records want;
    } cases[] = {
        {"", Repeated("ab", 6000), {}},
        {"g", "xy" + Repeated("ab", 6000), {{0, 0}, {1, 0}}},
    };
    for (const auto& c : cases) {
        TestPattern cp("(?:ab)*", c.options);
        ASSERT_EQ(cp.status, StatusOk);
        // Every allocation fails: the search's other users of memory do without it.
        kvoCoreFailNextAllocs(1000);
        FindResult r = RunFind(cp.p, c.subject);
        kvoCoreFailNextAllocs(0);
        EXPECT_EQ(r.status, StatusMatchLimit) << c.options;
        EXPECT_EQ(r.records, c.want) << c.options;
        // With the memory, the same search gives the whole repetition.
        EXPECT_EQ(RunFind(cp.p, c.subject).status, StatusOk);
    }
    EXPECT_EQ(kvoCoreLiveBlocks(), live);
}

TEST(MatchStack, NativeStackBytesPerLevel) {
    // Twenty iterations of (?:ab)* nest forty levels, within the native part of the
    // matcher's stack.
    Program prog({N(NodeGroup, 1, 1), Str("ab"), N(NodeGroupEnd, 1), Rep(0, U)});
    const std::string s = Repeated("ab", 20);
    MatchContext ctx;
    InitMatchContext(&ctx, prog.p, reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()));
    ASSERT_EQ(FindFirstMatch(ctx.subjectStart, int32_t(s.size()), &ctx, StartAnywhere), 0);
    EXPECT_EQ(prog.p->captures[0].length, 40);
    EXPECT_EQ(ctx.work.segments, nullptr);
    const double perLevel = double(ctx.stack.entry - ctx.stack.deepest) / 40.0;
    RecordProperty("StackBytesPerLevel", std::to_string(perLevel));
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(perLevel, 400.0);
#endif
    ReleaseMatchMemory(&ctx);
}

}  // namespace
