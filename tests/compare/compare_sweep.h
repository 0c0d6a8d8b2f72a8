// Sweep shared by the comparison tests: for lengths 0..maxLen and every start offset
// 0..31 (bytes) of both strings, and for a few longer lengths past the wide tiers' block
// sizes at some offsets, a kernel's result on strings that agree except for one planted
// difference (at the first and last element, around each 16-byte boundary of either
// string, so also each 64-byte one, and around every 32 bytes from the start and from the
// end, where the wide tiers' steps meet) is checked against a reference loop.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "common/guarded.h"
#include "common/placed_buffer.h"
#include "kvochw7.h"

template <typename T>
using CompareExport = Status (*)(const T*, const T*, int32_t, int32_t*);

template <typename T>
struct CompareSweep {
    const char* name;
    CompareExport<T> kernel;
    int32_t (*reference)(const T* a, const T* b, size_t n);
    // Fills a and b with strings that the kernel finds equal.
    void (*makePair)(TestRandom& rng, std::vector<T>& a, std::vector<T>& b);
    // Changes element i of a (or b) so that the strings differ there.
    void (*plant)(TestRandom& rng, T& a, T& b);
    size_t maxLen;
};

// Positions to plant a difference at, for strings at addresses a and b.
template <typename T>
std::vector<size_t> PlantPositions(const void* a, const void* b, size_t len) {
    std::vector<size_t> at;
    if (len == 0) return at;
    at.push_back(0);
    at.push_back(len - 1);
    for (size_t i = 1; i < len; ++i) {
        uintptr_t ea = uintptr_t(a) + i * sizeof(T), eb = uintptr_t(b) + i * sizeof(T);
        // The element starting at a boundary, or straddling it (odd unit addresses).
        bool afterA = ea % 16 == 0 || (ea % 16 == 15 && sizeof(T) == 2);
        bool afterB = eb % 16 == 0 || (eb % 16 == 15 && sizeof(T) == 2);
        bool step = (i * sizeof(T)) % 32 == 0 || ((i + 1) * sizeof(T)) % 32 == 0;
        // The wide tiers' last steps are taken back from the end.
        bool fromEnd = ((len - i) * sizeof(T)) % 32 == 0 || ((len - i - 1) * sizeof(T)) % 32 == 0;
        if (afterA || afterB || step || fromEnd) at.push_back(i);
    }
    return at;
}

template <typename T>
void RunCompareSweep(const CompareSweep<T>& s) {
    TestRandom rng(0x5EED0000u + sizeof(T) * 31 + s.maxLen);
    const size_t E = sizeof(T);
    std::vector<size_t> lens;
    for (size_t len = 0; len <= s.maxLen; ++len) lens.push_back(len);
    // Past the 128- and 256-byte steps, sampled at fewer offsets.
    for (size_t bytes : {255, 256, 257, 319, 320, 321, 511, 512, 513, 1000})
        if (bytes / E > s.maxLen) lens.push_back(bytes / E);
    for (size_t len : lens) {
        const size_t offsets = len <= s.maxLen ? 32 : 8;
        std::vector<T> a(len), b(len);
        s.makePair(rng, a, b);
        std::vector<PlacedBytes> as, bs;
        for (size_t o = 0; o < offsets; ++o) {
            const size_t at = offsets == 32 ? o : o * 5 % 32;
            as.emplace_back(len * E, at, 0x3C);
            bs.emplace_back(len * E, at, 0xC3);
            as.back().Load(a.data());
            bs.back().Load(b.data());
        }
        // Both strings right after an inaccessible page: nothing before them is read.
        {
            GuardedBuffer<uint8_t> ga(len * E, GuardAt::Start), gb(len * E, GuardAt::Start);
            if (len) memcpy(ga.data(), a.data(), len * E);
            if (len) memcpy(gb.data(), b.data(), len * E);
            const T* ta = reinterpret_cast<const T*>(ga.data());
            const T* tb = reinterpret_cast<const T*>(gb.data());
            int32_t result = 12345;
            ASSERT_EQ(s.kernel(ta, tb, int32_t(len), &result), StatusOk);
            ASSERT_EQ(result, s.reference(a.data(), b.data(), len)) << s.name << " len " << len;
        }
        for (size_t oa = 0; oa < offsets; ++oa) {
            for (size_t ob = 0; ob < offsets; ++ob) {
                uint8_t* pa = as[oa].data();
                uint8_t* pb = bs[ob].data();
                const T* ta = as[oa].as<T>();
                const T* tb = bs[ob].as<T>();
                int32_t result = 12345;
                ASSERT_EQ(s.kernel(ta, tb, int32_t(len), &result), StatusOk);
                ASSERT_EQ(result, s.reference(a.data(), b.data(), len))
                    << s.name << " equal strings, len " << len << " offsets " << oa << "/" << ob;
                for (size_t p : PlantPositions<T>(pa, pb, len)) {
                    const T keepA = a[p], keepB = b[p];
                    s.plant(rng, a[p], b[p]);
                    memcpy(pa + p * E, &a[p], E);
                    memcpy(pb + p * E, &b[p], E);
                    result = 12345;
                    ASSERT_EQ(s.kernel(ta, tb, int32_t(len), &result), StatusOk);
                    ASSERT_EQ(result, s.reference(a.data(), b.data(), len))
                        << s.name << " len " << len << " offsets " << oa << "/" << ob
                        << " difference at " << p;
                    a[p] = keepA;
                    b[p] = keepB;
                    memcpy(pa + p * E, &a[p], E);
                    memcpy(pb + p * E, &b[p], E);
                }
                ASSERT_TRUE(as[oa].NearbyIntact() && bs[ob].NearbyIntact()) << s.name;
            }
        }
    }
}
