// Threaded stress test: every family's exports run from eight threads at once, each
// thread on buffers and objects (patterns, replacers, sets) of its own, and every
// thread's digest of statuses and outputs must equal the digest of the same work done
// on one thread. The tsan preset runs these cases under ThreadSanitizer.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/guarded.h"
#include "kvochw7.h"
#include "regexp/test_objects.h"

namespace {

// The thread index is also the seed of the thread's work, so this is the number of different
// inputs as well. It is below kFamilyCount, so in a run of all families no two threads start at
// the same one.
constexpr int kThreads = 8;
constexpr int kRounds = 20;  // each thread repeats its work, so that calls overlap
// WorkRegExp and WorkSets take a quarter of this, six subjects a call. A value below 4 would
// divide to zero there and leave their digests empty.
constexpr int kCases = 24;   // inputs per family and seed

// FNV-1a over everything a call reports: status, index or lengths, and output bytes.
struct Digest {
    // Running state: every value reported is folded into the same word, so the order of calls
    // counts as much as their results.
    uint64_t h = 0xCBF29CE484222325ull;
    // The xor comes before the multiply, so swapped bytes change the result. The product wraps
    // modulo 2^64. With n of 0 the state stays as it is and p is not read.
    void Bytes(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001B3ull;
    }
    // Widening to 64 bits makes each value eight bytes long, whatever its type at the call, and
    // keeps the sign of error statuses.
    void Int(int64_t v) { Bytes(&v, sizeof v); }
    template <typename T>
    void Vec(const std::vector<T>& v, size_t n) {
        // The length goes in first, so that neighbouring outputs cannot run together: "ab" then
        // "c" differs from "a" then "bc".
        Int(int64_t(n));
        // n counts elements and must not exceed v.size(). Elements past n stay out of the digest.
        Bytes(v.data(), n * sizeof(T));
    }
};

// Byte text: a small alphabet (many matches), letters of both cases, or any byte.
std::vector<uint8_t> Text8(TestRandom& r, int32_t n) {
    // Six characters before the terminator, matching Below(6), so the terminator is not drawn.
    static const char kSmall[] = "abAB \n";
    std::vector<uint8_t> v(size_t(n) + 1);
    // Drawn once per text, so a text keeps to one alphabet. The third kind takes arbitrary bytes
    // and may hold zeros, which is why Terminated exists.
    uint32_t kind = r.Below(3);
    for (int32_t i = 0; i < n; ++i)
        v[size_t(i)] = kind == 0   ? uint8_t(kSmall[r.Below(6)])
                       : kind == 1 ? uint8_t(r.Below(2) ? 'a' + r.Below(26) : 'A' + r.Below(26))
                                   : uint8_t(r.Next());
    return v;  // one spare element, for the zero-terminated forms
}

// Unit text: ASCII, cased letters beyond Latin-1 (Greek, Cyrillic), surrogates, any unit.
std::vector<uint16_t> Text16(TestRandom& r, int32_t n) {
    std::vector<uint16_t> v(size_t(n) + 1);
    uint32_t kind = r.Below(4);
    // Kind 0 gives a to d in either case, kind 1 the units 0x370 to 0x56F, and kind 2 the units
    // 0xD800 to 0xDFFF in random order, so that both pairs and lone surrogates turn up.
    for (int32_t i = 0; i < n; ++i)
        v[size_t(i)] = kind == 0   ? uint16_t('a' + r.Below(4) - (r.Below(2) ? 32 : 0))
                       : kind == 1 ? uint16_t(0x370 + r.Below(0x200))
                       : kind == 2 ? uint16_t(0xD800 + r.Below(0x800))
                                   : uint16_t(r.Next());
    return v;
}

template <typename T>
std::vector<T> Text(TestRandom& r, int32_t n) {
    // The choice has to be made at compile time: the two functions return different vector types,
    // and only one converts to the return type.
    if constexpr (sizeof(T) == 1)
        return Text8(r, n);
    else
        return Text16(r, n);
}

// Zero-terminated copy with no zero inside.
template <typename T>
std::vector<T> Terminated(std::vector<T> v, int32_t n) {
    // v is a copy, so the caller's text keeps its zeros for the calls that take a length. Zeros
    // become 1 in text and needle alike, so a needle cut from the text can still match.
    for (int32_t i = 0; i < n; ++i)
        if (v[size_t(i)] == 0) v[size_t(i)] = T(1);
    // Needs the spare element: v must hold at least n + 1.
    v[size_t(n)] = 0;
    return v;
}

// The exports of one element type, so that each family's work is written once for both.
template <typename T>
struct Exports;
template <>
struct Exports<uint8_t> {
    static constexpr auto compare = kvosCompare_8u;
    static constexpr auto equal = kvosEqual_8u;
    static constexpr auto compareLatin = kvosCompareIgnoreCaseLatin_8u;
    static constexpr auto findC = kvosFindC_8u;
    static constexpr auto findRevC = kvosFindRevC_8u;
    static constexpr auto find = kvosFind_8u;
    static constexpr auto findRev = kvosFindRev_8u;
    static constexpr auto findCZ = kvosFindC_Z_8u;
    static constexpr auto findZ = kvosFind_Z_8u;
    static constexpr auto findAny = kvosFindCAny_8u;
    static constexpr auto findRevAny = kvosFindRevCAny_8u;
    static constexpr auto lowerLatin = kvosLowercaseLatin_8u;
    static constexpr auto upperLatin = kvosUppercaseLatin_8u;
    static constexpr auto lowerLatinInPlace = kvosLowercaseLatin_8u_I;
    static constexpr auto upperLatinInPlace = kvosUppercaseLatin_8u_I;
    static constexpr auto concat = kvosConcat_8u;
    static constexpr auto concatList = kvosConcat_8u_D2L;
    static constexpr auto concatListDelim = kvosConcatC_8u_D2L;
    static constexpr auto split = kvosSplitC_8u_D2L;
    static constexpr auto insert = kvosInsert_8u;
    static constexpr auto insertInPlace = kvosInsert_8u_I;
    static constexpr auto remove = kvosRemove_8u;
    static constexpr auto removeInPlace = kvosRemove_8u_I;
    static constexpr auto replaceC = kvosReplaceC_8u;
    static constexpr auto trimC = kvosTrimC_8u;
    static constexpr auto trimCInPlace = kvosTrimC_8u_I;
    static constexpr auto trimAny = kvosTrimCAny_8u;
    static constexpr auto trimStartAny = kvosTrimStartCAny_8u;
    static constexpr auto trimEndAny = kvosTrimEndCAny_8u;
    static constexpr auto hash = kvosHash_8u32u;
    static constexpr auto hashSJ2 = kvosHashSJ2_8u32u;
    static constexpr auto hashMSCS = kvosHashMSCS_8u32u;
};
// The member names must match those of the byte specialization, since the templates below are
// instantiated for both. Calls made for units alone are named directly under if constexpr.
template <>
struct Exports<uint16_t> {
    static constexpr auto compare = kvosCompare_16u;
    static constexpr auto equal = kvosEqual_16u;
    static constexpr auto compareLatin = kvosCompareIgnoreCaseLatin_16u;
    static constexpr auto findC = kvosFindC_16u;
    static constexpr auto findRevC = kvosFindRevC_16u;
    static constexpr auto find = kvosFind_16u;
    static constexpr auto findRev = kvosFindRev_16u;
    static constexpr auto findCZ = kvosFindC_Z_16u;
    static constexpr auto findZ = kvosFind_Z_16u;
    static constexpr auto findAny = kvosFindCAny_16u;
    static constexpr auto findRevAny = kvosFindRevCAny_16u;
    static constexpr auto lowerLatin = kvosLowercaseLatin_16u;
    static constexpr auto upperLatin = kvosUppercaseLatin_16u;
    static constexpr auto lowerLatinInPlace = kvosLowercaseLatin_16u_I;
    static constexpr auto upperLatinInPlace = kvosUppercaseLatin_16u_I;
    static constexpr auto concat = kvosConcat_16u;
    static constexpr auto concatList = kvosConcat_16u_D2L;
    static constexpr auto concatListDelim = kvosConcatC_16u_D2L;
    static constexpr auto split = kvosSplitC_16u_D2L;
    static constexpr auto insert = kvosInsert_16u;
    static constexpr auto insertInPlace = kvosInsert_16u_I;
    static constexpr auto remove = kvosRemove_16u;
    static constexpr auto removeInPlace = kvosRemove_16u_I;
    static constexpr auto replaceC = kvosReplaceC_16u;
    static constexpr auto trimC = kvosTrimC_16u;
    static constexpr auto trimCInPlace = kvosTrimC_16u_I;
    static constexpr auto trimAny = kvosTrimCAny_16u;
    static constexpr auto trimStartAny = kvosTrimStartCAny_16u;
    static constexpr auto trimEndAny = kvosTrimEndCAny_16u;
    static constexpr auto hash = kvosHash_16u32u;
    static constexpr auto hashSJ2 = kvosHashSJ2_16u32u;
    static constexpr auto hashMSCS = kvosHashMSCS_16u32u;
};

// ---- The families, one work function each: a fixed sequence of calls for one seed ----

void WorkVersion(TestRandom&, Digest& d) {
    // The generator is not used, so the digest is the same for every seed; DigestsDependOnTheInput
    // leaves this family out for that reason.
    for (int k = 0; k < kCases; ++k) {
        const LibVersionRecord* v = kvochGetLibVersion();
        // Packs three numbers into one value: 2, 3 and 4 give 2304.
        d.Int(v->versionMajor * 1000 + v->versionMinor * 100 + v->releaseNumber);
        d.Int(v->buildNumber);
        d.Bytes(v->versionText, strlen(v->versionText));
    }
}

// A family's work for one seed: kCases inputs, each through the byte and the unit forms.
template <void (*Bytes)(TestRandom&, Digest&), void (*Units)(TestRandom&, Digest&)>
void BothForms(TestRandom& r, Digest& d) {
    // Both forms draw from one generator, bytes first. Changing the number of draws in the byte
    // form therefore also changes the inputs of the unit form.
    for (int k = 0; k < kCases; ++k) {
        Bytes(r, d);
        Units(r, d);
    }
}

template <typename T>
void CompareOne(TestRandom& r, Digest& d) {
    using X = Exports<T>;
    int32_t n = int32_t(r.Below(300));
    std::vector<T> a = Text<T>(r, n), b = a;
    if (n > 0) {  // a case flip or a change late in the strings, often
        // Picks one of the last 40 positions, or any position in a shorter string: with n = 299 it
        // is 259 to 298, with n = 10 it is 0 to 9. The Below bound must not be 0, hence the test
        // for n above.
        size_t at = size_t(n) - 1 - r.Below(uint32_t(n) < 40 ? uint32_t(n) : 40);
        // Flipping bit 32 turns 'a' into 'A', which a case-blind compare should treat differently
        // from an exact one; flipping bit 1 turns 'a' into a different character.
        b[at] = T(b[at] ^ (r.Below(2) ? 32 : 1));
    }
    // Has a value from the start, so the digest stays defined even if a call stores nothing.
    int32_t v = 0;
    // The comma operator finishes the call before v is read. As two arguments of one call they
    // would have no fixed order, and v could be read too early.
    d.Int(X::compare(a.data(), b.data(), n, &v)), d.Int(v);
    d.Int(X::equal(a.data(), b.data(), n, &v)), d.Int(v);
    d.Int(X::compareLatin(a.data(), b.data(), n, &v)), d.Int(v);
    if constexpr (sizeof(T) == 2)
        d.Int(kvosCompareIgnoreCase_16u(a.data(), b.data(), n, &v)), d.Int(v);
}

template <typename T>
void SearchOne(TestRandom& r, Digest& d) {
    int32_t n = int32_t(r.Below(400));
    std::vector<T> s = Text<T>(r, n);
    int32_t m = 1 + int32_t(r.Below(6));
    std::vector<T> needle(size_t(m) + 1);
    // With n = 10 and m = 4, from is 0 to 5 and the needle lies inside the text. When the text is
    // no longer than the needle, from is 0 and the needle may run past the end.
    int32_t from = n > m ? int32_t(r.Below(uint32_t(n - m))) : 0;
    // Copies a text element seven times out of eight and puts 'a' otherwise, so that there are
    // full matches as well as near misses. Positions past the end of the text also get 'a', and
    // the bounds test comes first so that s is not read there.
    for (int32_t i = 0; i < m; ++i)
        needle[size_t(i)] = from + i < n && r.Below(8) ? s[size_t(from + i)] : T('a');
    T c = needle[0];
    int32_t at = 0;
    std::vector<T> z = Terminated(s, n), zn = Terminated(needle, m);
    using X = Exports<T>;
    d.Int(X::findC(s.data(), n, c, &at)), d.Int(at);
    d.Int(X::findRevC(s.data(), n, c, &at)), d.Int(at);
    d.Int(X::find(s.data(), n, needle.data(), m, &at)), d.Int(at);
    d.Int(X::findRev(s.data(), n, needle.data(), m, &at)), d.Int(at);
    // Searches for zn[0], not c: c may be zero, which Terminated has replaced in the text by 1.
    d.Int(X::findCZ(z.data(), zn[0], &at)), d.Int(at);
    d.Int(X::findZ(z.data(), zn.data(), &at)), d.Int(at);
}

template <typename T>
void CharsetOne(TestRandom& r, Digest& d) {
    // Set lengths on both sides of what the string instructions take, up to sets with
    // many units.
    int32_t n = int32_t(r.Below(300)), setLen = 1 + int32_t(r.Below(48));
    // Text and set choose their alphabets independently, so some pairs share many elements and
    // others few or none.
    std::vector<T> s = Text<T>(r, n), set = Text<T>(r, setLen);
    int32_t at = 0;
    d.Int(Exports<T>::findAny(s.data(), n, set.data(), setLen, &at)), d.Int(at);
    d.Int(Exports<T>::findRevAny(s.data(), n, set.data(), setLen, &at)), d.Int(at);
}

template <typename T>
void CaseOne(TestRandom& r, Digest& d) {
    using Copy = Status (*)(const T*, T*, int32_t);
    using InPlace = Status (*)(T*, int32_t);
    // The copying and the in-place form of one mapping, run on the same input.
    struct Pair {
        Copy copy;
        InPlace inPlace;
    };
    std::vector<Pair> pairs = {{Exports<T>::lowerLatin, Exports<T>::lowerLatinInPlace},
                               {Exports<T>::upperLatin, Exports<T>::upperLatinInPlace}};
    // These two mappings are exercised for units alone; the Latin ones above run for both element
    // types.
    if constexpr (sizeof(T) == 2) {
        pairs.push_back({kvosLowercase_16u, kvosLowercase_16u_I});
        pairs.push_back({kvosUppercase_16u, kvosUppercase_16u_I});
    }
    int32_t n = int32_t(r.Below(300));
    std::vector<T> s = Text<T>(r, n);
    for (const Pair& p : pairs) {
        // Made afresh for each pair, because the in-place call overwrites its input and the next
        // mapping must start from s again.
        std::vector<T> out(s.size()), in = s;
        d.Int(p.copy(s.data(), out.data(), n));
        d.Vec(out, size_t(n));
        d.Int(p.inPlace(in.data(), n));
        d.Vec(in, size_t(n));
    }
}

template <typename T>
void EditOne(TestRandom& r, Digest& d) {
    // 'b' belongs to the small alphabets of both text functions, so that split finds delimiters
    // often.
    const T delim = T('b');
    int32_t n1 = int32_t(r.Below(120)), n2 = int32_t(r.Below(120));
    std::vector<T> a = Text<T>(r, n1), b = Text<T>(r, n2);
    // The largest result is five pieces of up to n1 elements with delimiters, at most 5 * n1 + 5,
    // and this holds it even when both lengths are 0. The whole buffer is digested after each
    // call, so a stray write inside it shows; it is not cleared between calls.
    std::vector<T> out(size_t(n1 + n2) * 6 + 16, T(0));  // room for five pieces of a
    // A list of up to five pieces of a.
    int32_t pieces = 1 + int32_t(r.Below(5));
    std::vector<const T*> srcs;
    std::vector<int32_t> lens;
    for (int32_t i = 0; i < pieces; ++i) {
        // The start is 0 to n1 - 1 and the length 0 to n1 - at, so a piece may be empty but stays
        // inside a. With n1 = 10 and at = 7 the length is 0 to 3.
        int32_t at = n1 ? int32_t(r.Below(uint32_t(n1))) : 0;
        srcs.push_back(a.data() + at);
        lens.push_back(n1 ? int32_t(r.Below(uint32_t(n1 - at + 1))) : 0);
    }
    // Split destinations: a few parts of random capacity.
    int32_t parts = 1 + int32_t(r.Below(6));
    // The outer vector has its full size from the start and each part gets its size before data()
    // is taken, so the pointers in dsts stay valid.
    std::vector<std::vector<T>> partBufs(static_cast<size_t>(parts));
    std::vector<T*> dsts;
    std::vector<int32_t> caps;
    for (auto& p : partBufs) {
        p.assign(1 + r.Below(40), T(0));
        dsts.push_back(p.data());
        caps.push_back(int32_t(p.size()));
    }
    // pos may equal n1, which inserts at the very end or removes nothing; count is limited to what
    // follows pos. numParts goes into split as the number of destinations.
    int32_t numParts = parts, pos = n1 ? int32_t(r.Below(uint32_t(n1 + 1))) : 0;
    int32_t count = n1 - pos ? int32_t(r.Below(uint32_t(n1 - pos + 1))) : 0;
    std::vector<T> buf = a;
    // Grown to hold b as well, since insertInPlace writes its result here; bufLen keeps the length
    // in use, still n1 at this point.
    buf.resize(size_t(n1 + n2) + 1);
    int32_t bufLen = n1;
    using X = Exports<T>;
    d.Int(X::concat(a.data(), n1, b.data(), n2, out.data())), d.Vec(out, out.size());
    d.Int(X::concatList(srcs.data(), lens.data(), pieces, out.data())), d.Vec(out, out.size());
    d.Int(X::concatListDelim(srcs.data(), lens.data(), pieces, delim, out.data()));
    d.Vec(out, out.size());
    // The status is digested here. The values split works on through numParts, caps and the parts
    // are digested at the end of the function.
    d.Int(X::split(a.data(), n1, delim, dsts.data(), caps.data(), &numParts));
    d.Int(X::insert(a.data(), n1, b.data(), n2, out.data(), pos)), d.Vec(out, out.size());
    d.Int(X::insertInPlace(b.data(), n2, buf.data(), &bufLen, pos)), d.Vec(buf, size_t(bufLen));
    d.Int(X::remove(a.data(), n1, out.data(), pos, count)), d.Vec(out, out.size());
    // Works on the result of the insertion above, so the order of these two calls matters. pos +
    // count is at most n1, so the range is still inside the longer string.
    d.Int(X::removeInPlace(buf.data(), &bufLen, pos, count)), d.Vec(buf, size_t(bufLen));
    d.Int(X::replaceC(a.data(), out.data(), n1, T('a'), T('z'))), d.Vec(out, out.size());
    d.Int(numParts);
    for (int32_t i = 0; i < parts; ++i) d.Vec(partBufs[size_t(i)], size_t(caps[size_t(i)]));
}

template <typename T>
void TrimOne(TestRandom& r, Digest& d) {
    using X = Exports<T>;
    int32_t n = int32_t(r.Below(300)), setLen = 1 + int32_t(r.Below(20));
    std::vector<T> s = Text<T>(r, n), set = Text<T>(r, setLen);
    // Runs of set members at both ends, so that the trims have work.
    for (int32_t i = 0; i < n && i < 40; ++i) {
        // Three positions in four become set members, so runs differ in length and some break off
        // early. In texts shorter than 80 the front and back ranges overlap, and some texts may be
        // trimmed away entirely.
        if (r.Below(4)) s[size_t(i)] = set[r.Below(uint32_t(setLen))];
        if (r.Below(4)) s[size_t(n - 1 - i)] = set[r.Below(uint32_t(setLen))];
    }
    std::vector<T> out(s.size()), in = s;
    // A length of 0 keeps the digest from reading a result if the first call stores none.
    int32_t outLen = 0, inLen = n;
    // The three exports share one signature and write to the same buffer, so only the outLen
    // elements of the latest result are digested.
    for (auto f : {X::trimAny, X::trimStartAny, X::trimEndAny}) {
        d.Int(f(s.data(), n, set.data(), setLen, out.data(), &outLen));
        d.Vec(out, size_t(outLen));
    }
    d.Int(X::trimC(s.data(), n, set[0], out.data(), &outLen)), d.Vec(out, size_t(outLen));
    d.Int(X::trimCInPlace(in.data(), &inLen, set[0])), d.Vec(in, size_t(inLen));
}

template <typename T>
void HashOne(TestRandom& r, Digest& d) {
    int32_t n = int32_t(r.Below(300));
    std::vector<T> s = Text<T>(r, n);
    uint32_t h = 0;
    for (auto f : {Exports<T>::hash, Exports<T>::hashSJ2, Exports<T>::hashMSCS})
        d.Int(f(s.data(), n, &h)), d.Int(h);
}

// UTF-8 text from whole and cut sequences of one to four bytes.
std::vector<uint8_t> Utf8Text(TestRandom& r, int32_t n) {
    // After whole sequences of one to four bytes come a three-byte sequence without its last byte,
    // the byte 0xFF, which UTF-8 does not use, and 0xC0 0xAF, an overlong form. There are nine
    // entries, matching Below(9).
    static const char* const kPieces[] = {"a",        "z ",           "\xC3\xA9",
                                          "\xD0\x96", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                          "\xE2\x82", "\xFF",         "\xC0\xAF"};
    std::vector<uint8_t> v;
    while (int32_t(v.size()) < n) {
        const char* p = kPieces[r.Below(9)];
        v.insert(v.end(), p, p + strlen(p));
    }
    // The last piece may overshoot n and is cut, so a text can also end inside a sequence.
    v.resize(size_t(n));
    return v;
}

// Converts in pieces through a destination of `room` units, as a streaming caller
// does, and digests every call's status and lengths and the whole output.
template <typename From, typename To, typename Convert>
void ConvertInPieces(const std::vector<From>& src, uint32_t room, int32_t bigEndian,
                     Convert convert, Digest& d) {
    std::vector<To> out, dst(room);
    uint32_t done = 0;
    while (done < src.size()) {
        // Both lengths go in as what is available and come back as what was consumed and written;
        // done and the insert below rely on that.
        uint32_t srcLen = uint32_t(src.size()) - done, dstLen = room;
        Status st = convert(src.data() + done, &srcLen, dst.data(), &dstLen, bigEndian);
        // Digested before the exit test, so the call that ends the loop counts too.
        d.Int(st), d.Int(srcLen), d.Int(dstLen);
        // Without the second condition a call that neither reads nor writes would repeat forever.
        // Positive statuses go on with the next piece.
        if (st < 0 || (srcLen == 0 && dstLen == 0)) break;
        out.insert(out.end(), dst.begin(), dst.begin() + dstLen);
        done += srcLen;
    }
    d.Vec(out, out.size());
}

void WorkUtf(TestRandom& r, Digest& d) {
    for (int k = 0; k < kCases; ++k) {
        int32_t n = int32_t(r.Below(400));
        std::vector<uint8_t> s8 = Utf8Text(r, n);
        std::vector<uint16_t> s16 = Text16(r, n);
        // Drops the spare element: ConvertInPieces takes the length from the vector's size and
        // would convert the extra zero.
        s16.resize(size_t(n));
        // Half the time there is room for the whole result at once, as a unit needs at most three
        // bytes of UTF-8 and a byte gives at most one unit. Otherwise the room is 3 to 42, which
        // forces several calls on longer texts; 3 bytes cannot hold a four-byte sequence.
        uint32_t room = r.Below(2) ? 4 * uint32_t(n) + 8 : 3 + r.Below(40);
        int32_t big = int32_t(r.Below(2));
        ConvertInPieces<uint8_t, uint16_t>(s8, room, big, kvosConvertUTF_8u16u, d);
        ConvertInPieces<uint16_t, uint8_t>(s16, room, big, kvosConvertUTF_16u8u, d);
    }
}

// ---- Regular expressions: compile, find, replace and sets, all on the thread's objects ----

struct PatternCase {
    const char* pattern;
    const char* options;
    const char* replacement;
};
// WorkSets relies on there being exactly ten entries: it picks with Below(10) and takes entries 7
// to 9 by index. Change those places along with the table.
const PatternCase kPatterns[] = {
    {"a+b", "", "<$&>"},
    {"(a|b)*c", "g", "[$1]"},
    {"(\\w+)@(\\w+)", "g", "$2 at $1"},
    {"^a.*$", "m", ""},
    {"[[:alpha:]]+", "gi", "$&$&"},
    {"(?=ab)a|b(?!a)", "g", "-"},
    {"(a)(b)?\\1", "gs", "\\$2"},
    {"\\p{L}\\X", "g", "x"},
    {"(?>a+)b|\\d{2,3}", "gx", "($&)"},
    {"(?<=a)b+", "", "$&"},
};

// Subject over a few letters, digits, '@', spaces, newlines and a UTF-8 letter.
std::vector<uint8_t> Subject(TestRandom& r, int32_t n) {
    static const char* const kPieces[] = {"a", "b", "c",  "ab",       "1", "23",
                                          "@", " ", "\n", "\xC3\xA9", "A", "bc"};
    std::vector<uint8_t> v;
    while (int32_t(v.size()) < n) {
        const char* p = kPieces[r.Below(12)];
        v.insert(v.end(), p, p + strlen(p));
    }
    // May cut the two-byte letter in half, leaving a lone lead byte at the end of the subject.
    v.resize(size_t(n));
    return v;
}

void DigestRecords(const std::vector<uint8_t>& s, const RegExpMatch* m, int32_t count, Digest& d) {
    d.Int(count);
    for (int32_t i = 0; i < count; ++i) {
        // Offsets, not addresses: the subject lies elsewhere in memory in each thread, so raw
        // pointers would make equal results differ. A null start becomes -1, which no match inside
        // the subject can give.
        d.Int(m[i].start ? m[i].start - s.data() : -1);
        d.Int(m[i].length);
    }
}

// Replaces through a small destination, continuing where each call stopped.
void ReplaceInPieces(const std::vector<uint8_t>& s, RegExpPattern* p, RegExpReplacer* rep,
                     int32_t room, Digest& d) {
    std::vector<uint8_t> out, dst(static_cast<size_t>(room));
    RegExpMatch m[16];
    int32_t done = 0;
    while (done < int32_t(s.size())) {
        // The three counts are reset before every call because the call changes them: remaining
        // input, room in dst and records in m.
        int32_t srcLen = int32_t(s.size()) - done, dstLen = room, count = 16;
        Status st =
            kvosRegExpReplace_8u(s.data() + done, &srcLen, dst.data(), &dstLen, m, &count, p, rep);
        d.Int(st), d.Int(srcLen), d.Int(dstLen), d.Int(count);
        // Stops on an error or when no input was consumed, since done would not move and the same
        // call would repeat.
        if (st < 0 || srcLen <= 0) break;
        out.insert(out.end(), dst.begin(), dst.begin() + dstLen);
        done += srcLen;
    }
    d.Vec(out, out.size());
}

void WorkRegExp(TestRandom& r, Digest& d) {
    for (int k = 0; k < kCases / 4; ++k) {
        std::vector<uint8_t> s = Subject(r, 1 + int32_t(r.Below(300)));
        const int32_t n = int32_t(s.size());
        for (const PatternCase& c : kPatterns) {
            TestPattern p(c.pattern, c.options);
            d.Int(p.status);
            // The failing status is already in the digest, so a pattern refused in one thread and
            // accepted in another still shows.
            if (p.status != StatusOk) continue;
            d.Int(kvosRegExpSetFormat(int32_t(r.Below(2)), p.obj()));
            // One pattern in four gets a limit of 0 to 49, so that some searches may stop early.
            // It stays in force for the replacement below, which uses the same pattern object.
            if (r.Below(4) == 0) d.Int(kvosRegExpSetMatchLimit(int32_t(r.Below(50)), p.obj()));
            RegExpMatch m[24];
            // Between 1 and 24, the size of m: a small count tests running out of records, and a
            // larger one would let the call write past the array.
            int32_t count = 1 + int32_t(r.Below(24));
            d.Int(kvosRegExpFind_8u(s.data(), n, p.obj(), m, &count));
            DigestRecords(s, m, count, d);
            TestReplacer rep(c.replacement);
            d.Int(rep.status);
            if (rep.status == StatusOk)
                ReplaceInPieces(s, p.obj(), rep.obj(), 4 + int32_t(r.Below(60)), d);
        }
        // The allocating forms, and a pattern that does not compile.
        RegExpPattern* q = nullptr;
        int32_t err = 0;
        d.Int(kvosRegExpInitAlloc("(b+)(c)?", "g", &q, &err));
        RegExpMatch m[12];
        int32_t count = 12;
        d.Int(kvosRegExpFind_8u(s.data(), n, q, m, &count));
        DigestRecords(s, m, count, d);
        kvosRegExpFree(q);
        RegExpPattern* bad = nullptr;
        d.Int(kvosRegExpInitAlloc("a(b", "", &bad, &err)), d.Int(err);
        // Digests whether the pointer is null and not its value, as heap addresses vary between
        // threads and runs.
        d.Int(bad == nullptr);
    }
}

void SetFindAll(const std::vector<uint8_t>& s, RegExpSet* set, int32_t capacity, Digest& d) {
    std::vector<RegExpSetResult> results(static_cast<size_t>(capacity));
    std::vector<RegExpMatch> matches(size_t(capacity) * 8);
    for (int32_t i = 0; i < capacity; ++i) {
        // Every result gets its own eight records: result 2 owns matches 16 to 23. The -7 marks
        // give fields that the call leaves alone a fixed value, so the digest does not depend on
        // leftover memory.
        results[size_t(i)] = RegExpSetResult{-7, -7, 8, -7, matches.data() + i * 8};
    }
    d.Int(kvosRegExpMultiFind_8u(s.data(), int32_t(s.size()), results.data(), set));
    for (const RegExpSetResult& res : results) {
        d.Int(res.valid), d.Int(res.id), d.Int(res.status);
        // Records are read only for a valid result with no error; for others their content may be
        // unset.
        if (res.valid == 1 && res.status >= 0) DigestRecords(s, res.matches, res.numMatches, d);
    }
}

void WorkSets(TestRandom& r, Digest& d) {
    const int32_t capacity = 5;
    for (int k = 0; k < kCases / 4; ++k) {
        std::vector<uint8_t> s = Subject(r, 1 + int32_t(r.Below(300)));
        // Deleted at the end of the round, after the last search of both sets, so the objects
        // handed to the sets outlive their use.
        std::vector<TestPattern*> patterns;
        for (const PatternCase& c : kPatterns)
            patterns.push_back(new TestPattern(c.pattern, c.options));
        int32_t size = 0;
        d.Int(kvosRegExpMultiGetSize(uint32_t(capacity), &size));
        // Rounds the byte size up to whole 64-bit words, which also aligns the block for them: 20
        // bytes give 27 / 8 = 3 words. The set lives in this vector and needs no free call.
        std::vector<uint64_t> block((size_t(size) + 7) / 8);
        RegExpSet* set = reinterpret_cast<RegExpSet*>(block.data());
        d.Int(kvosRegExpMultiInit(set, uint32_t(capacity)));
        // Ids run from 1 to 6 for a capacity of 5, so the last call asks for one pattern too many.
        // The same pattern may be drawn for several ids.
        for (int32_t id = 1; id <= capacity + 1; ++id)
            d.Int(kvosRegExpMultiAdd(patterns[r.Below(10)]->obj(), id, set));
        SetFindAll(s, set, capacity, d);
        // The id is 1 to 6 here and in the delete below, so it can be the one added beyond the
        // capacity. The second search then shows the effect of both changes.
        d.Int(kvosRegExpMultiModify(patterns[r.Below(10)]->obj(), 1 + int32_t(r.Below(6)), set));
        d.Int(kvosRegExpMultiDelete(1 + int32_t(r.Below(6)), set));
        SetFindAll(s, set, capacity, d);
        // The allocating form, holding the patterns the first set does not use.
        RegExpSet* owned = nullptr;
        d.Int(kvosRegExpMultiInitAlloc(&owned, 3));
        // All three share the id 9, so the two deletes that follow meet a repeated id, and their
        // statuses and the search record how it is handled.
        for (int32_t i = 0; i < 3; ++i)
            d.Int(kvosRegExpMultiAdd(patterns[size_t(7 + i)]->obj(), 9, owned));
        d.Int(kvosRegExpMultiDelete(9, owned));
        d.Int(kvosRegExpMultiDelete(9, owned));
        SetFindAll(s, owned, 3, d);
        kvosRegExpMultiFree(owned);
        for (TestPattern* p : patterns) delete p;
    }
}

struct Family {
    // Also becomes the test name suffix, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    void (*work)(TestRandom&, Digest&);
};
// The position of an entry goes into its seed in RunWork and into the order of Schedule, so moving
// entries changes the inputs they get.
const Family kFamilies[] = {
    {"Version", WorkVersion},
    {"Compare", BothForms<CompareOne<uint8_t>, CompareOne<uint16_t>>},
    {"Search", BothForms<SearchOne<uint8_t>, SearchOne<uint16_t>>},
    {"Charset", BothForms<CharsetOne<uint8_t>, CharsetOne<uint16_t>>},
    {"Case", BothForms<CaseOne<uint8_t>, CaseOne<uint16_t>>},
    {"Edit", BothForms<EditOne<uint8_t>, EditOne<uint16_t>>},
    {"Trim", BothForms<TrimOne<uint8_t>, TrimOne<uint16_t>>},
    {"Hash", BothForms<HashOne<uint8_t>, HashOne<uint16_t>>},
    {"Utf", WorkUtf},
    {"RegExp", WorkRegExp},
    {"Sets", WorkSets},
};
constexpr int kFamilyCount = int(sizeof kFamilies / sizeof kFamilies[0]);

uint64_t RunWork(int family, int seed) {
    // Built from the pair alone, so the same family and seed repeat the same inputs in whatever
    // thread or round they run; the whole comparison rests on this. The unsigned arithmetic wraps.
    TestRandom r(0x5EEDull * 977 + uint64_t(seed) * 0x9E3779B97F4A7C15ull + uint64_t(family));
    Digest d;
    kFamilies[family].work(r, d);
    return d.h;
}

// The families each thread runs: one family, or all of them, starting at a different
// one in every thread so that different families overlap.
std::vector<int> Schedule(int family, int thread) {
    std::vector<int> order;
    // A negative number stands for all families.
    if (family >= 0) return {family};
    // Thread 3 runs 3 to 10 and then 0 to 2. Each family comes up once, and the position in this
    // list is the slot used for the digests.
    for (int i = 0; i < kFamilyCount; ++i) order.push_back((i + thread) % kFamilyCount);
    return order;
}

// digests[thread][round][slot] from kThreads threads started together; the reference
// is the same schedule run thread after thread on one other thread (whose stack has the
// same size as the workers').
void CheckAgainstOneThread(int family) {
    // One digest per slot and no round index, since each round repeats the same work and must give
    // the same value.
    std::vector<std::vector<uint64_t>> want(kThreads);
    std::thread single([&] {
        for (int t = 0; t < kThreads; ++t)
            for (int f : Schedule(family, t)) want[size_t(t)].push_back(RunWork(f, t));
    });
    // The reference is complete before the first worker starts, so its calls do not overlap with
    // theirs.
    single.join();

    // Sized before the threads start. Each worker appends to got[t] of its own, so no lock is
    // needed, and the joins below make the results visible to the reader.
    std::vector<std::vector<std::vector<uint64_t>>> got(kThreads);
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the worker runs.
        workers.emplace_back([&, t] {
            // Each worker counts itself in and then spins until the counter, from 8, reaches 0, so
            // that none begins while others are still being created.
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                std::vector<uint64_t> digests;
                for (int f : Schedule(family, t)) digests.push_back(RunWork(f, t));
                got[size_t(t)].push_back(digests);
            }
        });
    }
    for (std::thread& w : workers) w.join();
    for (int t = 0; t < kThreads; ++t) {
        // Rebuilt to translate a slot back to its family for the failure message.
        std::vector<int> order = Schedule(family, t);
        for (int round = 0; round < kRounds; ++round)
            for (size_t i = 0; i < order.size(); ++i)
                EXPECT_EQ(got[size_t(t)][size_t(round)][i], want[size_t(t)][i])
                    << kFamilies[order[i]].name << ", thread " << t << ", round " << round;
    }
}

class OneFamily : public testing::TestWithParam<int> {};

TEST_P(OneFamily, EightThreadsGiveTheOneThreadResults) {
    CheckAgainstOneThread(GetParam());
}

// Range leaves out its end, so the parameters are the valid indices of kFamilies, and each family
// becomes a test with its own name.
INSTANTIATE_TEST_SUITE_P(Stress, OneFamily, testing::Range(0, kFamilyCount),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(kFamilies[info.param].name);
                         });

// Every family at once, with the core layer's string-instruction answer as the
// processor gives it and forced off (the set searches and trims ask on every call).
TEST(AllFamilies, EightThreadsGiveTheOneThreadResults) {
    CheckAgainstOneThread(-1);
}

TEST(AllFamilies, EightThreadsGiveTheOneThreadResultsWithoutStringInstructions) {
    // Lives until the end of the test, and the check joins its threads before returning, so the
    // reference and the workers both run with the setting off.
    ScopedFeature off(false);
    CheckAgainstOneThread(-1);
}

// The digests must see the work: different seeds give different digests in every
// family that reads its input (a digest of nothing would pass the comparisons above).
TEST(AllFamilies, DigestsDependOnTheInput) {
    for (int f = 0; f < kFamilyCount; ++f) {
        // Its digest cannot differ between seeds, as WorkVersion draws nothing.
        if (kFamilies[f].work == WorkVersion) continue;
        EXPECT_NE(RunWork(f, 0), RunWork(f, 1)) << kFamilies[f].name;
    }
}

}  // namespace
