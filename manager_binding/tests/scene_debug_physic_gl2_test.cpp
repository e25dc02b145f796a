// SceneDebugPhysicSystem drawn on the OpenGL renderer, headless: a ball
// resting on a floor and a rod hanging from a hinge, stepped a few frames,
// then drawn as debug lines only. The ball's outline and the rod's edges
// show in the awake bodies' green, the ball's contact with the floor in red,
// the hinge's axis in yellow, each where the camera projects it; the frame
// matches its golden image.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/zpicture.h"
#include "framework/math/zvectorops.h"
#include "gl3/tests/gl3_test_support.h"
#include "manager/zcamera.h"
#include "manager/zscene.h"
#include "manager/zsceneio.h"
#include "manager_binding/tests/golden_image.h"
#include "manager_binding/zbindregistry.h"
#include "script/zscriptmaster.h"
#include "testsupport/script_runner.h"

namespace {

using gl3test::GL3Test;

const std::string kFixtures = KV_SOURCE_DIR "/manager_binding/tests/fixtures/scene_draw";
constexpr int kWidth = 160, kHeight = 120;

struct Rgb {
  int r, g, b;
};
// The debug drawing's colours: awake body, contact, constraint.
constexpr Rgb kAwake{51, 230, 77}, kContact{255, 51, 51}, kConstraint{255, 230, 51};

Rgb PixelAt(const zPicture& p, int x, int y) {
  const uint8_t* px = p.Pixels() + (static_cast<size_t>(y) * p.Width() + x) * 4;
  return {px[0], px[1], px[2]};
}

bool Near(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Whether a pixel of the colour lies within two pixels of where the camera
// projects the world point.
bool ColourNear(const zPicture& p, zMCamera* camera, const zVector& world, const Rgb& colour, std::string& where) {
  const zVector s = camera->Camera()->WorldToScreen(world, static_cast<float>(kWidth) / kHeight);
  const int cx = static_cast<int>(s.x * kWidth), cy = static_cast<int>(s.y * kHeight);
  where = "screen " + std::to_string(cx) + "," + std::to_string(cy);
  for (int y = cy - 2; y <= cy + 2; ++y)
    for (int x = cx - 2; x <= cx + 2; ++x)
      if (x >= 0 && y >= 0 && x < kWidth && y < kHeight && Near(PixelAt(p, x, y), colour, 40)) return true;
  return false;
}

class SceneDebugPhysicTest : public GL3Test {
 protected:
  void SetUp() override {
    GL3Test::SetUp();
    char here[4096];
    cwd_ = getcwd(here, sizeof(here)) ? here : "";
    ASSERT_EQ(chdir(kFixtures.c_str()), 0);
  }
  void TearDown() override {
    if (!cwd_.empty() && chdir(cwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << cwd_;
    GL3Test::TearDown();
  }
  std::string cwd_;
};

TEST_F(SceneDebugPhysicTest, BodiesContactsAndHingeAppearWhereTheyAre) {
  renderer_->SetSystemWord(kSystemDisableShader);
  ASSERT_NO_FATAL_FAILURE(Open(kWidth, kHeight));
  zLogCapture log;
  zScriptMaster master;
  ASSERT_TRUE(master.Open());
  zBindRegisterAll(master.VM());
  zPicture picture;
  {
    zScene scene(&engine_, &master);
    scene.SetFrameTimeOverride(1.0f / 60.0f);
    scene.SetPhysicClock(nullptr, nullptr);
    ASSERT_TRUE(zSceneFromFile(scene, zString("debug_physic.zms"))) << log.Text();
    scene.Setup();
    scene.Reset();
    for (int i = 0; i < 10; ++i) scene.Update();  // awake still: the sleep delay is half a second
    zMCamera* camera = scene.CurrentCamera();
    ASSERT_NE(camera, nullptr);
    kvtest::SetRootHandle(master.VM(), "g_scene", kHandleScene, &scene);
    const char kScript[] = "SceneDebugPhysicSystem(g_scene);";
    ASSERT_TRUE(zScriptMaster::CompileAndRunText(master.VM(), kScript, static_cast<int64_t>(sizeof(kScript) - 1),
                                                 "debug_physic.nut"))
        << log.Text();
    scene.Render(kSceneRenderFlagClearViewport | kSceneRenderFlagDisableScript);
    renderer_->EmptyItemStack();
    ASSERT_TRUE(renderer_->GrabDisplayToPicture(&picture));
    ASSERT_EQ(picture.Width(), kWidth);

    struct Mark {
      const char* what;
      zVector world;
      Rgb colour;
    } marks[] = {
        {"ball outline, top", zVec(-1.5f, 1.0f, 0.0f), kAwake},
        {"ball outline, left", zVec(-2.0f, 0.5f, 0.0f), kAwake},
        {"rod edge, lower left", zVec(1.45f, 0.7f, -0.05f), kAwake},
        {"contact normal above the floor", zVec(-1.5f, 0.12f, 0.0f), kContact},
        {"hinge axis, left", zVec(1.15f, 2.5f, 0.0f), kConstraint},
        {"hinge axis, right", zVec(1.85f, 2.5f, 0.0f), kConstraint},
    };
    for (const Mark& m : marks) {
      std::string where;
      EXPECT_TRUE(ColourNear(picture, camera, m.world, m.colour, where)) << m.what << " (" << where << ")";
    }
    // Nothing stands for the static floor, nor between the bodies.
    for (const zVector& empty : {zVec(0.0f, 1.5f, 0.0f), zVec(0.0f, 0.0f, 0.0f), zVec(-3.5f, 0.0f, 0.0f)}) {
      std::string where;
      for (const Rgb& colour : {kAwake, kContact, kConstraint})
        EXPECT_FALSE(ColourNear(picture, camera, empty, colour, where)) << where;
    }
  }
  master.Close();
  EXPECT_FALSE(log.Contains("[!]")) << log.Text();
  const kvtest::GoldenResult golden = kvtest::CompareWithGolden(picture, kFixtures + "/debug_physic.png",
                                                                std::string(KV_BINARY_DIR) + "/debug_physic");
  EXPECT_TRUE(golden.match) << golden.message;
  renderer_->CloseVideo();
}

}  // namespace
