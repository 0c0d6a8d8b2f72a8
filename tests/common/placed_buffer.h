// Test strings at a chosen start alignment, placed as close to an inaccessible page as
// that alignment allows: PlacedBytes(bytes, align) puts its first byte at an address
// that is `align` mod 32 and ends at most 31 poison bytes before the guard page (at the
// guard when the sizes line up). NearbyIntact() checks the 32 bytes before and the gap
// after the string for writes; reads into the gap see the poison value.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <memory>

#include "common/guarded.h"

class PlacedBytes {
  public:
    PlacedBytes(size_t bytes, size_t align, uint8_t poison = 0xA5)
        : bytes_(bytes),
          slack_((64 - (bytes + align) % 32) % 32),
          poison_(poison),
          buf_(new GuardedBuffer<uint8_t>(bytes, GuardAt::End, slack_, poison)) {}

    uint8_t* data() const { return buf_->data(); }
    template <typename T>
    T* as() const {
        return reinterpret_cast<T*>(buf_->data());
    }
    size_t slack() const { return slack_; }
    void Poison() const { memset(data(), poison_, bytes_); }
    // Copies in and out of the string; src/dst may be null when the string is empty.
    void Load(const void* src) const {
        if (bytes_) memcpy(data(), src, bytes_);
    }
    void Store(void* dst) const {
        if (bytes_) memcpy(dst, data(), bytes_);
    }
    bool Holds(const void* src) const { return bytes_ == 0 || memcmp(data(), src, bytes_) == 0; }
    // The 32 bytes before the string (those inside the accessible pages) and the gap
    // after it still hold the poison value.
    bool NearbyIntact() const {
        const uint8_t* p = data();
        size_t page = size_t(sysconf(_SC_PAGESIZE));
        size_t need = bytes_ + slack_;
        size_t region = need == 0 ? page : (need + page - 1) / page * page;
        size_t before = region - need < 32 ? region - need : 32;  // accessible bytes before p
        for (size_t i = 1; i <= before; ++i)
            if (p[-ptrdiff_t(i)] != poison_) return false;
        for (size_t i = 0; i < slack_; ++i)
            if (p[bytes_ + i] != poison_) return false;
        return true;
    }

  private:
    size_t bytes_;
    size_t slack_;
    uint8_t poison_;
    std::unique_ptr<GuardedBuffer<uint8_t>> buf_;
};

// Units at any byte address, for tests that place UTF-16 strings at odd addresses.
inline uint16_t GetUnit(const void* base, size_t i) {
    uint16_t v;
    memcpy(&v, static_cast<const uint8_t*>(base) + 2 * i, 2);
    return v;
}
inline void SetUnit(void* base, size_t i, uint16_t v) {
    memcpy(static_cast<uint8_t*>(base) + 2 * i, &v, 2);
}
