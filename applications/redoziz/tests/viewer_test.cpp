/*
 * Runs the viewer in-process against a FakeContent that records each call it receives and can be
 * made to fail at a chosen step. Device factories hand out recording renderers and mixers and
 * leave them in globals for inspection. Each test follows the order PrepareRun, StartRun or
 * StartGame, then RunFrame or RunLoop, then Shutdown, and checks start codes, end reasons, call
 * traces and log lines. ViewerDevices, engine state, the close request and the missing-resource
 * flag are all process-wide. SetUp and TearDown reset them, and the table tests call SetUp again
 * for each case.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "applications/redoziz/redoziz.h"
#include "applications/redoziz/tests/fake_content.h"
#include "applications/redoziz/viewer_run.h"
#include "applications/redoziz/viewer_signals.h"
#include "framework/data_structure/zlog.h"
#include "framework/system/ztime.h"
#include "testsupport/recording_devices.h"
#include "testsupport/testsupport.h"

namespace {

// Device factories that build the recording devices for the real ids.
kvtest::RecordingRenderer* g_renderer = nullptr;
// These hold the most recently built devices. The g_open_* flags choose what those devices answer
// when the viewer opens video or audio.
kvtest::RecordingMixer* g_mixer = nullptr;
bool g_open_video = true, g_open_audio = true;
std::string g_output_file;
// These record what the mixer output-file hook and fixed-step hook receive in MixerIds.
std::vector<int64_t> g_steps;

// The id is ignored. The words and the discard flag are preset to values the viewer changes during
// setup, so RendererIds can show that SetupRenderer writes them.
zRenderer* MakeRenderer(Korvane* engine, const zString& id) {
  g_renderer = new kvtest::RecordingRenderer(engine, true);
  g_renderer->SetControlWord(0x80 | 0x1);
  g_renderer->SetSystemWord(0x08 | 0x4);
  g_renderer->SetDiscardUploadedData(false);
  g_renderer->open_video_result = g_open_video;
  return g_renderer;
}
// The mixer answers open with g_open_audio. This is how the "audio" start case fails.
zMixer* MakeMixer(Korvane* engine, const zString& id) {
  g_mixer = new kvtest::RecordingMixer(engine, true);
  g_mixer->open_audio_result = g_open_audio;
  return g_mixer;
}

class Viewer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Any factories or hooks installed by an earlier test are dropped, leaving the ids with no
    // factory.
    ViewerDevices() = zViewerDevices();
    g_renderer = nullptr;
    g_mixer = nullptr;
    g_open_video = g_open_audio = true;
    // The viewer takes ownership of the content. content_ stays usable only while viewer_ holds
    // it, and each SetUp replaces both.
    auto content = std::make_unique<FakeContent>();
    content_ = content.get();
    viewer_ = std::make_unique<KorvaneViewer>();
    viewer_->SetContent(std::move(content));
    content_->engine = &viewer_->Engine();
    // With "none" ids, a start needs no factory unless a test calls UseRecordingDevices.
    viewer_->renderer_id = "none";
    viewer_->mixer_id = "none";
    // The close request is static on zRenderer. A request left set would end the first frame of
    // the next test.
    zRenderer::SetCloseRequest(false);
  }
  void TearDown() override {
    // The viewer is destroyed first, while the device table and engine state it was set up with
    // still exist.
    viewer_.reset();
    ViewerDevices() = zViewerDevices();
    Korvane::ResetState();
    SetViewerMissingResource(false);
    zRenderer::SetCloseRequest(false);
  }
  // "gl2" and "soft" only succeed when a factory is installed, so both are set here together.
  void UseRecordingDevices() {
    ViewerDevices().create_renderer = MakeRenderer;
    ViewerDevices().create_mixer = MakeMixer;
    viewer_->renderer_id = "gl2";
    viewer_->mixer_id = "soft";
  }
  // Returns one of the kStart* codes. Shutdown is left to the caller.
  int32_t Start() {
    PrepareRun(*viewer_);
    return StartRun(*viewer_, nullptr);
  }

  // Members are constructed in declaration order. This resets engine state before time_ and the
  // viewer are built.
  struct FreshState {
    FreshState() { Korvane::ResetState(); }
  } fresh_;
  zManualTime time_;
  FakeContent* content_ = nullptr;
  std::unique_ptr<KorvaneViewer> viewer_;
};

}  // namespace

// Ids are compared exactly, so "GL2" and "None" fail. "list" fails even with a factory, and "gl2"
// needs one. The last case leaves a gl2 renderer installed for the checks that follow.
TEST_F(Viewer, RendererIds) {
  zLogCapture capture;
  struct Case {
    const char* id;
    bool factory;
    bool result;
  } cases[] = {
      {"none", false, true}, {"list", true, false}, {"GL2", true, false}, {"None", false, false},
      {"", false, false},    {"gl2", false, false}, {"gl2", true, true},
  };
  for (const auto& c : cases) {
    ViewerDevices().create_renderer = c.factory ? MakeRenderer : nullptr;
    viewer_->renderer_id = c.id;
    EXPECT_EQ(viewer_->SetupRenderer(), c.result) << c.id;
  }
  auto lines = capture.Lines();
  // The first five lines are the table printed by the "list" case.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
            (std::vector<std::string>{"Available renderer ID:\n", "\n", "'none'\t\t\t\t: No video output.\n",
                                      "'gl2'\t\t\t\t: OpenGL 2.0 based hardware renderer.\n", "\n"}));
  // The words set for the OpenGL renderer.
  ASSERT_EQ(viewer_->Engine().Renderer(), g_renderer);
  EXPECT_EQ(viewer_->RendererObject(), g_renderer);
  // The factory set 0x81 and 0x0C, but 0x16B and 0x104 are expected. SetupRenderer therefore
  // replaces both words rather than adding to them.
  EXPECT_EQ(g_renderer->ControlWord(), 0x1u | 0x16Au);
  EXPECT_EQ(g_renderer->SystemWord(), 0x4u | 0x100u);
  EXPECT_TRUE(g_renderer->DiscardUploadedData());
  viewer_->Shutdown();
  // A fresh setup after Shutdown adds 0x10 to the system word when this option is 1.
  viewer_->extra_renderer_option = 1;
  ASSERT_TRUE(viewer_->SetupRenderer());
  EXPECT_EQ(g_renderer->SystemWord(), 0x4u | 0x100u | 0x10u);
}

TEST_F(Viewer, MixerIds) {
  zLogCapture capture;
  viewer_->mixer_id = "list";
  EXPECT_FALSE(viewer_->SetupMixer());
  EXPECT_EQ(capture.Text(),
            "Available mixer ID:\n\n'none'\t\t\t\t: No sound output.\n'al'\t\t\t\t: OpenAL based hardware mixer.\n"
            "'soft'\t\t\t\t: Platform independent software mixer.\n"
            "'file' <output.wav>\t: Software mixer with output to file.\n\n");
  // Upper-case ids and unknown ids fail. So does a known id whose factory is missing.
  for (const char* id : {"AL", "wav", "al"}) {
    viewer_->mixer_id = id;
    EXPECT_FALSE(viewer_->SetupMixer()) << id;  // "al" without a factory: not available
  }
  ViewerDevices().create_mixer = MakeMixer;
  // These hooks stay installed until TearDown resets the device table.
  ViewerDevices().set_mixer_output_file = [](zMixer*, const zString& f) {
    g_output_file = f.CStr();
    return true;
  };
  ViewerDevices().set_mixer_fixed_step = [](zMixer*, int64_t ticks) { g_steps.push_back(ticks); };
  viewer_->mixer_id = "file";
  g_output_file = "unset";
  ASSERT_TRUE(viewer_->SetupMixer());
  EXPECT_EQ(g_output_file, "");  // an empty name still creates the mixer
  EXPECT_EQ(viewer_->FileMixer(), viewer_->MixerObject());
  EXPECT_EQ(viewer_->Engine().Mixer(), g_mixer);
  // Each frame hands the last frame duration to the file output first.
  g_steps.clear();
  // The first frame hands 0 even though 16600 ticks have already passed. The second frame, after
  // 20000 more, hands 166.
  time_.Advance(16600);
  viewer_->RunFrame();
  time_.Advance(20000);
  viewer_->RunFrame();
  EXPECT_EQ(g_steps, (std::vector<int64_t>{0, 166}));
  viewer_->Shutdown();
  // With the file mixer gone, the engine falls back to its null mixer.
  EXPECT_EQ(viewer_->FileMixer(), nullptr);
  EXPECT_EQ(viewer_->Engine().Mixer(), viewer_->Engine().NullMixer());
}

TEST_F(Viewer, DetailLevel) {
  UseRecordingDevices();
  ASSERT_TRUE(viewer_->SetupRenderer());
  struct Case {
    bool present;
    const char* level;
    uint32_t system;
  } cases[] = {
      {false, "", 0x292u},     {true, "LOW", 0x290u}, {true, "MEDIUM", 0x292u},
      {true, "HIGH", 0x292u},  {true, "high", 0x292u},  // exact comparison: no change
  };
  for (const auto& c : cases) {
    g_renderer->SetControlWord(0xFFFFFFFFu);
    g_renderer->SetSystemWord(0x10Bu);  // 0x109 is cleared, 0x02 kept unless the level says
    // Without DetailLevel, the document holds only Width, so it still parses but lacks the key.
    std::string doc = c.present ? std::string("<ZML=1.0>\n<DetailLevel=\"") + c.level + "\">\n" : "<ZML=1.0>\n<Width=640>\n";
    ASSERT_TRUE(viewer_->settings.Parse(doc.data(), doc.size(), "settings"));
    ApplyDetailLevel(*viewer_);
    // Every case, including a missing key, ends with the same control word and with only the
    // system bits varying. Worked example: 0x10B with 0x109 cleared leaves 0x002, and setting
    // 0x290 gives 0x292, while LOW also drops 0x002 and gives 0x290.
    EXPECT_EQ(g_renderer->ControlWord(), ~0x1EAu) << c.level;
    EXPECT_EQ(g_renderer->SystemWord(), c.system) << c.level;
  }
}

TEST_F(Viewer, LoadSettings) {
  kvtest::TempDir dir;
  struct Case {
    const char* name;
    const char* text;  // null: no file
    bool result;
    int32_t width, height;
    uint8_t full_screen;
    float aspect;
  } cases[] = {
      {"no file", nullptr, false, 800, 600, 0, 1.0f},
      {"all keys", "<ZML=1.0>\n<Width=1024>\n<Height=768>\n<Fullscreen=2>\n<AspectRatio=1.6>\n", true, 1024, 768, 1, 1.6f},
      {"wrong types", "<ZML=1.0>\n<Width=1024.0>\n<Height=\"768\">\n<Fullscreen=1.0>\n<AspectRatio=2>\n", true, 800, 600, 0,
       1.0f},
      {"unparsable", "<ZML=1.0>\n<Width=1024\n<<<", false, 800, 600, 0, 1.0f},
  };
  for (const auto& c : cases) {
    // A new viewer for each case means the defaults are checked, not the values left by the
    // previous case.
    KorvaneViewer v;
    // Other ".conf" names are read as compressed documents.
    std::string name = std::string(c.name) + "/brisquel.conf";
    std::string file = dir.File(name);
    if (c.text) {
      ASSERT_TRUE(dir.Write(name, c.text));
    }
    // Zeroed so that, after a successful load, the check shows LoadSettings wrote the engine's
    // display aspect.
    Korvane::State().display_aspect_ratio = 0.0f;
    EXPECT_EQ(v.LoadSettings(file.c_str()), c.result) << c.name;
    EXPECT_EQ(v.width, c.width) << c.name;
    EXPECT_EQ(v.height, c.height) << c.name;
    EXPECT_EQ(v.full_screen, c.full_screen) << c.name;
    EXPECT_FLOAT_EQ(v.aspect_ratio, c.aspect) << c.name;
    if (c.result) {
      EXPECT_FLOAT_EQ(Korvane::State().display_aspect_ratio, c.aspect) << c.name;
    }
  }
}

// Each arrangement breaks one step, and the start code names its group. Video and audio each have
// their own code. Mounting, the project, opening, reading the scene and unreadable script
// libraries all give the data code.
TEST_F(Viewer, StartCodes) {
  struct Case {
    const char* name;
    void (*arrange)(KorvaneViewer&, FakeContent&);
    int32_t code;
  } cases[] = {
      {"headless", [](KorvaneViewer&, FakeContent&) {}, kStartOk},
      {"renderer list", [](KorvaneViewer& v, FakeContent&) { v.renderer_id = "list"; }, kStartVideoFailed},
      {"mixer list", [](KorvaneViewer& v, FakeContent&) { v.mixer_id = "list"; }, kStartAudioFailed},
      {"archive", [](KorvaneViewer& v, FakeContent& c) { v.data_mode = 1; c.mount_ok = false; }, kStartDataFailed},
      {"project", [](KorvaneViewer& v, FakeContent& c) { v.start_mode = 1; c.project_ok = false; }, kStartDataFailed},
      {"open", [](KorvaneViewer&, FakeContent& c) { c.open_ok = false; }, kStartDataFailed},
      {"scene read", [](KorvaneViewer&, FakeContent& c) { c.read_scene_ok = false; }, kStartDataFailed},
      {"start-up library unreadable", [](KorvaneViewer&, FakeContent& c) { c.unreadable = "scriptlib/zad.nut"; },
       kStartDataFailed},
      {"extra library unreadable",
       [](KorvaneViewer& v, FakeContent& c) {
         v.extra_script_libraries.Add("lib/one.nut");
         c.unreadable = "lib/one.nut";
       },
       kStartDataFailed},
      {"video", [](KorvaneViewer& v, FakeContent&) { g_open_video = false; v.renderer_id = "gl2"; }, kStartVideoFailed},
      {"audio", [](KorvaneViewer& v, FakeContent&) { g_open_audio = false; v.mixer_id = "al"; }, kStartAudioFailed},
  };
  ViewerDevices().create_renderer = MakeRenderer;
  ViewerDevices().create_mixer = MakeMixer;
  for (const auto& c : cases) {
    // SetUp builds a new viewer and content and clears the device table, so the factories must be
    // installed again after it. It also resets g_open_video and g_open_audio to true.
    SetUp();
    ViewerDevices().create_renderer = MakeRenderer;
    ViewerDevices().create_mixer = MakeMixer;
    c.arrange(*viewer_, *content_);
    EXPECT_EQ(Start(), c.code) << c.name;
    viewer_->Shutdown();
  }
}

TEST_F(Viewer, SceneCreationFailureIsLogged) {
  content_->create_scene_ok = false;
  zLogCapture capture;
  EXPECT_EQ(Start(), kStartDataFailed);
  // Only the function name and file are matched, not the source line number.
  EXPECT_TRUE(capture.Contains("[!] KorvaneViewer::SetupInput (applications/redoziz/redoziz.cpp:"));
  EXPECT_TRUE(capture.Contains(") Failed to create scene object.\n"));
}

TEST_F(Viewer, StartSequenceAndSetupData) {
  viewer_->extra_search_directories.Add("extra/a");
  viewer_->extra_search_directories.Add("extra/b");
  viewer_->extra_script_libraries.Add("lib/one.nut");
  viewer_->script_properties.Add(nullptr);
  ASSERT_EQ(Start(), kStartOk);
  // Directory data follows this order: "./" first, then the extra directories in order, open, the
  // detail-level property with an empty value, the start-up library and then the extra one. After
  // those come one property step, input, UI and the scene steps.
  EXPECT_EQ(content_->Calls(),
            "dir:./,dir:extra/a,dir:extra/b,open:scene,property:g_detail_level=,script:scriptlib/zad.nut,"
            "script:lib/one.nut,property,start-input,start-ui,create-scene,read-scene:scene.zms,scene-global");
  viewer_->Shutdown();

  // Archive data and project mode.
  content_->calls.clear();
  // Archive mode mounts the archive with the keep flag instead of adding directories. Project mode
  // then opens the project and ends with setup-project instead of creating and reading a scene.
  viewer_->data_mode = 1;
  viewer_->data_path = "data/game.zac";
  viewer_->keep_previous_file_system = 1;
  viewer_->start_mode = 1;
  viewer_->start_file = "game.zpr";
  viewer_->extra_search_directories.Clear();
  viewer_->extra_script_libraries.Clear();
  viewer_->script_properties.Clear();
  ASSERT_EQ(Start(), kStartOk);
  EXPECT_EQ(content_->Calls(),
            "mount:data/game.zac:keep,project:game.zpr,open:project,property:g_detail_level=,"
            "script:scriptlib/zad.nut,start-input,start-ui,setup-project");
}

TEST_F(Viewer, VideoAndAudioAreOpenedWithTheSettings) {
  UseRecordingDevices();
  viewer_->width = 1024;
  viewer_->height = 768;
  viewer_->full_screen = 1;
  ASSERT_EQ(Start(), kStartOk);
  EXPECT_EQ(g_renderer->opened_width, 1024);
  EXPECT_EQ(g_renderer->opened_height, 768);
  // The bit depth is 32 whatever the settings say.
  EXPECT_EQ(g_renderer->opened_bits, 32);
  EXPECT_EQ(g_renderer->opened_mode, 1);
  EXPECT_TRUE(g_mixer->IsOpen());
  // One frame: begin, end, present, then the message pump.
  g_renderer->Clear();
  EXPECT_TRUE(viewer_->RunFrame());
  EXPECT_EQ(g_renderer->Trace(), "begin,end,present,pump");
  EXPECT_EQ(g_mixer->Count("update"), 1);
}

TEST_F(Viewer, EndConditions) {
  struct Case {
    const char* name;
    void (*arrange)(KorvaneViewer&, FakeContent&);
    // RunFrame answers false on the frame that ends the run. That frame is not counted, hence the
    // frames + 1 in the check.
    int frames;  // frames run until RunFrame answers false
    zViewerEnd end;
  } cases[] = {
      {"scene end", [](KorvaneViewer&, FakeContent& c) { c.end_after_frames = 3; }, 3, zViewerEnd::kRequested},
      {"project end",
       [](KorvaneViewer& v, FakeContent& c) {
         v.start_mode = 1;
         c.end_after_frames = 2;
       },
       2, zViewerEnd::kRequested},
      {"suspended", [](KorvaneViewer&, FakeContent& c) { c.vm_suspended = true; }, 1, zViewerEnd::kVmSuspended},
      {"script error", [](KorvaneViewer&, FakeContent& c) { c.scripts_failed_after = 2; }, 2,
       zViewerEnd::kScriptFailure},
      {"script error wins over the end request of the same frame",
       [](KorvaneViewer&, FakeContent& c) {
         c.scripts_failed_after = 2;
         c.end_after_frames = 2;
       },
       2, zViewerEnd::kScriptFailure},
      {"escape", [](KorvaneViewer& v, FakeContent& c) { v.escape_ignored = 0; c.escape_down = true; }, 1,
       zViewerEnd::kEscape},
      {"escape ignored", [](KorvaneViewer&, FakeContent& c) { c.escape_down = true; c.end_after_frames = 4; }, 4,
       zViewerEnd::kRequested},
      {"close request", [](KorvaneViewer&, FakeContent&) { zRenderer::SetCloseRequest(true); }, 1,
       zViewerEnd::kWindowClosed},
  };
  for (const auto& c : cases) {
    SetUp();
    c.arrange(*viewer_, *content_);
    ASSERT_EQ(Start(), kStartOk) << c.name;
    int frames = 0;
    while (frames < 100 && viewer_->RunFrame()) ++frames;
    EXPECT_EQ(frames + 1, c.frames) << c.name;
    EXPECT_EQ(viewer_->EndReason(), c.end) << c.name;
    viewer_->Shutdown();
    // The close request outlives the viewer, so it is cleared before the next case.
    zRenderer::SetCloseRequest(false);
  }
}

TEST_F(Viewer, MissingResourceDuringStartEndsAfterTheFirstFrame) {
  content_->load_during_read = "textures/not-there.tga";
  zLogCapture capture;
  ASSERT_EQ(Start(), kStartOk);
  // The load made while reading the scene sets the flag during the start itself. That start still
  // succeeds.
  EXPECT_TRUE(ViewerMissingResource());
  EXPECT_FALSE(viewer_->RunFrame());
  EXPECT_EQ(viewer_->EndReason(), zViewerEnd::kMissingResources);
  EXPECT_TRUE(capture.Contains("[!] KorvaneViewer::CheckAbnormalTermination (applications/redoziz/redoziz.cpp:"));
  EXPECT_TRUE(capture.Contains(") Exiting due to missing resources.\n"));
  viewer_->Shutdown();

  // Ignored: the run goes on; a new PrepareRun clears the flag.
  viewer_->ignore_missing_resources = 1;
  // load_during_read is still set, so the flag is raised again on this start.
  ASSERT_EQ(Start(), kStartOk);
  EXPECT_TRUE(viewer_->RunFrame());
  viewer_->ignore_missing_resources = 0;
  // PrepareRun on its own clears the flag. Frames then go on even with ignoring switched off.
  PrepareRun(*viewer_);
  EXPECT_FALSE(ViewerMissingResource());
  EXPECT_TRUE(viewer_->RunFrame());
}

TEST_F(Viewer, ShutdownIsIdempotentAndASecondRunStartsCleanly) {
  UseRecordingDevices();
  // Shutdown runs here before any start has happened.
  viewer_->Shutdown();  // nothing started: harmless
  g_open_video = false;
  ASSERT_EQ(Start(), kStartVideoFailed);
  viewer_->Shutdown();
  // A second Shutdown after a failed start leaves no renderer object, and the engine back on its
  // null renderer.
  viewer_->Shutdown();
  EXPECT_EQ(viewer_->RendererObject(), nullptr);
  EXPECT_EQ(viewer_->Engine().Renderer(), viewer_->Engine().NullRenderer());
  g_open_video = true;
  content_->calls.clear();
  ASSERT_EQ(Start(), kStartOk);
  // A second start repeats the data steps from open onwards.
  EXPECT_NE(content_->Calls().find("open:scene,property:g_detail_level=,script:scriptlib/zad.nut"), std::string::npos);
  // The texture loaded here shows that Shutdown empties the default resource set. Shutdown also
  // calls destroy-scene, close-project and stop-ui in that order.
  viewer_->Engine().LoadTexture("kept.tga");
  kvtest::RecordingRenderer* renderer = g_renderer;
  renderer->Clear();
  content_->calls.clear();
  viewer_->Shutdown();
  EXPECT_EQ(content_->Calls(), "destroy-scene,close-project,stop-ui");
  EXPECT_EQ(viewer_->Engine().DefaultResourceSet()->ResourceCount(), 0);
  EXPECT_EQ(viewer_->MixerObject(), nullptr);
}

TEST_F(Viewer, RunLoopFrameLimitAndHostHook) {
  ASSERT_EQ(Start(), kStartOk);
  static int hook_calls = 0;
  hook_calls = 0;
  zRunLoopHooks hooks;
  hooks.each_frame = [](void*) { ++hook_calls; };
  content_->calls.clear();
  EXPECT_EQ(RunLoop(*viewer_, 25, &hooks), 25);
  EXPECT_EQ(viewer_->EndReason(), zViewerEnd::kFrameLimit);
  // These three calls happen once per RunLoop, before its frames.
  EXPECT_EQ(content_->Calls(), "open-joypads,reset-scene,setup-scene:1:1024");
  // 25 polls are expected for 25 frames, but only 24 hook calls. The hook does not run after the
  // frame that reaches the limit.
  EXPECT_EQ(content_->polls, 1 + 24);
  EXPECT_EQ(hook_calls, 24);
  // Ending by itself before the limit.
  content_->end_after_frames = content_->frames + 5;
  EXPECT_EQ(RunLoop(*viewer_, 100), 5);
  EXPECT_EQ(viewer_->EndReason(), zViewerEnd::kRequested);
}

TEST_F(Viewer, SignalsEndTheRunInOrderAfterTheFrame) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    ASSERT_EQ(Start(), kStartOk);
    ASSERT_TRUE(zViewerCatchSignals(*viewer_));
    // The same content serves both signals, so its counters and trigger are reset for each one.
    content_->frames = 0;
    content_->script_interrupts = 0;
    content_->raise_at_frame = 3;
    content_->raise_signal = signal_number;
    EXPECT_EQ(RunLoop(*viewer_, 100), 3);  // the frame under way completes
    EXPECT_EQ(viewer_->EndReason(), zViewerEnd::kInterrupted);
    EXPECT_EQ(viewer_->InterruptSignal(), signal_number);
    EXPECT_EQ(content_->script_interrupts, 1);  // a running script is asked to stop as well
    // Worked example: SIGINT, which is 2 on Linux, gives 130.
    EXPECT_EQ(zViewerSignalExitStatus(signal_number), 128 + signal_number);
    zViewerReleaseSignals();
    viewer_->Shutdown();
    content_->raise_at_frame = 0;
  }
  // The next catch starts clean.
  ASSERT_TRUE(zViewerCatchSignals(*viewer_));
  // After release, a new catch reports no signal from the earlier runs.
  EXPECT_EQ(viewer_->InterruptSignal(), 0);
  zViewerReleaseSignals();
}

TEST_F(Viewer, PacedRunLoopKeepsToSixtyHertzWithoutAWindow) {
  using Clock = std::chrono::steady_clock;
  ASSERT_EQ(Start(), kStartOk);
  const Clock::time_point unpaced_start = Clock::now();
  EXPECT_EQ(RunLoop(*viewer_, 13), 13);
  const auto unpaced = Clock::now() - unpaced_start;
  viewer_->pace_frames = 1;
  const Clock::time_point paced_start = Clock::now();
  EXPECT_EQ(RunLoop(*viewer_, 13), 13);
  const auto paced = Clock::now() - paced_start;
  // Twelve waits of 1/60 s: 200 ms at least.
  EXPECT_GE(paced, std::chrono::milliseconds(195));
  EXPECT_LT(unpaced, std::chrono::milliseconds(150));
}

TEST_F(Viewer, LauncherStartChecksDataFilesThenSettings) {
  kvtest::TempDir dir;
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  // StartGame looks for its files relative to the working directory, so the test moves into the
  // temp dir and moves back at the end.
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  struct Case {
    const char* name;
    std::vector<const char*> files;
    int32_t code;
  } cases[] = {
      {"no data", {"brisquel.conf"}, kStartDataFailed},
      {"no index", {"data/brisquel.zac", "brisquel.conf"}, kStartDataFailed},
      {"no settings", {"data/brisquel.zac", "data/brisquel.idx"}, kStartSettingsFailed},
      {"all there", {"data/brisquel.zac", "data/brisquel.idx", "brisquel.conf"}, kStartOk},
  };
  for (const auto& c : cases) {
    // Every case starts from the same empty layout. unlink fails harmlessly on files that are not
    // there.
    for (const char* f : {"data/brisquel.zac", "data/brisquel.idx", "brisquel.conf"}) unlink(f);
    for (const char* f : c.files) ASSERT_TRUE(dir.Write(f, "<ZML=1.0>\n"));
    SetUp();
    PrepareRun(*viewer_);
    EXPECT_EQ(StartGame(*viewer_), c.code) << c.name;
    // In every case, including the failing ones, StartGame sets the start scene and archive mode.
    EXPECT_EQ(viewer_->start_file, "dev/Home.zms");
    EXPECT_EQ(viewer_->data_mode, 1);
    viewer_->Shutdown();
  }
  // content_ comes from the last case's SetUp. Its first recorded call is mounting the archive.
  EXPECT_EQ(content_->Calls().find("mount:data/brisquel.zac"), 0u);
  ASSERT_EQ(chdir(old_cwd), 0);
}
