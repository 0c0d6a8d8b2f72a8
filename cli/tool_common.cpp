// Shared pieces of the kvo tool: messages, option parsing, windowed line input,
// buffered output and pattern compilation (declared in cli/tool.h); tested through the
// subcommands by tests/cli/cli_test.cpp.
#include <errno.h>
#include <fcntl.h>
#include <getopt.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "tool.h"

namespace kvo {

void Error(const char* sub, const char* fmt, ...) {
    char text[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    fprintf(stderr, "kvo %s: %s\n", sub, text);
}

std::string StatusName(Status st) {
    char buf[160];
    snprintf(buf, sizeof buf, "%s (%d)", kvoStatusText(st), (int)st);
    return buf;
}

void ReportPatternError(const char* sub, const std::string& pattern, Status st, int32_t offset) {
    Error(sub, "bad pattern: %s", StatusName(st).c_str());
    // The pattern on its own line with a caret under the offending byte; control bytes
    // are shown as '.' so that the caret stays in its column.
    std::string shown = pattern;
    for (char& c : shown)
        if ((unsigned char)c < 0x20 || c == 0x7F) c = '.';
    if (offset < 0) offset = 0;
    if ((size_t)offset > shown.size()) offset = (int32_t)shown.size();
    // Multi-byte characters before the caret take one column each.
    size_t column = 0;
    for (int32_t i = 0; i < offset; ++i)
        if (((unsigned char)pattern[i] & 0xC0) != 0x80) ++column;
    fprintf(stderr, "  %s\n  %s^ (byte %d)\n", shown.c_str(), std::string(column, ' ').c_str(),
            (int)offset);
}

Options::Options(const char* sub, int argc, char** argv, const char* shortOpts,
                 const LongOpt* longs, const char* help, bool patterns)
    : sub_(sub), argc_(argc), argv_(argv), help_(help), patterns_(patterns) {
    // ':' first: a missing argument comes back as ':' instead of a message from getopt.
    shortOpts_ = std::string(":") + shortOpts + (patterns ? "iO:U" : "");
    for (const LongOpt* l = longs; l && l->name; ++l)
        longs_.push_back({l->name, l->hasArg, nullptr, l->key});
    longs_.push_back({"help", 0, nullptr, kHelpKey});
    if (patterns) longs_.push_back({"utf8", 0, nullptr, 'U'});
    longs_.push_back({nullptr, 0, nullptr, 0});
    optind = 0;  // full reset: a new argument vector
    opterr = 0;
}

int Options::Next() {
    int key = getopt_long(argc_, argv_, shortOpts_.c_str(), longs_.data(), nullptr);
    arg_ = optarg;
    if (patterns_ && (key == 'i' || key == 'O' || key == 'U')) {
        if (key == 'U')
            utf8_ = true;
        else
            letters_ += key == 'i' ? "i" : arg_;
        return Next();
    }
    if (key == kHelpKey) {
        fputs(help_, stdout);
    } else if (key == '?') {
        if (optopt)
            Error(sub_, "unknown option '-%c' (see 'kvo %s --help')", optopt, sub_);
        else
            Error(sub_, "unknown option '%s' (see 'kvo %s --help')", argv_[optind - 1], sub_);
    } else if (key == ':') {
        if (optopt)
            Error(sub_, "option '-%c' needs an argument", optopt);
        else
            Error(sub_, "option '%s' needs an argument", argv_[optind - 1]);
        key = '?';
    }
    return key;
}

std::vector<std::string> Options::Rest() const {
    std::vector<std::string> rest;
    for (int i = optind; i < argc_; ++i) rest.push_back(argv_[i]);
    return rest;
}

LineReader::~LineReader() {
    if (ownFd_) close(fd_);
}

bool LineReader::Open(const std::string& path, std::string* error) {
    struct stat st;
    if (path == "-") {
        fd_ = 0;
        ownFd_ = false;
        regular_ = fstat(0, &st) == 0 && S_ISREG(st.st_mode);
    } else {
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            *error = strerror(errno);
            return false;
        }
        ownFd_ = true;
        if (fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
            *error = "is a directory";
            return false;
        }
        regular_ = S_ISREG(st.st_mode);
#ifdef POSIX_FADV_SEQUENTIAL
        posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    }
    buf_.resize(kReadSize);
    return true;
}

// Reads until the buffer is full or the input ends.
bool LineReader::Fill(std::string* error) {
    while (!eof_ && have_ < buf_.size()) {
        ssize_t got = read(fd_, buf_.data() + have_, buf_.size() - have_);
        if (got < 0) {
            if (errno == EINTR) continue;
            *error = strerror(errno);
            return false;
        }
        if (got == 0) eof_ = true;
        have_ += (size_t)got;
        // A pipe hands out little at a time: what has come is enough for a window (the
        // caller reads on when it holds no line end yet).
        if (got > 0 && (!regular_ || have_ >= kReadSize / 2)) break;
    }
    return true;
}

bool LineReader::Next(uint8_t** data, size_t* len, std::string* error) {
    error->clear();
    // Drop what the last window handed out; keep the unfinished line.
    if (used_ > 0) {
        memmove(buf_.data(), buf_.data() + used_, have_ - used_);
        have_ -= used_;
        used_ = 0;
    }
    windowOffset_ = nextOffset_;
    for (;;) {
        size_t before = have_;
        if (!Fill(error)) return false;
        if (have_ == 0) return false;
        size_t end = have_;
        if (lines_) {
            // The carried bytes hold no newline: only the new ones can end the window.
            const uint8_t* nl =
                have_ > before ? (const uint8_t*)memrchr(buf_.data() + before, '\n', have_ - before)
                               : nullptr;
            if (nl) {
                end = (size_t)(nl - buf_.data()) + 1;
            } else if (!eof_) {
                // No line end yet: grow the window for this line.
                if (buf_.size() >= kMaxCall) {
                    *error = "a line longer than 2147483647 bytes cannot be searched";
                    return false;
                }
                if (have_ == buf_.size())
                    buf_.resize(buf_.size() * 2 > kMaxCall ? kMaxCall : buf_.size() * 2);
                continue;
            }
        } else if (end > kMaxCall) {
            end = kMaxCall;
        }
        used_ = end;
        nextOffset_ = windowOffset_ + end;
        *data = buf_.data();
        *len = end;
        return true;
    }
}

void Sink::Put(const void* p, size_t n) {
    if (buf_.size() + n > (1 << 16)) Flush();
    if (n > (1 << 16)) {
        // Large pieces go straight out.
        const char* c = (const char*)p;
        while (n > 0 && !failed_) {
            ssize_t w = write(fd_, c, n);
            if (w < 0) {
                if (errno == EINTR) continue;
                failed_ = true;
                break;
            }
            c += w;
            n -= (size_t)w;
        }
        return;
    }
    buf_.append((const char*)p, n);
}

void Sink::Put(const char* s) {
    Put(s, strlen(s));
}

void Sink::Flush() {
    size_t done = 0;
    while (done < buf_.size() && !failed_) {
        ssize_t w = write(fd_, buf_.data() + done, buf_.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
            break;
        }
        done += (size_t)w;
    }
    buf_.clear();
}

Regex::~Regex() {
    if (re_) kvosRegExpFree(re_);
}

bool Regex::Compile(const char* sub, const std::string& pattern, const std::string& letters,
                    bool utf8) {
    if (pattern.find('\0') != std::string::npos) {
        Error(sub, "a pattern cannot hold a zero byte");
        return false;
    }
    int32_t offset = 0;
    RegExpPattern* re = nullptr;
    Status st = kvosRegExpInitAlloc(pattern.c_str(), letters.c_str(), &re, &offset);
    if (st != StatusOk) {
        if (st == StatusBadOption)
            Error(sub, "bad option letters '%s': %s", letters.c_str(), StatusName(st).c_str());
        else
            ReportPatternError(sub, pattern, st, offset);
        return false;
    }
    if (re_) kvosRegExpFree(re_);
    re_ = re;
    kvosRegExpSetFormat(utf8 ? FormatUtf8 : FormatBytes, re_);
    // The capture count (capturing groups plus one) is the fourth 32-bit field of the
    // object's fixed header.
    memcpy(&captures_, (const char*)re_ + 12, sizeof captures_);
    if (captures_ < 1) captures_ = 1;
    return true;
}

std::string QuoteLiteral(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        bool plain =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
        if (!plain) out += '\\';
        out += (char)c;
    }
    return out;
}

namespace {

// An empty template: the replacement below is only run for its records.
struct EmptyReplacer {
    alignas(16) unsigned char block[64];
    EmptyReplacer() { kvosRegExpReplaceInit(nullptr, (RegExpReplacer*)block); }
};

}  // namespace

Status MatchLister::Run(const uint8_t* src, int32_t len, RegExpPattern* everyRe, int32_t captures,
                        const std::function<bool(const RegExpMatch*, int32_t)>& each) {
    static const EmptyReplacer empty;
    if (len < 1) return StatusOk;
    // Room for at least two matches, so that every call gets further.
    const int32_t perCall = std::max<int32_t>(2, 4096 / captures);
    records_.resize((size_t)perCall * (size_t)captures);
    // The gaps between the matches are copied out: room for all of them.
    scratch_.resize((size_t)len + 1);
    while (len > 0) {
        int32_t n = (int32_t)records_.size(), srcLen = len, dstLen = len + 1;
        Status st = kvosRegExpReplace_8u(src, &srcLen, scratch_.data(), &dstLen, records_.data(),
                                         &n, everyRe, (RegExpReplacer*)empty.block);
        if (st < 0) return st;
        if (n / captures > 0 && !each(records_.data(), n / captures)) break;
        if (srcLen == len) break;
        // The records ran out: the replacement stopped in front of the first match left
        // out, and the next call starts there.
        if (srcLen == 0) return StatusSize;
        src += srcLen;
        len -= srcLen;
    }
    return StatusOk;
}

size_t FirstInvalidUtf8(const uint8_t* s, size_t len) {
    size_t i = 0;
    while (i < len) {
        uint8_t b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t need;
        uint32_t value, least;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1, value = b & 0x1F, least = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2, value = b & 0x0F, least = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3, value = b & 0x07, least = 0x10000;
        } else {
            return i;
        }
        if (len - i <= need) return i;
        for (size_t k = 1; k <= need; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return i;
            value = value << 6 | (s[i + k] & 0x3F);
        }
        if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return i;
        i += need + 1;
    }
    return len;
}

}  // namespace kvo
