#pragma once
// Where the player's settings file lives.
//
// The launcher keeps "brisquel.conf" in the user's configuration directory,
// $XDG_CONFIG_HOME/brisquel/ (default ~/.config/brisquel/), or in the file
// given with --config. A "brisquel.conf" left in the working directory by an
// older launcher is read once: it is moved to the user's directory (with a
// log line) when that has none yet.
//
// Every GameConfiguration reads and writes the process-wide path below; the
// game start reads its window settings from the same file. Its default, the
// bare name, is the working directory (tests).

#include <string>

#include "framework/data_structure/zstring.h"

// $XDG_CONFIG_HOME/brisquel/brisquel.conf, else $HOME/.config/brisquel/
// brisquel.conf (relative or empty variables are ignored, as the XDG rules
// say); the bare "brisquel.conf" when neither gives a directory.
std::string GameConfigurationUserPath();

// The settings file of this process ("brisquel.conf" until set).
const zString& GameConfigurationPath();
void SetGameConfigurationPath(const zString& path);

// The name a damaged settings file is kept under: path + ".bad".
std::string GameConfigurationBadPath(const std::string& path);

// Moves "brisquel.conf" of the working directory to path when path is
// another file and does not exist yet: its bytes are written to path
// atomically (directories created), then the old file is removed, and one
// log line says so. When path already exists the old file is left alone
// (logged). True when a file was moved.
bool MoveWorkingDirectoryConfiguration(const std::string& path);
