// kvo grep: line-oriented search of files, directories and standard input with a
// regular expression or fixed strings, several files on several threads with the output
// in file order. External interface: RunGrep; tested by tests/cli/cli_test.cpp.
//
// Lines are found in windows of many lines at once when the pattern allows it: the
// pattern, compiled with m, is searched over the window; a match that stays inside one
// line selects that line, and a match that runs over a newline is checked again on its
// line alone. This gives the per-line answer only for patterns that cannot look past a
// line's ends other than through ^ and $ (no \A \z \Z \G, look-around, atomic groups,
// possessive repeats or conditionals); other patterns are searched line by line. The
// window search may also use a wider pattern than the line's (the pattern without the
// word bounds of -w, or a literal found by the substring search): the lines it finds are
// then checked on their own.
#include <dirent.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "tool.h"

namespace kvo {
namespace {

const char kSub[] = "grep";

struct Settings {
    bool invert = false, count = false, lineNumbers = false, onlyMatching = false;
    bool listFiles = false, quiet = false, word = false, fixed = false, text = false;
    bool utf8 = false, recursive = false, noMessages = false, color = false;
    bool useSet = false;  // several patterns searched as a pattern set (see RefersToGroups)
    int filenames = -1;   // -1 when more than one file, 0 never (-h), 1 always (-H)
    unsigned threads = 0;
    std::vector<std::string> patterns;
    std::string letters;
};

// Colours of matches, file names, line numbers and separators.
const char kColorMatch[] = "\33[01;31m\33[K";
const char kColorName[] = "\33[35m\33[K";
const char kColorNumber[] = "\33[32m\33[K";
const char kColorSep[] = "\33[36m\33[K";
const char kColorEnd[] = "\33[m\33[K";

// Skips a bracket class starting at s[i] == '['; returns the index after its ']', or npos.
size_t SkipClass(const std::string& s, size_t i) {
    size_t j = i + 1;
    if (j < s.size() && s[j] == '^') ++j;
    if (j < s.size() && s[j] == ']') ++j;  // a leading ']' is a member
    while (j < s.size()) {
        if (s[j] == '\\') {
            j += 2;
        } else if (s[j] == '[' && j + 1 < s.size() && s[j + 1] == ':') {
            size_t end = s.find(":]", j + 2);
            if (end == std::string::npos) return std::string::npos;
            j = end + 2;
        } else if (s[j] == ']') {
            return j + 1;
        } else {
            ++j;
        }
    }
    return std::string::npos;
}

// True when the pattern may behave differently on a line alone than inside a window of
// lines (see the file comment). Errs towards true: that only costs speed.
bool NeedsLineAlone(const std::string& p) {
    bool afterRepeat = false;
    for (size_t i = 0; i < p.size();) {
        char c = p[i];
        bool repeat = false;
        if (c == '\\') {
            if (i + 1 >= p.size()) return true;
            char e = p[i + 1];
            if (strchr("AzZG", e)) return true;
            if (e == 'Q') {
                size_t end = p.find("\\E", i + 2);
                if (end == std::string::npos) return false;  // the rest is literal
                i = end + 2;
                afterRepeat = false;
                continue;
            }
            i += 2;
        } else if (c == '[') {
            i = SkipClass(p, i);
            if (i == std::string::npos) return true;
        } else if (c == '(') {
            if (i + 1 < p.size() && p[i + 1] == '?') {
                // Only plain groups and option settings without '-' keep to their line.
                size_t j = i + 2;
                while (j < p.size() && strchr("imsx", p[j])) ++j;
                if (j >= p.size() || (p[j] != ':' && p[j] != ')')) return true;
                if (p[j] == ')' && j == i + 2) return true;  // "(?)" and the like: rare, be safe
                i = j + 1;
            } else {
                ++i;
            }
        } else if (c == '*' || c == '+' || c == '?' || c == '}') {
            if (c == '+' && afterRepeat) return true;  // possessive
            repeat = true;
            ++i;
        } else if (c == '#') {
            return true;  // a comment in extended mode could hide anything
        } else {
            ++i;
        }
        afterRepeat = repeat;
    }
    return false;
}

// Per thread: the pattern objects (a pattern object serves one search at a time).
struct Compiled {
    Regex line;   // one line alone, single search
    Regex every;  // one line alone, every match (for -o and colour)
    Regex lines;  // a window of lines, with m and g; unused when lineAlone or with a needle
    bool lineAlone = true;
    bool linesExact = true;  // `lines` is the line pattern itself (not a wider filter)
    // A literal that windows are searched for; empty when not used. When caseless, the
    // windows are lowercased first. Unless exact, the lines where it occurs are checked
    // with `line`.
    std::string needle;
    bool needleCaseless = false, needleExact = false;
    // With useSet: each pattern on its own (single and every-match objects) in a set.
    std::vector<std::unique_ptr<Regex>> each, eachEvery;
    std::vector<unsigned char> setBlock;
    std::vector<RegExpSetResult> results;
    std::vector<RegExpMatch> resultRecords;
};

RegExpSet* SetOf(Compiled* c) {
    return (RegExpSet*)c->setBlock.data();
}

struct Job {
    std::string path;     // to open; "-" for standard input
    std::string name;     // shown in output
    std::string problem;  // set when the operand cannot be searched
};

// Output of one file, in file order: buffered until the earlier files are written out;
// a buffer that grows too large waits for its turn and then writes straight through.
class Ordered {
  public:
    explicit Ordered(Sink* sink) : sink_(sink) {}
    Sink* sink() const { return sink_; }
    void WaitTurn(size_t index) {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [&] { return head_ == index; });
    }
    // Waits until `index` is near enough to the file being written out.
    void WaitStart(size_t index, size_t ahead) {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [&] { return index < head_ + ahead; });
    }
    void Finish(size_t index, std::string* rest) {
        std::lock_guard<std::mutex> lock(mu_);
        if (index != head_) {
            done_[index].swap(*rest);
            return;
        }
        sink_->Put(*rest);
        rest->clear();
        ++head_;
        for (auto it = done_.find(head_); it != done_.end(); it = done_.find(head_)) {
            sink_->Put(it->second);
            done_.erase(it);
            ++head_;
        }
        sink_->Flush();
        cv_.notify_all();
    }

  private:
    Sink* sink_;
    std::mutex mu_;
    std::condition_variable cv_;
    size_t head_ = 0;
    std::map<size_t, std::string> done_;
};

class FileOut {
  public:
    FileOut(Ordered* ordered, size_t index, bool direct)
        : ordered_(ordered), index_(index), direct_(direct) {}
    void Put(const void* p, size_t n) {
        if (direct_) {
            ordered_->sink()->Put(p, n);
            return;
        }
        buf_.append((const char*)p, n);
        if (buf_.size() > (4 << 20)) {
            ordered_->WaitTurn(index_);
            ordered_->sink()->Put(buf_);
            buf_.clear();
            direct_ = true;
        }
    }
    void Put(const char* s) { Put(s, strlen(s)); }
    void Put(const std::string& s) { Put(s.data(), s.size()); }
    void Finish() { ordered_->Finish(index_, &buf_); }
    // Writes out what is written so far, when it is this file's turn.
    void Flush() {
        if (direct_) ordered_->sink()->Flush();
    }

  private:
    Ordered* ordered_;
    size_t index_;
    bool direct_;
    std::string buf_;
};

std::mutex g_stderr;  // keeps messages of different threads apart

class Searcher {
  public:
    Searcher(const Settings& s, Compiled* c, std::atomic<bool>* stopAll)
        : s_(s), c_(c), stopAll_(stopAll) {}
    // ExitMatch when a line was selected, ExitNone when none, ExitError on an error.
    int Run(const Job& job, FileOut* out);

  private:
    void Lines(const uint8_t* data, size_t len);
    void Window(const uint8_t* data, size_t len);
    void NeedleWindow(const uint8_t* data, size_t len);
    void Unselected(const uint8_t* data, size_t from, size_t to);
    void Line(const uint8_t* data, size_t from, size_t to, bool matched);
    bool MatchAlone(const uint8_t* line, size_t len);
    bool SetMatchAlone(const uint8_t* line, size_t len);
    Status SetMatches(const uint8_t* line, size_t len,
                      std::vector<std::pair<size_t, size_t>>* found);
    void Print(const uint8_t* data, size_t from, size_t to, char sep);
    void Prefix(const uint8_t* data, size_t at, char sep);
    uint64_t LineNumber(const uint8_t* data, size_t at);
    void Fail(const char* what, const std::string& detail);

    const Settings& s_;
    Compiled* c_;
    std::atomic<bool>* stopAll_;
    const Job* job_ = nullptr;
    FileOut* out_ = nullptr;
    bool stop_ = false, binary_ = false, error_ = false;
    uint64_t selected_ = 0;
    uint64_t lineBase_ = 1;  // number of the window's first line
    size_t countedTo_ = 0;   // window offset up to which newlines are counted
    uint64_t countedLine_ = 1;
    MatchLister matches_;
    std::vector<std::pair<size_t, size_t>> setFound_;
    std::vector<uint8_t> lowered_;  // the window in lower case, for the needle
};

void Searcher::Fail(const char* what, const std::string& detail) {
    error_ = true;
    stop_ = true;
    if (s_.noMessages) return;
    std::lock_guard<std::mutex> lock(g_stderr);
    Error(kSub, "%s: %s%s", job_->name.c_str(), what, detail.c_str());
}

uint64_t Searcher::LineNumber(const uint8_t* data, size_t at) {
    for (size_t i = countedTo_; i < at;) {
        const void* nl = memchr(data + i, '\n', at - i);
        if (!nl) break;
        ++countedLine_;
        i = (size_t)((const uint8_t*)nl - data) + 1;
    }
    countedTo_ = at;
    return countedLine_;
}

bool Searcher::MatchAlone(const uint8_t* line, size_t len) {
    if (s_.useSet) return SetMatchAlone(line, len);
    RegExpMatch rec;
    int32_t n = 1;
    Status st = kvosRegExpFind_8u(line, (int32_t)len, c_->line.get(), &rec, &n);
    if (st < 0) {
        Fail("search failed: ", StatusName(st));
        return false;
    }
    return n > 0;
}

// Any pattern of the set matches the line.
bool Searcher::SetMatchAlone(const uint8_t* line, size_t len) {
    std::vector<RegExpSetResult>& results = c_->results;
    for (size_t k = 0; k < results.size(); ++k) {
        results[k].numMatches = 1;
        results[k].matches = &c_->resultRecords[k];
    }
    if (len > 0) {
        kvosRegExpMultiFind_8u(line, (int32_t)len, results.data(), SetOf(c_));
    } else {
        // The set takes no empty subject: each pattern on its own.
        for (size_t k = 0; k < results.size(); ++k)
            results[k].status = kvosRegExpFind_8u(line, 0, c_->each[k]->get(), results[k].matches,
                                                  &results[k].numMatches);
    }
    bool any = false;
    for (const RegExpSetResult& r : results) {
        if (r.status < 0) {
            Fail("search failed: ", StatusName(r.status));
            return false;
        }
        any |= r.numMatches > 0;
    }
    return any;
}

// The matches of every pattern of the set in the line, leftmost first (the longest of
// those that start together), none overlapping the one before.
Status Searcher::SetMatches(const uint8_t* line, size_t len,
                            std::vector<std::pair<size_t, size_t>>* found) {
    found->clear();
    for (const std::unique_ptr<Regex>& re : c_->eachEvery) {
        const int32_t stride = re->Captures();
        Status st = matches_.Run(
            line, (int32_t)len, re->get(), stride, [&](const RegExpMatch* recs, int32_t count) {
                for (int32_t k = 0; k < count; ++k) {
                    const RegExpMatch& m = recs[(size_t)k * stride];
                    found->push_back({(size_t)(m.start - line), (size_t)m.length});
                }
                return true;
            });
        if (st < 0) return st;
    }
    std::sort(found->begin(), found->end(),
              [](const std::pair<size_t, size_t>& a, const std::pair<size_t, size_t>& b) {
                  return a.first != b.first ? a.first < b.first : a.second > b.second;
              });
    size_t kept = 0, end = 0;
    for (const std::pair<size_t, size_t>& m : *found) {
        if (kept > 0 && m.first < end) continue;
        (*found)[kept++] = m;
        end = m.first + m.second;
        if (m.second == 0) ++end;
    }
    found->resize(kept);
    return StatusOk;
}

void Searcher::Prefix(const uint8_t* data, size_t at, char sep) {
    char sepText[2] = {sep, 0};
    bool names = s_.filenames == 1;
    if (names) {
        if (s_.color) out_->Put(kColorName);
        out_->Put(job_->name);
        if (s_.color) out_->Put(kColorEnd), out_->Put(kColorSep);
        out_->Put(sepText);
        if (s_.color) out_->Put(kColorEnd);
    }
    if (s_.lineNumbers) {
        std::string number = std::to_string(LineNumber(data, at));
        if (s_.color) out_->Put(kColorNumber);
        out_->Put(number);
        if (s_.color) out_->Put(kColorEnd), out_->Put(kColorSep);
        out_->Put(sepText);
        if (s_.color) out_->Put(kColorEnd);
    }
}

void Searcher::Print(const uint8_t* data, size_t from, size_t to, char sep) {
    const uint8_t* line = data + from;
    size_t len = to - from;
    if (!s_.onlyMatching && !(s_.color && !s_.invert)) {
        Prefix(data, from, sep);
        out_->Put(line, len);
        out_->Put("\n", 1);
        return;
    }
    if (!s_.onlyMatching) Prefix(data, from, sep);
    size_t done = 0;
    auto show = [&](size_t start, size_t length) {
        if (length == 0) return;  // empty matches show nothing
        if (s_.onlyMatching) {
            Prefix(data, from, sep);
        } else {
            out_->Put(line + done, start - done);
            done = start + length;
        }
        if (s_.color) out_->Put(kColorMatch);
        out_->Put(line + start, length);
        if (s_.color) out_->Put(kColorEnd);
        if (s_.onlyMatching) out_->Put("\n", 1);
    };
    Status st;
    if (s_.useSet) {
        st = SetMatches(line, len, &setFound_);
        for (const std::pair<size_t, size_t>& m : setFound_) show(m.first, m.second);
    } else {
        const int32_t stride = c_->every.Captures();
        st = matches_.Run(line, (int32_t)len, c_->every.get(), stride,
                          [&](const RegExpMatch* records, int32_t count) {
                              for (int32_t k = 0; k < count; ++k) {
                                  const RegExpMatch& m = records[(size_t)k * stride];
                                  show((size_t)(m.start - line), (size_t)m.length);
                              }
                              return true;
                          });
    }
    if (st < 0) {
        Fail("search failed: ", StatusName(st));
        if (!s_.onlyMatching) out_->Put("\n", 1);
        return;
    }
    if (s_.onlyMatching) return;
    out_->Put(line + done, len - done);
    out_->Put("\n", 1);
}

void Searcher::Line(const uint8_t* data, size_t from, size_t to, bool matched) {
    if (matched == s_.invert) return;
    ++selected_;
    if (s_.quiet) {
        stopAll_->store(true);
        stop_ = true;
        return;
    }
    if (s_.listFiles) {
        out_->Put(job_->name);
        out_->Put("\n", 1);
        stop_ = true;
        return;
    }
    if (s_.count) return;
    if (binary_) {
        out_->Put("Binary file " + job_->name + " matches\n");
        stop_ = true;
        return;
    }
    Print(data, from, to, ':');
}

// Lines in [from, to) that the window search passed over: none of them matches.
void Searcher::Unselected(const uint8_t* data, size_t from, size_t to) {
    if (!s_.invert) return;
    while (from < to && !stop_) {
        const void* nl = memchr(data + from, '\n', to - from);
        size_t end = nl ? (size_t)((const uint8_t*)nl - data) : to;
        Line(data, from, end, false);
        from = end + 1;
    }
}

// A window of whole lines searched line by line.
void Searcher::Lines(const uint8_t* data, size_t len) {
    for (size_t pos = 0; pos < len && !stop_;) {
        const void* nl = memchr(data + pos, '\n', len - pos);
        size_t end = nl ? (size_t)((const uint8_t*)nl - data) : len;
        bool matched = MatchAlone(data + pos, end - pos);
        if (stop_) return;
        Line(data, pos, end, matched);
        pos = end + 1;
    }
}

// A window of whole lines, searched for the needle (in the lowercased text when it is
// caseless); each line where it occurs is selected, or checked on its own.
void Searcher::NeedleWindow(const uint8_t* data, size_t len) {
    const uint8_t* text = data;
    if (c_->needleCaseless) {
        lowered_.resize(len);
        kvosLowercaseLatin_8u(data, lowered_.data(), (int32_t)len);
        text = lowered_.data();
    }
    const uint8_t* needle = (const uint8_t*)c_->needle.data();
    const int32_t needleLen = (int32_t)c_->needle.size();
    for (size_t pos = 0; pos < len && !stop_;) {
        int32_t index = -1;
        kvosFind_8u(text + pos, (int32_t)(len - pos), needle, needleLen, &index);
        if (index < 0) {
            Unselected(data, pos, len);
            return;
        }
        const size_t start = pos + (size_t)index;
        const void* before = start > pos ? memrchr(data + pos, '\n', start - pos) : nullptr;
        size_t lineStart = before ? (size_t)((const uint8_t*)before - data) + 1 : pos;
        const void* after = memchr(data + start, '\n', len - start);
        size_t lineEnd = after ? (size_t)((const uint8_t*)after - data) : len;
        Unselected(data, pos, lineStart);
        if (stop_) return;
        bool matched = c_->needleExact || MatchAlone(data + lineStart, lineEnd - lineStart);
        if (stop_) return;
        Line(data, lineStart, lineEnd, matched);
        pos = lineEnd + 1;
    }
}

// A window of whole lines searched many lines at a time (see the file comment): every
// match of the window pattern in a piece of the window comes from one search. A match
// inside one line decides that line (when the window pattern is the line pattern); a
// match over a newline has its line checked on its own, and the search starts again at
// the next line not yet decided, as the matches after it were found from its end.
void Searcher::Window(const uint8_t* data, size_t len) {
    // Pieces of up to 256 KiB, one search each. A search cut short by a match over a
    // newline wasted what it found after it: the next piece is short, and pieces grow
    // back while no match runs over a newline.
    const size_t most = 1 << 18, least = 1 << 12;
    size_t piece = most;
    const int32_t stride = c_->lines.Captures();
    size_t pos = 0;
    while (pos < len && !stop_) {
        size_t pieceEnd = len;
        if (len - pos > piece) {
            const void* nl = memchr(data + pos + piece, '\n', len - pos - piece);
            pieceEnd = nl ? (size_t)((const uint8_t*)nl - data) + 1 : len;
        }
        size_t decided = pos;  // the lines before this offset are done
        bool again = false;
        Status st = matches_.Run(
            data + pos, (int32_t)(pieceEnd - pos), c_->lines.get(), stride,
            [&](const RegExpMatch* records, int32_t count) {
                for (int32_t k = 0; k < count; ++k) {
                    const RegExpMatch& m = records[(size_t)k * stride];
                    const size_t start = (size_t)(m.start - data);
                    if (start < decided) {
                        // Its line is done; the search goes on from its end.
                        if (start + (size_t)m.length <= decided) continue;
                        again = true;
                        return false;
                    }
                    // A match at the very end after a newline belongs to no line.
                    if (start == pieceEnd && data[pieceEnd - 1] == '\n') continue;
                    const void* before =
                        start > decided ? memrchr(data + decided, '\n', start - decided) : nullptr;
                    size_t lineStart =
                        before ? (size_t)((const uint8_t*)before - data) + 1 : decided;
                    const void* after = memchr(data + start, '\n', pieceEnd - start);
                    size_t lineEnd = after ? (size_t)((const uint8_t*)after - data) : pieceEnd;
                    Unselected(data, decided, lineStart);
                    if (stop_) return false;
                    const bool over = start + (size_t)m.length > lineEnd;
                    bool matched = (c_->linesExact && !over) ||
                                   MatchAlone(data + lineStart, lineEnd - lineStart);
                    if (stop_) return false;
                    Line(data, lineStart, lineEnd, matched);
                    decided = lineEnd + 1;
                    if (over) {
                        again = true;
                        return false;
                    }
                    if (stop_) return false;
                }
                return true;
            });
        if (st < 0) {
            Fail("search failed: ", StatusName(st));
            return;
        }
        if (stop_) return;
        if (again && decided < pieceEnd) {
            pos = decided;
            piece = least;
            continue;
        }
        Unselected(data, decided, pieceEnd);
        pos = pieceEnd;
        piece = std::min(2 * piece, most);
    }
}

int Searcher::Run(const Job& job, FileOut* out) {
    job_ = &job;
    out_ = out;
    if (!job.problem.empty()) {
        Fail(job.problem.c_str(), "");
        return ExitError;
    }
    LineReader reader;
    std::string problem;
    if (!reader.Open(job.path, &problem)) {
        if (problem == "is a directory")
            Fail("is a directory (use -r to search it)", "");
        else
            Fail(problem.c_str(), "");
        return ExitError;
    }
    uint8_t* data;
    size_t len;
    while (!stop_ && !stopAll_->load(std::memory_order_relaxed) &&
           reader.Next(&data, &len, &problem)) {
        if (!s_.text && !binary_ && memchr(data, 0, len)) binary_ = true;
        size_t usable = len;
        size_t bad = s_.utf8 ? FirstInvalidUtf8(data, len) : len;
        if (bad < len) {
            const void* nl = bad > 0 ? memrchr(data, '\n', bad) : nullptr;
            usable = nl ? (size_t)((const uint8_t*)nl - data) + 1 : 0;
        }
        countedTo_ = 0;
        countedLine_ = lineBase_;
        if (c_->lineAlone)
            Lines(data, usable);
        else if (!c_->needle.empty())
            NeedleWindow(data, usable);
        else
            Window(data, usable);
        if (bad < len && !stop_) {
            uint64_t line = LineNumber(data, bad);
            Fail("invalid UTF-8", " at byte " + std::to_string(reader.WindowOffset() + bad) +
                                      " (line " + std::to_string(line) +
                                      "); the rest of the file is not searched");
        }
        if (s_.lineNumbers || s_.utf8) lineBase_ = LineNumber(data, len);
        if (reader.Streaming()) out->Flush();
    }
    if (!problem.empty()) Fail(problem.c_str(), "");
    if (s_.count && !s_.quiet) {
        if (s_.filenames == 1) out->Put(job.name + ":");
        out->Put(std::to_string(selected_) + "\n");
    }
    if (error_) return ExitError;
    return selected_ > 0 ? ExitMatch : ExitNone;
}

bool PlainLiteral(const Settings& s, std::string* text);

// True when the pattern may refer to a group by its number: a back-reference (a
// backslash and a digit 1 to 9) or a conditional "(?(".
bool RefersToGroups(const std::string& p) {
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        if (p[i] == '\\' && p[i + 1] >= '1' && p[i + 1] <= '9') return true;
        if (p.compare(i, 3, "(?(") == 0) return true;
        if (p[i] == '\\') ++i;
    }
    return false;
}

// Builds the pattern that the searches compile: the alternatives of every -e pattern,
// quoted with -F, bounded by non-word characters with -w. A word that is a literal L is
// written L(?<!\wL)(?!\w): it still begins with its literal, which the search can look
// for, and its look-behind only reaches back over L itself and one character.
std::string SearchPattern(const Settings& s, bool word) {
    std::string literal;
    if (word && PlainLiteral(s, &literal)) {
        const std::string q = QuoteLiteral(literal);
        return q + "(?<!\\w" + q + ")(?!\\w)";
    }
    const bool extended = s.letters.find('x') != std::string::npos;
    std::string body;
    for (size_t k = 0; k < s.patterns.size(); ++k) {
        std::string p = s.fixed ? QuoteLiteral(s.patterns[k]) : s.patterns[k];
        if (s.patterns.size() == 1 && !word) return p;
        // "\E" ends a quote left open; in extended mode a newline ends a comment.
        if (k > 0) body += '|';
        body += "(?:" + p + "\\E" + (extended ? "\n" : "") + ")";
    }
    if (word) body = "(?<!\\w)(?:" + body + ")(?!\\w)";
    return body;
}

// The text of a pattern that holds only bytes standing for themselves; false otherwise.
bool PlainLiteral(const Settings& s, std::string* text) {
    if (s.patterns.size() != 1 || s.patterns[0].empty()) return false;
    *text = s.patterns[0];
    if (s.fixed) return true;
    for (unsigned char c : *text)
        if (!(isalnum(c) || c == '_' || c == '-' || c == '"' || c == '\'' || c >= 0x80))
            return false;
    return true;
}

// Each pattern alone in a pattern set, searched line by line.
bool CompileSet(const Settings& s, Compiled* c) {
    const size_t n = s.patterns.size();
    int32_t size = 0;
    kvosRegExpMultiGetSize((uint32_t)n, &size);
    c->setBlock.resize((size_t)size);
    kvosRegExpMultiInit(SetOf(c), (uint32_t)n);
    c->results.assign(n, RegExpSetResult());
    c->resultRecords.assign(n, RegExpMatch());
    for (size_t k = 0; k < n; ++k) {
        Settings one = s;
        one.patterns = {s.patterns[k]};
        const std::string pattern = SearchPattern(one, s.word);
        c->each.emplace_back(new Regex);
        c->eachEvery.emplace_back(new Regex);
        if (!c->each.back()->Compile(kSub, pattern, s.letters, s.utf8) ||
            !c->eachEvery.back()->Compile(kSub, pattern, s.letters + "g", s.utf8))
            return false;
        kvosRegExpMultiAdd(c->each.back()->get(), (int32_t)k + 1, SetOf(c));
    }
    c->lineAlone = true;
    return true;
}

bool CompileFor(const Settings& s, Compiled* c) {
    if (s.useSet) return CompileSet(s, c);
    const std::string pattern = SearchPattern(s, s.word);
    c->lineAlone = false;
    for (const std::string& p : s.patterns)
        if (!s.fixed && NeedsLineAlone(p)) c->lineAlone = true;
    if (!c->line.Compile(kSub, pattern, s.letters, s.utf8)) return false;
    if (!c->every.Compile(kSub, pattern, s.letters + "g", s.utf8)) return false;
    if (c->lineAlone) return true;
    // Literals are found with the substring search. A caseless one is looked for in
    // the window lowercased (ASCII letters, as the pattern's i compares them), and the
    // lines where it occurs are checked with the pattern, as they are with -w.
    std::string literal;
    if (PlainLiteral(s, &literal)) {
        c->needle = literal;
        c->needleCaseless = s.letters.find('i') != std::string::npos;
        // In UTF-8 mode a match starts at a character: so does the literal, unless it
        // begins with a continuation byte.
        const bool midCharacter = s.utf8 && ((unsigned char)literal[0] & 0xC0) == 0x80;
        c->needleExact = !c->needleCaseless && !s.word && !midCharacter;
        if (c->needleCaseless)
            kvosLowercaseLatin_8u_I((uint8_t*)&c->needle[0], (int32_t)c->needle.size());
        return true;
    }
    // With -w the window search looks for the pattern without its word bounds, which
    // lets it use the pattern's literals; the lines it finds are checked with them. A
    // literal word keeps its bounds: that form begins with the literal already.
    c->linesExact = !s.word || PlainLiteral(s, &literal);
    return c->lines.Compile(kSub, c->linesExact ? pattern : SearchPattern(s, false),
                            s.letters + "mg", s.utf8);
}

void AddOperand(const std::string& path, bool recursive, bool top, std::vector<Job>* jobs) {
    struct stat st;
    int rc = top ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
    if (rc != 0) {
        jobs->push_back({path, path, strerror(errno)});
        return;
    }
    if (S_ISDIR(st.st_mode) && recursive) {
        DIR* dir = opendir(path.c_str());
        if (!dir) {
            jobs->push_back({path, path, strerror(errno)});
            return;
        }
        std::vector<std::string> names;
        while (struct dirent* e = readdir(dir)) {
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        std::string prefix = path.size() && path.back() == '/' ? path : path + "/";
        for (const std::string& n : names) AddOperand(prefix + n, recursive, false, jobs);
        return;
    }
    // Inside a directory only regular files are searched (no devices, pipes or links).
    if (!top && !S_ISREG(st.st_mode)) return;
    jobs->push_back({path, path, ""});
}

const char kHelp[] =
    "usage: kvo grep [OPTIONS] PATTERN [FILE...]\n"
    "       kvo grep [OPTIONS] -e PATTERN... [FILE...]\n"
    "Prints the lines of each FILE (standard input for '-' or none) that match PATTERN.\n"
    "  -e PATTERN     a pattern (several -e: a line matching any of them)\n"
    "  -F             patterns are fixed strings (-E, the pattern syntax, is accepted)\n"
    "  -i             ignore case (option letter i)\n"
    "  -O LETTERS     pattern option letters: i, m, s, x\n"
    "  -U, --utf8     UTF-8 mode: matches start only at characters, not inside them;\n"
    "                 input that is not valid UTF-8 is an error\n"
    "  -w             match whole words only\n"
    "  -v             select the lines that do not match\n"
    "  -c             print only a count of selected lines per file\n"
    "  -l             print only the names of files with selected lines\n"
    "  -q             print nothing; exit 0 at the first selected line\n"
    "  -o             print only the matched parts, one per line\n"
    "  -n             prefix each line with its line number\n"
    "  -H / -h        always / never prefix lines with the file name\n"
    "  -r             search directories recursively (default operand '.')\n"
    "  -a             search binary files as text\n"
    "  -s             no messages about unreadable files\n"
    "  -j N           search N files at a time (default: the number of processors)\n"
    "  --color[=WHEN] colour matches: auto (on a terminal), always or never\n"
    "Exit status: 0 a line was selected, 1 none, 2 an error occurred.\n";

}  // namespace

int RunGrep(int argc, char** argv) {
    static const LongOpt longs[] = {{"color", 2, 'C'},
                                    {"colour", 2, 'C'},
                                    {"text", 0, 'a'},
                                    {"count", 0, 'c'},
                                    {nullptr, 0, 0}};
    Options opts(kSub, argc, argv, "e:EFwvclqonHhrRasj:", longs, kHelp, true);
    Settings s;
    std::string colorWhen = "auto";
    for (int key; (key = opts.Next()) != -1;) {
        switch (key) {
            case 'e':
                s.patterns.push_back(opts.Arg());
                break;
            case 'F':
                s.fixed = true;
                break;
            case 'E':  // the one pattern syntax there is
                break;
            case 'w':
                s.word = true;
                break;
            case 'v':
                s.invert = true;
                break;
            case 'c':
                s.count = true;
                break;
            case 'l':
                s.listFiles = true;
                break;
            case 'q':
                s.quiet = true;
                break;
            case 'o':
                s.onlyMatching = true;
                break;
            case 'n':
                s.lineNumbers = true;
                break;
            case 'H':
                s.filenames = 1;
                break;
            case 'h':
                s.filenames = 0;
                break;
            case 'r':
            case 'R':
                s.recursive = true;
                break;
            case 'a':
                s.text = true;
                break;
            case 's':
                s.noMessages = true;
                break;
            case 'j': {
                char* end = nullptr;
                long n = strtol(opts.Arg(), &end, 10);
                if (*end || n < 1 || n > 256) {
                    Error(kSub, "-j wants a number of threads from 1 to 256, not '%s'", opts.Arg());
                    return ExitError;
                }
                s.threads = (unsigned)n;
                break;
            }
            case 'C':
                colorWhen = opts.Arg() ? opts.Arg() : "auto";
                break;
            case kHelpKey:
                return ExitMatch;
            default:
                return ExitError;
        }
    }
    s.letters = opts.Letters();
    s.utf8 = opts.Utf8();
    std::vector<std::string> operands = opts.Rest();
    if (s.patterns.empty()) {
        if (operands.empty()) {
            Error(kSub, "no pattern given (see 'kvo grep --help')");
            return ExitError;
        }
        s.patterns.push_back(operands.front());
        operands.erase(operands.begin());
    }
    // A pattern of several lines stands for one pattern per line.
    std::vector<std::string> split;
    for (const std::string& p : s.patterns) {
        size_t from = 0;
        for (size_t nl; (nl = p.find('\n', from)) != std::string::npos; from = nl + 1)
            split.push_back(p.substr(from, nl - from));
        split.push_back(p.substr(from));
    }
    s.patterns.swap(split);
    if (s.letters.find('g') != std::string::npos) {
        Error(kSub, "option letter g is not for grep (every line is searched anyway)");
        return ExitError;
    }
    if (colorWhen == "always") {
        s.color = true;
    } else if (colorWhen == "auto") {
        s.color = isatty(1) && getenv("TERM") && strcmp(getenv("TERM"), "dumb") != 0;
    } else if (colorWhen != "never") {
        Error(kSub, "--color wants auto, always or never, not '%s'", colorWhen.c_str());
        return ExitError;
    }
    // Several patterns are searched as one pattern of alternatives, where group numbers
    // run on from one pattern to the next; patterns that refer to their groups by number
    // are searched as a pattern set instead, each on its own.
    if (s.patterns.size() > 1 && !s.fixed)
        for (const std::string& p : s.patterns) s.useSet |= RefersToGroups(p);
    // Each pattern on its own first, so that an error points into the user's text.
    for (const std::string& p : s.patterns) {
        Regex check;
        if (!check.Compile(kSub, s.fixed ? QuoteLiteral(p) : p, s.letters, s.utf8))
            return ExitError;
    }

    std::vector<Job> jobs;
    if (operands.empty()) operands.push_back(s.recursive ? "." : "-");
    for (const std::string& op : operands) {
        if (op == "-")
            jobs.push_back({"-", "(standard input)", ""});
        else
            AddOperand(op, s.recursive, true, &jobs);
    }
    if (s.filenames < 0) s.filenames = (jobs.size() > 1 || s.recursive) ? 1 : 0;

    unsigned threads = s.threads ? s.threads : std::max(1u, std::thread::hardware_concurrency());
    threads = (unsigned)std::min<size_t>(threads, jobs.size());
    if (threads < 1) threads = 1;
    Sink sink(1);
    Ordered ordered(&sink);
    std::atomic<bool> stopAll(false);
    std::atomic<size_t> next(0);
    std::atomic<int> anySelected(0), anyError(0), compileFailed(0);
    auto work = [&]() {
        Compiled compiled;
        if (!CompileFor(s, &compiled)) {
            compileFailed = 1;
            stopAll = true;
        }
        for (;;) {
            size_t i = next.fetch_add(1);
            if (i >= jobs.size()) break;
            ordered.WaitStart(i, 4 * (size_t)threads);
            FileOut out(&ordered, i, threads == 1);
            if (!stopAll.load()) {
                Searcher searcher(s, &compiled, &stopAll);
                int rc = searcher.Run(jobs[i], &out);
                if (rc == ExitMatch) anySelected = 1;
                if (rc == ExitError) anyError = 1;
            }
            out.Finish();
        }
    };
    if (threads == 1) {
        work();
    } else {
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
        for (std::thread& t : pool) t.join();
    }
    sink.Flush();
    if (compileFailed) return ExitError;
    if (sink.Failed()) {
        Error(kSub, "cannot write the output: %s", strerror(errno));
        return ExitError;
    }
    if (s.quiet && anySelected) return ExitMatch;
    if (anyError) return ExitError;
    return anySelected ? ExitMatch : ExitNone;
}

}  // namespace kvo
