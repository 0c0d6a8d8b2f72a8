/* Public interface of libkvochw7-8.2.so: string primitives for byte and UTF-16 strings
 * and a backtracking regular-expression engine on byte strings. Valid C and C++; the
 * record layouts are checked by static_asserts in the tests. The pattern language,
 * templates and the loops built on these calls are described in docs/guide.md.
 *
 * Names: kvos + operation + element type + suffixes. 8u: unsigned bytes; 16u: unsigned
 * 16-bit UTF-16 code units, never combined into surrogate pairs except by the UTF
 * conversion; 8u32u/16u32u: a string in, a 32-bit hash out. _I: in place (the string is
 * both source and destination). _Z: zero-terminated arguments, no length. _D2L: a list of
 * strings, given as an array of pointers and an array of lengths of the same size.
 *
 * Results. Every function except kvochGetLibVersion, kvosRegExpFree and
 * kvosRegExpMultiFree returns a Status: 0 success, negative an error, positive a warning
 * (the outputs are valid as far as they go). On an error nothing is written, except where
 * a function says otherwise: the _D2L list functions check each list entry when they
 * reach it (entries before a bad one are already done), a failed compile writes the error
 * offset (kvosRegExpInitAlloc also a null object), and a global kvosRegExpFind_8u that
 * ends with StatusMatchLimit keeps the records found before.
 *
 * Arguments are checked in a fixed order: first every required pointer
 * (StatusNullPointer), then every length, count and position (StatusNegativeLength), then
 * counts that must be at least 1 (StatusSize), then the kind of a passed object
 * (StatusNotPattern). A null pointer therefore wins over a bad length.
 *
 * Lengths, counts and positions are signed 32-bit numbers of elements (bytes for 8u,
 * units for 16u), never bytes of a 16u string. A length of 0 is valid and gives the empty
 * result, except in kvosRegExpReplace_8u and kvosRegExpMultiFind_8u (StatusSize).
 * Searches write a position through an index pointer; -1 means not found and comes with
 * StatusOk. Destinations must have room for the whole result. Memory: only the two
 * InitAlloc functions allocate anything that outlives the call; a regular-expression
 * search (find, replacement, set) may take working memory from the core layer's allocator
 * for deep paths, its automaton and large literal sets, and releases it before it
 * returns. The library never keeps a caller's buffer except where a function says so
 * (replacers keep their template, sets keep their patterns).
 *
 * Threads: the library has no global mutable state, starts no threads and takes no locks.
 * Every function may run on any thread, any number at once, with one rule: a pattern
 * object (RegExpPattern) is the scratch space of its searches, so it serves one find or
 * replacement at a time, directly or through a pattern set; give each thread its own
 * pattern object. Replacers may be shared between threads; a set and its patterns serve
 * one search at a time. */
#ifndef KVOCHW7_H
#define KVOCHW7_H

#include <stdint.h>

/* Version of this header; kvochGetLibVersion reports the loaded library's. */
#define KVOCHW7_VERSION_MAJOR 8
#define KVOCHW7_VERSION_MINOR 2
#define KVOCHW7_VERSION_RELEASE 3
#define KVOCHW7_VERSION_BUILD 48108
/* One number for comparisons in the preprocessor: 80203 for 8.2.3. */
#define KVOCHW7_VERSION \
    (KVOCHW7_VERSION_MAJOR * 10000 + KVOCHW7_VERSION_MINOR * 100 + KVOCHW7_VERSION_RELEASE)
#define KVOCHW7_VERSION_TEXT "8.2.3 (r48108)"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t Status;

/* Status values. */
enum {
    StatusOk = 0,                /* success */
    StatusIdNotFound = -2,       /* no pattern with that identifier in the set */
    StatusZeroId = -5,           /* a pattern identifier of 0 was given */
    StatusSize = -6,             /* a count or capacity below 1 where 1 is required, or an
                                    object too large for a 32-bit size */
    StatusOutOfRange = -7,       /* a value outside its allowed set */
    StatusNullPointer = -8,      /* a required pointer is null, or an allocation failed */
    StatusNoFreeSlot = -9,       /* the pattern set has no free entry */
    StatusNegativeLength = -119, /* a length, count or position negative or out of range */
    StatusBadEscape = -183,      /* malformed hexadecimal, property or \c escape, or a
                                    trailing backslash */
    StatusBadClass = -184,       /* malformed bracket class or POSIX name */
    StatusBadReference = -185,   /* reference to a capture group that does not exist */
    StatusBadSyntax = -186,      /* malformed group structure or a limit exceeded */
    StatusBadQuantifier = -187,  /* quantifier without operand, after a quantifier, bad bounds */
    StatusMatchLimit = -188,     /* the match limit cut the search short */
    StatusNotPattern = -189,     /* the object is not a compiled pattern */
    StatusBadOption = -190,      /* option letter other than g, i, m, s, x */
    StatusWarnTruncated = 12,    /* the match array was too small for all records of a match */
    StatusWarnMoreParts = 26,    /* splitting stopped at the part capacity */
    StatusWarnPartTruncated = 27 /* a split part was cut to its destination's capacity */
};

/* The status's name and meaning, for messages ("StatusBadSyntax: malformed group
 * structure or a limit exceeded"); "unknown status" for a value not listed above. The
 * text is constant; this function is part of the header, not of the library. */
static inline const char* kvoStatusText(Status status) {
    switch (status) {
        case StatusOk:
            return "StatusOk: success";
        case StatusIdNotFound:
            return "StatusIdNotFound: no pattern with that identifier in the set";
        case StatusZeroId:
            return "StatusZeroId: a pattern identifier of 0 was given";
        case StatusSize:
            return "StatusSize: a count or capacity is below 1 where 1 is required";
        case StatusOutOfRange:
            return "StatusOutOfRange: a value outside its allowed set";
        case StatusNullPointer:
            return "StatusNullPointer: a required pointer is null, or an allocation failed";
        case StatusNoFreeSlot:
            return "StatusNoFreeSlot: the pattern set has no free entry";
        case StatusNegativeLength:
            return "StatusNegativeLength: a length, count or position is negative or out of range";
        case StatusBadEscape:
            return "StatusBadEscape: malformed hexadecimal or property escape";
        case StatusBadClass:
            return "StatusBadClass: malformed bracket class or POSIX class name";
        case StatusBadReference:
            return "StatusBadReference: reference to a capture group that does not exist";
        case StatusBadSyntax:
            return "StatusBadSyntax: malformed group structure or a limit exceeded";
        case StatusBadQuantifier:
            return "StatusBadQuantifier: quantifier without operand, after a quantifier, or with "
                   "bad bounds";
        case StatusMatchLimit:
            return "StatusMatchLimit: the search ran out of its match limit";
        case StatusNotPattern:
            return "StatusNotPattern: the object is not a compiled pattern";
        case StatusBadOption:
            return "StatusBadOption: option letter other than g, i, m, s, x";
        case StatusWarnTruncated:
            return "StatusWarnTruncated: the match array was too small for all records of a match";
        case StatusWarnMoreParts:
            return "StatusWarnMoreParts: splitting stopped at the part capacity";
        case StatusWarnPartTruncated:
            return "StatusWarnPartTruncated: a split part was cut to its destination's capacity";
    }
    return "unknown status";
}

/* Option bits that a compile stores in the pattern object for the option letters
 * s, m, i, x, g (callers pass the letters to kvosRegExpInit, not these bits). */
enum {
    OptDotAll = 0x01,
    OptMultiline = 0x02,
    OptIgnoreCase = 0x04,
    OptExtended = 0x08,
    OptGlobal = 0x10
};

/* Subject formats of kvosRegExpSetFormat: how a search moves on from a start position
 * where no match begins. FormatUtf8 (the default after every compile) steps over one
 * whole UTF-8 character, so matches never start inside a multi-byte sequence (an invalid
 * byte counts as one character); FormatBytes steps one byte. */
enum { FormatBytes = 0, FormatUtf8 = 1 };

/* The library's constant version record (kvochGetLibVersion): 8, 2, 3, 48108, "w7",
 * "kvoCH AVX (w7)", "8.2.3 (r48108)", "Jul 23 2015". */
typedef struct LibVersionRecord {
    int32_t versionMajor;
    int32_t versionMinor;
    int32_t releaseNumber;
    int32_t buildNumber;
    char cpuCode[4];
    const char* libraryName;
    const char* versionText;
    const char* buildDateText;
} LibVersionRecord;

/* One match or capture group inside the caller's subject: start pointer and length in
 * bytes; null start and length -1 for a group that took no part in the match. Which
 * records a search writes is described at kvosRegExpFind_8u. */
typedef struct RegExpMatch {
    const uint8_t* start;
    int32_t length;
} RegExpMatch;

/* One per entry of a pattern set (record i belongs to entry i, not to identifier i),
 * filled by kvosRegExpMultiFind_8u. The caller sets numMatches and matches before each
 * search. */
typedef struct RegExpSetResult {
    int32_t valid;      /* 1 when the entry held a pattern (searched, or ruled out) */
    int32_t id;         /* the entry's identifier */
    int32_t numMatches; /* in: capacity of matches; out: records written */
    Status status;      /* what kvosRegExpFind_8u returned for this pattern */
    RegExpMatch* matches;
} RegExpSetResult;

/* Caller-allocated object blocks, sized by their GetSize functions (or allocated by the
 * InitAlloc functions). Each is one flat block that points into itself: it stays valid only
 * at the address where it was initialised (never copy or move one), and it holds no
 * allocations of its own. */
typedef struct RegExpPattern RegExpPattern;
typedef struct RegExpReplacer RegExpReplacer;
typedef struct RegExpSet RegExpSet;

/* ==== Version ==== */

/* The address of the constant version record, the same on every call; never changed or
 * released. */
const LibVersionRecord* kvochGetLibVersion(void);

/* ==== Comparison and equality ====
 * Two strings of the same length len (elements) are compared element by element; result
 * is written on StatusOk. Ordering comparisons write the difference of the first pair of
 * (folded) elements that differ, taken as unsigned values (bytes 255 and 1 give 254;
 * "a" against "c" gives -2), or 0 when all len elements agree; not just its sign.
 * Errors: src1, src2 or result null: StatusNullPointer; len < 0: StatusNegativeLength.
 *
 * kvosCompare_*: exact. kvosEqual_*: writes 1 when all len elements are equal, else 0
 * (len 0 gives 1). kvosCompareIgnoreCaseLatin_*: folds only the ASCII capitals A-Z to
 * a-z before comparing (so '[' to '`' order below every letter, and letters outside A-Z,
 * such as bytes 0xC0-0xDE or U+00C0, compare exactly). kvosCompareIgnoreCase_16u: folds
 * each UTF-16 unit on its own through the library's simple lowercase mapping (the table
 * of kvosLowercase_16u: a Unicode 2.0 repertoire; U+0130 folds to 'i'; units without a
 * lowercase mapping, such as U+00DF, U+1E9E, U+212A and U+2126, compare as themselves, so
 * U+212A against 'k' is not 0), with no full case folding and no surrogate pairs. */
Status kvosCompare_8u(const uint8_t* src1, const uint8_t* src2, int32_t len, int32_t* result);
Status kvosCompare_16u(const uint16_t* src1, const uint16_t* src2, int32_t len, int32_t* result);
Status kvosCompareIgnoreCaseLatin_8u(const uint8_t* src1, const uint8_t* src2, int32_t len,
                                     int32_t* result);
Status kvosCompareIgnoreCaseLatin_16u(const uint16_t* src1, const uint16_t* src2, int32_t len,
                                      int32_t* result);
Status kvosCompareIgnoreCase_16u(const uint16_t* src1, const uint16_t* src2, int32_t len,
                                 int32_t* result);
Status kvosEqual_8u(const uint8_t* src1, const uint8_t* src2, int32_t len, int32_t* result);
Status kvosEqual_16u(const uint16_t* src1, const uint16_t* src2, int32_t len, int32_t* result);

/* ==== Element and substring search ====
 * index receives, on StatusOk, the position in elements of the first occurrence (the last
 * for the Rev forms) or -1 when there is none. Elements are compared as plain numbers.
 *
 * kvosFindC_*, kvosFindRevC_*: the element val in src[0, len); 0 is an ordinary value.
 *   Errors: src or index null: StatusNullPointer; len < 0: StatusNegativeLength.
 * kvosFind_*, kvosFindRev_*: the substring find[0, findLen) in src[0, len); overlapping
 *   occurrences count ("aa" in "aaaa": 0 forwards, 2 backwards). An empty pattern, or one
 *   longer than the string, gives -1 (not 0).
 *   Errors: src, find or index null: StatusNullPointer; len or findLen < 0:
 *   StatusNegativeLength.
 * kvosFindC_Z_*: src ends at its first zero element; val 0 finds that terminator, so the
 *   index is the string's length. Errors: src null, then index null: StatusNullPointer.
 * kvosFind_Z_*: both arguments end at their first zero element; then as kvosFind_*, so an
 *   empty pattern gives -1. Errors: src, find or index null: StatusNullPointer. */
Status kvosFindC_8u(const uint8_t* src, int32_t len, uint8_t val, int32_t* index);
Status kvosFindC_16u(const uint16_t* src, int32_t len, uint16_t val, int32_t* index);
Status kvosFindRevC_8u(const uint8_t* src, int32_t len, uint8_t val, int32_t* index);
Status kvosFindRevC_16u(const uint16_t* src, int32_t len, uint16_t val, int32_t* index);
Status kvosFind_8u(const uint8_t* src, int32_t len, const uint8_t* find, int32_t findLen,
                   int32_t* index);
Status kvosFind_16u(const uint16_t* src, int32_t len, const uint16_t* find, int32_t findLen,
                    int32_t* index);
Status kvosFindRev_8u(const uint8_t* src, int32_t len, const uint8_t* find, int32_t findLen,
                      int32_t* index);
Status kvosFindRev_16u(const uint16_t* src, int32_t len, const uint16_t* find, int32_t findLen,
                       int32_t* index);
Status kvosFindC_Z_8u(const uint8_t* src, uint8_t val, int32_t* index);
Status kvosFindC_Z_16u(const uint16_t* src, uint16_t val, int32_t* index);
Status kvosFind_Z_8u(const uint8_t* src, const uint8_t* find, int32_t* index);
Status kvosFind_Z_16u(const uint16_t* src, const uint16_t* find, int32_t* index);

/* ==== Character-set search ====
 * index receives the position of the first (Rev: last) element of src[0, len) that equals
 * any element of set[0, setLen), or -1; the order and repetitions of the set do not
 * matter and 0 is an ordinary member. len 0 or setLen 0 gives -1.
 * Errors: src, set or index null: StatusNullPointer; len or setLen < 0:
 * StatusNegativeLength. The 16u forms use about 8 KB of stack for large sets. */
Status kvosFindCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen,
                       int32_t* index);
Status kvosFindCAny_16u(const uint16_t* src, int32_t len, const uint16_t* set, int32_t setLen,
                        int32_t* index);
Status kvosFindRevCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen,
                          int32_t* index);
Status kvosFindRevCAny_16u(const uint16_t* src, int32_t len, const uint16_t* set, int32_t setLen,
                           int32_t* index);

/* ==== Case conversion ====
 * Copying forms write dst[i] from src[i] for i < len (dst may equal src, which gives the
 * in-place result); the _I forms convert srcDst in place. The length never changes.
 * Latin forms change only the ASCII letters: Lowercase A-Z to a-z, Uppercase a-z to A-Z;
 * every other byte or unit (including 0x80-0xFF and U+00E0) is copied as it is.
 * kvosLowercase_16u / kvosUppercase_16u map each UTF-16 unit on its own through the
 * library's simple one-to-one case table (a Unicode 2.0 repertoire: no euro sign or
 * later letters, some mappings older than current Unicode, such as U+10A0-U+10C5
 * lowercasing to U+10D0-U+10F5); units without a mapping, surrogates included, are
 * copied; no full mappings (U+00DF stays U+00DF).
 * Errors: src or dst (srcDst) null: StatusNullPointer; len < 0: StatusNegativeLength;
 * len 0 writes nothing. */
Status kvosLowercaseLatin_8u(const uint8_t* src, uint8_t* dst, int32_t len);
Status kvosLowercaseLatin_16u(const uint16_t* src, uint16_t* dst, int32_t len);
Status kvosUppercaseLatin_8u(const uint8_t* src, uint8_t* dst, int32_t len);
Status kvosUppercaseLatin_16u(const uint16_t* src, uint16_t* dst, int32_t len);
Status kvosLowercase_16u(const uint16_t* src, uint16_t* dst, int32_t len);
Status kvosUppercase_16u(const uint16_t* src, uint16_t* dst, int32_t len);
Status kvosLowercaseLatin_8u_I(uint8_t* srcDst, int32_t len);
Status kvosLowercaseLatin_16u_I(uint16_t* srcDst, int32_t len);
Status kvosUppercaseLatin_8u_I(uint8_t* srcDst, int32_t len);
Status kvosUppercaseLatin_16u_I(uint16_t* srcDst, int32_t len);
Status kvosLowercase_16u_I(uint16_t* srcDst, int32_t len);
Status kvosUppercase_16u_I(uint16_t* srcDst, int32_t len);

/* ==== Concatenation, splitting and editing ====
 * Destinations must have room for the whole result and, unless stated, must not overlap
 * a source. Positions and counts are in elements.
 *
 * kvosConcat_*: dst = src1[0, len1) followed by src2[0, len2).
 *   Errors: src1, src2 or dst null: StatusNullPointer; len1 or len2 < 0:
 *   StatusNegativeLength.
 * kvosConcat_*_D2L: dst = srcs[0] ... srcs[num - 1] (lens[i] elements each).
 *   kvosConcatC_*_D2L: the same with delim written between neighbours (sum of lengths +
 *   num - 1 elements; "ab", "", "c" with ',' give "ab,,c").
 *   Errors: srcs, lens or dst null: StatusNullPointer; num < 1: StatusSize. Then each
 *   entry k in turn: srcs[k] null: StatusNullPointer; lens[k] < 0: StatusNegativeLength;
 *   entries 0 to k - 1 and the delimiters between them are already written when entry k
 *   fails (the delimiter before entry k is not).
 * kvosSplitC_*_D2L: cuts src[0, srcLen) at each delim into the buffers dsts[0..]. On entry
 *   dstLens[k] is the capacity of dsts[k] and *numDst the number of buffers; on return
 *   dstLens[k] is part k's length and *numDst the number of parts. A part longer than its
 *   buffer is cut to the capacity. A delimiter at the very end gives no empty last part,
 *   two in a row give an empty part, an empty source gives 0 parts.
 *   Result: StatusWarnMoreParts when source remained after the last buffer was filled
 *   (the rest is not split), else StatusWarnPartTruncated when some part was cut, else
 *   StatusOk. Errors: src, dsts, dstLens or numDst null: StatusNullPointer; srcLen < 0:
 *   StatusNegativeLength; *numDst < 1: StatusSize. When a part is reached whose dsts[k] is
 *   null (StatusNullPointer) or whose capacity is negative (StatusNegativeLength), the
 *   parts before it are written but *numDst is not.
 * kvosInsert_*: dst = src[0, startIndex) + insert[0, insertLen) + src[startIndex, srcLen)
 *   (srcLen + insertLen elements). dst may equal src when the buffer has room: the tail is
 *   moved before the insertion is copied.
 *   Errors: src, insert or dst null: StatusNullPointer; srcLen, insertLen or startIndex
 *   < 0, or startIndex > srcLen: StatusNegativeLength.
 * kvosInsert_*_I: inserts into srcDst (which needs room for *srcDstLen + insertLen) at
 *   startIndex and adds insertLen to *srcDstLen.
 *   Errors: insert, srcDst or srcDstLen null: StatusNullPointer; insertLen, *srcDstLen or
 *   startIndex < 0, startIndex > *srcDstLen, or a new length above INT32_MAX:
 *   StatusNegativeLength.
 * kvosRemove_*: dst = src without the len elements from startIndex (srcLen - len
 *   elements). Errors: src or dst null: StatusNullPointer; startIndex or len < 0, or
 *   startIndex + len > srcLen: StatusNegativeLength.
 * kvosRemove_*_I: removes them from srcDst and subtracts len from *srcDstLen.
 *   Errors: srcDst or srcDstLen null: StatusNullPointer; len, *srcDstLen or startIndex
 *   < 0, or startIndex + len > *srcDstLen: StatusNegativeLength.
 * kvosReplaceC_*: dst[i] = newVal where src[i] == oldVal, else src[i], for i < len; dst
 *   may equal src. Errors: src or dst null: StatusNullPointer; len < 0:
 *   StatusNegativeLength. */
Status kvosConcat_8u(const uint8_t* src1, int32_t len1, const uint8_t* src2, int32_t len2,
                     uint8_t* dst);
Status kvosConcat_16u(const uint16_t* src1, int32_t len1, const uint16_t* src2, int32_t len2,
                      uint16_t* dst);
Status kvosConcat_8u_D2L(const uint8_t* const* srcs, const int32_t* lens, int32_t num,
                         uint8_t* dst);
Status kvosConcat_16u_D2L(const uint16_t* const* srcs, const int32_t* lens, int32_t num,
                          uint16_t* dst);
Status kvosConcatC_8u_D2L(const uint8_t* const* srcs, const int32_t* lens, int32_t num,
                          uint8_t delim, uint8_t* dst);
Status kvosConcatC_16u_D2L(const uint16_t* const* srcs, const int32_t* lens, int32_t num,
                           uint16_t delim, uint16_t* dst);
Status kvosSplitC_8u_D2L(const uint8_t* src, int32_t srcLen, uint8_t delim, uint8_t** dsts,
                         int32_t* dstLens, int32_t* numDst);
Status kvosSplitC_16u_D2L(const uint16_t* src, int32_t srcLen, uint16_t delim, uint16_t** dsts,
                          int32_t* dstLens, int32_t* numDst);
Status kvosInsert_8u(const uint8_t* src, int32_t srcLen, const uint8_t* insert, int32_t insertLen,
                     uint8_t* dst, int32_t startIndex);
Status kvosInsert_16u(const uint16_t* src, int32_t srcLen, const uint16_t* insert,
                      int32_t insertLen, uint16_t* dst, int32_t startIndex);
Status kvosInsert_8u_I(const uint8_t* insert, int32_t insertLen, uint8_t* srcDst,
                       int32_t* srcDstLen, int32_t startIndex);
Status kvosInsert_16u_I(const uint16_t* insert, int32_t insertLen, uint16_t* srcDst,
                        int32_t* srcDstLen, int32_t startIndex);
Status kvosRemove_8u(const uint8_t* src, int32_t srcLen, uint8_t* dst, int32_t startIndex,
                     int32_t len);
Status kvosRemove_16u(const uint16_t* src, int32_t srcLen, uint16_t* dst, int32_t startIndex,
                      int32_t len);
Status kvosRemove_8u_I(uint8_t* srcDst, int32_t* srcDstLen, int32_t startIndex, int32_t len);
Status kvosRemove_16u_I(uint16_t* srcDst, int32_t* srcDstLen, int32_t startIndex, int32_t len);
Status kvosReplaceC_8u(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t oldVal,
                       uint8_t newVal);
Status kvosReplaceC_16u(const uint16_t* src, uint16_t* dst, int32_t len, uint16_t oldVal,
                        uint16_t newVal);

/* ==== Trimming ====
 * The kept run is src without its leading and trailing trimmable elements (TrimStart: the
 * leading ones only; TrimEnd: the trailing ones only). It is written to the start of dst
 * and its length to *dstLen; when every element is trimmable, or the source is empty,
 * *dstLen = 0 and dst is not touched. The _I forms move the kept run to the start of
 * srcDst and rewrite *len. dst must not overlap src, except that kvosTrimC_8u accepts
 * dst == src and then works as kvosTrimC_8u_I.
 * kvosTrimC_*: trims the element val. Errors: src, dst or dstLen (srcDst or len) null:
 *   StatusNullPointer; srcLen (*len) < 0: StatusNegativeLength.
 * kvosTrimCAny_*, kvosTrimStartCAny_*, kvosTrimEndCAny_*: trims any element of
 *   trim[0, trimLen); trimLen 0 copies the whole source. Errors: src, dst, trim or dstLen
 *   null: StatusNullPointer; srcLen or trimLen < 0: StatusNegativeLength. */
Status kvosTrimC_8u(const uint8_t* src, int32_t srcLen, uint8_t val, uint8_t* dst, int32_t* dstLen);
Status kvosTrimC_16u(const uint16_t* src, int32_t srcLen, uint16_t val, uint16_t* dst,
                     int32_t* dstLen);
Status kvosTrimC_8u_I(uint8_t* srcDst, int32_t* len, uint8_t val);
Status kvosTrimC_16u_I(uint16_t* srcDst, int32_t* len, uint16_t val);
Status kvosTrimCAny_8u(const uint8_t* src, int32_t srcLen, const uint8_t* trim, int32_t trimLen,
                       uint8_t* dst, int32_t* dstLen);
Status kvosTrimCAny_16u(const uint16_t* src, int32_t srcLen, const uint16_t* trim, int32_t trimLen,
                        uint16_t* dst, int32_t* dstLen);
Status kvosTrimStartCAny_8u(const uint8_t* src, int32_t srcLen, const uint8_t* trim,
                            int32_t trimLen, uint8_t* dst, int32_t* dstLen);
Status kvosTrimStartCAny_16u(const uint16_t* src, int32_t srcLen, const uint16_t* trim,
                             int32_t trimLen, uint16_t* dst, int32_t* dstLen);
Status kvosTrimEndCAny_8u(const uint8_t* src, int32_t srcLen, const uint8_t* trim, int32_t trimLen,
                          uint8_t* dst, int32_t* dstLen);
Status kvosTrimEndCAny_16u(const uint16_t* src, int32_t srcLen, const uint16_t* trim,
                           int32_t trimLen, uint16_t* dst, int32_t* dstLen);

/* ==== Hashing ====
 * *hashVal receives a 32-bit hash of src[0, len); elements enter zero-extended and all
 * arithmetic wraps modulo 2^32. The 8u and 16u forms of each formula agree on text whose
 * elements are below 256. The values are fixed and may be stored.
 *   kvosHash_*:     h = 0;    h = (h << 1) ^ x        ("abc": 291)
 *   kvosHashSJ2_*:  h = 0;    h = h * 31 + x          ("abc": 96354)
 *   kvosHashMSCS_*: h = 5381; h = (h * 33) ^ x, stopping before the first zero element
 *                   ("abc": 193409669; len 0: 5381)
 * Errors: src or hashVal null: StatusNullPointer; len < 0: StatusNegativeLength. */
Status kvosHash_8u32u(const uint8_t* src, int32_t len, uint32_t* hashVal);
Status kvosHash_16u32u(const uint16_t* src, int32_t len, uint32_t* hashVal);
Status kvosHashSJ2_8u32u(const uint8_t* src, int32_t len, uint32_t* hashVal);
Status kvosHashSJ2_16u32u(const uint16_t* src, int32_t len, uint32_t* hashVal);
Status kvosHashMSCS_8u32u(const uint8_t* src, int32_t len, uint32_t* hashVal);
Status kvosHashMSCS_16u32u(const uint16_t* src, int32_t len, uint32_t* hashVal);

/* ==== UTF-8 / UTF-16 conversion ====
 * Incremental: on entry *srcLen is the number of source elements available and *dstLen
 * the destination's capacity in elements (both read as unsigned); on return they hold the
 * elements consumed and written. Conversion goes character by character and stops before
 * a character whose units or bytes do not all fit (that character is not consumed), so a
 * caller converting a stream calls again with the source advanced by *srcLen (see the
 * loop in docs/guide.md). A nonzero bigEndian byte-swaps every UTF-16 unit (the source of
 * kvosConvertUTF_16u8u, the destination of kvosConvertUTF_8u16u).
 * Malformed input is never refused; it is converted by fallbacks:
 * - UTF-8 sequences of up to six bytes are read; an invalid lead byte, a bad continuation
 *   or an overlong form consumes only its lead byte, which becomes the unit of the same
 *   value (0x80-0xFF, its Latin-1 reading; "C0 80" gives 0x00C0 0x0080). Encoded
 *   surrogates are kept as units (ED A0 80 gives 0xD800); values above 0xFFFF become a
 *   surrogate pair, keeping only 20 bits for values above 0x10FFFF.
 * - A UTF-8 sequence cut off by the end of the source, whose bytes so far are a valid
 *   start, is left unconsumed so that the next piece completes it; at the true end of
 *   the input the caller sees source left over although the destination had room, and
 *   each left-over byte then stands for the unit of the same value.
 * - UTF-16: an unpaired surrogate, also a high surrogate as the last source unit, becomes
 *   its own three-byte form.
 * Errors: src, srcLen, dst or dstLen null: StatusNullPointer. Nothing else fails. */
Status kvosConvertUTF_8u16u(const uint8_t* src, uint32_t* srcLen, uint16_t* dst, uint32_t* dstLen,
                            int32_t bigEndian);
Status kvosConvertUTF_16u8u(const uint16_t* src, uint32_t* srcLen, uint8_t* dst, uint32_t* dstLen,
                            int32_t bigEndian);

/* ==== Regular expressions: pattern objects ====
 * A RegExpPattern is one compiled pattern plus the scratch space of its searches: for a
 * pattern of n bytes it takes n * 24 + 48056 bytes (about 48 KB for any short pattern).
 * Patterns are zero-terminated byte strings in the language of docs/guide.md; options
 * are zero-terminated letters: g global (find every match, replace every match), i
 * ignore case, m multiline (^ and $ at every line start and end), s dot matches
 * newline, x extended (white space and # comments ignored); null means none.
 *
 * kvosRegExpGetSize: *size = strlen(pattern) * 24 + 48056 (48056 for "", 48128 for "abc").
 *   A pattern too long for a 32-bit size: StatusOutOfRange.
 *   Errors: pattern or size null: StatusNullPointer.
 * kvosRegExpInit: compiles pattern into the caller's block obj, which must hold at least
 *   kvosRegExpGetSize(pattern) bytes (this cannot be checked). The object keeps no pointer
 *   to pattern or options. On a compile error *errOffset receives the byte offset in the
 *   pattern where the error was found (0 for a bad option letter) and the object is left
 *   without a program: a search with it reports StatusNotPattern until it is compiled
 *   again. On success *errOffset is not changed. A compile resets the format to FormatUtf8
 *   and the match limit to 10000. Recompiling into the same block is allowed when it is
 *   large enough.
 *   Result: StatusOk or a compile status (StatusBadOption, StatusBadEscape, StatusBadClass,
 *   StatusBadReference, StatusBadSyntax, StatusBadQuantifier, StatusOutOfRange for a
 *   pattern too long for a 32-bit object size). Errors: pattern, obj or errOffset null:
 *   StatusNullPointer.
 * kvosRegExpInitAlloc: allocates the block through the core layer and compiles into it;
 *   *obj receives the object, or null on every failure (then nothing stays allocated).
 *   Release it with kvosRegExpFree. Errors: obj or pattern null: StatusNullPointer (*obj
 *   not written); allocation failure or null errOffset: StatusNullPointer with *obj = null;
 *   compile statuses as kvosRegExpInit, with *obj = null.
 * kvosRegExpFree: releases an object from kvosRegExpInitAlloc (or a set from
 *   kvosRegExpMultiInitAlloc); null is accepted. Never pass a caller-allocated block.
 * kvosRegExpSetFormat: FormatUtf8 or FormatBytes (see the enum above) for the searches
 *   that follow. Errors: obj null: StatusNullPointer; another value: StatusOutOfRange.
 * kvosRegExpSetMatchLimit: the match limit of later searches (10000 after a compile).
 *   Match limit (current behaviour): the limit bounds two things in each attempt (the
 *   matching at one start position). Depth: how deeply the matcher's steps may nest
 *   along one path; a path that would go deeper fails like a mismatch and the search goes
 *   on with other paths and positions. Work: an attempt may take 500 matcher steps per
 *   unit of the limit plus 2 per subject byte (5 million and more at the default); one
 *   that runs out ends the search, as it and every later attempt fail. Deep paths run on
 *   the thread's stack for about 16 KiB, then on 256 KiB blocks from the core layer's
 *   allocator, released before the search returns, so results do not depend on the
 *   thread's stack size; when no block can be had the attempt ends as one out of steps.
 *   How the search reports a cut is described at kvosRegExpFind_8u.
 *   Errors: obj null: StatusNullPointer; limit < 0: StatusNegativeLength.
 * None of these functions checks that obj holds a compiled pattern, except the searches. */
Status kvosRegExpGetSize(const char* pattern, int32_t* size);
Status kvosRegExpInit(const char* pattern, const char* options, RegExpPattern* obj,
                      int32_t* errOffset);
Status kvosRegExpInitAlloc(const char* pattern, const char* options, RegExpPattern** obj,
                           int32_t* errOffset);
void kvosRegExpFree(RegExpPattern* obj);
Status kvosRegExpSetFormat(int32_t format, RegExpPattern* obj);
Status kvosRegExpSetMatchLimit(int32_t limit, RegExpPattern* obj);

/* ==== Regular expressions: find ====
 * kvosRegExpFind_8u: searches src[0, srcLen) with a compiled pattern and writes records
 *   into matches; *numMatches is the capacity of matches (in records) on entry and the
 *   number of records written on return (0: no match). The object is used as scratch, so
 *   one pattern object serves one search at a time.
 *   Without option g (single search): the first match (leftmost; among matches at the
 *   same start the first that the backtracking order finds), as records 0 = the whole
 *   match, 1..k = capture groups 1..k ({null, -1} for a group that took no part). A
 *   capacity below 1 + k writes the records that fit and returns StatusWarnTruncated.
 *   With option g (global search): successive non-overlapping matches, each contributing
 *   its capture groups 1..k when the pattern has groups (the whole match is then not
 *   reported), or its whole match when it has none. After an empty match the search
 *   tries once more at the same place for a non-empty match within one character, then
 *   moves one character on ("a*?" over "a": {0,0}, {0,1}, {1,0}). The records stop
 *   silently when the array is full: *numMatches equal to the capacity means there may
 *   be more, and the last match's records may be cut short when the capacity is not a
 *   multiple of k; search again with a larger array, or walk the matches with single
 *   searches (docs/guide.md). StatusWarnTruncated only when not even the first match's
 *   records fit.
 *   Match limit (current behaviour): StatusMatchLimit when the search found nothing
 *   (single) or ended (global) on an attempt that was cut, for depth or for work; records
 *   found before are kept in a global search; *numMatches is 0 in a single search. A
 *   match found while other paths were cut is reported with StatusOk and may then start
 *   later than the one a larger limit finds. Start positions that the search rules out
 *   without the matcher (a literal that every match needs is absent, or the search's
 *   automaton proves that no match begins there) are never attempted, so they cannot be
 *   cut: when no position remains, the search ends with StatusOk whatever the limit.
 *   Errors, in this order: src, pattern, matches or numMatches null: StatusNullPointer;
 *   srcLen < 0: StatusNegativeLength; *numMatches < 1: StatusSize; pattern not compiled:
 *   StatusNotPattern. */
Status kvosRegExpFind_8u(const uint8_t* src, int32_t srcLen, RegExpPattern* pattern,
                         RegExpMatch* matches, int32_t* numMatches);

/* ==== Regular expressions: replacement ====
 * Templates: "$&" is the whole match and "$N" capture group N (all the decimal digits
 * that follow, N >= 1); any other byte after "$" is an error. A backslash is dropped and
 * only ends the literal run before it: it does not escape "$" (so a template cannot
 * produce a literal "$"), and it separates a reference from digits after it (the C
 * string "$1\\0" is group 1 followed by "0"); a second backslash is dropped as well. Every
 * other byte is literal text. A reference to a group that took no part, or that the
 * pattern does not have, inserts nothing.
 *
 * kvosRegExpReplaceGetSize: *size = 16 * strlen(replaceTemplate) + 16 (16 for null or "").
 *   Errors: size null: StatusNullPointer; a template too long for a 32-bit size:
 *   StatusSize.
 * kvosRegExpReplaceInit: parses the template into the caller's block of at least that
 *   size. The replacer keeps pointers into replaceTemplate: the template must stay alive
 *   and unchanged while the replacer is used. A null template gives an empty replacement
 *   (matches are removed). Errors: replacer null: StatusNullPointer; "$" followed by
 *   anything but "&" or digits, or "$0": StatusBadReference (the replacer must then be
 *   initialised again); too long a template: StatusSize.
 * kvosRegExpReplace_8u: writes src with the first match (option g: every match) replaced
 *   into dst. On entry *srcLen is the source length and *dstLen the capacity of dst; on
 *   return *srcLen is the number of source bytes consumed and *dstLen the bytes written
 *   (no terminator is added). matches and *numMatches are the search's working records
 *   (*numMatches: their capacity on entry, the count the search wrote on return, so reset
 *   it before the next call). Every match takes 1 + k records (k capture groups), the
 *   whole match first, with or without g (unlike a global kvosRegExpFind_8u); with g give
 *   room for several matches. Without g, fewer than 1 + k records still replace the match,
 *   the groups without a record inserting nothing, and return StatusWarnTruncated. Lack of
 *   room never fails: the output stops before a piece that does not fit with one byte to
 *   spare, and a global replacement also stops before a match whose records did not all
 *   fit in the array (StatusWarnTruncated, stopping before the first match, when not even
 *   its records fit). Text before the first match that does not fit goes out as far as it
 *   fits (to the full capacity, as unmatched text does), so a call consumes nothing only
 *   when a match at the very start has a replacement larger than dst, an empty match at
 *   the start was replaced and the text after it does not fit, or the records of a match
 *   at the start do not fit. Whenever *srcLen comes back below the source length the
 *   caller continues with src + *srcLen (loop in docs/guide.md). Each call searches its
 *   source as a new subject: at a continuation point "^", "\A", "\b" and look-behind see
 *   a subject start, and an empty match there may be replaced twice (a call that consumed
 *   nothing wrote at most the replacement of such an empty match, which the next call
 *   writes again). The result is the search's status (StatusOk, StatusWarnTruncated,
 *   StatusMatchLimit, StatusSize for *numMatches < 1, StatusNotPattern); after a negative
 *   search status dst, *srcLen and *dstLen are left as they were.
 *   Errors: any pointer null: StatusNullPointer; *srcLen < 1 or *dstLen < 1: StatusSize
 *   (an empty source is an error here, not an empty result). */
Status kvosRegExpReplaceGetSize(const char* replaceTemplate, int32_t* size);
Status kvosRegExpReplaceInit(const char* replaceTemplate, RegExpReplacer* replacer);
Status kvosRegExpReplace_8u(const uint8_t* src, int32_t* srcLen, uint8_t* dst, int32_t* dstLen,
                            RegExpMatch* matches, int32_t* numMatches, RegExpPattern* pattern,
                            RegExpReplacer* replacer);

/* ==== Regular expressions: pattern sets ====
 * A RegExpSet holds up to maxPatterns pointers to the caller's compiled patterns, each
 * under a nonzero identifier; it neither copies nor owns them: they must stay alive and
 * compiled while in the set. A search through the set searches with every pattern in
 * turn, so the set and its patterns serve one search at a time.
 *
 * kvosRegExpMultiGetSize: *size = maxPatterns * 12 + 24. Errors: size null:
 *   StatusNullPointer; maxPatterns 0 (or too large for a 32-bit size): StatusSize.
 * kvosRegExpMultiInit: lays out an empty set in the caller's block of that size.
 *   Errors: set null: StatusNullPointer; maxPatterns 0 or too large: StatusSize.
 * kvosRegExpMultiInitAlloc: allocates and initialises a set through the core layer; *set
 *   receives it (null when the allocation failed: StatusNullPointer). Release it with
 *   kvosRegExpMultiFree. Errors: set null: StatusNullPointer; maxPatterns 0 or too large:
 *   StatusSize (*set not written).
 * kvosRegExpMultiAdd: puts pattern under id into the lowest free entry. Identifiers are
 *   not checked for uniqueness. Errors: pattern or set null: StatusNullPointer; id 0:
 *   StatusZeroId; no free entry: StatusNoFreeSlot.
 * kvosRegExpMultiModify: gives the lowest entry with id the new pattern.
 *   kvosRegExpMultiDelete: frees the lowest entry with id. Errors: pattern (Modify) or set null:
 *   StatusNullPointer; id 0: StatusZeroId; no entry with id: StatusIdNotFound.
 * kvosRegExpMultiFind_8u: for each occupied entry i, runs kvosRegExpFind_8u(src, srcLen,
 *   pattern i, results[i].matches, &results[i].numMatches) and stores its status, the id
 *   and valid = 1 in results[i]; records of free entries are not touched. results must
 *   hold maxPatterns records, with numMatches and matches set by the caller before every
 *   call. On long subjects an automaton over the entries first rules out some that
 *   cannot match; they get numMatches = 0 and status StatusOk without a search (whatever
 *   their match limit). Returns StatusOk even when some pattern's search failed (see each
 *   status). Errors: src, results or set null: StatusNullPointer; srcLen < 1: StatusSize
 *   (an empty subject is not searched).
 * kvosRegExpMultiFree: the same release as kvosRegExpFree. */
Status kvosRegExpMultiGetSize(uint32_t maxPatterns, int32_t* size);
Status kvosRegExpMultiInit(RegExpSet* set, uint32_t maxPatterns);
Status kvosRegExpMultiInitAlloc(RegExpSet** set, uint32_t maxPatterns);
Status kvosRegExpMultiAdd(RegExpPattern* pattern, int32_t id, RegExpSet* set);
Status kvosRegExpMultiModify(RegExpPattern* pattern, int32_t id, RegExpSet* set);
Status kvosRegExpMultiDelete(int32_t id, RegExpSet* set);
Status kvosRegExpMultiFind_8u(const uint8_t* src, int32_t srcLen, RegExpSetResult* results,
                              RegExpSet* set);
void kvosRegExpMultiFree(RegExpSet* set);

#ifdef __cplusplus
}
#endif

#endif /* KVOCHW7_H */
