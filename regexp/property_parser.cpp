// Unicode property escapes "\p" and "\P": general categories, "Any", blocks (whole name
// first, then the first block the name is a prefix of) and scripts by exact name.
// Interface: ParseProperty (compile_state.h); tested by tests/regexp/compile_class_test.cpp.
#include "regexp/compile_state.h"
#include "regexp/unicode_tables.h"

namespace {

struct CategoryName {
    char name[3];  // one or two bytes
    int32_t code;
};

const CategoryName kCategoryNames[] = {
    {"C", 0x2000},  {"Cc", 0x2001}, {"Cf", 0x2002}, {"Co", 0x2004}, {"Cs", 0x2008}, {"Cn", 0x2010},
    {"L", 0x80},    {"Ll", 0x81},   {"Lu", 0x82},   {"Lt", 0x84},   {"Lm", 0x88},   {"Lo", 0x90},
    {"L&", 0x87},   {"M", 0x100},   {"Mn", 0x101},  {"Mc", 0x102},  {"Me", 0x104},  {"N", 0x800},
    {"Nd", 0x801},  {"Nl", 0x802},  {"No", 0x804},  {"P", 0x1000},  {"Pd", 0x1001}, {"Ps", 0x1002},
    {"Pe", 0x1004}, {"Pi", 0x1008}, {"Pf", 0x1010}, {"Pc", 0x1020}, {"Po", 0x1040}, {"S", 0x400},
    {"Sm", 0x401},  {"Sc", 0x402},  {"Sk", 0x404},  {"So", 0x408},  {"Z", 0x200},   {"Zs", 0x201},
    {"Zl", 0x202},  {"Zp", 0x204},
};
constexpr int32_t kCategoryNameCount = sizeof(kCategoryNames) / sizeof(kCategoryNames[0]);

// Category code of the len bytes at name (len 1 or 2), or -1.
int32_t FindCategory(const uint8_t* name, int32_t len) {
    if (len < 1 || len > 2) return -1;
    for (int32_t k = 0; k < kCategoryNameCount; ++k) {
        const CategoryName& cn = kCategoryNames[k];
        if (uint8_t(cn.name[0]) != name[0]) continue;
        if (len == 1 ? cn.name[1] == 0 : uint8_t(cn.name[1]) == name[1] && cn.name[2] == 0)
            return cn.code;
    }
    return -1;
}

// True when the zero-terminated text starts with the len bytes at name; with whole set,
// only when it is exactly those bytes.
bool NameMatches(const char* text, const uint8_t* name, int32_t len, bool whole) {
    int32_t j = 0;
    while (j < len && text[j] != 0 && uint8_t(text[j]) == name[j]) ++j;
    if (j < len) return false;
    return !whole || text[len] == 0;
}

}  // namespace

int32_t ParseProperty(CompileState* s, int32_t pos, int32_t negated) {
    const uint8_t* p = s->p;
    int32_t j = pos + 1;
    uint8_t c = p[j];
    if (c != '{') {
        int32_t code = FindCategory(p + j, 1);
        if (code < 0) return Fail(s, StatusBadEscape, j);
        Node* n = AppendNode(s, NodeProperty);
        n->a = code;
        n->b = negated;
        return j + 1;
    }
    ++j;
    if (p[j] == '^') {
        if (negated) return Fail(s, StatusBadEscape, j);  // "\P{^" is a double negation
        negated = -1;
        ++j;
    }
    int32_t nameStart = j;
    while (p[j] != 0 && p[j] != '}') ++j;
    int32_t nameLen = j - nameStart;
    bool closed = p[j] == '}';
    const uint8_t* name = p + nameStart;
    if (closed) {
        int32_t code = FindCategory(name, nameLen);
        if (code >= 0) {
            Node* n = AppendNode(s, NodeProperty);
            n->a = code;
            n->b = negated;
            return j + 1;
        }
        if (nameLen == 3 && name[0] == 'A' && name[1] == 'n' && name[2] == 'y') {
            Node* n = AppendNode(s, NodeCodeRange);
            n->a = 0;
            n->b = 0x10FFFF;
            n->c = uint32_t(negated);
            return j + 1;
        }
        if (name[0] == 'I') {
            // A block's whole name selects it; otherwise the first block the name is a
            // prefix of ("InBasic", even "I", select InBasicLatin).
            const BlockTable* found = nullptr;
            for (int32_t k = 0; k < kBlockCount && found == nullptr; ++k)
                if (NameMatches(kBlocks[k].name, name, nameLen, true)) found = &kBlocks[k];
            for (int32_t k = 0; k < kBlockCount && found == nullptr; ++k)
                if (NameMatches(kBlocks[k].name, name, nameLen, false)) found = &kBlocks[k];
            if (found != nullptr) {
                Node* n = AppendNode(s, NodeCodeRange);
                n->a = int32_t(found->first);
                n->b = int32_t(found->last);
                n->c = uint32_t(negated);
                return j + 1;
            }
        }
        for (int32_t k = 0; k < kScriptCount; ++k) {
            if (!NameMatches(kScripts[k].name, name, nameLen, true)) continue;
            Node* n = AppendNode(s, NodeRangeSet);
            n->a = 1;
            n->b = negated;
            n->c = uint32_t(kScripts[k].pairCount);
            n->text = reinterpret_cast<const uint8_t*>(kScripts[k].ranges);
            return j + 1;
        }
    }
    // Where the text stopped being acceptable: right after a category name that "}"
    // should have followed, else the first byte of the name (or where "}" was expected
    // when the name runs to the end of the pattern).
    if (nameLen >= 2 && FindCategory(name, 2) >= 0) return Fail(s, StatusBadEscape, nameStart + 2);
    if (nameLen == 1 && FindCategory(name, 1) >= 0) return Fail(s, StatusBadEscape, nameStart + 1);
    if (!closed) return Fail(s, StatusBadEscape, j);
    return Fail(s, StatusBadEscape, nameStart);
}
