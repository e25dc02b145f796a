// Item, Camera and Light natives where the script alone cannot build the
// fixture: lights, objects with a geometry, and item scripts driven by the
// scene update.
#include <gtest/gtest.h>

#include <string>

#include "core/korvane.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"
#include "manager/zcamera.h"
#include "manager/zlight.h"
#include "manager/zobject.h"
#include "manager/zscene.h"
#include "manager_binding/zbindregistry.h"
#include "script/zscriptmaster.h"
#include "testsupport/counting_new.h"
#include "testsupport/scene_fixture.h"
#include "testsupport/script_runner.h"

namespace {

class ItemFamilyTest : public kvtest::SceneFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenScene("family", 0.1f));
    zBindRegisterAll(master.VM());
    scene->SetGlobal();
  }
  // Root-table slot name = handle {type, pointer}.
  void Global(const char* name, int32_t type, void* pointer) { kvtest::SetRootHandle(master.VM(), name, type, pointer); }
  bool Run(const std::string& text) { return kvtest::RunScriptText(master, text, "test").ok; }
};

TEST_F(ItemFamilyTest, LightValuesAndConversions) {
  zMLight* light = scene->AddLight(zString("lamp"));
  Global("g_light", kHandleLight, light);
  ASSERT_TRUE(Run(
      "LightSetDiffuseColor(g_light, Vector(0.5, 0.25, 1, 0.3));\n"
      "LightSetDiffuseIntensity(g_light, 2.0);\n"
      "local item = LightGetItem(g_light);\n"
      "print(ItemGetType(item) == ItemTypeLight && ObjectIsSame(ItemCastToLight(item), g_light)\n"
      "      && ItemCompare(ItemDerivedCastToItem(g_light), item));\n"));
  EXPECT_EQ(LastPrinted(), "true");
  const zLight* l = light->Light();
  EXPECT_FLOAT_EQ(l->diffuse_color.a, 1.0f);  // alpha forced
  EXPECT_FLOAT_EQ(l->diffuse_intensity, 2.0f);
  EXPECT_FLOAT_EQ(l->diffuse_lighting.r, 1.0f);
  EXPECT_FLOAT_EQ(l->diffuse_lighting.g, 0.5f);
  EXPECT_FLOAT_EQ(l->diffuse_lighting.b, 2.0f);
  // Priority goes through the scene (lights are kept sorted, highest first).
  zMLight* second = scene->AddLight(zString("second"));
  Global("g_second", kHandleLight, second);
  ASSERT_TRUE(Run("ItemSetPriority(LightGetItem(g_second), 0.9);"));
  ASSERT_EQ(scene->Lights().size(), 2u);
  EXPECT_EQ(scene->Lights()[0], second);
  // An item handle is not a light handle.
  Run("LightSetDiffuseIntensity(LightGetItem(g_light), 5.0); print(\"not reached\");");
  EXPECT_TRUE(master.IsSuspended());
  EXPECT_FLOAT_EQ(l->diffuse_intensity, 2.0f);
}

TEST_F(ItemFamilyTest, CullObjectAgainstTheFrustum) {
  zMCamera* camera = scene->AddCamera(zString("cam"));
  zGeometry geometry(&engine);
  zMObject* ahead = scene->AddObject(zString("ahead"), &geometry);
  zMObject* behind = scene->AddObject(zString("behind"), &geometry);
  zMObject* bare = scene->AddObject(zString("bare"), nullptr);
  ahead->Core()->SetPosition(zVector{0, 0, 10, 1});
  behind->Core()->SetPosition(zVector{0, 0, -10, 1});
  bare->Core()->SetPosition(zVector{0, 0, 10, 1});
  Global("g_cam", kHandleCamera, camera);
  Global("g_ahead", kHandleObject, ahead);
  Global("g_behind", kHandleObject, behind);
  Global("g_bare", kHandleObject, bare);
  ASSERT_TRUE(Run(
      "print(CameraCullObject(g_cam, g_ahead) + \" \" + CameraCullObject(g_cam, g_behind) + \" \" +\n"
      "      CameraCullObject(g_cam, g_bare));"));
  EXPECT_EQ(LastPrinted(), "1 0 0");
  // Turned round, the camera sees the other one.
  camera->Core()->SetRotation(zVector{0, 3.14159265f, 0, 1});
  ASSERT_TRUE(Run("print(CameraCullObject(g_cam, g_ahead) + \" \" + CameraCullObject(g_cam, g_behind));"));
  EXPECT_EQ(LastPrinted(), "0 1");
  // Beyond the far distance.
  ASSERT_TRUE(Run("CameraSetClipping(g_cam, 0.1, 5); print(CameraCullObject(g_cam, g_behind));"));
  EXPECT_EQ(LastPrinted(), "0");
}

// Screen coordinates follow the render target's width / height: with the
// reference axis on, x is divided by it; off, y is.
TEST_F(ItemFamilyTest, ScreenCoordinatesFollowTheRenderTarget) {
  zTexture target(&engine);
  ASSERT_TRUE(target.picture.Allocate(200, 100));
  zRenderer* renderer = engine.Renderer() ? engine.Renderer() : engine.NullRenderer();
  ASSERT_NE(renderer, nullptr);
  renderer->SetOutputTexture(&target);
  zMCamera* camera = scene->AddCamera(zString("cam"));
  Global("g_cam", kHandleCamera, camera);
  // At depth = zoom (3.2) camera-space x and y are the projected ones.
  const std::string check =
      "local s = CameraWorldToScreen(g_cam, Vector(0.8, 0.4, 3.2));\n"
      "local w = CameraScreenToWorldPlane(g_cam, s.x, s.y, 3.2);\n"
      "print(format(\"%.3f %.3f | %.3f %.3f %.3f\", s.x, s.y, w.x, w.y, w.z));\n";
  ASSERT_TRUE(Run(check));
  EXPECT_EQ(LastPrinted(), "0.700 0.300 | 0.800 0.400 3.200");
  ASSERT_TRUE(Run("CameraSetAspectRatioRefAxis(g_cam, false);\n" + check));
  EXPECT_EQ(LastPrinted(), "0.900 0.400 | 0.800 0.400 3.200");
  renderer->SetOutputTexture(nullptr);
}

// Item scripts read and write their transform through the natives while
// the scene update calls them: OnUpdate every update, OnLogicUpdate at the
// item's logic frequency with the logic period.
TEST_F(ItemFamilyTest, ScriptsMoveTheirItemsDuringTheUpdate) {
  kvtest::TempDir dir;
  ASSERT_TRUE(dir.Write("mover.nut",
                        "class Mover {\n"
                        "  function OnUpdate(item) {\n"
                        "    ItemSetPosition(item, ItemGetPosition(item) + Vector(1, 0, 0));\n"
                        "  }\n"
                        "}\n"
                        "class Ticker {\n"
                        "  ticks = 0;\n"
                        "  period = 0;\n"
                        "  function OnLogicUpdate(item, dt) {\n"
                        "    ++ticks;\n"
                        "    period = dt;\n"
                        "  }\n"
                        "}\n"));
  zMCamera* mover = scene->AddCamera(zString("mover"));
  zMCamera* ticker = scene->AddCamera(zString("ticker"));
  Global("g_mover", kHandleItem, static_cast<zMItem*>(mover));
  Global("g_ticker", kHandleItem, static_cast<zMItem*>(ticker));
  const std::string file = dir.File("mover.nut");
  ASSERT_TRUE(Run("ItemSetScript(g_mover, \"" + file + "\", \"Mover\");\n"
                  "ItemSetupScript(g_mover);\n"
                  "ItemSetScriptLogicFrequency(g_ticker, 4.0);\n"
                  "ItemSetScript(g_ticker, \"" + file + "\", \"Ticker\");\n"
                  "ItemSetupScript(g_ticker);\n"));
  ASSERT_EQ(scene->LogicList().size(), 1u);
  for (int i = 0; i < 3; ++i) scene->Update();
  EXPECT_FLOAT_EQ(mover->Core()->Position().x, 3.0f);
  // 0.3 s at 4 Hz: ticks at the first and the third update.
  ASSERT_TRUE(Run("local t = ItemGetScriptInstance(g_ticker); print(t.ticks + \" \" + t.period);"));
  EXPECT_EQ(LastPrinted(), "2 0.25");
}

// The per-frame callbacks are called with the item's own handle, made once:
// in steady state an update whose scripts allocate nothing allocates nothing.
TEST_F(ItemFamilyTest, SteadyUpdatesDoNotAllocate) {
  kvtest::TempDir dir;
  ASSERT_TRUE(dir.Write("counter.nut",
                        "class Counter {\n"
                        "  updates = 0;\n"
                        "  ticks = 0;\n"
                        "  function OnUpdate(item) { ++updates; }\n"
                        "  function OnLogicUpdate(item, dt) { ++ticks; }\n"
                        "}\n"));
  scene->AddCamera(zString("cam"));
  scene->SetFrameTimeOverride(1.0f / 60.0f);
  for (int i = 0; i < 20; ++i) {
    zMItem* item = scene->AddObject(zString("counter"), nullptr);
    item->SetLogicFrequency(60.0f);
    item->SetScript(zString(dir.File("counter.nut").c_str()), zString("Counter"));
  }
  scene->Setup();
  ASSERT_EQ(scene->LogicList().size(), 20u);
  for (int i = 0; i < 5; ++i) scene->Update();
  long before = kvtest::AllocationCount();
  for (int i = 0; i < 10; ++i) scene->Update();
  EXPECT_EQ(kvtest::AllocationCount() - before, 0);
  EXPECT_EQ(master.CallbackCount(), 40u);
}

}  // namespace
