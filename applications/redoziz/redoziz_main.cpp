// redoziz: the developer viewer. Drives the same KorvaneViewer as the
// launcher, with its start options taken from the command line.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "applications/redoziz/gamedata.h"
#include "applications/redoziz/input_script.h"
#include "applications/redoziz/redoziz.h"
#include "applications/redoziz/redoziz_options.h"
#include "applications/redoziz/script_content.h"
#include "applications/redoziz/viewer_replay.h"
#include "applications/redoziz/viewer_run.h"
#include "applications/redoziz/viewer_signals.h"
#include "audio/zaudiodevices.h"
#include "core/zpicture.h"
#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zatomicfile.h"
#include "framework/system/device/zinput.h"
#include "framework/system/device/zvirtualjoypad.h"
#include "framework/system/zsystemscript.h"
#include "gl3/gl3renderer.h"
#include "kv_version.h"
#include "steam/steam_api.h"
#include "steam/steamachievements.h"
#include "steam/steamflush.h"
#include "steam/steamobjects.h"
#include "manager_binding/zbinding.h"
#include "manager_binding/zbindlisting.h"
#include "manager_binding/zbindregistry.h"
#include "picture/zpicture_io.h"
#include "project/zproject.h"

namespace {

const char* EndText(zViewerEnd end) {
  switch (end) {
    case zViewerEnd::kNone: return "still running";
    case zViewerEnd::kRequested: return "the game asked to end";
    case zViewerEnd::kVmSuspended: return "the script machine was suspended";
    case zViewerEnd::kScriptFailure: return "a script error stopped the scripts";
    case zViewerEnd::kMissingResources: return "a resource was missing";
    case zViewerEnd::kWindowClosed: return "the window was closed";
    case zViewerEnd::kEscape: return "Escape";
    case zViewerEnd::kFrameLimit: return "frame limit";
    case zViewerEnd::kInterrupted: return "interrupted";
  }
  return "?";
}

const char* StartCodeText(int32_t code) {
  switch (code) {
    case kStartSettingsFailed: return "settings file unreadable";
    case kStartVideoFailed: return "video: renderer unknown or not available, or video mode failed";
    case kStartAudioFailed: return "audio: mixer unknown or not available, or device failed";
    case kStartDataFailed: return "data: files, archive, project or start scene";
  }
  return "?";
}

// --- Steam ---------------------------------------------------------------------
// The viewer runs with the Steam bridge when the service answers and without
// it otherwise: a missing service is only logged.
class SteamSession {
 public:
  SteamSession() {
    active_ = SteamAPI_Init();
    if (!active_) {
      ZLOG_WARNING("redoziz") << "Steam is not available; achievements and scores are off for this run.\n";
      return;
    }
    SteamCreateProcessObjects();
  }
  ~SteamSession() {
    if (!active_) return;
    SteamDeleteProcessObjects();
    SteamAPI_Shutdown();
  }
  SteamSession(const SteamSession&) = delete;
  SteamSession& operator=(const SteamSession&) = delete;

  // Once per frame: queued achievements move on, answers arrive.
  static void Step(void*) {
    if (SteamAchievements* achievements = SteamProcessAchievements()) achievements->AchievementsStep();
    SteamAPI_RunCallbacks();
  }
  // Lets the start-up look-ups (statistics, boards, own entries) finish, so a
  // script run without frames sees them.
  void Settle() const {
    if (!active_) return;
    SteamFlushOptions options;
    options.limit_us = 5'000'000;
    options.closing_passes = 0;
    if (!SteamFlushPendingStats(options))
      ZLOG_WARNING("redoziz") << "Steam statistics did not arrive in time.\n";
  }
  // Lets queued achievements and scores reach the service before exit.
  void Flush() const {
    if (!active_) return;
    SteamFlushOptions options;
    options.limit_us = 5'000'000;
    options.closing_passes = 3;
    if (!SteamFlushPendingStats(options))
      ZLOG_WARNING("redoziz") << "Pending Steam statistics could not all be stored.\n";
  }

 private:
  bool active_ = false;
};

// --- Virtual joypad (testing aid) -------------------------------------------------
constexpr const char* kVirtualJoypadName = "Redoziz Virtual Joypad";
int32_t g_virtual_joypad = -1;

// Test-only natives, registered only with --virtual-joypad. Each refreshes
// the joystick state so the next DeviceUpdate or PadTestCode reads it.
SQInteger TestVirtualJoypadSetButton(HSQUIRRELVM v) {
  bool ok = zVirtualJoypadSetButton(g_virtual_joypad, static_cast<int32_t>(zBindInteger(v, 2)), zBindBool(v, 3));
  zInputRefreshJoysticks();
  sq_pushbool(v, ok ? SQTrue : SQFalse);
  return 1;
}

SQInteger TestVirtualJoypadSetAxis(HSQUIRRELVM v) {
  SQInteger value = zBindInteger(v, 3);
  bool ok = value >= -32768 && value <= 32767 &&
            zVirtualJoypadSetAxis(g_virtual_joypad, static_cast<int32_t>(zBindInteger(v, 2)), static_cast<int32_t>(value));
  zInputRefreshJoysticks();
  sq_pushbool(v, ok ? SQTrue : SQFalse);
  return 1;
}

SQInteger TestVirtualJoypadSetHat(HSQUIRRELVM v) {
  SQInteger value = zBindInteger(v, 3);
  bool ok = value >= -1 && value < 36000 &&
            zVirtualJoypadSetHat(g_virtual_joypad, static_cast<int32_t>(zBindInteger(v, 2)), static_cast<int32_t>(value));
  zInputRefreshJoysticks();
  sq_pushbool(v, ok ? SQTrue : SQFalse);
  return 1;
}

// Starts the joystick layer early and attaches the pad, so the viewer's input
// start and the joypad table find it like a real controller.
bool AttachVirtualJoypad() {
  if (!StartInput(nullptr)) {
    ZLOG_ERROR("redoziz") << "--virtual-joypad: the joystick layer did not start.\n";
    return false;
  }
  g_virtual_joypad = zVirtualJoypadAttach(kVirtualJoypadName, 8, 16, 1);
  if (g_virtual_joypad < 0) {
    ZLOG_ERROR("redoziz") << "--virtual-joypad: the virtual joypad could not be attached.\n";
    return false;
  }
  zLog << "Virtual joypad '" << kVirtualJoypadName << "' attached (testing aid).\n";
  return true;
}

void RegisterVirtualJoypadNatives(KorvaneViewer& viewer) {
  auto* scripts = dynamic_cast<zScriptContent*>(&viewer.Content());
  if (!scripts || !scripts->Master().IsOpen()) return;
  HSQUIRRELVM vm = scripts->Master().VM();
  zBindRegisterFunction(vm, "TestVirtualJoypadSetButton", TestVirtualJoypadSetButton, ".ib");
  zBindRegisterFunction(vm, "TestVirtualJoypadSetAxis", TestVirtualJoypadSetAxis, ".ii");
  zBindRegisterFunction(vm, "TestVirtualJoypadSetHat", TestVirtualJoypadSetHat, ".ii");
}

// Between frames: Steam, then the scene recording or replay (user), if any.
void EachFrame(void* user) {
  SteamSession::Step(nullptr);
  if (user) static_cast<zViewerReplay*>(user)->Frame();
}

zRenderer* CreateRenderer(Korvane* engine, const zString& id) {
  return id == "gl2" ? zCreateGL3Renderer(engine, true) : nullptr;
}

// --game: the launcher's data and start scene. False (logged) when the game
// data directory has no archive.
bool ChooseGame(RedozizOptions& o) {
  SetGameDataDirectory(o.data.empty() ? FindGameDataDirectory(ExecutableDirectory()) : o.data);
  const std::string archive = GameDataPath("data/brisquel.zac");
  struct stat st;
  if (::stat(archive.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    ZLOG_ERROR("redoziz") << "--game: the game data '" << archive
                          << "' is not there (install the game, or name its directory with --data).\n";
    return false;
  }
  o.data = archive;
  o.data_is_archive = true;
  if (o.start.empty()) o.start = "dev/Home.zms";
  return true;
}

// --grab: the frame last shown (the renderer's back buffer, which keeps it
// after the swap on the software rasteriser the tests use) as a TGA file.
bool GrabLastFrame(KorvaneViewer& viewer, const std::string& path) {
  zPicture picture;
  zRenderer* renderer = viewer.Engine().Renderer();
  uint8_t* bytes = nullptr;
  size_t size = 0;
  if (!renderer || !renderer->GrabDisplayToPicture(&picture) || !EncodePictureTGA(&picture, &bytes, &size)) {
    ZLOG_ERROR("redoziz") << "--grab: the renderer gave no frame (a renderer with a display is needed).\n";
    return false;
  }
  const bool ok = zWriteFileAtomic(path, bytes, size, 0644, "redoziz");
  delete[] bytes;
  if (ok) zLog << "Frame written to '" << path.c_str() << "' (" << picture.Width() << "x" << picture.Height() << ").\n";
  return ok;
}

// --list-natives, --script-reference: a project opens its script machine as
// for a run (every family registered), and the machine's interface is
// printed to standard output.
int PrintScriptInterface(const RedozizOptions& o) {
  Korvane engine;
  zProject project(&engine);
  project.SetNativeRegistrar(zBindRegisterAll);
  if (!project.Open(false)) {
    ZLOG_ERROR("redoziz") << "The script machine did not open.\n";
    return kExitUnavailable;
  }
  zString text;
  bool ok = o.script_reference ? zBindScriptReference(project.ScriptMaster().VM(), text)
                               : zBindListNatives(project.ScriptMaster().VM(), text);
  project.Close(true);
  if (!ok) return kExitUnavailable;
  std::fwrite(text.CStr(), 1, static_cast<size_t>(text.Length()), stdout);
  return std::fflush(stdout) == 0 ? kExitOk : kExitUnavailable;
}

int Run(RedozizOptions o) {
  if (o.list_natives || o.script_reference) return PrintScriptInterface(o);
  if (o.game && !ChooseGame(o)) return kStartDataFailed;
  ViewerDevices().create_renderer = CreateRenderer;
  ViewerDevices().create_mixer = zCreateMixer;
  ViewerDevices().set_mixer_output_file = zSetMixerOutputFile;
  ViewerDevices().set_mixer_fixed_step = zSetMixerFixedStep;
  ViewerDevices().display_refresh_rate = zGL3DisplayRefreshRate;
  // Data that is not there is a start failure, not an empty game.
  struct stat data_stat;
  if (!o.data.empty() && ::stat(o.data.c_str(), &data_stat) != 0) {
    ZLOG_ERROR("redoziz") << "--data '" << o.data.c_str() << "': no such file or directory.\n";
    return kStartDataFailed;
  }
  KorvaneViewer viewer;
  if (o.data_is_archive && !viewer.Content().CanMountArchives()) {
    ZLOG_ERROR("redoziz") << "--data '" << o.data.c_str()
                          << "' is an archive file; archives are not available yet in this build.\n";
    return kExitUnavailable;
  }
  viewer.renderer_id = o.renderer.c_str();
  viewer.mixer_id = o.mixer.c_str();
  viewer.mixer_output_file = o.mixer_out.c_str();
  if (!o.data.empty()) viewer.data_path = o.data.c_str();
  viewer.data_mode = o.data_is_archive ? 1 : 0;
  // Without --start the developer viewer runs an empty scene.
  viewer.start_file = o.start.c_str();
  viewer.start_mode = o.project ? 1 : 0;
  viewer.width = o.width;
  viewer.height = o.height;
  viewer.full_screen = o.fullscreen ? 1 : 0;
  viewer.escape_ignored = o.escape ? 0 : 1;
  viewer.ignore_missing_resources = o.ignore_missing ? 1 : 0;
  viewer.keep_previous_file_system = o.keep_fs ? 1 : 0;
  // An open-ended run paces itself; a bounded one (--frames) runs flat out.
  viewer.pace_frames = o.frames == 0 ? 1 : 0;
  viewer.script_memory_limit = o.script_memory;

  if (o.virtual_joypad && !AttachVirtualJoypad()) {
    StopInput();
    return kExitUnavailable;
  }
  SteamSession steam;
  // From here on Ctrl+C and SIGTERM end the run in order (RequestInterrupt).
  zViewerCatchSignals(viewer);
  struct SignalScope {
    ~SignalScope() { zViewerReleaseSignals(); }
  } signal_scope;

  PrepareRun(viewer);
  int32_t code = StartRun(viewer, o.settings.empty() ? nullptr : o.settings.c_str());
  if (code != kStartOk) {
    // "list" ids asked only for the list: no failure message after it.
    // (A failed audio device has logged which device and driver it tried.)
    if (o.renderer != "list" && o.mixer != "list")
      ZLOG_ERROR("redoziz") << "Start failed with code " << code << " (" << StartCodeText(code) << ").\n";
    viewer.Shutdown();
    StopInput();
    return code;
  }
  zLog << "Korvane viewer started: renderer '" << viewer.renderer_id << "', mixer '" << viewer.mixer_id << "', data '"
       << viewer.data_path << "' (" << (viewer.data_mode ? "archive" : "directory") << "), start '"
       << viewer.start_file << "' (" << (viewer.start_mode ? "project" : "scene") << ").\n";
  if (o.virtual_joypad) RegisterVirtualJoypadNatives(viewer);
  zPlayerInput input;
  if (!o.input_script.empty()) {
    std::vector<zInputEvent> events;
    if (!zLoadInputScript(o.input_script.c_str(), events)) {
      viewer.Shutdown();
      StopInput();
      return kStartDataFailed;
    }
    zLog << "Input script '" << o.input_script.c_str() << "': " << static_cast<int64_t>(events.size())
         << " event(s) up to frame " << (events.empty() ? 0 : events.back().frame) << ", fixed frame clock 1/60 s.\n";
    input.Play(std::move(events));
    viewer.Engine().SetFixedDeltaFrame(kEngineClockFrequency / 60);
    viewer.pace_frames = 0;
  }
  if (!o.record_input.empty() && !input.Record(o.record_input.c_str())) {
    viewer.Shutdown();
    StopInput();
    return kExitUsage;
  }
  if (o.has_seed) {
    zSystemSeedRand(static_cast<int32_t>(o.seed));
    zLog << "Random generator seeded with " << o.seed << ".\n";
  }
  // The run loop reads the players' actions through this input.
  zSetScriptPlayerInput(&input);
  struct InputScope {
    ~InputScope() { zSetScriptPlayerInput(nullptr); }
  } input_scope;

  if (!o.exec.empty()) {
    // The script runs after the start-up library; no frame runs.
    // The joypad table is filled as the run loop would, so PadTestCode sees
    // the controllers.
    auto* scripts = dynamic_cast<zScriptContent*>(&viewer.Content());
    viewer.Content().OpenJoypads();
    viewer.Content().PollJoypads();
    steam.Settle();
    bool ok = scripts && scripts->ExecuteScriptFile(o.exec.c_str());
    steam.Flush();
    viewer.Shutdown();
    StopInput();
    zLog << "Script '" << o.exec.c_str() << "' " << (ok ? "ran" : "failed") << ".\n";
    if (viewer.InterruptSignal() > 0) return zViewerSignalExitStatus(viewer.InterruptSignal());
    return ok ? kExitOk : kExitScriptFailure;
  }
  if (o.start.empty() && o.frames == 0)
    zLog << "No start scene (--start): running an empty scene until interrupted (Ctrl+C).\n";
  zViewerReplay replay;
  if (!o.record_file.empty() || !o.replay_file.empty()) {
    auto* scripts = dynamic_cast<zScriptContent*>(&viewer.Content());
    zScene* scene = scripts ? scripts->Scene() : nullptr;
    if (!scene) {
      ZLOG_ERROR("redoziz") << "--record and --replay need a start scene (not a project).\n";
      viewer.Shutdown();
      StopInput();
      return kExitUnavailable;
    }
    if (!o.record_file.empty()) {
      replay.BeginRecording(scene, o.record_file);
    } else if (!replay.BeginReplay(scene, o.replay_file)) {
      viewer.Shutdown();
      StopInput();
      return kStartDataFailed;
    }
  }
  zRunLoopHooks hooks;
  hooks.each_frame = EachFrame;
  hooks.user = replay.Active() ? &replay : nullptr;
  int64_t frames = RunLoop(viewer, o.frames, &hooks);
  const bool grabbed = o.grab_file.empty() || GrabLastFrame(viewer, o.grab_file);
  input.Finish();
  const bool replay_saved = replay.Finish();
  steam.Flush();
  zViewerEnd end = viewer.EndReason();
  viewer.Shutdown();
  StopInput();
  zLog << "Run ended after " << frames << " frame(s): " << EndText(end) << ".\n";
  if (!replay_saved || !grabbed) return kExitUnavailable;
  switch (end) {
    case zViewerEnd::kInterrupted:
      return viewer.InterruptSignal() > 0 ? zViewerSignalExitStatus(viewer.InterruptSignal()) : kExitOk;
    case zViewerEnd::kMissingResources: return kExitMissingResources;
    case zViewerEnd::kVmSuspended:
    case zViewerEnd::kScriptFailure: return kExitScriptFailure;
    default: return kExitOk;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The viewer handles SIGINT and SIGTERM itself (viewer_signals.h); SDL must
  // not turn them into quit events that nothing reads.
  setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
  RedozizOptions options;
  std::string error;
  if (!ParseRedozizOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "redoziz: %s\n", error.c_str());
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(RedozizUsage(), stdout);
    return kExitOk;
  }
  if (options.version) {
    std::printf("redoziz %s\n", KV_VERSION);
    return kExitOk;
  }
  std::unique_ptr<zLogFileSink> sink;
  if (!options.quiet) {
    sink = options.log_file.empty() ? std::make_unique<zLogFileSink>()
                                    : std::make_unique<zLogFileSink>(options.log_file.c_str());
    if (!sink->IsOpen()) {
      std::fprintf(stderr, "redoziz: cannot open log file '%s'\n", options.log_file.c_str());
      return kExitUsage;
    }
    zLogStream::AddSink(sink.get());
  }
  int status = Run(options);
  if (sink) {
    zLogStream::Flush();
    zLogStream::RemoveSink(sink.get());
  }
  return status;
}
