// A C++ program outside the library's tree, built against the installed library (through
// pkg-config and through find_package) by tests/install/install_test.cmake. Prints "ok"
// when the calls give the expected results.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kvochw7.h"

static_assert(KVOCHW7_VERSION >= 80200, "header version");

int main() {
    // UTF-8 to UTF-16 and back through the caseless comparison and the Unicode case map.
    const std::string text =
        "Stra\xc3\x9f"
        "e \xce\xa3\xce\xbf\xcf\x86\xce\xaf\xce\xb1";
    std::vector<uint16_t> units(text.size());
    uint32_t srcLen = uint32_t(text.size()), dstLen = uint32_t(units.size());
    Status st = kvosConvertUTF_8u16u(reinterpret_cast<const uint8_t*>(text.data()), &srcLen,
                                     units.data(), &dstLen, 0);
    if (st != StatusOk || srcLen != text.size() || dstLen != 12) {
        std::printf("kvosConvertUTF_8u16u: %s\n", kvoStatusText(st));
        return 1;
    }
    std::vector<uint16_t> upper(dstLen);
    st = kvosUppercase_16u(units.data(), upper.data(), int32_t(dstLen));
    int32_t diff = -1;
    if (st == StatusOk) st = kvosCompareIgnoreCase_16u(units.data(), upper.data(), 12, &diff);
    if (st != StatusOk || diff != 0 || upper[7] != 0x03A3 || upper[8] != 0x039F) {
        std::printf("Unicode case: %s\n", kvoStatusText(st));
        return 1;
    }
    if (std::strncmp(kvoStatusText(StatusNullPointer), "StatusNullPointer:", 18) != 0) return 1;
    std::puts("ok");
    return 0;
}
