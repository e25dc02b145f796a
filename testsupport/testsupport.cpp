/*
 * Test helpers built on POSIX calls and std::filesystem. TempDir makes a unique directory with
 * mkdtemp and deletes its whole tree on destruction, and WorkDir adds a chdir into that directory
 * which Leave or the destructor undoes. The free functions read and write whole files in binary
 * mode, and RunCommand collects a shell command's standard output through popen. PrintedLines and
 * PrintedSince reduce a log capture to script print lines, and ScopedEnv puts an environment
 * variable back when it leaves scope.
 */
#include "testsupport/testsupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/data_structure/zlog.h"

namespace kvtest {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer; an
  // empty TMPDIR is treated as unset.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kvtest.XXXXXX";
  char* made = mkdtemp(pattern.data());
  // When mkdtemp fails, path_ stays empty, and both the destructor and WorkDir::Enter treat that
  // as having no directory.
  path_ = made ? made : "";
}

TempDir::~TempDir() {
  if (!path_.empty()) {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
  }
}

WorkDir::~WorkDir() { Leave(); }

bool WorkDir::Enter() {
  if (inside_) return true;
  char buffer[4096];
  if (Path().empty() || !getcwd(buffer, sizeof(buffer))) return false;
  old_ = buffer;
  inside_ = chdir(Path().c_str()) == 0;
  return inside_;
}

bool WorkDir::Leave() {
  if (!inside_) return true;
  // inside_ is cleared before the chdir, so a failed return to old_ is not tried again by the
  // destructor.
  inside_ = false;
  return chdir(old_.c_str()) == 0;
}

bool TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::filesystem::path p = std::filesystem::path(path_) / name;
  std::error_code ec;
  std::filesystem::create_directories(p.parent_path(), ec);
  return WriteFile(p.string(), bytes);
}

std::string TempDir::Read(const std::string& name) const { return ReadFile(File(name)); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

CommandResult RunCommand(const std::string& command) {
  CommandResult r;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.output.append(buffer, n);
  const int raw = pclose(p);
  // A command killed by a signal gives -1, the same status as one that could not be started.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

std::vector<std::string> PrintedLines(const zLogCapture& capture) {
  std::vector<std::string> printed;
  for (const std::string& line : capture.Lines()) {
    // rfind at position 0 only tests for the prefix; lines without "[S] " are skipped.
    if (line.rfind("[S] ", 0) != 0) continue;
    std::string body = line.substr(4);
    if (!body.empty() && body.back() == '\n') body.pop_back();
    printed.push_back(body);
  }
  return printed;
}

std::vector<std::string> PrintedSince::Next() {
  const std::vector<std::string> all = PrintedLines(capture_);
  // min covers a capture that now holds fewer print lines than were already seen: with seen_ 5 and
  // 3 lines, the result is empty and seen_ becomes 3.
  std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen_, all.size())), all.end());
  seen_ = all.size();
  return fresh;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  const char* old = std::getenv(name);
  had_ = old != nullptr;
  if (had_) old_ = old;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

}  // namespace kvtest
