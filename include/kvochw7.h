/* Public interface of libkvochw7-8.2.so: string primitives for byte and UTF-16
 * strings and a backtracking regular-expression engine on byte strings.
 *
 * Every function except kvochGetLibVersion, kvosRegExpFree and kvosRegExpMultiFree
 * returns a Status: 0 success, negative an error (nothing was written), positive a
 * warning (the outputs are valid as far as they go). Lengths, counts and positions
 * are signed 32-bit element counts (bytes for 8u, 16-bit units for 16u).
 * Valid C and C++; the layouts below are checked by static_asserts in the tests. */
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

enum {
    StatusOk = 0,                /* success */
    StatusIdNotFound = -2,       /* no pattern with that identifier in the set */
    StatusZeroId = -5,           /* a pattern identifier of 0 was given */
    StatusSize = -6,             /* a count or capacity below 1 where 1 is required */
    StatusOutOfRange = -7,       /* a value outside its allowed set */
    StatusNullPointer = -8,      /* a required pointer is null, or an allocation failed */
    StatusNoFreeSlot = -9,       /* the pattern set has no free entry */
    StatusNegativeLength = -119, /* a length, count or position negative or out of range */
    StatusBadEscape = -183,      /* malformed hexadecimal or property escape */
    StatusBadClass = -184,       /* malformed bracket class or POSIX name */
    StatusBadReference = -185,   /* reference to a capture group that does not exist */
    StatusBadSyntax = -186,      /* malformed group structure or a limit exceeded */
    StatusBadQuantifier = -187,  /* quantifier without operand, after a quantifier, bad bounds */
    StatusMatchLimit = -188,     /* the depth budget cut a path of the last attempt */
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

/* Compile-time option bits of a pattern (letters s, m, i, x, g). */
enum {
    OptDotAll = 0x01,
    OptMultiline = 0x02,
    OptIgnoreCase = 0x04,
    OptExtended = 0x08,
    OptGlobal = 0x10
};

/* Subject formats of kvosRegExpSetFormat. */
enum { FormatBytes = 0, FormatUtf8 = 1 };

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

/* One match or capture group: null start and length -1 for a group that took no part. */
typedef struct RegExpMatch {
    const uint8_t* start;
    int32_t length;
} RegExpMatch;

/* One per entry of a pattern set, filled by kvosRegExpMultiFind_8u. */
typedef struct RegExpSetResult {
    int32_t valid;      /* 1 when the entry held a pattern and was searched */
    int32_t id;         /* the entry's identifier */
    int32_t numMatches; /* in: capacity of matches; out: records written */
    Status status;      /* what kvosRegExpFind_8u returned for this pattern */
    RegExpMatch* matches;
} RegExpSetResult;

/* Caller-allocated object blocks, sized by their GetSize functions. */
typedef struct RegExpPattern RegExpPattern;
typedef struct RegExpReplacer RegExpReplacer;
typedef struct RegExpSet RegExpSet;

/* Version */
const LibVersionRecord* kvochGetLibVersion(void);

/* Comparison and equality */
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

/* Element and substring search */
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

/* Character-set search */
Status kvosFindCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen,
                       int32_t* index);
Status kvosFindCAny_16u(const uint16_t* src, int32_t len, const uint16_t* set, int32_t setLen,
                        int32_t* index);
Status kvosFindRevCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set, int32_t setLen,
                          int32_t* index);
Status kvosFindRevCAny_16u(const uint16_t* src, int32_t len, const uint16_t* set, int32_t setLen,
                           int32_t* index);

/* Case conversion */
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

/* Concatenation, splitting and editing */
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

/* Trimming */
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

/* Hashing */
Status kvosHash_8u32u(const uint8_t* src, int32_t len, uint32_t* hashVal);
Status kvosHash_16u32u(const uint16_t* src, int32_t len, uint32_t* hashVal);
Status kvosHashSJ2_8u32u(const uint8_t* src, int32_t len, uint32_t* hashVal);
Status kvosHashSJ2_16u32u(const uint16_t* src, int32_t len, uint32_t* hashVal);
Status kvosHashMSCS_8u32u(const uint8_t* src, int32_t len, uint32_t* hashVal);
Status kvosHashMSCS_16u32u(const uint16_t* src, int32_t len, uint32_t* hashVal);

/* UTF-8 / UTF-16 conversion; lengths are in/out and read as unsigned (on return: units
 * consumed and units written). A nonzero bigEndian flag byte-swaps every UTF-16 unit.
 * Malformed input is converted by fallbacks, never refused. A UTF-8 sequence cut off by
 * the end of the source, whose bytes so far are a valid start, is left unconsumed so that
 * a caller converting a stream in pieces passes it again with the next piece; at the true
 * end of the input each such left-over byte stands for the unit of the same value. A
 * high surrogate as the last UTF-16 source unit is converted on its own. */
Status kvosConvertUTF_8u16u(const uint8_t* src, uint32_t* srcLen, uint16_t* dst, uint32_t* dstLen,
                            int32_t bigEndian);
Status kvosConvertUTF_16u8u(const uint16_t* src, uint32_t* srcLen, uint8_t* dst, uint32_t* dstLen,
                            int32_t bigEndian);

/* Regular expressions: pattern objects */
Status kvosRegExpGetSize(const char* pattern, int32_t* size);
Status kvosRegExpInit(const char* pattern, const char* options, RegExpPattern* obj,
                      int32_t* errOffset);
Status kvosRegExpInitAlloc(const char* pattern, const char* options, RegExpPattern** obj,
                           int32_t* errOffset);
void kvosRegExpFree(RegExpPattern* obj);
Status kvosRegExpSetFormat(int32_t format, RegExpPattern* obj);
Status kvosRegExpSetMatchLimit(int32_t limit, RegExpPattern* obj);

/* Regular expressions: find and replace */
Status kvosRegExpFind_8u(const uint8_t* src, int32_t srcLen, RegExpPattern* pattern,
                         RegExpMatch* matches, int32_t* numMatches);
Status kvosRegExpReplaceGetSize(const char* replaceTemplate, int32_t* size);
Status kvosRegExpReplaceInit(const char* replaceTemplate, RegExpReplacer* replacer);
Status kvosRegExpReplace_8u(const uint8_t* src, int32_t* srcLen, uint8_t* dst, int32_t* dstLen,
                            RegExpMatch* matches, int32_t* numMatches, RegExpPattern* pattern,
                            RegExpReplacer* replacer);

/* Regular expressions: pattern sets */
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
