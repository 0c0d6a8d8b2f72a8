// Replacement templates: replacer sizes (and the limit past which the size would not fit
// in 32 bits), the items a template parses into, the reference errors, the header written
// only on success, and guarded template and replacer blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/frame_test_util.h"
#include "common/guarded.h"
#include "kvochw7.h"
#include "regexp/replacer.h"

namespace {

struct Item {
    uint32_t kind;
    int32_t value;
    int32_t textAt;  // offset of a literal's text in the template, -1 for a reference
};

Item Lit(int32_t len, int32_t at) {
    return {kItemLiteral, len, at};
}
Item Ref(int32_t g) {
    return {kItemReference, g, -1};
}

// Reads the header and items of an initialised replacer block.
std::vector<Item> ReadItems(const uint8_t* block, const char* tmpl) {
    ReplacerHeader h;
    memcpy(&h, block, sizeof h);
    EXPECT_EQ(h.items, block + 16);
    std::vector<Item> out;
    for (int32_t i = 0; i < h.itemCount; ++i) {
        ReplaceItem it;
        memcpy(&it, block + 16 + 16 * size_t(i), sizeof it);
        int32_t at = -1;
        if (it.kind == kItemLiteral) at = int32_t(it.text - reinterpret_cast<const uint8_t*>(tmpl));
        out.push_back({it.kind, it.value, at});
    }
    return out;
}

bool operator==(const Item& a, const Item& b) {
    return a.kind == b.kind && a.value == b.value && a.textAt == b.textAt;
}

void PrintTo(const Item& i, std::ostream* os) {
    *os << (i.kind == kItemLiteral ? "Lit(" : "Ref(") << i.value << "," << i.textAt << ")";
}

TEST(ReplaceTemplate, ExportsNotServedByPlaceholder) {
    EXPECT_FALSE(ServedByPlaceholder("kvosRegExpReplaceGetSize"));
    EXPECT_FALSE(ServedByPlaceholder("kvosRegExpReplaceInit"));
    EXPECT_FALSE(ServedByPlaceholder("kvosRegExpReplace_8u"));
}

TEST(ReplaceTemplate, GetSize) {
    int32_t size = -1;
    EXPECT_EQ(kvosRegExpReplaceGetSize("a$1b", &size), StatusOk);
    EXPECT_EQ(size, 80);
    EXPECT_EQ(kvosRegExpReplaceGetSize(nullptr, &size), StatusOk);
    EXPECT_EQ(size, 16);
    EXPECT_EQ(kvosRegExpReplaceGetSize("", &size), StatusOk);
    EXPECT_EQ(size, 16);
    EXPECT_EQ(kvosRegExpReplaceGetSize("x", nullptr), StatusNullPointer);
    EXPECT_EQ(kvosRegExpReplaceGetSize(nullptr, nullptr), StatusNullPointer);
}

// 16 * length + 16 stays below 2^31 up to 134217726 bytes; one byte more would wrap, so
// such a template is refused by both GetSize and Init.
TEST(ReplaceTemplate, SizeLimit) {
    std::string big(size_t(kLongestTemplate) + 1, 'a');
    int32_t size = -1;
    EXPECT_EQ(kvosRegExpReplaceGetSize(big.c_str(), &size), StatusSize);
    EXPECT_EQ(size, -1);
    uint8_t block[64];
    memset(block, 0xA5, sizeof block);
    EXPECT_EQ(kvosRegExpReplaceInit(big.c_str(), reinterpret_cast<RegExpReplacer*>(block)),
              StatusSize);
    for (uint8_t b : block) ASSERT_EQ(b, 0xA5);
    big.pop_back();
    EXPECT_EQ(kvosRegExpReplaceGetSize(big.c_str(), &size), StatusOk);
    EXPECT_EQ(size, 0x7FFFFFF0);
}

struct ParseCase {
    const char* tmpl;
    Status status;
    std::vector<Item> items;
};

const ParseCase kParseCases[] = {
    {"", StatusOk, {}},
    {"abc", StatusOk, {Lit(3, 0)}},
    {"$&", StatusOk, {Ref(0)}},
    {"a$1b", StatusOk, {Lit(1, 0), Ref(1), Lit(1, 3)}},
    {"$12", StatusOk, {Ref(12)}},
    {"$007x", StatusOk, {Ref(7), Lit(1, 4)}},
    {"$1$2", StatusOk, {Ref(1), Ref(2)}},
    {"$&&", StatusOk, {Ref(0), Lit(1, 2)}},
    {"<$&>", StatusOk, {Lit(1, 0), Ref(0), Lit(1, 3)}},
    {"\\$1", StatusOk, {Ref(1)}},
    {"a\\b", StatusOk, {Lit(1, 0), Lit(1, 2)}},
    {"\\\\", StatusOk, {}},
    {"\\\\x", StatusOk, {Lit(1, 2)}},
    {"x\\", StatusOk, {Lit(1, 0)}},
    {"\xC3\xA9$1\xFF", StatusOk, {Lit(2, 0), Ref(1), Lit(1, 4)}},
    // Group numbers beyond 32 bits do not wrap round to small groups.
    {"$2147483647", StatusOk, {Ref(0x7FFFFFFF)}},
    {"$2147483648", StatusOk, {Ref(kHugeGroup)}},
    {"$4294967297", StatusOk, {Ref(kHugeGroup)}},
    {"$99999999999999999999999y", StatusOk, {Ref(kHugeGroup), Lit(1, 24)}},
    {"$", StatusBadReference, {}},
    {"$x", StatusBadReference, {}},
    {"$0", StatusBadReference, {}},
    {"$00", StatusBadReference, {}},
    {"ab$0c", StatusBadReference, {}},
    {"a$", StatusBadReference, {}},
    {"$$1", StatusBadReference, {}},
    {"\\$", StatusBadReference, {}},
    {"$1$", StatusBadReference, {}},
};

TEST(ReplaceTemplate, ParsesIntoItems) {
    for (const ParseCase& c : kParseCases) {
        size_t len = strlen(c.tmpl);
        // The template ends against an inaccessible page (its terminator is the last
        // readable byte); the replacer block has exactly the reported size.
        GuardedBuffer<char> tmpl(len + 1, GuardAt::End);
        memcpy(tmpl.data(), c.tmpl, len + 1);
        int32_t size = 0;
        ASSERT_EQ(kvosRegExpReplaceGetSize(tmpl.data(), &size), StatusOk);
        ASSERT_EQ(size, int32_t(16 * len + 16));
        GuardedBuffer<uint8_t> block(size_t(size), GuardAt::End);
        RegExpReplacer* r = reinterpret_cast<RegExpReplacer*>(block.data());
        ASSERT_EQ(kvosRegExpReplaceInit(tmpl.data(), r), c.status) << c.tmpl;
        EXPECT_TRUE(block.OutsideIntact()) << c.tmpl;
        if (c.status != StatusOk) {
            // The header is written only on success.
            for (int i = 0; i < 16; ++i) ASSERT_EQ(block[i], 0xA5) << c.tmpl;
            continue;
        }
        EXPECT_EQ(ReadItems(block.data(), tmpl.data()), c.items) << c.tmpl;
    }
}

TEST(ReplaceTemplate, NullArguments) {
    uint8_t block[32];
    memset(block, 0xA5, sizeof block);
    RegExpReplacer* r = reinterpret_cast<RegExpReplacer*>(block);
    EXPECT_EQ(kvosRegExpReplaceInit("a", nullptr), StatusNullPointer);
    EXPECT_EQ(kvosRegExpReplaceInit(nullptr, nullptr), StatusNullPointer);
    ASSERT_EQ(kvosRegExpReplaceInit(nullptr, r), StatusOk);
    int32_t count;
    memcpy(&count, block, 4);
    EXPECT_EQ(count, 0);
}

// A replacer initialised again after a failed template is usable as usual.
TEST(ReplaceTemplate, ReinitialisedAfterFailure) {
    std::vector<uint8_t> block(16 * 8 + 16, 0xA5);
    RegExpReplacer* r = reinterpret_cast<RegExpReplacer*>(block.data());
    const char* bad = "ab$x";
    const char* good = "$2-$1";
    ASSERT_EQ(kvosRegExpReplaceInit(bad, r), StatusBadReference);
    ASSERT_EQ(kvosRegExpReplaceInit(good, r), StatusOk);
    EXPECT_EQ(ReadItems(block.data(), good), (std::vector<Item>{Ref(2), Lit(1, 2), Ref(1)}));
}

}  // namespace
