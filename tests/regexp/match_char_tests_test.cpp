// Character tests: CharStep against a plain decoder, stepping back against the forward
// walk over random bytes, the caseless byte comparison over all byte pairs, the escape
// predicates, the property test and class evaluation.
#include <gtest/gtest.h>

#include <vector>

#include "common/guarded.h"
#include "regexp/char_tests.h"

namespace {

// Plain decoder: n leading ones, n - 1 continuation bytes inside the subject, shortest form.
CharStepResult ReferenceStep(const uint8_t* p, const uint8_t* end) {
    // A result is {length, value, valid}. Each rejection below returns {1, b, 0}, one raw byte, so
    // a walk over malformed input still moves forward by one.
    uint32_t b = p[0];
    if (b < 0x80) return {1, b, 1};
    int n = 0;
    while (n < 8 && (b & (0x80u >> n))) ++n;
    // One leading 1 bit marks a continuation byte with no lead before it; seven or eight are 0xFE
    // and 0xFF, which begin no sequence.
    if (n == 1 || n > 6) return {1, b, 0};
    // The lead byte keeps its low 7 - n bits: 0xC3 has n = 2, mask 0x1F and leaves 3; at n = 6 a
    // single bit is left.
    uint32_t v = b & ((1u << (7 - n)) - 1);
    for (int k = 1; k < n; ++k) {
        // The bound must be tested before p[k] is read, since the subject ends at an inaccessible
        // page.
        if (p + k >= end || (p[k] & 0xC0) != 0x80) return {1, b, 0};
        v = (v << 6) | (p[k] & 0x3F);
    }
    // Largest value each length from 1 to 6 can hold. Six bytes carry 1 + 5 * 6 = 31 bits, so the
    // search below stops inside the table.
    const uint32_t limits[] = {0x7F, 0x7FF, 0xFFFF, 0x1FFFFF, 0x3FFFFFF, 0x7FFFFFFF};
    int shortest = 1;
    while (limits[shortest - 1] < v) ++shortest;
    // 0xC0 0xAF decodes to 0x2F, which fits one byte, so its two-byte form is refused. Surrogates
    // and values above 0x10FFFF are not refused: 0xED 0xA0 0x80 gives a valid 0xD800.
    if (shortest != n) return {1, b, 0};
    return {n, v, 1};
}

TEST(CharTests, CharStepAgainstReference) {
    TestRandom rnd(3);
    for (int round = 0; round < 20000; ++round) {
        // Up to seven bytes, so a six-byte sequence can fit with a byte to spare, while shorter
        // buffers cut sequences off at the guard page.
        size_t len = 1 + rnd.Below(7);
        GuardedBuffer<uint8_t> buf(len, GuardAt::End);
        for (size_t k = 0; k < len; ++k) {
            // Half of the bytes are 0xC0 and above and a quarter are continuation bytes, as
            // uniform bytes would seldom form long sequences.
            uint32_t pick = rnd.Below(4);
            buf[k] = pick == 0   ? uint8_t(rnd.Below(256))
                     : pick == 1 ? uint8_t(0x80 | rnd.Below(64))
                                 : uint8_t(0xC0 | rnd.Below(64));
        }
        CharStepResult got = CharStep(buf.data(), buf.data() + len);
        CharStepResult want = ReferenceStep(buf.data(), buf.data() + len);
        ASSERT_EQ(got.length, want.length);
        ASSERT_EQ(got.value, want.value);
        ASSERT_EQ(got.valid, want.valid);
    }
    // The smallest value that needs six bytes: the lead adds 0 and 0x84 adds 4, shifted left by 24
    // to 0x4000000, one past the five-byte limit.
    const uint8_t six[] = {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80};
    EXPECT_EQ(CharStep(six, six + 6).length, 6);
    EXPECT_EQ(CharStep(six, six + 6).value, 0x4000000u);
    const uint8_t overlong[] = {0xC0, 0xAF};
    EXPECT_EQ(CharStep(overlong, overlong + 2).length, 1);
    EXPECT_EQ(CharStep(overlong, overlong + 2).valid, 0);
    const uint8_t ff[] = {0xFF, 0xFE};
    EXPECT_EQ(CharStep(ff, ff + 2).valid, 0);
    EXPECT_EQ(CharStep(ff + 1, ff + 2).valid, 0);
}

TEST(CharTests, StepBackRetracesTheForwardWalk) {
    TestRandom rnd(5);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> s(1 + rnd.Below(24));
        for (auto& b : s) {
            uint32_t pick = rnd.Below(3);
            b = pick == 0   ? uint8_t(rnd.Below(256))
                : pick == 1 ? uint8_t(0x80 | rnd.Below(64))
                            : uint8_t(0xC0 | rnd.Below(64));
        }
        // The walk may start in the middle of a character; stepping back has to respect that start
        // and not join bytes before it.
        const uint8_t* first = s.data() + rnd.Below(uint32_t(s.size()));
        const uint8_t* end = s.data() + s.size();
        std::vector<const uint8_t*> bounds{first};
        for (const uint8_t* q = first; q < end;) {
            q += CharStep(q, end).length;
            bounds.push_back(q);
        }
        // Neighbouring bounds are one forward step apart. For C3 A9 A9 the forward steps are 2 and
        // 1, so stepping back from the end must give 1, then 2.
        for (size_t k = bounds.size() - 1; k > 0; --k)
            ASSERT_EQ(CharStepBack(first, bounds[k], end), int32_t(bounds[k] - bounds[k - 1]));
    }
}

TEST(CharTests, CaselessByteEqualAllPairs) {
    for (uint32_t s = 0; s < 256; ++s) {
        for (uint32_t p = 0; p < 256; ++p) {
            // The letter condition matters because '@' and '`' also differ by 0x20 only. Testing s
            // is enough: flipping that bit in a letter gives a letter.
            bool letter = (s >= 'A' && s <= 'Z') || (s >= 'a' && s <= 'z');
            bool want = s == p || (letter && (s ^ p) == 0x20);
            ASSERT_EQ(CaselessByteEqual(s, p), want) << s << " " << p;
        }
    }
}

TEST(CharTests, EscapePredicates) {
    // The sign carries the answer: zero or more is a match, negative is none.
    EXPECT_GE(EscapeTest('.', 'a', 0), 0);
    EXPECT_LT(EscapeTest('.', '\n', 0), 0);
    EXPECT_GE(EscapeTest('.', '\n', OptDotAll), 0);
    EXPECT_GE(EscapeTest('d', '7', 0), 0);
    // Bytes from 0x80 up fail \d and so pass \D.
    EXPECT_LT(EscapeTest('d', 0xC3, 0), 0);
    EXPECT_GE(EscapeTest('D', 0xC3, 0), 0);
    // Form feed counts as space, vertical tab does not.
    EXPECT_GE(EscapeTest('s', 0x0C, 0), 0);
    EXPECT_LT(EscapeTest('s', 0x0B, 0), 0);
    EXPECT_GE(EscapeTest('S', 0x0B, 0), 0);
    EXPECT_GE(EscapeTest('w', '_', 0), 0);
    EXPECT_LT(EscapeTest('w', '-', 0), 0);
    EXPECT_GE(EscapeTest('W', 0xE2, 0), 0);
    // A letter that names no character escape matches nothing, not even itself.
    EXPECT_LT(EscapeTest('x', 'x', 0), 0);
}

TEST(CharTests, PropertyTest) {
    Node lu{NodeProperty, 0x82, 0, 0, nullptr};
    Node letter{NodeProperty, 0x80, 0, 0, nullptr};
    // For a property node, -1 in the third field inverts the test.
    Node notLu{NodeProperty, 0x82, -1, 0, nullptr};
    Node cn{NodeProperty, 0x2010, 0, 0, nullptr};
    EXPECT_TRUE(PropertyTest(lu, 'A', 0));
    EXPECT_FALSE(PropertyTest(lu, 'a', 0));
    EXPECT_TRUE(PropertyTest(letter, 'a', 0));
    // U+0378 has no assigned character, so this result and the next depend on the Unicode tables
    // in use.
    EXPECT_TRUE(PropertyTest(cn, 0x378, 0));
    EXPECT_TRUE(PropertyTest(notLu, 0x378, 0));
    EXPECT_FALSE(PropertyTest(cn, 0x4E00, 0));
    // The Kelvin sign folds to 'k', so the two are equal only when case is ignored.
    Node kelvin{NodeWideChar, 0x212A, 0, 0, nullptr};
    EXPECT_TRUE(PropertyTest(kelvin, 'k', OptIgnoreCase));
    EXPECT_FALSE(PropertyTest(kelvin, 'k', 0));
    Node range{NodeCodeRange, 0x100, 0x17F, 0, nullptr};
    // A code range is inverted by its fourth field, unlike the property node above. Both ends of
    // the range belong to it.
    Node notRange{NodeCodeRange, 0x100, 0x17F, 1, nullptr};
    EXPECT_TRUE(PropertyTest(range, 0x17F, 0));
    EXPECT_FALSE(PropertyTest(range, 0x180, 0));
    EXPECT_TRUE(PropertyTest(notRange, 0x180, 0));
    // Inclusive low and high pairs; the node's 3 counts pairs, not numbers. The last pair holds
    // the single value 0x1000.
    static const uint32_t pairs[] = {0x10, 0x20, 0x30, 0x40, 0x1000, 0x1000};
    Node set{NodeRangeSet, 1, 0, 3, reinterpret_cast<const uint8_t*>(pairs)};
    // With no pairs nothing is in the set, so the inverted set accepts every value.
    Node empty{NodeRangeSet, 1, -1, 0, reinterpret_cast<const uint8_t*>(pairs)};
    for (uint32_t v : {0x10u, 0x20u, 0x35u, 0x1000u}) EXPECT_TRUE(PropertyTest(set, v, 0)) << v;
    for (uint32_t v : {0x0Fu, 0x21u, 0x41u, 0xFFFu, 0x1001u})
        EXPECT_FALSE(PropertyTest(set, v, 0)) << v;
    EXPECT_TRUE(PropertyTest(empty, 0x10, 0));
    Node other{NodeChar, 'a', 0, 0, nullptr};
    EXPECT_FALSE(PropertyTest(other, 'a', 0));
}

TEST(CharTests, ClassEvaluation) {
    // [^a-z\d] members: inverted class over a range and a digit escape.
    Node cls[] = {{NodeClass, -1, 2, 0, nullptr},
                  {NodeRange, 'a', 'z', 0, nullptr},
                  {NodeClassEscape, 'd', 0, 0, nullptr}};
    int32_t len = 0;
    const uint8_t q[] = {'Q'}, lq[] = {'q'}, five[] = {'5'}, e2[] = {0xC3, 0xA9};
    EXPECT_TRUE(ClassMatches(cls, 0, q, q + 1, 0, &len));
    EXPECT_FALSE(ClassMatches(cls, 0, lq, lq + 1, 0, &len));
    EXPECT_FALSE(ClassMatches(cls, 0, five, five + 1, 0, &len));
    // U+00E9 is in neither member, so the inverted class takes it, and len reports both of its
    // bytes.
    EXPECT_TRUE(ClassMatches(cls, 0, e2, e2 + 2, 0, &len));
    EXPECT_EQ(len, 2);
    // Member inversion, caseless ranges, a property member.
    Node inv[] = {{NodeClass, 0, 1, 0, nullptr}, {NodeChar, 'x', 0, uint32_t(-1), nullptr}};
    EXPECT_TRUE(ClassMatches(inv, 0, q, q + 1, 0, &len));
    const uint8_t x[] = {'x'};
    EXPECT_FALSE(ClassMatches(inv, 0, x, x + 1, 0, &len));
    Node ci[] = {{NodeClass, 0, 1, 0, nullptr}, {NodeRange, 'a', 'z', 0, nullptr}};
    EXPECT_TRUE(ClassMatches(ci, 0, q, q + 1, OptIgnoreCase, &len));
    EXPECT_FALSE(ClassMatches(ci, 0, q, q + 1, 0, &len));
    Node prop[] = {{NodeClass, 0, 1, 0, nullptr}, {NodeProperty, 0x81, 0, 0, nullptr}};
    EXPECT_TRUE(ClassMatches(prop, 0, e2, e2 + 2, 0, &len));
    // A member kind that cannot test a character adds no match.
    Node other[] = {{NodeClass, 0, 1, 0, nullptr}, {NodeAssert, '^', 0, 0, nullptr}};
    EXPECT_FALSE(ClassMatches(other, 0, q, q + 1, 0, &len));
}

// The byte-only class test answers as the full evaluation does for every ASCII byte,
// or defers (-1) only for the members that need the character's fold or properties.
TEST(CharTests, AsciiClassTestAgreesWithClassMatches) {
    // The inverted 'q' member alone admits every byte but 'q', so without case folding only 'q'
    // fails.
    Node plain[] = {{NodeClass, 0, 4, 0, nullptr},
                    {NodeRange, 'A', 'F', 0, nullptr},
                    {NodeChar, ';', 0, 0, nullptr},
                    {NodeClassEscape, 'd', 0, 0, nullptr},
                    {NodeChar, 'q', 0, uint32_t(-1), nullptr}};
    Node negated[] = {{NodeClass, -1, 2, 0, nullptr},
                      {NodeChar, ';', 0, 0, nullptr},
                      {NodeRange, 'a', 'z', 0, nullptr}};
    // No member is ASCII, yet folding can reach it: U+017F in the range folds to 's'. Hence this
    // class may defer when case is ignored.
    Node wide[] = {{NodeClass, 0, 2, 0, nullptr},
                   {NodeChar, 0xE9, 0, 0, nullptr},
                   {NodeRange, 0x100, 0x17F, 0, nullptr}};
    Node prop[] = {{NodeClass, 0, 2, 0, nullptr},
                   {NodeChar, 'x', 0, 0, nullptr},
                   {NodeProperty, 0x81, 0, 0, nullptr}};
    const Node* classes[] = {plain, negated, wide, prop};
    for (const Node* cls : classes) {
        for (uint32_t opts : {0u, uint32_t(OptIgnoreCase)}) {
            int32_t deferred = 0;
            for (uint32_t b = 0; b < 0x80; ++b) {
                const uint8_t s[] = {uint8_t(b)};
                int32_t len = 0;
                const int32_t t = AsciiClassTest(cls, 0, b, opts);
                // A deferred byte has no answer to compare, so it is only counted.
                if (t < 0) {
                    ++deferred;
                    continue;
                }
                EXPECT_EQ(t == 1, ClassMatches(cls, 0, s, s + 1, opts, &len)) << b << " " << opts;
            }
            // Deferring is permitted for these classes, not required; the others must answer all
            // 128 bytes themselves.
            const bool mayDefer = cls == prop || (cls == wide && opts != 0);
            if (!mayDefer) {
                EXPECT_EQ(deferred, 0) << opts;
            }
        }
    }
}

TEST(CharTests, GraphemeBaseAndMark) {
    // The triples are CharStep results. A base must be a valid, assigned character that is no
    // mark: 0xFF is invalid, U+0301 is a combining accent and U+0378 is unassigned.
    EXPECT_TRUE(IsGraphemeBase({1, 'a', 1}));
    EXPECT_FALSE(IsGraphemeBase({1, 0xFF, 0}));
    EXPECT_FALSE(IsGraphemeBase({2, 0x301, 1}));
    EXPECT_FALSE(IsGraphemeBase({2, 0x378, 1}));
    EXPECT_TRUE(IsGraphemeMark({2, 0x301, 1}));
    EXPECT_FALSE(IsGraphemeMark({1, 'a', 1}));
}

}  // namespace
