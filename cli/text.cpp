// kvo case, hash, trim and find: the string families from the shell, each streaming its
// input in windows. External interfaces: RunCase, RunHash, RunTrim, RunFind; tested by
// tests/cli/cli_test.cpp.
#include <string.h>

#include "tool.h"

namespace kvo {
namespace {

// Implements four subcommands that share one skeleton: parse the options, hand the operands to
// ForEachInput with a callback, then let WriteFailed override the result if the output could not
// be written. ForEachInput opens each operand in a fresh LineReader, and the callback pulls
// windows from it until Next returns false. Whether windows end at line boundaries is chosen per
// command, because line-based work needs whole lines while the rest must carry state or bytes
// across cuts. Results go through one Sink per command, shared by its inputs. Option parsing has
// to be finished before the operands are read, since both rest on getopt's global position.
std::string Shown(const std::string& path) {
    return path == "-" ? "(standard input)" : path;
}

// Runs `each` over every operand (standard input when there is none); ExitError when an
// input could not be read, otherwise the worst result of `each`.
template <typename Each>
int ForEachInput(const char* sub, std::vector<std::string> files, bool lines, Each each) {
    // The list is taken by value so that "-" can be added here; LineReader::Open turns that name
    // into descriptor 0.
    if (files.empty()) files.push_back("-");
    bool anyMatch = false, anyError = false;
    for (const std::string& f : files) {
        // A new reader for each operand starts with clean offsets and end-of-input state, and its
        // destructor closes the descriptor before the next file is opened.
        LineReader reader;
        std::string problem;
        // Stays ExitError when Open fails, because `each` is then not called.
        int one = ExitError;
        if (reader.Open(f, &problem)) {
            // Must come before the first Next, which consults this setting to decide where a
            // window ends.
            reader.SetLineWindows(lines);
            one = each(f, &reader, &problem);
        }
        // Next returns false both at the end of the input and on a read error, and only a
        // non-empty `problem` tells them apart. A callback may therefore return ExitMatch after
        // its loop without checking, as the result is replaced here.
        if (!problem.empty()) {
            Error(sub, "%s: %s", Shown(f).c_str(), problem.c_str());
            one = ExitError;
        }
        anyMatch |= one == ExitMatch;
        anyError |= one == ExitError;
    }
    // An error in one input outranks a match in another, and a match outranks inputs without one.
    // Results of 0, 1 and 2 for three files give 2, yet all three files are processed; 0 and 1
    // alone give 0.
    return anyError ? ExitError : anyMatch ? ExitMatch : ExitNone;
}

// Calls `line` for each line of the window (without its newline; `newline` tells whether
// it had one).
template <typename Line>
void EachLine(const uint8_t* data, size_t len, Line line) {
    // "a\n\nb" yields "a" and "" with a newline and then "b" without one. A final newline yields
    // no extra empty line, since `pos` then equals `len`; without one `pos` becomes len + 1, which
    // also ends the loop. An empty window yields no call.
    for (size_t pos = 0; pos < len;) {
        const void* nl = memchr(data + pos, '\n', len - pos);
        size_t end = nl ? (size_t)((const uint8_t*)nl - data) : len;
        line(data + pos, end - pos, nl != nullptr);
        pos = end + 1;
    }
}

// Flushes first because Put mostly just fills a buffer, so a write error may not show until then.
// The Sink's destructor flushes too, but too late to affect the exit status.
bool WriteFailed(const char* sub, Sink* out) {
    out->Flush();
    if (!out->Failed()) return false;
    Error(sub, "cannot write the output");
    return true;
}

// ---- case ----

const char kCaseHelp[] =
    "usage: kvo case upper|lower [-u] [FILE...]\n"
    "Writes each FILE (standard input for '-' or none) in upper or lower case.\n"
    "  -u, --unicode  map every character with a simple Unicode case mapping (the text\n"
    "                 is read as UTF-8); without it only the ASCII letters change and\n"
    "                 the bytes are taken as they are\n";

}  // namespace

// The ASCII path changes the bytes in the reader's own buffer; the Unicode path goes from UTF-8 to
// UTF-16 units, maps those in place and converts back.
int RunCase(int argc, char** argv) {
    static const LongOpt longs[] = {{"unicode", 0, 'u'}, {nullptr, 0, 0}};
    Options opts("case", argc, argv, "u", longs, kCaseHelp, false);
    bool unicode = false;
    // Help has already been printed by Next and counts as success; any other key that gets here is
    // an error Next has already reported.
    for (int key; (key = opts.Next()) != -1;) {
        if (key == 'u')
            unicode = true;
        else
            return key == kHelpKey ? ExitMatch : ExitError;
    }
    // Rest starts at getopt's current position, so it is correct only after Next has returned -1.
    std::vector<std::string> rest = opts.Rest();
    if (rest.empty() || (rest[0] != "upper" && rest[0] != "lower")) {
        Error("case", "say 'upper' or 'lower' (see 'kvo case --help')");
        return ExitError;
    }
    const bool upper = rest[0] == "upper";
    // With the direction word removed only the files remain; an empty list then means standard
    // input.
    rest.erase(rest.begin());
    Sink out(1);
    std::vector<uint16_t> units;
    std::string bytes;
    int rc = ForEachInput(
        "case", rest, false, [&](const std::string& f, LineReader* reader, std::string* problem) {
            uint8_t* data;
            size_t len;
            uint64_t fallback = 0;
            while (reader->Next(&data, &len, problem)) {
                // Writing into the window is fine because Next drops these bytes before it reads
                // on. The casts to int32_t hold since Next never hands out more than kMaxCall
                // bytes.
                if (!unicode) {
                    if (upper)
                        kvosUppercaseLatin_8u_I(data, (int32_t)len);
                    else
                        kvosLowercaseLatin_8u_I(data, (int32_t)len);
                    out.Put(data, len);
                    continue;
                }
                size_t used = 0;
                Utf8ToUnits(data, len, reader->AtEnd(), false, &units, &used, &fallback);
                // Gives back a character cut by the window's end. If the window ends in C3, the
                // first byte of a two-byte character, `used` is len - 1 and the next window starts
                // with that C3. AtEnd has to be asked before this call, because Unread makes it
                // false whenever bytes are given back.
                reader->Unread(len - used);
                if (upper)
                    kvosUppercase_16u_I(units.data(), (int32_t)units.size());
                else
                    kvosLowercase_16u_I(units.data(), (int32_t)units.size());
                // UnitsToUtf8 appends, so without this the previous window's text would be written
                // again.
                bytes.clear();
                UnitsToUtf8(units.data(), units.size(), false, &bytes);
                out.Put(bytes);
            }
            // The count covers the whole file, not one window, and the message leaves the exit
            // status alone.
            if (fallback > 0)
                Error("case", "%s: %llu bytes were not valid UTF-8 and were read as Latin-1",
                      Shown(f).c_str(), (unsigned long long)fallback);
            return ExitMatch;
        });
    return WriteFailed("case", &out) ? ExitError : rc;
}

// ---- hash ----

namespace {

enum HashKind { HashShift, HashSJ2, HashMSCS };

uint32_t HashOf(HashKind kind, const uint8_t* s, size_t len) {
    uint32_t h = 0;
    if (kind == HashShift)
        kvosHash_8u32u(s, (int32_t)len, &h);
    else if (kind == HashSJ2)
        kvosHashSJ2_8u32u(s, (int32_t)len, &h);
    else
        kvosHashMSCS_8u32u(s, (int32_t)len, &h);
    return h;
}

// Computes 31 to the power n modulo 2^32 by repeated squaring; the unsigned wraparound is the same
// one the hash has. For n = 5, binary 101, the result takes 31 and then 31^4, giving 28629151. For
// n = 0 it is 1.
uint32_t Power31(uint64_t n) {
    uint32_t result = 1, base = 31;
    for (; n; n >>= 1, base *= base)
        if (n & 1) result *= base;
    return result;
}

// The text before the first zero byte that the MSCS hash takes in one call.
constexpr size_t kMscsMost = 64u << 20;

const char kHashHelp[] =
    "usage: kvo hash [-a shift|sj2|mscs] [-l] [FILE...]\n"
    "Prints the 32-bit hash (decimal) of each FILE (standard input for '-' or none).\n"
    "  -a NAME      shift: h = (h << 1) xor byte (default); sj2: h = h * 31 + byte;\n"
    "               mscs: h = (h * 33) xor byte from 5381, ending at the first zero byte\n"
    "  -l, --lines  one hash per line (without its newline) instead of one per file\n"
    "The mscs hash of a whole file reads at most 64 MiB before the first zero byte.\n";

}  // namespace

int RunHash(int argc, char** argv) {
    static const LongOpt longs[] = {{"algorithm", 1, 'a'}, {"lines", 0, 'l'}, {nullptr, 0, 0}};
    Options opts("hash", argc, argv, "a:l", longs, kHashHelp, false);
    HashKind kind = HashShift;
    bool perLine = false;
    for (int key; (key = opts.Next()) != -1;) {
        if (key == 'a') {
            std::string a = opts.Arg();
            if (a == "shift")
                kind = HashShift;
            else if (a == "sj2")
                kind = HashSJ2;
            else if (a == "mscs")
                kind = HashMSCS;
            else
                return Error("hash", "unknown hash '%s' (shift, sj2 or mscs)", a.c_str()), 2;
        } else if (key == 'l') {
            perLine = true;
        } else {
            return key == kHelpKey ? ExitMatch : ExitError;
        }
    }
    Sink out(1);
    std::vector<std::string> files = opts.Rest();
    // With several operands the file name follows the hash, so the lines can be told apart; the
    // per-line mode prints bare hashes in either case.
    const bool names = files.size() > 1;
    int rc = ForEachInput(
        "hash", files, perLine,
        [&](const std::string& f, LineReader* reader, std::string* problem) {
            uint8_t* data;
            size_t len;
            if (perLine) {
                // `perLine` was also passed as the line-window setting, so no line is split
                // between two windows and hashed in halves.
                while (reader->Next(&data, &len, problem))
                    EachLine(data, len, [&](const uint8_t* line, size_t n, bool) {
                        out.Put(std::to_string(HashOf(kind, line, n)) + "\n");
                    });
                return ExitMatch;
            }
            // Whole input: the shift and polynomial hashes carry over from one window to the
            // next; the MSCS hash needs its text (up to the first zero) in one piece.
            uint32_t h = kind == HashMSCS ? 5381 : 0;
            std::string mscs;
            bool ended = false;
            // For mscs the loop stops at the first zero byte and leaves the rest of the input
            // unread.
            while (!ended && reader->Next(&data, &len, problem)) {
                if (kind == HashMSCS) {
                    const void* zero = memchr(data, 0, len);
                    size_t take = zero ? (size_t)((const uint8_t*)zero - data) : len;
                    // Tested before appending, so the collected text never exceeds the limit;
                    // exactly 64 MiB is still accepted.
                    if (mscs.size() + take > kMscsMost) {
                        *problem = "the mscs hash reads at most 64 MiB before the first zero byte";
                        return ExitError;
                    }
                    mscs.append((const char*)data, take);
                    ended = zero != nullptr;
                    continue;
                }
                // Each window is hashed from zero and then joined to the hash so far, as if the
                // bytes had been hashed in one run. This works because the earlier hash enters the
                // later steps only by a shift, or by a factor of 31, per byte.
                uint32_t piece = HashOf(kind, data, len);
                // With windows "a" (97) and "b" (98), shift gives (97 << 1) ^ 98 = 160 and sj2
                // gives 97 * 31 + 98 = 3105. From 32 bytes on, the earlier hash has been shifted
                // out completely, and shifting a 32-bit value that far is undefined in C++, hence
                // the explicit 0.
                if (kind == HashShift)
                    h = (len >= 32 ? 0 : h << len) ^ piece;
                else
                    h = h * Power31(len) + piece;
            }
            // Keeps a hash of partly read input from being printed after a read error.
            if (!problem->empty()) return ExitError;
            if (kind == HashMSCS) h = HashOf(kind, (const uint8_t*)mscs.data(), mscs.size());
            out.Put(std::to_string(h) + (names ? "  " + Shown(f) : std::string()) + "\n");
            return ExitMatch;
        });
    return WriteFailed("hash", &out) ? ExitError : rc;
}

// ---- trim ----

namespace {

// Reads backslash escapes in a set: \t \n \r \v \f \0 \\ and \xHH.
bool ParseSet(const char* text, std::string* set) {
    // Appends to `set` without clearing it. The text ends at its terminator, so a zero byte can
    // enter the set only through an escape.
    for (const char* p = text; *p; ++p) {
        if (*p != '\\') {
            *set += *p;
            continue;
        }
        // A backslash at the very end puts the terminator in `c`, which falls to the default case
        // and fails before the loop can step past the string.
        char c = *++p;
        switch (c) {
            case 't':
                *set += '\t';
                break;
            case 'n':
                *set += '\n';
                break;
            case 'r':
                *set += '\r';
                break;
            case 'v':
                *set += '\v';
                break;
            case 'f':
                *set += '\f';
                break;
            // Takes a single digit: \012 means a zero byte followed by the characters 1 and 2.
            case '0':
                *set += '\0';
                break;
            case '\\':
                *set += '\\';
                break;
            case 'x': {
                // If p[1] is the terminator the first test fails and p[2], beyond the string, is
                // not read. The casts matter because isxdigit is undefined for negative values.
                if (!isxdigit((unsigned char)p[1]) || !isxdigit((unsigned char)p[2])) return false;
                char hex[3] = {p[1], p[2], 0};
                *set += (char)strtol(hex, nullptr, 16);
                // Leaves `p` on the second hex digit; the loop's own increment then moves to the
                // next character.
                p += 2;
                break;
            }
            default:
                return false;
        }
    }
    return true;
}

const char kTrimHelp[] =
    "usage: kvo trim [-s SET] [--start | --end] [FILE...]\n"
    "Removes the bytes of SET from both ends of each line of each FILE (standard input\n"
    "for '-' or none).\n"
    "  -s SET    the bytes to remove (default: blank and tab); escapes \\t \\n \\r \\v \\f\n"
    "            \\0 \\\\ and \\xHH\n"
    "  --start   only from the start of each line\n"
    "  --end     only from the end of each line\n";

}  // namespace

int RunTrim(int argc, char** argv) {
    static const LongOpt longs[] = {
        {"set", 1, 's'}, {"start", 0, 'S'}, {"end", 0, 'E'}, {nullptr, 0, 0}};
    Options opts("trim", argc, argv, "s:", longs, kTrimHelp, false);
    std::string set = " \t";
    // The value 3 is both bits together. --start and --end each assign rather than combine, so the
    // last one given wins.
    int ends = 3;  // 1 start, 2 end
    for (int key; (key = opts.Next()) != -1;) {
        if (key == 's') {
            // A given set replaces the default blank and tab, and also any earlier -s.
            set.clear();
            if (!ParseSet(opts.Arg(), &set))
                return Error("trim", "bad escape in the set '%s'", opts.Arg()), ExitError;
        } else if (key == 'S' || key == 'E') {
            ends = key == 'S' ? 1 : 2;
        } else {
            return key == kHelpKey ? ExitMatch : ExitError;
        }
    }
    Sink out(1);
    std::vector<uint8_t> kept;
    // Points into `set`, which must not change from here on.
    const uint8_t* setBytes = (const uint8_t*)set.data();
    const int32_t setLen = (int32_t)set.size();
    int rc = ForEachInput(
        "trim", opts.Rest(), true,
        [&](const std::string&, LineReader* reader, std::string* problem) {
            uint8_t* data;
            size_t len;
            while (reader->Next(&data, &len, problem)) {
                EachLine(data, len, [&](const uint8_t* line, size_t n, bool newline) {
                    // The extra byte gives an empty line real storage to point at; the trimmed
                    // result itself needs at most n bytes. The vector is shared by all lines so
                    // that its memory is reused.
                    kept.resize(n + 1);
                    int32_t keptLen = 0;
                    // A one-byte set trimmed at both ends has its own library call; the other
                    // cases pass the set as an array.
                    if (ends == 3 && setLen == 1)
                        kvosTrimC_8u(line, (int32_t)n, setBytes[0], kept.data(), &keptLen);
                    else if (ends == 3)
                        kvosTrimCAny_8u(line, (int32_t)n, setBytes, setLen, kept.data(), &keptLen);
                    else if (ends == 1)
                        kvosTrimStartCAny_8u(line, (int32_t)n, setBytes, setLen, kept.data(),
                                             &keptLen);
                    else
                        kvosTrimEndCAny_8u(line, (int32_t)n, setBytes, setLen, kept.data(),
                                           &keptLen);
                    out.Put(kept.data(), (size_t)keptLen);
                    // The newline was split off before trimming, so a set holding \n does not join
                    // lines, and a last line without a newline stays without one. In a file with
                    // \r\n endings the \r is still part of the line and can be trimmed.
                    if (newline) out.Put("\n", 1);
                });
            }
            return ExitMatch;
        });
    return WriteFailed("trim", &out) ? ExitError : rc;
}

// ---- find ----

namespace {

const char kFindHelp[] =
    "usage: kvo find [OPTIONS] STRING [FILE...]\n"
    "       kvo find -e PATTERN [OPTIONS] [FILE...]\n"
    "Prints the byte offset of every occurrence of STRING (overlapping ones included) in\n"
    "each FILE (standard input for '-' or none), one per line; with -e, every match of\n"
    "PATTERN in each line as 'OFFSET LENGTH', followed by the offset and length of each\n"
    "capturing group ('-' for a group that took no part).\n"
    "  -e PATTERN   a regular expression instead of a string\n"
    "  -i           ignore case (option letter i)\n"
    "  -O LETTERS   pattern option letters: i, m, s, x\n"
    "  -U, --utf8   UTF-8 mode: matches start only at characters, not inside them\n"
    "Exit status: 0 something was found, 1 nothing, 2 an error occurred.\n";

}  // namespace

int RunFind(int argc, char** argv) {
    // The final `true` makes Options handle -i, -O and -U itself, so the loop below sees just -e,
    // help and errors.
    Options opts("find", argc, argv, "e:", nullptr, kFindHelp, true);
    std::string pattern;
    bool regex = false;
    for (int key; (key = opts.Next()) != -1;) {
        switch (key) {
            case 'e':
                pattern = opts.Arg(), regex = true;
                break;
            case kHelpKey:
                return ExitMatch;
            default:
                return ExitError;
        }
    }
    const std::string& letters = opts.Letters();
    const bool utf8 = opts.Utf8();
    std::vector<std::string> files = opts.Rest();
    // Without -e the first operand is the string to look for, and it must leave the list before
    // the rest are opened as files.
    if (!regex) {
        if (files.empty()) {
            Error("find", "no string given (see 'kvo find --help')");
            return ExitError;
        }
        pattern = files.front();
        files.erase(files.begin());
        if (pattern.empty()) return Error("find", "the string is empty"), ExitError;
        if (!letters.empty() || utf8)
            return Error("find", "-i, -O and -U are for patterns (-e)"), ExitError;
        // In string mode the reader's buffer keeps its size, and up to one byte less than the
        // string is carried between windows. The bound of 262144 bytes leaves room to read new
        // data after that carry.
        if (pattern.size() > kReadSize / 4)
            return Error("find", "the string is longer than %zu bytes", kReadSize / 4), ExitError;
    }
    // `every` has the g letter that MatchLister requires; `single` serves empty lines.
    Regex single, every;
    // The short circuit means a bad pattern is reported once, not for both compilations.
    if (regex && (!single.Compile("find", pattern, letters, utf8) ||
                  !every.Compile("find", pattern, letters + "g", utf8)))
        return ExitError;
    Sink out(1);
    const bool names = files.size() > 1;
    std::vector<RegExpMatch> records;
    MatchLister lister;
    // Passing `regex` as the line setting gives patterns whole lines, while a plain string is
    // searched across line ends and may itself contain a newline.
    int rc = ForEachInput(
        "find", files, regex, [&](const std::string& f, LineReader* reader, std::string* problem) {
            const std::string prefix = names ? Shown(f) + ":" : std::string();
            uint8_t* data;
            size_t len;
            bool found = false;
            const uint8_t* needle = (const uint8_t*)pattern.data();
            const int32_t needleLen = (int32_t)pattern.size();
            while (reader->Next(&data, &len, problem)) {
                const uint64_t base = reader->WindowOffset();
                if (!regex) {
                    // Occurrences that start in the last needleLen - 1 bytes are looked for
                    // again in the next window, which starts with those bytes.
                    const bool atEnd = reader->AtEnd();
                    // With 10 bytes and a string of 3, `limit` is 8: starts 0 to 7 are decided now
                    // and bytes 8 and 9 come back. A window shorter than the string is handed back
                    // whole and grows with the next read.
                    size_t limit = atEnd ? len : len >= (size_t)needleLen ? len - needleLen + 1 : 0;
                    for (size_t pos = 0; pos < limit;) {
                        int32_t index = -1;
                        kvosFind_8u(data + pos, (int32_t)(len - pos), needle, needleLen, &index);
                        if (index < 0 || pos + (size_t)index >= limit) break;
                        out.Put(prefix + std::to_string(base + pos + (size_t)index) + "\n");
                        found = true;
                        // Moves one byte past the start of the match, not past its end, so "aa" in
                        // "aaa" is found at 0 and 1.
                        pos += (size_t)index + 1;
                    }
                    // Unread also moves the next window's offset back, so `base` stays true to the
                    // input and no occurrence is printed twice.
                    if (!atEnd) reader->Unread(len - limit);
                    continue;
                }
                bool failed = false;
                EachLine(data, len, [&](const uint8_t* line, size_t n, bool) {
                    // Returning leaves only this one line, as EachLine cannot be stopped; the flag
                    // turns the calls for the remaining lines into no-ops.
                    if (failed) return;
                    const uint64_t at = base + (size_t)(line - data);
                    // Records lie match after match, the whole match first and then its groups:
                    // with two groups the stride is 3 and match k starts at record 3k.
                    const int32_t stride = every.Captures();
                    auto print = [&](const RegExpMatch* recs, int32_t count) {
                        for (int32_t k = 0; k < count; ++k) {
                            std::string text = prefix;
                            for (int32_t g = 0; g < stride; ++g) {
                                const RegExpMatch& m = recs[(size_t)k * stride + g];
                                if (g > 0) text += ' ';
                                // A match 4 bytes into a line at offset 100 with length 3 prints
                                // "104 3". For (a)|(b) on a first line "b" the output is "0 1 - 0
                                // 1", the dash holding the place of the unused group.
                                if (m.length < 0 || !m.start)
                                    text += "-";
                                else
                                    text += std::to_string(at + (size_t)(m.start - line)) + " " +
                                            std::to_string(m.length);
                            }
                            out.Put(text + "\n");
                            found = true;
                        }
                        // Tells MatchLister to go on; false would end the listing early.
                        return true;
                    };
                    Status st;
                    if (n > 0) {
                        st = lister.Run(line, (int32_t)n, every.get(), stride, print);
                    } else {
                        // The replacement search takes no empty subject; a single search
                        // gives the one match an empty line can hold.
                        records.resize((size_t)stride);
                        // Goes in as the room in `records`, and is read back to see whether there
                        // was a match.
                        int32_t count = stride;
                        st = kvosRegExpFind_8u(line, 0, single.get(), records.data(), &count);
                        if (st >= 0 && count > 0) print(records.data(), 1);
                    }
                    if (st < 0) {
                        *problem = "search failed: " + StatusName(st);
                        failed = true;
                    }
                });
                // Ends this file only: ForEachInput prints `problem` and continues with the next
                // operand. Matches already handed to the Sink are still written.
                if (failed) return ExitError;
            }
            return found ? ExitMatch : ExitNone;
        });
    return WriteFailed("find", &out) ? ExitError : rc;
}

}  // namespace kvo
