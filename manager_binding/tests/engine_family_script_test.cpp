// Runs the engine family's scripts (tests/scripts/engine_family/*.nut) against
// an engine with a recording renderer and mixer and a manual clock, and
// checks the expectations the scripts carry (the same comments as the main
// runner):
//   // expect: TEXT          the next "[S] " line printed is exactly TEXT
//   // expect-log: TEXT      some log line contains TEXT
//   // expect-no-log: TEXT   no log line contains TEXT
//   // expect-state: idle | suspended
//   // expect-running: 0 | 1
//   // expect-result: 0 | 1  the run's outcome (default 1)
//
// The scripts see:
//   g_engine, g_no_engine   the engine and an engine handle with a null pointer
//   g_renderer              the engine's renderer (output 128 x 64)
//   g_tmp                   a folder holding "tone.wav" (4 frames, mono, 16 bit)
//   TestTrace()             "renderer[e,e,...] mixer[e,...]": the device calls
//                           since the last call
//   TestSet()               "textures=N sounds=N geometries=N pictures=N" of the
//                           current set
//   TestClock()             "scale=N fixed=N correction=N total=N delta=N"
//   TestAdvance(us)         moves the manual clock forward
//   TestAddGeometry(name)   an empty geometry at the front of the current set
//   TestSoundFrames(sound)  the sound's sample frames (-1 for a null sound)
//   TestLoadNotices()       "changes=N last=true|false"
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/korvane.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"
#include "framework/system/ztime.h"
#include "manager_binding/tests/script_expectations.h"
#include "manager_binding/zbindregistry.h"
#include "script/zscriptmaster.h"
#include "testsupport/recording_devices.h"
#include "testsupport/testsupport.h"

namespace {

class OutputRenderer : public kvtest::RecordingRenderer {
 public:
  explicit OutputRenderer(Korvane* engine) : RecordingRenderer(engine, true) { SetOutputSize(128.0f, 64.0f); }
};

struct World;
World* g_world = nullptr;

// A 16-bit mono WAV file of four frames.
std::string ToneWav() {
  auto le32 = [](uint32_t x) {
    return std::string{char(x & 0xff), char((x >> 8) & 0xff), char((x >> 16) & 0xff), char((x >> 24) & 0xff)};
  };
  auto le16 = [](uint16_t x) { return std::string{char(x & 0xff), char((x >> 8) & 0xff)}; };
  std::string data = le16(0) + le16(1000) + le16(2000) + le16(3000);
  std::string fmt = le16(1) + le16(1) + le32(22050) + le32(44100) + le16(2) + le16(16);
  std::string body = "WAVE" + std::string("fmt ") + le32(16) + fmt + "data" + le32(uint32_t(data.size())) + data;
  return "RIFF" + le32(uint32_t(body.size())) + body;
}

std::string Join(const std::vector<const char*>& events) {
  std::string text;
  for (const char* e : events) {
    if (!text.empty()) text += ',';
    text += e;
  }
  return text;
}

int g_notice_changes = 0;
bool g_notice_last = false;
void OnNotificationChange(bool enabled) {
  ++g_notice_changes;
  g_notice_last = enabled;
}

// A manual clock, the engine with a recording renderer and mixer, a folder
// with a sound file and a script master with every family and the test
// globals registered.
struct World {
  World() {
    Korvane::ResetState();
    engine = new Korvane;
    renderer = new OutputRenderer(engine);
    mixer = new kvtest::RecordingMixer(engine, true);
    engine->SetNotificationChangeHook(OnNotificationChange);
    g_notice_changes = 0;
    g_notice_last = false;
    tmp.Write("tone.wav", ToneWav());
    g_world = this;
    opened = master.Open();
    if (!opened) return;
    HSQUIRRELVM vm = master.VM();
    zBindRegisterAll(vm);
    SetHandle("g_engine", kHandleEngine, engine);
    SetHandle("g_no_engine", kHandleEngine, nullptr);
    SetHandle("g_renderer", kHandleRenderer, renderer);
    sq_pushroottable(vm);
    sq_pushstring(vm, "g_tmp", -1);
    sq_pushstring(vm, tmp.Path().c_str(), -1);
    sq_newslot(vm, -3, SQFalse);
    sq_pop(vm, 1);
    zBindRegisterFunction(vm, "TestTrace", TestTrace, ".");
    zBindRegisterFunction(vm, "TestSet", TestSet, ".");
    zBindRegisterFunction(vm, "TestClock", TestClock, ".");
    zBindRegisterFunction(vm, "TestAdvance", TestAdvance, ".i");
    zBindRegisterFunction(vm, "TestAddGeometry", TestAddGeometry, ".s");
    zBindRegisterFunction(vm, "TestSoundFrames", TestSoundFrames, ".u");
    zBindRegisterFunction(vm, "TestLoadNotices", TestLoadNotices, ".");
    renderer->Clear();
    mixer->events.clear();
  }
  ~World() {
    master.Close();
    engine->DeleteAllResources();
    delete mixer;
    delete renderer;
    delete engine;
    g_world = nullptr;
    Korvane::ResetState();
  }

  void SetHandle(const char* name, int32_t type, void* pointer) { kvtest::SetRootHandle(master.VM(), name, type, pointer); }

  bool Run(const std::string& text, const char* name) {
    bool ok = zScriptMaster::CompileAndRunText(master.VM(), text.data(), static_cast<int64_t>(text.size()), name);
    state = master.IsSuspended() ? "suspended" : "idle";
    running = master.IsRunning() ? 1 : 0;
    return ok;
  }

  static SQInteger PushText(HSQUIRRELVM v, const std::string& text) {
    sq_pushstring(v, text.c_str(), -1);
    return 1;
  }
  static SQInteger TestTrace(HSQUIRRELVM v) {
    std::string text = "renderer[" + Join(g_world->renderer->events) + "] mixer[" + Join(g_world->mixer->events) + "]";
    g_world->renderer->Clear();
    g_world->mixer->events.clear();
    return PushText(v, text);
  }
  static SQInteger TestSet(HSQUIRRELVM v) {
    const zResourceSet* s = g_world->engine->CurrentResourceSet();
    return PushText(v, "textures=" + std::to_string(s->textures.Count()) + " sounds=" + std::to_string(s->sounds.Count()) +
                           " geometries=" + std::to_string(s->geometries.Count()) +
                           " pictures=" + std::to_string(s->pictures.Count()));
  }
  static SQInteger TestClock(HSQUIRRELVM v) {
    const zEngineState& s = Korvane::State();
    return PushText(v, "scale=" + std::to_string(s.clock_scale) + " fixed=" + std::to_string(s.fixed_frame_delta) +
                           " correction=" + std::to_string(s.fixed_framerate_correction) +
                           " total=" + std::to_string(s.total_clock) + " delta=" + std::to_string(s.frame_delta));
  }
  static SQInteger TestAdvance(HSQUIRRELVM v) {
    g_world->time.Advance(zBindInteger(v, 2));
    return 0;
  }
  static SQInteger TestAddGeometry(HSQUIRRELVM v) {
    zGeometry* g = new zGeometry(g_world->engine);
    g->name = zBindString(v, 2);
    // One triangle: an empty geometry has nothing to hand to the renderer.
    g->vertices = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    g->polygons = {zPolygon{3, 0}};
    g->bindings = {0, 1, 2};
    g->AllocateMaterials(1, true);
    zResourceSet* set = g_world->engine->CurrentResourceSet();
    set->geometries.AddFront(g);
    g->owner = set;
    zBindPushHandle(v, kHandleGeometry, g);
    return 1;
  }
  static SQInteger TestSoundFrames(HSQUIRRELVM v) {
    KV_BIND_HANDLE(sound, zSound, 2, kHandleSound);
    sq_pushinteger(v, sound ? sound->sample.frame_count : -1);
    return 1;
  }
  static SQInteger TestLoadNotices(HSQUIRRELVM v) {
    return PushText(v, "changes=" + std::to_string(g_notice_changes) + " last=" + (g_notice_last ? "true" : "false"));
  }

  zManualTime time{5'000'000};
  kvtest::TempDir tmp;
  Korvane* engine = nullptr;
  OutputRenderer* renderer = nullptr;
  kvtest::RecordingMixer* mixer = nullptr;
  zScriptMaster master;
  bool opened = false;
  std::string state;
  int running = 0;
};

const char* ScriptDir() { return KV_SOURCE_DIR "/manager_binding/tests/scripts/engine_family"; }

class EngineScript : public ::testing::TestWithParam<std::string> {};

TEST_P(EngineScript, MeetsItsExpectations) {
  const std::string path = GetParam();
  std::string text;
  ASSERT_TRUE(kvtest::ReadScriptFile(path, text)) << "cannot read " << path;
  const kvtest::ScriptExpectations e = kvtest::ParseScriptExpectations(text);

  zLogCapture capture;
  World world;
  ASSERT_TRUE(world.opened);
  bool ok = world.Run(text, std::filesystem::path(path).filename().string().c_str());

  kvtest::CheckScriptRun(e, {ok, world.state, world.running}, capture);
}

// A handle of the wrong kind in any handle position suspends the machine at
// that call: nothing reaches the engine or its devices.
TEST(EngineFamily, WrongHandleSuspendsBeforeAnythingHappens) {
  const char* calls[] = {
      "EngineGetClockScale(g_renderer);",
      "EngineSetClockScale(NullTexture, 2.0);",
      "EngineNewResourceSet(NullItem);",
      "EngineSetResourceSet(g_engine, g_engine);",
      "EngineSetResourceManagerSet(g_engine, NullTexture);",
      "EngineDeleteTexture(g_engine, g_renderer);",
      "EngineDeleteTexture(g_renderer, EngineCreateCanvasTexture(g_engine, 2, 2));",
      "EngineCreateCanvasTexture(g_renderer, 4, 4);",
      "EngineLoadSound(g_renderer, g_tmp + \"/tone.wav\");",
      "EngineBeginDraw(NullGeometry);",
      "EngineSetFixedDeltaFrame(g_renderer, 0.5);",
      "RendererSetOutputTexture(g_renderer, g_engine);",
      "RendererSetOutputTexture(g_engine, NullTexture);",
  };
  for (const char* call : calls) {
    zLogCapture capture;
    World world;
    ASSERT_TRUE(world.opened);
    world.renderer->Clear();
    std::string text = std::string(call) + "\nprint(\"not reached\");\n";
    world.Run(text, "engine_wrong_handle.nut");
    EXPECT_EQ(world.state, "suspended") << call << "\n" << capture.Text();
    EXPECT_FALSE(capture.Contains("not reached")) << call;
    EXPECT_EQ(Korvane::State().clock_scale, 1000) << call;
    EXPECT_EQ(Korvane::State().fixed_frame_delta, -1) << call;
    EXPECT_EQ(Korvane::State().draw_depth, 0) << call;
    EXPECT_EQ(world.engine->ResourceSetCount(), 0) << call;
    EXPECT_EQ(world.engine->CurrentResourceSet(), world.engine->DefaultResourceSet()) << call;
    EXPECT_EQ(world.engine->DefaultResourceSet()->sounds.Count(), 0) << call;
    EXPECT_EQ(world.renderer->OutputTexture(), nullptr) << call;
    EXPECT_EQ(world.renderer->Count("begin"), 0) << call;
    EXPECT_EQ(world.renderer->Count("release-texture"), 0) << call;
  }
}

// A texture that was never uploaded gets no release call from the renderer;
// it must still stop being the output texture of the null renderer (active
// or standing by) when it is deleted, on its own or with its set.
TEST(EngineFamily, DeletedTextureIsNoLongerTheNullRendererOutput) {
  Korvane::ResetState();
  Korvane engine;
  zRenderer* null_renderer = engine.Renderer();
  ASSERT_EQ(null_renderer, engine.NullRenderer());

  zTexture* alone = engine.CreateTexture("alone", kTextureRGBA8, 0, false, 0.5f);
  ASSERT_NE(alone, nullptr);
  ASSERT_TRUE(alone->picture.Allocate(8, 4));
  ASSERT_FALSE(alone->IsSetUp());
  null_renderer->SetOutputTexture(alone);
  engine.DeleteTexture(alone);
  EXPECT_EQ(null_renderer->OutputTexture(), nullptr);

  zTexture* in_set = engine.CreateTexture("in set", kTextureRGBA8, 0, false, 0.5f);
  null_renderer->SetOutputTexture(in_set);
  {
    // A real renderer installed meanwhile: the null one still holds the output.
    kvtest::RecordingRenderer real(&engine, true);
    ASSERT_EQ(engine.Renderer(), &real);
    zTexture* other = engine.CreateTexture("other", kTextureRGBA8, 0, false, 0.5f);
    real.SetOutputTexture(other);
    engine.DeleteAllResources();
    EXPECT_EQ(null_renderer->OutputTexture(), nullptr);
    EXPECT_EQ(real.OutputTexture(), nullptr);
  }
  float width = -1.0f, height = -1.0f;
  null_renderer->GetOutputSize(width, height);
  EXPECT_EQ(width, 0.0f);
  EXPECT_EQ(height, 0.0f);
  Korvane::ResetState();
}

std::vector<std::string> Scripts() { return kvtest::ScriptFilesIn(ScriptDir()); }

std::string Name(const ::testing::TestParamInfo<std::string>& info) { return kvtest::ScriptTestName(info.param); }

INSTANTIATE_TEST_SUITE_P(Scripts, EngineScript, ::testing::ValuesIn(Scripts()), Name);

}  // namespace
