// Shared pieces of the editing tests: the exports of each element type under one name,
// strings from ASCII literals, and random text over a small alphabet.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/guarded.h"
#include "kvochw7.h"

template <typename T>
struct Edit;

template <>
struct Edit<uint8_t> {
    static constexpr auto Concat = kvosConcat_8u;
    static constexpr auto ConcatList = kvosConcat_8u_D2L;
    static constexpr auto ConcatListC = kvosConcatC_8u_D2L;
    static constexpr auto Split = kvosSplitC_8u_D2L;
    static constexpr auto Insert = kvosInsert_8u;
    static constexpr auto InsertI = kvosInsert_8u_I;
    static constexpr auto Remove = kvosRemove_8u;
    static constexpr auto RemoveI = kvosRemove_8u_I;
    static constexpr auto Replace = kvosReplaceC_8u;
};

template <>
struct Edit<uint16_t> {
    static constexpr auto Concat = kvosConcat_16u;
    static constexpr auto ConcatList = kvosConcat_16u_D2L;
    static constexpr auto ConcatListC = kvosConcatC_16u_D2L;
    static constexpr auto Split = kvosSplitC_16u_D2L;
    static constexpr auto Insert = kvosInsert_16u;
    static constexpr auto InsertI = kvosInsert_16u_I;
    static constexpr auto Remove = kvosRemove_16u;
    static constexpr auto RemoveI = kvosRemove_16u_I;
    static constexpr auto Replace = kvosReplaceC_16u;
};

// ASCII text as elements; for 16-bit units the high byte is set on letters above 'm' so
// that a unit kernel comparing only low bytes would fail.
template <typename T>
std::vector<T> Str(const char* s) {
    std::vector<T> out;
    for (; *s; ++s) {
        T v = T(uint8_t(*s));
        if (sizeof(T) == 2 && *s > 'm') v = T(v | 0x0100);
        out.push_back(v);
    }
    return out;
}

template <typename T>
T Elem(char c) {
    return Str<T>(std::string(1, c).c_str())[0];
}

// Random elements drawn from `alphabet`.
template <typename T>
std::vector<T> RandomText(size_t n, const char* alphabet, TestRandom& rng) {
    std::vector<T> letters = Str<T>(alphabet);
    std::vector<T> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = letters[rng.Below(uint32_t(letters.size()))];
    return out;
}

template <typename T>
bool Same(const T* p, const std::vector<T>& want) {
    return want.empty() || std::memcmp(p, want.data(), want.size() * sizeof(T)) == 0;
}

template <typename T>
bool AllEqual(const T* p, size_t n, T v) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != v) return false;
    return true;
}

using ElementTypes = ::testing::Types<uint8_t, uint16_t>;
