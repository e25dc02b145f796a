/*
 * Carries out the start button. RunGameFlow saves through the LauncherHost, hides the frame and
 * starts the viewer. On StartGame's code 0 it runs the game loop with Steam hooks; on any other
 * code it shows a failure message. RunGameMessage and RunGameCaption map codes to fixed texts.
 * RunGameFailureText adds the mixer's own failure words, or DescribeDataProblem's diagnosis, and
 * the log path. Signals are caught just before StartGame and released on both the success and the
 * failure path.
 */
#include "launcher/logic/rungame.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "applications/redoziz/gamedata.h"
#include "applications/redoziz/viewer_run.h"
#include "applications/redoziz/viewer_signals.h"
#include "core/zmixer.h"
#include "launcher/config/configlocation.h"
#include "launcher/logic/launcherlog.h"
#include "framework/data_structure/zlog.h"
#include "launcher/logic/launcherseams.h"
#include "steam/steam_api.h"
#include "steam/steamachievements.h"
#include "steam/steamflush.h"
#include "steam/steamobjects.h"

namespace {

const std::string& AudioMessage() {
  // This is built once into a static, so the c_str that RunGameMessage returns stays valid for the
  // rest of the process.
  static const std::string text = std::string("Audio init fatal error, please check that OpenAL (") + kOpenAlAddress +
                                  ") is correctly installed.";
  return text;
}

}  // namespace

const char* RunGameMessage(int32_t code) {
  switch (code) {
    case kStartSettingsFailed: return "Configuration file fatal error, delete brisquel.conf and relaunch the game.";
    case kStartVideoFailed:
      return "Video init error, please try another resolution and/or disable fullscreen mode and/or change detail "
             "mode.\nAlso check that you have the latest drivers installed for your graphic card";
    case kStartAudioFailed: return AudioMessage().c_str();
    case kStartDataFailed: return "Game data is missing or corrupted. Please reinstall Brisquel.";
    case kRunGameScriptFailed:
      return "The game stopped after a script error. Please reinstall Brisquel if this happens again.";
  }
  // An unknown code gives an empty text.
  return "";
}

// Only the video failure, the one start failure that leaves the launcher open, is captioned
// "Error".
const char* RunGameCaption(int32_t code) { return code == kStartVideoFailed ? "Error" : "Fatal Error"; }

void LauncherFrameHook(void*) {
  // Runs the achievements step only when SteamProcessAchievements answers an object; the Steam
  // callbacks run on every frame.
  if (SteamAchievements* achievements = SteamProcessAchievements()) achievements->AchievementsStep();
  SteamAPI_RunCallbacks();
}

void FlushSteam() {
  SteamFlushPendingStats();
  SteamAPI_Shutdown();
}

// Checks the required files in order and reports the first problem found. errno is read right
// after the stat or access call that failed. When every file passes, the archive itself is blamed.
std::string DescribeDataProblem() {
  for (const char* name : kRequiredDataFiles) {
    const std::string path = GameDataPath(name);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return "'" + path + "' is missing (" + std::strerror(errno) + ").";
    if (!S_ISREG(st.st_mode)) return "'" + path + "' is not a file.";
    if (::access(path.c_str(), R_OK) != 0) return "'" + path + "' cannot be read (" + std::strerror(errno) + ").";
    if (st.st_size == 0) return "'" + path + "' is empty.";
  }
  return "'" + GameDataPath("data/brisquel.zac") +
         "' is there but could not be read as the game (the archive or its start scene is damaged).";
}

std::string RunGameFailureText(int32_t code) {
  std::string text = RunGameMessage(code);
  std::string reason;
  // A reason exists only for codes 3 and 4; the log sentence is added only when there is a reason
  // and a log is open.
  if (code == kStartAudioFailed) reason = zMixerOpenFailure().CStr();
  if (code == kStartDataFailed) reason = DescribeDataProblem();
  if (!reason.empty()) text += "\n\n" + reason;
  if (!reason.empty() && !LauncherLogFile().empty()) text += "\nDetails are in '" + LauncherLogFile() + "'.";
  return text;
}

int32_t RunGameFlow(LauncherHost& host, KorvaneViewer& viewer, int64_t max_frames) {
  // A failed save closes the frame, sets exit status 1 and answers -1 before the viewer is
  // touched.
  if (!host.SaveConfiguration()) {
    host.CloseFrame();
    LauncherSetExitStatus(1);
    return -1;
  }
  host.StopTimer();
  host.HideFrame();
  PrepareRun(viewer);
  // Sound OFF opens no audio device at all: the engine's null mixer stays
  // current, so a machine without a sound card plays. The chosen id comes
  // back afterwards, for a later start with sound on.
  const zString chosen_mixer = viewer.mixer_id;
  if (LauncherSoundMode() == kSoundModeOff) viewer.mixer_id = "none";
  // Clears any earlier failure text, so zMixerOpenFailure after StartGame reports only this start.
  zMixerSetOpenFailure(zString());
  // While the game runs, Ctrl+C and SIGTERM end it in order: shutdown, the
  // statistics flushed, and the launcher exits with 128 + the signal.
  zViewerCatchSignals(viewer);
  const int32_t code = StartGame(viewer, GameConfigurationPath().CStr());
  viewer.mixer_id = chosen_mixer;
  if (code == kStartOk) {
    zRunLoopHooks hooks;
    hooks.each_frame = LauncherFrameHook;
    const uint8_t paced = viewer.pace_frames;
    // With no frame limit, pace_frames is forced to 1 for the run; the viewer's own value comes
    // back once RunLoop returns.
    if (max_frames == 0) viewer.pace_frames = 1;
    RunLoop(viewer, max_frames, &hooks);
    viewer.pace_frames = paced;
    // The end reason is read before Shutdown.
    const bool script_failed = viewer.EndReason() == zViewerEnd::kScriptFailure;
    viewer.Shutdown();
    // Signal handling is released after the game window is gone and before any message box.
    zViewerReleaseSignals();
    if (script_failed)
      LauncherShowMessage(RunGameCaption(kRunGameScriptFailed), RunGameMessage(kRunGameScriptFailed),
                          ConfigurationUi::kError, true);
    host.FlushSteam();
    // The exit status changes only when a signal interrupted the game; zViewerSignalExitStatus
    // derives the status from the signal number.
    if (viewer.InterruptSignal() > 0) LauncherSetExitStatus(zViewerSignalExitStatus(viewer.InterruptSignal()));
    host.CloseFrame();
    // A script failure replaces start code 0 with kRunGameScriptFailed (6).
    return script_failed ? kRunGameScriptFailed : code;
  }
  zViewerReleaseSignals();
  // The game window goes before any message box.
  viewer.Shutdown();
  // A video failure puts the file system back and shows the launcher again. It leaves the exit
  // status unchanged, so the player can retry with other settings.
  if (code == kStartVideoFailed) {
    viewer.Content().RestoreFileSystem();
    host.ShowFrame();
    LauncherShowMessage(RunGameCaption(code), RunGameMessage(code), ConfigurationUi::kError, true);
    return code;
  }
  // Code 2 has already returned, so the range covers codes 1, 3 and 4. Any other code is only
  // logged, with no box, yet still becomes the exit status and closes the frame.
  if (code < kStartSettingsFailed || code > kStartDataFailed)
    ZLOG_ERROR("RunGameFlow") << "Unknown start code " << code << ".\n";
  else
    LauncherShowMessage(RunGameCaption(code), RunGameFailureText(code).c_str(), ConfigurationUi::kError, true);
  // A start that ends the launcher ends it with the start code as its status.
  LauncherSetExitStatus(code);
  host.CloseFrame();
  return code;
}
