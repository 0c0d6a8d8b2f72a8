// kvo replace: the first or every match of a pattern replaced by a template, streamed
// through the library's resumable replacement in windows of whole lines. External
// interface: RunReplace; tested by tests/cli/cli_test.cpp.
#include <string.h>

#include "tool.h"

namespace kvo {
namespace {

const char kSub[] = "replace";

const char kHelp[] =
    "usage: kvo replace [OPTIONS] PATTERN TEMPLATE [FILE...]\n"
    "Writes each FILE (standard input for '-' or none) with the first match of PATTERN\n"
    "(every match with -g) replaced by TEMPLATE. In the template $& is the whole match,\n"
    "$1 to $999 a capturing group; a backslash is dropped, so that $1\\2 is group 1 and\n"
    "then the digit 2 (a $ always starts a reference).\n"
    "  -g           replace every match\n"
    "  -F           PATTERN is a fixed string\n"
    "  -i           ignore case (option letter i)\n"
    "  -O LETTERS   pattern option letters: i, m, s, x\n"
    "  -U, --utf8   UTF-8 mode: matches start only at characters, not inside them\n"
    "Input larger than one window (1 MiB, or one longer line) is replaced a window of whole\n"
    "lines at a time: a match never runs from one window into the next.\n"
    "Exit status: 0 something was replaced, 1 nothing, 2 an error occurred.\n";

struct Replacement {
    Regex re;
    std::vector<unsigned char> replacer;  // the RegExpReplacer block
    bool global = false;
};

RegExpReplacer* ReplacerOf(Replacement* r) {
    return (RegExpReplacer*)r->replacer.data();
}

// One input; ExitMatch when something was replaced.
int ReplaceOne(const std::string& path, Replacement* r, Sink* out) {
    const std::string name = path == "-" ? "(standard input)" : path;
    LineReader reader;
    std::string problem;
    if (!reader.Open(path, &problem)) {
        Error(kSub, "%s: %s", name.c_str(), problem.c_str());
        return ExitError;
    }
    const int32_t captures = r->re.Captures();
    // Room for the records of many matches; every group of a single match always fits.
    std::vector<RegExpMatch> records((size_t)captures * 64);
    std::vector<uint8_t> dst(4 * kReadSize);
    bool replaced = false;
    uint8_t* data;
    size_t len;
    while (reader.Next(&data, &len, &problem)) {
        const uint8_t* src = data;
        size_t left = len;
        // After the first replacement (without -g) the rest goes out unchanged.
        while (left > 0 && !(replaced && !r->global)) {
            int32_t srcLen = (int32_t)left, dstLen = (int32_t)dst.size();
            int32_t n = (int32_t)records.size();
            Status st = kvosRegExpReplace_8u(src, &srcLen, dst.data(), &dstLen, records.data(), &n,
                                             r->re.get(), ReplacerOf(r));
            if (st < 0) {
                out->Flush();
                Error(kSub, "%s: search failed at byte %llu: %s; the output stops there",
                      name.c_str(), (unsigned long long)(reader.WindowOffset() + (src - data)),
                      StatusName(st).c_str());
                return ExitError;
            }
            if (srcLen == 0 && dstLen == 0) {
                // The replacement (or the text before it) does not fit: more room.
                if (dst.size() >= kMaxCall) {
                    Error(kSub, "%s: a replacement longer than 2 GiB", name.c_str());
                    return ExitError;
                }
                dst.resize(dst.size() * 2 > kMaxCall ? kMaxCall : dst.size() * 2);
                continue;
            }
            if (n > 0) {
                // Without -g: the match was replaced when the call got past its start.
                size_t at = (size_t)(records[0].start - src);
                if (r->global || (size_t)srcLen > at || (size_t)dstLen > at) replaced = true;
            }
            // A global search that filled the records stops in front of the first match
            // left out; the next call starts there. More records make fewer calls.
            if (r->global && n == (int32_t)records.size() && records.size() < (1u << 20))
                records.resize(records.size() * 2);
            out->Put(dst.data(), (size_t)dstLen);
            src += srcLen;
            left -= (size_t)srcLen;
        }
        out->Put(src, left);
    }
    if (!problem.empty()) {
        Error(kSub, "%s: %s", name.c_str(), problem.c_str());
        return ExitError;
    }
    return replaced ? ExitMatch : ExitNone;
}

}  // namespace

int RunReplace(int argc, char** argv) {
    Options opts(kSub, argc, argv, "gF", nullptr, kHelp, true);
    Replacement r;
    bool fixed = false;
    for (int key; (key = opts.Next()) != -1;) {
        switch (key) {
            case 'g':
                r.global = true;
                break;
            case 'F':
                fixed = true;
                break;
            case kHelpKey:
                return ExitMatch;
            default:
                return ExitError;
        }
    }
    const std::string& letters = opts.Letters();
    const bool utf8 = opts.Utf8();
    std::vector<std::string> rest = opts.Rest();
    if (rest.size() < 2) {
        Error(kSub, "a pattern and a template are needed (see 'kvo replace --help')");
        return ExitError;
    }
    if (letters.find('g') != std::string::npos) {
        Error(kSub, "say -g for every match instead of the option letter g");
        return ExitError;
    }
    const std::string pattern = fixed ? QuoteLiteral(rest[0]) : rest[0];
    if (!r.re.Compile(kSub, pattern, r.global ? letters + "g" : letters, utf8)) return ExitError;
    const std::string tmpl = rest[1];
    if (tmpl.find('\0') != std::string::npos || tmpl.size() > (1u << 24)) {
        Error(kSub, "the template is too long");
        return ExitError;
    }
    int32_t size = 0;
    kvosRegExpReplaceGetSize(tmpl.c_str(), &size);
    r.replacer.resize((size_t)size + 16);
    Status st = kvosRegExpReplaceInit(tmpl.c_str(), ReplacerOf(&r));
    if (st != StatusOk) {
        Error(kSub, "bad template '%s': %s", tmpl.c_str(), StatusName(st).c_str());
        return ExitError;
    }
    // The replacer points into the template: rest[1] lives until the end of this call.
    rest.erase(rest.begin(), rest.begin() + 2);
    if (rest.empty()) rest.push_back("-");
    Sink out(1);
    bool anyReplaced = false, anyError = false;
    for (const std::string& f : rest) {
        int rc = ReplaceOne(f, &r, &out);
        anyReplaced |= rc == ExitMatch;
        anyError |= rc == ExitError;
    }
    out.Flush();
    if (out.Failed()) {
        Error(kSub, "cannot write the output");
        return ExitError;
    }
    return anyError ? ExitError : anyReplaced ? ExitMatch : ExitNone;
}

}  // namespace kvo
