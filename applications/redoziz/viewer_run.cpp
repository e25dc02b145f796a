/*
 * Starts the viewer and runs its frame loop. PrepareRun installs the missing-resource hooks;
 * StartGame sets the launcher's fields, checks the data files and goes through StartRun's device
 * and data steps, each failure returning its own code. RunLoop then drives RunFrame with the
 * players' input, joypad polling, the host hook and optional pacing. The player input pointer is a
 * global shared with the script function PlayerActionDown, so RunLoop installs its own only while
 * it runs.
 */
#include "applications/redoziz/viewer_run.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "applications/redoziz/gamedata.h"
#include "applications/redoziz/input_script.h"
#include "applications/redoziz/script_content.h"
#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zdatasetup.h"
#include "manager_binding/zbindregistry.h"
#include "picture/zpicture_io.h"

namespace {
// The file name is ignored; the engine's locate hooks only raise the viewer flag.
void MarkMissing(zString&) { SetViewerMissingResource(true); }

// Sleeps out the rest of each frame period. A frame that overran starts a
// new schedule instead of being followed by a burst of short ones.
class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;
  // hz must be above 0: 60 gives a period of 16,666,666 ns, and the first deadline is one period
  // after construction.
  explicit FramePacer(int32_t hz) : period_(std::chrono::nanoseconds(1'000'000'000LL / hz)), next_(Clock::now() + period_) {}
  void Wait() {
    const Clock::time_point now = Clock::now();
    if (now < next_) {
      std::this_thread::sleep_until(next_);
      // Advancing from the old deadline rather than from now keeps the schedule from drifting.
      next_ += period_;
    } else {
      // Late: the next deadline counts from now, so no catch-up frames follow.
      next_ = now + period_;
    }
  }

 private:
  Clock::duration period_;
  Clock::time_point next_;
};

// PlayerActionDown(player 1-4, action name): whether the player holds the
// action this frame (see input_script.h). False for a player or action out
// of range.
SQInteger PlayerActionDown(HSQUIRRELVM v) {
  zPlayerInput* input = zScriptPlayerInput();
  // Argument 2 is the player and 3 the action name, matching the ".is" type mask given at
  // registration.
  const int32_t action = zInputActionIndex(zBindString(v, 3));
  const SQInteger player = zBindInteger(v, 2);
  // A missing input or a player outside 1 to kInputPlayers reads as not down without calling Down.
  const bool down = input && player >= 1 && player <= kInputPlayers && input->Down(static_cast<int32_t>(player), action);
  sq_pushbool(v, down ? SQTrue : SQFalse);
  return 1;
}

void RegisterPlayerInput(KorvaneViewer& viewer) {
  auto* scripts = dynamic_cast<zScriptContent*>(&viewer.Content());
  // Only script content with an open master gets the function.
  if (!scripts || !scripts->Master().IsOpen()) return;
  zBindRegisterFunction(scripts->Master().VM(), "PlayerActionDown", PlayerActionDown, ".is");
}

constexpr int32_t kDefaultFrameRate = 60;
constexpr int32_t kMaxFrameRate = 1000;

int32_t PacingRate(KorvaneViewer& viewer) {
  int32_t rate = 0;
  if (ViewerDevices().display_refresh_rate)
    if (void* window = viewer.Engine().Renderer()->GetWindowHandle()) rate = ViewerDevices().display_refresh_rate(window);
  // A rate is used only within 1 to 1000: a reported 144 stays 144, while 0, 2000, or a missing
  // hook or window give 60.
  return rate > 0 && rate <= kMaxFrameRate ? rate : kDefaultFrameRate;
}
}  // namespace

bool PrepareRun(KorvaneViewer& viewer) {
  SetViewerMissingResource(false);
  zEngineState& s = Korvane::State();
  s.locate_geometry = MarkMissing;
  s.locate_texture = MarkMissing;
  s.locate_sound = MarkMissing;
  RegisterPictureCodecs(false);  // silently; a second run registers nothing new
  viewer.SetEndReason(zViewerEnd::kNone);
  return true;
}

bool CheckDataFiles() {
  // The names sit in the game data directory (gamedata.h).
  constexpr int kCount = static_cast<int>(sizeof kRequiredDataFiles / sizeof kRequiredDataFiles[0]);
  // The strings stay in paths so the c_str pointers in names remain valid through zCheckDataFiles.
  std::string paths[kCount];
  const char* names[kCount];
  for (int i = 0; i < kCount; ++i) {
    paths[i] = GameDataPath(kRequiredDataFiles[i]);
    names[i] = paths[i].c_str();
  }
  return zCheckDataFiles(names, kCount);
}

void ApplyDetailLevel(KorvaneViewer& viewer) {
  zRenderer* r = viewer.Engine().Renderer();
  r->SetControlWord(r->ControlWord() & ~0x1EAu);
  r->SetSystemWord((r->SystemWord() & ~0x109u) | 0x290u);
  zMetaTag* tag = viewer.settings.GetTypedTag("DetailLevel", TagType_String);
  if (!tag) return;
  const char* text = tag->Text();
  zString level(text ? text : "");
  // An absent tag or empty text changes nothing more; any other text leaves system bit 0x02 as the
  // masks above left it.
  if (level == "LOW") r->SetSystemWord(r->SystemWord() & ~0x02u);
  else if (level == "MEDIUM" || level == "HIGH") r->SetSystemWord(r->SystemWord() | 0x02u);
}

int32_t StartRun(KorvaneViewer& viewer, const char* settings_file) {
  if (settings_file && !viewer.LoadSettings(settings_file)) return kStartSettingsFailed;
  if (!viewer.SetupRenderer()) return kStartVideoFailed;
  if (!viewer.SetupMixer()) return kStartAudioFailed;
  // The detail words are set after renderer setup and before the data; input starts only after
  // OpenVideo, since it needs the renderer's window handle.
  ApplyDetailLevel(viewer);
  if (!viewer.SetupData()) return kStartDataFailed;
  Korvane& engine = viewer.Engine();
  if (!engine.Renderer()->OpenVideo(viewer.width, viewer.height, 32, viewer.full_screen ? 1 : 0)) return kStartVideoFailed;
  if (!engine.Mixer()->OpenAudio()) return kStartAudioFailed;
  viewer.Content().StartInput(engine.Renderer()->GetWindowHandle());
  // A failed input setup is reported as a data failure.
  if (!viewer.SetupInput()) return kStartDataFailed;
  return kStartOk;
}

int32_t StartGame(KorvaneViewer& viewer, const char* settings_file) {
  viewer.start_file = "dev/Home.zms";
  viewer.data_path = GameDataPath("data/brisquel.zac").c_str();
  viewer.data_mode = 1;
  viewer.start_mode = 0;
  // Missing data files fail before the settings, renderer or mixer are touched.
  if (!CheckDataFiles()) return kStartDataFailed;
  return StartRun(viewer, settings_file);
}

int64_t RunLoop(KorvaneViewer& viewer, int64_t max_frames, const zRunLoopHooks* hooks) {
  zViewerContent& content = viewer.Content();
  content.OpenJoypads();
  content.PollJoypads();
  // The players' actions: the host's input (an input script, a recording),
  // else each player's binding in the settings.
  zPlayerInput live;
  zPlayerInput* input = zScriptPlayerInput();
  // With no host input the local live object is installed; it is removed again before return, so
  // the global never points at it after this call.
  if (!input) zSetScriptPlayerInput(input = &live);
  RegisterPlayerInput(viewer);
  // Frame numbers start at 1; after each frame the next is prepared as frames + 1.
  input->BeginFrame(1, &viewer.settings);
  content.ResetScene();
  content.SetupScene(1, 1024);
  int64_t frames = 0;
  // Built even without pacing, where Wait is never called.
  FramePacer pacer(viewer.pace_frames ? PacingRate(viewer) : kDefaultFrameRate);
  for (;;) {
    bool running = viewer.RunFrame();
    // The count includes the frame that returned false: with max_frames 3, three frames run and
    // the end reason becomes kFrameLimit after the third.
    ++frames;
    if (!running) break;
    if (max_frames > 0 && frames >= max_frames) {
      viewer.SetEndReason(zViewerEnd::kFrameLimit);
      break;
    }
    content.PollJoypads();
    if (hooks && hooks->each_frame) hooks->each_frame(hooks->user);
    input->BeginFrame(frames + 1, &viewer.settings);
    if (viewer.pace_frames) pacer.Wait();
  }
  input->Finish();
  if (input == &live) zSetScriptPlayerInput(nullptr);
  return frames;
}
