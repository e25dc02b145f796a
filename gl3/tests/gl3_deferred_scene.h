/*
 * Fixture for deferred renderer tests: SetUp opens a 64 x 64 renderer with shaders on and hooks a
 * fixed camera and a property callback into it. Square and AddLight then build grey squares and
 * lights the fixture owns; Frame clears, queues every square, renders and grabs the picture that
 * Red or ExpectGolden check. AnswerSceneRequest reads lights_ through the request context, so
 * TearDown unhooks camera and source and frees the geometries before GL3Test::TearDown.
 */
#pragma once
// A small scene for the deferred renderer tests: a camera at the origin
// looking along +z (90 degrees, near 0.5, far 100), lights answered through
// the property source, and flat grey squares placed by world matrices.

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

namespace gl3test {

struct SceneCamera : zRenderCamera {
  zMatrix4 ViewMatrix() const override { return zMatrix4(); }
  zMatrix4 ProjectionMatrix(float) const override {
    zMatrix4 p;
    const float n = 0.5f, f = 100.0f;
    // w takes z (s[14]), so after the divide z 0.5 maps to depth 0 and z 100 to 1; x and y are not
    // scaled, giving 90 degrees each way.
    p.s[0] = 1.0f, p.s[5] = 1.0f, p.s[10] = f / (f - n), p.s[11] = -f * n / (f - n), p.s[14] = 1.0f, p.s[15] = 0.0f;
    return p;
  }
  zVector ViewportFractions() const override { return zVector{0, 0, 1, 1}; }
  zVector ViewerPosition() const override { return zVector{0, 0, 0, 1}; }
  // Each plane is (0, 0, 0, 1) whatever the arguments, so a x + b y + c z + d gives 1 for every
  // point.
  void FrustumPlanes(float, float planes[6][4]) const override {
    for (int i = 0; i < 6; ++i)
      for (int k = 0; k < 4; ++k) planes[i][k] = k == 3 ? 1.0f : 0.0f;
  }
};

struct SceneLight : zRenderLight {
  zRenderLightState state;
  zRenderLightState RenderState() override { return state; }
};

struct SceneLights {
  std::vector<SceneLight*> lights;
  float ambient = 0.1f;
};

// Ambient fills all three channels; view lights lists lights in the order added, up to
// kRenderRequestMaxLights, and clears the cursor. Any other request is marked answered with
// nothing filled, and true is always returned.
inline bool AnswerSceneRequest(int32_t request, void* record) {
  auto* r = static_cast<zRenderPropertyRequest*>(record);
  auto* lights = static_cast<SceneLights*>(r->context);
  if (request == kRenderRequestAmbient) {
    r->ambient[0] = r->ambient[1] = r->ambient[2] = lights->ambient;
  } else if (request == kRenderRequestViewLights) {
    r->result_count = 0;
    for (SceneLight* l : lights->lights)
      if (r->result_count < static_cast<uint32_t>(kRenderRequestMaxLights)) r->results[r->result_count++] = l;
    r->cursor = nullptr;
  }
  r->answered = 1;
  return true;
}

struct SceneObject : zRenderObject {
  zGeometry* geometry = nullptr;
  zMatrix4 world;
  zGeometry* RenderGeometry() const override { return geometry; }
  const zMatrix4& RenderWorldMatrix() override { return world; }
  float RenderAlpha() const override { return 1.0f; }
  bool RenderInvisible() const override { return false; }
};

// A world matrix at (x, y, z); facing up turns the square's front (-z)
// to +y.
inline zMatrix4 Place(float x, float y, float z, bool facing_up = false) {
  zMatrix4 m;
  // Row y becomes (0, 0, -1) and row z (0, 1, 0): the front normal (0, 0, -1) maps to (0, 1, 0),
  // and translation sits in the last column.
  if (facing_up) m.s[5] = 0.0f, m.s[6] = -1.0f, m.s[9] = 1.0f, m.s[10] = 0.0f;
  m.s[3] = x, m.s[7] = y, m.s[11] = z;
  return m;
}

class DeferredSceneTest : public GL3Test {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    GL3Test::SetUp();
    const std::string library = Library();
    // Options are read by the next OpenVideo, so the library is set before Open.
    if (!library.empty()) zGL3RendererOptions().shader_library = library.c_str();
    ASSERT_NO_FATAL_FAILURE(Open(kSize, kSize));
    ASSERT_TRUE(renderer_->ShaderPath());
    renderer_->SetSystemFlag(kSystemDisableShader, false);
    renderer_->SetViewCamera(&camera_);
    renderer_->SetPropertySource(&AnswerSceneRequest, &lights_);
  }
  void TearDown() override {
    // Unhooked first so the renderer holds no pointer to the callback context or camera once the
    // fixture's members go.
    renderer_->SetPropertySource(nullptr, nullptr);
    renderer_->SetViewCamera(nullptr);
    geometries_.clear();
    GL3Test::TearDown();
  }

  // The shader library to open with; empty: the default one.
  virtual std::string Library() { return std::string(); }

  // A square of half size h in its plane z = 0, its front facing -z.
  SceneObject* Square(float h, const zMatrix4& world, float grey) {
    auto g = std::make_unique<zGeometry>(&engine_);
    g->name = "square";
    g->vertices = {{-h, -h, 0, 1}, {h, -h, 0, 1}, {h, h, 0, 1}, {-h, h, 0, 1}};
    g->polygons = {zPolygon{3, 0}, zPolygon{3, 0}};
    // The bindings 0-2-1 and 0-3-2 make two triangles that run clockwise seen from +z; the six
    // normals, one per binding, all point to -z.
    g->bindings = {0, 2, 1, 0, 3, 2};
    g->vertex_normals.assign(6, zVector{0, 0, -1, 1});
    g->AllocateMaterials(1, true);
    zMaterial& m = *g->materials[0];
    m.render_flags = kMaterialRenderSmooth;
    m.diffuse = {grey, grey, grey, 1.0f};
    m.RebuildChannelTable();
    EXPECT_TRUE(m.BuildShaderTreeFromFixedFunction());
    EXPECT_TRUE(g->Setup());
    auto o = std::make_unique<SceneObject>();
    o->geometry = g.get();
    o->world = world;
    geometries_.push_back(std::move(g));
    objects_.push_back(std::move(o));
    return objects_.back().get();
  }

  SceneLight* AddLight(int32_t type, const zMatrix4& world, float range) {
    auto l = std::make_unique<SceneLight>();
    l->state.type = type;
    l->state.range = range;
    l->state.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    l->state.world = world;
    owned_lights_.push_back(std::move(l));
    // The fixture owns the light; lights_ only lists it for AnswerSceneRequest.
    lights_.lights.push_back(owned_lights_.back().get());
    return owned_lights_.back().get();
  }

  // Clears, queues the objects, renders the queue and grabs the frame.
  void Frame(zPicture& grab) {
    renderer_->SetViewport(0, 0, kSize, kSize);
    renderer_->ClearFrame(0.0f, 0.0f, 0.0f, 1.0f, false);
    renderer_->ApplyView();
    // The item count is reset each frame, so only the fixture's objects, in creation order, are
    // queued.
    renderer_->SetItemCount(0);
    for (auto& o : objects_) EXPECT_TRUE(renderer_->PushObject(o.get()));
    renderer_->RenderQueue();
    EXPECT_TRUE(renderer_->GrabDisplayToPicture(&grab));
  }

  // First channel of the pixel at (x, y).
  static int Red(const zPicture& p, int x, int y) { return kvtest::PixelAt(p, x, y)[0]; }

  // Compares with gl3/tests/fixtures/deferred/<name>.png; a mismatch
  // writes the frame and a difference picture into the build directory.
  static void ExpectGolden(const zPicture& frame, const char* name) {
    const kvtest::GoldenResult r =
        kvtest::CompareWithGolden(frame, std::string(KV_SOURCE_DIR "/gl3/tests/fixtures/deferred/") + name + ".png",
                                  std::string(KV_BINARY_DIR) + "/" + name);
    EXPECT_TRUE(r.match) << r.message;
  }

  SceneCamera camera_;
  SceneLights lights_;
  std::vector<std::unique_ptr<zGeometry>> geometries_;
  std::vector<std::unique_ptr<SceneObject>> objects_;
  std::vector<std::unique_ptr<SceneLight>> owned_lights_;
};

}  // namespace gl3test
