/*
 * Chooses and holds the directory of the game's data and rewrites design-style "data/" file names
 * into it; the choice lives in one function-local string that starts as "data".
 */
#include "applications/redoziz/gamedata.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace {

std::string& Directory() {
  static std::string directory = "data";
  return directory;
}

bool HoldsArchive(const std::string& directory) {
  struct stat st;
  // Only a regular file named brisquel.zac counts; a directory of that name does not.
  return ::stat((directory + "/brisquel.zac").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string ExecutableDirectory() {
  char buffer[PATH_MAX];
  // readlink does not end the text, so the returned length n builds the string; one byte of the
  // buffer is left spare.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  std::string path(buffer, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  // For "/x" the slash is at index 0, and "/" is kept rather than an empty string.
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

std::string FindGameDataDirectory(const std::string& executable_dir) {
  if (!executable_dir.empty()) {
    const std::string installed = executable_dir + "/../share/brisquel/data";
    if (HoldsArchive(installed)) return installed;
  }
  return "data";
}

const std::string& GameDataDirectory() { return Directory(); }

void SetGameDataDirectory(const std::string& directory) {
  std::string d = directory.empty() ? std::string("data") : directory;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  Directory() = d;
}

std::string GameDataPath(const char* name) {
  if (!name) return std::string();
  if (std::strncmp(name, "data/", 5) != 0) return name;
  // E.g. with "/opt/d" in use, "data/brisquel.zac" becomes "/opt/d/brisquel.zac".
  return Directory() + "/" + (name + 5);
}
