// libFuzzer target: compiles a fuzzed pattern and searches a fuzzed subject (single and
// global), with the subject in a block of exactly its size so that any read past it is
// caught, and checks that the search hints never change the result (the same pattern
// with its hints cleared must give the same status and records), and that single and
// global searches give what the plain per-position loop over MatchNodes gives
// (tests/regexp/reference_search.h), status included, also over the subject repeated to
// the length the one-run scan takes; and that the lazy automaton's answer agrees with that
// loop.
// Input: byte 0 chooses the option letters, byte 1 the format and match limit, then the
// pattern up to the first zero byte (capped), then the subject (capped).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "../tests/regexp/reference_search.h"
#include "kvochw7.h"
#include "regexp/dfa.h"
#include "regexp/nodes.h"
#include "regexp/unit_run.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

struct Result {
    Status status;
    int32_t count;
    RegExpMatch records[24];
};

void Search(RegExpPattern* p, const uint8_t* s, int32_t len, int32_t capacity, Result* out) {
    out->count = capacity;
    out->status = kvosRegExpFind_8u(s, len, p, out->records, &out->count);
    if (out->status >= 0) Check(out->count >= 0 && out->count <= capacity);
    for (int32_t k = 0; out->status >= 0 && k < out->count; ++k) {
        const RegExpMatch& m = out->records[k];
        if (m.length < 0) {
            Check(m.start == nullptr && m.length == -1);
        } else {
            Check(m.start >= s && m.start + m.length <= s + len + 6);
        }
    }
}

RegExpPattern* CompileCopy(const char* pattern, const char* options, int32_t format,
                           int32_t limit) {
    int32_t size = 0;
    if (kvosRegExpGetSize(pattern, &size) != StatusOk) return nullptr;
    RegExpPattern* p = static_cast<RegExpPattern*>(malloc(size_t(size)));
    int32_t err = 0;
    if (kvosRegExpInit(pattern, options, p, &err) != StatusOk) {
        free(p);
        return nullptr;
    }
    kvosRegExpSetFormat(format, p);
    kvosRegExpSetMatchLimit(limit, p);
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const char* const kOptions[] = {"", "g", "i", "m", "s", "x", "gi", "gm", "ims", "gs"};
    const char* options = kOptions[data[0] % 10];
    const int32_t format = data[1] & 1;
    const int32_t limit = (data[1] & 2) ? int32_t(data[1] >> 2) * 4 : kDefaultMatchLimit;
    data += 2;
    size -= 2;
    size_t patLen = 0;
    while (patLen < size && patLen < 48 && data[patLen] != 0) ++patLen;
    char pattern[65];
    memcpy(pattern, data, patLen);
    pattern[patLen] = 0;
    size_t rest = patLen < size ? size - patLen - 1 : 0;
    if (rest > 12) rest = 12;  // backtracking is exponential in the worst case
    uint8_t* subject = static_cast<uint8_t*>(malloc(rest ? rest : 1));
    if (rest) memcpy(subject, data + patLen + 1, rest);

    RegExpPattern* hinted = CompileCopy(pattern, options, format, limit);
    if (hinted) {
        RegExpPattern* plain = CompileCopy(pattern, options, format, limit);
        Check(plain != nullptr);
        plain->header.tailLiteral = -1;
        plain->header.searchHint = 0;
        const bool literalAlternation = hinted->header.searchHint == 2;
        static const int32_t kCapacities[] = {1, 3, 24};
        for (int32_t capacity : kCapacities) {
            Result a, b;
            Search(hinted, subject, int32_t(rest), capacity, &a);
            Search(plain, subject, int32_t(rest), capacity, &b);
            // The hints can spare attempts that the budget would cut (and the literal
            // alternation needs no matcher levels), so only searches the budget did not
            // cut are compared.
            if (a.status == StatusMatchLimit || b.status == StatusMatchLimit) continue;
            if (literalAlternation && limit < 4) continue;
            Check(a.status == b.status && a.count == b.count);
            for (int32_t k = 0; k < a.count; ++k)
                Check(a.records[k].start == b.records[k].start &&
                      a.records[k].length == b.records[k].length);
        }
        // Whether the lazy automaton answers for this pattern and subject.
        int32_t automaton = DfaUnusable;
        {
            DfaSearch dfa;
            DfaInit(&dfa, hinted, subject, subject + rest);
            const uint8_t* start = nullptr;
            const uint8_t* end = nullptr;
            automaton = DfaNextStart(&dfa, subject, subject + rest, &start, &end);
            DfaRelease(&dfa);
        }
        // Single and global: what the plain per-position loop over the matcher gives.
        for (int32_t capacity : kCapacities) {
            Result a;
            Search(hinted, subject, int32_t(rest), capacity, &a);
            const ReferenceResult want = ReferenceFind(plain, subject, int32_t(rest), capacity);
            // The compiler's hints may spare attempts that the budget would cut: the window
            // of the tail literal, and the literal alternation that needs no matcher.
            if (HintsMaySpareCuts(hinted) && want.status == StatusMatchLimit &&
                a.status != StatusMatchLimit)
                continue;
            // Where the automaton rules out the starts whose attempts the budget cut, the
            // search ends with StatusOk and the same records.
            const bool spared =
                automaton != DfaUnusable && want.status == StatusMatchLimit && a.status == StatusOk;
            Check((a.status == want.status || spared) && a.count == want.count);
            for (int32_t k = 0; k < a.count; ++k)
                Check(a.records[k].start == want.records[size_t(k)].start &&
                      a.records[k].length == want.records[size_t(k)].length);
        }
        // The run scan takes subjects of kUnitRunFrom bytes and more: for the programs it
        // takes, the subject repeated past that length against the plain loop.
        if (rest > 0 && UnitRunShape(hinted)) {
            const size_t longLen = size_t(kUnitRunFrom) + rest;
            uint8_t* longer = static_cast<uint8_t*>(malloc(longLen));
            for (size_t k = 0; k < longLen; ++k) longer[k] = subject[k % rest];
            for (int32_t capacity : kCapacities) {
                Result a;
                Search(hinted, longer, int32_t(longLen), capacity, &a);
                const ReferenceResult want =
                    ReferenceFind(plain, longer, int32_t(longLen), capacity);
                Check(a.status == want.status && a.count == want.count);
                for (int32_t k = 0; k < a.count; ++k)
                    Check(a.records[k].start == want.records[size_t(k)].start &&
                          a.records[k].length == want.records[size_t(k)].length);
            }
            free(longer);
        }
        // The lazy automaton alone (the subjects here are too short for the search to take
        // it): its start is never after the plain loop's first match, it answers "none"
        // only when there is none, and a match end it gives is the plain loop's.
        {
            plain->header.options &= ~uint32_t(OptGlobal);
            const ReferenceResult first = ReferenceFind(plain, subject, int32_t(rest), 1);
            DfaSearch dfa;
            DfaInit(&dfa, hinted, subject, subject + rest);
            const uint8_t* start = nullptr;
            const uint8_t* end = nullptr;
            const int32_t answer = DfaNextStart(&dfa, subject, subject + rest, &start, &end);
            DfaRelease(&dfa);
            if (first.status != StatusMatchLimit) {
                if (answer == DfaNone) Check(first.count == 0);
                if (answer == DfaFound && first.count > 0) {
                    Check(start <= first.records[0].start);
                    if (end)
                        Check(start == first.records[0].start &&
                              end - start == first.records[0].length);
                }
            }
            if (answer == DfaFound && first.count == 0) Check(end == nullptr);
        }
        free(plain);
        free(hinted);
    }
    free(subject);
    return 0;
}
