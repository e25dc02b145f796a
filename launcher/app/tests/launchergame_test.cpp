// The start button end to end on a private X server: the packed demo data,
// the OpenGL renderer in its window and the OpenAL mixer (null output
// driver). The game ends through its scene script, or through the window's
// close button; each time the statistics are flushed and the launcher
// closes.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <wx/app.h>

#include "applications/redoziz/input_script.h"
#include "applications/redoziz/script_content.h"
#include "applications/redoziz/viewer_run.h"
#include "audio/zaudiodevices.h"
#include "core/zrenderer.h"
#include "gl3/gl3renderer.h"
#include "framework/data_structure/zlog.h"
#include "gl3/zgl3renderer.h"
#include "launcher/app/launcherapp.h"
#include "launcher/app/tests/xvfb.h"
#include "launcher/app/topframe.h"
#include "launcher/logic/launcherseams.h"
#include "launcher/logic/tests/launchertest.h"
#include "launcher/logic/rungame.h"
#include "steam/steamlocalservice.h"
#include "testsupport/testsupport.h"

extern char** environ;

namespace {

zRenderer* CreateRenderer(Korvane* engine, const zString& id) {
  return id == "gl2" ? zCreateGL3Renderer(engine, true) : nullptr;
}

void Pump() {
  for (int i = 0; i < 5; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
  }
}

struct Recorder : LauncherMessageSink {
  std::vector<std::string> messages;
  void ShowMessage(const char* caption, const char* text, ConfigurationUi::Icon, bool) override {
    messages.push_back(std::string(caption) + "|" + text);
  }
};

// Asks the game window to close the way a window manager does: a
// WM_DELETE_WINDOW message sent through the X server.
bool SendWindowClose(void* handle) {
  SDL_Window* window = static_cast<SDL_Window*>(handle);
  if (!window) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* display = info.info.x11.display;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = info.info.x11.window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  if (!XSendEvent(display, info.info.x11.window, False, NoEventMask, &event)) return false;
  XFlush(display);
  return true;
}

// The game window's X window id (0 when it has none).
unsigned long XWindowOf(void* handle) {
  SDL_Window* window = static_cast<SDL_Window*>(handle);
  if (!window) return 0;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

// Gives the game window the keyboard focus and holds Escape down for a
// moment, through the X server (xdotool).
pid_t PressEscape(unsigned long window) {
  std::string id = std::to_string(window);
  std::vector<std::string> args = {"xdotool", "windowfocus", "--sync", id, "keydown", "Escape",
                                   "sleep",   "0.5",         "keyup",  "Escape"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  return posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) == 0 ? pid : 0;
}

// The real script content; counts frames and, when asked, closes the game
// window or holds Escape after a few of them.
struct CountingContent : zScriptContent {
  int frames = 0;
  int close_at = 0;   // 0: never
  int escape_at = 0;  // 0: never
  bool close_sent = false;
  pid_t typist = 0;
  Korvane* engine = nullptr;
  // The renderer as the frame before the close saw it.
  bool shader_path = false;
  bool disable_shader = true;
  int32_t deferred_frames = -1;
  int32_t shadow_maps = -1;
  void SetEngine(Korvane* e) override {
    engine = e;
    zScriptContent::SetEngine(e);
  }
  void SceneUpdate(int32_t flags) override {
    zScriptContent::SceneUpdate(flags);
    ++frames;
    if (frames == close_at)
      if (auto* gl = dynamic_cast<zGL3Renderer*>(engine->Renderer())) {
        shader_path = gl->ShaderPath();
        disable_shader = gl->GetSystemFlag(kSystemDisableShader);
        deferred_frames = gl->DeferredFramesDrawn();
        shadow_maps = gl->ShadowMapsDrawn();
      }
    if (frames == close_at) close_sent = SendWindowClose(engine->Renderer()->GetWindowHandle());
    if (frames == escape_at && (typist = PressEscape(XWindowOf(engine->Renderer()->GetWindowHandle()))) != 0) {
      // Wait (bounded) until the window's keyboard reports the key down, so
      // the scene cannot end by itself first.
      for (int i = 0; i < 300 && !EscapeDown(); ++i) {
        usleep(10000);
        SDL_PumpEvents();
      }
    }
  }
};

class LauncherGame : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string why;
    ASSERT_TRUE(launchertest::StartDisplay(why)) << "no display for the game tests: " << why;
    const std::string data = std::string(KV_SOURCE_DIR) + "/data/";
    for (const char* name : {"brisquel.zac", "brisquel.idx"})
      ASSERT_EQ(access((data + name).c_str(), R_OK), 0) << "the packed demo data is missing: " << data << name;
    ASSERT_TRUE(dir_.Enter());
    ASSERT_EQ(mkdir("data", 0755), 0);
    for (const char* name : {"brisquel.zac", "brisquel.idx", "banner.png", "icon_config.png", "icon_facebook.png",
                             "icon_twitter.png", "icon_about.png", "icon_score.png", "icon_go.png"})
      ASSERT_EQ(symlink((data + name).c_str(), (std::string("data/") + name).c_str()), 0) << name;
    ViewerDevices().create_renderer = CreateRenderer;
    ViewerDevices().create_mixer = zCreateMixer;
    LauncherSetMessageSink(&recorder_);
    zRenderer::SetCloseRequest(false);
  }

  void TearDown() override {
    if (app_) {
      if (TopFrame* frame = app_->Frame()) frame->Destroy();
      Pump();
      app_->OnExit();
    }
    SteamAPI_Shutdown();
    if (viewer_) viewer_->Shutdown();
    ViewerDevices() = zViewerDevices();
    LauncherSetMessageSink(nullptr);
    zRenderer::SetCloseRequest(false);
    ASSERT_TRUE(dir_.Leave());
  }

  // The launcher over the real viewer content; answers the content.
  CountingContent* Init() {
    app_ = static_cast<LauncherApp*>(wxTheApp);
    if (!app_->OnInit()) return nullptr;
    frame_ = app_->Frame();
    viewer_ = std::make_unique<KorvaneViewer>();
    auto content = std::make_unique<CountingContent>();
    CountingContent* raw = content.get();
    viewer_->SetContent(std::move(content));
    frame_->viewer = viewer_.get();
    frame_->flush_steam = [this] {
      ++flushes_;
      ::FlushSteam();
    };
    Pump();
    return raw;
  }

  void PressStart() {
    wxCommandEvent event(wxEVT_BUTTON, 0);
    event.SetEventObject(frame_->Buttons()->FindWindow(0));
    frame_->Buttons()->FindWindow(0)->GetEventHandler()->ProcessEvent(event);
  }

  kvtest::WorkDir dir_;
  SteamLocalService steam_{launchertest::SteamWithoutStore()};
  Recorder recorder_;
  LauncherApp* app_ = nullptr;
  TopFrame* frame_ = nullptr;
  std::unique_ptr<KorvaneViewer> viewer_;
  int flushes_ = 0;
};

// Player 1 chooses Quit on the title at frame 120 (the title itself stays
// until a player quits).
TEST_F(LauncherGame, TheDemoRunsInItsWindowUntilItsSceneEnds) {
  CountingContent* content = Init();
  ASSERT_NE(content, nullptr);
  std::vector<zInputEvent> events;
  ASSERT_TRUE(zLoadInputScript(KV_SOURCE_DIR "/applications/redoziz/tests/fixtures/input/menu_quit.txt", events));
  zPlayerInput player;
  player.Play(std::move(events));
  zSetScriptPlayerInput(&player);
  frame_->max_frames = 2000;  // a guard only: the scene ends long before
  PressStart();
  zSetScriptPlayerInput(nullptr);
  EXPECT_EQ(frame_->LastStartCode(), kStartOk);
  EXPECT_TRUE(recorder_.messages.empty()) << recorder_.messages.front();
  EXPECT_EQ(viewer_->EndReason(), zViewerEnd::kRequested);
  EXPECT_GT(content->frames, 100);
  EXPECT_LT(content->frames, 2000);
  EXPECT_EQ(flushes_, 1);
  Pump();
  EXPECT_EQ(app_->Frame(), nullptr);  // the launcher closed
}

TEST_F(LauncherGame, ClosingTheGameWindowEndsTheRun) {
  CountingContent* content = Init();
  ASSERT_NE(content, nullptr);
  content->close_at = 10;
  frame_->max_frames = 2000;
  PressStart();
  EXPECT_EQ(frame_->LastStartCode(), kStartOk);
  EXPECT_TRUE(content->close_sent);
  EXPECT_EQ(viewer_->EndReason(), zViewerEnd::kWindowClosed);
  EXPECT_LT(content->frames, 100);
  EXPECT_EQ(flushes_, 1);
  Pump();
  EXPECT_EQ(app_->Frame(), nullptr);
}

// The viewer starts without shaders at every detail level; the demo's
// start-up library turns the deferred path on at HIGH only.
struct DetailCase {
  const char* level;
  bool deferred;
};

void PrintTo(const DetailCase& c, std::ostream* out) { *out << c.level; }

class LauncherGameDetail : public LauncherGame, public ::testing::WithParamInterface<DetailCase> {};

TEST_P(LauncherGameDetail, OnlyTheHighLevelDrawsTheDemoThroughTheDeferredPath) {
  const DetailCase c = GetParam();
  ASSERT_TRUE(dir_.Write("brisquel.conf", std::string("<ZML=1.0>\n<Width=320>\n<Height=240>\n<DetailLevel=\"") +
                                              c.level + "\">\n<Fullscreen=0>\n<Langage=\"EN\">\n<Sound=3>\n"));
  CountingContent* content = Init();
  ASSERT_NE(content, nullptr);
  content->close_at = 5;
  frame_->max_frames = 2000;
  zLogCapture log;
  PressStart();
  EXPECT_EQ(frame_->LastStartCode(), kStartOk);
  EXPECT_EQ(viewer_->EndReason(), zViewerEnd::kWindowClosed);
  EXPECT_EQ(content->shader_path, c.deferred);
  EXPECT_EQ(content->disable_shader, !c.deferred);
  if (c.deferred) {
    EXPECT_GE(content->deferred_frames, 4);  // every frame that drew the scene
    EXPECT_GT(content->shadow_maps, 0);      // the title's lamp casts shadows
  } else {
    EXPECT_EQ(content->deferred_frames, 0);
    EXPECT_EQ(content->shadow_maps, 0);
  }
  EXPECT_TRUE(log.Contains("Brisquel demo start-up library"));
  EXPECT_EQ(log.Contains("shaders on for the HIGH detail level"), c.deferred);
}

INSTANTIATE_TEST_SUITE_P(Levels, LauncherGameDetail,
                         ::testing::Values(DetailCase{"HIGH", true}, DetailCase{"MEDIUM", false},
                                           DetailCase{"LOW", false}),
                         [](const ::testing::TestParamInfo<DetailCase>& info) { return info.param.level; });

TEST_F(LauncherGame, EscapeEndsTheRunWhenEnabled) {
  CountingContent* content = Init();
  ASSERT_NE(content, nullptr);
  ASSERT_NE(app_->KeyState(), nullptr) << "the launcher reads no key state on this display";
  viewer_->escape_ignored = 0;
  content->escape_at = 10;
  frame_->max_frames = 2000;
  PressStart();
  ASSERT_NE(content->typist, 0) << "cannot start xdotool";
  int status = 0;
  waitpid(content->typist, &status, 0);
  EXPECT_EQ(frame_->LastStartCode(), kStartOk);
  EXPECT_EQ(viewer_->EndReason(), zViewerEnd::kEscape);
  EXPECT_EQ(content->frames, 10);  // ended by the frame that saw the key
  EXPECT_EQ(flushes_, 1);
}

}  // namespace
