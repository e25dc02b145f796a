#pragma once
// The start button's flow, without any window: save, hide, start the viewer,
// and turn its result code into the launcher's next step.
//
//   0  the run loop, then Shutdown, FlushSteam and the launcher closes;
//   1  Shutdown, "Configuration file fatal error, ..." and the launcher closes;
//   2  Shutdown, the file system put back, the launcher shown again, then
//      "Video init error, ..."; the launcher stays open;
//   3  Shutdown, "Audio init fatal error, ..." and the launcher closes;
//   4  Shutdown, "Game data is missing or corrupted. ..." and the launcher closes.
//
// A started game (code 0) whose run ended because a script error stopped the
// game's scripts answers kRunGameScriptFailed instead:
//   6  the run loop, Shutdown, "The game stopped after a script error. ...",
//      FlushSteam and the launcher closes.
// The number is the developer viewer's exit status for the same end. Other
// ends of a started game (the game's own end, a suspended script machine, a
// missing resource, the window closed) answer 0 without a message.
//
// Shutdown always runs before a message box, so no game window stays up
// behind it. A start that closes the launcher (codes 1, 3, 4, a failed save)
// sets the launcher's exit status to the code (LauncherSetExitStatus).
//
// With the sound mode OFF the game runs on the engine's null mixer: no audio
// device is opened, so a machine without one plays silently.

#include <cstdint>
#include <string>

class KorvaneViewer;

inline constexpr int32_t kRunGameScriptFailed = 6;

// What the flow needs from the launcher frame.
class LauncherHost {
 public:
  virtual ~LauncherHost() = default;
  // SaveConfiguration without closing on failure (it shows its own message).
  virtual bool SaveConfiguration() = 0;
  virtual void StopTimer() = 0;
  virtual void HideFrame() = 0;
  virtual void ShowFrame() = 0;
  // Closes the frame (forced).
  virtual void CloseFrame() = 0;
  // After a game: pending statistics out, Steam shut down.
  virtual void FlushSteam() = 0;
};

// The messages of the result codes (code 3's carries kOpenAlAddress).
const char* RunGameMessage(int32_t code);
const char* RunGameCaption(int32_t code);

// The message box text of a failed start: RunGameMessage, then for code 3
// the mixer's own words on which device or driver failed
// (zMixerOpenFailure), for code 4 DescribeDataProblem, and where the log is.
std::string RunGameFailureText(int32_t code);

// Which data file is wrong and how: the first required file (in the game
// data directory) that is missing, not a file, unreadable or empty; else the
// archive, present but not readable as the game.
std::string DescribeDataProblem();

// Runs one start: answers StartGame's code (kRunGameScriptFailed for a
// started game that a script error stopped), or -1 when the configuration
// could not be saved (the frame was closed). max_frames > 0 bounds the run
// loop (tests); 0 runs until the game ends.
int32_t RunGameFlow(LauncherHost& host, KorvaneViewer& viewer, int64_t max_frames = 0);

// One pass of the launcher between two frames: the achievements step and the
// Steam callbacks.
void LauncherFrameHook(void* user);

// After a game: SteamFlushPendingStats, then SteamAPI_Shutdown.
void FlushSteam();
