#pragma once
// The launcher's command line:
//   --config FILE  the settings file (default: the user's configuration
//                  directory, configlocation.h)
//   --data DIR     the game data directory (default: found next to the
//                  executable, else "data" in the working directory; gamedata.h)
//   --help
// The executable fills LauncherOptions from argv before the toolkit starts;
// the launcher application reads them in OnInit. Without a command line
// (tests) every field keeps its default and the launcher works in the
// working directory.

#include <string>

struct LauncherOptions {
  std::string config;         // settings file; empty: GameConfigurationPath() as it stands
  bool config_given = false;  // --config: no file is moved from the working directory
  std::string data;           // game data directory; empty: as found (gamedata.h)
  bool help = false;
  bool version = false;
};

// The process's options (defaults until the executable parses argv).
LauncherOptions& TheLauncherOptions();

// Parses argv[1..]; false with a message in error on a bad command line.
bool ParseLauncherOptions(int argc, const char* const* argv, LauncherOptions& options, std::string& error);

// The --help text.
const char* LauncherUsage();
