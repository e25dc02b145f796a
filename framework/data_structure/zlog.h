#pragma once
// The engine's single log stream.
//
// Every diagnostic line is composed by chained insertions:
//   ZLOG_ERROR("zLinkedList::Get") << "out of bound linked list access.\n";
// gives "[!] zLinkedList::Get (framework/data_structure/zlinkedlist.cpp:39) out of ...".
// Levels: "[!] " error, "[*] " warning, "[H] " heading, "[|] " progress,
// "[S] " script output; lines without prefix are listings.
//
// The stream has no sink by default: insertions are then (almost) free and the
// text is discarded. Sinks receive whole lines (ending with '\n'); a line is
// assembled per thread, so lines from different threads never interleave.

#include <cstdint>
#include <string>
#include <vector>

class zString;

// Receives complete log lines (including the trailing '\n').
class zLogSink {
 public:
  virtual ~zLogSink() = default;
  virtual void Write(const char* line, int length) = 0;
};

class zLogStream {
 public:
  constexpr zLogStream() = default;

  zLogStream& operator<<(const char* text);
  zLogStream& operator<<(const zString& text);
  zLogStream& operator<<(const std::string& text);
  zLogStream& operator<<(char c);
  zLogStream& operator<<(int32_t value);
  zLogStream& operator<<(uint32_t value);
  zLogStream& operator<<(int64_t value);
  zLogStream& operator<<(uint64_t value);
  zLogStream& operator<<(float value);
  zLogStream& operator<<(double value);
  zLogStream& operator<<(const void* pointer);
  zLogStream& operator<<(bool value) { return *this << (value ? "true" : "false"); }

  // Adds or removes a sink (not owned). Thread-safe.
  static void AddSink(zLogSink* sink);
  static void RemoveSink(zLogSink* sink);
  // True when at least one sink listens; callers may skip expensive messages.
  static bool HasSinks();
  // Writes any partial line of the calling thread to the sinks.
  static void Flush();
};

extern zLogStream zLog;

// Start of a located diagnostic line: prefix, Class::Method and source place.
zLogStream& zLogBegin(const char* prefix, const char* function, const char* file, int line);

// A log line as a player or a tool's user reads it: "[!] " becomes "error: ",
// "[*] " "warning: ", other level markers go; the reporting Class::Method
// with its source place and the file layer's "disc:" prefix are dropped.
// The line end is kept.
std::string zLogUserText(const char* line, size_t length);

#define ZLOG_ERROR(function) zLogBegin("[!] ", function, __FILE__, __LINE__)
#define ZLOG_WARNING(function) zLogBegin("[*] ", function, __FILE__, __LINE__)
#define ZLOG_HEADING() (zLog << "[H] ")
#define ZLOG_PROGRESS() (zLog << "[|] ")
#define ZLOG_SCRIPT() (zLog << "[S] ")

// Sink writing to a C stream (stderr by default) or to a file it opens.
class zLogFileSink : public zLogSink {
 public:
  zLogFileSink();                      // stderr
  explicit zLogFileSink(const char* path);  // appends to the file; IsOpen() tells
  ~zLogFileSink() override;
  bool IsOpen() const { return file_ != nullptr; }
  void Write(const char* line, int length) override;

 private:
  void* file_ = nullptr;  // FILE*
  bool owned_ = false;
};

// Sink that keeps every line in memory; registers itself for its lifetime.
class zLogCapture : public zLogSink {
 public:
  zLogCapture();
  ~zLogCapture() override;
  void Write(const char* line, int length) override;
  std::vector<std::string> Lines() const;
  std::string Text() const;
  // True when some captured line contains the text.
  bool Contains(const std::string& text) const;
  void Clear();

 private:
  mutable void* mutex_;  // std::mutex, kept out of the header
  std::vector<std::string> lines_;
};
