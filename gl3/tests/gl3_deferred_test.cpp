// The deferred frame: a lit wall seen through the G-buffer, light volumes
// for point and spot lights, the fixed-function frame with DisableShader,
// shadow maps of spot lights, and golden images of one point light and one
// spot light with its shadow.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/zgeometry.h"
#include "core/zmaterial.h"
#include "core/zresources.h"
#include "gl3/tests/gl3_test_support.h"
#include "manager_binding/tests/golden_image.h"
#include "testsupport/pixels.h"

namespace {

using gl3test::GL3Test;
using kvtest::PixelAt;
using kvtest::ShowPixel;

constexpr int kSize = 64;

// At the origin looking along +z: zoom 1 (90 degrees), near 0.5, far 100.
struct WallCamera : zRenderCamera {
  zVector fractions{0, 0, 1, 1};  // the viewport: x, y, width, height of the output
  zMatrix4 ViewMatrix() const override { return zMatrix4(); }
  zMatrix4 ProjectionMatrix(float) const override {
    zMatrix4 p;
    const float n = 0.5f, f = 100.0f;
    p.s[0] = 1.0f, p.s[5] = 1.0f, p.s[10] = f / (f - n), p.s[11] = -f * n / (f - n), p.s[14] = 1.0f, p.s[15] = 0.0f;
    return p;
  }
  zVector ViewportFractions() const override { return fractions; }
  zVector ViewerPosition() const override { return zVector{0, 0, 0, 1}; }
  void FrustumPlanes(float, float planes[6][4]) const override {
    for (int i = 0; i < 6; ++i)
      for (int k = 0; k < 4; ++k) planes[i][k] = k == 3 ? 1.0f : 0.0f;
  }
};

struct Light : zRenderLight {
  zRenderLightState state;
  zRenderLightState RenderState() override { return state; }
};

struct Lights {
  std::vector<Light*> lights;
  float ambient = 0.1f;
};

bool Answer(int32_t request, void* record) {
  auto* r = static_cast<zRenderPropertyRequest*>(record);
  auto* lights = static_cast<Lights*>(r->context);
  if (request == kRenderRequestAmbient) {
    r->ambient[0] = r->ambient[1] = r->ambient[2] = lights->ambient;
  } else if (request == kRenderRequestViewLights) {
    r->result_count = 0;
    for (Light* l : lights->lights) r->results[r->result_count++] = l;
    r->cursor = nullptr;
  }
  r->answered = 1;
  return true;
}

struct Object : zRenderObject {
  zGeometry* geometry = nullptr;
  zMatrix4 world;
  zGeometry* RenderGeometry() const override { return geometry; }
  const zMatrix4& RenderWorldMatrix() override { return world; }
  float RenderAlpha() const override { return 1.0f; }
  bool RenderInvisible() const override { return false; }
};

class DeferredTest : public GL3Test {
 protected:
  void SetUp() override {
    GL3Test::SetUp();
    ASSERT_NO_FATAL_FAILURE(Open(kSize, kSize));
    ASSERT_TRUE(renderer_->ShaderPath());
    renderer_->SetSystemFlag(kSystemDisableShader, false);
    renderer_->SetViewCamera(&camera_);
    renderer_->SetPropertySource(&Answer, &lights_);
  }
  void TearDown() override {
    renderer_->SetPropertySource(nullptr, nullptr);
    renderer_->SetViewCamera(nullptr);
    geometries_.clear();
    GL3Test::TearDown();
  }

  // A square of half size h in the plane z = 0 facing -z (towards a camera
  // looking along +z), placed by the object's matrix.
  Object* Square(float h, float x, float y, float z, float grey) {
    auto g = std::make_unique<zGeometry>(&engine_);
    g->name = "square";
    g->vertices = {{-h, -h, 0, 1}, {h, -h, 0, 1}, {h, h, 0, 1}, {-h, h, 0, 1}};
    g->polygons = {zPolygon{3, 0}, zPolygon{3, 0}};
    g->bindings = {0, 2, 1, 0, 3, 2};
    g->vertex_normals.assign(6, zVector{0, 0, -1, 1});
    g->AllocateMaterials(1, true);
    zMaterial& m = *g->materials[0];
    m.render_flags = kMaterialRenderSmooth;
    m.diffuse = {grey, grey, grey, 1.0f};
    m.RebuildChannelTable();
    EXPECT_TRUE(m.BuildShaderTreeFromFixedFunction());
    EXPECT_TRUE(g->Setup());
    auto o = std::make_unique<Object>();
    o->geometry = g.get();
    o->world.s[3] = x, o->world.s[7] = y, o->world.s[11] = z;
    geometries_.push_back(std::move(g));
    objects_.push_back(std::move(o));
    return objects_.back().get();
  }

  Light* PointLight(float x, float y, float z, float range) {
    auto l = std::make_unique<Light>();
    l->state.type = 1;
    l->state.range = range;
    l->state.diffuse = {1.0f, 0.9f, 0.8f, 1.0f};
    l->state.world.s[3] = x, l->state.world.s[7] = y, l->state.world.s[11] = z;
    owned_lights_.push_back(std::move(l));
    lights_.lights.push_back(owned_lights_.back().get());
    return owned_lights_.back().get();
  }

  // A spot at (x, y, z) pointing along +z.
  Light* SpotLight(float x, float y, float z, float range, float cone, float edge) {
    Light* l = PointLight(x, y, z, range);
    l->state.type = 3;
    l->state.cone_angle = cone;
    l->state.edge_angle = edge;
    return l;
  }

  // Clears, queues the objects and renders the queue; answers the grab.
  void Frame(zPicture& grab) {
    renderer_->SetViewport(0, 0, kSize, kSize);
    renderer_->ClearFrame(0.0f, 0.0f, 0.0f, 1.0f, false);
    renderer_->ApplyView();
    renderer_->SetItemCount(0);
    for (auto& o : objects_) EXPECT_TRUE(renderer_->PushObject(o.get()));
    renderer_->RenderQueue();
    EXPECT_TRUE(renderer_->GrabDisplayToPicture(&grab));
  }

  // A frame in the camera's viewport: the clear and the queue stay in it.
  void ViewportFrame(zPicture& grab) {
    renderer_->ApplyView();
    renderer_->ClearFrame(0.0f, 0.0f, 0.0f, 1.0f, false);
    renderer_->SetItemCount(0);
    for (auto& o : objects_) EXPECT_TRUE(renderer_->PushObject(o.get()));
    renderer_->RenderQueue();
    EXPECT_TRUE(renderer_->GrabDisplayToPicture(&grab));
  }

  // Samples that passed the depth test while the queue of a frame was drawn
  // (GL_SAMPLES_PASSED on the renderer's query object).
  uint32_t QueueSamples() {
    renderer_->SetViewport(0, 0, kSize, kSize);
    renderer_->ClearFrame(0.0f, 0.0f, 0.0f, 1.0f, false);
    renderer_->ApplyView();
    renderer_->SetItemCount(0);
    for (auto& o : objects_) EXPECT_TRUE(renderer_->PushObject(o.get()));
    glBeginQuery(GL_SAMPLES_PASSED, renderer_->OcclusionQuery());
    renderer_->RenderQueue();
    glEndQuery(GL_SAMPLES_PASSED);
    GLuint samples = 0;
    glGetQueryObjectuiv(renderer_->OcclusionQuery(), GL_QUERY_RESULT, &samples);
    return samples;
  }

  static int Red(const zPicture& p, int x, int y) { return PixelAt(p, x, y)[0]; }

  WallCamera camera_;
  Lights lights_;
  std::vector<std::unique_ptr<zGeometry>> geometries_;
  std::vector<std::unique_ptr<Object>> objects_;
  std::vector<std::unique_ptr<Light>> owned_lights_;
};

// A point light lights the wall inside its range only, whether the camera
// is outside its sphere or inside it; the dark part shows the ambient term.
TEST_F(DeferredTest, PointLightsLightTheWallWithinTheirRange) {
  Square(40.0f, 0.0f, 0.0f, 10.0f, 0.8f);
  struct Case {
    const char* what;
    float z, range;
    bool edge_lit;  // the pixel at (4, 32), 8.75 units off centre on the wall
  };
  const Case cases[] = {{"camera outside the sphere", 7.0f, 6.0f, false},
                        {"camera inside the sphere", 1.0f, 30.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lights_.lights.clear();
    PointLight(0.0f, 0.0f, c.z, c.range);
    renderer_->ResetStatistics();
    zPicture frame;
  Frame(frame);
    EXPECT_EQ(renderer_->Statistics().lights_processed, 1u);
    EXPECT_GT(Red(frame, 32, 32), 100) << ShowPixel(PixelAt(frame, 32, 32));
    if (c.edge_lit)
      EXPECT_GT(Red(frame, 4, 32), 40) << ShowPixel(PixelAt(frame, 4, 32));
    else
      EXPECT_NEAR(Red(frame, 4, 32), 20, 6) << ShowPixel(PixelAt(frame, 4, 32));  // 0.1 ambient x 0.8
  }
}

// A light shades the pixels its volume covers on screen, no more: the
// samples its volume adds to a frame follow the screen area of its sphere
// (the enclosing mesh lies within 1.11 x its range: at most 1.23 times the
// area), so a light twice as large and twice as far costs the same, and one
// around the camera covers the view, even beyond the far distance.
TEST_F(DeferredTest, LightVolumesShadeInProportionToTheirScreenCoverage) {
  ASSERT_TRUE(renderer_->HasQueries()) << "the driver has no occlusion queries";
  Square(60.0f, 0.0f, 0.0f, 30.0f, 0.5f);
  const uint32_t unlit = QueueSamples();
  struct Case {
    float range, z;
  };
  const Case cases[] = {{1.0f, 8.0f}, {1.0f, 4.0f}, {2.0f, 8.0f}, {2.0f, 5.0f}, {3.0f, 5.0f}};
  std::vector<double> shaded;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "range " << c.range << " at " << c.z);
    lights_.lights.clear();
    PointLight(0.0f, 0.0f, c.z, c.range);
    const double samples = double(QueueSamples()) - unlit;
    // The sphere's outline on screen: a disc of tan(asin(range / z)) in
    // units of the half view (32 pixels at zoom 1).
    const double radius = 32.0 * c.range / std::sqrt(c.z * c.z - c.range * c.range);
    const double coverage = 3.14159265 * radius * radius;
    EXPECT_GE(samples, coverage * 0.97);
    EXPECT_LE(samples, coverage * 1.23);
    shaded.push_back(samples);
  }
  EXPECT_NEAR(shaded[1] / shaded[2], 1.0, 0.03);
  {
    SCOPED_TRACE("range 30 bounded by a volume range of 1");
    lights_.lights.clear();
    PointLight(0.0f, 0.0f, 4.0f, 30.0f)->state.volume_range = 1.0f;
    EXPECT_NEAR(double(QueueSamples()) - unlit, shaded[1], shaded[1] * 0.03);
  }
  for (const float range : {50.0f, 200.0f}) {
    SCOPED_TRACE(testing::Message() << "around the camera, range " << range);
    lights_.lights.clear();
    PointLight(0.0f, 0.0f, 0.0f, range);
    EXPECT_EQ(QueueSamples() - unlit, uint32_t(kSize * kSize));
  }
}

// A viewport smaller than the window: every internal viewport of the frame
// (supersampled or not) scissors to it, so the view fills it exactly and the
// window outside keeps what the previous frame drew there.
TEST_F(DeferredTest, AViewportSmallerThanTheWindowKeepsTheRestOfTheWindow) {
  for (const bool supersampled : {false, true}) {
    SCOPED_TRACE(supersampled ? "supersampled" : "not supersampled");
    renderer_->CloseVideo();
    renderer_->SetSystemFlag(kSystemAntialiasing, supersampled);
    ASSERT_NO_FATAL_FAILURE(Open(kSize, kSize));
    ASSERT_EQ(renderer_->SupersamplingFactor(), supersampled ? 2 : 1);
    renderer_->SetSystemFlag(kSystemDisableShader, false);
    objects_.clear();
    Square(40.0f, 0.0f, 0.0f, 10.0f, 0.8f);
    lights_.lights.clear();
    // The whole window: the wall in full ambient light (0.8 grey: 204).
    lights_.ambient = 1.0f;
    camera_.fractions = zVector{0, 0, 1, 1};
    zPicture frame;
    ViewportFrame(frame);
    // Then x 16 to 48, y 8 to 48 (from the top): a quarter of the ambient
    // (51) and a point light before the wall's centre.
    lights_.ambient = 0.25f;
    PointLight(0.0f, 0.0f, 7.0f, 6.0f);
    camera_.fractions = zVector{0.25f, 0.125f, 0.5f, 0.625f};
    ViewportFrame(frame);
    for (const auto& [x, y] : {std::pair{4, 4}, {60, 60}, {15, 30}, {48, 30}, {32, 7}, {32, 48}})
      EXPECT_NEAR(Red(frame, x, y), 204, 4) << "outside at " << x << ", " << y << ": " << ShowPixel(PixelAt(frame, x, y));
    for (const auto& [x, y] : {std::pair{16, 8}, {47, 8}, {16, 47}, {47, 47}})
      EXPECT_NEAR(Red(frame, x, y), 51, 6) << "inside at " << x << ", " << y << ": " << ShowPixel(PixelAt(frame, x, y));
    // The light's spot is centred in the viewport.
    EXPECT_GT(Red(frame, 32, 28), 100) << ShowPixel(PixelAt(frame, 32, 28));
    EXPECT_NEAR(Red(frame, 26, 28), Red(frame, 37, 28), 12);
    EXPECT_NEAR(Red(frame, 32, 21), Red(frame, 32, 34), 12);
  }
  camera_.fractions = zVector{0, 0, 1, 1};
}

// Supersampling renders at twice the width and height and halves once into
// the output: each output pixel is the average of its 2 x 2 group. A wall
// corner with edges 0.4 pixels into column 32 and row 20 shows the share of
// each group it covers (without supersampling, the pixel centres decide).
TEST_F(DeferredTest, SupersamplingShowsTheAverageOfEachGroupOfFourPixels) {
  struct Case {
    bool supersampled;
    int target;                // the off-screen targets' width and height
    int corner, column, row;   // pixels (32, 20), (32, 30), (40, 20)
    const char* golden;
  };
  const Case cases[] = {{false, kSize, 204, 204, 204, "deferred_supersampling_off"},
                        {true, 2 * kSize, 51, 102, 102, "deferred_supersampling_on"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    renderer_->CloseVideo();
    renderer_->SetSystemFlag(kSystemAntialiasing, c.supersampled);
    ASSERT_NO_FATAL_FAILURE(Open(kSize, kSize));
    renderer_->SetSystemFlag(kSystemDisableShader, false);
    EXPECT_EQ(renderer_->TargetWidth(), c.target);
    EXPECT_EQ(renderer_->TargetHeight(), c.target);
    objects_.clear();
    // Edges at x = 0.0125 and y = 0.3625 of the view at depth 10.
    Square(40.0f, 40.125f, 3.625f - 40.0f, 10.0f, 0.8f);
    lights_.lights.clear();
    lights_.ambient = 1.0f;  // 0.8 grey: 204
    zPicture frame;
    Frame(frame);
    ASSERT_EQ(frame.Width(), kSize);
    ASSERT_EQ(frame.Height(), kSize);
    EXPECT_NEAR(Red(frame, 32, 20), c.corner, 3) << ShowPixel(PixelAt(frame, 32, 20));
    EXPECT_NEAR(Red(frame, 32, 30), c.column, 3) << ShowPixel(PixelAt(frame, 32, 30));
    EXPECT_NEAR(Red(frame, 40, 20), c.row, 3) << ShowPixel(PixelAt(frame, 40, 20));
    EXPECT_NEAR(Red(frame, 40, 30), 204, 3) << ShowPixel(PixelAt(frame, 40, 30));
    EXPECT_EQ(Red(frame, 31, 30), 0);
    EXPECT_EQ(Red(frame, 40, 19), 0);
    // Lit by a point light over the corner.
    lights_.ambient = 0.1f;
    PointLight(2.0f, 1.0f, 6.0f, 9.0f);
    Frame(frame);
    const kvtest::GoldenResult r =
        kvtest::CompareWithGolden(frame, std::string(KV_SOURCE_DIR "/gl3/tests/fixtures/deferred/") + c.golden + ".png",
                                  std::string(KV_BINARY_DIR) + "/" + c.golden);
    EXPECT_TRUE(r.match) << r.message;
  }
}

// A light fades out over the last 50 units before clip distance + range
// from the camera: full at clip distance + range - 50, half at 25 units
// before the end, nothing beyond it. The wall stays 5 units behind the light.
TEST_F(DeferredTest, LightsFadeOutBeforeClipDistancePlusRange) {
  lights_.ambient = 0.0f;
  struct Case {
    float z, fade;
  };
  // Range 30, clip distance 50: the fade runs from 30 to 80.
  const Case cases[] = {{20.0f, 1.0f}, {30.0f, 1.0f}, {42.5f, 0.75f}, {55.0f, 0.5f}, {80.0f, 0.0f}, {90.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "light at " << c.z);
    objects_.clear();
    Square(100.0f, 0.0f, 0.0f, c.z + 5.0f, 0.8f);
    lights_.lights.clear();
    Light* light = PointLight(0.0f, 0.0f, c.z, 30.0f);
    light->state.clip_distance = 1000.0f;
    light->state.specular = {0.0f, 0.0f, 0.0f, 1.0f};
    zPicture unfaded;
    Frame(unfaded);
    light->state.clip_distance = 50.0f;
    zPicture frame;
    Frame(frame);
    ASSERT_GT(Red(unfaded, 32, 32), 150) << ShowPixel(PixelAt(unfaded, 32, 32));  // 0.8 x (1 - 5 / 30)
    EXPECT_NEAR(Red(frame, 32, 32), Red(unfaded, 32, 32) * c.fade, 2.5) << ShowPixel(PixelAt(frame, 32, 32));
  }
}

// A parallel light lights every surface by its direction alone (the light's
// z axis), and a point light of range 0 is unbounded: both cover the screen.
TEST_F(DeferredTest, ParallelLightsAndUnboundedPointLightsLightTheWholeView) {
  ASSERT_NE(renderer_->CoreShader(kCoreShaderLinearLight), nullptr);
  Square(40.0f, 0.0f, 0.0f, 10.0f, 0.8f);
  lights_.ambient = 0.0f;
  struct Case {
    const char* what;
    int type;
    float angle;  // about the y axis, from +z (towards the wall)
    int red;      // 0.8 x cos(angle) x 255, at the centre and the edge alike
  };
  const Case cases[] = {{"parallel, towards the wall", 2, 0.0f, 204},
                        {"parallel, at 60 degrees", 2, 1.0471976f, 102},
                        {"parallel, away from the wall", 2, 3.1415927f, 0},
                        {"point light of range 0", 1, 0.0f, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lights_.lights.clear();
    Light* light = PointLight(0.0f, 0.0f, 5.0f, 0.0f);
    light->state.type = c.type;
    float* w = light->state.world.s;
    w[0] = std::cos(c.angle), w[2] = std::sin(c.angle), w[8] = -std::sin(c.angle), w[10] = std::cos(c.angle);
    zPicture frame;
    Frame(frame);
    if (c.red >= 0) {
      EXPECT_NEAR(Red(frame, 32, 32), c.red, 3) << ShowPixel(PixelAt(frame, 32, 32));
      EXPECT_NEAR(Red(frame, 2, 2), c.red, 3) << ShowPixel(PixelAt(frame, 2, 2));
    } else {
      // Unattenuated: brightest in front of the light, still lit at the corner.
      EXPECT_GT(Red(frame, 32, 32), 180) << ShowPixel(PixelAt(frame, 32, 32));
      EXPECT_GT(Red(frame, 2, 2), 20) << ShowPixel(PixelAt(frame, 2, 2));
    }
  }
}

// A spot light lights its cone; the light volume is a frustum.
TEST_F(DeferredTest, SpotLightsLightTheirConeOnly) {
  Square(40.0f, 0.0f, 0.0f, 10.0f, 0.8f);
  SpotLight(0.0f, 0.0f, 2.0f, 20.0f, 0.2f, 0.05f);
  zPicture frame;
  Frame(frame);
  EXPECT_GT(Red(frame, 32, 32), 100) << ShowPixel(PixelAt(frame, 32, 32));
  EXPECT_NEAR(Red(frame, 12, 32), 20, 6) << ShowPixel(PixelAt(frame, 12, 32));
}

// With DisableShader the same queue draws the fixed-function frame (lit by
// the OpenGL lights), never a black one; clearing the bit again brings the
// deferred frame back.
TEST_F(DeferredTest, DisableShaderSwitchesToTheFixedFunctionFrame) {
  Square(40.0f, 0.0f, 0.0f, 10.0f, 0.8f);
  PointLight(0.0f, 0.0f, 7.0f, 6.0f);
  zPicture deferred;
  Frame(deferred);
  renderer_->SetSystemFlag(kSystemDisableShader, true);
  zPicture fixed;
  Frame(fixed);
  EXPECT_GT(Red(fixed, 32, 32), 10) << ShowPixel(PixelAt(fixed, 32, 32));
  EXPECT_NE(PixelAt(fixed, 32, 32), PixelAt(deferred, 32, 32));
  renderer_->SetSystemFlag(kSystemDisableShader, false);
  zPicture again;
  Frame(again);
  EXPECT_EQ(PixelAt(again, 4, 32), PixelAt(deferred, 4, 32));
}

// A spot light at (3, 0, 1) aimed at the wall's centre, with a square at
// (1.5, 0, 5.5) between them whose shadow falls on the centre pixel.
Light* AimedSpot(Light* l) {
  // z axis towards (0, 0, 10), x axis = up x z, y = z x x.
  float zx = -3.0f, zy = 0.0f, zz = 9.0f;
  const float len = std::sqrt(zx * zx + zy * zy + zz * zz);
  zx /= len, zy /= len, zz /= len;
  float xx = zz, xy = 0.0f, xz = -zx;
  const float xl = std::sqrt(xx * xx + xz * xz);
  xx /= xl, xz /= xl;
  const float yx = zy * xz - zz * xy, yy = zz * xx - zx * xz, yz = zx * xy - zy * xx;
  float* w = l->state.world.s;
  w[0] = xx, w[4] = xy, w[8] = xz;
  w[1] = yx, w[5] = yy, w[9] = yz;
  w[2] = zx, w[6] = zy, w[10] = zz;
  l->state.shadow_mode = 2;
  l->state.shadow_bias = 0.002f;
  return l;
}

// With ShadowMapping a shadow-mapped spot light darkens the wall behind an
// occluder; without it (or with shadow mode 0) the same pixel is lit.
TEST_F(DeferredTest, SpotLightsCastShadowsWithShadowMapping) {
  Square(40.0f, 0.0f, 0.0f, 10.0f, 0.8f);
  Square(0.5f, 1.5f, 0.0f, 5.5f, 0.8f);
  AimedSpot(SpotLight(3.0f, 0.0f, 1.0f, 30.0f, 0.5f, 0.1f));
  renderer_->SetControlFlag(kRenderShadowMapping, true);
  const int32_t drawn = renderer_->ShadowMapsDrawn();
  zPicture shadowed;
  Frame(shadowed);
  EXPECT_EQ(renderer_->ShadowMapsDrawn(), drawn + 1);
  renderer_->SetControlFlag(kRenderShadowMapping, false);
  zPicture unshadowed;
  Frame(unshadowed);
  EXPECT_EQ(renderer_->ShadowMapsDrawn(), drawn + 1);
  // The centre is in the shadow; (32, 22) is the lit wall beside it.
  EXPECT_GT(Red(unshadowed, 32, 32), 80) << ShowPixel(PixelAt(unshadowed, 32, 32));
  EXPECT_LT(Red(shadowed, 32, 32), Red(unshadowed, 32, 32) / 2) << ShowPixel(PixelAt(shadowed, 32, 32));
  EXPECT_GT(Red(shadowed, 32, 22), 80) << ShowPixel(PixelAt(shadowed, 32, 22));
  EXPECT_GT(Red(shadowed, 32, 22), Red(unshadowed, 32, 22) * 9 / 10);
}

// Fog blends its colour over the lit frame by view depth: nothing before
// its near distance, all of it beyond its far distance.
TEST_F(DeferredTest, FogBlendsItsColourByViewDepth) {
  Square(40.0f, 0.0f, 0.0f, 10.0f, 0.8f);
  lights_.ambient = 1.0f;  // the wall shows 0.8 grey: 204
  struct Case {
    float near, far;
    int red;
  };
  for (const Case c : {Case{20.0f, 30.0f, 204}, Case{0.01f, 5.0f, 0}, Case{5.0f, 15.0f, 102}}) {
    SCOPED_TRACE(c.near);
    renderer_->SetFog(true, zRenderColor{0.0f, 0.0f, 1.0f, 1.0f}, c.near, c.far);
    zPicture frame;
    Frame(frame);
    // The wall's centre lies at depth 10.
    EXPECT_NEAR(Red(frame, 32, 32), c.red, 4) << ShowPixel(PixelAt(frame, 32, 32));
    EXPECT_NEAR(PixelAt(frame, 32, 32)[2], c.red + (255 - c.red * 255 / 204), 5) << ShowPixel(PixelAt(frame, 32, 32));
  }
  renderer_->SetFog(false, zRenderColor{}, 0.0f, 1.0f);
}

// Fog over a lit scene at two depths: the near square (depth 5.5, before the
// fog's near distance) keeps its colour, the wall behind it (depth 10) takes
// 40 % of the fog's.
TEST_F(DeferredTest, FogOverALitSceneMatchesItsGoldenImage) {
  Square(40.0f, 0.0f, 0.0f, 10.0f, 0.8f);
  Square(0.5f, 1.5f, 0.0f, 5.5f, 0.5f);
  PointLight(2.0f, -1.0f, 5.0f, 9.0f);
  renderer_->SetFog(true, zRenderColor{0.3f, 0.35f, 0.5f, 1.0f}, 6.0f, 16.0f);
  zPicture frame;
  Frame(frame);
  renderer_->SetFog(false, zRenderColor{}, 0.0f, 1.0f);
  const kvtest::GoldenResult r = kvtest::CompareWithGolden(
      frame, KV_SOURCE_DIR "/gl3/tests/fixtures/deferred/deferred_fog.png", KV_BINARY_DIR "/deferred_fog");
  EXPECT_TRUE(r.match) << r.message;
}

TEST_F(DeferredTest, OnePointLightAndOneSpotLightMatchTheirGoldenImages) {
  Square(40.0f, 0.0f, 0.0f, 10.0f, 0.8f);
  Square(0.5f, 1.5f, 0.0f, 5.5f, 0.5f);
  struct Case {
    const char* name;
    bool spot;
  };
  for (const Case c : {Case{"deferred_point_light", false}, Case{"deferred_spot_light_shadow", true}}) {
    SCOPED_TRACE(c.name);
    lights_.lights.clear();
    renderer_->SetControlFlag(kRenderShadowMapping, c.spot);
    if (c.spot)
      AimedSpot(SpotLight(3.0f, 0.0f, 1.0f, 30.0f, 0.5f, 0.1f));
    else
      PointLight(2.0f, -1.0f, 5.0f, 9.0f);
    zPicture frame;
  Frame(frame);
    const kvtest::GoldenResult r =
        kvtest::CompareWithGolden(frame, std::string(KV_SOURCE_DIR "/gl3/tests/fixtures/deferred/") + c.name + ".png",
                                  std::string(KV_BINARY_DIR) + "/" + c.name);
    EXPECT_TRUE(r.match) << r.message;
  }
}

}  // namespace
