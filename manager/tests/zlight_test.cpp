// Light ranking and paging for the renderer's property answers; objects in
// the render queue.
#include <gtest/gtest.h>

#include <string>

#include "core/korvane.h"
#include "core/zgeometry.h"
#include "framework/data_structure/zlog.h"
#include "manager/zcamera.h"
#include "manager/zlight.h"
#include "manager/zobject.h"
#include "manager/zscene.h"

namespace {

zVector V(float x, float y, float z) { return zVector{x, y, z, 1.0f}; }

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class LightTest : public ::testing::Test {
 protected:
  void SetUp() override { Korvane::ResetState(); }
  Korvane engine;
  zScene scene{&engine, nullptr};
};

}  // namespace

TEST_F(LightTest, RankingByDistanceAndPriority) {
  zMLight* near0 = scene.AddLight(zString("near"), kLightPoint, 0.0f);
  zMLight* far0 = scene.AddLight(zString("far"), kLightPoint, 0.0f);
  zMLight* top = scene.AddLight(zString("top"), kLightPoint, 1.0f);
  zMLight* off = scene.AddLight(zString("off"), kLightPoint, 0.0f);
  near0->Core()->SetPosition(V(1, 0, 0));
  far0->Core()->SetPosition(V(50, 0, 0));
  top->Core()->SetPosition(V(1000, 0, 0));
  off->Core()->SetPosition(V(0.5f, 0, 0));
  scene.ActivateItem(off, false, false);
  zMLight* out[8] = {};
  // Capacity 2 of 4 lights: ranked; priority 1 always first, inactive skipped.
  ASSERT_EQ(scene.LightsForPoint(V(0, 0, 0), 2, out), 2);
  EXPECT_EQ(out[0], top);
  EXPECT_EQ(out[1], near0);
  // The capacity covers every light: active lights in list order (by priority).
  ASSERT_EQ(scene.LightsForPoint(V(0, 0, 0), 8, out), 3);
  EXPECT_EQ(out[0], top);
  EXPECT_EQ(scene.LightsForPoint(V(0, 0, 0), 0, out), 0);
  scene.ambient_color = zRenderColor{0.5f, 0.25f, 1.0f, 1.0f};
  scene.ambient_intensity = 2.0f;
  zRenderColor a = scene.AmbientLight();
  EXPECT_FLOAT_EQ(a.r, 1.0f);
  EXPECT_FLOAT_EQ(a.g, 0.5f);
  EXPECT_FLOAT_EQ(a.a, 2.0f);
}

TEST_F(LightTest, RankingStopsAt256Lights) {
  zLogCapture capture;
  for (int i = 0; i < 300; ++i) {
    zMLight* l = scene.AddLight(zString("l"), kLightPoint, 0.5f);
    l->Core()->SetPosition(V(static_cast<float>(300 - i), 0, 0));  // later ones are nearer
  }
  zMLight* out[4] = {};
  ASSERT_EQ(scene.LightsForPoint(V(0, 0, 0), 4, out), 4);
  // Only the first 256 are ranked: the nearest of them is at x = 45.
  EXPECT_FLOAT_EQ(out[0]->Core()->WorldPosition().x, 45.0f);
  EXPECT_EQ(Count(capture.Text(), "the light proximity query cannot sort more than 256 lights! CORRECT THE HACK!\n"),
            1);
}

TEST_F(LightTest, PagingInRange) {
  for (int i = 0; i < 12; ++i) {
    zMLight* l = scene.AddLight(zString("l"), kLightPoint, 0.5f);
    l->Light()->range = 10.0f;
    l->Light()->clip_distance = 0.0f;
    l->Core()->SetPosition(V(i == 3 ? 100.0f : 1.0f, 0, 0));  // one out of range
  }
  scene.AddLight(zString("everywhere"), kLightParallel, 0.5f);  // range 0 always passes
  zMLight* out[8] = {};
  int32_t cursor = 0;
  EXPECT_EQ(scene.LightsInRange(V(0, 0, 0), nullptr, cursor, out), 8);
  EXPECT_GE(cursor, 0);
  EXPECT_EQ(scene.LightsInRange(V(0, 0, 0), nullptr, cursor, out), 4);  // 11 in range + the parallel one
  EXPECT_EQ(cursor, -1);
  EXPECT_EQ(scene.LightsInRange(V(0, 0, 0), nullptr, cursor, out), 0);
  // A frustum that misses the point lights keeps only the parallel light.
  zMCamera* cam = scene.AddCamera(zString("cam"));
  cam->Core()->SetPosition(V(0, 0, 500));
  zFrustum f = cam->Camera()->Frustum(1.0f, 1.0f);
  cursor = 0;
  EXPECT_EQ(scene.LightsInRange(V(0, 0, 0), &f, cursor, out), 1);
  EXPECT_EQ(out[0]->Name(), "everywhere");
}

TEST_F(LightTest, UnknownPropertyKindIsLogged) {
  zLogCapture capture;
  EXPECT_FALSE(zScene::PropertyCallback(9, nullptr));
  EXPECT_TRUE(capture.Contains("** Scene could not process one of the property request (9).\n"));
}

TEST_F(LightTest, ObjectsReachTheQueue) {
  ASSERT_TRUE(engine.Renderer()->AllocateItemStack(8));
  zMCamera* cam = scene.AddCamera(zString("cam"));
  cam->Core()->SetPosition(V(0, 0, -10));
  // Only geometries the renderer has set up are queued.
  zGeometry geometry(&engine);
  int uploaded = 0;
  geometry.renderer_data = &uploaded;
  zMObject* a = scene.AddObject(zString("a"), &geometry);
  zMObject* b = scene.AddObject(zString("b"), &geometry);
  scene.AddObject(zString("proxy"), &geometry)->is_proxy = true;
  scene.AddObject(zString("bare"), nullptr);
  scene.ActivateItem(b, false, false);
  scene.Update();
  scene.RenderToQueue(0);
  EXPECT_EQ(engine.Renderer()->ItemCount(), 1);
  (void)a;
  scene.SetRenderless(true);
  engine.Renderer()->SetItemCount(0);
  scene.RenderToQueue(0);
  EXPECT_EQ(engine.Renderer()->ItemCount(), 0);
  geometry.renderer_data = nullptr;
}

// The renderer's requests through the property callback: ambient, lights of
// the view page by page (at most 8, the cursor carried in the record), the
// nearest lights bounded by the record's capacity.
TEST_F(LightTest, PropertyRequestsFillTheRecord) {
  scene.ambient_color = zRenderColor{1.0f, 0.5f, 0.25f, 1.0f};
  scene.ambient_intensity = 0.5f;
  for (int i = 0; i < 10; ++i) scene.AddLight(zString("l"), kLightPoint, 0.5f);
  zRenderPropertyRequest r;
  r.context = &scene;
  ASSERT_TRUE(zScene::PropertyCallback(kRenderRequestAmbient, &r));
  EXPECT_EQ(r.answered, 1);
  EXPECT_FLOAT_EQ(r.ambient[1], 0.25f);
  zRenderPropertyRequest view;
  view.context = &scene;
  ASSERT_TRUE(zScene::PropertyCallback(kRenderRequestViewLights, &view));
  EXPECT_EQ(view.result_count, 8u);
  EXPECT_NE(view.cursor, nullptr);
  EXPECT_EQ(view.results[0], static_cast<zMLight*>(scene.Lights()[0])->Light());
  ASSERT_TRUE(zScene::PropertyCallback(kRenderRequestViewLights, &view));
  EXPECT_EQ(view.result_count, 2u);
  EXPECT_EQ(view.cursor, nullptr);
  zRenderPropertyRequest nearest;
  nearest.context = &scene;
  nearest.max_count = 3;
  ASSERT_TRUE(zScene::PropertyCallback(kRenderRequestNearestLights, &nearest));
  EXPECT_EQ(nearest.result_count, 3u);
  // A record without its scene is refused like an unknown kind.
  zRenderPropertyRequest orphan;
  zLogCapture capture;
  EXPECT_FALSE(zScene::PropertyCallback(kRenderRequestAmbient, &orphan));
}
