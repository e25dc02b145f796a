#pragma once
// The local service's store file: what the player unlocked and scored, kept
// between runs in "$XDG_DATA_HOME/brisquel/steam-store.txt" (falling back to
// "~/.local/share/brisquel/steam-store.txt").
//
// Text, one record per line, '\n' ends a line ('\r' before it is ignored):
//
//   brisquel-steam-store 1           header, always the first line
//   achieved <API name>              an unlocked achievement
//   best <score> <rank> <board name> the player's best score and global rank
//   rival <score> <board name>       another player's score on that board
//
// API names are 1-127 bytes of [A-Za-z0-9_]; board names 1-127 printable
// ASCII bytes (the rest of the line, blanks allowed inside); numbers are
// decimal 32-bit integers, scores may be negative, ranks are 1 or more.
// Rival lines let a store model other players so that ranks mean something;
// the service never writes new ones, it only keeps those it read.
//
// The file is untrusted on read: it is at most 256 KiB, lines at most 512
// bytes, at most 256 achievements, 64 boards and 256 rivals per board. A bad
// line is logged and skipped; a bad header or an oversized file rejects the
// whole file. Writing goes to a temporary file in the same directory
// ("<file>.tmp.<pid>"), which is flushed to disk and renamed over the old one.
//
// Nothing the player earned is lost silently. Loading first removes the
// temporaries an interrupted save left behind (those whose process is gone,
// or that are older than this process). A rejected file is moved aside, and a
// file with damaged lines is copied aside before anything can rewrite it: the
// copies are "<file>.bad" (the newest), then "<file>.bad.1" ... "<file>.bad.4";
// each new copy shifts the older ones up and the oldest is dropped.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr const char* kSteamStoreFileName = "steam-store.txt";
constexpr const char* kSteamStoreHeader = "brisquel-steam-store 1";
constexpr size_t kSteamStoreMaxBytes = 256 * 1024;
constexpr size_t kSteamStoreMaxLine = 512;
constexpr int kSteamStoreMaxAchievements = 256;
constexpr int kSteamStoreMaxBoards = 64;
constexpr int kSteamStoreMaxRivals = 256;
constexpr size_t kSteamStoreMaxName = 127;
constexpr int kSteamStoreBadCopies = 5;  // "<file>.bad" and "<file>.bad.1" ... ".bad.4"

struct SteamStoreBoard {
  std::string name;
  bool has_score = false;  // the player has an entry on this board
  int32_t best = 0;
  int32_t rank = 0;  // 1 or more when has_score
  std::vector<int32_t> rivals;
};

struct SteamStoreData {
  std::vector<std::string> achieved;  // no duplicates
  std::vector<SteamStoreBoard> boards;  // no two with the same name

  bool IsAchieved(const std::string& name) const;
  void SetAchieved(const std::string& name);  // ignored past the achievement bound
  SteamStoreBoard* Board(const std::string& name);
  const SteamStoreBoard* Board(const std::string& name) const;
  // Finds or adds a board; null past the board bound. Adding may move the
  // other boards: pointers from earlier calls are then stale.
  SteamStoreBoard* AddBoard(const std::string& name);
};

// Name checks used by the reader and by the service.
bool SteamStoreValidApiName(const std::string& name);
bool SteamStoreValidBoardName(const std::string& name);

// The store directory: "$XDG_DATA_HOME/brisquel" when XDG_DATA_HOME is an
// absolute path, else "$HOME/.local/share/brisquel" when HOME is absolute,
// else "" (no store: the service then keeps everything in memory).
std::string SteamStoreDirectory();

// Parses a whole store file. False (with a log line) when the file is
// rejected; out is then empty. Bad lines are skipped with a warning and
// counted in *skipped_lines when given.
bool SteamStoreParse(const char* data, size_t size, SteamStoreData& out, int* skipped_lines = nullptr);
// The file text for the data (always parses back to the same data).
std::string SteamStoreFormat(const SteamStoreData& data);

// Reads the file at path, after SteamStoreRemoveStaleTemporaries. A missing
// file is an empty store (true). A file that cannot be read or is rejected
// gives false and an empty store, and is moved to "<path>.bad" (older copies
// shifted, logged). A file with skipped lines is read (true) and its bytes are
// copied to "<path>.bad" the same way, so the next save cannot drop them.
bool SteamStoreLoad(const std::string& path, SteamStoreData& out);

// The n-th copy aside: n = 0 "<path>.bad" (newest), 1 ... 4 "<path>.bad.<n>".
std::string SteamStoreBadCopyPath(const std::string& path, int n);

// Removes "<path>.tmp.<pid>" files (regular files and links only; at most
// 4096 directory entries are looked at) whose pid is 0, not a running process,
// or whose modification time is older than this process. Answers how many
// were removed; each is logged.
int SteamStoreRemoveStaleTemporaries(const std::string& path);
// Writes atomically (temporary file, fsync, rename), creating the directory
// (mode 0700) when needed. False with a log line on any failure; the old file
// is then untouched.
bool SteamStoreSave(const std::string& path, const SteamStoreData& data);
