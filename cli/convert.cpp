// kvo convert: streaming conversion between UTF-8, UTF-16LE and UTF-16BE through the
// library's incremental converters, with a count of the input the malformed-input
// fallback converted on its own. External interfaces: RunConvert, Utf8ToUnits and
// UnitsToUtf8 (also used by kvo case); tested by tests/cli/cli_test.cpp.
#include <string.h>

#include <algorithm>

#include "tool.h"

namespace kvo {
namespace {

const char kSub[] = "convert";

// Bytes of `s` that the UTF-8 decoder takes through its fallback (each becomes the unit
// of its own value): lead bytes of malformed or overlong sequences, stray continuation
// bytes, FE and FF. Sequences follow the six-byte forms; `s` ends on a character
// boundary of the decoder (it is what one conversion call consumed).
uint64_t CountFallbackBytes(const uint8_t* s, size_t len) {
    static const uint32_t kLeast[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    uint64_t count = 0;
    for (size_t i = 0; i < len;) {
        uint8_t b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int n = 0;
        while (n < 7 && (b << n & 0x80)) ++n;
        bool ok = n >= 2 && n <= 6 && len - i >= (size_t)n;
        uint32_t value = ok ? b & (0x7F >> n) : 0;
        for (int k = 1; ok && k < n; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) ok = false;
            value = value << 6 | (s[i + k] & 0x3F);
        }
        if (ok && value < kLeast[n]) ok = false;  // overlong
        if (ok) {
            i += (size_t)n;
        } else {
            ++count;
            ++i;
        }
    }
    return count;
}

inline uint16_t Swap(uint16_t u) {
    return (uint16_t)(u << 8 | u >> 8);
}

enum Encoding { Utf8, Utf16Le, Utf16Be };

bool ParseEncoding(const char* name, Encoding* e) {
    std::string n;
    for (const char* p = name; *p; ++p)
        if (*p != '-' && *p != '_') n += (char)tolower((unsigned char)*p);
    if (n == "utf8")
        *e = Utf8;
    else if (n == "utf16le" || n == "utf16")
        *e = Utf16Le;
    else if (n == "utf16be")
        *e = Utf16Be;
    else
        return false;
    return true;
}

// One input in the given direction; false after a reported error.
bool ConvertOne(const std::string& path, const std::string& name, Encoding from, Encoding to,
                Sink* out) {
    LineReader reader;
    std::string problem;
    if (!reader.Open(path, &problem)) {
        Error(kSub, "%s: %s", name.c_str(), problem.c_str());
        return false;
    }
    reader.SetLineWindows(false);
    uint64_t fallback = 0;
    std::vector<uint16_t> units;
    std::string bytes;
    uint8_t* data;
    size_t len;
    bool ok = true;
    while (reader.Next(&data, &len, &problem)) {
        const bool atEnd = reader.AtEnd();
        if (from == Utf8) {
            size_t used = 0;
            Utf8ToUnits(data, len, atEnd, to == Utf16Be, &units, &used, &fallback);
            reader.Unread(len - used);
            out->Put(units.data(), units.size() * 2);
            continue;
        }
        // UTF-16 input: whole units only; a high surrogate at the end of the window
        // waits for the unit after it.
        size_t count = len / 2;
        if (count > 0 && !atEnd) {
            uint16_t last;
            memcpy(&last, data + 2 * (count - 1), 2);
            if (from == Utf16Be) last = Swap(last);
            if (last >= 0xD800 && last <= 0xDBFF) --count;
        }
        if (atEnd && (len & 1)) {
            Error(kSub,
                  "%s: the input ends in the middle of a UTF-16 unit; its last byte "
                  "is not converted",
                  name.c_str());
            ok = false;
        }
        reader.Unread(len - 2 * count);
        if (count == 0) {
            if (atEnd) break;
            continue;
        }
        units.resize(count);
        memcpy(units.data(), data, 2 * count);
        for (size_t i = 0; i < count; ++i) {
            uint16_t u = from == Utf16Be ? Swap(units[i]) : units[i];
            bool high = u >= 0xD800 && u <= 0xDBFF, low = u >= 0xDC00 && u <= 0xDFFF;
            if (high && i + 1 < count) {
                uint16_t v = from == Utf16Be ? Swap(units[i + 1]) : units[i + 1];
                if (v >= 0xDC00 && v <= 0xDFFF) {
                    ++i;
                    continue;
                }
            }
            if (high || low) fallback += 2;
        }
        if (to == Utf8) {
            bytes.clear();
            UnitsToUtf8(units.data(), count, from == Utf16Be, &bytes);
            out->Put(bytes);
        } else {
            for (uint16_t& u : units) u = Swap(u);
            out->Put(units.data(), 2 * count);
        }
        if (atEnd) break;
    }
    if (!problem.empty()) {
        Error(kSub, "%s: %s", name.c_str(), problem.c_str());
        return false;
    }
    if (fallback > 0) {
        if (from == Utf8)
            Error(kSub, "%s: %llu bytes were not valid UTF-8 and became one unit each",
                  name.c_str(), (unsigned long long)fallback);
        else
            Error(kSub, "%s: %llu bytes were unpaired surrogates, encoded on their own",
                  name.c_str(), (unsigned long long)fallback);
    }
    return ok;
}

const char kHelp[] =
    "usage: kvo convert [-f FROM] [-t TO] [FILE...]\n"
    "Converts each FILE (standard input for '-' or none) between encodings and writes\n"
    "the result to standard output.\n"
    "  -f FROM   utf8 (default), utf16le or utf16be\n"
    "  -t TO     utf16le (default when FROM is utf8), utf16be or utf8 (default otherwise)\n"
    "Malformed input is never refused: a byte that does not start a valid UTF-8 sequence\n"
    "becomes the unit of its own value (U+0080 to U+00FF), an unpaired surrogate is\n"
    "encoded on its own; standard error then says how many input bytes that took.\n"
    "Exit status: 0 done, 2 an input could not be read or ended inside a UTF-16 unit.\n";

}  // namespace

void Utf8ToUnits(const uint8_t* src, size_t len, bool atEnd, bool bigEndian,
                 std::vector<uint16_t>* units, size_t* consumed, uint64_t* fallbackBytes) {
    // Each byte gives at most one unit (four bytes give two).
    units->resize(len + 8);
    size_t done = 0, written = 0;
    while (done < len) {
        uint32_t srcLen = (uint32_t)std::min(len - done, kMaxCall);
        uint32_t dstLen = (uint32_t)(units->size() - written);
        kvosConvertUTF_8u16u(src + done, &srcLen, units->data() + written, &dstLen,
                             bigEndian ? 1 : 0);
        *fallbackBytes += CountFallbackBytes(src + done, srcLen);
        done += srcLen;
        written += dstLen;
        if (srcLen == 0) break;  // a sequence cut off by the end of the window
    }
    if (done < len && atEnd) {
        // The input ends inside a sequence: each of its bytes stands for itself.
        for (; done < len; ++done, ++*fallbackBytes)
            (*units)[written++] = bigEndian ? (uint16_t)(src[done] << 8) : src[done];
    }
    units->resize(written);
    *consumed = done;
}

void UnitsToUtf8(const uint16_t* src, size_t count, bool bigEndian, std::string* out) {
    size_t base = out->size();
    out->resize(base + 3 * count + 8);
    size_t done = 0, written = 0;
    while (done < count) {
        uint32_t srcLen = (uint32_t)std::min(count - done, kMaxCall);
        uint32_t dstLen = (uint32_t)std::min(out->size() - base - written, kMaxCall);
        kvosConvertUTF_16u8u(src + done, &srcLen, (uint8_t*)&(*out)[base + written], &dstLen,
                             bigEndian ? 1 : 0);
        done += srcLen;
        written += dstLen;
        if (srcLen == 0) break;
    }
    out->resize(base + written);
}

int RunConvert(int argc, char** argv) {
    static const LongOpt longs[] = {{"from", 1, 'f'}, {"to", 1, 't'}, {nullptr, 0, 0}};
    Options opts(kSub, argc, argv, "f:t:", longs, kHelp, false);
    Encoding from = Utf8, to = Utf16Le;
    bool toGiven = false;
    for (int key; (key = opts.Next()) != -1;) {
        switch (key) {
            case 'f':
            case 't': {
                Encoding e;
                if (!ParseEncoding(opts.Arg(), &e)) {
                    Error(kSub, "unknown encoding '%s' (utf8, utf16le or utf16be)", opts.Arg());
                    return ExitError;
                }
                if (key == 'f')
                    from = e;
                else
                    to = e, toGiven = true;
                break;
            }
            case kHelpKey:
                return ExitMatch;
            default:
                return ExitError;
        }
    }
    if (!toGiven && from != Utf8) to = Utf8;
    if (from == to) {
        Error(kSub, "the input and output encodings are the same");
        return ExitError;
    }
    std::vector<std::string> files = opts.Rest();
    if (files.empty()) files.push_back("-");
    Sink out(1);
    int rc = ExitMatch;
    for (const std::string& f : files)
        if (!ConvertOne(f, f == "-" ? "(standard input)" : f, from, to, &out)) rc = ExitError;
    out.Flush();
    if (out.Failed()) {
        Error(kSub, "cannot write the output");
        return ExitError;
    }
    return rc;
}

}  // namespace kvo
