// The constant implementation table behind the export entries of exports.S, and the
// placeholder for exports whose implementation is not part of the build. An export
// implemented elsewhere overrides its weak placeholder alias at link time.
// Tested by tests/frame/export_test.cpp.
#include "frame/impl.h"

extern "C" Status PlaceholderImpl() {
    return StatusOutOfRange;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wattribute-alias"
#endif
#define KVO_EXPORT(name) \
    extern "C" decltype(name) Impl_##name __attribute__((weak, alias("PlaceholderImpl")));
#define KVO_EXPORT_SHARED(name, impl)
#include "frame/export_list.h"
#undef KVO_EXPORT
#undef KVO_EXPORT_SHARED
#pragma GCC diagnostic pop

#define KVO_EXPORT(name) reinterpret_cast<const void*>(&Impl_##name),
#define KVO_EXPORT_SHARED(name, impl) reinterpret_cast<const void*>(&impl),
extern "C" __attribute__((visibility("hidden"))) const void* const kImplTable[kExportCount] = {
#include "frame/export_list.h"
};
#undef KVO_EXPORT
#undef KVO_EXPORT_SHARED

#define KVO_EXPORT(name) #name,
#define KVO_EXPORT_SHARED(name, impl) #name,
const char* const kExportNames[kExportCount] = {
#include "frame/export_list.h"
};
#undef KVO_EXPORT
#undef KVO_EXPORT_SHARED
