// Single UTF-16 unit reads and writes at any byte address: callers may pass odd
// addresses, which the unit loops of the case and comparison kernels accept.
// Used by strings/case and strings/compare; covered by their odd-offset tests.
#pragma once

#include <stdint.h>
#include <string.h>

inline uint16_t ReadUnit(const uint16_t* p) {
    uint16_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

inline void WriteUnit(uint16_t* p, uint16_t v) {
    memcpy(p, &v, sizeof v);
}
