// Guarded regions and the feature scope of guarded.h.
#include "common/guarded.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/kvocore_control.h"

GuardedRegion::GuardedRegion(size_t bytes, GuardAt at, size_t slackBytes) {
    size_t page = size_t(sysconf(_SC_PAGESIZE));
    size_t need = bytes + slackBytes;
    // Rounds up to whole pages: with 4096-byte pages, a need of 100 gives 4096 and 4097 gives
    // 8192.
    pageBytes_ = (need + page - 1) / page * page;
    // A zero-length buffer without slack still gets one accessible page between the guards.
    if (pageBytes_ == 0) pageBytes_ = page;
    mapBytes_ = pageBytes_ + 2 * page;
    // The whole range starts inaccessible; only the middle is opened below, so the first and last
    // page stay as guards.
    void* m = mmap(nullptr, mapBytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) {
        std::perror("mmap");
        std::abort();
    }
    map_ = static_cast<uint8_t*>(m);
    pages_ = map_ + page;
    if (mprotect(pages_, pageBytes_, PROT_READ | PROT_WRITE) != 0) {
        std::perror("mprotect");
        std::abort();
    }
    if (at == GuardAt::End)
        user_ = pages_ + pageBytes_ - slackBytes - bytes;
    else
        user_ = pages_ + slackBytes;
}

GuardedRegion::~GuardedRegion() {
    munmap(map_, mapBytes_);
}

ScopedFeature::ScopedFeature(bool on) {
    kvoCoreForceFeature(KVO_FEATURE_SSE42, on ? 1 : 0);
}
// Passes -1, not the earlier setting, so nested scopes do not restore the outer one.
ScopedFeature::~ScopedFeature() {
    kvoCoreForceFeature(KVO_FEATURE_SSE42, -1);
}
