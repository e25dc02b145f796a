// Cameras: field of view, projection depth range and aspect, culling,
// world <-> screen, degenerate input; the scene's current camera.
#include <gtest/gtest.h>

#include <cmath>

#include "core/korvane.h"
#include "manager/zcamera.h"
#include "framework/math/ztransform.h"
#include "manager/zscene.h"

namespace {

// A w of 1 marks a point, so transforms apply their translation to it.
zVector V(float x, float y, float z) { return zVector{x, y, z, 1.0f}; }

// Clip-space depth z / w of a camera-space point.
float Depth(const zMatrix4& p, float z) {
  // Reads the third and fourth rows of the row-major matrix s for the camera-space point (0, 0, z,
  // 1); with near 2 and far 100 below, 2 maps to 0 and 100 to 1.
  float cz = p.s[10] * z + p.s[11];
  float cw = p.s[14] * z + p.s[15];
  return cz / cw;
}

}  // namespace

TEST(Camera, FieldOfViewAndClamps) {
  zCamera cam;
  // The default field of view is about 34.7 degrees.
  EXPECT_NEAR(cam.Fov() * 180.0f / 3.14159265f, 34.7f, 0.05f);
  cam.SetFov(0.0f);
  // A zero field of view is clamped up, giving a large but finite zoom factor of 229.18; NaN gives
  // the same clamp below.
  EXPECT_NEAR(cam.zoom_factor, 229.18f, 0.05f);
  cam.SetFov(3.2f);
  EXPECT_FLOAT_EQ(cam.zoom_factor, 0.1f);  // 1 / tan(3.1407201 / 2) is below 0.1
  cam.SetFov(std::nanf(""));
  EXPECT_NEAR(cam.zoom_factor, 229.18f, 0.05f);
  cam.SetFov(1.5707964f);
  EXPECT_NEAR(cam.Fov(), 1.5707964f, 1e-5f);
}

TEST(Camera, ProjectionDepthAndAspect) {
  zCamera cam;
  cam.SetClipping(2.0f, 100.0f);
  // With the default field of view the zoom is 3.2, the value found in s[5].
  zMatrix4 p = cam.Projection(0.75f, 1.0f);
  EXPECT_NEAR(Depth(p, 2.0f), 0.0f, 1e-6f);
  EXPECT_NEAR(Depth(p, 100.0f), 1.0f, 1e-5f);
  EXPECT_NEAR(p.s[0], 3.2f * 0.75f, 1e-6f);  // reference axis on: x scaled
  EXPECT_NEAR(p.s[5], 3.2f, 1e-6f);
  cam.reference_axis = false;
  cam.aspect_ratio = 0.5f;  // the camera's own ratio wins over the target's
  // With reference_axis off, x keeps the zoom and y is divided by the second argument times the
  // camera's own ratio: 3.2 / (2 × 0.5) = 3.2.
  p = cam.Projection(0.75f, 2.0f);
  EXPECT_NEAR(p.s[0], 3.2f, 1e-6f);
  EXPECT_NEAR(p.s[5], 3.2f / (2.0f * 0.5f), 1e-6f);
  cam.orthographic = true;
  cam.orthographic_width = 4.0f;
  cam.orthographic_height = 2.0f;
  cam.reference_axis = true;
  cam.aspect_ratio = 1.0f;
  // Orthographic: x is 2 / width = 0.5 and y is 2 / height = 1, depth runs linearly from 0 at near
  // to 1 at far, and w stays 1.
  p = cam.Projection(1.0f, 1.0f);
  EXPECT_NEAR(p.s[0], 0.5f, 1e-6f);
  EXPECT_NEAR(p.s[5], 1.0f, 1e-6f);
  EXPECT_NEAR(p.s[10] * 2.0f + p.s[11], 0.0f, 1e-6f);
  EXPECT_NEAR(p.s[10] * 100.0f + p.s[11], 1.0f, 1e-6f);
  EXPECT_EQ(p.s[15], 1.0f);
}

TEST(Camera, DegenerateInputStaysFinite) {
  zCamera cam;
  cam.SetClipping(5.0f, 5.0f);  // near = far
  cam.aspect_ratio = -1.0f;
  // Zero, negative, NaN and infinite target ratios, with a zero second argument, near equal to far
  // and a negative camera ratio, must all still give finite matrices and points.
  for (float target : {0.0f, -1.0f, std::nanf(""), INFINITY}) {
    zMatrix4 p = cam.Projection(target, 0.0f);
    for (float v : p.s) EXPECT_TRUE(std::isfinite(v)) << target;
    zVector s = cam.WorldToScreen(V(0, 0, 10), target);
    EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y));
    zVector w = cam.ScreenToWorld(0.2f, 0.7f, 3.0f, target);
    EXPECT_TRUE(std::isfinite(w.x) && std::isfinite(w.y) && std::isfinite(w.z));
  }
  cam.orthographic = true;
  cam.orthographic_width = cam.orthographic_height = 0.0f;
  zMatrix4 p = cam.Projection(1.0f, 1.0f);
  for (float v : p.s) EXPECT_TRUE(std::isfinite(v));
}

TEST(Camera, WorldScreenRoundTrips) {
  for (bool reference_axis : {true, false}) {
    zCamera cam;
    cam.reference_axis = reference_axis;
    cam.SetPosition(V(3, 1, -2));
    cam.SetRotation(V(0.2f, -0.6f, 0.1f));
    const float ratio = 16.0f / 9.0f;
    // Straight ahead is the centre; behind gives -1s.
    zVector ahead = zTxTransformPoint(cam.WorldMatrix(), V(0, 0, 7));
    zVector s = cam.WorldToScreen(ahead, ratio);
    EXPECT_NEAR(s.x, 0.5f, 1e-5f);
    EXPECT_NEAR(s.y, 0.5f, 1e-5f);
    zVector behind = cam.WorldToScreen(zTxTransformPoint(cam.WorldMatrix(), V(0, 0, -1)), ratio);
    EXPECT_EQ(behind.x, -1.0f);
    // A point behind the camera comes back with -1 in x and in w.
    EXPECT_EQ(behind.w, -1.0f);
    // Up in camera space is towards the top of the screen.
    zVector up = cam.WorldToScreen(zTxTransformPoint(cam.WorldMatrix(), V(0, 1, 7)), ratio);
    // Screen y grows downwards.
    EXPECT_LT(up.y, 0.5f);
    for (float sx : {0.0f, 0.25f, 0.9f})
      for (float sy : {0.1f, 0.5f, 1.0f}) {
        zVector w = cam.ScreenToWorld(sx, sy, 6.0f, ratio);
        zVector back = cam.WorldToScreen(w, ratio);
        EXPECT_NEAR(back.x, sx, 1e-4f) << reference_axis;
        EXPECT_NEAR(back.y, sy, 1e-4f) << reference_axis;
        // ScreenToWorld's third argument is the camera-space z of the point it returns, checked
        // here through InverseWorldMatrix.
        EXPECT_NEAR(zTxTransformPoint(cam.InverseWorldMatrix(), w).z, 6.0f, 1e-4f);
      }
  }
}

TEST(Camera, CullingInsideOutsideClipped) {
  zCamera cam;
  cam.SetClipping(0.5f, 100.0f);
  cam.SetPosition(V(0, 0, -10));
  // The camera sits at z = -10 looking along +z, so its near and far planes lie at z = -9.5 and z
  // = 90.
  zFrustum f = cam.Frustum(1.0f, 1.0f);
  EXPECT_EQ(cam.CullBox(f, V(-0.5f, -0.5f, -0.5f), V(0.5f, 0.5f, 0.5f)), kVisibilityInside);
  EXPECT_EQ(cam.CullBox(f, V(-1, -1, -30), V(1, 1, -20)), kVisibilityOutside);   // behind
  EXPECT_EQ(cam.CullBox(f, V(-1, -1, 200), V(1, 1, 300)), kVisibilityOutside);   // past far
  EXPECT_EQ(cam.CullBox(f, V(40, -1, 0), V(50, 1, 1)), kVisibilityOutside);      // far right
  EXPECT_EQ(cam.CullBox(f, V(-1, -1, -11), V(1, 1, 1)), kVisibilityClipped);     // across near
  EXPECT_TRUE(cam.SphereVisible(f, V(0, 0, 0), 1.0f));
  EXPECT_FALSE(cam.SphereVisible(f, V(0, 0, -20), 1.0f));
  // Turned half around, the same box is behind.
  cam.SetRotation(V(0, 3.14159265f, 0));
  f = cam.Frustum(1.0f, 1.0f);
  EXPECT_EQ(cam.CullBox(f, V(-0.5f, -0.5f, -0.5f), V(0.5f, 0.5f, 0.5f)), kVisibilityOutside);
}

TEST(Camera, SceneCurrentCamera) {
  // Engine state is reset so the scene starts with nothing left over from other tests.
  Korvane::ResetState();
  Korvane engine;
  zScene scene(&engine, nullptr);
  scene.SetCurrentCamera(nullptr);
  EXPECT_EQ(scene.CurrentCamera(), nullptr);
  zMCamera* first = scene.AddCamera(zString("first"));
  zMCamera* second = scene.AddCamera(zString("second"));
  EXPECT_EQ(scene.CurrentCamera(), first);  // the first camera added
  scene.SetCurrentCamera(second);
  EXPECT_EQ(scene.CurrentCamera(), second);
  scene.SetCurrentCamera(nullptr);
  // Clearing the choice falls back to the first camera again.
  EXPECT_EQ(scene.CurrentCamera(), first);
  // RenderSetup hands the camera and the fog to the renderer.
  scene.fog_near = 5.0f;
  scene.fog_far = 50.0f;
  first->Camera()->f_stop = 2.8f;
  scene.RenderSetup(kSceneRenderFlagClearViewport);
  zRenderer* r = engine.Renderer();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->ViewCamera(), first->Camera());
  EXPECT_TRUE(r->FogEnabled());
  EXPECT_FLOAT_EQ(r->FStop(), 2.8f);
  scene.SetRenderless(true);
  scene.SetCurrentCamera(second);
  scene.RenderSetup(0);
  EXPECT_EQ(r->ViewCamera(), first->Camera());  // renderless: nothing set
  // A destroyed camera leaves the renderer.
  scene.DestroyItem(first);
  EXPECT_EQ(r->ViewCamera(), nullptr);
}
