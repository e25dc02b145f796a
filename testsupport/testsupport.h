#pragma once
// Helpers shared by the test suites.

#include <string>
#include <vector>

class zLogCapture;

namespace kvtest {

// A fresh empty directory under $TMPDIR, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Writes bytes into a file below the directory (creating parent folders).
  bool Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
};

// A TempDir that can be the process's working directory: Enter() changes
// into it (false when it cannot), Leave() or the destructor changes back.
class WorkDir : public TempDir {
 public:
  WorkDir() = default;
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  bool Enter();
  bool Leave();  // true when not inside, or back in the old directory

 private:
  std::string old_;
  bool inside_ = false;
};

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& bytes);

// Runs a shell command: its exit status (-1 when it could not run or did
// not exit normally) and what it wrote to standard output.
struct CommandResult {
  int status = -1;
  std::string output;
};
CommandResult RunCommand(const std::string& command);

// The script's print lines in the captured log, in order, without the
// "[S] " prefix and the line end.
std::vector<std::string> PrintedLines(const zLogCapture& capture);

// The print lines of a capture read in turns: each Next() gives the lines
// printed since the last call.
class PrintedSince {
 public:
  explicit PrintedSince(const zLogCapture& capture) : capture_(capture) {}
  std::vector<std::string> Next();

 private:
  const zLogCapture& capture_;
  size_t seen_ = 0;
};

// Sets an environment variable for the scope (null value: unset); the old
// value, or its absence, comes back with the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_, old_;
  bool had_ = false;
};

}  // namespace kvtest
