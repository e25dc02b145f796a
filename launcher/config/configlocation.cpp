/*
 * Computes, holds and migrates the process-wide settings path. GameConfigurationUserPath derives
 * the preferred location from the environment. SetGameConfigurationPath stores a path in a
 * function-local static that GameConfigurationPath returns. MoveWorkingDirectoryConfiguration
 * copies a bare-named file from the working directory to a given path and then removes the old
 * one.
 */
#include "launcher/config/configlocation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zatomicfile.h"

namespace {

constexpr const char kLegacyName[] = "brisquel.conf";

zString& Path() {
  static zString path(kLegacyName);
  return path;
}

bool Absolute(const char* value) { return value && value[0] == '/'; }

// Compares device and inode, so two different names for one file count as the same file; false
// when either stat fails.
bool SameFile(const char* a, const char* b) {
  struct stat sa, sb;
  return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::string GameConfigurationUserPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (Absolute(config)) return std::string(config) + "/brisquel/" + kLegacyName;
  const char* home = std::getenv("HOME");
  if (Absolute(home)) return std::string(home) + "/.config/brisquel/" + kLegacyName;
  return kLegacyName;
}

const zString& GameConfigurationPath() { return Path(); }
void SetGameConfigurationPath(const zString& path) { Path() = path.IsEmpty() ? zString(kLegacyName) : path; }

std::string GameConfigurationBadPath(const std::string& path) { return path + ".bad"; }

bool MoveWorkingDirectoryConfiguration(const std::string& path) {
  struct stat st;
  // There is nothing to move when the target is the bare name itself or no regular file of that
  // name exists.
  if (path == kLegacyName || ::stat(kLegacyName, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (SameFile(kLegacyName, path.c_str())) return false;
  if (::stat(path.c_str(), &st) == 0) {
    ZLOG_WARNING("GameConfiguration") << "'brisquel.conf' in the working directory is not used: the settings are in '"
                                      << path << "'.\n";
    return false;
  }
  std::ifstream in(kLegacyName, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in.good() && !in.eof()) return false;
  const std::string text = bytes.str();
  const size_t slash = path.rfind('/');
  // A slash at index 0 names the root, which is not created; a path with no slash needs no
  // directory.
  if (slash != std::string::npos && slash > 0 && !zMakeDirectories(path.substr(0, slash))) {
    ZLOG_ERROR("GameConfiguration") << "Cannot create the settings directory of '" << path << "'.\n";
    return false;
  }
  if (!zWriteFileAtomic(path, text.data(), text.size(), 0644, "GameConfiguration")) return false;
  ::unlink(kLegacyName);
  zLog << "Moved 'brisquel.conf' from the working directory to '" << path << "'.\n";
  return true;
}
