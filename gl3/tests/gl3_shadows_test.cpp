// Shadows of parallel lights (six nested slices with blended split
// distances) and of point lights (six cube faces), drawn into the six
// shared maps: the split and fitting geometry, a pixel in the shadow darker
// than the same floor without it, and golden images.
#include <cmath>

#include "framework/math/ztransform.h"
#include "gl3/gl/zgl3shadows.h"
#include "gl3/tests/gl3_deferred_scene.h"

namespace {

using gl3test::DeferredSceneTest;
using gl3test::Place;
using kvtest::PixelAt;
using kvtest::ShowPixel;

// The clip coordinates (x, y, z, w) of a point.
zVector Project(const zMatrix4& m, const zVector& v) {
  const float* r = m.s;
  return zVector{r[0] * v.x + r[1] * v.y + r[2] * v.z + r[3], r[4] * v.x + r[5] * v.y + r[6] * v.z + r[7],
                 r[8] * v.x + r[9] * v.y + r[10] * v.z + r[11], r[12] * v.x + r[13] * v.y + r[14] * v.z + r[15]};
}

TEST(ShadowSliceTest, SplitsBlendUniformAndLogarithmicDistances) {
  struct Case {
    int i;
    float lambda, expected;
  };
  // near 1, range 64: uniform splits 1 + 63 i / 6, logarithmic 64^(i / 6) = 2^i.
  for (const Case c : {Case{6, 0.9f, 64.0f}, Case{0, 0.5f, 1.0f}, Case{3, 0.0f, 32.5f}, Case{3, 1.0f, 8.0f},
                       Case{3, 0.5f, 20.25f}, Case{1, 0.9f, 0.1f * 11.5f + 0.9f * 2.0f}}) {
    SCOPED_TRACE(c.i);
    EXPECT_NEAR(zGL3SliceDistance(c.i, 6, 1.0f, 64.0f, c.lambda), c.expected, 1e-3f);
  }
  // Slices nest: every split lies beyond the one before.
  for (int i = 1; i <= 6; ++i)
    EXPECT_GT(zGL3SliceDistance(i, 6, 0.5f, 100.0f, 0.9f), zGL3SliceDistance(i - 1, 6, 0.5f, 100.0f, 0.9f));
  // A degenerate camera or range answers the range instead of NaN.
  EXPECT_EQ(zGL3SliceDistance(2, 6, 0.0f, 100.0f, 0.9f), 100.0f);
  EXPECT_EQ(zGL3SliceDistance(2, 6, 0.5f, 0.0f, 0.9f), 0.0f);
}

// A slice camera holds every corner of its part of the view inside its
// clip volume, and looks along the light.
TEST(ShadowSliceTest, TheSliceCameraHoldsTheCornersOfItsPartOfTheView) {
  zMatrix4 projection;
  projection.s[0] = 0.75f, projection.s[5] = 1.0f, projection.s[10] = 100.0f / 99.5f,
  projection.s[11] = -50.0f / 99.5f, projection.s[14] = 1.0f, projection.s[15] = 0.0f;
  EXPECT_NEAR(zGL3ProjectionNear(projection), 0.5f, 1e-5f);
  zMatrix4 camera = Place(3.0f, 2.0f, -1.0f);
  zVector corners[8];
  zGL3FrustumCorners(camera, projection, 0.5f, 12.0f, corners);
  EXPECT_NEAR(corners[7].x, 3.0f + 16.0f, 1e-4f);  // far top right: 12 / 0.75 across
  EXPECT_NEAR(corners[7].z, 11.0f, 1e-4f);
  // A light shining down and ahead.
  zMatrix4 light;
  const float c = std::cos(1.2f), s = std::sin(1.2f);
  light.s[5] = c, light.s[6] = s, light.s[9] = -s, light.s[10] = c;
  const zGL3ShadowSlice slice = zGL3FitSliceCamera(light, corners, 100.0f);
  const zMatrix4 clip = zTxMultiply(slice.projection, slice.view);
  for (const zVector& corner : corners) {
    const zVector p = Project(clip, corner);
    EXPECT_LE(std::fabs(p.x), 1.0001f);
    EXPECT_LE(std::fabs(p.y), 1.0001f);
    EXPECT_GE(p.z, 0.0f);
    EXPECT_LE(p.z, 1.0001f);
  }
  // The camera's z axis is the light's.
  zMatrix4 world;
  ASSERT_TRUE(zTxInverse(slice.view, world));
  EXPECT_NEAR(world.s[6], s, 1e-5f);
  EXPECT_NEAR(world.s[10], c, 1e-5f);
}

// The six faces look along +z, +x, -z, -x, -y and +y of the light and
// together see every direction.
TEST(ShadowCubeTest, SixFacesSeeEveryDirectionAroundThePointLight) {
  const zMatrix4 light = Place(1.0f, 2.0f, 3.0f);
  const zVector around[] = {{0, 0, 5, 1}, {5, 0, 0, 1}, {0, 0, -5, 1}, {-5, 0, 0, 1}, {0, -5, 0, 1}, {0, 5, 0, 1},
                            {3, 3, 3, 1}, {-2, 4, -1, 1}};
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    int seen_by = -1;
    for (int face = 0; face < 6 && seen_by < 0; ++face) {
      zMatrix4 view, projection;
      zGL3PointFace(light, face, 20.0f, view, projection);
      const zVector p = Project(zTxMultiply(projection, view),
                                zVector{around[k].x + 1.0f, around[k].y + 2.0f, around[k].z + 3.0f, 1.0f});
      if (p.w > 0.0f && std::fabs(p.x) <= p.w && std::fabs(p.y) <= p.w) seen_by = face;
    }
    if (k < 6)
      EXPECT_EQ(seen_by, k);
    else
      EXPECT_GE(seen_by, 0);
  }
}

// A floor two units below the camera, a small square a unit above it at
// depth 8 and the shadowed light: the floor under the square is darker
// than the same floor without shadows; beside it the floor is as lit.
class ShadowsTest : public DeferredSceneTest {
 protected:
  void SetUp() override {
    DeferredSceneTest::SetUp();
    lights_.ambient = 0.1f;
    Square(30.0f, Place(0, -2.0f, 20.0f, true), 0.8f);
    Square(1.0f, Place(0, -1.0f, 8.0f, true), 0.8f);
  }
  void Shadows(bool on) {
    renderer_->SetControlFlag(kRenderShadowMapping | kRenderLinearShadow, on);
  }
  // Shadow pixel (32, 40) against its unshadowed self; (10, 40) stays lit.
  void ExpectShadowUnderTheSquare(const char* golden) {
    zPicture lit, shadowed;
    Shadows(false);
    const int32_t drawn = renderer_->ShadowMapsDrawn();
    Frame(lit);
    EXPECT_EQ(renderer_->ShadowMapsDrawn(), drawn);
    Shadows(true);
    Frame(shadowed);
    EXPECT_EQ(renderer_->ShadowMapsDrawn(), drawn + 6);
    EXPECT_GT(Red(lit, 32, 40), 80) << ShowPixel(PixelAt(lit, 32, 40));
    EXPECT_LT(Red(shadowed, 32, 40), Red(lit, 32, 40) / 2) << ShowPixel(PixelAt(shadowed, 32, 40));
    EXPECT_NEAR(Red(shadowed, 10, 40), Red(lit, 10, 40), 8) << ShowPixel(PixelAt(shadowed, 10, 40));
    EXPECT_NEAR(Red(shadowed, 32, 50), Red(lit, 32, 50), 8) << ShowPixel(PixelAt(shadowed, 32, 50));
    ExpectGolden(shadowed, golden);
  }
};

// Straight down: z axis (0, -1, 0).
zMatrix4 Downwards() {
  zMatrix4 m;
  m.s[5] = 0.0f, m.s[6] = -1.0f, m.s[9] = 1.0f, m.s[10] = 0.0f;
  return m;
}

TEST_F(ShadowsTest, AParallelLightCastsSlicedShadows) {
  gl3test::SceneLight* sun = AddLight(2, Downwards(), 0.0f);
  sun->state.shadow_mode = 2;
  ASSERT_NO_FATAL_FAILURE(ExpectShadowUnderTheSquare("shadow_parallel_slices"));
  // Six nested slices out to the shadow range from the camera's near plane.
  const zGL3ShadowSlice* slices = renderer_->ShadowSlices();
  EXPECT_NEAR(slices[5].distance, 100.0f, 1e-3f);
  EXPECT_NEAR(slices[0].distance, zGL3SliceDistance(1, 6, 0.5f, 100.0f, 0.9f), 1e-3f);
  // Without LinearShadow no map is drawn and the floor under the square is lit.
  renderer_->SetControlFlag(kRenderLinearShadow, false);
  const int32_t drawn = renderer_->ShadowMapsDrawn();
  zPicture frame;
  Frame(frame);
  EXPECT_EQ(renderer_->ShadowMapsDrawn(), drawn);
  EXPECT_GT(Red(frame, 32, 40), 80) << ShowPixel(PixelAt(frame, 32, 40));
}

TEST_F(ShadowsTest, APointLightCastsShadowsFromItsSixFaces) {
  gl3test::SceneLight* bulb = AddLight(1, Place(0, 0, 8.0f), 10.0f);
  bulb->state.shadow_mode = 2;
  bulb->state.shadow_bias = 0.005f;
  ASSERT_NO_FATAL_FAILURE(ExpectShadowUnderTheSquare("shadow_point_cube"));
}

}  // namespace
