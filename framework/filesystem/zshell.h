#pragma once
// Running commands and opening addresses for the game.
//
// Trust boundary: command lines come from the game's own scripts, which are
// part of the shipped data (the same trust as the executable). They are run
// as given through /bin/sh -c, because the game's scripts write shell command
// lines. Nothing the player types or any other outside input may be put into
// a command line; callers pass fixed commands from the data only.

#include "framework/data_structure/zstring.h"

// Runs the command line through "/bin/sh -c" with standard input from
// /dev/null and standard output and error piped back; logs
// "[H] Execute command '<line>'" and then every output line (read 255 bytes
// at a time). Answers the exit status: the exit code of a normal exit,
// 128 + the signal number when the shell was killed, -1 when the command could
// not be started (or for an empty line).
int zRunCommandLine(const zString& line);

// Opens an address (web page, file) with the desktop's opener. The default
// opener starts "xdg-open" with posix_spawnp and an argument vector (never a
// shell) and does not wait for it. Addresses starting with '-' are refused.
// Tests install a fake that records the address.
using zShellOpener = bool (*)(const char* address, void* user);
void zSetShellOpener(zShellOpener opener, void* user);  // null: the default
bool zShellOpen(const char* address);
bool zDefaultShellOpener(const char* address, void* user);
