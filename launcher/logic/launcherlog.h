#pragma once
// The launcher's log file: $XDG_STATE_HOME/brisquel/launcher.log (default
// ~/.local/state/brisquel/launcher.log). Every engine log line of the
// launcher and of the game it runs goes there, so a player can send it
// along with a report. A log past 1 MiB is kept as launcher.log.old and a
// fresh one started.

#include <string>

// The log's path by the XDG rules (relative variables are ignored); empty
// when neither XDG_STATE_HOME nor HOME gives a directory.
std::string LauncherLogPath();

// Creates the directory, rotates a large log, and sends the log to the file
// until LauncherCloseLog. False (nothing changed) when the file cannot be
// opened.
bool LauncherOpenLog(const std::string& path);
void LauncherCloseLog();
// The open log file's path; empty when none is open.
const std::string& LauncherLogFile();
