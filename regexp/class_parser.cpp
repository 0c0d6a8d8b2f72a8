// Bracket classes: members decoded as UTF-8, ranges with their order check, escapes,
// "\Q...\E", POSIX items and one-member collapsing; plus the class skipping of the
// pre-scan. Interface: ParseClass, SkipClass, DecodeUtf8Member (compile_state.h); tested
// by tests/regexp/compile_class_test.cpp.
#include "regexp/compile_state.h"

namespace {

constexpr uint32_t kInvert = 0xFFFFFFFFu;      // member inversion mark in c
constexpr int32_t kTopCodePoint = 0x7FFFFFFF;  // largest value a six-byte sequence holds

// One member of a POSIX item: a range lo..hi, a character (lo = hi), or the escape "\w".
struct PosixMember {
    uint32_t kind;  // NodeRange, NodeChar or NodeClassEscape
    int32_t lo;
    int32_t hi;
};

struct PosixClass {
    const char* name;
    int32_t nameLen;
    int32_t memberCount;
    PosixMember members[4];
};

const PosixClass kPosixClasses[] = {
    {"alnum", 5, 3, {{NodeRange, 'a', 'z'}, {NodeRange, 'A', 'Z'}, {NodeRange, '0', '9'}}},
    {"alpha", 5, 2, {{NodeRange, 'a', 'z'}, {NodeRange, 'A', 'Z'}}},
    {"ascii", 5, 1, {{NodeRange, 0x00, 0x7F}}},
    {"blank", 5, 2, {{NodeChar, 0x20, 0x20}, {NodeChar, 0x09, 0x09}}},
    {"cntrl", 5, 1, {{NodeRange, 0x00, 0x1F}}},
    {"digit", 5, 1, {{NodeRange, '0', '9'}}},
    {"graph", 5, 1, {{NodeRange, 0x21, 0xFF}}},
    {"lower", 5, 1, {{NodeRange, 'a', 'z'}}},
    {"print", 5, 1, {{NodeRange, 0x20, 0xFF}}},
    {"punct",
     5,
     4,
     {{NodeRange, 0x20, 0x2F},
      {NodeRange, 0x3A, 0x40},
      {NodeRange, 0x5B, 0x60},
      {NodeRange, 0x7B, 0xFF}}},
    {"space", 5, 2, {{NodeRange, 0x09, 0x0D}, {NodeChar, 0x20, 0x20}}},
    {"upper", 5, 1, {{NodeRange, 'A', 'Z'}}},
    {"word", 4, 1, {{NodeClassEscape, 'w', 'w'}}},
    {"xdigit", 6, 3, {{NodeRange, 'a', 'f'}, {NodeRange, 'A', 'F'}, {NodeRange, '0', '9'}}},
};
constexpr int32_t kPosixClassCount = sizeof(kPosixClasses) / sizeof(kPosixClasses[0]);

const PosixClass* FindPosixClass(const uint8_t* name, int32_t len) {
    for (int32_t k = 0; k < kPosixClassCount; ++k) {
        const PosixClass& pc = kPosixClasses[k];
        if (pc.nameLen != len) continue;
        int32_t j = 0;
        while (j < len && uint8_t(pc.name[j]) == name[j]) ++j;
        if (j == len) return &pc;
    }
    return nullptr;
}

// Parser state for one class.
struct ClassParse {
    CompileState* s;
    int32_t opener;     // index of the NodeClass
    int32_t openRange;  // index of a NodeRange whose high end is still missing, or -1
    uint32_t openKind;  // the kind that node had before it became an open range
    int32_t posixLast;  // last member appended for a POSIX item, or -1
};

void AppendMember(ClassParse* cp, uint32_t kind, int32_t a) {
    Node* n = AppendNode(cp->s, kind);
    n->a = a;
}

// Turns an open range back into its low character followed by a literal "-".
void CloseOpenRange(ClassParse* cp) {
    if (cp->openRange < 0) return;
    Node* n = &cp->s->nodes[cp->openRange];
    n->kind = cp->openKind;
    n->b = 0;
    cp->openRange = -1;
    AppendMember(cp, NodeChar, '-');
}

// A member value: completes an open range (checking the order) or becomes a member.
// Values from a multi-byte UTF-8 sequence and from "\x{...}" become NodeWideChar.
bool AddValue(ClassParse* cp, int32_t v, bool wide, int32_t errAt) {
    if (cp->openRange >= 0) {
        Node* n = &cp->s->nodes[cp->openRange];
        if (uint32_t(v) < uint32_t(n->a)) {  // \x{...} values above 0x7FFFFFFF stay large
            Fail(cp->s, StatusBadClass, errAt);
            return false;
        }
        n->b = v;
        cp->openRange = -1;
        return true;
    }
    AppendMember(cp, (wide || v >= 0x100) ? NodeWideChar : NodeChar, v);
    return true;
}

// Appends the members of a POSIX item.
void AppendPosixMembers(ClassParse* cp, const PosixClass* pc, bool negated) {
    if (!negated) {
        for (int32_t k = 0; k < pc->memberCount; ++k) {
            const PosixMember& m = pc->members[k];
            Node* n = AppendNode(cp->s, m.kind);
            n->a = m.lo;
            if (m.kind == NodeRange) n->b = m.hi;
        }
        return;
    }
    if (pc->memberCount == 1) {
        const PosixMember& m = pc->members[0];
        if (m.kind == NodeClassEscape) {  // "[:^word:]" is "\W", so that it can stand alone
            AppendMember(cp, NodeClassEscape, 'W');
            return;
        }
        Node* n = AppendNode(cp->s, m.kind);
        n->a = m.lo;
        if (m.kind == NodeRange) n->b = m.hi;
        n->c = kInvert;
        return;
    }
    // Several members: the ranges of the complement over every value a character can
    // have, without inversion marks.
    int32_t lo[4], hi[4];
    int32_t n = pc->memberCount;
    for (int32_t k = 0; k < n; ++k) {
        lo[k] = pc->members[k].lo;
        hi[k] = pc->members[k].hi;
    }
    for (int32_t k = 1; k < n; ++k) {  // insertion sort by low end
        for (int32_t j = k; j > 0 && lo[j - 1] > lo[j]; --j) {
            int32_t t = lo[j];
            lo[j] = lo[j - 1];
            lo[j - 1] = t;
            t = hi[j];
            hi[j] = hi[j - 1];
            hi[j - 1] = t;
        }
    }
    int32_t next = 0;  // first value not yet covered
    for (int32_t k = 0; k < n; ++k) {
        if (lo[k] > next) {
            Node* r = AppendNode(cp->s, NodeRange);
            r->a = next;
            r->b = lo[k] - 1;
        }
        if (hi[k] + 1 > next) next = hi[k] + 1;
    }
    Node* r = AppendNode(cp->s, NodeRange);
    r->a = next;
    r->b = kTopCodePoint;
}

void AppendPosixItem(ClassParse* cp, const PosixClass* pc, bool negated) {
    CloseOpenRange(cp);
    AppendPosixMembers(cp, pc, negated);
    cp->posixLast = cp->s->count - 1;
}

// The delimiter that ends the POSIX item opening at i ("[" then ":", "." or "="), or -1.
int32_t PosixItemClose(const uint8_t* p, int32_t i) {
    uint8_t d = p[i + 1];
    for (int32_t j = i + 2; p[j] != 0; ++j)
        if (p[j] == d) return j;
    return -1;
}

// POSIX item at i: returns the position after it, 0 when the bytes are ordinary members,
// -1 on failure.
int32_t ParsePosixItem(ClassParse* cp, int32_t i) {
    const uint8_t* p = cp->s->p;
    int32_t k = PosixItemClose(p, i);
    if (k < 0) return 0;
    bool negated = p[i + 2] == '^';
    int32_t nameStart = negated ? i + 3 : i + 2;
    const PosixClass* pc = FindPosixClass(p + nameStart, k - nameStart);
    uint8_t after = p[k + 1];
    if (after == ']') {
        if (pc == nullptr) return Fail(cp->s, StatusBadClass, i);
        AppendPosixItem(cp, pc, negated);
        return k + 2;
    }
    if (after == 0 && pc == nullptr) return Fail(cp->s, StatusBadClass, i);
    return 0;
}

// Escape at i (the backslash) inside a class; returns the position after it or -1.
int32_t ParseClassEscape(ClassParse* cp, int32_t i) {
    CompileState* s = cp->s;
    const uint8_t* p = s->p;
    uint8_t e = p[i + 1];
    int32_t v;
    switch (e) {
        case 0:  // a backslash as the last byte
            return Fail(s, StatusBadEscape, s->len);
        case 'a':
        case 'e':
        case 'f':
        case 'n':
        case 'r':
        case 't':
        case 'v':
            v = ControlEscapeValue(e);
            break;
        case 'b':
            v = 0x08;
            break;
        case ']':
            v = 0x5D;
            break;
        case 'c': {
            uint8_t x = p[i + 2];
            if (x == 0) return Fail(s, StatusBadEscape, s->len);
            if (!AddValue(cp, ControlValue(x), false, i + 1)) return -1;
            return i + 3;
        }
        case 'x': {
            // A range this value ends out of order is reported at its last digit, or at
            // the letter "x" when there is none.
            if (p[i + 2] == '{') {
                int32_t j = ReadHexDigits(p, i + 3, 8, &v);
                if (p[j] != '}') return Fail(s, StatusBadEscape, j);
                if (!AddValue(cp, v, true, j > i + 3 ? j - 1 : i + 1)) return -1;
                return j + 1;
            }
            int32_t j = ReadHexDigits(p, i + 2, 2, &v);
            if (!AddValue(cp, v, false, j > i + 2 ? j - 1 : i + 1)) return -1;
            return j;
        }
        case 'd':
        case 'D':
        case 's':
        case 'S':
        case 'w':
        case 'W':
            CloseOpenRange(cp);
            AppendMember(cp, NodeClassEscape, e);
            return i + 2;
        case 'p':
        case 'P':
            CloseOpenRange(cp);
            return ParseProperty(s, i + 1, e == 'P' ? -1 : 0);
        case 'Q': {
            int32_t j = i + 2;
            bool any = false;
            while (p[j] != 0 && !(p[j] == '\\' && p[j + 1] == 'E')) {
                if (cp->openRange >= 0) {  // completes the range without the order check
                    s->nodes[cp->openRange].b = p[j];
                    cp->openRange = -1;
                } else {
                    AppendMember(cp, NodeChar, p[j]);
                }
                any = true;
                ++j;
            }
            if (!any) CloseOpenRange(cp);
            return p[j] == 0 ? j : j + 2;
        }
        case 'E':
            return i + 2;
        default:
            if (e >= '0' && e <= '9') {
                if (e >= '8') {  // value 0; the digit is read next as a member
                    if (!AddValue(cp, 0, false, i)) return -1;
                    return i + 1;
                }
                int32_t j = i + 1, n = 0;
                v = 0;
                while (n < 3 && p[j] >= '0' && p[j] <= '7') {
                    v = v * 8 + (p[j] - '0');
                    ++j;
                    ++n;
                }
                if (!AddValue(cp, v, false, j - 1)) return -1;
                return j;
            }
            if (!AddValue(cp, e, false, i)) return -1;
            return i + 2;
    }
    if (!AddValue(cp, v, false, i + 1)) return -1;
    return i + 2;
}

}  // namespace

int32_t DecodeUtf8Member(const uint8_t* p, uint32_t* value) {
    static constexpr uint32_t kLimit[7] = {0, 0x7F, 0x7FF, 0xFFFF, 0x1FFFFF, 0x3FFFFFF, 0x7FFFFFFF};
    uint8_t b = p[0];
    int32_t n;
    if (b < 0xC0) return 0;
    if ((b & 0xE0) == 0xC0)
        n = 2;
    else if ((b & 0xF0) == 0xE0)
        n = 3;
    else if ((b & 0xF8) == 0xF0)
        n = 4;
    else if ((b & 0xFC) == 0xF8)
        n = 5;
    else if ((b & 0xFE) == 0xFC)
        n = 6;
    else
        return 0;
    uint32_t v = b & ((1u << (7 - n)) - 1);
    for (int32_t k = 1; k < n; ++k) {
        uint8_t c = p[k];  // a zero byte is no continuation, so the loop stops there
        if ((c & 0xC0) != 0x80) return 0;
        v = (v << 6) | (c & 0x3F);
    }
    if (v <= kLimit[n - 1]) return 0;  // overlong
    *value = v;
    return n;
}

int32_t ParseClass(CompileState* s, int32_t pos) {
    const uint8_t* p = s->p;
    ClassParse cp = {s, s->count, -1, 0, -1};
    Node* cls = AppendNode(s, NodeClass);
    int32_t i = pos + 1;
    uint8_t first = p[i];
    if (first == ':' || first == '.' || first == '=') {  // "[:alpha:]" without outer brackets
        for (int32_t j = i + 1; p[j] != 0 && p[j] != ']'; ++j)
            if (p[j] == first) return Fail(s, StatusBadClass, i);
    }
    bool negated = false;
    if (p[i] == '^') {
        cls->a = -1;
        negated = true;
        ++i;
    }
    if (p[i] == ']' || p[i] == '-') {
        AppendMember(&cp, NodeChar, p[i]);
        ++i;
    }
    for (;;) {
        uint8_t c = p[i];
        if (c == 0) return Fail(s, StatusBadClass, s->len);
        if (c == ']') break;
        if (c == '[' && (p[i + 1] == ':' || p[i + 1] == '.' || p[i + 1] == '=')) {
            int32_t r = ParsePosixItem(&cp, i);
            if (r < 0) return -1;
            if (r > 0) {
                i = r;
                continue;
            }
            if (!AddValue(&cp, '[', false, i) || !AddValue(&cp, p[i + 1], false, i + 1)) return -1;
            i += 2;
            continue;
        }
        if (c == '-') {
            if (cp.openRange >= 0) {
                if (!AddValue(&cp, '-', false, i)) return -1;
            } else {
                Node* prev = &s->nodes[s->count - 1];
                // A "-" after a POSIX item is a literal too ("[[:blank:]-z]").
                if (p[i + 1] == ']' || s->count - 1 == cp.opener || s->count - 1 == cp.posixLast ||
                    (prev->kind != NodeChar && prev->kind != NodeWideChar)) {
                    AppendMember(&cp, NodeChar, '-');
                } else {
                    cp.openKind = prev->kind;
                    cp.openRange = s->count - 1;
                    prev->kind = NodeRange;
                    prev->b = 0;
                }
            }
            ++i;
            continue;
        }
        if (c == '\\') {
            i = ParseClassEscape(&cp, i);
            if (i < 0) return -1;
            continue;
        }
        uint32_t v;
        int32_t n = DecodeUtf8Member(p + i, &v);
        if (n > 0) {
            if (!AddValue(&cp, int32_t(v), true, i)) return -1;
            i += n;
        } else {
            if (!AddValue(&cp, c, false, i)) return -1;
            ++i;
        }
    }
    // An open range left by an ignored "\E" before "]" is its low end and a "-".
    CloseOpenRange(&cp);
    int32_t m = s->count - cp.opener - 1;
    if (m == 0) return Fail(s, StatusBadSyntax, i);
    if (m == 1 && !negated) {
        Node* mem = &s->nodes[cp.opener + 1];
        if (mem->kind == NodeChar && mem->a == '^') return Fail(s, StatusBadSyntax, i);
        if ((mem->kind == NodeChar || mem->kind == NodeClassEscape) && mem->c == 0) {
            s->nodes[cp.opener] = *mem;  // the member stands alone
            s->count = cp.opener + 1;
            return i + 1;
        }
    }
    cls->b = m;
    return i + 1;
}

int32_t SkipClass(CompileState* s, int32_t pos) {
    const uint8_t* p = s->p;
    int32_t j = pos + 1;
    if (p[j] == '^') ++j;
    if (p[j] == ']') ++j;
    for (;;) {
        uint8_t c = p[j];
        if (c == 0) return j;
        if (c == ']') return j + 1;
        if (c == '[' && (p[j + 1] == ':' || p[j + 1] == '.' || p[j + 1] == '=')) {
            int32_t k = PosixItemClose(p, j);
            j = (k >= 0 && p[k + 1] == ']') ? k + 2 : j + 2;
            continue;
        }
        if (c == '\\') {
            uint8_t e = p[j + 1];
            if (e == 0) return j + 1;
            if (e == 'Q') {
                int32_t k = j + 2;
                while (p[k] != 0 && !(p[k] == '\\' && p[k + 1] == 'E')) ++k;
                if (p[k] == 0) return Fail(s, StatusBadClass, s->len);
                j = k + 2;
                continue;
            }
            // "\c" takes the byte after it as the class parser does ("\c]" is a member).
            if (e == 'c') {
                j += p[j + 2] == 0 ? 2 : 3;
                continue;
            }
            j += 2;
            continue;
        }
        ++j;
    }
}
