// Guarded buffers for kernel tests: memory from mmap with inaccessible pages around
// it, so that a kernel reading or writing outside the caller's bytes faults at once.
//
//   GuardedBuffer<uint8_t> buf(n, GuardAt::End);   // byte n-1 is the last readable one
//   GuardedBuffer<uint8_t> buf(n, GuardAt::Start); // byte 0 is the first readable one
//
// With `slack` > 0 the bytes sit that many elements away from the guard page; the gap
// is filled with the poison value so that a read into it shows up as a wrong answer
// and a write into it as a changed poison byte (see SlackIntact).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

enum class GuardAt { End, Start };

class GuardedRegion {
  public:
    // `bytes` user bytes inside whole accessible pages between two inaccessible ones,
    // placed `slackBytes` away from the guard page named by `at`.
    GuardedRegion(size_t bytes, GuardAt at, size_t slackBytes);
    ~GuardedRegion();
    GuardedRegion(const GuardedRegion&) = delete;
    GuardedRegion& operator=(const GuardedRegion&) = delete;

    uint8_t* user() const { return user_; }
    uint8_t* pageStart() const { return pages_; }
    size_t pageBytes() const { return pageBytes_; }

  private:
    uint8_t* map_ = nullptr;
    size_t mapBytes_ = 0;
    uint8_t* pages_ = nullptr;  // first accessible byte
    size_t pageBytes_ = 0;      // accessible bytes
    uint8_t* user_ = nullptr;
};

template <typename T>
class GuardedBuffer {
  public:
    GuardedBuffer(size_t count, GuardAt at, size_t slack = 0, T poison = T(0xA5))
        : region_(count * sizeof(T), at, slack * sizeof(T)), count_(count), poison_(poison) {
        T* all = reinterpret_cast<T*>(region_.pageStart());
        size_t n = region_.pageBytes() / sizeof(T);
        for (size_t i = 0; i < n; ++i) all[i] = poison;
    }
    T* data() const { return reinterpret_cast<T*>(region_.user()); }
    size_t size() const { return count_; }
    T& operator[](size_t i) const { return data()[i]; }
    void Fill(const T* src) const {
        for (size_t i = 0; i < count_; ++i) data()[i] = src[i];
    }
    void Fill(const std::vector<T>& src) const { Fill(src.data()); }
    // True when every accessible element outside [data, data + size) still holds the
    // poison value.
    bool OutsideIntact() const {
        T* all = reinterpret_cast<T*>(region_.pageStart());
        size_t n = region_.pageBytes() / sizeof(T);
        size_t first = size_t(data() - all);
        for (size_t i = 0; i < n; ++i) {
            if (i >= first && i < first + count_) continue;
            if (all[i] != poison_) return false;
        }
        return true;
    }

  private:
    GuardedRegion region_;
    size_t count_;
    T poison_;
};

// Forces the core layer's SSE4.2 answer for the lifetime of the object.
class ScopedFeature {
  public:
    explicit ScopedFeature(bool on);
    ~ScopedFeature();
};

// Small deterministic generator for test inputs.
class TestRandom {
  public:
    explicit TestRandom(uint64_t seed = 0x9E3779B97F4A7C15ull) : state_(seed | 1) {}
    uint64_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    // Uniform in [0, n).
    uint32_t Below(uint32_t n) { return uint32_t(Next() % n); }

  private:
    uint64_t state_;
};
