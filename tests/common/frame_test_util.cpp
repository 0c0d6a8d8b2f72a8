/*
 * Finds the name's index in kExportNames and compares that kImplTable entry with PlaceholderImpl's
 * address.
 */
#include "common/frame_test_util.h"

#include <cstring>

bool ServedByPlaceholder(const char* exportName) {
    for (int i = 0; i < kExportCount; ++i)
        if (std::strcmp(kExportNames[i], exportName) == 0)
            return kImplTable[i] == reinterpret_cast<const void*>(&PlaceholderImpl);
    return true;  // not an export at all
}
