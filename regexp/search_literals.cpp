// Literal searches of the search driver (see search_literals.h). The exact searches
// hand over to the byte searches of strings/search; the caseless scans look for the first
// byte in both cases 16 bytes at a time and compare the rest; the prepared scan looks for
// its two anchor bytes, 16 positions per block here and wider in the tier kernels. Tested
// by tests/regexp/find_literals_test.cpp.
#include "regexp/search_literals.h"

#include <immintrin.h>

#include "frame/core_bridge.h"
#include "regexp/literal_lanes.h"
#include "regexp/search_literals_tiers.h"
#include "strings/search/search.h"

namespace {

inline uint8_t UpperAscii(uint8_t b) {
    return (b >= 'a' && b <= 'z') ? uint8_t(b - 0x20) : b;
}

inline bool CaselessEqualAt(const uint8_t* s, const uint8_t* find, int32_t n) {
    for (int32_t k = 0; k < n; ++k)
        if (UpperAscii(s[k]) != UpperAscii(find[k])) return false;
    return true;
}

}  // namespace

int32_t FindByteFwd(const uint8_t* src, int32_t len, uint8_t val) {
    return len > 0 ? FindByte(src, len, val) : -1;
}

int32_t FindByteBack(const uint8_t* src, int32_t len, uint8_t val) {
    return len > 0 ? FindByteRev(src, len, val) : -1;
}

int32_t FindBytesFwd(const uint8_t* src, int32_t len, const uint8_t* find, int32_t findLen) {
    if (findLen > len || findLen <= 0) return -1;
    return FindBytes(src, len, find, findLen);
}

int32_t FindBytesBack(const uint8_t* src, int32_t len, const uint8_t* find, int32_t findLen) {
    if (findLen > len || findLen <= 0) return -1;
    return FindBytesRev(src, len, find, findLen);
}

int32_t FindLiteralCaseless(const uint8_t* src, int32_t len, const uint8_t* find, int32_t findLen) {
    if (findLen > len || findLen <= 0) return -1;
    // Candidates need the first and the last byte in either case; the bytes between are
    // compared only there.
    const uint8_t up = UpperAscii(find[0]);
    const uint8_t low = (up >= 'A' && up <= 'Z') ? uint8_t(up + 0x20) : up;
    const uint8_t upLast = UpperAscii(find[findLen - 1]);
    const uint8_t lowLast = (upLast >= 'A' && upLast <= 'Z') ? uint8_t(upLast + 0x20) : upLast;
    const int32_t lastStart = len - findLen;
    const int32_t tail = findLen - 1;
    int32_t i = 0;
    const __m128i vu = _mm_set1_epi8(char(up));
    const __m128i vl = _mm_set1_epi8(char(low));
    const __m128i vuLast = _mm_set1_epi8(char(upLast));
    const __m128i vlLast = _mm_set1_epi8(char(lowLast));
    while (i + 16 <= lastStart + 1) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + tail));
        __m128i fa = _mm_or_si128(_mm_cmpeq_epi8(a, vu), _mm_cmpeq_epi8(a, vl));
        __m128i fb = _mm_or_si128(_mm_cmpeq_epi8(b, vuLast), _mm_cmpeq_epi8(b, vlLast));
        uint32_t mask = uint32_t(_mm_movemask_epi8(_mm_and_si128(fa, fb)));
        while (mask) {
            int32_t at = i + __builtin_ctz(mask);
            if (CaselessEqualAt(src + at + 1, find + 1, findLen - 1)) return at;
            mask &= mask - 1;
        }
        i += 16;
    }
    for (; i <= lastStart; ++i) {
        if ((src[i] == up || src[i] == low) && CaselessEqualAt(src + i + 1, find + 1, findLen - 1))
            return i;
    }
    return -1;
}

int32_t FindLiteralCaselessRev(const uint8_t* src, int32_t len, const uint8_t* find,
                               int32_t findLen) {
    if (findLen > len || findLen <= 0) return -1;
    // As forwards: the first and last bytes in either case pick the candidates, 16 start
    // positions per block from the end, the highest first.
    const uint8_t up = UpperAscii(find[0]);
    const uint8_t low = (up >= 'A' && up <= 'Z') ? uint8_t(up + 0x20) : up;
    const uint8_t upLast = UpperAscii(find[findLen - 1]);
    const uint8_t lowLast = (upLast >= 'A' && upLast <= 'Z') ? uint8_t(upLast + 0x20) : upLast;
    const int32_t tail = findLen - 1;
    const __m128i vu = _mm_set1_epi8(char(up));
    const __m128i vl = _mm_set1_epi8(char(low));
    const __m128i vuLast = _mm_set1_epi8(char(upLast));
    const __m128i vlLast = _mm_set1_epi8(char(lowLast));
    // Start positions [0, end) are still to be looked at; a block at end - 16 reads up to
    // end - 1 + tail, the subject's last byte at most.
    int32_t end = len - findLen + 1;
    for (; end >= 16; end -= 16) {
        const uint8_t* p = src + end - 16;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + tail));
        const __m128i fa = _mm_or_si128(_mm_cmpeq_epi8(a, vu), _mm_cmpeq_epi8(a, vl));
        const __m128i fb = _mm_or_si128(_mm_cmpeq_epi8(b, vuLast), _mm_cmpeq_epi8(b, vlLast));
        uint32_t mask = uint32_t(_mm_movemask_epi8(_mm_and_si128(fa, fb)));
        while (mask) {
            const int32_t bit = 31 - __builtin_clz(mask);
            if (CaselessEqualAt(p + bit + 1, find + 1, findLen - 1)) return end - 16 + bit;
            mask &= ~(1u << bit);
        }
    }
    for (int32_t i = end - 1; i >= 0; --i) {
        if ((src[i] == up || src[i] == low) && CaselessEqualAt(src + i + 1, find + 1, findLen - 1))
            return i;
    }
    return -1;
}

namespace {

// How often each byte value turns up in text, 0 (never) to 255 (the space): English
// letter order for the lower case, capitals, digits and punctuation well below, UTF-8
// continuation bytes and the Cyrillic lead bytes above them. Only the order matters.
struct ByteRanks {
    uint8_t rank[256];
};

constexpr ByteRanks MakeByteRanks() {
    ByteRanks t{};
    for (int32_t b = 0; b < 256; ++b) {
        uint8_t r = 5;  // control bytes and DEL
        if (b >= 0x21 && b < 0x7F) r = 30;
        if (b >= 0x80 && b < 0xC0) r = 110;
        if (b >= 0xC2 && b < 0xE0) r = 40;
        if (b >= 0xE0 && b < 0xF0) r = 45;
        if (b >= 0xF0 && b < 0xF5) r = 20;
        if (b == 0xC0 || b == 0xC1 || b >= 0xF5) r = 2;
        if (b >= '0' && b <= '9') r = 70;
        t.rank[b] = r;
    }
    const char* const order = "etaoinshrdlcumwfgypbvkjxqz";
    for (int32_t k = 0; k < 26; ++k) {
        const uint8_t lower = uint8_t(250 - 8 * k);
        t.rank[uint8_t(order[k])] = lower;
        t.rank[uint8_t(order[k] - 0x20)] = uint8_t(20 + lower / 3);
    }
    const char* const common = ".,";
    const char* const usual = "'\"-";
    const char* const some = "()/:;!?";
    for (const char* c = common; *c; ++c) t.rank[uint8_t(*c)] = 140;
    for (const char* c = usual; *c; ++c) t.rank[uint8_t(*c)] = 90;
    for (const char* c = some; *c; ++c) t.rank[uint8_t(*c)] = 50;
    t.rank[uint8_t(' ')] = 255;
    t.rank[uint8_t('\n')] = 120;
    t.rank[uint8_t('\t')] = 50;
    t.rank[uint8_t('\r')] = 40;
    t.rank[uint8_t('0')] = t.rank[uint8_t('1')] = 80;
    t.rank[0xD0] = t.rank[0xD1] = 150;
    t.rank[0xE2] = 70;
    return t;
}

constexpr ByteRanks kByteRanks = MakeByteRanks();

inline bool IsLetter(uint8_t b) {
    const uint8_t l = uint8_t(b | 0x20);
    return l >= 'a' && l <= 'z';
}

// How often byte b matches at a position: both cases for a caseless letter.
inline int32_t AnchorRank(uint8_t b, bool caseless) {
    if (caseless && IsLetter(b)) return kByteRanks.rank[b | 0x20] + kByteRanks.rank[b & 0xDF];
    return kByteRanks.rank[b];
}

// The baseline scan: 16-position blocks, or one position at a time below 16 of them.
template <bool kFold>
int32_t FindLiteralScanBase(const LiteralScan* s, const uint8_t* src, int32_t len) {
    const int32_t n = len - s->length + 1;
    if (n >= 16) return ScanAnchorBlocks<Lanes128, kFold>(s, src, len);
    for (int32_t i = 0; i < n; ++i) {
        if ((src[i + s->at1] | s->fold1) != s->want1 || (src[i + s->at2] | s->fold2) != s->want2)
            continue;
        if (LiteralScanAt(s, src + i, len - i)) return i;
    }
    return -1;
}

}  // namespace

void PrepareLiteralScan(LiteralScan* s, const uint8_t* bytes, int32_t length, bool caseless) {
    s->bytes = bytes;
    s->length = length;
    s->caseless = caseless;
    s->head = length < 16 ? length : 16;
    for (int32_t j = 0; j < 16; ++j) {
        const uint8_t b = j < s->head ? bytes[j] : 0;
        const uint8_t f = caseless && IsLetter(b) ? 0x20 : 0;
        s->fold[j] = f;
        s->want[j] = uint8_t(b | f);
    }
    // The rarest byte, then the rarest other byte (farthest from the first on a tie).
    int32_t at1 = 0, best = 1 << 30;
    for (int32_t j = 0; j < length; ++j) {
        const int32_t r = AnchorRank(bytes[j], caseless);
        if (r < best) {
            best = r;
            at1 = j;
        }
    }
    const uint8_t f1 = caseless && IsLetter(bytes[at1]) ? 0x20 : 0;
    int32_t at2 = length - 1 == at1 ? 0 : length - 1;
    best = 1 << 30;
    for (int32_t j = 0; j < length; ++j) {
        if (j == at1 || (bytes[j] | f1) == (bytes[at1] | f1)) continue;
        const int32_t r = AnchorRank(bytes[j], caseless);
        const int32_t d = j > at1 ? j - at1 : at1 - j;
        const int32_t bestD = at2 > at1 ? at2 - at1 : at1 - at2;
        if (r < best || (r == best && d > bestD)) {
            best = r;
            at2 = j;
        }
    }
    s->at1 = at1;
    s->at2 = at2;
    s->fold1 = f1;
    s->want1 = uint8_t(bytes[at1] | f1);
    s->fold2 = caseless && IsLetter(bytes[at2]) ? 0x20 : 0;
    s->want2 = uint8_t(bytes[at2] | s->fold2);
    s->tier = ChooseTier();
}

int32_t FindLiteralScanBaseTier(const LiteralScan* s, const uint8_t* src, int32_t len) {
    if (s->length == 1 && !(s->fold1 | s->fold2)) return FindByte(src, len, s->want[0]);
    return (s->fold1 | s->fold2) ? FindLiteralScanBase<true>(s, src, len)
                                 : FindLiteralScanBase<false>(s, src, len);
}
