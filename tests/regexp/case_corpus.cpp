// The regex case corpus: (pattern, options, subject, expected status and records, and
// optionally format and match limit). Records are as kvosRegExpFind_8u writes them:
// {offset, length}, {-1, -1} for a group that took no part; a single search lists every
// slot, a global one the groups of each match (slot 0 when there are none). Run through
// every entry point by tests/regexp/corpus_test.cpp.
#include "case_corpus.h"

namespace {

using Case = RegexCase;

const Case kCases[] = {
    // Literals, runs, escapes.
    {"abc", "", "xxabcx", {{2, 3}}, StatusOk},
    {"abc", "", "ab", {}, StatusOk},
    {"a\\.c", "", "abc a.c", {{4, 3}}, StatusOk},
    {"\\x41\\x{42}\\103", "", "zABC", {{1, 3}}, StatusOk},
    {"\\t\\n\\cA", "", "x\t\n\x01", {{1, 3}}, StatusOk},
    {"\\Qa.*\\E+", "", "a.**", {{0, 4}}, StatusOk},
    {"a b # comment\nc", "x", "abc", {{0, 3}}, StatusOk},
    {"", "", "abc", {{0, 0}}, StatusOk},
    {"", "", "", {{0, 0}}, StatusOk},
    // Dot, class escapes and UTF-8 characters.
    {"a.c",
     "",
     "a\xC3\xA9"
     "c",
     {{0, 4}},
     StatusOk},
    {"a.c", "", "a\nc", {}, StatusOk},
    {"a.c", "s", "a\nc", {{0, 3}}, StatusOk},
    {"\\d+",
     "",
     "\xC3\xA9"
     "123",
     {{2, 3}},
     StatusOk},
    {"\\D",
     "",
     "\xC3\xA9"
     "1",
     {{0, 2}},
     StatusOk},
    {"\\w+\\s\\S", "", "  ab\t\xE2\x82\xAC", {{2, 6}}, StatusOk},
    {"\\W", "", "ab_\xE2\x82\xAC", {{3, 3}}, StatusOk},
    {"\\C\\C", "", "\xC3\xA9", {{0, 2}}, StatusOk},
    {"\\X\\X",
     "",
     "e\xCC\x81"
     "a",
     {{0, 4}},
     StatusOk},
    // Classes, POSIX names, properties, scripts and blocks.
    {"[a-c]+", "", "xxbcaz", {{2, 3}}, StatusOk},
    {"[^a-c]+", "", "abxyc", {{2, 2}}, StatusOk},
    {"[a-z]+", "i", "12AbC3", {{2, 3}}, StatusOk},
    {"[\\d_]+", "", "ab1_2c", {{2, 3}}, StatusOk},
    {"[[:digit:]]+", "", "ab12", {{2, 2}}, StatusOk},
    {"[\\x{400}-\\x{4FF}]+", "", "a\xD0\x96\xD0\x97z", {{1, 4}}, StatusOk},
    {"\\p{Lu}+", "", "ab\xC3\x89Zc", {{2, 3}}, StatusOk},
    {"\\P{L}", "", "ab1", {{2, 1}}, StatusOk},
    {"\\p{L}+",
     "",
     "1\xCE\xB1\xCE\xB2"
     "c2",
     {{1, 5}},
     StatusOk},
    {"\\p{Greek}+",
     "",
     "a\xCE\xB1\xCE\xB2"
     "c",
     {{1, 4}},
     StatusOk},
    {"\\p{Cyrillic}", "", "a\xCE\xB1\xD0\x96", {{3, 2}}, StatusOk},
    {"\\p{InBasicLatin}+",
     "",
     "\xCE\xB1"
     "ab\xCE\xB2",
     {{2, 2}},
     StatusOk},
    {"\\p{N}+",
     "",
     "x\xD9\xA3"
     "4",
     {{1, 3}},
     StatusOk},
    // Anchors with and without m.
    {"^x", "", "ax\nx", {}, StatusOk},
    {"^x", "m", "ax\nx", {{3, 1}}, StatusOk},
    {"x$", "", "x\nx\n", {{2, 1}}, StatusOk},
    {"x$", "m", "x\nx\n", {{0, 1}}, StatusOk},
    {"x\\Z", "", "x\nx\n", {{2, 1}}, StatusOk},
    {"x\\z", "", "x\nx\n", {}, StatusOk},
    {"\\Ax", "m", "ax\nx", {}, StatusOk},
    {"\\bfoo\\b", "", "afoo foo", {{5, 3}}, StatusOk},
    {"\\Boo", "", "oo foo", {{4, 2}}, StatusOk},
    {"^?x", "", "ax", {{1, 1}}, StatusOk},
    {"^?x", "m", "ax", {{1, 1}}, StatusOk},
    {".*b", "", "aa\nab", {{3, 2}}, StatusOk},
    // Greedy and lazy repetition.
    {"a{2,3}", "", "aaaa", {{0, 3}}, StatusOk},
    {"a{2,3}?", "", "aaaa", {{0, 2}}, StatusOk},
    {"a{,2}b", "", "aaab", {{1, 3}}, StatusOk},
    {"c*a*?ca", "", "cca", {{0, 3}}, StatusOk},
    {"<.+?>", "", "<a><b>", {{0, 3}}, StatusOk},
    {"<.+>", "", "<a><b>", {{0, 6}}, StatusOk},
    {"x{0}y", "", "xy", {{1, 1}}, StatusOk},
    // Groups and alternation.
    {"(a|bc)*d", "", "abcd", {{0, 4}, {1, 2}}, StatusOk},
    {"(a)*", "", "aaa", {{0, 3}, {2, 1}}, StatusOk},
    {"(a)*", "", "", {{0, 0}, {-1, -1}}, StatusOk},
    {"(a|ab)(c|bcd)(d*)", "", "abcd", {{0, 4}, {0, 1}, {1, 3}, {4, 0}}, StatusOk},
    {"(a*)*", "", "b", {{0, 0}, {0, 0}}, StatusOk},
    {"(?:a|b)*?c", "", "abc", {{0, 3}}, StatusOk},
    {"(a|b){2}(c)", "", "xabc", {{1, 3}, {2, 1}, {3, 1}}, StatusOk},
    {"(a)|b", "", "b", {{0, 1}, {-1, -1}}, StatusOk},
    {"a|b|cd", "g", "cdab", {{0, 2}, {2, 1}, {3, 1}}, StatusOk},
    {"abc|abd|x", "", "zxabd", {{1, 1}}, StatusOk},
    {"ab|a", "", "xab", {{1, 2}}, StatusOk},
    // Inline options.
    {"a(?i)b", "", "ac Ab aB", {{6, 2}}, StatusOk},
    {"a(?i:b)c", "", "aBC aBc", {{4, 3}}, StatusOk},
    {"(?i)abc", "", "xABC", {{1, 3}}, StatusOk},
    {"(?s).", "", "\n", {{0, 1}}, StatusOk},
    {"(?m)^b", "", "a\nb", {{2, 1}}, StatusOk},
    {"A", "i", "xa", {{1, 1}}, StatusOk},
    // Back-references, also caseless.
    {"(a+)b\\1", "", "aabaa", {{0, 5}, {0, 2}}, StatusOk},
    {"(a)\\1", "i", "aA", {{0, 2}, {0, 1}}, StatusOk},
    {"(x)?a\\1", "", "aa", {}, StatusOk},
    // An empty capture's back-reference needs a byte after it, even though it takes none.
    {"(a*)b\\1", "", "b", {}, StatusOk},
    {"(a*)b\\1", "", "bc", {{0, 1}, {0, 0}}, StatusOk},
    // Atomic groups.
    {"(?>a+)b", "", "aaab", {{0, 4}}, StatusOk},
    {"(?>a+)ab", "", "aaab", {}, StatusOk},
    {"(?>a|ab)c", "", "abc", {}, StatusOk},
    {"(?>ab|a)*b", "", "ababb", {{0, 5}}, StatusOk},
    {"(?>a)*?b", "", "aab", {{0, 3}}, StatusOk},
    {"(?>a|b){2,}c", "", "abbac", {{0, 5}}, StatusOk},
    // Look-around.
    {"(?=(a))a", "", "a", {{0, 1}, {0, 1}}, StatusOk},
    {"a(?=b)", "", "acab", {{2, 1}}, StatusOk},
    {"a(?!b)", "", "abac", {{2, 1}}, StatusOk},
    {"(?<=ab)c", "", "abc", {{2, 1}}, StatusOk},
    {"(?<=ab)c", "", "bc", {}, StatusOk},
    {"(?<!a)b", "", "abcb", {{3, 1}}, StatusOk},
    {"(?<=\\d{2})x", "", "1x22x", {{4, 1}}, StatusOk},
    {"(?<=.)x", "", "\xC3\xA9x", {{2, 1}}, StatusOk},
    {"(?<=\xC3\xA9)x", "", "a\xC3\xA9x", {{3, 1}}, StatusOk},
    {"(?<=a|b)c", "", "xbc", {{2, 1}}, StatusOk},
    {"(?=ab)a", "", "xab", {{1, 1}}, StatusOk},
    {"(?!ab)a", "", "ab", {}, StatusOk},
    {"a$\n", "", "a\nb", {}, StatusOk},
    // Conditionals.
    {"(a)?(?(1)b|c)", "", "ab", {{0, 2}, {0, 1}}, StatusOk},
    {"(a)?(?(1)b|c)", "", "c", {{0, 1}, {-1, -1}}, StatusOk},
    {"(a)?(?(1)b)c", "", "c", {{0, 1}, {-1, -1}}, StatusOk},
    {"(?(?=a)ab|cd)", "", "xcdab", {{1, 2}}, StatusOk},
    // Global search, also with empty matches.
    {"a*", "g", "aa", {{0, 2}, {2, 0}}, StatusOk},
    {"a*?", "g", "a", {{0, 0}, {0, 1}, {1, 0}}, StatusOk},
    {"|ab", "g", "ab", {{0, 0}, {1, 0}, {2, 0}}, StatusOk},
    {"a*", "g", "", {{0, 0}}, StatusOk},
    {"\\Ax", "g", "xxx", {{0, 1}}, StatusOk},
    {"^x", "gm", "x\nx\nax", {{0, 1}, {2, 1}}, StatusOk},
    {"(a)(b)?", "g", "abac", {{0, 1}, {1, 1}, {2, 1}, {-1, -1}}, StatusOk},
    {"ab", "gi", "abABaB", {{0, 2}, {2, 2}, {4, 2}}, StatusOk},
    {"x*", "g", "\xC3\xA9", {{0, 0}, {2, 0}}, StatusOk},
    // Start strategies: leading literals behind options and groups, literal sets, the
    // leading run cut at its maximum, literals that begin inside a character.
    {"a{0,3}$", "", "aaaaa", {{2, 3}}, StatusOk},
    {"(a{1,3})b", "", "aaaaab", {{2, 4}, {2, 3}}, StatusOk},
    {"(?i)sherlock holmes", "", "Mr SHERLOCK Holmes", {{3, 15}}, StatusOk},
    {"(?:the) end", "", "then the end", {{5, 7}}, StatusOk},
    {"(?:cat|dog)s", "", "cat dogs", {{4, 4}}, StatusOk},
    {"(?i:cat|dog)s", "g", "CATs DoGs dogS", {{0, 4}, {5, 4}}, StatusOk},
    {"cats|dogs", "g", "dogs cats", {{0, 4}, {5, 4}}, StatusOk},
    {"x(?:ab|a)y|z", "g", "xay zxaby", {{0, 3}, {4, 1}, {5, 4}}, StatusOk},
    // Literals joined across a group's end: one per path, under one case rule, through
    // empty alternatives and capturing groups; not past a quantified group.
    {"(?:Sherlock) Holmes", "", "Sherlock Sherlock Holmes", {{9, 15}}, StatusOk},
    {"(?:ab|a)bc", "g", "abc abbc aabc", {{0, 3}, {4, 4}, {10, 3}}, StatusOk},
    {"(a|ab)(c|bcd)", "", "xabcd", {{1, 4}, {1, 1}, {2, 3}}, StatusOk},
    {"(cat|dog)s", "", "cat dogs", {{4, 4}, {4, 3}}, StatusOk},
    {"(?i)(?:cat|dog)S", "g", "CATs dogS", {{0, 4}, {5, 4}}, StatusOk},
    {"(?i:Ab)C", "g", "aBC abc ABC", {{0, 3}, {8, 3}}, StatusOk},
    {"(?:x(?i))y", "g", "xY xy XY", {{3, 2}}, StatusOk},
    {"(?:a|)b", "g", "cb ab", {{1, 1}, {3, 2}}, StatusOk},
    {"(?:ab)?c", "g", "c abc ac", {{0, 1}, {2, 3}, {7, 1}}, StatusOk},
    {"(?:ab)+c", "g", "abab abc", {{5, 3}}, StatusOk},
    {"(?:a|)\\xA9", "", "\xC3\xA9\xA9", {{2, 1}}, StatusOk},
    {"(?:\xC3\xA9|a)\\xA9", "", "a\xC3\xA9\xA9", {{1, 3}}, StatusOk},
    {"\\xA9", "", "\xC3\xA9\xA9", {{2, 1}}, StatusOk},
    {"\\xA9", "", "\xC3\xA9", {{1, 1}}, StatusOk, FormatBytes},
    {"a.",
     "g",
     "a\xC3\xA9"
     "a\xC3\xA9",
     {{0, 3}, {3, 3}},
     StatusOk,
     FormatBytes},
    // The required literal after leading units: absent, present only before a possible
    // match, present after a separator the units do not take.
    {"\\w+@", "", "abc def", {}, StatusOk},
    {"\\w+@", "", "ab-cd@", {{3, 3}}, StatusOk},
    {"\\w+@", "", "@ab", {}, StatusOk},
    {"\\w+\\s+x", "", "ab, cd  x", {{4, 5}}, StatusOk},
    {"\\w+X", "i", "ab-cdx", {{3, 3}}, StatusOk},
    {"\\w+@",
     "",
     "\xC3\xA9"
     "ab@",
     {{2, 3}},
     StatusOk},
    {"\\w+@(?<=b@)", "", "a@ b@", {{3, 2}}, StatusOk},
    {"([a-z]+)ing", "", "Sing ring", {{5, 4}, {5, 1}}, StatusOk},
    {"([a-z]+)ing", "g", "sing, bringing", {{0, 1}, {6, 5}}, StatusOk},
    {"(?:\\p{L}{1,2}?\xC3\xA9)\\p{L}", "", "xB\xC3\xA9\xD0\x96", {{0, 6}}, StatusOk},
    // Small match limits: the cut is reported whichever strategy runs.
    {"a", "", "a", {}, StatusMatchLimit, FormatUtf8, 0},
    {"ab|cd", "", "xcd", {{1, 2}}, StatusOk, FormatUtf8, 0},
    {"ab|cd", "g", "xcdab", {}, StatusMatchLimit, FormatUtf8, 1},
    {"ab|cd", "g", "xcdab", {{1, 2}, {3, 2}}, StatusOk, FormatUtf8, 2},
    {"(?:ab)+", "", "abababababab", {{0, 6}}, StatusOk, FormatUtf8, 8},
    {"(?:ab)+c", "g", "abc ababababab c", {{0, 3}}, StatusMatchLimit, FormatUtf8, 8},
    // Option words across group iterations, after look-around and atomic groups, and
    // results that no search shortcut may change.
    {"(?:b(?i)a)+", "", "baBA", {{0, 4}}, StatusOk},
    {"(?:x(?i))+?[y]", "", "xY", {{0, 2}}, StatusOk},
    {"(?=a(?i)|)a", "", "A", {{0, 1}}, StatusOk},
    {"(?>a(?i)|)a", "", "A", {{0, 1}}, StatusOk},
    {"(?i:){}A", "", "a", {{0, 1}}, StatusOk},
    {"(?i:){}[A]", "", "a", {{0, 1}}, StatusOk},
    {"a|b(?=(c))*", "g", "ab", {{-1, -1}, {-1, -1}}, StatusOk},
    {"(a*\\1+)a", "", "ab", {}, StatusOk},
    {"(a*\\1+)(?=a)a", "", "ab", {}, StatusOk},
    {"(\\1?\\1\\d)a", "", "21a", {{0, 3}, {0, 2}}, StatusOk},
    {"(?>(?>ba){2}|)", "", "ba", {{0, 0}}, StatusOk},
    {"(?>(a)|.)*c", "", "ac" + std::string(40, 'a'), {{0, 2}, {41, 1}}, StatusOk},
    {"(?>(a)|.)*c", "", "ac" + std::string(20, 'a'), {{0, 2}, {21, 1}}, StatusOk},
};

}  // namespace

const RegexCase* RegexCorpus(size_t* count) {
    *count = sizeof(kCases) / sizeof(kCases[0]);
    return kCases;
}
