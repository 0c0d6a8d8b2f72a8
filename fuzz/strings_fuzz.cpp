// libFuzzer target for the string exports: comparison, case conversion, hashing, UTF
// conversion, set search, trimming, element and substring search and editing. Each
// input picks the vector tier, one operation, its strings, lengths, start offsets,
// buffer placement and the core layer's SSE4.2 answer; the result is checked against a
// plain loop written
// here. Buffers are exact heap blocks (reads or writes past the end are caught by the
// address checker) or sit right after an inaccessible page (reads before the start fault).
#include <fuzzer/FuzzedDataProvider.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "core/kvocore_control.h"
#include "kvochw7.h"

namespace {

// Mask given to kvoCoreForceFeature and ownGetFeature for the SSE4.2 answer. Forcing it outlasts
// the call, so LLVMFuzzerTestOneInput sets it back to -1 after each input.
constexpr uint64_t kStringFeature = 0x80;
// Fills every buffer before use. An output element that an export leaves unwritten therefore reads
// back as 0xA5, or 0xA5A5 for 16-bit elements, and normally fails the comparison with the
// reference.
constexpr uint8_t kPoison = 0xA5;

// Unlike assert, this stays active under NDEBUG, which matters because many conditions contain the
// export call itself. Aborting makes libFuzzer report the input as a crash. The do/while form lets
// it stand as the single statement of an unbraced if or for.
#define CHECK(cond)                                                            \
    do {                                                                       \
        if (!(cond)) {                                                         \
            fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #cond); \
            abort();                                                           \
        }                                                                      \
    } while (0)

// One caller buffer of count elements. Heap placement: an exact block with `offset`
// poisoned bytes before the elements, so the elements end at the block's end. Page
// placement: the elements start right after an inaccessible page.
template <typename T>
struct Buffer {
    // Start of the allocation, and the address the destructor must release; p points further in
    // whenever offset is not zero.
    uint8_t* block = nullptr;
    // Counts everything allocated: the poisoned prefix plus the elements on the heap, or the
    // inaccessible page plus the body when mapped. munmap needs this full size.
    size_t blockBytes = 0;
    // Distance from block to p in bytes, not elements. For the page placement it is the page size,
    // whatever offset was asked for.
    size_t offset = 0;
    bool mapped = false;
    // May be misaligned for 16-bit elements when the offset is odd, so the accessors below go
    // through memcpy instead of dereferencing it.
    T* p = nullptr;
    size_t count = 0;

    // The off argument matters only for the heap placement. With 4096-byte pages, 300 one-byte
    // elements at a page give a body of 8192 bytes and a mapping of 12288, with p at byte 4096. On
    // the heap with off 5 the block is 305 bytes and p is at byte 5.
    Buffer(size_t n, bool atPage, size_t off) : count(n) {
        size_t bytes = n * sizeof(T);
        if (atPage) {
            size_t page = size_t(sysconf(_SC_PAGESIZE));
            // Rounds up to whole pages and adds one more, so even zero elements have accessible
            // memory behind p.
            size_t body = (bytes + page - 1) / page * page + page;
            blockBytes = body + page;
            void* m = mmap(nullptr, blockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                           -1, 0);
            CHECK(m != MAP_FAILED);
            block = static_cast<uint8_t*>(m);
            // Protection has to come before any use of the buffer, and the memset below has to
            // start one page in, because touching the first page now faults.
            mprotect(block, page, PROT_NONE);
            mapped = true;
            offset = page;
            memset(block + page, kPoison, body);
        } else {
            offset = off;
            blockBytes = off + bytes;
            // malloc(0) may return null, so an empty buffer without offset asks for one byte and
            // the exports still get a real pointer.
            block = static_cast<uint8_t*>(malloc(blockBytes ? blockBytes : 1));
            memset(block, kPoison, blockBytes);
        }
        p = reinterpret_cast<T*>(block + offset);
    }
    ~Buffer() {
        if (mapped)
            munmap(block, blockBytes);
        else
            free(block);
    }
    // A copy would release the same block twice. This is why the splitting case of FuzzEdit keeps
    // its buffers in a vector of pointers.
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // The vector may be shorter than count, as for in-place insertion, where the spare room stays
    // poisoned; it must never be longer. The empty test avoids passing memcpy a null data pointer.
    void Fill(const std::vector<T>& v) {
        if (!v.empty()) memcpy(p, v.data(), v.size() * sizeof(T));
    }
    // Copying the bytes out works at odd addresses too, where a direct 16-bit load would be
    // undefined.
    T Get(size_t i) const {
        T v;
        memcpy(&v, p + i, sizeof(T));
        return v;
    }
    std::vector<T> Read(size_t n) const {
        std::vector<T> v(n);
        if (n) memcpy(v.data(), p, n * sizeof(T));
        return v;
    }
    // The bytes before the elements (heap placement) and after them up to the page end.
    bool OutsideIntact() const {
        // On the heap there is nothing to scan behind the elements, since the block ends with them
        // and the address checker guards that side.
        if (!mapped) {
            for (size_t i = 0; i < offset; ++i)
                if (block[i] != kPoison) return false;
            return true;
        }
        size_t page = size_t(sysconf(_SC_PAGESIZE));
        // The scan begins right behind the last element and leaves out the inaccessible page,
        // which could not be read. For 300 one-byte elements and 4096-byte pages it covers bytes
        // 4396 to 8191 of the mapping.
        for (size_t i = offset + count * sizeof(T); i < blockBytes - page; ++i)
            if (block[i] != kPoison) return false;
        return true;
    }
};

// Draws placement and offset. Odd byte offsets for 16-bit strings only where the
// exports are built for odd addresses (comparison, case conversion, searches); the
// others index their units directly, so they get even offsets (evenOnly).
struct Placement {
    bool atPage;
    // In bytes, and used only when atPage is false, though it is drawn in both cases.
    size_t offset;
};
Placement DrawPlacement(FuzzedDataProvider& fdp, bool evenOnly = false) {
    Placement pl;
    pl.atPage = fdp.ConsumeBool();
    // The range 0 to 31 moves the start through all byte positions of a 32-byte vector, while the
    // elements still end exactly at the end of the block.
    pl.offset = fdp.ConsumeIntegralInRange<size_t>(0, 31);
    // Clearing the lowest bit rounds down, so 31 becomes 30 and 16-bit units stay aligned.
    if (evenOnly) pl.offset &= ~size_t(1);
    return pl;
}

// Strings over a small alphabet (matches common) or any value; length up to maxLen.
template <typename T>
std::vector<T> DrawString(FuzzedDataProvider& fdp, size_t maxLen) {
    // When the input runs out, the provider returns the lowest value of a range, so later strings
    // come out empty. If it runs out inside the loop, the remaining elements are 'a', 60 or 0,
    // depending on kind.
    size_t n = fdp.ConsumeIntegralInRange<size_t>(0, maxLen);
    // Kinds 2 and 3 both reach the default branch, so half of the range asks for elements of any
    // value.
    int kind = fdp.ConsumeIntegralInRange<int>(0, 3);
    std::vector<T> v(n);
    for (size_t i = 0; i < n; ++i) {
        T x;
        switch (kind) {
            case 0:
                x = T('a' + fdp.ConsumeIntegralInRange<int>(0, 2));
                break;
            case 1:  // letters, neighbours of the letter ranges, and a few others
                x = T(fdp.ConsumeIntegralInRange<int>(60, 127));
                break;
            default:
                x = fdp.ConsumeIntegral<T>();
                break;
        }
        v[i] = x;
    }
    return v;
}

// The core layer's SSE4.2 answer, forced on only where the processor has it.
bool gProcessorHasStrings = false;
// The draw stands before the && so that it is consumed on every machine; otherwise the same input
// would decode differently where the processor lacks the feature. Functions that call this must do
// so before their first export call.
void DrawFeature(FuzzedDataProvider& fdp) {
    bool on = fdp.ConsumeBool() && gProcessorHasStrings;
    kvoCoreForceFeature(kStringFeature, on ? 1 : 0);
}

// The vector tier: 0 the baseline (AVX2 reported absent, which also rules out AVX-512),
// 1 at most AVX2, 2 the widest the processor has, 3 the same without the UTF converters'
// VBMI2 sub-tier. A tier the processor lacks is never reported, so the widest one it has
// runs instead.
void DrawTier(FuzzedDataProvider& fdp) {
    // Answers are only ever forced to 0 here, never to 1, so no code runs that the processor
    // cannot execute. Tier 2 forces nothing.
    int tier = fdp.ConsumeIntegralInRange<int>(0, 3);
    if (tier == 0) kvoCoreForceFeature(KVO_FEATURE_AVX2, 0);
    if (tier == 1) kvoCoreForceFeature(KVO_FEATURE_AVX512BW, 0);
    if (tier == 3) kvoCoreForceFeature(KVO_FEATURE_AVX512VBMI2, 0);
}
// Lifts all three overrides whichever tier was drawn, because a forced answer would otherwise
// carry over into the next input.
void ResetTier() {
    kvoCoreForceFeature(KVO_FEATURE_AVX2, -1);
    kvoCoreForceFeature(KVO_FEATURE_AVX512BW, -1);
    kvoCoreForceFeature(KVO_FEATURE_AVX512VBMI2, -1);
}

// ---- Comparison ----

template <typename T>
int32_t RefCompare(const std::vector<T>& a, const std::vector<T>& b, size_t n, bool latin) {
    // The expected result is the difference of the first unequal pair, not just its sign. For "aB"
    // against "ab" it is 66 - 98 = -32, and with latin set both fold to 98 and the result is 0.
    // Both vectors must hold at least n elements; n of 0 gives 0.
    for (size_t i = 0; i < n; ++i) {
        // Widening to 32 bits first keeps the difference exact, down to 0 - 65535 for 16-bit
        // units.
        int32_t x = a[i], y = b[i];
        if (latin) {
            if (x >= 65 && x <= 90) x += 32;
            if (y >= 65 && y <= 90) y += 32;
        }
        if (x != y) return x - y;
    }
    return 0;
}

// The second string starts as a copy of the first, so the exports have to run through long equal
// stretches before they meet a difference. Both strings have the same length and get independent
// placements, so their alignments differ from each other as well.
template <typename T>
void FuzzCompare(FuzzedDataProvider& fdp) {
    std::vector<T> a = DrawString<T>(fdp, 300);
    std::vector<T> b = a;
    // Plant a few changes, often case flips, so that equal prefixes are long.
    int changes = fdp.ConsumeIntegralInRange<int>(0, 3);
    for (int k = 0; k < changes && !b.empty(); ++k) {
        // The loop condition has already ruled out an empty string, which keeps size() - 1 from
        // wrapping around.
        size_t at = fdp.ConsumeIntegralInRange<size_t>(0, b.size() - 1);
        // Flipping bit 32 turns 'A' into 'a', which the caseless forms must treat as equal. It
        // also turns '[' (91) into '{' (123), which they must still report as -32.
        if (fdp.ConsumeBool())
            b[at] = T(b[at] ^ 32);
        else
            b[at] = fdp.ConsumeIntegral<T>();
    }
    size_t n = a.size();
    Placement pa = DrawPlacement(fdp), pb = DrawPlacement(fdp);
    Buffer<T> ba(n, pa.atPage, pa.offset), bb(n, pb.atPage, pb.offset);
    ba.Fill(a);
    bb.Fill(b);
    // Preset to an unlikely result, so that an export returning StatusOk without storing anything
    // is noticed.
    int32_t r = 12345;
    // Only the branch for the element width is compiled. An ordinary if would not build, because
    // the pointers in the other branch have the wrong element type.
    if constexpr (sizeof(T) == 1) {
        CHECK(kvosCompare_8u(ba.p, bb.p, int32_t(n), &r) == StatusOk);
        CHECK(r == RefCompare(a, b, n, false));
        CHECK(kvosEqual_8u(ba.p, bb.p, int32_t(n), &r) == StatusOk);
        CHECK(r == (RefCompare(a, b, n, false) == 0 ? 1 : 0));
        CHECK(kvosCompareIgnoreCaseLatin_8u(ba.p, bb.p, int32_t(n), &r) == StatusOk);
        CHECK(r == RefCompare(a, b, n, true));
    } else {
        CHECK(kvosCompare_16u(ba.p, bb.p, int32_t(n), &r) == StatusOk);
        CHECK(r == RefCompare(a, b, n, false));
        CHECK(kvosEqual_16u(ba.p, bb.p, int32_t(n), &r) == StatusOk);
        CHECK(r == (RefCompare(a, b, n, false) == 0 ? 1 : 0));
        CHECK(kvosCompareIgnoreCaseLatin_16u(ba.p, bb.p, int32_t(n), &r) == StatusOk);
        CHECK(r == RefCompare(a, b, n, true));
        // The Unicode caseless form against the lowercase conversion, unit by unit.
        int32_t expect = 0;
        // The expected value comes from the one-unit in-place lowercase export, so this checks
        // that the two exports agree with each other. Both units are copied first, which leaves a
        // and b unchanged, and the loop ends at the first nonzero difference.
        for (size_t i = 0; i < n && expect == 0; ++i) {
            uint16_t x = a[i], y = b[i];
            CHECK(kvosLowercase_16u_I(&x, 1) == StatusOk);
            CHECK(kvosLowercase_16u_I(&y, 1) == StatusOk);
            expect = int32_t(x) - int32_t(y);
        }
        CHECK(kvosCompareIgnoreCase_16u(ba.p, bb.p, int32_t(n), &r) == StatusOk);
        CHECK(r == expect);
    }
    CHECK(ba.OutsideIntact() && bb.OutsideIntact());
}

// ---- Case conversion ----

template <typename T>
T RefLatin(T c, bool lower) {
    // Units outside the 26 letters of the source case pass through unchanged. For 16-bit units the
    // whole value counts: 0x0141 stays as it is although its low byte is 'A'.
    if (lower) return (c >= 65 && c <= 90) ? T(c + 32) : c;
    return (c >= 97 && c <= 122) ? T(c - 32) : c;
}

// Runs the copying and the in-place export on the same text and expects identical results. The
// source is compared with the drawn string again afterwards, since the copying form must not alter
// it.
template <typename T>
void FuzzLatinCase(FuzzedDataProvider& fdp) {
    std::vector<T> s = DrawString<T>(fdp, 200);
    bool lower = fdp.ConsumeBool();
    size_t n = s.size();
    Placement ps = DrawPlacement(fdp), pd = DrawPlacement(fdp);
    Buffer<T> src(n, ps.atPage, ps.offset), dst(n, pd.atPage, pd.offset);
    src.Fill(s);
    // Has the placement of dst but is a block of its own, so the two conversions cannot disturb
    // each other.
    Buffer<T> inPlace(n, pd.atPage, pd.offset);
    inPlace.Fill(s);
    Status st1, st2;
    if constexpr (sizeof(T) == 1) {
        st1 = lower ? kvosLowercaseLatin_8u(src.p, dst.p, int32_t(n))
                    : kvosUppercaseLatin_8u(src.p, dst.p, int32_t(n));
        st2 = lower ? kvosLowercaseLatin_8u_I(inPlace.p, int32_t(n))
                    : kvosUppercaseLatin_8u_I(inPlace.p, int32_t(n));
    } else {
        st1 = lower ? kvosLowercaseLatin_16u(src.p, dst.p, int32_t(n))
                    : kvosUppercaseLatin_16u(src.p, dst.p, int32_t(n));
        st2 = lower ? kvosLowercaseLatin_16u_I(inPlace.p, int32_t(n))
                    : kvosUppercaseLatin_16u_I(inPlace.p, int32_t(n));
    }
    CHECK(st1 == StatusOk && st2 == StatusOk);
    for (size_t i = 0; i < n; ++i) {
        CHECK(dst.Get(i) == RefLatin(s[i], lower));
        CHECK(inPlace.Get(i) == RefLatin(s[i], lower));
        CHECK(src.Get(i) == s[i]);
    }
    CHECK(dst.OutsideIntact() && inPlace.OutsideIntact() && src.OutsideIntact());
}

// Uses no case table of its own. Each unit is converted again by a call of length one, and the
// long call must give the same value wherever the unit stands in the string.
void FuzzUnicodeCase(FuzzedDataProvider& fdp) {
    std::vector<uint16_t> s = DrawString<uint16_t>(fdp, 120);
    // Mix in units of the cased blocks.
    static const uint16_t kBases[] = {0x00C0, 0x0100, 0x0180, 0x01C0, 0x0380, 0x0400, 0x0530,
                                      0x10A0, 0x1E00, 0x1F00, 0x2160, 0x24B0, 0xFF20};
    // About every second unit is replaced by a block base plus 0 to 127, for example 0x0400 to
    // 0x047F. The index range 0 to 12 has to follow the 13 entries of kBases. The largest sum,
    // 0xFF20 + 127 = 0xFF9F, still fits in 16 bits.
    for (uint16_t& u : s)
        if (fdp.ConsumeBool())
            u = uint16_t(kBases[fdp.ConsumeIntegralInRange<int>(0, 12)] +
                         fdp.ConsumeIntegralInRange<int>(0, 127));
    // Drawn after the units are replaced; moving it would change what existing inputs decode to.
    bool lower = fdp.ConsumeBool();
    size_t n = s.size();
    Placement ps = DrawPlacement(fdp), pd = DrawPlacement(fdp);
    Buffer<uint16_t> src(n, ps.atPage, ps.offset), dst(n, pd.atPage, pd.offset);
    Buffer<uint16_t> inPlace(n, pd.atPage, pd.offset);
    src.Fill(s);
    inPlace.Fill(s);
    CHECK((lower ? kvosLowercase_16u(src.p, dst.p, int32_t(n))
                 : kvosUppercase_16u(src.p, dst.p, int32_t(n))) == StatusOk);
    CHECK((lower ? kvosLowercase_16u_I(inPlace.p, int32_t(n))
                 : kvosUppercase_16u_I(inPlace.p, int32_t(n))) == StatusOk);
    for (size_t i = 0; i < n; ++i) {
        // Passes the same variable as source and destination, so the copying export is also
        // exercised with both pointers equal.
        uint16_t one = s[i];
        CHECK((lower ? kvosLowercase_16u(&one, &one, 1) : kvosUppercase_16u(&one, &one, 1)) ==
              StatusOk);
        CHECK(dst.Get(i) == one);
        CHECK(inPlace.Get(i) == one);
        // Surrogates never change.
        if (s[i] >= 0xD800 && s[i] <= 0xDFFF) CHECK(one == s[i]);
    }
    CHECK(dst.OutsideIntact() && inPlace.OutsideIntact() && src.OutsideIntact());
}

// ---- Hashing ----

template <typename T>
void FuzzHash(FuzzedDataProvider& fdp) {
    // Computes three hashes in one pass over the string and compares each with its export. The
    // 16-bit form gets even offsets.
    std::vector<T> s = DrawString<T>(fdp, 100);
    size_t n = s.size();
    Placement ps = DrawPlacement(fdp, sizeof(T) == 2);
    Buffer<T> src(n, ps.atPage, ps.offset);
    src.Fill(s);
    // For "ab" (97, 98) shiftXor becomes (97 << 1) ^ 98 = 160, poly becomes 97 * 31 + 98 = 3105,
    // and zeroStop goes from 5381 to 177604 to 5860902. All of them wrap modulo 2^32, which is
    // well defined for unsigned values.
    uint32_t shiftXor = 0, poly = 0, zeroStop = 5381;
    bool stopped = false;
    for (T x : s) {
        shiftXor = (shiftXor << 1) ^ uint32_t(x);
        poly = poly * 31u + uint32_t(x);
        // The flag is set before the update, so the zero itself is not mixed in either. The
        // elements a, 0, b give the same zeroStop as a alone, while the other two hashes run over
        // the whole length.
        if (x == 0) stopped = true;
        if (!stopped) zeroStop = (zeroStop * 33u) ^ uint32_t(x);
    }
    // An empty string hashes to 0, 0 and 5381, so starting from 1 exposes an export that returns
    // without storing its result.
    uint32_t h1 = 1, h2 = 1, h3 = 1;
    if constexpr (sizeof(T) == 1) {
        CHECK(kvosHash_8u32u(src.p, int32_t(n), &h1) == StatusOk);
        CHECK(kvosHashSJ2_8u32u(src.p, int32_t(n), &h2) == StatusOk);
        CHECK(kvosHashMSCS_8u32u(src.p, int32_t(n), &h3) == StatusOk);
    } else {
        CHECK(kvosHash_16u32u(src.p, int32_t(n), &h1) == StatusOk);
        CHECK(kvosHashSJ2_16u32u(src.p, int32_t(n), &h2) == StatusOk);
        CHECK(kvosHashMSCS_16u32u(src.p, int32_t(n), &h3) == StatusOk);
    }
    CHECK(h1 == shiftXor && h2 == poly && h3 == zeroStop);
}

// ---- UTF conversion ----

uint32_t ShortestLength(uint32_t v) {
    // Bytes needed for a value, including the five- and six-byte forms. The decoder uses it to
    // reject overlong sequences: C0 80 decodes to 0, which needs one byte and not two. The encoder
    // uses it to choose the output length.
    return v <= 0x7F        ? 1
           : v <= 0x7FF     ? 2
           : v <= 0xFFFF    ? 3
           : v <= 0x1FFFFF  ? 4
           : v <= 0x3FFFFFF ? 5
                            : 6;
}

// UTF-8 to UTF-16 by the rules, stopping before a sequence cut off by the end of the
// source that could still be completed.
void RefUtf8To16(const std::vector<uint8_t>& s, uint32_t cap, bool swap, std::vector<uint16_t>& out,
                 uint32_t& consumed) {
    // The cap counts 16-bit units. The loop ends when the source is used up, when the output is
    // full, when a surrogate pair no longer fits, or at a cut-off start; in each case consumed
    // tells how many source bytes went into the output.
    out.clear();
    uint32_t si = 0;
    const uint32_t n = uint32_t(s.size());
    auto put = [&](uint32_t u) {
        // Only the output is swapped, so the arithmetic below works on plain values: 0x0041 is
        // stored as 0x4100.
        uint16_t x = uint16_t(u);
        out.push_back(swap ? uint16_t((x << 8) | (x >> 8)) : x);
    };
    while (si < n && out.size() < cap) {
        uint32_t b = s[si];
        // The fallback for a byte that starts no valid sequence is to emit its own value and move
        // on by one byte, so FF becomes the unit 0x00FF. The code below replaces it only once a
        // whole sequence has been accepted.
        uint32_t value = b, len = 1;
        uint32_t ones = 0;
        while (ones < 7 && (b & (0x80u >> ones))) ++ones;
        // The count of leading one bits is the sequence length. Zero is ASCII, one is a stray
        // continuation byte, and seven is FE or FF; these keep the fallback.
        if (ones >= 2 && ones <= 6) {
            uint32_t v = b & (0x7Fu >> ones);
            bool ok = true, cut = false;
            uint32_t present = 1;
            for (uint32_t k = 1; k < ones; ++k) {
                // Reached only if the bytes before the end were proper continuation bytes, since a
                // wrong byte leaves the loop earlier with ok cleared.
                if (si + k >= n) {
                    cut = true;
                    break;
                }
                uint32_t c = s[si + k];
                if ((c & 0xC0) != 0x80) {
                    ok = false;
                    break;
                }
                v = (v << 6) | (c & 0x3F);
                ++present;
            }
            if (ok && cut) {
                // Fills the missing bits with ones to get the largest value the sequence could
                // still reach. A final E0 can reach 0xFFF, which needs three bytes, so conversion
                // stops before it. A final E0 80 can reach only 0x3F, so no continuation could
                // make it valid and its bytes are emitted one by one.
                uint32_t rest = 6 * (ones - present);
                uint32_t largest = (v << rest) | ((1u << rest) - 1);
                if (ShortestLength(largest) == ones) break;
                // Without this the test below would look at a value assembled from only part of
                // its bytes.
                ok = false;
            }
            // Overlong forms keep the fallback: C1 81 would decode to 0x41, so it yields the units
            // 0x00C1 and 0x0081. Surrogate values are not refused, so ED A0 80 gives 0xD800.
            if (ok && ShortestLength(v) == ones) {
                value = v;
                len = ones;
            }
        }
        if (value <= 0xFFFF) {
            put(value);
        } else {
            // A pair is never split. With a single unit of room left, the loop ends and the four
            // or more source bytes stay unconsumed.
            if (cap - out.size() < 2) break;
            // Values above 0x10FFFF are not rejected; the mask drops their upper bits. 0x110000
            // gives D800 DC00, the same pair as 0x10000.
            put(0xD800 + (((value - 0x10000) >> 10) & 0x3FF));
            put(0xDC00 + (value & 0x3FF));
        }
        si += len;
    }
    consumed = si;
}

void RefUtf16To8(const std::vector<uint16_t>& s, uint32_t cap, bool swap, std::vector<uint8_t>& out,
                 uint32_t& consumed) {
    // Counterpart of the decoder above, with the cap in bytes and consumed in 16-bit units. There
    // is no cut-off rule here: a high surrogate at the very end is encoded by itself, so D800
    // gives ED A0 80.
    out.clear();
    uint32_t si = 0;
    const uint32_t n = uint32_t(s.size());
    auto unit = [&](uint32_t i) {
        // Swapping happens on reading, so the surrogate tests below see values in native order.
        uint16_t x = s[i];
        return uint32_t(swap ? uint16_t((x << 8) | (x >> 8)) : x);
    };
    while (si < n && out.size() < cap) {
        uint32_t u = unit(si), value = u, take = 1;
        if (u >= 0xD800 && u <= 0xDBFF && si + 1 < n) {
            uint32_t low = unit(si + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For D83D DE00 this gives 0xF600 + 0x10000 = 0x1F600, which is then written as F0
                // 9F 98 80. A high surrogate without a low one after it keeps its own value and a
                // take of 1.
                value = (((u & 0x3FF) << 10) | (low & 0x3FF)) + 0x10000;
                take = 2;
            }
        }
        uint8_t e[4];
        // The value is at most 0x10FFFF, so the length never exceeds the four bytes of e.
        uint32_t len = ShortestLength(value);
        if (len == 1) {
            e[0] = uint8_t(value);
        } else if (len == 2) {
            e[0] = uint8_t(0xC0 | (value >> 6));
            e[1] = uint8_t(0x80 | (value & 0x3F));
        } else if (len == 3) {
            e[0] = uint8_t(0xE0 | (value >> 12));
            e[1] = uint8_t(0x80 | ((value >> 6) & 0x3F));
            e[2] = uint8_t(0x80 | (value & 0x3F));
        } else {
            e[0] = uint8_t(0xF0 | (value >> 18));
            e[1] = uint8_t(0x80 | ((value >> 12) & 0x3F));
            e[2] = uint8_t(0x80 | ((value >> 6) & 0x3F));
            e[3] = uint8_t(0x80 | (value & 0x3F));
        }
        // Characters are written whole or not at all. The loop also ends here rather than looking
        // for a shorter character further on, so the output stays a prefix of the full conversion.
        if (cap - out.size() < len) break;
        out.insert(out.end(), e, e + len);
        si += take;
    }
    consumed = si;
}

// Joins pieces of different kinds, so that runs of plain text, which suit wide vectors, are broken
// up by longer and malformed sequences at changing positions. Up to 80 pieces of at most 40 bytes
// give no more than 3200 bytes.
std::vector<uint8_t> DrawUtf8(FuzzedDataProvider& fdp) {
    std::vector<uint8_t> s;
    size_t pieces = fdp.ConsumeIntegralInRange<size_t>(0, 80);
    for (size_t k = 0; k < pieces; ++k) {
        switch (fdp.ConsumeIntegralInRange<int>(0, 4)) {
            case 0: {  // an ASCII run
                size_t n = fdp.ConsumeIntegralInRange<size_t>(1, 40);
                for (size_t i = 0; i < n; ++i) s.push_back(uint8_t('A' + i % 26));
                break;
            }
            case 1: {  // a two-byte character
                uint32_t v = fdp.ConsumeIntegralInRange<uint32_t>(0x80, 0x7FF);
                s.push_back(uint8_t(0xC0 | (v >> 6)));
                s.push_back(uint8_t(0x80 | (v & 0x3F)));
                break;
            }
            case 2: {  // a three- or four-byte character
                // The range deliberately includes surrogate values and values from 0x110000 up to
                // 0x1FFFFF, which are well-shaped sequences but not valid characters; RefUtf8To16
                // defines what must come out for them.
                uint32_t v = fdp.ConsumeIntegralInRange<uint32_t>(0x800, 0x1FFFFF);
                if (v <= 0xFFFF) {
                    s.push_back(uint8_t(0xE0 | (v >> 12)));
                    s.push_back(uint8_t(0x80 | ((v >> 6) & 0x3F)));
                } else {
                    s.push_back(uint8_t(0xF0 | (v >> 18)));
                    s.push_back(uint8_t(0x80 | ((v >> 12) & 0x3F)));
                    s.push_back(uint8_t(0x80 | ((v >> 6) & 0x3F)));
                }
                s.push_back(uint8_t(0x80 | (v & 0x3F)));
                break;
            }
            default:  // any byte
                // Single bytes supply stray continuation bytes, leads without their continuation
                // and leads of five or more bytes. Two of the five choices come here.
                s.push_back(fdp.ConsumeIntegral<uint8_t>());
                break;
        }
    }
    return s;
}

// Checks one call against the reference first, then feeds the same source through a series of
// small destinations and compares the joined output.
void FuzzUtf8To16(FuzzedDataProvider& fdp) {
    std::vector<uint8_t> s = DrawUtf8(fdp);
    bool swap = fdp.ConsumeBool();
    // No source byte yields more than one unit, so the source length is always room enough.
    // Smaller caps test the early stop, and larger ones test that the spare room is not counted as
    // written.
    uint32_t cap = fdp.ConsumeIntegralInRange<uint32_t>(0, uint32_t(s.size()) + 4);
    Placement ps = DrawPlacement(fdp), pd = DrawPlacement(fdp, true);
    Buffer<uint8_t> src(s.size(), ps.atPage, ps.offset);
    Buffer<uint16_t> dst(cap, pd.atPage, pd.offset);
    src.Fill(s);
    // Both lengths are read and written by the export: going in they are the source length and the
    // capacity, coming out the bytes consumed and the units produced.
    uint32_t srcLen = uint32_t(s.size()), dstLen = cap;
    CHECK(kvosConvertUTF_8u16u(src.p, &srcLen, dst.p, &dstLen, swap ? 1 : 0) == StatusOk);
    std::vector<uint16_t> ref;
    uint32_t consumed;
    RefUtf8To16(s, cap, swap, ref, consumed);
    CHECK(srcLen == consumed && dstLen == ref.size());
    for (size_t i = 0; i < ref.size(); ++i) CHECK(dst.Get(i) == ref[i]);
    CHECK(dst.OutsideIntact());
    // Piecewise with small destinations gives the same output as one call.
    std::vector<uint16_t> whole;
    // This cap can never be the limit, so consumed now marks either the end of the source or a
    // cut-off start, which is where the piecewise loop has to stop as well.
    RefUtf8To16(s, uint32_t(2 * s.size() + 2), swap, whole, consumed);
    std::vector<uint16_t> joined;
    uint32_t at = 0;
    bool needTwo = false;  // a one-unit destination could not take a pair
    for (;;) {
        // Once the input is exhausted this returns 1 every time, and the loop still ends because
        // needTwo raises the size whenever a call makes no progress.
        uint32_t piece = fdp.ConsumeIntegralInRange<uint32_t>(1, 20);
        if (needTwo && piece < 2) piece = 2;
        // A fresh exact block for each piece, so that writing even one unit beyond the piece is
        // caught.
        Buffer<uint16_t> d(piece, false, 0);
        uint32_t sl = uint32_t(s.size()) - at, dl = piece;
        CHECK(kvosConvertUTF_8u16u(src.p + at, &sl, d.p, &dl, swap ? 1 : 0) == StatusOk);
        for (uint32_t i = 0; i < dl; ++i) joined.push_back(d.Get(i));
        at += sl;
        // Two units hold any character, so consuming nothing with that much room means no complete
        // sequence remains.
        if (sl == 0 && piece >= 2) break;  // done, or only a cut-off start is left
        // For F0 9F 98 80 and a piece of 1 the call consumes nothing. The next piece is then at
        // least 2 and takes all four bytes.
        needTwo = sl == 0;
    }
    CHECK(at == consumed);
    CHECK(joined == whole);
}

// Checks one conversion against the reference and, for well-formed text that was consumed
// completely, converts the result back and expects the original units.
void FuzzUtf16To8(FuzzedDataProvider& fdp) {
    std::vector<uint16_t> s = DrawString<uint16_t>(fdp, 100);
    for (uint16_t& u : s)
        if (fdp.ConsumeBool()) u = uint16_t(fdp.ConsumeIntegralInRange<int>(0, 0x7FF));
    bool swap = fdp.ConsumeBool();
    // One unit needs at most three bytes and a pair needs four for two units, so three bytes per
    // unit always suffice. Smaller caps make the export stop early.
    uint32_t cap = fdp.ConsumeIntegralInRange<uint32_t>(0, uint32_t(3 * s.size()) + 4);
    Placement ps = DrawPlacement(fdp, true), pd = DrawPlacement(fdp);
    Buffer<uint16_t> src(s.size(), ps.atPage, ps.offset);
    Buffer<uint8_t> dst(cap, pd.atPage, pd.offset);
    src.Fill(s);
    uint32_t srcLen = uint32_t(s.size()), dstLen = cap;
    CHECK(kvosConvertUTF_16u8u(src.p, &srcLen, dst.p, &dstLen, swap ? 1 : 0) == StatusOk);
    std::vector<uint8_t> ref;
    uint32_t consumed;
    RefUtf16To8(s, cap, swap, ref, consumed);
    CHECK(srcLen == consumed && dstLen == ref.size());
    for (size_t i = 0; i < ref.size(); ++i) CHECK(dst.Get(i) == ref[i]);
    CHECK(dst.OutsideIntact());
    // Well-formed text survives the round trip.
    if (srcLen == s.size()) {
        // Judged in the byte order the converter sees, hence the swap below. Text with an unpaired
        // surrogate is left out of the round trip.
        bool wellFormed = true;
        for (size_t i = 0; i < s.size() && wellFormed; ++i) {
            uint16_t u = swap ? uint16_t((s[i] << 8) | (s[i] >> 8)) : s[i];
            if (u >= 0xDC00 && u <= 0xDFFF) wellFormed = false;
            if (u >= 0xD800 && u <= 0xDBFF) {
                // Behind the last unit a 0 stands in. It is no low surrogate, so a high surrogate
                // at the end counts as malformed.
                uint16_t v = i + 1 < s.size()
                                 ? (swap ? uint16_t((s[i + 1] << 8) | (s[i + 1] >> 8)) : s[i + 1])
                                 : 0;
                if (v < 0xDC00 || v > 0xDFFF) wellFormed = false;
                // Steps over the unit after a high surrogate; otherwise the low half of a proper
                // pair would be taken for a stray one.
                ++i;
            }
        }
        if (wellFormed && !ref.empty()) {
            // The spare unit shows that the conversion back ended because the source ran out and
            // not because the destination was full.
            std::vector<uint16_t> back(s.size() + 1);
            uint32_t sl = uint32_t(ref.size()), dl = uint32_t(back.size());
            CHECK(kvosConvertUTF_8u16u(ref.data(), &sl, back.data(), &dl, swap ? 1 : 0) ==
                  StatusOk);
            CHECK(sl == ref.size() && dl == s.size());
            for (size_t i = 0; i < s.size(); ++i) CHECK(back[i] == s[i]);
        }
    }
}

// ---- Set search ----

template <typename T>
void FuzzSetSearch(FuzzedDataProvider& fdp) {
    // Drawn before the strings, so that both directions of the search run with the same SSE4.2
    // answer.
    DrawFeature(fdp);
    std::vector<T> s = DrawString<T>(fdp, 300);
    std::vector<T> set = DrawString<T>(fdp, 100);
    // Sometimes long strings and sets, by repetition, for the flag tables and the
    // prepared vectors (strings up to 33,000 and sets up to 4,200 elements).
    if (fdp.ConsumeBool() && !s.empty()) {
        // The lower bound is the current length, so the string can only grow. The XOR changes bit
        // 16 in every second run of 16 positions, so that 'a' alternates with 'q' and members need
        // not occur throughout.
        size_t to = fdp.ConsumeIntegralInRange<size_t>(s.size(), 33000);
        for (size_t i = s.size(); i < to; ++i) s.push_back(s[i % 97 % s.size()] ^ T(i & 0x10));
    }
    if (fdp.ConsumeBool() && !set.empty()) {
        size_t to = fdp.ConsumeIntegralInRange<size_t>(set.size(), 4200);
        for (size_t i = set.size(); i < to; ++i) set.push_back(T(set[i % set.size()] + T(3 * i)));
    }
    size_t n = s.size();
    const bool even = sizeof(T) == 2;
    Placement ps = DrawPlacement(fdp, even), pt = DrawPlacement(fdp, even);
    Buffer<T> str(n, ps.atPage, ps.offset), bs(set.size(), pt.atPage, pt.offset);
    str.Fill(s);
    bs.Fill(set);
    // Reference: membership flags, then the first and last member position.
    std::vector<bool> member(size_t(1) << (8 * sizeof(T)), false);
    // The table has one flag for each possible value, 256 or 65536, so any element can index it
    // directly. Repeated set elements only set the same flag again.
    for (T c : set) member[c] = true;
    // Stays -1 for an empty string, an empty set or no match, and the exports have to report the
    // same.
    int32_t first = -1, last = -1;
    for (size_t i = 0; i < n; ++i)
        if (member[s[i]]) {
            if (first < 0) first = int32_t(i);
            last = int32_t(i);
        }
    int32_t f = 7, r = 7;
    if constexpr (sizeof(T) == 1) {
        CHECK(kvosFindCAny_8u(str.p, int32_t(n), bs.p, int32_t(set.size()), &f) == StatusOk);
        CHECK(kvosFindRevCAny_8u(str.p, int32_t(n), bs.p, int32_t(set.size()), &r) == StatusOk);
    } else {
        CHECK(kvosFindCAny_16u(str.p, int32_t(n), bs.p, int32_t(set.size()), &f) == StatusOk);
        CHECK(kvosFindRevCAny_16u(str.p, int32_t(n), bs.p, int32_t(set.size()), &r) == StatusOk);
    }
    CHECK(f == first && r == last);
}

// ---- Trimming ----

template <typename T>
bool InSet(T c, const std::vector<T>& set) {
    // An empty set contains nothing, so trimming with one must keep the whole string.
    for (T x : set)
        if (x == c) return true;
    return false;
}

// Covers the set forms and the single-element forms with one reference. The destination has the
// length of the source, which is enough because trimming never lengthens a string.
template <typename T>
void FuzzTrim(FuzzedDataProvider& fdp) {
    DrawFeature(fdp);
    std::vector<T> s = DrawString<T>(fdp, 200);
    std::vector<T> set = DrawString<T>(fdp, fdp.ConsumeBool() ? 20 : 110);
    size_t n = s.size();
    int form =
        fdp.ConsumeIntegralInRange<int>(0, 4);  // both, start, end, element, element in place
    const bool even = sizeof(T) == 2;
    Placement ps = DrawPlacement(fdp, even), pt = DrawPlacement(fdp, even),
              pd = DrawPlacement(fdp, even);
    Buffer<T> src(n, ps.atPage, ps.offset), bs(set.size(), pt.atPage, pt.offset);
    Buffer<T> dst(n, pd.atPage, pd.offset);
    src.Fill(s);
    bs.Fill(set);
    // Taken from the string, so that the element can really occur at one of its ends.
    T val = s.empty() ? T('a') : s[fdp.ConsumeIntegralInRange<size_t>(0, n - 1)];
    // Reduces the element forms to a set of one, so the two loops below serve all forms. This must
    // come after the set buffer was filled; forms 3 and 4 do not read that buffer.
    if (form >= 3) set.assign(1, val);
    size_t start = 0, end = n;
    if (form != 2)
        while (start < n && InSet(s[start], set)) ++start;
    // The bound is start, not 0, so a string made up entirely of set elements is not counted
    // twice. Trimming 'a' from "aaba" gives start 2, end 3 and a length of 1; "aaa" gives 3, 3 and
    // 0.
    if (form != 1)
        while (end > start && InSet(s[end - 1], set)) --end;
    size_t keep = end - start;
    // No valid length is negative, so a missing store cannot pass.
    int32_t outLen = -5;
    Status st;
    if (form == 3) {
        // For bytes the copying form is sometimes called with equal source and destination
        // pointers. For 16-bit elements the size test comes first and no input is consumed.
        bool same = sizeof(T) == 1 && fdp.ConsumeBool();
        if constexpr (sizeof(T) == 1) {
            if (same) {
                dst.Fill(s);
                st = kvosTrimC_8u(dst.p, int32_t(n), val, dst.p, &outLen);
            } else {
                st = kvosTrimC_8u(src.p, int32_t(n), val, dst.p, &outLen);
            }
        } else {
            st = kvosTrimC_16u(src.p, int32_t(n), val, dst.p, &outLen);
        }
    } else if (form == 4) {
        dst.Fill(s);
        // This form reads the source length from the same variable in which it returns the result,
        // so the preset has to be replaced.
        outLen = int32_t(n);
        if constexpr (sizeof(T) == 1)
            st = kvosTrimC_8u_I(dst.p, &outLen, val);
        else
            st = kvosTrimC_16u_I(dst.p, &outLen, val);
    } else {
        int32_t m = int32_t(bs.count);
        if constexpr (sizeof(T) == 1) {
            st = form == 0   ? kvosTrimCAny_8u(src.p, int32_t(n), bs.p, m, dst.p, &outLen)
                 : form == 1 ? kvosTrimStartCAny_8u(src.p, int32_t(n), bs.p, m, dst.p, &outLen)
                             : kvosTrimEndCAny_8u(src.p, int32_t(n), bs.p, m, dst.p, &outLen);
        } else {
            st = form == 0   ? kvosTrimCAny_16u(src.p, int32_t(n), bs.p, m, dst.p, &outLen)
                 : form == 1 ? kvosTrimStartCAny_16u(src.p, int32_t(n), bs.p, m, dst.p, &outLen)
                             : kvosTrimEndCAny_16u(src.p, int32_t(n), bs.p, m, dst.p, &outLen);
        }
    }
    CHECK(st == StatusOk);
    CHECK(outLen == int32_t(keep));
    // The kept part must have been moved to the front of the destination: element i comes from
    // s[start + i]. Elements behind the returned length are not compared.
    for (size_t i = 0; i < keep; ++i) CHECK(dst.Get(i) == s[start + i]);
    CHECK(dst.OutsideIntact() && src.OutsideIntact());
}

// ---- Element and substring search ----

template <typename T>
void FuzzSearch(FuzzedDataProvider& fdp) {
    // Tests single elements and patterns, forwards and backwards, first with explicit lengths and
    // then with zero-terminated copies of the same data.
    std::vector<T> s = DrawString<T>(fdp, 300);
    std::vector<T> pat = DrawString<T>(fdp, 12);
    if (fdp.ConsumeBool() && !s.empty()) {  // a pattern taken from the string
        size_t at = fdp.ConsumeIntegralInRange<size_t>(0, s.size() - 1);
        size_t len = fdp.ConsumeIntegralInRange<size_t>(1, s.size() - at);
        // Drawn patterns have at most 12 elements, so this path is the one that supplies longer
        // ones, up to 90, and it guarantees at least one match.
        if (len > 90) len = 90;
        pat.assign(s.begin() + long(at), s.begin() + long(at + len));
    }
    T val = s.empty() || fdp.ConsumeBool() ? fdp.ConsumeIntegral<T>()
                                           : s[fdp.ConsumeIntegralInRange<size_t>(0, s.size() - 1)];
    size_t n = s.size(), m = pat.size();
    Placement ps = DrawPlacement(fdp), pp = DrawPlacement(fdp);
    Buffer<T> str(n, ps.atPage, ps.offset), bp(m, pp.atPage, pp.offset);
    str.Fill(s);
    bp.Fill(pat);
    // Not found is -1, which is also expected for an empty pattern and for one longer than the
    // string.
    int32_t cFirst = -1, cLast = -1, pFirst = -1, pLast = -1;
    for (size_t i = 0; i < n; ++i)
        if (s[i] == val) {
            if (cFirst < 0) cFirst = int32_t(i);
            cLast = int32_t(i);
        }
    // An empty pattern is excluded here, which also keeps &pat[0] valid. Matches may overlap: "aa"
    // in "aaa" has its first match at 0 and its last at 1.
    if (m >= 1 && m <= n)
        for (size_t i = 0; i + m <= n; ++i)
            if (memcmp(&s[i], &pat[0], m * sizeof(T)) == 0) {
                if (pFirst < 0) pFirst = int32_t(i);
                pLast = int32_t(i);
            }
    int32_t a = 9, b = 9, c = 9, d = 9;
    if constexpr (sizeof(T) == 1) {
        CHECK(kvosFindC_8u(str.p, int32_t(n), val, &a) == StatusOk);
        CHECK(kvosFindRevC_8u(str.p, int32_t(n), val, &b) == StatusOk);
        CHECK(kvosFind_8u(str.p, int32_t(n), bp.p, int32_t(m), &c) == StatusOk);
        CHECK(kvosFindRev_8u(str.p, int32_t(n), bp.p, int32_t(m), &d) == StatusOk);
    } else {
        CHECK(kvosFindC_16u(str.p, int32_t(n), val, &a) == StatusOk);
        CHECK(kvosFindRevC_16u(str.p, int32_t(n), val, &b) == StatusOk);
        CHECK(kvosFind_16u(str.p, int32_t(n), bp.p, int32_t(m), &c) == StatusOk);
        CHECK(kvosFindRev_16u(str.p, int32_t(n), bp.p, int32_t(m), &d) == StatusOk);
    }
    CHECK(a == cFirst && b == cLast && c == pFirst && d == pLast);

    // Zero-terminated forms: the string and pattern up to their first zero.
    std::vector<T> zs = s, zp = pat;
    // The appended zero guarantees that the scans below end. A zero already drawn inside ends the
    // string earlier: a, 0, b has length 1, and the b behind it must not be found.
    zs.push_back(0);
    zp.push_back(0);
    size_t zn = 0, zm = 0;
    while (zs[zn] != 0) ++zn;
    while (zp[zm] != 0) ++zm;
    // The buffers hold everything up to the appended zero, so on the heap a read beyond that
    // terminator leaves the block.
    Buffer<T> zstr(zs.size(), ps.atPage, ps.offset), zpat(zp.size(), pp.atPage, pp.offset);
    zstr.Fill(zs);
    zpat.Fill(zp);
    int32_t zc = -1, zf = -1;
    // Searching for zero itself must return the position of the terminator, which is the string
    // length, and not -1.
    if (val == 0) {
        zc = int32_t(zn);
    } else {
        for (size_t i = 0; i < zn && zc < 0; ++i)
            if (zs[i] == val) zc = int32_t(i);
    }
    // Like the form with lengths, an empty pattern gives -1, even when it is empty only because it
    // begins with a zero.
    if (zm >= 1 && zm <= zn)
        for (size_t i = 0; i + zm <= zn && zf < 0; ++i)
            if (memcmp(&zs[i], &zp[0], zm * sizeof(T)) == 0) zf = int32_t(i);
    if constexpr (sizeof(T) == 1) {
        CHECK(kvosFindC_Z_8u(zstr.p, val, &a) == StatusOk);
        CHECK(kvosFind_Z_8u(zstr.p, zpat.p, &c) == StatusOk);
    } else {
        CHECK(kvosFindC_Z_16u(zstr.p, val, &a) == StatusOk);
        CHECK(kvosFind_Z_16u(zstr.p, zpat.p, &c) == StatusOk);
    }
    CHECK(a == zc && c == zf);
}

// ---- Editing ----

template <typename T>
void FuzzEdit(FuzzedDataProvider& fdp) {
    // Draws two strings and applies one editing operation. Destinations are sized to the exact
    // expected result, or to what the in-place form needs, so that one element too many is caught.
    std::vector<T> s = DrawString<T>(fdp, 200);
    std::vector<T> t = DrawString<T>(fdp, 100);
    size_t n = s.size(), m = t.size();
    const bool even = sizeof(T) == 2;
    Placement ps = DrawPlacement(fdp, even), pt = DrawPlacement(fdp, even),
              pd = DrawPlacement(fdp, even);
    Buffer<T> src(n, ps.atPage, ps.offset), ins(m, pt.atPage, pt.offset);
    src.Fill(s);
    ins.Fill(t);
    // Draws 5 and 6 both go to the default case, so replacement comes up twice as often as each of
    // the others.
    switch (fdp.ConsumeIntegralInRange<int>(0, 6)) {
        case 0: {  // concatenation of two
            Buffer<T> dst(n + m, pd.atPage, pd.offset);
            Status st;
            if constexpr (sizeof(T) == 1)
                st = kvosConcat_8u(src.p, int32_t(n), ins.p, int32_t(m), dst.p);
            else
                st = kvosConcat_16u(src.p, int32_t(n), ins.p, int32_t(m), dst.p);
            CHECK(st == StatusOk);
            for (size_t i = 0; i < n; ++i) CHECK(dst.Get(i) == s[i]);
            for (size_t i = 0; i < m; ++i) CHECK(dst.Get(n + i) == t[i]);
            CHECK(dst.OutsideIntact());
            break;
        }
        case 1: {  // list concatenation, with or without delimiter: pieces of s
            int32_t count = fdp.ConsumeIntegralInRange<int32_t>(1, 5);
            std::vector<const T*> ptrs;
            std::vector<int32_t> lens;
            size_t at = 0;
            for (int32_t k = 0; k < count; ++k) {
                // Pieces follow each other in the source and may be empty. The upper bound n - at
                // keeps their sum within the string, and a remainder may stay unused.
                size_t len = fdp.ConsumeIntegralInRange<size_t>(0, n - at);
                ptrs.push_back(src.p + at);
                lens.push_back(int32_t(len));
                at += len;
            }
            bool delim = fdp.ConsumeBool();
            T dv = fdp.ConsumeIntegral<T>();
            std::vector<T> expect;
            for (int32_t k = 0; k < count; ++k) {
                // Delimiters stand between pieces, also around empty ones: "abc" cut into lengths
                // 2, 0 and 1 with '-' gives "ab--c".
                if (delim && k > 0) expect.push_back(dv);
                size_t off = size_t(ptrs[size_t(k)] - src.p);
                for (int32_t i = 0; i < lens[size_t(k)]; ++i) expect.push_back(s[off + size_t(i)]);
            }
            Buffer<T> dst(expect.size(), pd.atPage, pd.offset);
            Status st;
            if constexpr (sizeof(T) == 1)
                st = delim ? kvosConcatC_8u_D2L(ptrs.data(), lens.data(), count, dv, dst.p)
                           : kvosConcat_8u_D2L(ptrs.data(), lens.data(), count, dst.p);
            else
                st = delim ? kvosConcatC_16u_D2L(ptrs.data(), lens.data(), count, dv, dst.p)
                           : kvosConcat_16u_D2L(ptrs.data(), lens.data(), count, dst.p);
            CHECK(st == StatusOk);
            for (size_t i = 0; i < expect.size(); ++i) CHECK(dst.Get(i) == expect[i]);
            CHECK(dst.OutsideIntact());
            break;
        }
        case 2: {  // splitting
            // The same three letters that DrawString uses for its small alphabet, so delimiters
            // are frequent in such strings.
            T delim = T('a' + fdp.ConsumeIntegralInRange<int>(0, 2));
            int32_t parts = fdp.ConsumeIntegralInRange<int32_t>(1, 6);
            std::vector<Buffer<T>*> bufs;
            std::vector<T*> ptrs;
            std::vector<int32_t> caps;
            for (int32_t k = 0; k < parts; ++k) {
                int32_t cap = fdp.ConsumeIntegralInRange<int32_t>(0, 40);
                // Allocated one by one because Buffer cannot be copied. They must live until the
                // outputs are compared, and are deleted at the end of the case.
                bufs.push_back(new Buffer<T>(size_t(cap), false, 0));
                ptrs.push_back(bufs.back()->p);
                caps.push_back(cap);
            }
            // The export reads capacities from this array and overwrites them with the lengths
            // written, so the reference keeps its own copy in caps.
            std::vector<int32_t> lens = caps;
            // Goes in as the number of destinations and comes out as the number of parts produced.
            int32_t num = parts;
            Status st;
            if constexpr (sizeof(T) == 1)
                st = kvosSplitC_8u_D2L(src.p, int32_t(n), delim, ptrs.data(), lens.data(), &num);
            else
                st = kvosSplitC_16u_D2L(src.p, int32_t(n), delim, ptrs.data(), lens.data(), &num);
            // Reference.
            size_t p = 0;
            // r counts the elements left. It ends at -1 when the last part has no delimiter behind
            // it and at 0 when the string ends with one, and neither starts another part. With
            // delimiter 'a', "bab" gives two parts and "ba" gives one; an empty string gives none.
            int32_t r = int32_t(n), k = 0;
            bool cut = false;
            std::vector<std::vector<T>> expect;
            while (r >= 1) {
                size_t dpos = 0;
                while (dpos < size_t(r) && s[p + dpos] != delim) ++dpos;
                size_t take = dpos;
                // A part too long for its destination is shortened to the capacity, but the scan
                // still continues after its full length and delimiter.
                if (dpos > size_t(caps[size_t(k)])) {
                    take = size_t(caps[size_t(k)]);
                    cut = true;
                }
                expect.emplace_back(s.begin() + long(p), s.begin() + long(p + take));
                ++k;
                r -= int32_t(dpos + 1);
                p += dpos + 1;
                if (k == parts) break;
            }
            // Elements left over when the destinations are used up take precedence over a
            // shortened part. "bab" split at 'a' into a single destination leaves r at 1 and
            // expects 26, while "ba" leaves 0 and does not.
            Status want = (r >= 1 && k == parts) ? Status(26) : cut ? Status(27) : StatusOk;
            CHECK(st == want);
            CHECK(num == k);
            for (int32_t q = 0; q < k; ++q) {
                CHECK(lens[size_t(q)] == int32_t(expect[size_t(q)].size()));
                for (size_t i = 0; i < expect[size_t(q)].size(); ++i)
                    CHECK(bufs[size_t(q)]->Get(i) == expect[size_t(q)][i]);
            }
            for (Buffer<T>* b : bufs) delete b;
            break;
        }
        case 3: {  // insertion, copying and in place
            // The upper bound n is included, so appending at the end is tested too.
            int32_t at = fdp.ConsumeIntegralInRange<int32_t>(0, int32_t(n));
            std::vector<T> expect(s.begin(), s.begin() + at);
            expect.insert(expect.end(), t.begin(), t.end());
            expect.insert(expect.end(), s.begin() + at, s.end());
            Buffer<T> dst(n + m, pd.atPage, pd.offset);
            // Holds n + m elements but is filled with only n; the poisoned room behind them is
            // what the insertion grows into. len goes in as n and must come out as n + m.
            Buffer<T> inPlace(n + m, pd.atPage, pd.offset);
            inPlace.Fill(s);
            int32_t len = int32_t(n);
            Status st1, st2;
            if constexpr (sizeof(T) == 1) {
                st1 = kvosInsert_8u(src.p, int32_t(n), ins.p, int32_t(m), dst.p, at);
                st2 = kvosInsert_8u_I(ins.p, int32_t(m), inPlace.p, &len, at);
            } else {
                st1 = kvosInsert_16u(src.p, int32_t(n), ins.p, int32_t(m), dst.p, at);
                st2 = kvosInsert_16u_I(ins.p, int32_t(m), inPlace.p, &len, at);
            }
            CHECK(st1 == StatusOk && st2 == StatusOk && len == int32_t(n + m));
            for (size_t i = 0; i < n + m; ++i) {
                CHECK(dst.Get(i) == expect[i]);
                CHECK(inPlace.Get(i) == expect[i]);
            }
            CHECK(dst.OutsideIntact() && inPlace.OutsideIntact());
            break;
        }
        case 4: {  // removal, copying and in place
            int32_t at = fdp.ConsumeIntegralInRange<int32_t>(0, int32_t(n));
            // Limited to what follows the position, so the removed range always lies inside the
            // string. Removing 2 at position 1 from "abcde" leaves "ade" and a length of 3.
            int32_t cnt = fdp.ConsumeIntegralInRange<int32_t>(0, int32_t(n) - at);
            std::vector<T> expect(s.begin(), s.begin() + at);
            expect.insert(expect.end(), s.begin() + at + cnt, s.end());
            Buffer<T> dst(expect.size(), pd.atPage, pd.offset);
            // Keeps the full source length, and only the elements up to the new length are
            // compared.
            Buffer<T> inPlace(n, pd.atPage, pd.offset);
            inPlace.Fill(s);
            int32_t len = int32_t(n);
            Status st1, st2;
            if constexpr (sizeof(T) == 1) {
                st1 = kvosRemove_8u(src.p, int32_t(n), dst.p, at, cnt);
                st2 = kvosRemove_8u_I(inPlace.p, &len, at, cnt);
            } else {
                st1 = kvosRemove_16u(src.p, int32_t(n), dst.p, at, cnt);
                st2 = kvosRemove_16u_I(inPlace.p, &len, at, cnt);
            }
            CHECK(st1 == StatusOk && st2 == StatusOk && len == int32_t(expect.size()));
            for (size_t i = 0; i < expect.size(); ++i) {
                CHECK(dst.Get(i) == expect[i]);
                CHECK(inPlace.Get(i) == expect[i]);
            }
            CHECK(dst.OutsideIntact() && inPlace.OutsideIntact());
            break;
        }
        default: {  // element replacement, copying and in place
            // Picked from the string, so at least one element matches unless the string is empty.
            // The new value may happen to equal the old one.
            T oldV = s.empty() ? T(0) : s[fdp.ConsumeIntegralInRange<size_t>(0, n - 1)];
            T newV = fdp.ConsumeIntegral<T>();
            Buffer<T> dst(n, pd.atPage, pd.offset);
            Buffer<T> inPlace(n, pd.atPage, pd.offset);
            inPlace.Fill(s);
            Status st1, st2;
            if constexpr (sizeof(T) == 1) {
                st1 = kvosReplaceC_8u(src.p, dst.p, int32_t(n), oldV, newV);
                // Tests in-place use by passing the same pointer twice to the copying export.
                st2 = kvosReplaceC_8u(inPlace.p, inPlace.p, int32_t(n), oldV, newV);
            } else {
                st1 = kvosReplaceC_16u(src.p, dst.p, int32_t(n), oldV, newV);
                st2 = kvosReplaceC_16u(inPlace.p, inPlace.p, int32_t(n), oldV, newV);
            }
            CHECK(st1 == StatusOk && st2 == StatusOk);
            for (size_t i = 0; i < n; ++i) {
                T e = s[i] == oldV ? newV : s[i];
                CHECK(dst.Get(i) == e);
                CHECK(inPlace.Get(i) == e);
            }
            CHECK(dst.OutsideIntact() && inPlace.OutsideIntact());
            break;
        }
    }
}

}  // namespace

// libFuzzer calls this once before the first input. The override has to be lifted before the
// question is asked, so that the stored answer is the processor's own; DrawFeature relies on it
// for the whole run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvoCoreForceFeature(kStringFeature, -1);
    gProcessorHasStrings = ownGetFeature(kStringFeature) != 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    // The provider takes integers from the end of the data, so the last bytes of an input choose
    // the tier and the operation, and earlier bytes shape the later draws.
    FuzzedDataProvider fdp(data, size);
    // Has to run before any export is called, so that the whole input is handled by one tier.
    DrawTier(fdp);
    // Draws 16 and 17 both select the 16-bit editing test. A new case needs a wider range here as
    // well as its own label.
    switch (fdp.ConsumeIntegralInRange<int>(0, 17)) {
        case 0:
            FuzzCompare<uint8_t>(fdp);
            break;
        case 1:
            FuzzCompare<uint16_t>(fdp);
            break;
        case 2:
            FuzzLatinCase<uint8_t>(fdp);
            break;
        case 3:
            FuzzLatinCase<uint16_t>(fdp);
            break;
        case 4:
            FuzzUnicodeCase(fdp);
            break;
        case 5:
            FuzzHash<uint8_t>(fdp);
            break;
        case 6:
            FuzzHash<uint16_t>(fdp);
            break;
        case 7:
            FuzzUtf8To16(fdp);
            break;
        case 8:
            FuzzUtf16To8(fdp);
            break;
        case 9:
            FuzzSetSearch<uint8_t>(fdp);
            break;
        case 10:
            FuzzSetSearch<uint16_t>(fdp);
            break;
        case 11:
            FuzzTrim<uint8_t>(fdp);
            break;
        case 12:
            FuzzTrim<uint16_t>(fdp);
            break;
        case 13:
            FuzzSearch<uint8_t>(fdp);
            break;
        case 14:
            FuzzSearch<uint16_t>(fdp);
            break;
        case 15:
            FuzzEdit<uint8_t>(fdp);
            break;
        default:
            FuzzEdit<uint16_t>(fdp);
            break;
    }
    // Forced answers outlive the call, so they are lifted before returning. The early return above
    // needs no such step because nothing has been forced by then, and a failed check ends the
    // process.
    kvoCoreForceFeature(kStringFeature, -1);
    ResetTier();
    return 0;
}
