// Shared pieces of the kvo command-line tool: messages and statuses, option parsing,
// windowed input of whole lines, buffered output, pattern compilation with error carets.
// Each subcommand is one Run* function; tested by tests/cli/cli_test.cpp.
#pragma once

#include <getopt.h>
#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "kvochw7.h"

namespace kvo {

// Exit codes shared by every subcommand (those of grep).
enum { ExitMatch = 0, ExitNone = 1, ExitError = 2 };

// Longest subject one library call takes.
constexpr size_t kMaxCall = 0x7FFFFFFF;
// Default read size; windows grow beyond it only to hold one long line.
constexpr size_t kReadSize = 1 << 20;

// Prints "kvo SUB: message" on standard error.
void Error(const char* sub, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Name and meaning of a status, e.g. "StatusBadSyntax (-186): malformed group structure".
std::string StatusName(Status st);
// Reports a failed compile: the status, the pattern and a caret under the error offset.
void ReportPatternError(const char* sub, const std::string& pattern, Status st, int32_t offset);

// Option parsing over getopt_long with messages in the tool's own words. The table
// ends with a zeroed entry; `shortOpts` is in getopt form. --help prints `help` and
// comes back as kHelpKey. With `patterns`, the pattern options -i, -O LETTERS and
// -U (--utf8) are taken here and kept in Letters() and Utf8().
struct LongOpt {
    const char* name;
    int hasArg;  // 0 none, 1 required, 2 optional (only as --name=value)
    int key;
};
constexpr int kHelpKey = 0x100;
class Options {
  public:
    Options(const char* sub, int argc, char** argv, const char* shortOpts, const LongOpt* longs,
            const char* help, bool patterns);
    // Next option key, -1 at the end of the options, '?' after a reported error.
    int Next();
    const char* Arg() const { return arg_; }
    // Operands left after the options.
    std::vector<std::string> Rest() const;
    const std::string& Letters() const { return letters_; }
    bool Utf8() const { return utf8_; }

  private:
    const char* sub_;
    int argc_;
    char** argv_;
    std::string shortOpts_;
    std::vector<::option> longs_;
    const char* help_;
    bool patterns_;
    const char* arg_ = nullptr;
    std::string letters_;
    bool utf8_ = false;
};

// Reads one file (or standard input for "-") in windows that end at a line boundary: the
// unfinished last line is carried into the next window; a line longer than the read
// size grows the window, up to the longest subject one library call takes.
class LineReader {
  public:
    LineReader() = default;
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Opens the file; false with `error` set when it cannot be read as a file.
    bool Open(const std::string& path, std::string* error);
    // Next window of whole lines (the last one of the input may lack its newline).
    // Returns false at the end of the input or on an error (then `error` is set).
    bool Next(uint8_t** data, size_t* len, std::string* error);
    // Hands the last `n` bytes of the window out again at the start of the next one.
    void Unread(size_t n) {
        used_ -= n;
        nextOffset_ -= n;
    }
    // True when the window last returned ends at the end of the input.
    bool AtEnd() const { return eof_ && used_ == have_; }
    // Input offset of the first byte of the window last returned.
    uint64_t WindowOffset() const { return windowOffset_; }
    // With `whole` false, windows end at a read boundary instead of a line boundary.
    void SetLineWindows(bool whole) { lines_ = whole; }
    // A pipe or terminal: windows are handed out as soon as a line is complete.
    bool Streaming() const { return !regular_; }

  private:
    bool Fill(std::string* error);
    int fd_ = -1;
    bool ownFd_ = false;
    bool eof_ = false;
    bool lines_ = true;
    bool regular_ = false;
    std::vector<uint8_t> buf_;
    size_t have_ = 0;  // bytes in buf_
    size_t used_ = 0;  // bytes of buf_ handed out by the last Next
    uint64_t windowOffset_ = 0;
    uint64_t nextOffset_ = 0;
};

// Output to a file descriptor through a buffer; Flush on demand and at destruction.
class Sink {
  public:
    explicit Sink(int fd) : fd_(fd) {}
    ~Sink() { Flush(); }
    void Put(const void* p, size_t n);
    void Put(const char* s);
    void Put(const std::string& s) { Put(s.data(), s.size()); }
    void Flush();
    bool Failed() const { return failed_; }

  private:
    int fd_;
    bool failed_ = false;
    std::string buf_;
};

// A compiled pattern owned by the tool (released on destruction).
class Regex {
  public:
    Regex() = default;
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;
    // Compiles; on failure reports through ReportPatternError and returns false.
    bool Compile(const char* sub, const std::string& pattern, const std::string& letters,
                 bool utf8);
    RegExpPattern* get() const { return re_; }
    int32_t Captures() const { return captures_; }

  private:
    RegExpPattern* re_ = nullptr;
    int32_t captures_ = 1;
};

// Escapes every byte that could have a meaning in a pattern, so that the result matches
// the text literally.
std::string QuoteLiteral(const std::string& text);

// Every match of a pattern compiled with g, each as its whole-match record followed by
// its group records (`captures` records a match): the global replacement's search with
// an empty template, run for its records. `each` gets them in batches; when the record
// array is full the replacement stops in front of the first match left out, and the
// search goes on from there. Returns the first error status, else StatusOk.
class MatchLister {
  public:
    // `each` returns false to end the listing early.
    Status Run(const uint8_t* src, int32_t len, RegExpPattern* everyRe, int32_t captures,
               const std::function<bool(const RegExpMatch*, int32_t)>& each);

  private:
    std::vector<RegExpMatch> records_;
    std::vector<uint8_t> scratch_;
};

// Offset of the first byte that does not start a well-formed UTF-8 character (at most
// four bytes, no surrogates, nothing above U+10FFFF); `len` when all are well formed.
size_t FirstInvalidUtf8(const uint8_t* s, size_t len);

// Converts UTF-8 to UTF-16 units through the library, a window at a time. Bytes cut
// off by the end of the window are left for the next one (`*consumed` says how many
// were used) unless `atEnd`, when each becomes the unit of its own value. `*units`
// receives the units; `*fallbackBytes` grows by the bytes the malformed-input fallback
// converted on their own.
void Utf8ToUnits(const uint8_t* src, size_t len, bool atEnd, bool bigEndian,
                 std::vector<uint16_t>* units, size_t* consumed, uint64_t* fallbackBytes);
// Converts UTF-16 units to UTF-8 through the library, appending to `out`.
void UnitsToUtf8(const uint16_t* src, size_t count, bool bigEndian, std::string* out);

// Subcommands; argv[0] is the subcommand's name.
int RunGrep(int argc, char** argv);
int RunReplace(int argc, char** argv);
int RunConvert(int argc, char** argv);
int RunCase(int argc, char** argv);
int RunHash(int argc, char** argv);
int RunTrim(int argc, char** argv);
int RunFind(int argc, char** argv);

}  // namespace kvo
