/*
 * Finds the launcher log's path from XDG_STATE_HOME or HOME, attaches the file to the engine's log
 * stream as a sink, and detaches it again. One sink and its path live in file-level state.
 * LauncherOpenLog drops the previous sink only after the new file has opened. LauncherLogFile
 * gives the path that message texts quote.
 */
#include "launcher/logic/launcherlog.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zatomicfile.h"

namespace {

// 1 << 20 bytes; a file strictly larger than this when the log is opened is renamed to path +
// ".old", which replaces any earlier ".old" file.
constexpr long long kRotateBytes = 1 << 20;

std::unique_ptr<zLogFileSink> g_sink;
std::string g_path;

// Null, empty and relative values such as "state" all fail, so such a variable falls through to
// the next choice.
bool Absolute(const char* value) { return value && value[0] == '/'; }

}  // namespace

std::string LauncherLogPath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (Absolute(state)) return std::string(state) + "/brisquel/launcher.log";
  const char* home = std::getenv("HOME");
  if (Absolute(home)) return std::string(home) + "/.local/state/brisquel/launcher.log";
  return std::string();
}

bool LauncherOpenLog(const std::string& path) {
  if (path.empty()) return false;
  const size_t slash = path.rfind('/');
  // slash > 0 skips a path whose only slash is the leading one, such as "/launcher.log", because
  // its directory is the root.
  if (slash != std::string::npos && slash > 0 && !zMakeDirectories(path.substr(0, slash))) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && st.st_size > kRotateBytes) std::rename(path.c_str(), (path + ".old").c_str());
  auto sink = std::make_unique<zLogFileSink>(path.c_str());
  if (!sink->IsOpen()) return false;
  // Closing here, after the new sink is known to be open, means a failed open leaves the earlier
  // log running.
  LauncherCloseLog();
  g_sink = std::move(sink);
  g_path = path;
  zLogStream::AddSink(g_sink.get());
  const std::time_t now = std::time(nullptr);
  char when[64] = "";
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
  zLog << "[H] Brisquel launcher started " << when << ".\n";
  return true;
}

void LauncherCloseLog() {
  if (!g_sink) return;
  zLogStream::Flush();
  zLogStream::RemoveSink(g_sink.get());
  g_sink.reset();
  g_path.clear();
}

const std::string& LauncherLogFile() { return g_path; }
