// The constant version record returned by kvochGetLibVersion.
// Tested by tests/frame/export_test.cpp.
#include "frame/impl.h"

namespace {
const LibVersionRecord kVersionRecord = {
    8, 2, 3, 48108, {'w', '7', 0, 0}, "kvoCH AVX (w7)", "8.2.3 (r48108)", "Jul 23 2015",
};
}

extern "C" const LibVersionRecord* Impl_kvochGetLibVersion(void) {
    return &kVersionRecord;
}
