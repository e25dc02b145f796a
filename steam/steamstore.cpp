#include "steam/steamstore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zatomicfile.h"

bool SteamStoreData::IsAchieved(const std::string& name) const {
  for (const std::string& a : achieved)
    if (a == name) return true;
  return false;
}

void SteamStoreData::SetAchieved(const std::string& name) {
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
  if (SteamStoreBoard* b = Board(name)) return b;
  if (static_cast<int>(boards.size()) >= kSteamStoreMaxBoards) return nullptr;
  boards.emplace_back();
  boards.back().name = name;
  return &boards.back();
}

bool SteamStoreValidApiName(const std::string& name) {
  if (name.empty() || name.size() > kSteamStoreMaxName) return false;
  for (char c : name) {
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
  std::string rest = line.substr(pos);
  if (keyword == "achieved") {
    if (!SteamStoreValidApiName(rest)) return false;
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
    if (!board || static_cast<int>(board->rivals.size()) >= kSteamStoreMaxRivals) return false;
    board->rivals.push_back(score);
    return true;
  }
  return false;
}

}  // namespace

std::string SteamStoreDirectory() {
  std::string base;
  if (AbsoluteEnv("XDG_DATA_HOME", base)) return base + "/brisquel";
  if (AbsoluteEnv("HOME", base)) return (base == "/" ? std::string() : base) + "/.local/share/brisquel";
  return std::string();
}

bool SteamStoreParse(const char* data, size_t size, SteamStoreData& out) {
  out = SteamStoreData();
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
    size_t length = nl ? static_cast<size_t>(static_cast<const char*>(nl) - start) : size - pos;
    pos += length + (nl ? 1 : 0);
    ++line_number;
    if (length > 0 && start[length - 1] == '\r') --length;
    if (length > kSteamStoreMaxLine) {
      if (!header) {
        ZLOG_ERROR("SteamStore::Parse") << "Store file header is missing.\n";
        return false;
      }
      ZLOG_WARNING("SteamStore::Parse") << "Line " << line_number << " is too long, skipped.\n";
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
    if (line.empty()) continue;
    if (!ParseLine(line, out)) ZLOG_WARNING("SteamStore::Parse") << "Line " << line_number << " is not valid, skipped.\n";
  }
  if (!header) {
    ZLOG_ERROR("SteamStore::Parse") << "Store file header is missing.\n";
    out = SteamStoreData();
    return false;
  }
  return true;
}

std::string SteamStoreFormat(const SteamStoreData& data) {
  std::string text = std::string(kSteamStoreHeader) + "\n";
  for (const std::string& a : data.achieved) text += "achieved " + a + "\n";
  for (const SteamStoreBoard& b : data.boards) {
    if (b.has_score) text += "best " + std::to_string(b.best) + " " + std::to_string(b.rank) + " " + b.name + "\n";
    for (int32_t r : b.rivals) text += "rival " + std::to_string(r) + " " + b.name + "\n";
  }
  return text;
}

bool SteamStoreLoad(const std::string& path, SteamStoreData& out) {
  out = SteamStoreData();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    ZLOG_ERROR("SteamStore::Load") << "Could not open '" << path << "': " << std::strerror(errno) << "\n";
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
    if (bytes.size() + static_cast<size_t>(n) > kSteamStoreMaxBytes) {
      ZLOG_ERROR("SteamStore::Load") << "Store file '" << path << "' is too large.\n";
      ::close(fd);
      return false;
    }
    bytes.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!ok) {
    ZLOG_ERROR("SteamStore::Load") << "Could not read '" << path << "'.\n";
    return false;
  }
  return SteamStoreParse(bytes.data(), bytes.size(), out);
}

bool SteamStoreSave(const std::string& path, const SteamStoreData& data) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  if (slash != std::string::npos && slash > 0 && !zMakeDirectories(dir)) {
    ZLOG_ERROR("SteamStore::Save") << "Could not create the directory '" << dir << "': " << std::strerror(errno)
                                    << "\n";
    return false;
  }
  const std::string text = SteamStoreFormat(data);
  return zWriteFileAtomic(path, text.data(), text.size(), 0600, "SteamStore::Save");
}
