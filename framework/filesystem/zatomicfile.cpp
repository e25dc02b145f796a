/*
 * Implements the atomic save: the data goes to a per-process temporary beside the target, is
 * written whole and synced, is renamed over the target, and then the directory is synced.
 * zMakeDirectories creates a path one component at a time with plain POSIX calls.
 */
#include "framework/filesystem/zatomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framework/data_structure/zlog.h"

namespace {

// Loops because write may store only part of the data. A write interrupted by a signal (EINTR) is
// retried; any other error fails.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= size_t(written);
  }
  return true;
}

// Best effort: a file system that cannot sync directories still renamed.
void SyncDirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // Examples: "a/b/c" gives "a/b", "/c" gives "/", and "c" gives ".".
  const std::string dir = slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : path.substr(0, slash));
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool zMakeDirectories(const std::string& dir, unsigned mode) {
  if (dir.empty()) return false;
  // For "a/b/c", mkdir runs on "a", "a/b" and "a/b/c"; starting at 1 avoids an empty first part
  // for an absolute path. EEXIST is tolerated, so the final stat is what confirms dir is a
  // directory and not a file.
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i != dir.size() && dir[i] != '/') continue;
    const std::string part = dir.substr(0, i);
    if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string zAtomicTemporaryName(const std::string& path) {
  return path + ".tmp." + std::to_string(static_cast<long>(::getpid()));
}

bool zWriteFileAtomic(const std::string& path, const void* data, size_t size, unsigned mode, const char* who) {
  if (path.empty()) {
    ZLOG_ERROR(who) << "No file name to write.\n";
    return false;
  }
  const std::string temp = zAtomicTemporaryName(path);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) {
    ZLOG_ERROR(who) << "Could not create '" << temp << "': " << std::strerror(errno) << "\n";
    return false;
  }
  bool ok = WriteAll(fd, static_cast<const char*>(data), size) && ::fsync(fd) == 0;
  // errno is saved before close, so a failed write or sync is reported with its own error, not
  // close's.
  int error = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) ok = false, error = errno;
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false, error = errno;
  if (!ok) {
    ZLOG_ERROR(who) << "Could not write '" << path << "': " << std::strerror(error) << "\n";
    ::unlink(temp.c_str());
    return false;
  }
  SyncDirectoryOf(path);
  return true;
}
