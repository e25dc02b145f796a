/*
 * Reads, writes and guards the local service's store file. Loading first sweeps leftover
 * temporaries and then reads the file under a size cap. It then parses the file line by line into
 * SteamStoreData, and on rejection or damaged lines it moves or copies the original into a
 * rotating set of .bad copies before any save can replace it. Saving formats the whole data as
 * text and hands it to an atomic write. The parser fills the data only through IsAchieved,
 * SetAchieved and AddBoard, so uniqueness by name and the count bounds hold for parsed data too.
 */
#include "steam/steamstore.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zatomicfile.h"

bool SteamStoreData::IsAchieved(const std::string& name) const {
  for (const std::string& a : achieved)
    if (a == name) return true;
  return false;
}

void SteamStoreData::SetAchieved(const std::string& name) {
  // A duplicate and an over-bound name both return silently, so a caller cannot tell which
  // happened.
  if (IsAchieved(name) || static_cast<int>(achieved.size()) >= kSteamStoreMaxAchievements) return;
  achieved.push_back(name);
}

SteamStoreBoard* SteamStoreData::Board(const std::string& name) {
  for (SteamStoreBoard& b : boards)
    if (b.name == name) return &b;
  return nullptr;
}

const SteamStoreBoard* SteamStoreData::Board(const std::string& name) const {
  for (const SteamStoreBoard& b : boards)
    if (b.name == name) return &b;
  return nullptr;
}

SteamStoreBoard* SteamStoreData::AddBoard(const std::string& name) {
  // Looks for the name first, so a repeated name reuses its board instead of making a second one.
  if (SteamStoreBoard* b = Board(name)) return b;
  if (static_cast<int>(boards.size()) >= kSteamStoreMaxBoards) return nullptr;
  boards.emplace_back();
  boards.back().name = name;
  return &boards.back();
}

bool SteamStoreValidApiName(const std::string& name) {
  if (name.empty() || name.size() > kSteamStoreMaxName) return false;
  for (char c : name) {
    // Only [A-Za-z0-9_] passes. Bytes above 0x7f never match any range, whether char is signed or
    // not.
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool SteamStoreValidBoardName(const std::string& name) {
  if (name.empty() || name.size() > kSteamStoreMaxName) return false;
  if (name.front() == ' ' || name.back() == ' ') return false;
  for (char c : name)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

namespace {

// Accepts only an absolute value of at most 2048 bytes and strips trailing slashes while more than
// one byte remains. For example, "/home/u//" becomes "/home/u" and "/" stays "/".
bool AbsoluteEnv(const char* var, std::string& out) {
  const char* v = std::getenv(var);
  if (!v || v[0] != '/') return false;
  size_t n = std::strlen(v);
  if (n > 2048) return false;
  out.assign(v, n);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return true;
}

// Strict decimal int32: optional '-', 1-10 digits, nothing else.
bool ParseInt(const std::string& text, int32_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  // Rejects "" and a lone "-". The 10-digit cap keeps the int64 accumulation far from overflow,
  // and the range check below then decides. "-2147483648" passes, "2147483648" fails.
  if (i == text.size() || text.size() - i > 10) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// Splits off the first blank-separated word; rest is what follows the blank.
bool TakeWord(const std::string& line, size_t& pos, std::string& word) {
  // A word must be followed by a blank. A keyword with no argument, such as a bare "achieved",
  // therefore fails, and two blanks in a row give an empty word, which also fails.
  size_t end = line.find(' ', pos);
  if (end == std::string::npos) return false;
  word = line.substr(pos, end - pos);
  pos = end + 1;
  return !word.empty();
}

// Applies one record line; false when it is malformed or over a bound.
bool ParseLine(const std::string& line, SteamStoreData& out) {
  size_t pos = 0;
  std::string keyword, a, b;
  if (!TakeWord(line, pos, keyword)) return false;
  // For "achieved" the API name is this whole remainder. For the other records the remainder is
  // taken again below, after the numbers are split off.
  std::string rest = line.substr(pos);
  if (keyword == "achieved") {
    if (!SteamStoreValidApiName(rest)) return false;
    // Checked here because SetAchieved would ignore an over-bound name silently, while the parser
    // must report it as a skipped line. A duplicate passes and is merged.
    if (!out.IsAchieved(rest) && static_cast<int>(out.achieved.size()) >= kSteamStoreMaxAchievements) return false;
    out.SetAchieved(rest);
    return true;
  }
  if (keyword == "best") {
    int32_t score, rank;
    if (!TakeWord(line, pos, a) || !TakeWord(line, pos, b)) return false;
    std::string name = line.substr(pos);
    if (!ParseInt(a, score) || !ParseInt(b, rank) || rank < 1 || !SteamStoreValidBoardName(name)) return false;
    SteamStoreBoard* board = out.AddBoard(name);
    if (!board) return false;
    // Several best lines for one board merge to the highest score together with that line's rank.
    // With equal scores the first one read stays.
    if (!board->has_score || score > board->best) {
      board->has_score = true;
      board->best = score;
      board->rank = rank;
    }
    return true;
  }
  if (keyword == "rival") {
    int32_t score;
    if (!TakeWord(line, pos, a)) return false;
    std::string name = line.substr(pos);
    if (!ParseInt(a, score) || !SteamStoreValidBoardName(name)) return false;
    SteamStoreBoard* board = out.AddBoard(name);
    // A 257th rival on one board makes the line invalid and counts as skipped.
    if (!board || static_cast<int>(board->rivals.size()) >= kSteamStoreMaxRivals) return false;
    board->rivals.push_back(score);
    return true;
  }
  return false;
}

}  // namespace

// XDG_DATA_HOME wins when absolute. A HOME of "/" is dropped before the suffix so the result is
// "/.local/share/brisquel" and not "//.local/...".
std::string SteamStoreDirectory() {
  std::string base;
  if (AbsoluteEnv("XDG_DATA_HOME", base)) return base + "/brisquel";
  if (AbsoluteEnv("HOME", base)) return (base == "/" ? std::string() : base) + "/.local/share/brisquel";
  return std::string();
}

bool SteamStoreParse(const char* data, size_t size, SteamStoreData& out, int* skipped_lines) {
  out = SteamStoreData();
  if (skipped_lines) *skipped_lines = 0;
  // The size is checked before any scanning, so an oversized buffer is never parsed and out stays
  // empty.
  if (size > kSteamStoreMaxBytes) {
    ZLOG_ERROR("SteamStore::Parse") << "Store file is too large (" << static_cast<uint64_t>(size) << " bytes).\n";
    return false;
  }
  size_t pos = 0;
  int line_number = 0;
  bool header = false;
  while (pos < size) {
    const char* start = data + pos;
    const void* nl = std::memchr(start, '\n', size - pos);
    // The last line may lack a '\n' and is then taken up to the end. pos steps over the newline
    // only when one was found.
    size_t length = nl ? static_cast<size_t>(static_cast<const char*>(nl) - start) : size - pos;
    pos += length + (nl ? 1 : 0);
    ++line_number;
    // The '\r' is stripped before the length test, so a 512-byte line ending in CRLF still fits.
    if (length > 0 && start[length - 1] == '\r') --length;
    if (length > kSteamStoreMaxLine) {
      // A too-long first line cannot be the header, so the file is rejected instead of the line
      // being skipped.
      if (!header) {
        ZLOG_ERROR("SteamStore::Parse") << "Store file header is missing.\n";
        return false;
      }
      ZLOG_WARNING("SteamStore::Parse") << "Line " << line_number << " is too long, skipped.\n";
      if (skipped_lines) ++*skipped_lines;
      continue;
    }
    std::string line(start, length);
    if (!header) {
      if (line != kSteamStoreHeader) {
        ZLOG_ERROR("SteamStore::Parse") << "Store file header is missing.\n";
        return false;
      }
      header = true;
      continue;
    }
    // Blank lines after the header are ignored and are not counted as skipped.
    if (line.empty()) continue;
    if (!ParseLine(line, out)) {
      ZLOG_WARNING("SteamStore::Parse") << "Line " << line_number << " is not valid, skipped.\n";
      if (skipped_lines) ++*skipped_lines;
    }
  }
  // An empty buffer never sees a header and is rejected. SteamStoreLoad, by contrast, treats a
  // missing file as an empty store.
  if (!header) {
    ZLOG_ERROR("SteamStore::Parse") << "Store file header is missing.\n";
    out = SteamStoreData();
    return false;
  }
  return true;
}

// Writes the header, then all achievements, then each board's best line followed by its rival
// lines. Rival lines re-create their board through AddBoard when read back.
std::string SteamStoreFormat(const SteamStoreData& data) {
  std::string text = std::string(kSteamStoreHeader) + "\n";
  for (const std::string& a : data.achieved) text += "achieved " + a + "\n";
  for (const SteamStoreBoard& b : data.boards) {
    if (b.has_score) text += "best " + std::to_string(b.best) + " " + std::to_string(b.rank) + " " + b.name + "\n";
    for (int32_t r : b.rivals) text += "rival " + std::to_string(r) + " " + b.name + "\n";
  }
  return text;
}

namespace {

// Loops over partial writes and retries after EINTR. Any other error ends the write with false.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

namespace {

// Taken when the program starts: temporaries older than this were left by an
// earlier process, whatever their pid says now.
const time_t g_process_start = std::time(nullptr);

// For example, "a/b" gives "a", "/x" gives "/", and "x" gives ".".
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes room for a new "<path>.bad": drops the oldest copy and shifts the
// others up by one. False when a copy cannot be moved (the new one must then
// not be written over the newest).
bool ShiftBadCopies(const std::string& path) {
  // With 5 copies this deletes ".bad.4", then renames ".bad.3" to ".bad.4" and so on down to
  // ".bad" to ".bad.1". A copy that does not exist (ENOENT) is not an error.
  std::string oldest = SteamStoreBadCopyPath(path, kSteamStoreBadCopies - 1);
  if (::unlink(oldest.c_str()) != 0 && errno != ENOENT) return false;
  for (int n = kSteamStoreBadCopies - 2; n >= 0; --n) {
    std::string from = SteamStoreBadCopyPath(path, n), to = SteamStoreBadCopyPath(path, n + 1);
    if (::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT) return false;
  }
  return true;
}

// Moves an unusable store file aside as the newest copy.
void SetAside(const std::string& path) {
  std::string bad = SteamStoreBadCopyPath(path, 0);
  // ".bad" was just shifted to ".bad.1", so this rename does not replace an earlier copy.
  if (!ShiftBadCopies(path) || ::rename(path.c_str(), bad.c_str()) != 0) {
    ZLOG_ERROR("SteamStore::Load") << "Could not move the unreadable store file '" << path << "' aside: "
                                   << std::strerror(errno) << "\n";
    return;
  }
  ZLOG_WARNING("SteamStore::Load") << "Unreadable store file kept as '" << bad << "'.\n";
}

// Copies the bytes of a store file with damaged lines aside as the newest copy.
void KeepDamagedCopy(const std::string& path, const std::string& bytes, int skipped) {
  std::string bad = SteamStoreBadCopyPath(path, 0);
  int fd = -1;
  // O_EXCL makes the open fail instead of overwriting when ".bad" is still there, and O_NOFOLLOW
  // refuses a symbolic link at that name. The copy is created with mode 0600.
  if (ShiftBadCopies(path)) fd = ::open(bad.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  bool ok = fd >= 0 && WriteAll(fd, bytes);
  // A failed close also counts as failure, and the logged errno is from the last call that failed.
  if (fd >= 0) ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ZLOG_ERROR("SteamStore::Load") << "Could not keep the damaged lines of '" << path << "' in '" << bad
                                   << "': " << std::strerror(errno) << "\n";
    return;
  }
  ZLOG_WARNING("SteamStore::Load") << "Store file '" << path << "' has " << skipped
                                   << " damaged line(s); the whole file is kept as '" << bad << "'.\n";
}

// "<digits>" of at most 10 characters, as a pid; -1 otherwise.
long ParsePid(const char* text) {
  size_t n = std::strlen(text);
  // Uses the same 10-digit cap as ParseInt. "0" parses to 0, which ProcessAlive treats as gone,
  // and values above INT_MAX give -1 and are skipped.
  if (n == 0 || n > 10) return -1;
  long long v = 0;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    v = v * 10 + (text[i] - '0');
  }
  return v > INT_MAX ? -1 : static_cast<long>(v);
}

bool ProcessAlive(long pid) {
  if (pid <= 0) return false;  // kill(0, ...) would address our own process group
  if (pid == static_cast<long>(::getpid())) return true;
  // EPERM means a process with that pid exists but cannot be signalled, so it counts as alive.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

std::string SteamStoreBadCopyPath(const std::string& path, int n) {
  // n of 0 or less gives "<path>.bad", and n = 3 gives "<path>.bad.3".
  return n <= 0 ? path + ".bad" : path + ".bad." + std::to_string(n);
}

int SteamStoreRemoveStaleTemporaries(const std::string& path) {
  std::string dir = DirectoryOf(path);
  // For "…/steam-store.txt" the prefix is "steam-store.txt.tmp.", and the pid is the rest of the
  // name.
  std::string prefix = BaseOf(path) + ".tmp.";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  int removed = 0;
  int examined = 0;
  while (dirent* entry = ::readdir(d)) {
    // Every entry counts toward the 4096 limit, including non-matching ones, so a very large
    // directory is only partly swept.
    if (++examined > 4096) break;
    const char* name = entry->d_name;
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
    long pid = ParsePid(name + prefix.size());
    // A name with a non-numeric suffix, such as "steam-store.txt.tmp.abc", is left alone.
    if (pid < 0) continue;
    struct stat st;
    if (::fstatat(::dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // The stat does not follow links, so a link is judged and removed as itself and never through
    // its target. Directories and other kinds are kept.
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
    // A file is kept only when its pid is alive and it was modified since this process started. A
    // pid reused by another program does not protect a file older than this run.
    if (ProcessAlive(pid) && st.st_mtime >= g_process_start) continue;  // a save under way
    // Flag 0 removes a file or link only, never a directory.
    if (::unlinkat(::dirfd(d), name, 0) != 0) continue;
    ZLOG_WARNING("SteamStore::Load") << "Removed the temporary '" << dir << "/" << name
                                     << "' of an interrupted save.\n";
    ++removed;
  }
  ::closedir(d);
  return removed;
}

bool SteamStoreLoad(const std::string& path, SteamStoreData& out) {
  out = SteamStoreData();
  SteamStoreRemoveStaleTemporaries(path);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // No file is the normal first run and gives an empty store. Any other open error also tries to
    // move the file aside.
    if (errno == ENOENT) return true;
    ZLOG_ERROR("SteamStore::Load") << "Could not open '" << path << "': " << std::strerror(errno) << "\n";
    SetAside(path);
    return false;
  }
  std::string bytes;
  char chunk[16384];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    // The check runs before appending, so the buffer never grows past the cap. A file of exactly
    // kSteamStoreMaxBytes is accepted.
    if (bytes.size() + static_cast<size_t>(n) > kSteamStoreMaxBytes) {
      ZLOG_ERROR("SteamStore::Load") << "Store file '" << path << "' is too large.\n";
      ::close(fd);
      SetAside(path);
      return false;
    }
    bytes.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!ok) {
    ZLOG_ERROR("SteamStore::Load") << "Could not read '" << path << "'.\n";
    SetAside(path);
    return false;
  }
  int skipped = 0;
  if (!SteamStoreParse(bytes.data(), bytes.size(), out, &skipped)) {
    SetAside(path);
    return false;
  }
  // The parsed data is still used. Only the original bytes are copied aside, so the skipped lines
  // survive the next save.
  if (skipped > 0) KeepDamagedCopy(path, bytes, skipped);
  return true;
}

bool SteamStoreSave(const std::string& path, const SteamStoreData& data) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  // slash > 0 skips a file directly under "/" and names with no directory, where there is nothing
  // to create.
  if (slash != std::string::npos && slash > 0 && !zMakeDirectories(dir)) {
    ZLOG_ERROR("SteamStore::Save") << "Could not create the directory '" << dir << "': " << std::strerror(errno)
                                    << "\n";
    return false;
  }
  const std::string text = SteamStoreFormat(data);
  return zWriteFileAtomic(path, text.data(), text.size(), 0600, "SteamStore::Save");
}
