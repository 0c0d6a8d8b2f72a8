// Helpers for checking the export frame from family tests.
#pragma once

#include "frame/impl.h"

// True when the named export is still served by the placeholder implementation.
bool ServedByPlaceholder(const char* exportName);
