// Shared pieces of the search tests: guarded placement at a chosen address offset,
// unit access at odd addresses, and the plain reference searches used as oracles.
#pragma once

#include <stdint.h>
#include <string.h>

#include <vector>

#include "common/guarded.h"

// Slack (in bytes) that puts `bytes` bytes next to the guard page, as close as it can,
// with their first byte at an address that is `offset` modulo 64 (the widest vector).
inline size_t SlackFor(size_t bytes, size_t offset, GuardAt at) {
    if (at == GuardAt::Start) return offset;
    return (128 - (offset + bytes) % 64) % 64;
}

// One guarded buffer reused for many placements (a fresh mapping per case would cost
// more than the searches): Place puts `bytes` bytes next to the guard page, as close as
// the wanted address offset allows, and sets every other byte of the arena, the slack
// included, to `poison`, so that a stray read shows as a wrong answer or a fault.
class GuardedArena {
  public:
    GuardedArena(size_t maxBytes, GuardAt at) : at_(at), buf_(maxBytes + 128, at) {}
    uint8_t* Place(size_t bytes, size_t offset, uint8_t poison) {
        memset(buf_.data(), poison, buf_.size());
        size_t slack = SlackFor(bytes, offset, at_);
        if (at_ == GuardAt::End) return buf_.data() + buf_.size() - slack - bytes;
        return buf_.data() + slack;
    }
    GuardAt side() const { return at_; }

  private:
    GuardAt at_;
    GuardedBuffer<uint8_t> buf_;
};

// 16-bit units at any byte address, odd ones included.
inline uint16_t* UnitsAt(uint8_t* p) {
    return reinterpret_cast<uint16_t*>(p);
}
inline void PutUnit(uint8_t* base, size_t i, uint16_t u) {
    memcpy(base + 2 * i, &u, 2);
}
inline void PutUnits(uint8_t* base, const std::vector<uint16_t>& units) {
    if (!units.empty()) memcpy(base, units.data(), 2 * units.size());
}

inline const char* SideName(GuardAt at) {
    return at == GuardAt::End ? "End" : "Start";
}

// Reference searches: the plain definition, one position at a time.
template <typename T>
int32_t RefFind(const std::vector<T>& s, const std::vector<T>& p) {
    int32_t len = int32_t(s.size()), plen = int32_t(p.size());
    if (plen == 0) return -1;
    for (int32_t i = 0; i + plen <= len; ++i) {
        int32_t k = 0;
        while (k < plen && s[i + k] == p[k]) ++k;
        if (k == plen) return i;
    }
    return -1;
}

template <typename T>
int32_t RefFindRev(const std::vector<T>& s, const std::vector<T>& p) {
    int32_t len = int32_t(s.size()), plen = int32_t(p.size());
    if (plen == 0) return -1;
    for (int32_t i = len - plen; i >= 0; --i) {
        int32_t k = 0;
        while (k < plen && s[i + k] == p[k]) ++k;
        if (k == plen) return i;
    }
    return -1;
}

template <typename T>
int32_t RefFindElement(const std::vector<T>& s, T v) {
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == v) return int32_t(i);
    return -1;
}

template <typename T>
int32_t RefFindElementRev(const std::vector<T>& s, T v) {
    for (size_t i = s.size(); i > 0; --i)
        if (s[i - 1] == v) return int32_t(i - 1);
    return -1;
}
