/*
 * Keeps the process-wide launcher options, gives the --help text, and parses argv into a
 * LauncherOptions. Parsing stops at the first bad argument and writes a message into error.
 */
#include "launcher/logic/launcheroptions.h"

LauncherOptions& TheLauncherOptions() {
  // A function-local static is created on the first call, so the executable's parse before the
  // toolkit starts and the later reads in OnInit share one object.
  static LauncherOptions options;
  return options;
}

const char* LauncherUsage() {
  return "Usage: brisquel [options]\n"
         "Starts the Brisquel launcher: settings, each player's controls, and the game.\n"
         "\n"
         "Options:\n"
         "  --config FILE   settings file (default $XDG_CONFIG_HOME/brisquel/brisquel.conf,\n"
         "                  or ~/.config/brisquel/brisquel.conf)\n"
         "  --data DIR      game data directory (default: ../share/brisquel/data next to the\n"
         "                  program, else data/ in the working directory)\n"
         "  --version       the program's version\n"
         "  --help          this text\n"
         "\n"
         "Exit status: 0 after a game or when closed; 1 settings unreadable, 3 audio device,\n"
         "4 game data (the start failures); 130/143 when interrupted by SIGINT/SIGTERM.\n";
}

bool ParseLauncherOptions(int argc, const char* const* argv, LauncherOptions& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // This lambda takes the next argument as the option's value and moves i past it. A missing or
    // empty next argument is an error: "brisquel --data" gives "option --data needs a value".
    auto value = [&](std::string& out) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        error = "option " + arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    // --help and --version do not stop the loop, so a later unknown option still fails. A repeated
    // --data or --config keeps its last value.
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--data") {
      if (!value(o.data)) return false;
    } else if (arg == "--config") {
      if (!value(o.config)) return false;
      o.config_given = true;
    } else {
      error = "unknown option '" + arg + "' (see --help)";
      return false;
    }
  }
  return true;
}
