// The start filters (leading run inside a group, required literal after leading units or
// at the start, the vector start-set skip, ASCII unit bits of repetitions) never change results:
// single and global searches against a plain per-position loop over MatchNodes, on subjects mixing
// the literal's bytes, separators, multi-byte characters, stray continuation bytes and newlines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "find_util.h"
#include "regexp/char_tests.h"

namespace {

// Plain search from pos: every character position up to the window end (remaining
// bytes), every top-level alternative, straight through MatchNodes.
bool PlainFirst(RegExpPattern* p, MatchContext* ctx, const uint8_t* pos, int32_t remaining,
                bool onlyHere) {
    const int32_t n = p->header.nodeCount;
    for (;;) {
        for (int32_t k = -1; k < n; ++k) {
            if (k >= 0 && !(p->nodes[k].kind == NodeAlt && p->nodes[k].a == 0)) continue;
            ctx->node = k + 1;
            ctx->options = k < 0 ? p->header.options : uint32_t(p->nodes[k].b);
            p->captures[0] = CaptureSlot{pos, 0};
            if (k < 0)
                for (int32_t c = 1; c < p->header.captureCount; ++c)
                    p->captures[c] = CaptureSlot{nullptr, -1};
            if (MatchNodes(pos, remaining, ctx) == 0) return true;
        }
        if (remaining == 0 || onlyHere) return false;
        int32_t step = p->header.format == FormatUtf8 ? CharStep(pos, ctx->subjectEnd).length : 1;
        pos += step;
        remaining -= step;
    }
}

void AddSlot(Records* out, const CaptureSlot& slot, const uint8_t* src) {
    if (slot.length < 0) {
        out->push_back({-1, -1});
    } else {
        out->push_back({int32_t(slot.start - src), slot.length});
    }
}

// Reference of a whole search: the first match (all slots) or, with OptGlobal, every
// match's records with the one-character retry after an empty match.
Records Reference(RegExpPattern* p, const std::string& subject) {
    const uint8_t* src = reinterpret_cast<const uint8_t*>(subject.data());
    const int32_t len = int32_t(subject.size());
    const int32_t cc = p->header.captureCount;
    MatchContext ctx;
    InitMatchContext(&ctx, p, src, len);
    Records out;
    if (!(p->header.options & OptGlobal)) {
        if (PlainFirst(p, &ctx, src, len, false))
            for (int32_t c = 0; c < cc; ++c) AddSlot(&out, p->captures[c], src);
        return out;
    }
    const int32_t first = cc > 1 ? 1 : 0;
    auto take = [&]() {
        for (int32_t c = first; c < (cc > 1 ? cc : 1); ++c) AddSlot(&out, p->captures[c], src);
    };
    const uint8_t* pos = src;
    while (pos <= src + len) {
        if (!PlainFirst(p, &ctx, pos, int32_t(src + len - pos), false)) break;
        take();
        const uint8_t* s = p->captures[0].start;
        const int32_t l = p->captures[0].length;
        if (l > 0) {
            pos = s + l;
            continue;
        }
        if (s >= src + len) break;
        int32_t step = p->header.format == FormatUtf8 ? CharStep(s, src + len).length : 1;
        ctx.rejectEmpty = 1;
        if (PlainFirst(p, &ctx, s, step, true)) take();
        ctx.rejectEmpty = 0;
        pos = s + step;
    }
    return out;
}

std::vector<std::string> Subjects() {
    // Pieces: the literals' bytes in both cases, word and space bytes, separators, a
    // two-byte character, a stray continuation byte, newline.
    const char* const pieces[] = {"a",        "b",    "x",  "@",   " ",  "-", "A", "X",
                                  "\xC3\xA9", "\xA9", "\n", "ing", "ab", "_", "."};
    const uint32_t n = sizeof(pieces) / sizeof(pieces[0]);
    std::vector<std::string> out{"", "@", "a@b", "ab@x", "x@", "ing", "sing", "a-b@x"};
    TestRandom rnd(23);
    for (int k = 0; k < 160; ++k) {
        std::string s;
        size_t count = 1 + rnd.Below(14);
        for (size_t j = 0; j < count; ++j) s += pieces[rnd.Below(n)];
        out.push_back(s);
    }
    // Longer ones, so that the 16-byte scans see whole blocks and tails.
    for (int k = 0; k < 40; ++k) {
        std::string s;
        size_t count = 12 + rnd.Below(40);
        for (size_t j = 0; j < count; ++j) s += pieces[rnd.Below(n)];
        out.push_back(s);
    }
    return out;
}

TEST(FindStartFilter, SearchesEqualPlainLoop) {
    const char* const patterns[] = {
        // Required literal after leading units: present, absent, caseless, in UTF-8 text.
        "[\\w.+-]+@[\\w.-]+", "\\w+\\s+x", "\\w+@", "a+@", "[ab]*@", "\\w*?@", "\\w{2}@", "\\w+ab",
        "\\p{L}+x", "[^@ ]+@", "\\W+a", ".+@", "\\w+\xC3\xA9", "\\w+\\xA9", "\\b\\w+@", "\\w+x+",
        "b?\\w+@", "a?x", "(\\w+)@", "(?:a|b)+@", "(a|b)@", "(a)+@", "\\w+@(?<=a@)", "\\w+@(?=x)",
        "(?<=a)\\w+@", "(?<=@)\\w+", "\\w+(?<=a)@", "\\w+\\1@", "[a-z]+ing", "x\\w+@",
        // A leading literal before a group with alternatives.
        "ab(a|b)", "a(x|\\w)@", "\\xA9(a|b)", "A(a|@)", "a+(b|x)", "ing(a|)", "x(?:a|b)*",
        // A leading run inside a group at node 0.
        "([a-z]+)ing", "(\\w+)x", "(?:\\w+)@", "([a-z]+)", "(\\w+)\\s", "(\\w+)(?<=a)b",
        "([a-z]+)(?i)ING", "(\\w+)\\1", "(\\p{L}+)x", "([^ ]+) ", "(\\w+)|x", "(\\w+)+@",
        // Repetitions through the ASCII bits.
        "\\p{L}+", "[a-z]+", "\\w+", "\\S+", "[^\\n]+", "\\d+|\\p{Ll}+", "(?i)[A]+", "\\w+?x"};
    const std::vector<std::string> subjects = Subjects();
    int compared = 0;
    for (const char* opts : {"", "i", "g", "gi", "gm", "s"}) {
        for (const char* pat : patterns) {
            TestPattern cp(pat, opts);
            if (cp.status != StatusOk) continue;
            for (const std::string& s : subjects) {
                Records want = Reference(cp.p, s);
                FindResult got = RunFind(cp.p, s, 1000);
                ASSERT_EQ(got.status, StatusOk) << "/" << pat << "/" << opts << " \"" << s << "\"";
                ASSERT_EQ(got.records, want) << "/" << pat << "/" << opts << " \"" << s << "\"";
                FindResult guarded = RunFindGuarded(cp.p, s, 1000);
                ASSERT_EQ(guarded.records, want) << "/" << pat << "/" << opts << " guarded";
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 40000);
}

// Direct cases: the literal absent, present only before the start of a possible match,
// and present after a separator the leading units do not take.
TEST(FindStartFilter, RequiredLiteralCases) {
    struct {
        const char* pattern;
        const char* options;
        const char* subject;
        Records want;
    } cases[] = {
        {"\\w+@", "", "abc def", {}},
        {"\\w+@", "", "ab-cd@", {{3, 3}}},
        {"\\w+@", "", "@ab", {}},
        {"\\w+\\s+x", "", "ab, cd  x", {{4, 5}}},
        {"\\w+X", "i", "ab-cdx", {{3, 3}}},
        {"\\w+@",
         "",
         "\xC3\xA9"
         "ab@",
         {{2, 3}}},
        {"\\w+@(?<=b@)", "", "a@ b@", {{3, 2}}},
        {"([a-z]+)ing", "", "Sing ring", {{5, 4}, {5, 1}}},
        {"([a-z]+)ing", "g", "sing, bringing", {{0, 1}, {6, 5}}},
    };
    for (const auto& c : cases) {
        TestPattern cp(c.pattern, c.options);
        ASSERT_EQ(cp.status, StatusOk) << c.pattern;
        EXPECT_EQ(RunFind(cp.p, c.subject).records, c.want) << c.pattern << " " << c.subject;
    }
}

}  // namespace
