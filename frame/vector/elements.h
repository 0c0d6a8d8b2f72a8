// Element reads and writes at any address: 16-bit strings may start at odd addresses,
// so every scalar access goes through memcpy (one unaligned move after optimisation).
// Used by the string families; covered by the odd-address tests in tests/frame/.
#pragma once

#include <stddef.h>
#include <string.h>

// Element i of s.
template <typename T>
static inline T ElementAt(const T* s, ptrdiff_t i) {
    T e;
    memcpy(&e, reinterpret_cast<const unsigned char*>(s) + ptrdiff_t(sizeof(T)) * i, sizeof(T));
    return e;
}

// Stores v as element i of s.
template <typename T>
static inline void SetElement(T* s, ptrdiff_t i, T v) {
    memcpy(reinterpret_cast<unsigned char*>(s) + ptrdiff_t(sizeof(T)) * i, &v, sizeof(T));
}
