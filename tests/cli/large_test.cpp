// The kvo tool on an input just over 2 GiB (beyond the library's 32-bit lengths), made
// sparse on the fly: grep, find and convert stream it with bounded memory and miss
// nothing past the 2 GiB mark. Skipped when the disk has no room. Peak memory of each
// run is printed and recorded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <iostream>

#include "cli/run_tool.h"

namespace {

constexpr uint64_t kMiB = 1 << 20;
constexpr uint64_t kSize = (2048 + 1) * kMiB + 100;
// Where "NEEDLE" is written: near the start, across the 2 GiB mark, near the end.
constexpr uint64_t kAt[] = {100, (1ull << 31) - 3, kSize - 10};
// A generous bound: the windows are about 1 MiB; reading the input whole would need 2 GiB.
// Under AddressSanitizer freed memory is held back in quarantine, so the figure is only
// reported there.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kMostKiB = 1l << 40;
#else
constexpr long kMostKiB = 256 * 1024;
#endif

class LargeInput : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        struct statvfs fs;
        if (statvfs("/tmp", &fs) != 0 || (uint64_t)fs.f_bavail * fs.f_frsize < 4 * kSize) return;
        char name[] = "/tmp/kvo-large-XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0) return;
        path_ = name;
        bool ok = ftruncate(fd, (off_t)kSize) == 0;
        // Zero bytes with a newline at the end of every MiB: lines stay short.
        for (uint64_t off = kMiB - 1; ok && off < kSize; off += kMiB)
            ok = pwrite(fd, "\n", 1, (off_t)off) == 1;
        for (uint64_t at : kAt) ok = ok && pwrite(fd, "NEEDLE", 6, (off_t)at) == 6;
        close(fd);
        if (!ok) {
            unlink(name);
            path_.clear();
        }
    }
    static void TearDownTestSuite() {
        if (!path_.empty()) unlink(path_.c_str());
    }
    void SetUp() override {
        if (path_.empty()) GTEST_SKIP() << "no room for a 2 GiB sparse file in /tmp";
    }
    static void Report(const char* what, const RunResult& r) {
        std::cout << "kvo " << what << " over " << kSize << " bytes: peak memory " << r.peakKiB
                  << " KiB\n";
        ::testing::Test::RecordProperty(std::string("peak_kib_") + what, std::to_string(r.peakKiB));
    }
    static std::string path_;
};

std::string LargeInput::path_;

TEST_F(LargeInput, GrepAndFind) {
    RunResult r = RunProgram({KVO_TOOL, "grep", "-a", "-c", "NEEDLE", path_}, "");
    Report("grep", r);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "3\n");
    EXPECT_LT(r.peakKiB, kMostKiB);

    r = RunProgram({KVO_TOOL, "find", "NEEDLE", path_}, "");
    Report("find", r);
    std::string expect;
    for (uint64_t at : kAt) expect += std::to_string(at) + "\n";
    EXPECT_EQ(r.out, expect);
    EXPECT_LT(r.peakKiB, kMostKiB);
}

TEST_F(LargeInput, Convert) {
    // Streams the 4 GiB of UTF-16 output through a pipe, checking its length and the
    // units at each needle.
    uint64_t seen = 0;
    std::string atNeedles[3];
    RunResult r =
        RunProgram({KVO_TOOL, "convert", "-t", "utf16le", path_}, "", [&](const char* p, size_t n) {
            for (int k = 0; k < 3; ++k) {
                uint64_t from = 2 * kAt[k], to = from + 12;
                for (uint64_t i = std::max(from, seen); i < std::min(to, seen + n); ++i)
                    atNeedles[k] += p[i - seen];
            }
            seen += n;
        });
    Report("convert", r);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(seen, 2 * kSize);
    for (const std::string& s : atNeedles) EXPECT_EQ(s, std::string("N\0E\0E\0D\0L\0E\0", 12));
    EXPECT_LT(r.peakKiB, kMostKiB);
}

}  // namespace
