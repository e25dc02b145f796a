// zProject: script globals, the per-frame order of callbacks and drawing,
// the layer stack changed from inside callbacks, unloading, the busy guard
// and 2D instances through a stand-in 2D scene.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/korvane.h"
#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zfilesystem.h"
#include "manager/zscene.h"
#include "manager_binding/zbindregistry.h"
#include "project/zproject.h"
#include "project/zprojectui.h"
#include "ui/zscene2d.h"
#include "script/zscripthandle.h"
#include "testsupport/recording_devices.h"
#include "testsupport/testsupport.h"

namespace {

const char* const kFixtures = KV_SOURCE_DIR "/project/tests/fixtures";

// Records the clears and queue draws the project asks for.
class DrawRecorder : public kvtest::RecordingRenderer {
 public:
  using RecordingRenderer::RecordingRenderer;
  void ClearFrame(float red, float green, float blue, float depth, bool depth_only) override {
    if (depth_only) {
      draws.push_back("clear depth");
    } else {
      char text[96];
      std::snprintf(text, sizeof text, "clear %.2f %.2f %.2f", red, green, blue);
      draws.push_back(text);
    }
  }
  void RenderQueue() override { draws.push_back("queue"); }
  void UpdateOutputSize() override { draws.push_back("output size"); }
  void Resize(float width, float height) { SetOutputSize(width, height); }
  std::vector<std::string> draws;
};

// A 2D scene standing in for the window system's.
struct Fake2D : zProjectScene2D {
  static inline std::vector<std::string>* log = nullptr;
  bool FromFile(const zString& uri) override {
    if (log) log->push_back(std::string("2d read ") + uri.CStr());
    return true;
  }
  void Setup() override {}
  void Activate() override {}
  void UpdateAndDraw(bool no_script) override {
    if (log) log->push_back(no_script ? "2d draw quiet" : "2d draw");
  }
  void SetViewTranslation(float x, float y) override {
    char text[64];
    std::snprintf(text, sizeof text, "2d offset %.3f %.3f", x, y);
    if (log) log->push_back(text);
  }
  float Width() const override { return 800.0f; }
  float Height() const override { return 0.0f; }
  const zScriptObject* ScriptInstance() const override { return nullptr; }
  void* HandleObject() override { return this; }
};
zProjectScene2D* MakeFake2D(Korvane*, zScriptMaster*) { return new Fake2D; }

class ProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Korvane::ResetState();
    zAddSearchDirectory(kFixtures);
    engine_ = std::make_unique<Korvane>();
    renderer_ = std::make_unique<DrawRecorder>(engine_.get(), true);
    project_ = std::make_unique<zProject>(engine_.get());
    project_->SetNativeRegistrar(zBindRegisterAll);
  }
  void TearDown() override {
    project_.reset();
    renderer_.reset();
    engine_.reset();
    zRemoveSearchDirectory(kFixtures);
    zProject::SetScene2DFactory(nullptr);
    Korvane::ResetState();
  }

  void OpenTestProject(bool project_context = true) {
    ASSERT_TRUE(project_->FromFile(zString((std::string(kFixtures) + "/test.zenv").c_str())));
    ASSERT_TRUE(project_->Open(project_context)) << capture_.Text();
  }
  zProjectSceneInstance* Load(const char* uri, int32_t layer_mode) {
    return project_->Instantiate(project_->FindDeclaration(uri), layer_mode);
  }
  bool Run(const std::string& code) {
    return zScriptMaster::CompileAndRunText(project_->ScriptMaster().VM(), code.c_str(), -1, "test");
  }
  // "[S] " lines printed since the last call.
  std::vector<std::string> Printed() { return printed_.Next(); }
  std::vector<std::string> Draws() {
    std::vector<std::string> out;
    out.swap(renderer_->draws);
    return out;
  }
  void Frame() {
    project_->Evaluate(63);
    project_->Render(0);
  }

  zLogCapture capture_;
  kvtest::PrintedSince printed_{capture_};
  std::unique_ptr<Korvane> engine_;
  std::unique_ptr<DrawRecorder> renderer_;
  std::unique_ptr<zProject> project_;
};

using Lines = std::vector<std::string>;

TEST_F(ProjectTest, OpenPublishesTheGlobalsAndTheClockFollows) {
  renderer_->Resize(640, 480);
  project_->UpdateClockGlobals();  // before Open: nothing happens
  OpenTestProject(false);
  ASSERT_TRUE(Run(
      "print(ObjectIsValid(g_engine) + \" \" + ObjectIsValid(g_project) + \" \" + ObjectIsValid(g_mixer) + \" \" +"
      "      ObjectIsValid(g_render));"
      "print(typeof g_width + \" \" + g_width + \" \" + g_height);"
      "print(g_dt_frame + \" \" + g_raw_dt_frame + \" \" + g_clock + \" \" + g_context_project);"));
  EXPECT_EQ(Printed(), (Lines{"true true true true", "float 640 480", "0.0166667 0.0166667 0 false"}));

  Korvane::State().frame_delta = 250;
  Korvane::State().raw_frame_delta = 500;
  Korvane::State().total_clock = 123456;
  ASSERT_TRUE(Run("ProjectUpdateScriptClock(g_project); print(g_dt_frame + \" \" + g_raw_dt_frame + \" \" + g_clock);"));
  EXPECT_EQ(Printed(), (Lines{"0.025 0.05 123456"}));

  // Open twice: the master already has a machine.
  EXPECT_FALSE(project_->Open(true));
  project_->Close(true);
  project_->UpdateClockGlobals();  // after Close: nothing happens, no machine
  EXPECT_FALSE(project_->ScriptMaster().IsOpen());
}

TEST_F(ProjectTest, FrameOrderLayersAndClears) {
  OpenTestProject();
  project_->Setup();
  zProjectSceneInstance* a = Load("scene_a.zms", kProjectLayerFront);
  zProjectSceneInstance* b = Load("scene_b.zms", kProjectLayerFront);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(Printed(), (Lines{"project setup", "setup a", "setup b"}));

  Frame();
  EXPECT_EQ(Printed(), (Lines{"project update", "update a", "update b", "project render", "render scene a", "draw a",
                              "render scene b", "draw b"}));
  EXPECT_EQ(Draws(), (Lines{"clear 0.25 0.50 0.75", "queue", "clear depth", "queue"}));

  // b moves to the back and also shows a second time at the front: drawn
  // twice, updated once; the back-most layer takes the full clear.
  ASSERT_EQ(project_->Layers().size(), 2u);
  project_->MoveLayerToBack(project_->Layers()[1]);
  project_->AddLayer(b, kProjectLayerFront);
  Frame();
  EXPECT_EQ(Printed(), (Lines{"project update", "update a", "update b", "project render", "render scene b", "draw b",
                              "render scene a", "draw a", "render scene b", "draw b"}));
  EXPECT_EQ(Draws(), (Lines{"clear 1.00 0.00 0.00", "queue", "clear depth", "queue", "clear depth", "queue"}));

  // An inactive instance is neither updated nor drawn and takes no clear.
  project_->Activate(b, false);
  EXPECT_EQ(Printed(), (Lines{"activate b false"}));
  Frame();
  EXPECT_EQ(Printed(), (Lines{"project update", "update a", "project render", "render scene a", "draw a"}));
  EXPECT_EQ(Draws(), (Lines{"clear 0.25 0.50 0.75", "queue"}));

  // Render with bit 0: no OnRenderScene, no OnRenderDone, still drawn.
  project_->Render(kProjectRenderNoScript);
  EXPECT_EQ(Printed(), (Lines{"project render"}));
  EXPECT_EQ(Draws(), (Lines{"clear 0.25 0.50 0.75", "queue"}));

  // Instantiating again answers the same instance and adds no layer;
  // position 0 adds nothing.
  size_t layers = project_->Layers().size();
  EXPECT_EQ(Load("scene_a.zms", kProjectLayerFront), a);
  EXPECT_EQ(project_->AddLayer(a, 0), nullptr);
  EXPECT_EQ(project_->Layers().size(), layers);
}

TEST_F(ProjectTest, EmptyLayerStackDrawsNothing) {
  OpenTestProject();
  ASSERT_NE(Load("scene_a.zms", kProjectLayerNone), nullptr);
  Printed();
  Frame();
  EXPECT_EQ(Printed(), (Lines{"project update", "update a", "project render"}));
  EXPECT_TRUE(Draws().empty());
}

// The layer list and the instances change from inside OnRenderScene: the
// walk stays valid, removed layers are skipped, new ones wait for the next
// frame, and the next active layer takes the full clear.
TEST_F(ProjectTest, LayerChangesFromOnRenderScene) {
  OpenTestProject();
  zProjectSceneInstance* a = Load("scene_a.zms", kProjectLayerFront);
  zProjectSceneInstance* b = Load("scene_b.zms", kProjectLayerFront);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(Run(
      "g_step <- 0;"
      "g_on_render_scene = function(project, instance, layer) {"
      "  if (SceneTag(instance) != \"a\") return;"
      "  ++g_step;"
      "  if (g_step == 1) {"
      "    print(\"push c \" + ObjectIsValid(ProjectInstantiateScene(project, \"scene_c.zms\", ProjectInstantiateLayerFront)));"
      "    ProjectLayerMoveToFront(project, layer);"
      "  } else if (g_step == 2) {"
      "    ProjectUnloadScene(project, ProjectFindScene(project, \"scene_b.zms\"));"
      "    ProjectUnloadScene(project, instance);"
      "    print(\"after unload \" + ObjectIsValid(instance) + \" \" + ObjectIsValid(layer) + \" \" +"
      "          ObjectIsValid(ProjectLayerGetScene(layer)));"
      "  }"
      "};"));
  Printed();

  // Frame 1: c is loaded and layered at the front, a moves to the front;
  // the walk still draws the snapshot (a, b).
  project_->Render(0);
  EXPECT_EQ(Printed(), (Lines{"project render", "render scene a", "setup c", "push c true", "draw a",
                              "render scene b", "draw b"}));
  EXPECT_EQ(Draws(), (Lines{"clear 0.25 0.50 0.75", "queue", "clear depth", "queue"}));

  // Frame 2: order is now b, c, a. At a, b and a itself are unloaded: a is
  // not drawn, handles to it read null.
  project_->Render(0);
  EXPECT_EQ(Printed(), (Lines{"project render", "render scene b", "draw b", "render scene c", "draw c",
                              "render scene a", "after unload false false false"}));
  EXPECT_EQ(Draws(), (Lines{"clear 1.00 0.00 0.00", "queue", "clear depth", "queue"}));
  ASSERT_EQ(project_->Layers().size(), 1u);
  ASSERT_EQ(project_->Instances().size(), 1u);

  // Frame 3: only c remains and takes the full clear.
  project_->Render(0);
  EXPECT_EQ(Printed(), (Lines{"project render", "render scene c", "draw c"}));
  EXPECT_EQ(Draws(), (Lines{"clear 0.00 1.00 0.00", "queue"}));
}

TEST_F(ProjectTest, RemovingTheOnlyLayerInCallbackSkipsItsClear) {
  OpenTestProject();
  ASSERT_NE(Load("scene_a.zms", kProjectLayerFront), nullptr);
  ASSERT_NE(Load("scene_b.zms", kProjectLayerFront), nullptr);
  ASSERT_TRUE(Run(
      "g_on_render_scene = function(project, instance, layer) {"
      "  if (SceneTag(instance) == \"a\") ProjectSceneActivate(project, instance, false);"
      "};"));
  Printed();
  project_->Render(0);
  EXPECT_EQ(Printed(), (Lines{"project render", "render scene a", "activate a false", "render scene b", "draw b"}));
  EXPECT_EQ(Draws(), (Lines{"clear 1.00 0.00 0.00", "queue"}));
}

// Layer changes from a scene script while its layer is drawn (inside the
// busy section: layers may change, instances may not), and an instance
// unloaded by its own OnActivateScene.
TEST_F(ProjectTest, LayerChangesFromSceneScriptsAndActivation) {
  OpenTestProject();
  ASSERT_NE(Load("scene_a.zms", kProjectLayerFront), nullptr);
  zProjectSceneInstance* b = Load("scene_b.zms", kProjectLayerNone);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(Run(
      "g_scene_hook = function(tag, when) {"
      "  if (when != \"draw\" || tag != \"a\") return;"
      "  local b = ProjectFindScene(g_project, \"scene_b.zms\");"
      "  local added = ProjectAddLayer(g_project, b, ProjectInstantiateLayerBack);"
      "  local a_layers = ProjectGetSceneLayerList(g_project, ProjectFindScene(g_project, \"scene_a.zms\"));"
      "  ProjectLayerMoveToFront(g_project, added);"
      "  print(\"layers \" + ProjectGetSceneLayerList(g_project, b).len() + \" \" + (ProjectLayerGetScene(added) == b) +"
      "        \" \" + (ProjectLayerGetScene(a_layers[0]) == ProjectFindScene(g_project, \"scene_a.zms\")));"
      "  g_scene_hook = null;"
      "};"
      "g_on_activate = function(project, instance, active) {"
      "  print(\"still \" + ProjectSceneIsActive(project, instance));"
      "  ProjectUnloadScene(project, instance);"
      "};"));
  Printed();
  project_->Render(0);
  EXPECT_EQ(Printed(), (Lines{"project render", "render scene a", "draw a", "layers 1 true true"}));
  EXPECT_EQ(Draws(), (Lines{"clear 0.25 0.50 0.75", "queue"}));
  project_->Render(0);
  EXPECT_EQ(Printed(), (Lines{"project render", "render scene a", "draw a", "render scene b", "draw b"}));

  project_->Activate(b, false);
  EXPECT_EQ(Printed(), (Lines{"activate b false", "still true"}));
  EXPECT_EQ(project_->Instances().size(), 1u);
  ASSERT_EQ(project_->Layers().size(), 1u);
  project_->Render(0);
  EXPECT_EQ(Printed(), (Lines{"project render", "render scene a", "draw a"}));
}

TEST_F(ProjectTest, UnloadClearsSceneGlobalAndHandles) {
  OpenTestProject();
  zProjectSceneInstance* a = Load("scene_a.zms", kProjectLayerFront);
  ASSERT_NE(a, nullptr);
  project_->AddLayer(a, kProjectLayerBack);
  Printed();
  ASSERT_TRUE(Run(
      "g_a <- ProjectFindScene(g_project, \"scene_a.zms\");"
      "g_a_scene <- ProjectSceneGetInstance(g_a);"
      "g_layers <- ProjectGetSceneLayerList(g_project, g_a);"
      "ProjectSceneSetGlobal(g_a);"
      "g_seen <- g_scene;"
      "print(g_layers.len() + \" \" + ObjectIsSame(g_seen, g_a_scene) + \" \" + ProjectSceneGetType(g_a));"));
  EXPECT_EQ(Printed(), (Lines{"2 true 0"}));

  project_->Unload(a);
  EXPECT_TRUE(project_->Layers().empty());
  EXPECT_TRUE(project_->Instances().empty());
  ASSERT_TRUE(Run(
      "print(ObjectIsValid(g_scene) + \" \" + ObjectIsValid(g_seen) + \" \" + ObjectIsValid(g_a) + \" \" +"
      "      ObjectIsValid(g_a_scene) + \" \" + ObjectIsValid(g_layers[0]) + \" \" + ObjectIsValid(g_layers[1]));"
      "print(ProjectSceneIsActive(g_project, g_a) + \" \" + ProjectSceneGetType(g_a) + \" \" +"
      "      ProjectGetSceneLayerList(g_project, g_a).len());"
      "ProjectUnloadScene(g_project, g_a);"
      "ProjectLayerMoveToFront(g_project, g_layers[0]);"));
  EXPECT_EQ(Printed(), (Lines{"false false false false false false", "false -1 0"}));
  EXPECT_TRUE(capture_.Contains("[!] ProjectLayerMoveToFront")) << capture_.Text();
  EXPECT_TRUE(capture_.Contains("Failed to locate layer in project.\n"));

  // A pointer the project does not know.
  zProjectSceneDeclaration declaration;
  zProjectSceneInstance stranger(declaration);
  project_->Unload(&stranger);
  EXPECT_TRUE(capture_.Contains("[*] zProject::Unload"));
  EXPECT_TRUE(capture_.Contains("Trying to unload an invalid scene instance.\n"));
}

TEST_F(ProjectTest, CloseReleasesEverythingAndClearsTheSceneGlobal) {
  OpenTestProject();
  ASSERT_NE(Load("scene_a.zms", kProjectLayerFront), nullptr);
  ASSERT_TRUE(Run("g_keep <- g_scene; ProjectEnd(g_project);"));
  EXPECT_EQ(project_->EndRequest() & 1, 1);
  Printed();
  EXPECT_TRUE(project_->Close(false));
  EXPECT_EQ(Printed(), (Lines{"project close"}));
  EXPECT_TRUE(project_->Layers().empty());
  EXPECT_TRUE(project_->Instances().empty());
  EXPECT_TRUE(project_->Declarations().empty());
  EXPECT_EQ(project_->EndRequest(), 0);
  EXPECT_TRUE(project_->ScriptUnit().ScriptFile().IsEmpty());
  ASSERT_TRUE(Run("print(ObjectIsValid(g_scene) + \" \" + ObjectIsValid(g_keep));"));
  EXPECT_EQ(Printed(), (Lines{"false false"}));
  EXPECT_TRUE(project_->Close(true));
  EXPECT_FALSE(project_->ScriptMaster().IsOpen());
}

// Scene scripts run inside the busy sections: they cannot instantiate,
// unload or render the project.
TEST_F(ProjectTest, BusyGuardRefusesSceneScripts) {
  OpenTestProject();
  ASSERT_NE(Load("scene_a.zms", kProjectLayerFront), nullptr);
  ASSERT_TRUE(Run(
      "g_scene_hook = function(tag, when) {"
      "  if (when == \"update\") {"
      "    print(\"instantiate \" + ObjectIsValid(ProjectInstantiateScene(g_project, \"scene_b.zms\", 1)));"
      "    ProjectUnloadScene(g_project, ProjectFindScene(g_project, \"scene_a.zms\"));"
      "  } else {"
      "    ProjectRender(g_project);"
      "    print(\"rendered\");"
      "  }"
      "};"));
  Printed();
  Frame();
  EXPECT_EQ(Printed(), (Lines{"project update", "update a", "instantiate false", "project render", "render scene a",
                              "draw a", "rendered"}));
  EXPECT_TRUE(capture_.Contains("[!] zProject::IsProjectActionAllowed"));
  EXPECT_TRUE(capture_.Contains(
      "Cannot call 'zProject::Instantiate' while rendering or evaluating the project scene stack.\n"));
  EXPECT_TRUE(capture_.Contains("Cannot call 'zProject::Unload' while rendering or evaluating the project scene stack.\n"));
  EXPECT_TRUE(capture_.Contains("Cannot call 'zProject::Render' while rendering or evaluating the project scene stack.\n"));
  EXPECT_EQ(project_->Instances().size(), 1u);
  EXPECT_FALSE(project_->IsBusy());
  // Outside the busy sections everything is allowed again.
  EXPECT_NE(Load("scene_b.zms", kProjectLayerNone), nullptr);
}

TEST_F(ProjectTest, ProjectScriptMayChangeTheStackFromOnUpdate) {
  OpenTestProject();
  zProjectSceneInstance* a = Load("scene_a.zms", kProjectLayerFront);
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(Run(
      "g_on_update = function(project) {"
      "  ProjectUnloadScene(project, ProjectFindScene(project, \"scene_a.zms\"));"
      "  ProjectInstantiateScene(project, \"scene_b.zms\", ProjectInstantiateLayerBack);"
      "  g_on_update = null;"
      "};"));
  Printed();
  Frame();
  EXPECT_EQ(Printed(), (Lines{"project update", "setup b", "update b", "project render", "render scene b", "draw b"}));
}

TEST_F(ProjectTest, UnknownSceneAndNewScene) {
  OpenTestProject();
  ASSERT_TRUE(Run(
      "print(ObjectIsValid(ProjectInstantiateScene(g_project, \"nowhere.zms\", 1)));"
      "local s = ProjectNewScene(g_project);"
      "print(ObjectIsValid(s) + \" \" + ObjectIsValid(ProjectFindScene(g_project, \"nowhere.zms\")));"
      "s = null;"
      "print(ProjectGetScriptInstance(g_project) != null);"
      "print(ObjectIsValid(ProjectAddLayer(g_project, ProjectFindScene(g_project, \"x\"), 1)));"));
  std::vector<std::string> printed = Printed();
  ASSERT_EQ(printed.size(), 4u);
  EXPECT_EQ(printed[0], "false");
  EXPECT_EQ(printed[1], "true false");
  EXPECT_EQ(printed[2], "true");
  EXPECT_EQ(printed[3], "false");
  EXPECT_TRUE(capture_.Contains("[!] ProjectInstantiateScene"));
  EXPECT_TRUE(capture_.Contains("Scene 'nowhere.zms' does not exist in project.\n"));
  EXPECT_TRUE(capture_.Contains("Garbage collected: Scene.\n"));
  EXPECT_TRUE(project_->Instances().empty());
}

TEST_F(ProjectTest, TwoDimensionalInstances) {
  std::vector<std::string> log;
  Fake2D::log = &log;
  OpenTestProject();
  // Projects use the window system's factory by default; without a factory
  // no 2D scene can be made.
  zProject::SetScene2DFactory(nullptr);
  EXPECT_EQ(Load("hud.zml", kProjectLayerFront), nullptr);
  EXPECT_TRUE(capture_.Contains("Failed to allocate scene 2D object.\n"));

  zProject::SetScene2DFactory(MakeFake2D);
  zProjectSceneInstance* hud = Load("hud.zml", kProjectLayerFront);
  zProjectSceneInstance* a = Load("scene_a.zms", kProjectLayerFront);
  ASSERT_TRUE(hud && a);
  EXPECT_EQ(hud->Type(), kProjectScene2D);
  Printed();
  log.clear();
  Frame();
  // 2D: not updated by Evaluate, drawn with a black full clear when first.
  EXPECT_EQ(Printed(), (Lines{"project update", "update a", "project render", "render scene ?", "render scene a",
                              "draw a"}));
  EXPECT_EQ(log, (Lines{"2d draw"}));
  EXPECT_EQ(Draws(), (Lines{"clear 0.00 0.00 0.00", "clear depth", "queue"}));

  log.clear();
  project_->Render(kProjectRenderNoScript);
  project_->SetAll2DLayerOffset(400.0f, 50.0f);  // height 0: no fraction
  EXPECT_EQ(log, (Lines{"2d draw quiet", "2d offset 0.500 0.000"}));
  Fake2D::log = nullptr;
}

// A frame drawn from a script (loading screens): begin, the layers without
// scene scripts, a forced end, the output size read again.
TEST_F(ProjectTest, ProjectRenderDrawsAWholeFrame) {
  OpenTestProject();
  ASSERT_NE(Load("scene_a.zms", kProjectLayerFront), nullptr);
  Printed();
  renderer_->Clear();
  engine_->BeginDraw(true, true);  // nested inside the viewer's frame
  ASSERT_TRUE(Run("ProjectRender(g_project);"));
  EXPECT_EQ(Printed(), (Lines{"project render"}));
  EXPECT_EQ(Draws(), (Lines{"clear 0.25 0.50 0.75", "queue", "output size"}));
  EXPECT_EQ(renderer_->Count("present"), 1) << renderer_->Trace();
  engine_->EndDraw(false, false, true);
}

// A scene the script owns goes with the machine when the project closes.
TEST_F(ProjectTest, ScriptOwnedSceneGoesWithTheMachine) {
  OpenTestProject();
  ASSERT_TRUE(Run("g_owned <- ProjectNewScene(g_project); print(ObjectIsValid(g_owned));"));
  EXPECT_EQ(Printed(), (Lines{"true"}));
  project_->Close(true);
  EXPECT_TRUE(capture_.Contains("Garbage collected: Scene.\n"));
}

// A scene whose own set-up unloads it: the unload waits for the load to end.
TEST_F(ProjectTest, UnloadDuringInstantiateIsDeferred) {
  OpenTestProject();
  ASSERT_TRUE(project_->ScriptMaster().RunScriptFileOnce("scene_script.nut"));
  ASSERT_TRUE(Run(
      "class Early { tag = \"x\";"
      "  function OnSetup(scene) { ProjectUnloadScene(g_project, ProjectFindScene(g_project, \"scene_a.zms\")); } }"
      "TestScene = Early;"));
  EXPECT_EQ(Load("scene_a.zms", kProjectLayerFront), nullptr);
  EXPECT_TRUE(project_->Instances().empty());
  EXPECT_TRUE(project_->Layers().empty());
}

}  // namespace

namespace {

// The default factory makes window-system scenes: a 2D declaration becomes
// a zScene2D layer (a missing file is logged; the scene stays empty).
TEST_F(ProjectTest, DefaultFactoryMakesWindowSystemScenes) {
  zProject::SetScene2DFactory(zProjectMakeUIScene2D);
  OpenTestProject();
  zProjectSceneInstance* hud = Load("hud.zml", kProjectLayerFront);
  ASSERT_NE(hud, nullptr) << capture_.Text();
  ASSERT_NE(hud->scene2d, nullptr);
  auto* ui = static_cast<zScene2D*>(hud->scene2d->HandleObject());
  EXPECT_EQ(ui->InternalWidth(), 1280.0f);
  EXPECT_EQ(ui->InternalHeight(), 960.0f);
  EXPECT_TRUE(capture_.Contains("Cannot read 2D scene 'hud.zml'")) << capture_.Text();
  ASSERT_NE(ui->AddWindow(1, 0, 0, 100, 50), nullptr);
  hud->scene2d->UpdateAndDraw(true);
  EXPECT_EQ(ui->DrawnWindows(), 1);
}

}  // namespace
