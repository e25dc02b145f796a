// Scenes drawn through the render queue on the fixed-function path,
// headless, each frame compared with its golden image: the order of
// transparent items, a level-of-detail switch, a box-tree mesh culled node
// by node, a skinned object in its bind pose and the 3D line list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "core/zgeometry.h"
#include "core/zpicture.h"
#include "gl3/tests/gl3_test_support.h"
#include "manager/zobject.h"
#include "manager/zscene.h"
#include "manager/zsceneio.h"
#include "manager_binding/tests/golden_image.h"
#include "script/zscriptmaster.h"
#include "testsupport/testsupport.h"

namespace {

using gl3test::GL3Test;

const std::string kFixtures = KV_SOURCE_DIR "/manager_binding/tests/fixtures/scene_queue";

class SceneQueueGoldenTest : public GL3Test {
 protected:
  void SetUp() override {
    GL3Test::SetUp();
    char here[4096];
    cwd_ = getcwd(here, sizeof(here)) ? here : "";
  }
  void TearDown() override {
    if (!cwd_.empty() && chdir(cwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << cwd_;
    GL3Test::TearDown();
  }

  // Loads the scene from folder, sets it up, runs before_render on it and
  // draws one frame of 128 x 96 into picture. Fails the test with the log.
  void Draw(const std::string& folder, const char* file, zPicture& picture,
            const std::function<void(zScene&)>& before_render = nullptr) {
    ASSERT_EQ(chdir(folder.c_str()), 0) << folder;
    renderer_->SetSystemWord(kSystemDisableShader);
    ASSERT_NO_FATAL_FAILURE(Open(128, 96));
    zLogCapture log;
    zScriptMaster master;
    ASSERT_TRUE(master.Open());
    {
      zScene scene(&engine_, &master);
      ASSERT_TRUE(zSceneFromFile(scene, zString(file))) << log.Text();
      scene.Setup();
      scene.Reset();
      if (before_render) before_render(scene);
      scene.Render(kSceneRenderFlagClearViewport | kSceneRenderFlagDisableScript);
      renderer_->EmptyItemStack();
      ASSERT_TRUE(renderer_->GrabDisplayToPicture(&picture));
    }
    master.Close();
    EXPECT_FALSE(log.Contains("[!]")) << log.Text();
    EXPECT_FALSE(log.Contains("Unknown tag")) << log.Text();
  }
  void ExpectGolden(const zPicture& picture, const char* name) {
    const kvtest::GoldenResult golden = kvtest::CompareWithGolden(
        picture, kFixtures + "/" + name + ".png", std::string(KV_BINARY_DIR) + "/" + name);
    EXPECT_TRUE(golden.match) << golden.message;
  }

  std::string cwd_;
};

int Channel(const zPicture& p, int x, int y, int c) {
  return p.Pixels()[(static_cast<size_t>(y) * p.Width() + x) * 4 + c];
}

// Additive squares go farthest first: where they overlap both colours add
// up, which the near square's depth would prevent in the other order.
TEST_F(SceneQueueGoldenTest, TransparentItemsDrawFarthestFirst) {
  zPicture picture;
  ASSERT_NO_FATAL_FAILURE(Draw(kFixtures, "transparency.zms", picture));
  EXPECT_EQ(renderer_->Statistics().lists_drawn, 3u);
  // The overlap is near the centre: red and blue over the grey.
  EXPECT_GT(Channel(picture, 64, 48, 0), 150);
  EXPECT_GT(Channel(picture, 64, 48, 2), 150);
  ExpectGolden(picture, "transparency");
}

// The near square draws itself (yellow), the far one its LOD proxy (green).
TEST_F(SceneQueueGoldenTest, FarObjectDrawsItsLodProxy) {
  zPicture picture;
  ASSERT_NO_FATAL_FAILURE(Draw(kFixtures, "lod.zms", picture));
  const int near_x = 64 - 25, far_x = 64 + 25;  // -1.5 and +1.5 units across at the near depth
  EXPECT_GT(Channel(picture, near_x, 48, 0), 200);
  EXPECT_GT(Channel(picture, near_x, 48, 1), 200);
  EXPECT_LT(Channel(picture, far_x, 48, 0), 30);
  EXPECT_GT(Channel(picture, far_x, 48, 1), 180);
  ExpectGolden(picture, "lod");
}

// The bones stand where they were bound: every skin matrix is the identity
// and the square draws as modelled.
TEST_F(SceneQueueGoldenTest, SkinnedObjectInBindPose) {
  zPicture picture;
  ASSERT_NO_FATAL_FAILURE(Draw(kFixtures, "skinned.zms", picture, [](zScene& scene) {
    zMItem* body = scene.Find(zString("body"));
    ASSERT_NE(body, nullptr);
    int32_t count = 0;
    const zMatrix4* m = static_cast<zMObject*>(body)->Object()->SkinMatrices(count);
    ASSERT_EQ(count, 2);
    for (int b = 0; b < 2; ++b)
      for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[b].s[i], zMatrix4().s[i], 1e-6f) << b << ":" << i;
  }));
  EXPECT_EQ(renderer_->Statistics().lists_drawn, 1u);
  ExpectGolden(picture, "skinned");
}

// Lines pushed before the frame are drawn at its end, over the clear colour.
TEST_F(SceneQueueGoldenTest, LineListDrawsAtTheEndOfTheQueue) {
  zPicture picture;
  ASSERT_NO_FATAL_FAILURE(Draw(kFixtures, "lines.zms", picture, [this](zScene&) {
    const zRenderColor red{1, 0, 0, 1}, white{1, 1, 1, 1};
    renderer_->Line3D(zVector{-2, -2, 0, 1}, zVector{2, 2, 0, 1}, &red);
    renderer_->Line3D(zVector{-2, 2, 0, 1}, zVector{2, -2, 0, 1}, &white);
    renderer_->Line3D(zVector{-3, 0, 0, 1}, zVector{3, 0, 0, 1}, nullptr);  // yellow
  }));
  EXPECT_GT(Channel(picture, 64, 48, 0), 200);  // the crossing
  ExpectGolden(picture, "lines");
}

// A grid larger than the view, with more polygons than a static mesh may
// hold untreed: set-up gives it a box tree, and only the leaves in the view
// are drawn.
TEST_F(SceneQueueGoldenTest, BoxTreeMeshIsCulledNodeByNode) {
  kvtest::TempDir dir;
  // 120 x 80 cells over 48 x 32 units, a checker of two materials.
  const int nx = 120, ny = 80;
  std::string g = "<ZML=1.0>\n<Geometry=<AVertex=<Count=" + std::to_string((nx + 1) * (ny + 1)) + "><Data=";
  for (int y = 0; y <= ny; ++y)
    for (int x = 0; x <= nx; ++x)
      g += "<Vector=<X=" + std::to_string(-24.0 + 0.4 * x) + "><Y=" + std::to_string(-16.0 + 0.4 * y) + "><Z=0.0>>";
  g += ">><APolygon=<Count=" + std::to_string(nx * ny) + "><BindingCount=" + std::to_string(nx * ny * 4) + "><Data=";
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      const int a = y * (nx + 1) + x;
      g += "<Polygon=<Count=4><Material=" + std::to_string((x / 5 + y / 5) % 2) + "><Index=" + std::to_string(a) +
           "><Index=" + std::to_string(a + 1) + "><Index=" + std::to_string(a + nx + 2) + "><Index=" +
           std::to_string(a + nx + 1) + ">>";
    }
  g += ">><Materials="
       "<Material=<Id=\"white\"><RenderMask=<Shadeless><DoubleSided>><Diffuse=<X=0.9><Y=0.9><Z=0.9><W=1.0>>>"
       "<Material=<Id=\"red\"><RenderMask=<Shadeless><DoubleSided>><Diffuse=<X=0.8><Y=0.1><Z=0.1><W=1.0>>>>>\n";
  ASSERT_TRUE(dir.Write("grid.zml", g));
  ASSERT_TRUE(dir.Write("grid.zms",
                        "<ZML=1.0>\n<Scene=<Items="
                        "<MCamera=<MItem=<Id=\"camera\"><UId=0><Active>>"
                        "<Camera=<Item=<Position=<X=0.0><Y=0.0><Z=-8.0>>><ZNear=0.2><ZFar=100.0><ZoomFactor=3.2>>>"
                        "<MObject=<MItem=<Id=\"grid\"><UId=1><Active>><Object=<Geometry=\"grid.zml\">>>>"
                        "<Globals=<BackgroundColor=<R=0.1><G=0.2><B=0.4><A=1.0>>><CurrentCamera=\"camera\">>\n"));
  zPicture picture;
  zGeometry* grid = nullptr;
  ASSERT_NO_FATAL_FAILURE(Draw(dir.Path(), "grid.zms", picture, [&grid](zScene& scene) {
    grid = static_cast<zMObject*>(scene.Find(zString("grid")))->Object()->geometry;
  }));
  ASSERT_NE(grid, nullptr);
  ASSERT_NE(grid->tree, nullptr);
  // 2 triangles per cell; the view holds a small part of the grid.
  const uint32_t all = nx * ny * 2;
  EXPECT_GT(renderer_->Statistics().triangles_drawn, 0u);
  EXPECT_LT(renderer_->Statistics().triangles_drawn, all / 2) << renderer_->Statistics().triangles_drawn;
  ExpectGolden(picture, "box_tree");
}

}  // namespace
