#pragma once
// Command line of the developer viewer `redoziz`.

#include <cstdint>
#include <string>

// Exit statuses of redoziz besides StartGame's codes 1-4.
enum : int {
  kExitOk = 0,
  kExitMissingResources = 5,  // the run ended because a resource file was missing
  kExitScriptFailure = 6,     // the run ended through a suspended VM or a script error
  kExitUsage = 64,            // bad command line
  kExitUnavailable = 69,      // an option needs a subsystem this build does not have
};

struct RedozizOptions {
  std::string renderer = "none";
  std::string mixer = "none";
  std::string mixer_out;
  std::string data;           // empty: the viewer's default ("./")
  bool data_is_archive = false;
  std::string start;          // empty: the viewer's default ("scene.zms")
  // The game as the launcher starts it: the archive "brisquel.zac" of the
  // game data directory (--data, else found as gamedata.h says) and the start
  // scene "dev/Home.zms" (unless --start).
  bool game = false;
  bool project = false;
  int32_t width = 800;
  int32_t height = 600;
  bool fullscreen = false;
  bool escape = false;
  bool ignore_missing = false;
  bool keep_fs = false;
  int64_t frames = 0;         // 0: until the game ends
  int64_t script_memory = 0;  // bytes the script machine may hold; 0: the engine's default
  std::string exec;
  std::string settings;
  std::string log_file;
  bool quiet = false;
  bool help = false;
  bool version = false;
  // Print the registered script interface (list or Markdown reference) and exit.
  bool list_natives = false;
  bool script_reference = false;
  // Scene recording: --record FILE writes the scene's recording when the run
  // ends; --replay FILE plays a recording back (one of the two, no --exec).
  std::string record_file;
  std::string replay_file;
  // Testing aid: one virtual joypad attached before the input starts, with
  // the test-only script functions that move it (see redoziz_main.cpp).
  bool virtual_joypad = false;
  // Player input: --input-script FILE plays the players' actions from a
  // script (with a fixed frame clock of 1/60 s, flat out); --record-input
  // FILE writes the actions as they happen; --seed N seeds the engine's
  // random generator before the first frame.
  std::string input_script;
  std::string record_input;
  bool has_seed = false;
  int64_t seed = 0;
  // Testing aid: --grab FILE writes the last frame shown as a TGA picture
  // when the run ends (a renderer with a display only).
  std::string grab_file;
};

// Parses argv[1..]; false with a message in error on a bad command line.
bool ParseRedozizOptions(int argc, const char* const* argv, RedozizOptions& options, std::string& error);

// The --help text.
const char* RedozizUsage();
