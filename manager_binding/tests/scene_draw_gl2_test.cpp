// A scene file with a camera, a light and a cube drawn through the render
// queue on the fixed-function path, headless: a script loads the scene,
// finds its items by name, reads the cube's bounds and the camera's culling
// answer, and draws the scene; the grabbed frame shows the lit cube at the
// centre and the clear colour at the corners, and matches its golden image.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/zpicture.h"
#include "gl3/tests/gl3_test_support.h"
#include "manager/zscene.h"
#include "manager/zsceneio.h"
#include "manager_binding/tests/golden_image.h"
#include "testsupport/script_runner.h"
#include "manager_binding/zbindregistry.h"
#include "script/zscriptmaster.h"

namespace {

using gl3test::GL3Test;
using kvtest::SetRootHandle;

const std::string kFixtures = KV_SOURCE_DIR "/manager_binding/tests/fixtures/scene_draw";

std::vector<int> PixelAt(const zPicture& p, int x, int y) {
  const uint8_t* px = p.Pixels() + (static_cast<size_t>(y) * p.Width() + x) * 4;
  return {px[0], px[1], px[2], px[3]};
}

std::string Show(const std::vector<int>& v) {
  return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]);
}

const char kScript[] = R"(
// The script library's box class, as the game's scripts declare it.
class MinMax { min = null; max = null; constructor() { min = Vector(0.0, 0.0, 0.0); max = Vector(0.0, 0.0, 0.0); } }
print("loaded " + SceneFromFile(g_scene, "lit_cube.zms"));
local camera = SceneGetCurrentCamera(g_scene);
local lamp = SceneFindItem(g_scene, "lamp");
local cube = ItemCastToObject(SceneFindItem(g_scene, "cube"));
print("found " + ItemGetName(CameraGetItem(camera)) + " " + ItemGetName(lamp) + " " + ItemGetName(ObjectGetItem(cube)));
local box = ItemGetMinMax(ObjectGetItem(cube));
print(format("bounds %.2f %.2f %.2f / %.2f %.2f %.2f", box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z));
print("cull " + CameraCullObject(camera, cube));
// Moved far to the side, the cube leaves the view; back, it is inside again.
ItemSetPosition(ObjectGetItem(cube), Vector(100.0, 0.0, 0.0));
print("cull aside " + CameraCullObject(camera, cube));
ItemSetPosition(ObjectGetItem(cube), Vector(0.0, 0.0, 0.0));
SceneSetup(g_scene);
SceneReset(g_scene);
SceneRender(g_scene, SceneRenderFlagClearViewport);
RendererRenderQueueReset(g_renderer);
print("grab " + RendererGrabDisplayToPicture(g_renderer, g_picture));
)";

class SceneDrawTest : public GL3Test {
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

TEST_F(SceneDrawTest, ScriptLoadsFindsCullsAndDrawsTheLitCube) {
  renderer_->SetSystemWord(kSystemDisableShader);
  ASSERT_NO_FATAL_FAILURE(Open(128, 96));
  zLogCapture log;
  zPicture picture;
  zScriptMaster master;
  ASSERT_TRUE(master.Open());
  zBindRegisterAll(master.VM());
  {
    zScene scene(&engine_, &master);
    SetRootHandle(master.VM(), "g_scene", kHandleScene, &scene);
    SetRootHandle(master.VM(), "g_renderer", kHandleRenderer, renderer_);
    SetRootHandle(master.VM(), "g_picture", kHandlePicture, &picture);
    bool ok = zScriptMaster::CompileAndRunText(master.VM(), kScript, static_cast<int64_t>(sizeof(kScript) - 1),
                                               "scene_draw.nut");
    ASSERT_TRUE(ok) << log.Text();
    // The cube goes through both fixed-function passes (opaque lists in the first).
    EXPECT_EQ(renderer_->Statistics().objects_drawn, 2u) << log.Text();
    EXPECT_EQ(renderer_->Statistics().lists_drawn, 1u) << log.Text();
    EXPECT_EQ(renderer_->Statistics().lights_processed, 1u) << log.Text();
  }
  master.Close();
  const std::string text = log.Text();
  EXPECT_TRUE(log.Contains("[S] loaded true")) << text;
  EXPECT_TRUE(log.Contains("[S] found camera lamp cube")) << text;
  // The rotated cube's box holds the corners' reach (up to sqrt(3)).
  EXPECT_TRUE(log.Contains("[S] cull 1")) << text;
  EXPECT_TRUE(log.Contains("[S] cull aside 0")) << text;
  EXPECT_TRUE(log.Contains("[S] grab true")) << text;
  EXPECT_FALSE(log.Contains("Unknown tag")) << text;

  ASSERT_TRUE(picture.HasPixels());
  ASSERT_EQ(picture.Width(), 128);
  const std::vector<int> clear{26, 51, 102};
  auto near = [](const std::vector<int>& a, const std::vector<int>& b, int tolerance) {
    for (size_t i = 0; i < 3; ++i)
      if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
  };
  for (auto [x, y] : {std::pair{0, 0}, std::pair{127, 0}, std::pair{0, 95}, std::pair{127, 95}})
    EXPECT_TRUE(near(PixelAt(picture, x, y), clear, 2)) << x << "," << y << ": " << Show(PixelAt(picture, x, y));
  // The centre is the cube, lit: brighter than the ambient share alone and
  // unlike the clear colour.
  const std::vector<int> centre = PixelAt(picture, 64, 48);
  EXPECT_FALSE(near(centre, clear, 20)) << Show(centre);
  EXPECT_GT(centre[0], 60) << Show(centre);

  const kvtest::GoldenResult golden =
      kvtest::CompareWithGolden(picture, kFixtures + "/lit_cube.png", std::string(KV_BINARY_DIR) + "/lit_cube");
  EXPECT_TRUE(golden.match) << golden.message;
  renderer_->CloseVideo();
}

// The demo's start scene drawn as the game shows it: the blocks lit in the
// middle of the frame, the background colour at the corners. The frame is
// written next to the build (home_scene.png) for the documentation.
TEST_F(SceneDrawTest, DemoHomeSceneShowsLitBlocks) {
  ASSERT_EQ(chdir(KV_SOURCE_DIR "/data/src"), 0);
  renderer_->SetSystemWord(kSystemDisableShader);
  ASSERT_NO_FATAL_FAILURE(Open(320, 240));
  zLogCapture log;
  zScriptMaster master;
  ASSERT_TRUE(master.Open());
  zBindRegisterAll(master.VM());
  zPicture picture;
  {
    zScene scene(&engine_, &master);
    ASSERT_TRUE(zSceneFromFile(scene, zString("dev/Home.zms"))) << log.Text();
    scene.Setup();
    scene.Reset();
    scene.Render(kSceneRenderFlagClearViewport | kSceneRenderFlagDisableScript);
    renderer_->EmptyItemStack();
    ASSERT_TRUE(renderer_->GrabDisplayToPicture(&picture));
    EXPECT_EQ(renderer_->Statistics().lights_processed, 2u);
  }
  master.Close();
  EXPECT_FALSE(log.Contains("[!]")) << log.Text();
  kvtest::WritePicturePng(picture, std::string(KV_BINARY_DIR) + "/home_scene.png");
  const std::vector<int> background{26, 31, 41};
  auto near = [](const std::vector<int>& a, const std::vector<int>& b, int tolerance) {
    for (size_t i = 0; i < 3; ++i)
      if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
  };
  // The top left corner holds the menu's cursor.
  for (auto [x, y] : {std::pair{160, 2}, std::pair{319, 0}, std::pair{0, 239}, std::pair{319, 239}})
    EXPECT_TRUE(near(PixelAt(picture, x, y), background, 2)) << x << "," << y << ": " << Show(PixelAt(picture, x, y));
  int lit = 0;
  for (int y = 60; y < 180; y += 4)
    for (int x = 80; x < 240; x += 4)
      if (!near(PixelAt(picture, x, y), background, 10)) ++lit;
  EXPECT_GT(lit, 200) << "too few drawn pixels in the middle";
  renderer_->CloseVideo();
}

}  // namespace
