// Declarations of the implementations behind the exports: Impl_<name> has exactly the
// type of the exported <name>, so a definition with any other signature fails to
// compile. Every implementation file includes this header.
#pragma once

#include "kvochw7.h"

#define KVO_EXPORT(name) extern "C" decltype(name) Impl_##name;
#define KVO_EXPORT_SHARED(name, impl)
#include "frame/export_list.h"
#undef KVO_EXPORT
#undef KVO_EXPORT_SHARED

// Number of exported functions (slots of the implementation table).
constexpr int kExportCount = 90;

extern "C" __attribute__((visibility("hidden"))) const void* const kImplTable[kExportCount];
// Names of the exports in slot order, and the placeholder that serves exports whose
// implementation is not linked in; both for the frame's tests.
extern const char* const kExportNames[kExportCount];
extern "C" Status PlaceholderImpl();
