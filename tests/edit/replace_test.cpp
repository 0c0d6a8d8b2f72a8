// Element replacement: examples and statuses, then the vector kernels against a plain
// loop at every length up to 300 and a few long ones, at source and destination offsets
// (odd byte addresses for 16-bit units too), in place, on guarded buffers.
#include <gtest/gtest.h>

#include "edit_util.h"

namespace {

constexpr uint8_t kPoison = 0xEE;

template <typename T>
class ReplaceTest : public ::testing::Test {};
TYPED_TEST_SUITE(ReplaceTest, ElementTypes);

TYPED_TEST(ReplaceTest, ExamplesAndStatuses) {
    using T = TypeParam;
    std::vector<T> src = Str<T>("banana");
    GuardedBuffer<T> dst(6, GuardAt::End, 0, T(kPoison));
    EXPECT_EQ(Edit<T>::Replace(src.data(), dst.data(), 6, Elem<T>('a'), Elem<T>('o')), StatusOk);
    EXPECT_TRUE(Same(dst.data(), Str<T>("bonono")));
    EXPECT_EQ(Edit<T>::Replace(src.data(), dst.data(), 6, Elem<T>('n'), Elem<T>('n')), StatusOk);
    EXPECT_TRUE(Same(dst.data(), src));
    EXPECT_EQ(Edit<T>::Replace(src.data(), dst.data(), 6, Elem<T>('q'), Elem<T>('z')), StatusOk);
    EXPECT_TRUE(Same(dst.data(), src));
    EXPECT_TRUE(dst.OutsideIntact());

    GuardedBuffer<T> untouched(8, GuardAt::End, 0, T(kPoison));
    T* d = untouched.data();
    EXPECT_EQ(Edit<T>::Replace(nullptr, d, 6, 1, 2), StatusNullPointer);
    EXPECT_EQ(Edit<T>::Replace(src.data(), nullptr, 6, 1, 2), StatusNullPointer);
    EXPECT_EQ(Edit<T>::Replace(nullptr, d, -1, 1, 2), StatusNullPointer);
    EXPECT_EQ(Edit<T>::Replace(src.data(), d, -1, 1, 2), StatusNegativeLength);
    EXPECT_EQ(Edit<T>::Replace(src.data(), d, 0, T(kPoison), 2), StatusOk);
    EXPECT_TRUE(AllEqual(d, 8, T(kPoison)));
    EXPECT_TRUE(untouched.OutsideIntact());
}

template <typename T>
T LoadAt(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename T>
void StoreAt(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

std::vector<size_t> ReplaceLengths() {
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
    for (size_t n : {1000, 4099, 16411}) lengths.push_back(n);
    return lengths;
}

// Source and destination at byte offsets 0..15 (every one, odd ones included for units),
// the destination block against the end guard with its offset taken from the slack, and
// in place at every offset; the text is drawn from three values so that about a third
// of the elements are replaced.
TYPED_TEST(ReplaceTest, KernelsAgainstPlainLoop) {
    using T = TypeParam;
    const T oldVal = sizeof(T) == 1 ? T(0x61) : T(0x2161);
    const T newVal = sizeof(T) == 1 ? T(0x7A) : T(0x617A);
    // For units, 0x6161 has oldVal's low byte and 0x2121 its high byte, so a compare of
    // single bytes would replace parts of them.
    const T values[3] = {oldVal, sizeof(T) == 1 ? T(0x62) : T(0x6161),
                         sizeof(T) == 1 ? T(0x21) : T(0x2121)};
    TestRandom rng(77);
    const size_t maxBytes = 16411 * sizeof(T) + 32;
    std::vector<uint8_t> text(maxBytes);
    for (size_t i = 0; i + sizeof(T) <= maxBytes; i += sizeof(T))
        StoreAt<T>(&text[i], values[rng.Below(3)]);
    GuardedBuffer<uint8_t> srcBuf(maxBytes, GuardAt::End, 0, kPoison);
    GuardedBuffer<uint8_t> dstBuf(maxBytes, GuardAt::End, 0, kPoison);
    for (size_t n : ReplaceLengths()) {
        const size_t bytes = n * sizeof(T);
        for (size_t so = 0; so < 16; ++so) {
            // The source ends `so` bytes before the guard; the destination offsets vary.
            uint8_t* s = srcBuf.data() + maxBytes - bytes - so;
            std::memcpy(s, text.data() + so, bytes);
            std::vector<uint8_t> want(bytes);
            for (size_t i = 0; i < n; ++i) {
                T v = LoadAt<T>(s + i * sizeof(T));
                StoreAt<T>(&want[i * sizeof(T)], v == oldVal ? newVal : v);
            }
            for (size_t dof = 0; dof < 16; ++dof) {
                uint8_t* d = dstBuf.data() + maxBytes - bytes - dof;
                ASSERT_EQ(Edit<T>::Replace(reinterpret_cast<const T*>(s), reinterpret_cast<T*>(d),
                                           int32_t(n), oldVal, newVal),
                          StatusOk);
                ASSERT_TRUE(bytes == 0 || std::memcmp(d, want.data(), bytes) == 0)
                    << "n " << n << " src offset " << so << " dst offset " << dof;
                for (size_t k = 1; k <= 64 && k <= size_t(d - dstBuf.data()); ++k)
                    ASSERT_EQ(d[-ptrdiff_t(k)], kPoison) << n << " " << so << " " << dof;
                for (uint8_t* p = d + bytes; p < dstBuf.data() + maxBytes; ++p)
                    ASSERT_EQ(*p, kPoison) << n << " " << so << " " << dof;
                std::memset(d, kPoison, bytes);
            }
            // In place at this offset.
            ASSERT_EQ(Edit<T>::Replace(reinterpret_cast<const T*>(s), reinterpret_cast<T*>(s),
                                       int32_t(n), oldVal, newVal),
                      StatusOk);
            ASSERT_TRUE(bytes == 0 || std::memcmp(s, want.data(), bytes) == 0)
                << "in place, n " << n << " offset " << so;
        }
    }
    EXPECT_TRUE(dstBuf.OutsideIntact());
}

}  // namespace
