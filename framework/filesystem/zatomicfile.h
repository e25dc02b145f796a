#pragma once
// Saving a file so that a crash or a full disk never leaves it half written:
// the one home of the write-to-temporary, sync, rename sequence. Every saver
// of player data (settings, statistics, replays) goes through it.

#include <cstddef>
#include <string>

// Creates dir and every missing parent with the given mode. True when dir
// exists as a directory afterwards.
bool zMakeDirectories(const std::string& dir, unsigned mode = 0700);

// The temporary name a save of path writes first: "<path>.tmp.<pid>".
std::string zAtomicTemporaryName(const std::string& path);

// Writes size bytes to path atomically: the temporary above (same directory,
// created with mode, never through a symbolic link) is written whole and
// synced, renamed over path, and the directory is synced so the rename
// survives a power cut. On any failure the temporary is removed, path keeps
// its old contents, one log line naming `who` says what failed, and the
// answer is false.
bool zWriteFileAtomic(const std::string& path, const void* data, size_t size, unsigned mode, const char* who);
