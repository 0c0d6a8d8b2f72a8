// The export frame: slot order, the shared release slot, the loaded library's dynamic
// symbol table, the version record, status values and record layouts.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "common/frame_test_util.h"
#include "frame/impl.h"

// Defined in header_c_test.c, which is built as C, so the name must have C linkage here for the
// linker to find it.
extern "C" int HeaderCompilesAsC(void);

// These layouts are binary interface: a changed offset stops the build before any test runs. In
// LibVersionRecord the three text members are 8-byte pointers at 24, 32 and 40, which ends the
// record at exactly 48, so no member can be added without breaking callers built against it.
static_assert(sizeof(LibVersionRecord) == 48);
static_assert(offsetof(LibVersionRecord, versionMajor) == 0);
static_assert(offsetof(LibVersionRecord, buildNumber) == 12);
static_assert(offsetof(LibVersionRecord, cpuCode) == 16);
static_assert(offsetof(LibVersionRecord, libraryName) == 24);
static_assert(offsetof(LibVersionRecord, versionText) == 32);
static_assert(offsetof(LibVersionRecord, buildDateText) == 40);
static_assert(sizeof(RegExpMatch) == 16 && offsetof(RegExpMatch, length) == 8);
static_assert(sizeof(RegExpSetResult) == 24);
static_assert(offsetof(RegExpSetResult, id) == 4 && offsetof(RegExpSetResult, numMatches) == 8);
static_assert(offsetof(RegExpSetResult, status) == 12 && offsetof(RegExpSetResult, matches) == 16);

namespace {

struct StatusValue {
    Status value;
    int expected;
};

TEST(Header, StatusValuesAndCAbi) {
    const StatusValue table[] = {
        {StatusOk, 0},
        {StatusIdNotFound, -2},
        {StatusZeroId, -5},
        {StatusSize, -6},
        {StatusOutOfRange, -7},
        {StatusNullPointer, -8},
        {StatusNoFreeSlot, -9},
        {StatusNegativeLength, -119},
        {StatusBadEscape, -183},
        {StatusBadClass, -184},
        {StatusBadReference, -185},
        {StatusBadSyntax, -186},
        {StatusBadQuantifier, -187},
        {StatusMatchLimit, -188},
        {StatusNotPattern, -189},
        {StatusBadOption, -190},
        {StatusWarnTruncated, 12},
        {StatusWarnMoreParts, 26},
        {StatusWarnPartTruncated, 27},
    };
    for (const StatusValue& s : table) EXPECT_EQ(s.value, s.expected);
    // The C side returns its own view of StatusWarnPartTruncated plus sizeof(RegExpSetResult). 51
    // therefore shows that both languages agree on an enumerator and on a record size.
    EXPECT_EQ(HeaderCompilesAsC(), 27 + 24);
    // The combined value 0x1F means the five options together cover bits 0 to 4 and touch no
    // higher bit.
    EXPECT_EQ(OptDotAll | OptMultiline | OptIgnoreCase | OptExtended | OptGlobal, 0x1F);
    EXPECT_EQ(FormatBytes, 0);
    EXPECT_EQ(FormatUtf8, 1);
}

TEST(ExportFrame, SlotsInByteOrder) {
    EXPECT_STREQ(kExportNames[0], "kvochGetLibVersion");
    EXPECT_STREQ(kExportNames[kExportCount - 1], "kvosUppercase_16u_I");
    // Strictly less, so the loop rejects duplicates as well as misordering. The index of a name is
    // also its slot number and, times eight, its entry's offset, so adding an export shifts all
    // the names that sort after it.
    for (int i = 1; i < kExportCount; ++i)
        EXPECT_LT(std::strcmp(kExportNames[i - 1], kExportNames[i]), 0) << kExportNames[i];
}

int SlotOf(const char* name) {
    for (int i = 0; i < kExportCount; ++i)
        if (std::strcmp(kExportNames[i], name) == 0) return i;
    // Callers must test for -1 before using the result as an index into kImplTable.
    return -1;
}

TEST(ExportFrame, ReleaseFunctionsShareOneImplementation) {
    int a = SlotOf("kvosRegExpFree"), b = SlotOf("kvosRegExpMultiFree");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(kImplTable[a], kImplTable[b]);
    EXPECT_EQ(kImplTable[a], reinterpret_cast<const void*>(&Impl_kvosRegExpFree));
}

TEST(ExportFrame, EveryEntryIsAnEightByteJumpThroughItsSlot) {
    void* lib = dlopen(KVO_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    // Entry 0 is the base for the whole block: entry i must lie at first + 8 * i, for example
    // entry 3 at first + 24.
    const uint8_t* first = static_cast<const uint8_t*>(dlsym(lib, kExportNames[0]));
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < kExportCount; ++i) {
        const uint8_t* entry = static_cast<const uint8_t*>(dlsym(lib, kExportNames[i]));
        ASSERT_NE(entry, nullptr) << kExportNames[i];
        EXPECT_EQ(entry, first + 8 * i) << kExportNames[i];
        // jmp *disp32(%rip): FF 25 disp32, padded with int3.
        EXPECT_EQ(entry[0], 0xFF);
        EXPECT_EQ(entry[1], 0x25);
        EXPECT_EQ(entry[6], 0xCC);
        EXPECT_EQ(entry[7], 0xCC);
    }
    // Each entry jumps through the same distance, so entry i reads slot i.
    int32_t d0, di;
    // The displacement starts at byte 2 of the entry, which is not aligned for an int32_t, hence
    // memcpy instead of a pointer cast.
    std::memcpy(&d0, first + 2, 4);
    for (int i = 1; i < kExportCount; ++i) {
        std::memcpy(&di, first + 8 * i + 2, 4);
        // A jump's slot address is entry + 6 + displacement. With equal displacements, moving 8
        // bytes to the next entry also moves 8 bytes in the table, which is one pointer.
        EXPECT_EQ(di, d0) << kExportNames[i];
    }
    dlclose(lib);
}

// Runs nm on the file and keeps the names whose type letter occurs in types. If the pipe cannot be
// opened the set is empty, which fails a comparison with a non-empty list instead of passing
// unnoticed.
std::set<std::string> DynamicExports(const char* file, const char* types) {
    std::set<std::string> names;
    std::string cmd = std::string("nm -D --defined-only ") + file;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return names;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        char addr[64], type[8], name[400];
        // A defined symbol prints as address, type and name. Each width is one less than its
        // buffer, leaving room for the terminating zero.
        if (std::sscanf(line, "%63s %7s %399s", addr, type, name) == 3 &&
            std::strchr(types, type[0]))
            names.insert(name);
    }
    pclose(p);
    return names;
}

// Both macros take the address of the public name and ignore impl, so a shared implementation
// still yields one entry per export. The list must be in slot order, because kEntries[i] is
// compared with kImplTable[i].
#define KVO_EXPORT(name) reinterpret_cast<const void*>(&name),
#define KVO_EXPORT_SHARED(name, impl) reinterpret_cast<const void*>(&name),
const void* const kEntries[kExportCount] = {
#include "frame/export_list.h"
};
#undef KVO_EXPORT
#undef KVO_EXPORT_SHARED

TEST(ExportFrame, EntryReadsItsOwnSlotInTheLinkedTable) {
    for (int i = 0; i < kExportCount; ++i) {
        const uint8_t* entry = static_cast<const uint8_t*>(kEntries[i]);
        int32_t disp;
        std::memcpy(&disp, entry + 2, 4);
        // The processor counts the displacement from the end of the 6-byte jump, hence entry + 6.
        // This pins the absolute slot, whereas the test on the loaded library can only show that
        // the spacing is uniform.
        EXPECT_EQ(reinterpret_cast<const void*>(entry + 6 + disp),
                  reinterpret_cast<const void*>(&kImplTable[i]))
            << kExportNames[i];
    }
}

TEST(ExportFrame, SharedObjectExportsExactlyTheList) {
    std::set<std::string> expected(kExportNames, kExportNames + kExportCount);
    // A set would silently merge repeated names, so its size is checked before it serves as the
    // expected list.
    ASSERT_EQ(expected.size(), size_t(kExportCount));
    std::set<std::string> functions = DynamicExports(KVO_LIBRARY_FILE, "TtWi");
    EXPECT_EQ(functions, expected);
    // No data or other symbols besides the functions.
    std::set<std::string> all = DynamicExports(KVO_LIBRARY_FILE, "ABCDGRSTVWdgirstuvw");
    EXPECT_EQ(all, expected);
}

TEST(ExportFrame, LoadsByNameAndLinksOnlyLibcAndCore) {
    // A name without a slash makes dlopen use the loader's search path, unlike the file given by
    // KVO_LIBRARY_FILE.
    void* lib = dlopen("libkvochw7-8.2.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    dlclose(lib);
    std::string cmd = std::string("objdump -p ") + KVO_LIBRARY_FILE + " | grep NEEDED";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> needed;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
        char tag[32], name[200];
        if (std::sscanf(line, "%31s %199s", tag, name) == 2) needed.insert(name);
    }
    pclose(p);
    // Erasing an absent name does nothing, so these three are allowed but not required. Anything
    // else left over, such as a C++ runtime, fails the comparison.
    needed.erase("libasan.so.8");
    needed.erase("libubsan.so.1");
    needed.erase("libc.so.6");
    EXPECT_EQ(needed, std::set<std::string>{"libkvocore-8.2.so"});
}

TEST(VersionRecord, ConstantRecordThroughTheLoadedLibrary) {
    void* lib = dlopen("libkvochw7-8.2.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using Fn = const LibVersionRecord* (*)();
    Fn get = reinterpret_cast<Fn>(dlsym(lib, "kvochGetLibVersion"));
    ASSERT_NE(get, nullptr);
    const LibVersionRecord* v = get();
    ASSERT_NE(v, nullptr);
    // Two calls must return the same address: the record is a single object, not one built per
    // call.
    EXPECT_EQ(v, get());
    EXPECT_EQ(v->versionMajor, 8);
    EXPECT_EQ(v->versionMinor, 2);
    EXPECT_EQ(v->releaseNumber, 3);
    EXPECT_EQ(v->buildNumber, 48108);
    // Compares all four bytes, including the zero padding, which a string comparison would not
    // reach.
    EXPECT_EQ(std::memcmp(v->cpuCode, "w7\0\0", 4), 0);
    EXPECT_STREQ(v->libraryName, "kvoCH AVX (w7)");
    EXPECT_STREQ(v->versionText, "8.2.3 (r48108)");
    EXPECT_STREQ(v->buildDateText, "Jul 23 2015");
    // Must come after the last use of v, since the record and its texts may be unmapped with the
    // library.
    dlclose(lib);
    // The statically linked copy gives the same record.
    EXPECT_EQ(kvochGetLibVersion(), kvochGetLibVersion());
    EXPECT_STREQ(kvochGetLibVersion()->versionText, "8.2.3 (r48108)");
}

// Each family's tests check that its own exports are not served by the placeholder
// (ServedByPlaceholder in tests/common); here only the frame's own export and the
// placeholder's answer.
TEST(ExportFrame, PlaceholderWritesNothingAndFails) {
    EXPECT_FALSE(ServedByPlaceholder("kvochGetLibVersion"));
    // An unknown name counts as served by the placeholder, so a misspelt name in a family's
    // EXPECT_FALSE check fails rather than passes.
    EXPECT_TRUE(ServedByPlaceholder("noSuchExport"));
    // Errors are negative and warnings positive, so the placeholder's answer reads as an error.
    EXPECT_LT(PlaceholderImpl(), 0);
}

}  // namespace

// Nothing writable of the library's own: no initialised or zeroed data beyond the C
// runtime's few bytes, and no load-time initialiser (a vector constant at namespace scope
// would add one, and a 32-byte slot in .bss).
TEST(ExportFrame, NoWritableDataOrLoadTimeInitialisers) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizer builds add their own initialisers and data";
#else
    std::string cmd = std::string("readelf -SW ") + KVO_LIBRARY_FILE;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    // initArray stays -1 when the section is absent, which also satisfies the limit below.
    long data = 0, initArray = -1;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        // "  [nr] name type address offset size ..."
        const char* close = std::strchr(line, ']');
        // Parsing starts after the bracket because "[ 1]" and "[12]" would split into different
        // numbers of words.
        if (!close) continue;
        char name[64], type[32];
        unsigned long address = 0, offset = 0, size = 0;
        // The column heading has a bracket too, but it does not yield three hexadecimal numbers
        // and is skipped.
        if (std::sscanf(close + 1, "%63s %31s %lx %lx %lx", name, type, &address, &offset, &size) !=
            5)
            continue;
        const std::string n = name;
        if (n == ".data" || n == ".bss") data += long(size);
        if (n == ".init_array") initArray = long(size);
    }
    pclose(p);
    EXPECT_LE(data, 16) << "bytes in .data and .bss";
    EXPECT_LE(initArray, 8) << "bytes of .init_array (one entry: the C runtime's)";
#endif
}
