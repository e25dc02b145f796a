/*
 * Turns the redoziz command line into a RedozizOptions and supplies the usage text.
 * ParseRedozizOptions walks argv from index 1: each option either sets a flag or takes the next
 * argument through the value lambda, and numeric options also go through the number lambda, which
 * checks their range with ParseInteger. Once the loop is done, combinations that cannot run
 * together are rejected. The first failure writes a message into error and returns false; fields
 * parsed before it stay set. An option given twice keeps its last value.
 */
#include "applications/redoziz/redoziz_options.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Parses base-10 text with strtoll and leaves out unchanged on any failure. Null or empty text,
// trailing characters, overflow and values outside min..max all give false. For example "12x"
// stops end at 'x' and is rejected. strtoll skips leading spaces and accepts a sign, so " +5"
// passes.
bool ParseInteger(const char* text, int64_t min, int64_t max, int64_t& out) {
  if (!text || !*text) return false;
  // strtoll sets errno only on error, so it is cleared first; a stale value left by an earlier
  // call would otherwise reject valid input.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  // Overflowing text such as "99999999999999999999" makes strtoll return its limit and set ERANGE,
  // so it is refused even when max is INT64_MAX.
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  out = v;
  return true;
}

// False both when stat fails (missing path) and when the path is a directory or another
// non-regular file.
bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// One string literal with static storage; the caller neither copies nor frees it.
const char* RedozizUsage() {
  return "Usage: redoziz [options]\n"
         "Runs the Korvane viewer: mounts the data, runs the start-up scripts,\n"
         "loads the start scene and advances the engine frame by frame.\n"
         "\n"
         "Options:\n"
         "  --renderer ID      renderer: none (default), gl2, or list to print the ids\n"
         "  --mixer ID         mixer: none (default), al, soft, file, or list to print the ids\n"
         "  --mixer-out FILE   WAV file written by the mixer 'file'\n"
         "  --data PATH        data directory, or data archive file (default ./); with\n"
         "                     --game the game data directory\n"
         "  --start FILE       start scene, or project with --project (default: none, an empty scene)\n"
         "  --project          the start file is a project\n"
         "  --game             start the game: its archive in the data directory (--data DIR,\n"
         "                     else ../share/brisquel/data next to the program, else ./data)\n"
         "                     and the start scene dev/Home.zms\n"
         "  --width N          output width in pixels (default 800)\n"
         "  --height N         output height in pixels (default 600)\n"
         "  --fullscreen       full-screen output\n"
         "  --escape           holding Escape ends the run\n"
         "  --ignore-missing   missing resource files do not end the run\n"
         "  --keep-fs          keep the previous file system as a fallback of the archive\n"
         "  --frames N         end after N frames, run flat out (0, the default: when the\n"
         "                     game ends, paced to the display rate or 60 Hz)\n"
         "  --exec FILE.nut    run this script after the start-up library, then shut down\n"
         "  --script-memory N  bytes of memory the script machine may hold (0, the default:\n"
         "                     the engine's limit of 1 GiB)\n"
         "  --config FILE      read the window settings from this configuration file\n"
         "  --settings FILE    the same as --config\n"
         "  --log FILE         append the log to FILE instead of standard error\n"
         "  --quiet            no log output\n"
         "  --version          the program's version\n"
         "  --record FILE      record the scene (placement and activity of its items)\n"
         "                     after every frame and write it to FILE as the run ends\n"
         "  --replay FILE      play back a recording made with --record over the start\n"
         "                     scene; the run ends after the last recorded frame\n"
         "  --input-script FILE  play the players' actions from FILE (lines 'frame player\n"
         "                     action down|up', e.g. '120 2 Switch down') on a fixed\n"
         "                     frame clock of 1/60 s\n"
         "  --record-input FILE  write the players' actions to FILE in the same format (the\n"
         "                     players' keyboard sets and joypads come from --config)\n"
         "  --seed N           seed of the engine's random generator (0 to 2147483647)\n"
         "  --help             this text\n"
         "  --list-natives     print every registered script function (family, name,\n"
         "                     mask), constant (value) and null handle (type), one per\n"
         "                     line, as a project's script machine holds them; no run\n"
         "  --script-reference print the scripter's reference (Markdown) of the same\n"
         "                     functions, constants and null handles; no run\n"
         "\n"
         "Testing aids:\n"
         "  --virtual-joypad   attach one virtual joypad (8 axes, 16 buttons, 1 hat) before\n"
         "                     the input starts; scripts move it with the test-only\n"
         "                     functions TestVirtualJoypadSetButton(button, down),\n"
         "                     TestVirtualJoypadSetAxis(axis, -32768..32767) and\n"
         "                     TestVirtualJoypadSetHat(hat, hundredths of a degree or -1)\n"
         "  --grab FILE        write the last frame shown to FILE (TGA) when the run ends\n"
         "\n"
         "Exit status: 0 when the run ended normally; 1 settings unreadable, 2 video\n"
         "(also renderer 'list' or an unknown id), 3 audio (also mixer 'list' or an\n"
         "unknown id), 4 data; 5 the run ended on a missing resource; 6 the run ended\n"
         "through a suspended script machine or a script error (or --exec failed);\n"
         "64 bad command line; 69 an option this build cannot serve yet;\n"
         "130/143 ended in order by SIGINT/SIGTERM (Ctrl+C).\n";
}

// --help and --version only set flags, and parsing goes on after them. So "--help --bogus" still
// fails on the unknown option, and main acts on help only after a successful parse.
bool ParseRedozizOptions(int argc, const char* const* argv, RedozizOptions& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes argv[i + 1] and advances i, so the loop skips the value. The next argument is taken as
    // it is, even one that starts with "--": "--start --project" sets start to "--project".
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = "option " + arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    // The message names both range ends. For example "--width 0" gives "option --width needs a
    // whole number from 1 to 16384, not '0'".
    auto number = [&](int64_t min, int64_t max, int64_t& out) {
      std::string text;
      if (!value(text)) return false;
      if (!ParseInteger(text.c_str(), min, max, out)) {
        error = "option " + arg + " needs a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                ", not '" + text + "'";
        return false;
      }
      return true;
    };
    // Scratch value for width and height. Their range 1..16384 fits int32_t, so the narrowing
    // casts keep the value.
    int64_t n = 0;
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--renderer") {
      if (!value(o.renderer)) return false;
    } else if (arg == "--mixer") {
      if (!value(o.mixer)) return false;
    } else if (arg == "--mixer-out") {
      if (!value(o.mixer_out)) return false;
    } else if (arg == "--data") {
      if (!value(o.data)) return false;
      // Archive or directory is decided here from the file system. A path that does not exist
      // gives false (directory mode); Run then rejects it with its own stat check.
      o.data_is_archive = IsRegularFile(o.data);
    } else if (arg == "--start") {
      if (!value(o.start)) return false;
    } else if (arg == "--game") {
      // Only a flag: ChooseGame in Run picks the data and the start scene later, and it overrides
      // this data_is_archive.
      o.game = true;
    } else if (arg == "--project") {
      o.project = true;
    } else if (arg == "--width") {
      if (!number(1, 16384, n)) return false;
      o.width = static_cast<int32_t>(n);
    } else if (arg == "--height") {
      if (!number(1, 16384, n)) return false;
      o.height = static_cast<int32_t>(n);
    } else if (arg == "--fullscreen") {
      o.fullscreen = true;
    } else if (arg == "--escape") {
      o.escape = true;
    } else if (arg == "--ignore-missing") {
      o.ignore_missing = true;
    } else if (arg == "--keep-fs") {
      o.keep_fs = true;
    } else if (arg == "--frames") {
      // Zero is allowed: Run treats 0 frames as an open-ended, paced run.
      if (!number(0, INT64_MAX, o.frames)) return false;
    } else if (arg == "--script-memory") {
      if (!number(0, INT64_MAX, o.script_memory)) return false;
    } else if (arg == "--exec") {
      if (!value(o.exec)) return false;
    } else if (arg == "--settings" || arg == "--config") {
      if (!value(o.settings)) return false;
    } else if (arg == "--log") {
      if (!value(o.log_file)) return false;
    } else if (arg == "--quiet") {
      o.quiet = true;
    } else if (arg == "--record") {
      if (!value(o.record_file)) return false;
    } else if (arg == "--replay") {
      if (!value(o.replay_file)) return false;
    } else if (arg == "--input-script") {
      if (!value(o.input_script)) return false;
    } else if (arg == "--record-input") {
      if (!value(o.record_input)) return false;
    } else if (arg == "--seed") {
      // The range stops at INT32_MAX so that the later int32_t cast in Run keeps the value.
      // has_seed tells a seed of 0 apart from no seed.
      if (!number(0, INT32_MAX, o.seed)) return false;
      o.has_seed = true;
    } else if (arg == "--virtual-joypad") {
      o.virtual_joypad = true;
    } else if (arg == "--grab") {
      if (!value(o.grab_file)) return false;
    } else if (arg == "--list-natives") {
      o.list_natives = true;
    } else if (arg == "--script-reference") {
      o.script_reference = true;
    } else {
      // Positional arguments land here too: every argument must be a known option or the value of
      // one.
      error = "unknown option '" + arg + "' (see --help)";
      return false;
    }
  }
  // The conflicts are checked only after the whole loop, so the order of the options on the
  // command line does not matter.
  if (!o.input_script.empty() && !o.record_input.empty()) {
    error = "--input-script and --record-input cannot be used together";
    return false;
  }
  if (!o.record_file.empty() && !o.replay_file.empty()) {
    error = "--record and --replay cannot be used together";
    return false;
  }
  // --exec shuts down without running a frame, so there would be nothing to record or replay.
  if ((!o.record_file.empty() || !o.replay_file.empty()) && !o.exec.empty()) {
    error = "--record and --replay need frames, which --exec does not run";
    return false;
  }
  return true;
}
