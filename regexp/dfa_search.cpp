// The lazy automaton: states are ordered sets of byte-program threads (a thread inside a
// multi-byte character carries the bytes read so far) plus the little context that the
// position tests need; transitions are computed on first use and kept in a bounded state
// cache inside one working block per search. A forward scan finds where a match of the
// earliest possible start ends, a reverse scan from there finds that start. Interface in
// regexp/dfa.h; tested by tests/regexp/dfa_search_test.cpp.
#include <tmmintrin.h>

#include "frame/block.h"
#include "frame/core_bridge.h"
#include "regexp/char_tests.h"
#include "regexp/dfa.h"
#include "strings/search/search.h"

namespace {

constexpr int32_t kBlockBytes = 384 * 1024;
constexpr int32_t kMaxThreads = 2048;     // threads of one state; more gives the automaton up
constexpr int32_t kMaxResets = 8;         // cache clears after too little progress
constexpr int32_t kMaxStraight = 64;      // longest row of byte sets read without the automaton
constexpr int32_t kSetLaneBytes = 16384;  // set scans of subjects this long run in four lanes

constexpr uint32_t kUnknown = 0xFFFFFFFFu;  // transition not computed yet
constexpr uint32_t kAbort = 0xFFFFFFFEu;    // the automaton cannot answer exactly here
constexpr uint32_t kFull = 0xFFFFFFFDu;     // the cache has no room for the target state
constexpr uint32_t kNoPair = 0xFFFFFFFCu;   // a two-byte character is read a byte at a time
constexpr uint32_t kMatchBit = 1u << 30;    // a match ends before the byte just read
constexpr uint32_t kDeadBit = 1u << 29;     // no thread is left
constexpr uint32_t kSkipBit = 1u << 28;     // forward: only start threads are left
constexpr uint32_t kOriginBit = 1u << 27;   // forward: the oldest lineage now begins here
constexpr uint32_t kOtherBit = 1u << 26;    // forward: the match is not the oldest lineage's
constexpr uint32_t kIndexMask = kOtherBit - 1;
// The transition table holds each target as the offset of its row (index times the
// stride), so that the scan loops need no multiplication; Transition hands out indexes.

// Forward state context.
constexpr uint32_t FwdAtStart = 1;    // at the start of the subject
constexpr uint32_t FwdPrevLine = 2;   // the previous byte is a newline
constexpr uint32_t FwdPrevWord = 4;   // the previous byte is a word byte
constexpr uint32_t FwdSpawn = 8;      // new start threads are still added
constexpr uint32_t FwdPendShift = 4;  // continuation bytes the start stepping still expects
constexpr uint32_t FwdLeadShift = 7;  // lead whose second byte has a lower bound (1..4)
constexpr uint32_t FwdDecodeMask = 0x3F0;
// Forward: threads in front of the state's list that descend from its oldest start (the
// lineage whose start the scan tracks); 0 with other threads: that start is not known.
constexpr uint32_t FwdLineageShift = 12;
constexpr uint32_t FwdLineageMask = 0xFFF000;
// Reverse state context (the bytes after the position).
constexpr uint32_t RevAtEnd = 1;     // at the end of the subject
constexpr uint32_t RevLastLine = 2;  // the next byte is a newline and the last byte
constexpr uint32_t RevNextWord = 4;  // the next byte is a word byte
constexpr uint32_t RevNextLine = 8;  // the next byte is a newline

struct DState {
    uint32_t flags;
    int32_t count;  // threads
    int32_t first;  // first thread in the pool
    uint32_t hash;
    int32_t unspawned;  // forward: the same threads without start threads (-1 not made yet)
};

struct Cache {
    DState* states;
    int32_t maxStates;
    int32_t stateCount;
    uint32_t* trans;  // maxStates rows of stride entries
    uint64_t* pool;
    int32_t poolCap;
    int32_t poolUsed;
    int32_t* table;  // open addressing, state index or -1
    int32_t tableMask;
    int32_t start[16];  // state a scan begins in, by its context bits (-1 not made yet)
    int32_t clears;     // times cleared (state indexes taken before a clear are stale)
};

// Head of the working block.
struct Engine {
    DfaInst insts[2 * kDfaMaxInsts];  // forward, then reverse (a set's program takes both)
    uint8_t sets[kDfaMaxSets][32];
    DfaProgram fwd;
    DfaProgram rev;
    const Node* entryNodes[kDfaMaxSetEntries];  // node program of each entry (one pattern: 0)
    int32_t setMode;                        // forward scan of a set: which entries match, not where
    int32_t entryMatch[kDfaMaxSetEntries];  // set scan: match instruction of each entry
    uint64_t allEntries;                    // set scan: a bit for every entry
    int32_t utf8;                           // start positions step by characters
    int64_t knownLength;                    // longest match whose end the scans give (see Prepare)
    int32_t straight;  // direct program that is one fixed row of ASCII byte sets: its length
    uint64_t straightRow[256];  // by byte: bit k when the row's set k holds it
    int32_t rowKey;             // a place in the row whose set is one byte (-1 none)
    uint8_t rowByte;            // that byte
    int32_t rowRanges;          // 1: a row of at most 16 sets, each a range of bytes
    uint8_t rowLow[16];         // by place: the range's first byte, and its width less one
    uint8_t rowSpan[16];        //   (places after the row: 0 and 255, always passed)
    int32_t endAnchored;        // every match ends at the subject's end or before a final newline
    int32_t track;         // forward scans follow the start of the lineage in front (ComputeStep)
    int32_t direct;        // the scans give the backtracker's match itself (see Prepare)
    int32_t exactReverse;  // direct with character tests: the reverse scan reads exactly
    int32_t skipState;     // 0 not learnt, 1 skipSet usable, 2 not
    int32_t skipTries;     // start-only states met since the last review of the jump
    int64_t skipGain;      // bytes jumped over in them
    uint8_t skipSet[128];  // ASCII bytes on which a state with only start threads moves on
    uint8_t skipRows[16];  // skipSet by low nibble: bit h of row l for byte h * 16 + l
    int32_t classCount;
    // Two-byte characters read in one step (UTF-8 programs whose character tests alone
    // look at bytes above ASCII): the characters are grouped by how every character test
    // treats them, and a row holds one transition for each group from pairBase on; group
    // 0 (not a two-byte character) is always kNoPair.
    int32_t pairGroups;  // 0: off
    int32_t pairBase;
    uint8_t pairGroup[32][256];  // by lead byte less 0xC0, then second byte
    int32_t stride;
    uint64_t strideInverse;  // 2^40 / stride, rounded up: row offset to state index
    uint8_t classOf[256];
    uint8_t rep[256];  // one byte of each class
    Cache fc;
    Cache rc;
    uint64_t list[kMaxThreads];  // threads about to read a byte
    uint64_t next[kMaxThreads];  // threads after it
    uint64_t saved[kMaxThreads];
    int32_t stack[4 * kDfaMaxInsts + 2];
    uint8_t seen[2 * kDfaMaxInsts];
    uint8_t seenNext[2 * kDfaMaxInsts];
};

// State index of a row offset, without a division (exact for every offset of the table).
inline uint32_t RowIndex(const Engine* en, uint32_t offset) {
    return uint32_t((uint64_t(offset) * en->strideInverse) >> 40);
}

// Thread: instruction in bits 0-15, bytes of the character read so far in bits 16-18,
// those bytes from bit 24 (in subject order forward, last byte first in reverse).
inline uint64_t MakeThread(int32_t inst, uint32_t count, uint64_t bytes) {
    return uint64_t(uint32_t(inst)) | (uint64_t(count) << 16) | (bytes << 24);
}
inline int32_t ThreadInst(uint64_t t) {
    return int32_t(t & 0xFFFF);
}
inline uint32_t ThreadCount(uint64_t t) {
    return uint32_t(t >> 16) & 7;
}
inline uint64_t ThreadBytes(uint64_t t) {
    return t >> 24;
}

inline bool InSet(const uint8_t* set, uint32_t b) {
    return (set[b >> 3] >> (b & 7)) & 1;
}

inline bool IsContinuation(uint32_t b) {
    return (b & 0xC0) == 0x80;
}

// Length a lead byte announces (2 to 6), 1 for any other byte.
inline int32_t LeadLength(uint32_t b) {
    if (b < 0xC0 || b >= 0xFE) return 1;
    return __builtin_clz(((~b & 0xFFu) << 24) | 0x00800000u);
}

// The character test of di on the len bytes of one character.
bool CharPasses(const Engine* en, const DfaInst& di, const uint8_t* buf, int32_t len) {
    const Node* nodes = en->entryNodes[di.pad[0]];
    const int32_t node = di.arg;
    const uint32_t opts = uint32_t(di.alt);
    const Node& n = nodes[node];
    switch (n.kind) {
        case NodeClass: {
            int32_t got = 0;
            return ClassMatches(nodes, node, buf, buf + len, opts, &got) && got == len;
        }
        case NodeClassEscape:
            return EscapeTest(n.a, buf[0], opts) >= 0;
        default: {
            CharStepResult c = CharStep(buf, buf + len);
            return c.length == len && PropertyTest(n, c.value, opts);
        }
    }
}

uint32_t HashState(uint32_t flags, const uint64_t* threads, int32_t count) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ flags;
    for (int32_t k = 0; k < count; ++k) h = (h ^ threads[k]) * 0x100000001B3ull;
    return uint32_t(h ^ (h >> 32));
}

bool SameThreads(const uint64_t* a, const uint64_t* b, int32_t count) {
    for (int32_t k = 0; k < count; ++k)
        if (a[k] != b[k]) return false;
    return true;
}

void ClearCache(Cache* c) {
    c->stateCount = 0;
    c->poolUsed = 0;
    ++c->clears;
    for (int32_t& k : c->start) k = -1;
    for (int32_t k = 0; k <= c->tableMask; ++k) c->table[k] = -1;
}

// State index of (flags, threads), added when new; -1 when the cache is full.
int32_t Intern(Engine* en, Cache* c, uint32_t flags, const uint64_t* threads, int32_t count) {
    const uint32_t h = HashState(flags, threads, count);
    int32_t slot = int32_t(h) & c->tableMask;
    while (c->table[slot] >= 0) {
        const DState& s = c->states[c->table[slot]];
        if (s.hash == h && s.flags == flags && s.count == count &&
            SameThreads(c->pool + s.first, threads, count))
            return c->table[slot];
        slot = (slot + 1) & c->tableMask;
    }
    if (c->stateCount >= c->maxStates || c->poolUsed + count > c->poolCap) return -1;
    const int32_t idx = c->stateCount++;
    DState& s = c->states[idx];
    s.flags = flags;
    s.count = count;
    s.first = c->poolUsed;
    s.hash = h;
    s.unspawned = -1;
    CopyBytes(threads, c->pool + c->poolUsed, count * 8);
    c->poolUsed += count;
    c->table[slot] = idx;
    uint32_t* row = c->trans + size_t(idx) * size_t(en->stride);
    for (int32_t k = 0; k < en->stride; ++k) row[k] = kUnknown;
    if (en->pairGroups) row[en->pairBase] = kNoPair;
    return idx;
}

// Input of one transition: a byte class, or (index classCount) the last byte of the
// subject being a newline (forward) / the start of the subject (reverse), or (index
// classCount + 1) the end of the subject (forward).
struct Input {
    int32_t index;
    uint32_t byte;  // the byte read, when there is one
    bool end;       // no byte: the end (forward) or the start (reverse) of the subject
    bool lastLine;  // forward: the byte is a newline and the last byte of the subject
    bool covered;   // reverse, exact reading: a continuation byte inside a valid sequence
};

bool FwdAssert(int32_t code, uint32_t flags, const Input& in) {
    const bool start = (flags & FwdAtStart) != 0;
    const bool prevLine = (flags & FwdPrevLine) != 0;
    const bool prevWord = (flags & FwdPrevWord) != 0;
    const bool nextWord = !in.end && IsWordByte(in.byte);
    switch (code) {
        case AssertStart:
            return start;
        case AssertLineStart:
            return start || (prevLine && !in.end);
        case AssertLineEnd:
            return in.end || in.byte == 0x0A;
        case AssertEndOrLast:
            return in.end || in.lastLine;
        case AssertEnd:
            return in.end;
        case AssertWord:
            return prevWord != nextWord;
        case AssertNotWord:
            return prevWord == nextWord;
        case AssertAfterLine:
            return start || prevLine;
        default:
            return false;
    }
}

bool RevAssert(int32_t code, uint32_t flags, const Input& in) {
    const bool atEnd = (flags & RevAtEnd) != 0;
    const bool prevLine = !in.end && in.byte == 0x0A;
    const bool prevWord = !in.end && IsWordByte(in.byte);
    const bool nextWord = (flags & RevNextWord) != 0;
    switch (code) {
        case AssertStart:
            return in.end;
        case AssertLineStart:
            return in.end || (prevLine && !atEnd);
        case AssertLineEnd:
            return atEnd || (flags & RevNextLine) != 0;
        case AssertEndOrLast:
            return atEnd || (flags & RevLastLine) != 0;
        case AssertEnd:
            return atEnd;
        case AssertWord:
            return prevWord != nextWord;
        case AssertNotWord:
            return prevWord == nextWord;
        case AssertAfterLine:
            return in.end || prevLine;
        default:
            return false;
    }
}

struct Step {
    int32_t listCount;
    int32_t nextCount;
    bool matched;
    bool overflow;
    uint64_t done;  // set scan: entries whose match has been reached
};

// Follows the no-input instructions from inst, appending the threads that read a byte
// to en->list. Returns true when a match instruction was reached.
bool Closure(Engine* en, const DfaProgram* prog, bool forward, int32_t inst, uint32_t flags,
             const Input& in, Step* st) {
    int32_t top = 0;
    en->stack[top++] = inst;
    while (top > 0) {
        const int32_t j = en->stack[--top];
        if (en->seen[j]) continue;
        en->seen[j] = 1;
        const DfaInst& di = prog->insts[j];
        switch (di.op) {
            case OpMatch:
                st->matched = true;
                if (en->setMode) {
                    st->done |= uint64_t(1) << di.arg;
                    break;
                }
                if (forward) return true;  // threads after a match are never needed
                break;
            case OpSplit:
                en->stack[top++] = di.alt;
                en->stack[top++] = di.next;
                break;
            case OpNop:
                en->stack[top++] = di.next;
                break;
            case OpAssert:
                if (forward ? FwdAssert(di.arg, flags, in) : RevAssert(di.arg, flags, in))
                    en->stack[top++] = di.next;
                break;
            default:
                if (st->listCount >= kMaxThreads) {
                    st->overflow = true;
                    return false;
                }
                en->list[st->listCount++] = MakeThread(j, 0, 0);
                break;
        }
    }
    return false;
}

inline void AddNext(Engine* en, Step* st, int32_t inst, uint32_t count, uint64_t bytes) {
    const uint8_t bit = uint8_t(1u << count);
    if (en->seenNext[inst] & bit) return;
    if (st->nextCount >= kMaxThreads) {
        st->overflow = true;
        return;
    }
    en->seenNext[inst] |= bit;
    en->next[st->nextCount++] = MakeThread(inst, count, bytes);
}

// Forward reading of byte x by a thread at a character test. False when the byte shows
// that a lead byte did not begin a valid sequence (the automaton then gives up).
bool FwdCharStep(Engine* en, const DfaInst& di, uint64_t t, uint32_t x, Step* st) {
    const uint32_t count = ThreadCount(t);
    const int32_t inst = ThreadInst(t);
    if (count == 0) {
        const int32_t n = LeadLength(x);
        if (n == 1) {
            const uint8_t b = uint8_t(x);
            if (CharPasses(en, di, &b, 1)) AddNext(en, st, di.next, 0, 0);
            return true;
        }
        if (x == 0xC0 || x == 0xC1) return false;  // always overlong
        AddNext(en, st, inst, 1, x);
        return true;
    }
    if (!IsContinuation(x)) return false;
    uint8_t buf[6];
    const uint64_t bytes = ThreadBytes(t);
    for (uint32_t k = 0; k < count; ++k) buf[k] = uint8_t(bytes >> (8 * k));
    buf[count] = uint8_t(x);
    const int32_t n = LeadLength(buf[0]);
    if (int32_t(count) + 1 < n) {
        AddNext(en, st, inst, count + 1, bytes | (uint64_t(x) << (8 * count)));
        return true;
    }
    if (CharStep(buf, buf + n).length != n) return false;  // overlong
    if (CharPasses(en, di, buf, n)) AddNext(en, st, di.next, 0, 0);
    return true;
}

// Reverse reading of byte x (the byte before the position) by a thread at a character
// test. A continuation byte may end a longer character or be a character of its own;
// both readings are kept (the reverse scan may accept more than the pattern, never less).
// With the exact reading (valid text, characters delimited from a boundary) the scanner
// tells covered continuation bytes from stray ones and a lead byte never ends a character.
void RevCharStep(Engine* en, const DfaInst& di, uint64_t t, const Input& in, Step* st) {
    const uint32_t x = in.byte;
    const uint32_t count = ThreadCount(t);
    const int32_t inst = ThreadInst(t);
    const uint8_t b = uint8_t(x);
    const bool exact = en->exactReverse != 0;
    if (count == 0) {
        const bool alone = !exact || (IsContinuation(x) ? !in.covered : LeadLength(x) == 1);
        if (alone && CharPasses(en, di, &b, 1)) AddNext(en, st, di.next, 0, 0);
        if (IsContinuation(x) && (!exact || in.covered)) AddNext(en, st, inst, 1, x);
        return;
    }
    const uint64_t bytes = ThreadBytes(t);
    if (IsContinuation(x)) {
        if (count < 5 && (!exact || in.covered))
            AddNext(en, st, inst, count + 1, bytes | (uint64_t(x) << (8 * count)));
        return;
    }
    const int32_t n = LeadLength(x);
    if (n != int32_t(count) + 1) return;
    uint8_t buf[6];
    buf[0] = b;
    for (uint32_t k = 0; k < count; ++k) buf[count - k] = uint8_t(bytes >> (8 * k));
    if (CharStep(buf, buf + n).length != n) return;
    if (CharPasses(en, di, buf, n)) AddNext(en, st, di.next, 0, 0);
}

// Start-stepping context after byte x while start threads are still added: the
// continuation bytes still expected and the bound on the second byte. False when x shows
// that a lead byte did not begin a valid sequence.
bool StepDecoder(uint32_t* flags, uint32_t x) {
    uint32_t pend = (*flags >> FwdPendShift) & 7;
    uint32_t lead = (*flags >> FwdLeadShift) & 7;
    *flags &= ~FwdDecodeMask;
    if (pend > 0) {
        if (!IsContinuation(x)) return false;
        static constexpr uint32_t kSecondMin[5] = {0x80, 0xA0, 0x90, 0x88, 0x84};
        if (lead && x < kSecondMin[lead]) return false;
        *flags |= (pend - 1) << FwdPendShift;
        return true;
    }
    const int32_t n = LeadLength(x);
    if (n == 1) return true;  // ASCII, a stray continuation byte, 0xFE or 0xFF
    if (x == 0xC0 || x == 0xC1) return false;
    uint32_t bound = x == 0xE0 ? 1 : x == 0xF0 ? 2 : x == 0xF8 ? 3 : x == 0xFC ? 4 : 0;
    *flags |= (uint32_t(n - 1) << FwdPendShift) | (bound << FwdLeadShift);
    return true;
}

Input MakeInput(const Engine* en, int32_t index, bool forward) {
    Input in;
    in.index = index;
    in.end = false;
    in.lastLine = false;
    in.covered = false;
    in.byte = 0;
    if (index >= en->classCount + 2) {
        in.byte = 0x80 + uint32_t(index - en->classCount - 2);
        in.covered = true;
    } else if (index < en->classCount) {
        in.byte = en->rep[index];
    } else if (index == en->classCount && forward) {
        in.byte = 0x0A;
        in.lastLine = true;
    } else {
        in.end = true;
    }
    return in;
}

enum StepKind { StepForward = 0, StepSet = 1, StepReverse = 2 };

// Transition of state s on input index: the target state with its match and dead bits, or
// kAbort, or kFull. Forward: threads behind a match are dropped, start threads are added
// while the state says so. Set: every entry runs side by side, an entry whose match was
// reached is kept as one marker thread (its match instruction) and its other threads are
// dropped; dead once every entry is marked. Reverse: the pattern read backwards.
// A tracked forward step also follows the oldest lineage (see Engine.track): kOriginBit
// when the lineage in front is now the one born at this position, kOtherBit when a match
// comes from elsewhere.
uint32_t ComputeStep(Engine* en, int32_t s, int32_t index, int32_t kind) {
    const bool reverse = kind == StepReverse;
    Cache* c = reverse ? &en->rc : &en->fc;
    const DfaProgram* prog = reverse ? &en->rev : &en->fwd;
    const DState ds = c->states[s];
    const Input in = MakeInput(en, index, !reverse);
    Step st = {0, 0, false, false, 0};
    ZeroBytes(en->seen, prog->count);
    ZeroBytes(en->seenNext, prog->count);
    const uint64_t* threads = c->pool + ds.first;
    for (int32_t k = 0; k < ds.count && kind == StepSet; ++k) {
        const DfaInst& di = prog->insts[ThreadInst(threads[k])];
        if (di.op == OpMatch) st.done |= uint64_t(1) << di.arg;
    }
    const uint64_t marked = st.done;
    bool partialSeen = false;
    // Tracking: the oldest lineage's threads, the list entries they make, and whether the
    // match (if any) is theirs.
    const bool track = kind == StepForward && en->track;
    const int32_t lineage = int32_t((ds.flags & FwdLineageMask) >> FwdLineageShift);
    int32_t listLineage = -1;
    bool lineageMatched = false;
    for (int32_t k = 0; k < ds.count && !(kind == StepForward && st.matched); ++k) {
        if (k == lineage) listLineage = st.listCount;
        const uint64_t t = threads[k];
        const DfaInst& di = prog->insts[ThreadInst(t)];
        // A set's marker or a thread of a marked entry: nothing to follow.
        if (kind == StepSet && (di.op == OpMatch || ((marked >> di.pad[0]) & 1))) continue;
        if (ThreadCount(t) > 0) {
            partialSeen = true;
            if (st.listCount >= kMaxThreads) return kAbort;
            en->list[st.listCount++] = t;
            continue;
        }
        Closure(en, prog, !reverse, ThreadInst(t), ds.flags, in, &st);
        if (st.overflow) return kAbort;
        if (st.matched && k < lineage) lineageMatched = true;
    }
    if (listLineage < 0) listLineage = st.listCount;
    const int32_t listOld = st.listCount;
    const bool oldMatched = st.matched;
    const bool pending = en->utf8 && ((ds.flags >> FwdPendShift) & 7) != 0;
    const bool spawn = !reverse && (ds.flags & FwdSpawn) != 0;
    if (spawn && !pending && !(kind == StepForward && st.matched)) {
        Closure(en, prog, true, prog->start, ds.flags, in, &st);
        if (st.overflow) return kAbort;
    }
    // A character cut off by the end of the subject is one invalid byte; the threads
    // reading it as a longer character cannot tell.
    if (in.end && !reverse && (partialSeen || (spawn && pending))) return kAbort;
    // A match of the threads born here begins here, and is the scan's when no older
    // thread lives on (at the end none does).
    const bool spawnMatched = track && st.matched && !oldMatched;
    if (in.end && kind != StepSet)
        return kDeadBit | (st.matched ? kMatchBit | (spawnMatched ? kOriginBit : 0) : 0) |
               (track && oldMatched && !lineageMatched ? kOtherBit : 0);
    const uint32_t x = in.byte;
    int32_t nextLineage = -1;
    int32_t nextOld = -1;
    for (int32_t k = 0; k < st.listCount && !in.end; ++k) {
        if (k == listLineage && nextLineage < 0) nextLineage = st.nextCount;
        if (k == listOld && nextOld < 0) nextOld = st.nextCount;
        const uint64_t t = en->list[k];
        const DfaInst& di = prog->insts[ThreadInst(t)];
        if ((st.done >> di.pad[0]) & 1) continue;
        if (di.op == OpByteSet) {
            if (InSet(prog->sets[di.arg], x)) AddNext(en, &st, di.next, 0, 0);
        } else if (reverse) {
            RevCharStep(en, di, t, in, &st);
        } else if (!FwdCharStep(en, di, t, x, &st)) {
            return kAbort;
        }
        if (st.overflow) return kAbort;
    }
    for (int32_t e = 0; e < kDfaMaxSetEntries && st.done; ++e)
        if ((st.done >> e) & 1) AddNext(en, &st, en->entryMatch[e], 0, 0);
    if (st.overflow) return kAbort;
    uint32_t flags = 0;
    uint32_t tags = 0;
    if (track) {
        if (nextLineage < 0) nextLineage = st.nextCount;
        if (nextOld < 0) nextOld = st.nextCount;
        // The oldest lineage lives on; or else, with no older thread left, the threads
        // born here are the oldest; or else its start is lost until only those are left.
        int32_t front = nextLineage;
        if (front == 0 && nextOld == 0) {
            front = st.nextCount;
            if (front > 0 || spawnMatched) tags = kOriginBit;
        }
        if ((oldMatched && !lineageMatched) || (spawnMatched && nextOld > 0)) tags = kOtherBit;
        flags |= uint32_t(front) << FwdLineageShift;
    }
    if (reverse) {
        if ((ds.flags & RevAtEnd) && x == 0x0A) flags |= RevLastLine;
        if (IsWordByte(x)) flags |= RevNextWord;
        if (x == 0x0A) flags |= RevNextLine;
    } else if (!in.end) {
        if (x == 0x0A) flags |= FwdPrevLine;
        if (IsWordByte(x)) flags |= FwdPrevWord;
        if (spawn && !(kind == StepForward && st.matched)) {
            flags |= FwdSpawn | (ds.flags & FwdDecodeMask);
            if (en->utf8 && !StepDecoder(&flags, x)) return kAbort;
        }
    }
    const int32_t target = Intern(en, c, flags, en->next, st.nextCount);
    if (target < 0) return kFull;
    uint32_t v = uint32_t(target);
    // A set scan is over at the end, once every entry is marked, or (its start threads
    // dropped) once only markers are left.
    if (kind == StepSet)
        return in.end || st.done == en->allEntries ||
                       (!(flags & FwdSpawn) && st.nextCount == __builtin_popcountll(st.done))
                   ? v | kDeadBit
                   : v;
    if (st.matched) v |= kMatchBit;
    v |= tags;
    if (st.nextCount == 0 && !(flags & FwdSpawn)) v |= kDeadBit;
    if (kind == StepForward && st.nextCount == 0 && (flags & FwdSpawn) &&
        (flags & FwdDecodeMask) == 0)
        v |= kSkipBit;
    return v;
}

// Transition of *s on index, computed and stored in the table. A full cache is cleared
// (the current state is kept); too many clears with too little progress give up (kAbort).
__attribute__((noinline)) uint32_t ComputeTransition(DfaSearch* dfa, Engine* en, bool forward,
                                                     int32_t* s, int32_t index) {
    Cache* c = forward ? &en->fc : &en->rc;
    const uint32_t stride = uint32_t(en->stride);
    const int32_t kind = !forward ? StepReverse : en->setMode ? StepSet : StepForward;
    uint32_t v = ComputeStep(en, *s, index, kind);
    if (v == kFull) {
        if (dfa->resets >= kMaxResets && dfa->scanned < int64_t(c->maxStates) * 64) return kAbort;
        if (dfa->scanned >= int64_t(c->maxStates) * 64) dfa->resets = 0;
        ++dfa->resets;
        dfa->scanned = 0;
        const DState ds = c->states[*s];
        CopyBytes(c->pool + ds.first, en->saved, ds.count * 8);
        ClearCache(c);
        *s = Intern(en, c, ds.flags, en->saved, ds.count);
        if (*s < 0) return kAbort;
        v = ComputeStep(en, *s, index, kind);
        if (v == kFull) return kAbort;
    }
    if (v != kAbort && v != kFull)
        c->trans[size_t(*s) * stride + size_t(index)] =
            (v & ~kIndexMask) | ((v & kIndexMask) * stride);
    return v;
}

// Transition of *s on index: the stored one, or computed (ComputeTransition).
inline uint32_t Transition(DfaSearch* dfa, Engine* en, bool forward, int32_t* s, int32_t index) {
    const Cache* c = forward ? &en->fc : &en->rc;
    const uint32_t e = c->trans[size_t(*s) * size_t(en->stride) + size_t(index)];
    if (e != kUnknown) return (e & ~kIndexMask) | RowIndex(en, e & kIndexMask);
    return ComputeTransition(dfa, en, forward, s, index);
}

// Groups the two-byte characters by the results of every character test (the program's
// byte sets hold no byte above ASCII, so nothing else tells them apart); pairGroups stays
// 0 when there are too many tests or groups.
void BuildPairs(Engine* en) {
    en->pairGroups = 0;
    int32_t tests[32];
    int32_t testCount = 0;
    for (int32_t k = 0; k < en->fwd.count; ++k) {
        if (en->fwd.insts[k].op != OpCharTest) continue;
        if (testCount == 32) return;
        tests[testCount++] = k;
    }
    if (testCount == 0) return;
    uint32_t masks[64];
    int32_t groups = 1;  // group 0: not a two-byte character
    ZeroBytes(en->pairGroup, int32_t(sizeof en->pairGroup));
    for (uint32_t lead = 0xC2; lead < 0xE0; ++lead) {
        for (uint32_t second = 0x80; second < 0xC0; ++second) {
            const uint8_t buf[2] = {uint8_t(lead), uint8_t(second)};
            uint32_t mask = 0;
            for (int32_t t = 0; t < testCount; ++t)
                if (CharPasses(en, en->fwd.insts[tests[t]], buf, 2)) mask |= 1u << t;
            int32_t g = 1;
            while (g < groups && masks[g] != mask) ++g;
            if (g == groups) {
                if (groups == 64) return;
                masks[groups++] = mask;
            }
            en->pairGroup[lead - 0xC0][second] = uint8_t(g);
        }
    }
    en->pairGroups = groups;
}

// Splits the bytes into classes that every instruction, character test and position
// test treats alike.
void BuildClasses(Engine* en) {
    // Class ids are left sparse while classes are split (a split moves the bytes of a
    // range that pass a test to new ids) and made dense, by first byte, before they
    // could run out and at the end.
    uint16_t cls[256] = {};
    int32_t count = 1;
    auto compact = [&]() {
        int16_t to[512];
        for (int32_t k = 0; k < count; ++k) to[k] = -1;
        int32_t fresh = 0;
        for (int32_t b = 0; b < 256; ++b) {
            int16_t& t = to[cls[b]];
            if (t < 0) t = int16_t(fresh++);
            cls[b] = uint16_t(t);
        }
        count = fresh;
    };
    auto split = [&](int32_t lo, int32_t hi, auto in) {
        if (count > 256) compact();
        int16_t to[256];  // new id of each class (ids below 256 here)
        for (int32_t k = 0; k < 256; ++k) to[k] = -1;
        for (int32_t b = lo; b < hi; ++b) {
            if (!in(uint32_t(b))) continue;
            int16_t& t = to[cls[b]];
            if (t < 0) t = int16_t(count++);
            cls[b] = uint16_t(t);
        }
    };
    for (int32_t k = 0; k < en->fwd.setCount; ++k)
        split(0, 256, [&](uint32_t b) { return InSet(en->sets[k], b); });
    bool charTests = false;
    for (int32_t k = 0; k < en->fwd.count; ++k) {
        const DfaInst& di = en->fwd.insts[k];
        if (di.op != OpCharTest) continue;
        charTests = true;
        split(0, 0x80, [&](uint32_t b) {
            const uint8_t byte = uint8_t(b);
            return CharPasses(en, di, &byte, 1);
        });
    }
    split(0x0A, 0x0B, [](uint32_t) { return true; });
    split(0, 256, [](uint32_t b) { return IsWordByte(b); });
    if (charTests) {
        // Characters are told apart by every byte above ASCII.
        compact();
        for (int32_t v = 0x80; v < 0x100; ++v) cls[v] = uint16_t(count++);
    } else if (en->utf8) {
        // The start stepping tells continuation bytes by their second-byte bounds and
        // lead bytes by their length and bound.
        static constexpr uint8_t kEdges[] = {0x80, 0x84, 0x88, 0x90, 0xA0, 0xC0, 0xC2, 0xE0,
                                             0xE1, 0xF0, 0xF1, 0xF8, 0xF9, 0xFC, 0xFD, 0xFE};
        for (uint8_t edge : kEdges) split(edge, 256, [](uint32_t) { return true; });
    }
    compact();
    en->classCount = count;
    // The exact reverse reading adds an input for each continuation byte inside a sequence.
    en->pairBase = count + 2 + (en->exactReverse ? 64 : 0);
    en->stride = en->pairBase + en->pairGroups;
    en->strideInverse = ((uint64_t(1) << 40) + uint64_t(en->stride) - 1) / uint64_t(en->stride);
    for (int32_t b = 255; b >= 0; --b) {
        en->classOf[b] = cls[b];
        en->rep[cls[b]] = uint8_t(b);
    }
}

void LayoutCache(Engine* en, Cache* c, uint8_t* mem, int64_t bytes) {
    // Per state: its record, its transitions, four table slots and about twelve threads.
    const int64_t perState = int64_t(sizeof(DState)) + int64_t(en->stride) * 4 + 16 + 12 * 8;
    const int32_t maxStates = int32_t(bytes / perState);
    int32_t tableSize = 1;
    while (tableSize < 2 * maxStates) tableSize <<= 1;
    const uint8_t* blockEnd = mem + bytes;
    c->states = reinterpret_cast<DState*>(mem);
    mem += size_t(maxStates) * sizeof(DState);
    c->trans = reinterpret_cast<uint32_t*>(mem);
    mem += size_t(maxStates) * size_t(en->stride) * 4;
    c->table = reinterpret_cast<int32_t*>(mem);
    mem += size_t(tableSize) * 4;
    mem += (8 - (reinterpret_cast<uintptr_t>(mem) & 7)) & 7;
    c->pool = reinterpret_cast<uint64_t*>(mem);
    c->poolCap = int32_t((blockEnd - mem) / 8);
    c->maxStates = maxStates;
    c->tableMask = tableSize - 1;
    c->clears = 0;
    ClearCache(c);
}

// open[k]: the match is reachable from instruction k without input, through the
// position tests that passes(code) lets pass.
template <typename Passes>
void ReachMatch(const DfaProgram& p, Passes passes, uint8_t* open) {
    const int32_t n = p.count;
    auto isOpen = [&](int32_t k) { return k >= 0 && k < n && open[k] != 0; };
    for (int32_t k = 0; k < n; ++k) open[k] = p.insts[k].op == OpMatch;
    for (bool changed = true; changed;) {
        changed = false;
        // Ascending: an instruction's continuation was mostly emitted before it.
        for (int32_t k = 0; k < n; ++k) {
            if (open[k]) continue;
            const DfaInst& d = p.insts[k];
            bool o = false;
            if (d.op == OpSplit) o = isOpen(d.next) || isOpen(d.alt);
            if (d.op == OpNop) o = isOpen(d.next);
            if (d.op == OpAssert) o = passes(d.arg) && isOpen(d.next);
            if (o) {
                open[k] = 1;
                changed = true;
            }
        }
    }
}

inline bool OpenAt(const DfaProgram& p, const uint8_t* open, int32_t k) {
    return k >= 0 && k < p.count && open[k] != 0;
}

// Whether every path of the program to its match passes an end test after its last
// byte: then every match ends at the subject's end or just before a final newline.
bool EveryMatchEndsAtEnd(const DfaProgram& p) {
    uint8_t open[kDfaMaxInsts];
    if (p.count < 1 || p.count > kDfaMaxInsts) return false;
    ReachMatch(
        p, [](int32_t code) { return code != AssertEnd && code != AssertEndOrLast; }, open);
    if (OpenAt(p, open, p.start)) return false;
    for (int32_t k = 0; k < p.count; ++k) {
        const DfaInst& d = p.insts[k];
        if ((d.op == OpByteSet || d.op == OpCharTest) && OpenAt(p, open, d.next)) return false;
    }
    return true;
}

// The bytes that can be the last byte of what instruction d reads, bit b of set[b / 64]:
// the bytes of its set; for a character test, the characters of one byte (ASCII, or an
// invalid byte standing alone) that pass, and every continuation byte (the last byte of
// longer characters).
void LastBytes(const Engine* en, const DfaInst& d, uint64_t* set) {
    if (d.op == OpByteSet) {
        // The table's bit order is the same: bit b & 7 of byte b / 8.
        CopyBytes(en->fwd.sets[d.arg], set, 32);
        return;
    }
    set[0] = set[1] = 0;
    set[2] = ~uint64_t(0);  // 0x80 to 0xBF
    set[3] = 0;
    for (uint32_t b = 0; b < 256; ++b) {
        const uint8_t byte = uint8_t(b);
        if (!IsContinuation(b) && CharPasses(en, d, &byte, 1))
            set[b >> 6] |= uint64_t(1) << (b & 63);
    }
}

// The bytes of each kind that position tests tell apart behind a position: neither a
// newline nor a word byte, the newline, the word bytes (0-9, A-Z, _, a-z).
constexpr uint64_t kKindBytes[3][4] = {
    {~(uint64_t(1) << 0x0A) & ~(uint64_t(0x3FF) << 0x30),
     ~((uint64_t(0x3FFFFFF) << 1) | (uint64_t(1) << 0x1F) | (uint64_t(0x3FFFFFF) << 0x21)),
     ~uint64_t(0), ~uint64_t(0)},
    {uint64_t(1) << 0x0A, 0, 0, 0},
    {uint64_t(0x3FF) << 0x30,
     (uint64_t(0x3FFFFFF) << 1) | (uint64_t(1) << 0x1F) | (uint64_t(0x3FFFFFF) << 0x21), 0, 0},
};

constexpr bool KindBytesPartition() {
    for (uint32_t b = 0; b < 256; ++b) {
        const bool word =
            (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || b == '_' || (b >= 'a' && b <= 'z');
        const int32_t kind = b == 0x0A ? 1 : word ? 2 : 0;
        for (int32_t k = 0; k < 3; ++k)
            if ((((kKindBytes[k][b >> 6] >> (b & 63)) & 1) != 0) != (k == kind)) return false;
    }
    return true;
}
static_assert(KindBytesPartition(), "every byte in the table of its kind alone");

// The end facts of the engine's forward program (see DfaEndFacts). A match that ends at
// an end reads its last byte b there and then passes position tests only: tests that see
// b behind them and, ahead, the end of the subject or a final newline. Which tests pass
// depends on b only through its being a newline, a word byte or neither, so the paths to
// the match are walked for each of those kinds of byte and each end.
void LearnEndFacts(const Engine* en, DfaEndFacts* f) {
    const DfaProgram& p = en->fwd;
    for (int32_t k = 0; k < 4; ++k) f->atEnd[k] = f->beforeLast[k] = 0;
    f->empty = 0;
    f->state = 2;
    if (!EveryMatchEndsAtEnd(p)) return;
    f->state = 1;
    uint8_t open[6][kDfaMaxInsts];
    ReachMatch(
        p, [](int32_t) { return true; }, open[0]);
    f->empty = OpenAt(p, open[0], p.start);
    // The flags a byte of each kind (kKindBytes) leaves behind it.
    static constexpr uint32_t kKinds[3] = {0, FwdPrevLine, FwdPrevWord};
    for (int32_t side = 0; side < 2; ++side) {
        Input in;
        in.index = 0;
        in.end = side == 0;
        in.lastLine = side == 1;
        in.covered = false;
        in.byte = side == 1 ? 0x0A : 0;
        for (int32_t kind = 0; kind < 3; ++kind)
            ReachMatch(
                p, [&](int32_t code) { return FwdAssert(code, kKinds[kind], in); },
                open[side * 3 + kind]);
    }
    for (int32_t k = 0; k < p.count; ++k) {
        const DfaInst& d = p.insts[k];
        if (d.op != OpByteSet && d.op != OpCharTest) continue;
        bool any = false;
        for (int32_t r = 0; r < 6; ++r) any = any || OpenAt(p, open[r], d.next);
        if (!any) continue;
        uint64_t last[4];
        LastBytes(en, d, last);
        for (int32_t r = 0; r < 6; ++r) {
            if (!OpenAt(p, open[r], d.next)) continue;
            uint64_t* set = r < 3 ? f->atEnd : f->beforeLast;
            for (int32_t w = 0; w < 4; ++w) set[w] |= last[w] & kKindBytes[r % 3][w];
        }
    }
}

// Builds the engine in a new working block: the search's automaton state (1 ready; 2
// not covered, or no block; 3 no match, shown by the program alone).
int32_t Prepare(DfaSearch* dfa) {
    void* block = AllocateBlock(kBlockBytes);
    if (!block) return 2;
    Engine* en = static_cast<Engine*>(block);
    if (!BuildDfaPrograms(dfa->pattern, en->insts, en->insts + kDfaMaxInsts, en->sets, &en->fwd,
                          &en->rev)) {
        ReleaseBlock(block);
        return 2;
    }
    en->entryNodes[0] = dfa->pattern->nodes;
    // Matches that all end at the end, none of which can read the bytes there: no
    // automaton is needed. The facts kept for the program are taken, or worked out and
    // kept.
    en->endAnchored = 0;
    if (dfa->shortcuts) {
        DfaEndFacts own;
        own.state = 0;
        DfaEndFacts* ends = dfa->ends ? dfa->ends : &own;
        if (ends->state == 0) LearnEndFacts(en, ends);
        en->endAnchored = ends->state == 1;
        if (DfaEndsRuleOut(ends, dfa->subjectStart, dfa->subjectEnd)) {
            dfa->endAnchored = 1;
            ReleaseBlock(block);
            return 3;
        }
    }
    dfa->endAnchored = en->endAnchored;
    en->setMode = 0;
    en->track = dfa->shortcuts;
    en->utf8 = dfa->pattern->header.format == FormatUtf8;
    // The match found is the backtracker's own when the forward scan keeps its
    // priorities exactly (no repeated group that can match empty), the reverse scan
    // reads no character that could begin inside another (no character tests; under
    // FormatUtf8 no byte set holding a continuation byte) and no capture is needed.
    // With character tests the reverse scan reads exactly only under FormatUtf8 when no
    // byte set holds a byte above ASCII: every such byte then belongs to a whole character.
    en->direct = en->fwd.exactEnds && dfa->pattern->header.captureCount == 1;
    bool charTests = false;
    for (int32_t k = 0; k < en->fwd.count; ++k)
        if (en->fwd.insts[k].op == OpCharTest) charTests = true;
    bool highBytes = false;
    bool continuationBytes = false;
    for (int32_t k = 0; k < en->fwd.setCount; ++k)
        for (uint32_t v = 0x80; v < 0x100; ++v)
            if (InSet(en->sets[k], v)) {
                highBytes = true;
                if (v < 0xC0) continuationBytes = true;
            }
    if (en->utf8 ? (continuationBytes || (charTests && highBytes)) : charTests) en->direct = 0;
    en->exactReverse = en->direct && charTests;
    // The path of a match nests at most two levels per node and byte in the backtracker;
    // a match whose levels stay within the budget is the backtracker's answer too.
    const int64_t nodes = int64_t(dfa->pattern->header.nodeCount) + en->fwd.count;
    en->knownLength = (int64_t(dfa->pattern->header.matchLimit) - 8) / (2 * (nodes + 1)) - 1;
    // A program that is one row of byte sets (a date, a fixed-width number) needs no
    // automaton from a single start: each byte is tested against its set.
    en->straight = 0;
    en->rowKey = -1;
    en->rowRanges = 1;
    for (int32_t k = 0; k < 16; ++k) {
        en->rowLow[k] = 0;
        en->rowSpan[k] = 255;
    }
    for (int32_t k = en->fwd.start, n = 0, walked = 0;
         dfa->shortcuts && en->direct && !highBytes && k >= 0 && k < en->fwd.count &&
         walked <= en->fwd.count;
         ++walked) {
        const DfaInst& di = en->fwd.insts[k];
        if (di.op == OpMatch) {
            en->straight = n;
            dfa->rowSearch = en->rowKey >= 0;
            break;
        }
        if (di.op == OpByteSet && n < kMaxStraight) {
            if (n == 0) ZeroBytes(en->straightRow, int32_t(sizeof en->straightRow));
            int32_t members = 0;
            uint32_t member = 0;
            uint32_t low = 256;
            for (uint32_t b = 0; b < 256; ++b)
                if (InSet(en->sets[di.arg], b)) {
                    ++members;
                    member = b;
                    if (low == 256) low = b;
                }
            // A range when its members run from the first to the last without a gap.
            if (n >= 16 || members == 0 || member - low + 1 != uint32_t(members)) {
                en->rowRanges = 0;
            } else {
                en->rowLow[n] = uint8_t(low);
                en->rowSpan[n] = uint8_t(member - low);
            }
            if (members == 1 && en->rowKey < 0) {
                en->rowKey = n;
                en->rowByte = uint8_t(member);
            }
            for (uint32_t b = 0; b < 256; ++b)
                if (InSet(en->sets[di.arg], b)) en->straightRow[b] |= uint64_t(1) << n;
            ++n;
        } else if (di.op != OpNop) {
            break;
        }
        k = di.next;
    }
    // Start threads can be jumped over only when no byte above ASCII is ever taken.
    en->skipState = charTests || highBytes ? 2 : 0;
    en->skipTries = 0;
    en->skipGain = 0;
    en->pairGroups = 0;
    if (dfa->shortcuts && en->utf8 && charTests && !highBytes) BuildPairs(en);
    BuildClasses(en);
    uint8_t* rest = static_cast<uint8_t*>(block) + ((sizeof(Engine) + 63) & ~size_t(63));
    const int64_t room = kBlockBytes - int64_t((sizeof(Engine) + 63) & ~size_t(63));
    // The exact reverse reading keeps a state for every continuation byte read after a
    // lead: it gets as much room as the forward scan.
    const int64_t forwardRoom = (en->exactReverse ? room / 2 : room * 2 / 3) & ~int64_t(63);
    LayoutCache(en, &en->fc, rest, forwardRoom);
    LayoutCache(en, &en->rc, rest + forwardRoom, room - forwardRoom);
    if (en->fc.maxStates < 16 || en->rc.maxStates < 16) {
        ReleaseBlock(block);
        return 2;
    }
    dfa->block = block;
    return 1;
}

// The ASCII bytes that lead a state holding only start threads (after any previous
// byte) anywhere else. The program takes no byte above ASCII (Prepare), so the forward
// scan may jump to the next of those bytes, which is always a character boundary.
void LearnSkip(DfaSearch* dfa, Engine* en) {
    en->skipState = 2;
    for (uint32_t v = 0; v < 128; ++v) en->skipSet[v] = 0;
    for (uint32_t f = 0; f < 4; ++f) {
        const uint32_t flags = FwdSpawn | (f & 1 ? FwdPrevLine : 0) | (f & 2 ? FwdPrevWord : 0);
        for (uint32_t b = 0; b <= 0x80; ++b) {
            int32_t s = Intern(en, &en->fc, flags, en->saved, 0);
            if (s < 0) return;
            const uint32_t v = Transition(dfa, en, true, &s, en->classOf[b]);
            if (v == kAbort || v == kFull) return;
            if (v & kSkipBit) continue;
            // Every byte above ASCII is read alike (neither taken nor a word byte or a
            // newline for the position tests); 0x80 stands for them: if an empty match
            // can end before one, nothing may be jumped over.
            if (b == 0x80) return;
            en->skipSet[b] = 1;
        }
    }
    for (uint32_t l = 0; l < 16; ++l) en->skipRows[l] = 0;
    for (uint32_t b = 0; b < 128; ++b)
        if (en->skipSet[b]) en->skipRows[b & 15] |= uint8_t(1u << (b >> 4));
    en->skipState = 1;
}

// First byte of skipSet in [q, stop), or stop: 16 bytes at a time through the nibble rows
// (bytes above ASCII select no row bit), then one at a time.
const uint8_t* NextInSkipSet(const Engine* en, const uint8_t* q, const uint8_t* stop) {
    if (stop - q >= 16) {
        const __m128i rows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(en->skipRows));
        const __m128i select = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
        const __m128i low = _mm_set1_epi8(0x0F);
        for (; stop - q >= 16; q += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            const __m128i row = _mm_shuffle_epi8(rows, _mm_and_si128(v, low));
            const __m128i bit = _mm_shuffle_epi8(select, _mm_and_si128(_mm_srli_epi16(v, 4), low));
            const __m128i none = _mm_cmpeq_epi8(_mm_and_si128(row, bit), _mm_setzero_si128());
            const uint32_t hit = ~uint32_t(_mm_movemask_epi8(none)) & 0xFFFF;
            if (hit) return q + __builtin_ctz(hit);
        }
    }
    while (q < stop && !(*q < 0x80 && en->skipSet[*q])) ++q;
    return q;
}

// First position of byte b in [p, p + len), or -1. The next occurrence is mostly near:
// the first 64 bytes 16 at a time inline, the rest through the tiered search.
int32_t FindRowKey(const uint8_t* p, int32_t len, uint8_t b) {
    const __m128i want = _mm_set1_epi8(char(b));
    int32_t k = 0;
    for (; k + 16 <= len && k < 64; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        const uint32_t hit = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, want)));
        if (hit) return k + __builtin_ctz(hit);
    }
    if (k < 64) {
        for (; k < len; ++k)
            if (p[k] == b) return k;
        return -1;
    }
    const int32_t q = FindByte(p + k, len - k, b);
    return q < 0 ? -1 : k + q;
}

// The forward state holding only start threads, in the context of flags (FwdSpawn and
// the bits below it), made on first use; the cache is cleared when it has no room.
__attribute__((noinline)) int32_t MakeSpawnState(Engine* en, uint32_t flags) {
    int32_t s = Intern(en, &en->fc, flags, en->saved, 0);
    if (s < 0) {
        ClearCache(&en->fc);
        s = Intern(en, &en->fc, flags, en->saved, 0);
    }
    en->fc.start[flags & 7] = s;
    return s;
}
inline int32_t SpawnState(Engine* en, uint32_t flags) {
    const int32_t s = en->fc.start[flags & 7];
    return s >= 0 ? s : MakeSpawnState(en, flags);
}

// Forward transition of state s on index without clearing the cache: kFull when the
// target has no room.
uint32_t PeekTransition(Engine* en, int32_t s, int32_t index) {
    const size_t at = size_t(s) * size_t(en->stride) + size_t(index);
    const uint32_t e = en->fc.trans[at];
    if (e != kUnknown) return (e & ~kIndexMask) | RowIndex(en, e & kIndexMask);
    const uint32_t v = ComputeStep(en, s, index, StepForward);
    if (v != kAbort && v != kFull)
        en->fc.trans[at] = (v & ~kIndexMask) | ((v & kIndexMask) * uint32_t(en->stride));
    return v;
}

// Learns the one-step transition of state s on the two-byte character lead, second: the
// two transitions joined, where s has no thread inside a character, the first leaves
// only tags of its own byte and the second none; kNoPair otherwise (and where the cache
// has no room: the bytes are then read one at a time).
void LearnPair(DfaSearch* dfa, Engine* en, int32_t s, uint32_t lead, uint32_t second) {
    const size_t at =
        size_t(s) * size_t(en->stride) + size_t(en->pairBase) + en->pairGroup[lead - 0xC0][second];
    uint32_t joined = kNoPair;
    const DState& ds = en->fc.states[s];
    bool boundary = ((ds.flags >> FwdPendShift) & 7) == 0;
    for (int32_t k = 0; k < ds.count && boundary; ++k)
        if (ThreadCount(en->fc.pool[ds.first + k]) != 0) boundary = false;
    if (boundary) {
        const uint32_t v1 = PeekTransition(en, s, en->classOf[lead]);
        if (v1 != kAbort && v1 != kFull && !(v1 & (kDeadBit | kSkipBit))) {
            const uint32_t v2 = PeekTransition(en, int32_t(v1 & kIndexMask), en->classOf[second]);
            if (v2 != kAbort && v2 != kFull && !(v2 & ~kIndexMask)) {
                joined = (v1 & (kMatchBit | kOriginBit | kOtherBit)) | (v2 * uint32_t(en->stride));
                ++dfa->pairsLearnt;
            }
        }
    }
    en->fc.trans[at] = joined;
}

// Forward scan from pos: the end of a match of the earliest start (start threads are
// added up to lastStart), or null when there is none; *matchStart is that start when the
// tracked lineage tells it, else null. *abort is set when the automaton gave up.
const uint8_t* ScanForward(DfaSearch* dfa, Engine* en, const uint8_t* pos, const uint8_t* lastStart,
                           const uint8_t** matchStart, bool* abort) {
    const uint8_t* subjectStart = dfa->subjectStart;
    const uint8_t* end = dfa->subjectEnd;
    if (en->skipState == 0) LearnSkip(dfa, en);
    uint32_t flags = FwdSpawn;
    if (pos == subjectStart) flags |= FwdAtStart;
    if (pos > subjectStart && pos[-1] == 0x0A) flags |= FwdPrevLine;
    if (pos > subjectStart && IsWordByte(pos[-1])) flags |= FwdPrevWord;
    int32_t s = SpawnState(en, flags);
    const uint8_t* found = nullptr;
    uint32_t foundTags = 0;           // the transition that gave found
    const uint8_t* origin = nullptr;  // start of the oldest lineage (fixed from the first
                                      // match on: no start is added after one)
    const uint8_t* q = pos;
    bool spawning = true;
    const int32_t stride = en->stride;
    while (true) {
        // Fast stretch: while start threads may be added (or not) and the byte is not
        // the last one.
        const uint8_t* stop = end - 1;
        if (spawning && lastStart < stop) stop = lastStart + 1;
        if (q < stop) {
            const uint32_t* trans = en->fc.trans;
            const uint8_t* classOf = en->classOf;
            const uint8_t* from = q;
            bool skips = en->skipState == 1;
            size_t cs = size_t(s) * size_t(stride);  // row offset, kept in a register
            bool dead = false;
            // Two-byte characters in one step (before pairStop, so that both bytes lie
            // before stop) where their group's transition allows.
            const uint8_t(*groups)[256] = en->pairGroup;
            const uint32_t* pairTrans = trans + en->pairBase;
            const uint8_t* pairStop = en->pairGroups > 0 ? stop - 1 : q;
            while (q < stop) {
                const uint32_t b = *q;
                uint32_t v;
                int32_t width;
                if (b - 0xC2 < 0x1E && q < pairStop &&
                    (v = pairTrans[cs + groups[b - 0xC0][q[1]]]) != kNoPair) {
                    width = 2;
                } else {
                    v = trans[cs + classOf[b]];
                    width = 1;
                }
                if (v & ~(kIndexMask | kMatchBit | kSkipBit | kOriginBit | kOtherBit)) {
                    // Not known, or known to leave no thread: then the scan ends here.
                    if (v != kUnknown && (v & kDeadBit)) {
                        dead = true;
                        origin = v & kOriginBit ? q : origin;
                        found = v & kMatchBit ? q : found;
                        foundTags = v & kMatchBit ? v : foundTags;
                    }
                    break;
                }
                origin = v & kOriginBit ? q : origin;
                found = v & kMatchBit ? q : found;
                foundTags = v & kMatchBit ? v : foundTags;
                cs = v & kIndexMask;
                q += width;
                if (skips && (v & kSkipBit) && q < stop) {
                    // Only start threads: on to the next byte that can begin a match. Where
                    // that is mostly the very next byte, the jump only costs mispredicted
                    // branches: it is then left off for the rest of the search.
                    const uint8_t* next =
                        *q < 0x80 && en->skipSet[*q] ? q : NextInSkipSet(en, q, stop);
                    en->skipGain += next - q;
                    if (++en->skipTries >= 512) {
                        if (en->skipGain < 2 * int64_t(en->skipTries)) {
                            en->skipState = 2;
                            skips = false;
                        }
                        en->skipTries = 0;
                        en->skipGain = 0;
                    }
                    if (next > q) {
                        q = next;
                        const uint32_t f = FwdSpawn | (q[-1] == 0x0A ? FwdPrevLine : 0) |
                                           (IsWordByte(q[-1]) ? FwdPrevWord : 0);
                        cs = size_t(SpawnState(en, f)) * size_t(stride);
                    }
                }
            }
            s = int32_t(RowIndex(en, uint32_t(cs)));
            dfa->scanned += q - from;
            dfa->steps += q - from;
            if (dead) break;
        }
        if (spawning && q > lastStart) {
            // No start after lastStart: drop the start threads.
            const DState ds = en->fc.states[s];
            if (ds.unspawned >= 0) {
                s = ds.unspawned;
            } else {
                const int32_t from = s;
                CopyBytes(en->fc.pool + ds.first, en->saved, ds.count * 8);
                uint32_t f = ds.flags & ~(FwdSpawn | FwdDecodeMask);
                s = Intern(en, &en->fc, f, en->saved, ds.count);
                if (s < 0) {
                    ClearCache(&en->fc);
                    s = Intern(en, &en->fc, f, en->saved, ds.count);
                } else {
                    en->fc.states[from].unspawned = s;
                }
            }
            spawning = false;
            if (ds.count == 0) break;
            continue;
        }
        if (en->pairGroups && q + 2 < end && (!spawning || q + 1 <= lastStart) &&
            uint32_t(*q) - 0xC2 < 0x1E) {
            const size_t at =
                size_t(s) * size_t(stride) + size_t(en->pairBase) + en->pairGroup[*q - 0xC0][q[1]];
            if (en->fc.trans[at] == kUnknown) {
                LearnPair(dfa, en, s, *q, q[1]);
                continue;
            }
        }
        int32_t index;
        if (q == end) {
            index = en->classCount + 1;
        } else if (q == end - 1 && *q == 0x0A) {
            index = en->classCount;
        } else {
            index = en->classOf[*q];
        }
        const uint32_t v = Transition(dfa, en, true, &s, index);
        if (v == kAbort) {
            *abort = true;
            return nullptr;
        }
        origin = v & kOriginBit ? q : origin;
        found = v & kMatchBit ? q : found;
        foundTags = v & kMatchBit ? v : foundTags;
        if (q == end || (v & kDeadBit)) break;
        s = int32_t(v & kIndexMask);
        ++q;
        ++dfa->scanned;
        ++dfa->steps;
    }
    *matchStart = en->track && found && !(foundTags & kOtherBit) ? origin : nullptr;
    return found;
}

// True when the continuation byte at p lies inside a valid sequence whose lead is at or
// after first.
bool Covered(const uint8_t* first, const uint8_t* p, const uint8_t* end) {
    if (p > first && p[-1] >= 0xC2 && p[-1] <= 0xDF) return true;  // a two-byte character
    for (const uint8_t* q = p - 1; q >= first && q >= p - 5; --q) {
        if (IsContinuation(*q)) continue;
        return q + CharStep(q, end).length > p;
    }
    return false;
}

// Reverse scan from a match end back to pos: the earliest position from which the
// pattern (read backwards) reaches end, or null. *reached (when given) gets the lowest
// position whose byte before it was read.
const uint8_t* ScanReverse(DfaSearch* dfa, Engine* en, const uint8_t* matchEnd, const uint8_t* pos,
                           bool* abort, const uint8_t** reached = nullptr) {
    const uint8_t* end = dfa->subjectEnd;
    uint32_t flags = 0;
    if (matchEnd == end) flags |= RevAtEnd;
    if (matchEnd < end) {
        if (*matchEnd == 0x0A) flags |= RevNextLine;
        if (matchEnd + 1 == end && *matchEnd == 0x0A) flags |= RevLastLine;
        if (IsWordByte(*matchEnd)) flags |= RevNextWord;
    }
    uint64_t startThread = MakeThread(en->rev.start, 0, 0);
    int32_t s = en->rc.start[flags & 15];
    if (s < 0) {
        s = Intern(en, &en->rc, flags, &startThread, 1);
        if (s < 0) {
            ClearCache(&en->rc);
            s = Intern(en, &en->rc, flags, &startThread, 1);
        }
        en->rc.start[flags & 15] = s;
    }
    const uint8_t* found = nullptr;
    const uint8_t* q = matchEnd;
    const int32_t stride = en->stride;
    while (true) {
        // Fast stretch: transitions already known, down to the byte after pos.
        const uint8_t* from = q;
        size_t cs = size_t(s) * size_t(stride);  // row offset
        while (q > pos + 1) {
            const uint32_t b = q[-1];
            uint32_t index = en->classOf[b];
            if (en->exactReverse && IsContinuation(b) && Covered(pos, q - 1, end))
                index = uint32_t(en->classCount + 2) + (b - 0x80);
            const uint32_t v = en->rc.trans[cs + index];
            if (v & ~(kIndexMask | kMatchBit)) break;
            if (v & kMatchBit) found = q;
            cs = v & kIndexMask;
            --q;
        }
        s = int32_t(RowIndex(en, uint32_t(cs)));
        dfa->scanned += from - q;
        dfa->steps += from - q;
        // At pos the byte before it (or the start of the subject) only serves the
        // position tests.
        int32_t index = q == dfa->subjectStart ? en->classCount : en->classOf[q[-1]];
        if (en->exactReverse && q > pos && IsContinuation(q[-1]) && Covered(pos, q - 1, end))
            index = en->classCount + 2 + int32_t(q[-1] - 0x80);
        const uint32_t v = Transition(dfa, en, false, &s, index);
        if (v == kAbort) {
            *abort = true;
            return nullptr;
        }
        if (v & kMatchBit) found = q;
        if (q == pos || (v & kDeadBit)) {
            if (reached) *reached = q;
            return found;
        }
        s = int32_t(v & kIndexMask);
        --q;
        ++dfa->scanned;
        ++dfa->steps;
    }
}

// First character boundary at or after p, the characters being delimited from pos on,
// when every lead byte between pos and p begins a valid sequence.
const uint8_t* BoundaryFrom(const uint8_t* pos, const uint8_t* p, const uint8_t* end) {
    if (p >= end || !IsContinuation(*p)) return p;
    for (const uint8_t* q = p - 1; q >= pos && q >= p - 5; --q) {
        if (IsContinuation(*q)) continue;
        const int32_t n = CharStep(q, end).length;
        return q + n > p ? q + n : p;
    }
    return p;
}

// Whether every byte from 0xC0 up in [p, end) begins a valid sequence (the reverse
// reading and the start stepping agree on such text).
bool LeadsValid(const uint8_t* p, const uint8_t* end) {
    for (; p < end; ++p)
        if (*p >= 0xC0 && !CharStep(p, end).valid) return false;
    return true;
}

constexpr int32_t kReadForward = -1;  // StartFromEnds leaves the answer to the forward scan

// A program every match of which ends at the subject's end or just before a final
// newline: each of those ends is read backwards, anchored there, down to pos, and the
// earliest start either reading reaches is the first start where a match can begin.
// *end is that end when only one of them reaches it (and the match is the backtracker's).
int32_t StartFromEnds(DfaSearch* dfa, Engine* en, const uint8_t* pos, const uint8_t* lastStart,
                      const uint8_t** start, const uint8_t** end) {
    const uint8_t* subjectEnd = dfa->subjectEnd;
    const uint8_t* ends[2] = {subjectEnd, nullptr};
    if (subjectEnd > pos && subjectEnd[-1] == 0x0A) ends[1] = subjectEnd - 1;
    const uint8_t* best = nullptr;
    const uint8_t* bestEnd = nullptr;
    bool tie = false;
    const uint8_t* low = subjectEnd;
    for (const uint8_t* e : ends) {
        if (!e) continue;
        bool abort = false;
        const uint8_t* reached = e;
        const uint8_t* s = ScanReverse(dfa, en, e, pos, &abort, &reached);
        if (abort) return kReadForward;
        dfa->reverseRead += e - reached;
        if (reached < low) low = reached;
        if (!s) continue;
        tie = best == s;
        if (!best || s < best) {
            best = s;
            bestEnd = e;
        }
    }
    // Invalid sequences among the bytes read, or a start inside a character: the forward
    // scan, which steps through the starts itself, answers.
    if (en->utf8 && !LeadsValid(low - pos > 5 ? low - 5 : pos, subjectEnd)) return kReadForward;
    if (!best) return DfaNone;
    if (en->utf8 && best < subjectEnd && IsContinuation(*best)) return kReadForward;
    if (best > lastStart) return DfaNone;
    *start = best;
    if (en->direct && !tie && bestEnd - best <= en->knownLength) *end = bestEnd;
    return DfaFound;
}

}  // namespace

void DfaInit(DfaSearch* dfa, const RegExpPattern* pattern, const uint8_t* subjectStart,
             const uint8_t* subjectEnd) {
    dfa->block = nullptr;
    dfa->state = 0;
    dfa->resets = 0;
    dfa->scanned = 0;
    dfa->steps = 0;
    dfa->trackedStarts = 0;
    dfa->pairsLearnt = 0;
    dfa->shortcuts = 1;
    dfa->rowSearch = 0;
    dfa->endAnchored = 0;
    dfa->reverseRead = 0;
    dfa->ends = nullptr;
    dfa->pattern = pattern;
    dfa->subjectStart = subjectStart;
    dfa->subjectEnd = subjectEnd;
}

void DfaRelease(DfaSearch* dfa) {
    if (dfa->block) ReleaseBlock(dfa->block);
    dfa->block = nullptr;
}

int32_t DfaNextStart(DfaSearch* dfa, const uint8_t* pos, const uint8_t* lastStart,
                     const uint8_t** start, const uint8_t** end) {
    *end = nullptr;
    if (dfa->state == 2) return DfaUnusable;
    if (dfa->state == 0) {
        dfa->state = Prepare(dfa);
        if (dfa->state == 2) return DfaUnusable;
    }
    if (dfa->state == 3) return DfaNone;
    Engine* en = static_cast<Engine*>(dfa->block);
    if (pos > lastStart) return DfaNone;
    if (en->straight > 0 && (pos == lastStart || en->rowKey >= 0)) {
        // A row of byte sets: the match, if any, is that row at the first start where each
        // byte is in its set. Several starts are found through the row's one-byte set.
        const int32_t n = en->straight;
        const int32_t key = en->rowKey;
        const uint8_t* stop = dfa->subjectEnd;
        for (;;) {
            if (stop - pos < n || pos > lastStart) return DfaNone;
            if (pos < lastStart) {
                const uint8_t* last = lastStart < stop - n ? lastStart : stop - n;
                const int32_t q = FindRowKey(pos + key, int32_t(last - pos) + 1, en->rowByte);
                if (q < 0) return DfaNone;
                pos += q;
            }
            if (en->rowRanges && stop - pos >= 16) {
                // Every place at once: byte - low must not exceed the width.
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pos));
                const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(en->rowLow));
                const __m128i span = _mm_loadu_si128(reinterpret_cast<const __m128i*>(en->rowSpan));
                const __m128i off = _mm_sub_epi8(v, low);
                const __m128i in = _mm_cmpeq_epi8(_mm_min_epu8(off, span), off);
                if (_mm_movemask_epi8(in) == 0xFFFF) break;
            } else {
                uint64_t missing = 0;
                for (int32_t k = 0; k < n; ++k)
                    missing |= ~en->straightRow[pos[k]] & (uint64_t(1) << k);
                if (!missing) break;
            }
            if (pos == lastStart) return DfaNone;
            ++pos;
        }
        *start = pos;
        if (en->direct && n <= en->knownLength) *end = pos + n;
        return DfaFound;
    }
    // Read from the end while that stays within a few readings of the subject (starts
    // whose attempt failed make it read the same bytes again); a single start keeps the
    // forward scan, which stops where its one match ends.
    const int64_t budget = 4 * int64_t(dfa->subjectEnd - dfa->subjectStart) + 4096;
    if (en->endAnchored && pos < lastStart && dfa->reverseRead <= budget) {
        const int32_t answer = StartFromEnds(dfa, en, pos, lastStart, start, end);
        if (answer != kReadForward) return answer;
        *end = nullptr;
    }
    bool abort = false;
    const uint8_t* tracked = nullptr;
    const uint8_t* matchEnd = ScanForward(dfa, en, pos, lastStart, &tracked, &abort);
    if (!abort && !matchEnd) return DfaNone;
    // With a single start position the match found begins there; where the forward scan
    // kept the start of the match's lineage, that is where it begins.
    if (tracked && pos != lastStart) ++dfa->trackedStarts;
    const uint8_t* s = abort              ? nullptr
                       : pos == lastStart ? pos
                       : tracked          ? tracked
                                          : ScanReverse(dfa, en, matchEnd, pos, &abort);
    if (abort || !s) {
        // Give the search back to the per-position loop for good.
        dfa->state = 2;
        DfaRelease(dfa);
        return DfaUnusable;
    }
    if (en->utf8) s = BoundaryFrom(pos, s, dfa->subjectEnd);
    if (s > lastStart) return DfaNone;
    *start = s;
    if (en->direct && matchEnd - s <= en->knownLength) *end = matchEnd;
    return DfaFound;
}

namespace {

// One lane of a set scan: from q, adding start threads before spawnEnd, then reading on
// until only markers are left (or the end).
struct Lane {
    const uint8_t* q;
    const uint8_t* spawnEnd;
    int32_t s;
    bool spawning;
    bool done;
};

// The entries a set state has marked.
uint64_t Markers(const Engine* en, int32_t s) {
    uint64_t m = 0;
    const DState& ds = en->fc.states[s];
    for (int32_t k = 0; k < ds.count; ++k) {
        const DfaInst& di = en->fwd.insts[ThreadInst(en->fc.pool[ds.first + k])];
        if (di.op == OpMatch) m |= uint64_t(1) << di.arg;
    }
    return m;
}

// One step of a lane the fast loop stopped: dropping its start threads at spawnEnd, or
// the byte at q (or the end) through Transition. False when the automaton gave up.
bool LaneStep(DfaSearch* dfa, Engine* en, Lane* l) {
    const uint8_t* end = dfa->subjectEnd;
    if (l->spawning && l->q >= l->spawnEnd) {
        const DState ds = en->fc.states[l->s];
        CopyBytes(en->fc.pool + ds.first, en->saved, ds.count * 8);
        const uint32_t f = ds.flags & ~(FwdSpawn | FwdDecodeMask);
        int32_t t = Intern(en, &en->fc, f, en->saved, ds.count);
        if (t < 0) {
            ClearCache(&en->fc);
            t = Intern(en, &en->fc, f, en->saved, ds.count);
            if (t < 0) return false;
        }
        l->s = t;
        l->spawning = false;
        l->done = __builtin_popcountll(Markers(en, t)) == ds.count;  // only markers left
        return true;
    }
    const uint8_t* q = l->q;
    const int32_t index = q == end                       ? en->classCount + 1
                          : (q == end - 1 && *q == 0x0A) ? en->classCount
                                                         : en->classOf[*q];
    const uint32_t v = Transition(dfa, en, true, &l->s, index);
    if (v == kAbort) return false;
    l->s = int32_t(v & kIndexMask);
    ++dfa->scanned;
    if ((v & kDeadBit) || q == end) {
        l->done = true;
        return true;
    }
    l->q = q + 1;
    return true;
}

// Byte at which a lane may read on without a step of LaneStep.
inline const uint8_t* LaneLimit(const Lane& l, const uint8_t* end) {
    return l.spawning && l.spawnEnd < end - 1 ? l.spawnEnd : end - 1;
}

// The set scan over the subject in n lanes (1 or 4), the marked entries to *marked.
// 0 done, 1 the automaton gave up, 2 (n > 1) the cache was cleared: scan again in one.
int32_t ScanSet(DfaSearch* dfa, Engine* en, int32_t n, uint64_t* marked) {
    const uint8_t* src = dfa->subjectStart;
    const uint8_t* end = dfa->subjectEnd;
    const int64_t len = end - src;
    Lane lanes[4];
    for (int32_t k = 0; k < n; ++k) {
        const uint8_t* q = src + len * k / n;
        // A lane begins on a character boundary; any lead byte before it is seen by the
        // lane before it.
        for (int32_t g = 0; g < 4 && en->utf8 && q < end && IsContinuation(*q); ++g) ++q;
        if (en->utf8 && q < end && IsContinuation(*q)) return 2;
        lanes[k].q = q;
        if (k > 0) lanes[k - 1].spawnEnd = q;
    }
    lanes[n - 1].spawnEnd = end + 1;
    for (int32_t k = 0; k < n; ++k) {
        Lane& l = lanes[k];
        uint32_t flags = FwdSpawn;
        if (l.q == src) flags |= FwdAtStart;
        if (l.q > src && l.q[-1] == 0x0A) flags |= FwdPrevLine;
        if (l.q > src && IsWordByte(l.q[-1])) flags |= FwdPrevWord;
        l.s = Intern(en, &en->fc, flags, en->saved, 0);
        if (l.s < 0) return n > 1 ? 2 : 1;
        l.spawning = true;
        l.done = false;
    }
    const int32_t clears = en->fc.clears;
    const uint32_t* trans = en->fc.trans;
    const uint8_t* classOf = en->classOf;
    const size_t stride = size_t(en->stride);
    bool all = n == 4;
    while (true) {
        if (all) {
            // Four chains side by side while every lane has bytes before its limit.
            Lane& a = lanes[0];
            Lane& b = lanes[1];
            Lane& c = lanes[2];
            Lane& d = lanes[3];
            const uint8_t *qa = a.q, *qb = b.q, *qc = c.q, *qd = d.q;
            const uint8_t *la = LaneLimit(a, end), *lb = LaneLimit(b, end), *lc = LaneLimit(c, end),
                          *ld = LaneLimit(d, end);
            size_t ca = size_t(a.s) * stride, cb = size_t(b.s) * stride, cc = size_t(c.s) * stride,
                   cd = size_t(d.s) * stride;
            const uint8_t* from[4] = {qa, qb, qc, qd};
            while (qa < la && qb < lb && qc < lc && qd < ld) {
                const uint32_t va = trans[ca + classOf[*qa]];
                const uint32_t vb = trans[cb + classOf[*qb]];
                const uint32_t vc = trans[cc + classOf[*qc]];
                const uint32_t vd = trans[cd + classOf[*qd]];
                if ((va | vb | vc | vd) & ~kIndexMask) break;
                ca = va;
                cb = vb;
                cc = vc;
                cd = vd;
                ++qa;
                ++qb;
                ++qc;
                ++qd;
            }
            dfa->scanned += (qa - from[0]) + (qb - from[1]) + (qc - from[2]) + (qd - from[3]);
            a.q = qa;
            b.q = qb;
            c.q = qc;
            d.q = qd;
            a.s = int32_t(RowIndex(en, uint32_t(ca)));
            b.s = int32_t(RowIndex(en, uint32_t(cb)));
            c.s = int32_t(RowIndex(en, uint32_t(cc)));
            d.s = int32_t(RowIndex(en, uint32_t(cd)));
        }
        // Every lane takes one step on its own (a lane stopped by a tag or a limit needs
        // it; for the others it is a step like any), or, when lanes are done, each lane
        // left runs to its end.
        bool any = false;
        for (int32_t k = 0; k < n; ++k) {
            Lane& l = lanes[k];
            if (l.done) continue;
            if (!all) {
                // Alone: the plain loop up to the lane's limit.
                const uint8_t* lim = LaneLimit(l, end);
                const uint8_t* q = l.q;
                size_t cs = size_t(l.s) * stride;
                while (q < lim) {
                    const uint32_t v = trans[cs + classOf[*q]];
                    if (v & ~kIndexMask) break;
                    cs = v;
                    ++q;
                }
                dfa->scanned += q - l.q;
                l.q = q;
                l.s = int32_t(RowIndex(en, uint32_t(cs)));
            }
            if (!LaneStep(dfa, en, &l)) return 1;
            if (n > 1 && en->fc.clears != clears) return 2;
            any = any || !l.done;
            if (l.done) {
                all = false;
                // An entry set marked whole ends the scan.
                if (Markers(en, l.s) == en->allEntries) {
                    *marked = en->allEntries;
                    return 0;
                }
            }
        }
        if (!any) break;
    }
    uint64_t m = 0;
    for (int32_t k = 0; k < n; ++k) m |= Markers(en, lanes[k].s);
    *marked = m;
    return 0;
}

}  // namespace

bool DfaSetMayMatch(const RegExpPattern* const* patterns, int32_t count, const uint8_t* src,
                    int32_t len, uint64_t* mayMatch, int32_t lanes) {
    if (count < 1 || count > kDfaMaxSetEntries) return false;
    for (int32_t k = 1; k < count; ++k)
        if (patterns[k]->header.format != patterns[0]->header.format) return false;
    void* block = AllocateBlock(kBlockBytes);
    if (!block) return false;
    Engine* en = static_cast<Engine*>(block);
    uint64_t covered = 0;
    bool ok = BuildDfaSetProgram(patterns, count, en->insts, 2 * kDfaMaxInsts, en->sets, &en->fwd,
                                 &covered);
    if (ok) {
        en->rev.count = 0;
        en->setMode = 1;
        en->track = 0;
        en->direct = 0;
        en->exactReverse = 0;
        en->endAnchored = 0;
        en->skipState = 2;
        en->utf8 = patterns[0]->header.format == FormatUtf8;
        en->allEntries = covered;
        en->pairGroups = 0;
        for (int32_t k = 0; k < count; ++k) en->entryNodes[k] = patterns[k]->nodes;
        for (int32_t k = 0; k < en->fwd.count; ++k)
            if (en->fwd.insts[k].op == OpMatch) en->entryMatch[en->fwd.insts[k].arg] = k;
        BuildClasses(en);
        uint8_t* rest = static_cast<uint8_t*>(block) + ((sizeof(Engine) + 63) & ~size_t(63));
        LayoutCache(en, &en->fc, rest, kBlockBytes - int64_t((sizeof(Engine) + 63) & ~size_t(63)));
        ok = en->fc.maxStates >= 16;
    }
    if (ok) {
        DfaSearch dfa;
        DfaInit(&dfa, patterns[0], src, src + len);
        // Four lanes over quarters of a long subject overlap their transition chains; a
        // cache clear among them (a lane's state would be lost) redoes the scan in one.
        int32_t got = len >= kSetLaneBytes && lanes == 4 ? ScanSet(&dfa, en, 4, mayMatch) : 2;
        if (got == 2) got = ScanSet(&dfa, en, 1, mayMatch);
        ok = got == 0;
        if (ok) *mayMatch |= ~covered;
    }
    ReleaseBlock(block);
    return ok;
}

bool DfaWorthTrying(const RegExpPattern* pattern, int32_t remaining) {
    // Below a few KiB the working block costs more than the attempts it saves.
    if (remaining >= kDfaAlwaysWorth) return true;
    // A repeated group whose body repeats or branches can take the backtracker
    // exponential time on a short subject.
    const Node* nodes = pattern->nodes;
    const int32_t count = pattern->header.nodeCount;
    for (int32_t o = 0; o < count; ++o) {
        const Node& n = nodes[o];
        if (!IsGroupOpener(n.kind)) continue;
        const int32_t e = o + n.b + 1;
        if (e + 1 >= count || !IsRepeatKind(nodes[e + 1].kind) || nodes[e + 1].b <= 1) continue;
        for (int32_t k = o + 1; k < e; ++k)
            if (IsRepeatKind(nodes[k].kind) || nodes[k].kind == NodeAlt) return true;
    }
    return false;
}
