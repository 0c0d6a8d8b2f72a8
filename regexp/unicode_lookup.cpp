// Category and simple case fold of a code point, read from the generated two-level
// tables (regexp/unicode_categories.cpp). External interface: Category and Fold in
// regexp/unicode_tables.h. Tested by tests/regexp/unicode_tables_test.cpp.
#include "regexp/unicode_data.h"
#include "regexp/unicode_tables.h"

// The large ranges carry their category in the page index and have no case mappings,
// so both lookups are one page read each; code points above U+10FFFF are unassigned
// and fold to themselves.
uint32_t Category(uint32_t cp) {
    return CharInfoOf(cp).category;
}

uint32_t Fold(uint32_t cp) {
    return cp + uint32_t(CharInfoOf(cp).lowerDelta);
}
