/* The public headers compile as plain C, with the record layouts the callers rely on. */
#include <stddef.h>

#include "core/kvocore_control.h"
#include "kvochw7.h"
#include "kvocore.h"

_Static_assert(sizeof(Status) == 4, "Status is 32-bit");
_Static_assert(sizeof(LibVersionRecord) == 48, "LibVersionRecord size");
_Static_assert(offsetof(LibVersionRecord, cpuCode) == 16, "cpuCode offset");
_Static_assert(offsetof(LibVersionRecord, libraryName) == 24, "libraryName offset");
_Static_assert(offsetof(LibVersionRecord, buildDateText) == 40, "buildDateText offset");
_Static_assert(sizeof(RegExpMatch) == 16, "RegExpMatch size");
_Static_assert(offsetof(RegExpMatch, length) == 8, "RegExpMatch.length offset");
_Static_assert(sizeof(RegExpSetResult) == 24, "RegExpSetResult size");
_Static_assert(offsetof(RegExpSetResult, matches) == 16, "RegExpSetResult.matches offset");

/* Called from the C++ side so that the object file is really linked. */
int HeaderCompilesAsC(void) {
    return StatusWarnPartTruncated + (int)sizeof(RegExpSetResult);
}
