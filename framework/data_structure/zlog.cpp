/*
 * Implements the global log stream. Each << formats its value and, only while a sink is
 * registered, appends it to a per-thread line buffer. Each completed line is passed, under one
 * mutex, to every registered sink, so lines from different threads never mix. zLogBegin writes the
 * "prefix function (file:line) " header used by the macros, and zLogUserText strips it again for
 * display. A file sink and a line-collecting capture sink are provided.
 */
#include "framework/data_structure/zlog.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "framework/data_structure/zstring.h"

// The single stream object that all logging writes through.
zLogStream zLog;

namespace {

// At most 16 sinks; AddSink ignores any beyond that.
constexpr int kMaxSinks = 16;

// Sink table. The mutex is a function-local static so nothing runs during
// static construction.
std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}
zLogSink* g_sinks[kMaxSinks];
// The count lets writers test for sinks without taking the mutex.
std::atomic<int> g_sink_count{0};

// Line under construction for this thread.
thread_local std::string t_line;

// Appends the text, then hands each complete line, including its '\n', to every sink, taking the
// lock once per line. Any remainder is kept for the next call. For example, "ab\ncd" sends "ab\n"
// and leaves "cd" buffered.
void Emit(const char* text, size_t length) {
  t_line.append(text, length);
  size_t start = 0;
  for (;;) {
    size_t nl = t_line.find('\n', start);
    if (nl == std::string::npos) break;
    {
      std::lock_guard<std::mutex> lock(SinkMutex());
      for (int i = 0; i < kMaxSinks; ++i)
        if (g_sinks[i]) g_sinks[i]->Write(t_line.data() + start, static_cast<int>(nl + 1 - start));
    }
    start = nl + 1;
  }
  if (start) t_line.erase(0, start);
}

// When this is false, no formatting happens and nothing is buffered.
inline bool Listening() { return g_sink_count.load(std::memory_order_relaxed) > 0; }

}  // namespace

zLogStream& zLogStream::operator<<(const char* text) {
  if (Listening()) {
    // A null pointer is logged as "(null)".
    if (!text) text = "(null)";
    Emit(text, std::strlen(text));
  }
  return *this;
}

zLogStream& zLogStream::operator<<(const zString& text) {
  // Empty text is skipped, since its Text() may be null.
  if (Listening() && text.Length() > 0) Emit(text.Text(), static_cast<size_t>(text.Length()));
  return *this;
}

zLogStream& zLogStream::operator<<(const std::string& text) {
  if (Listening()) Emit(text.data(), text.size());
  return *this;
}

zLogStream& zLogStream::operator<<(char c) {
  if (Listening()) Emit(&c, 1);
  return *this;
}

// snprintf returns the full formatted length, which can exceed the buffer, so at most the 63 bytes
// actually written are emitted. The return inside the macro serves as each operator's return.
#define ZLOG_FORMAT(fmt, value)                                \
  do {                                                         \
    if (Listening()) {                                         \
      char buffer[64];                                         \
      int n = std::snprintf(buffer, sizeof buffer, fmt, value); \
      if (n > 0) Emit(buffer, static_cast<size_t>(n < 64 ? n : 63)); \
    }                                                          \
    return *this;                                              \
  } while (0)

zLogStream& zLogStream::operator<<(int32_t value) { ZLOG_FORMAT("%" PRId32, value); }
zLogStream& zLogStream::operator<<(uint32_t value) { ZLOG_FORMAT("%" PRIu32, value); }
zLogStream& zLogStream::operator<<(int64_t value) { ZLOG_FORMAT("%" PRId64, value); }
zLogStream& zLogStream::operator<<(uint64_t value) { ZLOG_FORMAT("%" PRIu64, value); }
// %g needs a double, so the float is promoted.
zLogStream& zLogStream::operator<<(float value) { ZLOG_FORMAT("%g", static_cast<double>(value)); }
zLogStream& zLogStream::operator<<(double value) { ZLOG_FORMAT("%g", value); }
zLogStream& zLogStream::operator<<(const void* pointer) { ZLOG_FORMAT("%p", pointer); }

// Adding a sink that is already registered, or adding to a full table, does nothing.
void zLogStream::AddSink(zLogSink* sink) {
  if (!sink) return;
  std::lock_guard<std::mutex> lock(SinkMutex());
  for (int i = 0; i < kMaxSinks; ++i)
    if (g_sinks[i] == sink) return;
  for (int i = 0; i < kMaxSinks; ++i) {
    if (!g_sinks[i]) {
      g_sinks[i] = sink;
      g_sink_count.fetch_add(1);
      return;
    }
  }
}

// Clears every matching entry and lowers the count once for each.
void zLogStream::RemoveSink(zLogSink* sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  for (int i = 0; i < kMaxSinks; ++i) {
    if (g_sinks[i] == sink) {
      g_sinks[i] = nullptr;
      g_sink_count.fetch_sub(1);
    }
  }
}

bool zLogStream::HasSinks() { return Listening(); }

// Completes a pending partial line with '\n'. Emit("", 0) only runs the line splitting.
void zLogStream::Flush() {
  if (t_line.empty()) return;
  t_line.push_back('\n');
  Emit("", 0);
}

zLogStream& zLogBegin(const char* prefix, const char* function, const char* file, int line) {
  // Source paths are relative to the repository; a build that compiled a
  // file through a relative path ("../core/x.cpp", as compiler caches do)
  // still reports it from the repository's root.
  if (!file) file = "";
  while (file[0] == '.' && (file[1] == '/' || (file[1] == '.' && file[2] == '/'))) file += file[1] == '/' ? 2 : 3;
  // Without sinks the header is skipped too, and the caller's later << calls fall through
  // Listening().
  if (!Listening()) return zLog;
  // The result is, for example, "[!] zThing::Do (framework/…/zlog_test.cpp:15) ".
  return zLog << prefix << function << " (" << file << ":" << static_cast<int32_t>(line) << ") ";
}

// Turns "[*] zArchive::OpenRead (framework/filesystem/zarchive.cpp:12) Index is missing.\n" into
// "warning: Index is missing.\n".
std::string zLogUserText(const char* line, size_t length) {
  std::string text(line ? line : "", line ? length : 0);
  std::string level;
  // "[!] " becomes "error: " and "[*] " becomes "warning: ". Any other one-byte tag, such as "[H]
  // ", is dropped with no level word.
  if (text.size() >= 4 && text[0] == '[' && text[2] == ']' && text[3] == ' ') {
    if (text[1] == '!') level = "error: ";
    else if (text[1] == '*') level = "warning: ";
    text.erase(0, 4);
  }
  // "Class::Method (path:line) ": a name without spaces, then a parenthesised
  // place ending in ":<digits>)".
  const size_t space = text.find(' ');
  // The place is removed only when the first word is followed directly by " (". In "plain text
  // (not a place)" the first space is followed by 't', so the text stays.
  if (space != std::string::npos && space > 0 && space + 1 < text.size() && text[space + 1] == '(') {
    const size_t close = text.find(") ", space);
    const size_t colon = close == std::string::npos ? std::string::npos : text.rfind(':', close);
    // The colon must come after the first space, and at least one byte must lie between it and
    // ")", all of them digits.
    bool digits = colon != std::string::npos && colon > space && colon + 1 < close;
    for (size_t i = colon + 1; digits && i < close; ++i) digits = text[i] >= '0' && text[i] <= '9';
    if (digits) text.erase(0, close + 2);
  }
  // "disc:" is removed only at the start, or after a quote or a space. After an erase, the search
  // resumes at the same position.
  for (size_t at = text.find("disc:"); at != std::string::npos; at = text.find("disc:", at)) {
    if (at == 0 || text[at - 1] == '\'' || text[at - 1] == '"' || text[at - 1] == ' ')
      text.erase(at, 5);
    else
      at += 5;
  }
  return level + text;
}

// --- sinks -----------------------------------------------------------------

zLogFileSink::zLogFileSink() : file_(stderr), owned_(false) {}

zLogFileSink::zLogFileSink(const char* path) {
  // Appends in binary. If the open fails, file_ is null and Write does nothing.
  file_ = path ? std::fopen(path, "ab") : nullptr;
  owned_ = file_ != nullptr;
}

zLogFileSink::~zLogFileSink() {
  if (owned_ && file_) std::fclose(static_cast<FILE*>(file_));
}

void zLogFileSink::Write(const char* line, int length) {
  if (!file_) return;
  std::fwrite(line, 1, static_cast<size_t>(length), static_cast<FILE*>(file_));
  // Flushed after every line so each line reaches the file as soon as it is written.
  std::fflush(static_cast<FILE*>(file_));
}

// Registers itself on construction, so only text logged while a capture is alive is collected.
zLogCapture::zLogCapture() : mutex_(new std::mutex) { zLogStream::AddSink(this); }

zLogCapture::~zLogCapture() {
  // Emit calls Write while holding the sink mutex, so once RemoveSink returns no Write to this
  // object is running and the mutex can be deleted.
  zLogStream::RemoveSink(this);
  delete static_cast<std::mutex*>(mutex_);
}

void zLogCapture::Write(const char* line, int length) {
  // Lines, Text and Contains do not take the sink mutex, so this mutex guards the vector against a
  // concurrent Write.
  std::lock_guard<std::mutex> lock(*static_cast<std::mutex*>(mutex_));
  lines_.emplace_back(line, static_cast<size_t>(length));
}

std::vector<std::string> zLogCapture::Lines() const {
  std::lock_guard<std::mutex> lock(*static_cast<std::mutex*>(mutex_));
  // Returns a copy taken under the lock.
  return lines_;
}

std::string zLogCapture::Text() const {
  std::lock_guard<std::mutex> lock(*static_cast<std::mutex*>(mutex_));
  std::string all;
  for (const auto& l : lines_) all += l;
  return all;
}

bool zLogCapture::Contains(const std::string& text) const {
  std::lock_guard<std::mutex> lock(*static_cast<std::mutex*>(mutex_));
  for (const auto& l : lines_)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

void zLogCapture::Clear() {
  std::lock_guard<std::mutex> lock(*static_cast<std::mutex*>(mutex_));
  lines_.clear();
}
