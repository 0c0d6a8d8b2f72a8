// Replacement templates: sizing a replacer and parsing a template into its items
// ("$&", "$N", backslash dropping, literal runs pointing into the template). External
// interface: kvosRegExpReplaceGetSize, kvosRegExpReplaceInit. Tested by
// tests/regexp/replace_template_test.cpp.
#include <string.h>

#include "frame/impl.h"
#include "regexp/replacer.h"

namespace {

void StoreItem(uint8_t* items, int32_t index, uint32_t kind, int32_t value, const uint8_t* text) {
    ReplaceItem item;
    item.kind = kind;
    item.value = value;
    item.text = text;
    memcpy(items + size_t(index) * sizeof item, &item, sizeof item);
}

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

}  // namespace

extern "C" Status Impl_kvosRegExpReplaceGetSize(const char* replaceTemplate, int32_t* size) {
    if (size == nullptr) return StatusNullPointer;
    size_t len = replaceTemplate == nullptr ? 0 : strlen(replaceTemplate);
    if (len > size_t(kLongestTemplate)) return StatusSize;
    *size = int32_t(16 * len + 16);
    return StatusOk;
}

// Items are written as the template is read; the header (count and item pointer) only
// once the whole template has been accepted.
extern "C" Status Impl_kvosRegExpReplaceInit(const char* replaceTemplate,
                                             RegExpReplacer* replacer) {
    if (replacer == nullptr) return StatusNullPointer;
    uint8_t* block = reinterpret_cast<uint8_t*>(replacer);
    uint8_t* items = block + sizeof(ReplacerHeader);
    int32_t count = 0;
    if (replaceTemplate != nullptr) {
        const uint8_t* t = reinterpret_cast<const uint8_t*>(replaceTemplate);
        if (strlen(replaceTemplate) > size_t(kLongestTemplate)) return StatusSize;
        const uint8_t* run = t;  // start of the pending literal run
        const uint8_t* p = t;
        while (*p != 0) {
            if (*p != '$' && *p != '\\') {
                ++p;
                continue;
            }
            if (p > run) StoreItem(items, count++, kItemLiteral, int32_t(p - run), run);
            if (*p == '\\') {  // dropped; the next byte is read by the same rules
                run = ++p;
                continue;
            }
            ++p;
            int32_t group;
            if (*p == '&') {
                group = 0;
                ++p;
            } else if (IsDigit(*p)) {
                // Numbers beyond 32 bits saturate to a group that never exists.
                group = 0;
                for (; IsDigit(*p); ++p) {
                    int32_t d = *p - '0';
                    group = group > (kHugeGroup - d) / 10 ? kHugeGroup : group * 10 + d;
                }
                if (group == 0) return StatusBadReference;
            } else {
                return StatusBadReference;
            }
            StoreItem(items, count++, kItemReference, group, nullptr);
            run = p;
        }
        if (p > run) StoreItem(items, count++, kItemLiteral, int32_t(p - run), run);
    }
    ReplacerHeader h;
    memset(&h, 0, sizeof h);
    h.itemCount = count;
    h.items = items;
    memcpy(block, &h, sizeof h);
    return StatusOk;
}
