// Zero-terminated searches over strings longer than the index can count: the same
// 64 MiB block of 'a' bytes mapped again and again after an inaccessible page, so a
// string of 2^31 elements costs 64 MiB of memory, and any read before the string faults.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "kvochw7.h"

namespace {

constexpr size_t kChunk = size_t(64) << 20;

// `chunks` copies of one block of 'a' bytes, then a zero page, then a guard page, with
// a guard page before. Empty when the system refuses any of the mappings.
class RepeatedText {
  public:
    explicit RepeatedText(size_t chunks) : chunks_(chunks) {
        page_ = size_t(sysconf(_SC_PAGESIZE));
        total_ = page_ + chunks * kChunk + 2 * page_;
        void* r =
            mmap(nullptr, total_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (r == MAP_FAILED) return;
        reserve_ = static_cast<uint8_t*>(r);
        int fd = memfd_create("repeated-text", 0);
        if (fd < 0 || ftruncate(fd, off_t(kChunk)) != 0) {
            if (fd >= 0) close(fd);
            return;
        }
        void* w = mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        bool ok = w != MAP_FAILED;
        if (ok) {
            memset(w, 'a', kChunk);
            munmap(w, kChunk);
        }
        for (size_t k = 0; ok && k < chunks; ++k)
            ok = mmap(text() + k * kChunk, kChunk, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) !=
                 MAP_FAILED;
        close(fd);
        ok = ok && mprotect(end(), page_, PROT_READ | PROT_WRITE) == 0;  // zeros: the terminator
        ready_ = ok;
    }
    ~RepeatedText() {
        if (reserve_) munmap(reserve_, total_);
    }
    bool ready() const { return ready_; }
    // First text byte, right after the leading guard page; the text ends at end().
    uint8_t* text() const { return reserve_ + page_; }
    uint8_t* end() const { return text() + chunks_ * kChunk; }

  private:
    size_t chunks_, page_ = 0, total_ = 0;
    uint8_t* reserve_ = nullptr;
    bool ready_ = false;
};

constexpr int32_t kUntouched = 0x5EED;

TEST(SearchHuge, ByteStringsAroundTheIndexLimit) {
    RepeatedText t((size_t(1) << 31) / kChunk);  // 2^31 bytes of 'a', then 0
    if (!t.ready()) GTEST_SKIP() << "cannot map 2 GiB of address space";
    const uint8_t* longest = t.end() - INT32_MAX;  // INT32_MAX bytes: still countable
    const uint8_t* tooLong = t.text();             // INT32_MAX + 1 bytes
    const uint8_t pattern[] = {'a', 'b', 0};

    int32_t index = kUntouched;
    ASSERT_EQ(kvosFindC_Z_8u(longest, 0, &index), StatusOk);
    EXPECT_EQ(index, INT32_MAX);
    ASSERT_EQ(kvosFind_Z_8u(longest, pattern, &index), StatusOk);
    EXPECT_EQ(index, -1);

    index = kUntouched;
    EXPECT_EQ(kvosFindC_Z_8u(tooLong, 'b', &index), StatusNegativeLength);
    EXPECT_EQ(kvosFind_Z_8u(pattern, tooLong, &index), StatusNegativeLength);
    EXPECT_EQ(index, kUntouched);
}

TEST(SearchHuge, UnitStringPastTheIndexLimit) {
    RepeatedText t((size_t(1) << 32) / kChunk);  // 2^31 units 0x6161, then 0
    if (!t.ready()) GTEST_SKIP() << "cannot map 4 GiB of address space";
    const uint16_t* tooLong = reinterpret_cast<const uint16_t*>(t.text());
    int32_t index = kUntouched;
    EXPECT_EQ(kvosFindC_Z_16u(tooLong, 0x6162, &index), StatusNegativeLength);
    EXPECT_EQ(kvosFind_Z_16u(tooLong, tooLong, &index), StatusNegativeLength);
    EXPECT_EQ(index, kUntouched);
}

}  // namespace
