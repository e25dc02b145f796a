// Runs the renderer family's scripts (tests/scripts/renderer_family/*.nut)
// against a renderer that records what the natives ask of it, and checks the
// expectations the scripts carry (the same comments as the main runner):
//   // expect: TEXT          the next "[S] " line printed is exactly TEXT
//   // expect-log: TEXT      some log line contains TEXT
//   // expect-state: idle | suspended
//   // expect-running: 0 | 1
//   // expect-result: 0 | 1  the run's outcome (default 1)
//
// The scripts see:
//   g_renderer        a renderer handle: output 128 x 64, statistics
//                     (1, 2, 3, 4, 5, 6), control word 8, system word 256
//   g_no_renderer     a renderer handle with a null pointer
//   g_camera_item     a camera item of a scene; its camera's viewport is
//                     (0.5, 0.25) + (0.5, 0.5)
//   g_light_item      a light item of the same scene
//   g_picture         an empty picture; g_no_picture a null picture handle
//   g_tiny_font       a raster font of the space and "ABC" (core's fixture
//                     tiny_font: description g_tiny_font + ".zml", pages
//                     g_tiny_font + "_00.tga")
//   g_no_font         a raster font handle with a null pointer
//   TestRendererTrace()   the renderer calls since the last call, one word each:
//                         clear(r,g,b,depth,depth_only) line(from>to;colour) queue
//                         viewport(x,y,w,h) view projection grab
//                         write(text,x,y,size,keep_aspect,alignment;colour)
//   TestRendererState()   "stack=N stats=a,b,c,d,e,f control=N system=N fog=on(r,g,b,a)"
//   TestPicture()         "WxH r,g,b,a" of g_picture's first pixel, or "empty"
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/korvane.h"
#include "core/zpicture.h"
#include "framework/data_structure/zlog.h"
#include "manager/zcamera.h"
#include "manager/zlight.h"
#include "manager/zscene.h"
#include "manager_binding/zbindregistry.h"
#include "script/zscriptmaster.h"
#include "testsupport/recording_devices.h"
#include "testsupport/script_runner.h"

namespace {

std::string Number(float f) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", static_cast<double>(f));
  return text;
}

// Records the calls the renderer family makes, with their arguments.
class TraceRenderer : public kvtest::RecordingRenderer {
 public:
  explicit TraceRenderer(Korvane* engine) : RecordingRenderer(engine, true) { SetOutputSize(128.0f, 64.0f); }

  void ClearFrame(float r, float g, float b, float depth, bool depth_only) override {
    trace.push_back("clear(" + Number(r) + "," + Number(g) + "," + Number(b) + "," + Number(depth) + "," +
                    (depth_only ? "true" : "false") + ")");
    last_clear = {r, g, b, 1.0f};
  }
  void Line3D(const zVector& from, const zVector& to, const zRenderColor* color) override {
    std::string c = color ? Number(color->r) + "," + Number(color->g) + "," + Number(color->b) + "," + Number(color->a)
                          : "none";
    trace.push_back("line(" + Number(from.x) + "," + Number(from.y) + "," + Number(from.z) + ">" + Number(to.x) + "," +
                    Number(to.y) + "," + Number(to.z) + ";" + c + ")");
  }
  void RenderQueue() override { trace.push_back("queue"); }
  void Write(zRasterFont*, const char* text, float x, float y, float size, bool keep_aspect, int32_t alignment,
             const zRenderColor& c) override {
    std::string shown;  // line feeds as \n, to keep the trace on one line
    for (const char* t = text; *t; ++t) shown += *t == '\n' ? std::string("\\n") : std::string(1, *t);
    trace.push_back("write(" + shown + "," + Number(x) + "," + Number(y) + "," + Number(size) + "," +
                    (keep_aspect ? "true" : "false") + "," + std::to_string(alignment) + ";" + Number(c.r) + "," +
                    Number(c.g) + "," + Number(c.b) + "," + Number(c.a) + ")");
  }
  void SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) override {
    zRenderer::SetViewport(x, y, w, h);
    trace.push_back("viewport(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
                    std::to_string(h) + ")");
  }
  void SetViewMatrix(const zMatrix4& m) override {
    zRenderer::SetViewMatrix(m);
    trace.push_back("view");
  }
  void SetProjectionMatrix(const zMatrix4&) override { trace.push_back("projection"); }
  // A 2 x 1 frame of the last clear colour.
  bool GrabDisplayToPicture(zPicture* picture) override {
    trace.push_back("grab");
    if (!picture || !picture->Allocate(2, 1)) return false;
    const float c[4] = {last_clear.r, last_clear.g, last_clear.b, last_clear.a};
    for (int i = 0; i < 8; ++i) picture->Pixels()[i] = static_cast<uint8_t>(c[i % 4] * 255.0f + 0.5f);
    return true;
  }

  std::vector<std::string> trace;
  zRenderColor last_clear{0.0f, 0.0f, 0.0f, 1.0f};
};

TraceRenderer* g_trace = nullptr;
zPicture* g_test_picture = nullptr;

SQInteger TestRendererTrace(HSQUIRRELVM v) {
  std::string text;
  for (const std::string& e : g_trace->trace) text += (text.empty() ? "" : " ") + e;
  g_trace->trace.clear();
  sq_pushstring(v, text.c_str(), -1);
  return 1;
}

SQInteger TestRendererState(HSQUIRRELVM v) {
  const zRendererStatistics& s = g_trace->Statistics();
  std::string text = "stack=" + std::to_string(g_trace->ItemCount()) + (g_trace->ItemStackOverflow() ? "/overflow" : "") +
                     " stats=" + std::to_string(s.queue_passes) + "," + std::to_string(s.lights_processed) + "," +
                     std::to_string(s.objects_sent) + "," + std::to_string(s.objects_drawn) + "," +
                     std::to_string(s.triangles_drawn) + "," + std::to_string(s.lists_drawn) +
                     " control=" + std::to_string(g_trace->ControlWord()) +
                     " system=" + std::to_string(g_trace->SystemWord()) + " fog=" + (g_trace->FogEnabled() ? "on" : "off") +
                     "(" + Number(g_trace->FogColor().r) + "," + Number(g_trace->FogColor().g) + "," +
                     Number(g_trace->FogColor().b) + "," + Number(g_trace->FogColor().a) + ")";
  sq_pushstring(v, text.c_str(), -1);
  return 1;
}

SQInteger TestPicture(HSQUIRRELVM v) {
  std::string text = "empty";
  if (g_test_picture->HasPixels()) {
    const uint8_t* p = g_test_picture->Pixels();
    text = std::to_string(g_test_picture->Width()) + "x" + std::to_string(g_test_picture->Height()) + " " +
           std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]);
  }
  sq_pushstring(v, text.c_str(), -1);
  return 1;
}

using kvtest::SetRootHandle;

const char* ScriptDir() { return KV_SOURCE_DIR "/manager_binding/tests/scripts/renderer_family"; }

// A renderer, a scene with a camera and a light, a picture and a script
// master with every family registered and the test globals set.
struct World {
  World() {
    Korvane::ResetState();
    renderer = new TraceRenderer(&engine);
    renderer->MutableStatistics() = {1, 2, 3, 4, 5, 6};
    renderer->SetControlWord(8);
    renderer->SetSystemWord(256);
    renderer->AllocateItemStack(4);
    renderer->PushStackItem(nullptr, true, 1.0f);
    g_trace = renderer;
    g_test_picture = &picture;
    opened = master.Open();
    if (!opened) return;
    HSQUIRRELVM vm = master.VM();
    zBindRegisterAll(vm);
    scene = new zScene(&engine, &master);
    zMCamera* camera = scene->AddCamera(zString("eye"));
    zMItem* light = scene->AddLight(zString("lamp"));
    if (camera) {
      camera->Camera()->viewport_origin = {0.5f, 0.25f};
      camera->Camera()->viewport_size = {0.5f, 0.5f};
    }
    SetRootHandle(vm, "g_renderer", kHandleRenderer, renderer);
    SetRootHandle(vm, "g_no_renderer", kHandleRenderer, nullptr);
    SetRootHandle(vm, "g_camera_item", kHandleItem, camera);
    SetRootHandle(vm, "g_light_item", kHandleItem, light);
    SetRootHandle(vm, "g_picture", kHandlePicture, &picture);
    SetRootHandle(vm, "g_no_picture", kHandlePicture, nullptr);
    SetRootHandle(vm, "g_no_font", kHandleRasterFont, nullptr);
    sq_pushroottable(vm);
    sq_pushstring(vm, "g_tiny_font", -1);
    sq_pushstring(vm, KV_SOURCE_DIR "/core/tests/fixtures/tiny_font", -1);
    sq_newslot(vm, -3, SQFalse);
    sq_pop(vm, 1);
    zBindRegisterFunction(vm, "TestRendererTrace", TestRendererTrace, ".");
    zBindRegisterFunction(vm, "TestRendererState", TestRendererState, ".");
    zBindRegisterFunction(vm, "TestPicture", TestPicture, ".");
  }
  ~World() {
    delete scene;
    master.Close();
    delete renderer;
    g_trace = nullptr;
    g_test_picture = nullptr;
  }
  Korvane engine;
  TraceRenderer* renderer = nullptr;
  zPicture picture;
  zScriptMaster master;
  zScene* scene = nullptr;
  bool opened = false;
};

class RendererScript : public kvtest::ScriptFileTest {};

TEST_P(RendererScript, MeetsItsExpectations) { kvtest::RunScriptFile<World>(GetParam()); }

// A handle of the wrong kind in any handle position suspends the machine at
// that call, before the math arguments are read, and the renderer is not
// touched.
TEST(RendererFamily, WrongHandleSuspendsBeforeAnythingHappens) {
  const char* calls[] = {
      "RendererClearFrame(g_picture, 1.0, 0.0, 0.0);",
      "RendererGetFogNear(NullItem);",
      "RendererSetFog(g_camera_item, true, Matrix3(), 1.0, 2.0);",
      "RendererDrawLineColored(NullTexture, Matrix3(), Vector(), Vector());",
      "RendererSetControlFlag(g_picture, 8, false);",
      "RendererGetStatistics(g_camera_item);",
      "RendererGrabDisplayToPicture(g_renderer, g_renderer);",
      "RendererSetViewItemAndApplyView(g_renderer, g_picture);",
      "RendererSetViewItemAndApplyView(g_renderer, NullTexture);",
  };
  for (const char* call : calls) {
    zLogCapture capture;
    World world;
    ASSERT_TRUE(world.opened);
    std::string text = std::string(call) + "\nprint(\"not reached\");\n";
    const kvtest::ScriptRun run = kvtest::RunScriptText(world.master, text, "wrong_handle.nut");
    EXPECT_EQ(run.state, "suspended") << call << "\n" << capture.Text();
    EXPECT_FALSE(capture.Contains("not reached")) << call;
    EXPECT_FALSE(capture.Contains("invalid instance type")) << call;
    EXPECT_TRUE(world.renderer->trace.empty()) << call;
    EXPECT_EQ(world.renderer->ControlWord(), 8u) << call;
    EXPECT_FALSE(world.picture.HasPixels()) << call;
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, RendererScript, ::testing::ValuesIn(kvtest::ScriptFilesIn(ScriptDir())),
                         kvtest::ScriptParamName);

}  // namespace
