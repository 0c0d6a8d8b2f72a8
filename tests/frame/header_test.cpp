// The header's own helpers: the version macros against the library's version record, and
// the status texts of kvoStatusText.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "kvochw7.h"

namespace {

TEST(Header, VersionMacrosMatchTheRecord) {
    // The macros are fixed when the caller is compiled, the record when the library is, so a
    // release must change both together.
    const LibVersionRecord* v = kvochGetLibVersion();
    EXPECT_EQ(v->versionMajor, KVOCHW7_VERSION_MAJOR);
    EXPECT_EQ(v->versionMinor, KVOCHW7_VERSION_MINOR);
    EXPECT_EQ(v->releaseNumber, KVOCHW7_VERSION_RELEASE);
    EXPECT_EQ(v->buildNumber, KVOCHW7_VERSION_BUILD);
    EXPECT_STREQ(v->versionText, KVOCHW7_VERSION_TEXT);
    // Major * 10000 + minor * 100 + release: 8.2.3 gives 80000 + 200 + 3. The build number is not
    // part of it.
    EXPECT_EQ(KVOCHW7_VERSION, 80203);
}

TEST(Header, StatusTextNamesEachStatus) {
    struct Case {
        Status status;
        const char* name;
    };
    // Holds the same statuses as the value table in export_test.cpp; a new status belongs in both.
    const Case cases[] = {
        {StatusOk, "StatusOk"},
        {StatusIdNotFound, "StatusIdNotFound"},
        {StatusZeroId, "StatusZeroId"},
        {StatusSize, "StatusSize"},
        {StatusOutOfRange, "StatusOutOfRange"},
        {StatusNullPointer, "StatusNullPointer"},
        {StatusNoFreeSlot, "StatusNoFreeSlot"},
        {StatusNegativeLength, "StatusNegativeLength"},
        {StatusBadEscape, "StatusBadEscape"},
        {StatusBadClass, "StatusBadClass"},
        {StatusBadReference, "StatusBadReference"},
        {StatusBadSyntax, "StatusBadSyntax"},
        {StatusBadQuantifier, "StatusBadQuantifier"},
        {StatusMatchLimit, "StatusMatchLimit"},
        {StatusNotPattern, "StatusNotPattern"},
        {StatusBadOption, "StatusBadOption"},
        {StatusWarnTruncated, "StatusWarnTruncated"},
        {StatusWarnMoreParts, "StatusWarnMoreParts"},
        {StatusWarnPartTruncated, "StatusWarnPartTruncated"},
    };
    std::set<std::string> texts;
    for (const Case& c : cases) {
        std::string text = kvoStatusText(c.status);
        std::string prefix = std::string(c.name) + ": ";
        // The prefix includes the colon and space, so a longer name that merely starts with the
        // expected one does not match.
        EXPECT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
        // Strictly longer, so a bare name without a description fails.
        EXPECT_GT(text.size(), prefix.size()) << c.name;
        texts.insert(text);
    }
    // The set merges equal texts, so a full count proves them distinct.
    EXPECT_EQ(texts.size(), sizeof cases / sizeof cases[0]);
    // These lie right beside defined values, such as -120 next to -119 and 13 next to 12, to catch
    // a lookup that works by range.
    for (Status unknown : {1, -1, -120, 13, 28})
        EXPECT_STREQ(kvoStatusText(unknown), "unknown status");
}

}  // namespace
