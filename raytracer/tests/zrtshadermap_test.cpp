// Shader maps evaluated at a ray hit: each block kind against the value the
// renderer's generated code gives, the bounds of the walk, and the outputs
// the shading reads.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "core/korvane.h"
#include "core/zresources.h"
#include "core/zshadermap.h"
#include "picture/zpicture_ops.h"
#include "raytracer/tests/rt_fixture.h"
#include "raytracer/zrtshadermap.h"

namespace rttest {
namespace {

// A 2 x 2 wall in z = 0 whose per-binding streams are linear in the
// position (so that any triangle blends them exactly): normal (x, y, -1),
// UV ((x + 1) / 2, (y + 1) / 2), colour (u, v, 0.5). The hit lies at
// (0.5, 0.25): UV (0.75, 0.625).
class MapTest : public TracerTest {
 public:
  // Runs the tracer fixture first and registers the wall. It then snapshots the scene and casts
  // one ray, so hit carries a real object, polygon, fan and weights for the map blocks to blend.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TracerTest::SetUp());
    auto wall = Wall(&engine, 2.0f, 0.2f, 0.4f, 0.6f);
    geometry = wall.get();
    // One entry per binding, pushed in binding order, so each stream lines up with the bindings.
    // Corner (1, -1), for example, gets normal (1, -1, -1), UV (1, 0) and colour (1, 0, 0.5).
    for (uint32_t b : geometry->bindings) {
      const zVector& p = geometry->vertices[b];
      geometry->vertex_normals.push_back(zVector{p.x, p.y, -1.0f, 1.0f});
      const float u = (p.x + 1.0f) * 0.5f, v = (p.y + 1.0f) * 0.5f;
      geometry->uvs[0].push_back(zVector2{u, v});
      geometry->colors.push_back(zVector{u, v, 0.5f, 0.0f});
    }
    // The material whose inputs the parameter cases read; the diffuse they expect, (0.2, 0.4, 0.6,
    // 1), is the colour given to Wall.
    material = geometry->materials[0];
    material->specular = {0.1f, 0.2f, 0.3f, 1.0f};
    material->self_illum = {0.5f, 0.0f, 0.0f, 1.0f};
    material->ambient = {0.0f, 0.3f, 0.0f, 1.0f};
    material->glossiness = 0.25f;
    material->opacity = 0.75f;
    // Cleared here; MapColoursAreNotModulatedAgain sets the flags it compares.
    material->render_flags = 0;
    // Placed at the origin, so object space is world space and the vertex-stream case sees the
    // world hit (0.5, 0.25, 0).
    Add(std::move(wall), zVector{0, 0, 0, 1});
    // Texels: (0, 0) red, (1, 0) green, (0, 1) blue, (1, 1) white, alpha 0.2.
    texture = std::make_unique<zTexture>(&engine);
    ASSERT_TRUE(texture->picture.Allocate(2, 2));
    SetPicturePixel(&texture->picture, 0, 0, {1, 0, 0, 1}, nullptr);
    SetPicturePixel(&texture->picture, 1, 0, {0, 1, 0, 1}, nullptr);
    SetPicturePixel(&texture->picture, 0, 1, {0, 0, 1, 1}, nullptr);
    SetPicturePixel(&texture->picture, 1, 1, {1, 1, 1, 0.2f}, nullptr);
    // SetScene must follow Add: the snapshot holds only the objects the scene has at this call.
    ASSERT_TRUE(tracer->SetScene(scene));
    // The ray runs along +z from z = -5 and meets the wall at t = 5.
    const zVector origin{0.5f, 0.25f, -5.0f, 1.0f}, direction{0.0f, 0.0f, 1.0f, 0.0f};
    ASSERT_TRUE(tracer->Cast(origin, direction, 1e30f, false, false, hit));
    hit.origin = origin;
    hit.direction = direction;
    // Cast fills neither position nor material, so both are set here as the shading would set
    // them.
    hit.position = zVector{0.5f, 0.25f, 0.0f, 1.0f};
    hit.material = material;
    // Identity view: camera space is world space, so the view-vector case expects plain z and the
    // normal matrix is the identity.
    context.view = zMatrix4();
    context.clock = 2.5f;
  }
  // The map is released only through the material; map is just cleared so no later use can reach
  // it.
  void TearDown() override {
    map = nullptr;
    material->SetShaderMap(nullptr);
    TracerTest::TearDown();
  }

  zShaderBlock* New(int32_t kind) { return map->NewBlock(kind); }
  // The type sets how many components the walk reports: the float cases give 1, Vec3 ones 3 and
  // the default Vec4 4.
  zShaderBlock* Const(float x, float y, float z, float w, int32_t type = kShaderTypeVec4) {
    zShaderBlock* b = New(kShaderBlockConstant);
    b->constant_type = type;
    b->value[0] = x, b->value[1] = y, b->value[2] = z, b->value[3] = w;
    return b;
  }
  zShaderBlock* Float(float x) { return Const(x, 0, 0, 0, kShaderTypeFloat); }
  // Inputs attach in order 0, 1, 2; a failed SetInput is reported with the block's display name,
  // but the block is still returned.
  zShaderBlock* Op(int32_t kind, zShaderBlock* a, zShaderBlock* b = nullptr, zShaderBlock* c = nullptr) {
    zShaderBlock* op = New(kind);
    EXPECT_TRUE(op->SetInput(0, a)) << op->DisplayName();
    if (b) {
      EXPECT_TRUE(op->SetInput(1, b)) << op->DisplayName();
    }
    if (c) {
      EXPECT_TRUE(op->SetInput(2, c)) << op->DisplayName();
    }
    return op;
  }
  // Texture block on input 0, UV on input 1; wrap sets both axes. The cases show wrap folding the
  // UV into [0, 1) and no wrap clamping it to the edge texel.
  zShaderBlock* Sampler(zShaderBlock* uv, bool wrap) {
    zShaderBlock* t = New(kShaderBlockTexture);
    t->texture = texture.get();
    zShaderBlock* s = New(kShaderBlockSampler2D);
    s->wrap_u = s->wrap_v = wrap;
    EXPECT_TRUE(s->SetInput(0, t));
    EXPECT_TRUE(s->SetInput(1, uv));
    return s;
  }
  zShaderBlock* Uv() { return New(kShaderBlockGeometryUV); }
  zShaderBlock* Param(int32_t index) {
    zShaderBlock* b = New(kShaderBlockMaterialParameter);
    b->param_index = index;
    return b;
  }
  // Mask entries are 1-based components of the input (1 = x, 4 = w) and a 0 entry is skipped, so
  // mask (4, 0, 2, 0) packs w and y into a two-component result.
  zShaderBlock* Swizzle(zShaderBlock* in, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    zShaderBlock* s = New(kShaderBlockSwizzle);
    s->mask[0] = a, s->mask[1] = b, s->mask[2] = c, s->mask[3] = d;
    EXPECT_TRUE(s->SetInput(0, in));
    return s;
  }
  // A fresh map owned by the material.
  void NewMap() {
    map = new zShaderMap();
    material->SetShaderMap(map);
  }

  zGeometry* geometry = nullptr;
  zMaterial* material = nullptr;
  zShaderMap* map = nullptr;
  std::unique_ptr<zTexture> texture;
  zRtHit hit;
  zRtMapContext context;
};

// One row of the table: build makes the root block in a fresh map; components is the count the
// walk must report, and only that many entries of expected are compared.
struct Case {
  const char* name;
  std::function<zShaderBlock*(MapTest&)> build;
  float expected[4];
  int32_t components;
};

TEST_F(MapTest, BlockKindsGiveTheirValuesAtTheHit) {
  // The hit's UV (0.75, 0.625) on a 2 x 2 picture falls in column 1, row 1, the white texel.
  // Wrapping (1.25, -0.25) gives (0.25, 0.75), the blue texel; clamping (7, -3) gives (1, 0), the
  // green one. Mix with K = 0.25 gives 1 x 0.25 + 5 x 0.75 = 4. Unpack maps c to 2c - 1 and pack
  // maps v to (v + 1) / 2 on x, y and z, keeping w.
  const Case cases[] = {
      {"vertex stream: object-space hit", [](MapTest& t) { return t.New(kShaderBlockVertexStream); },
       {0.5f, 0.25f, 0.0f, 1.0f}, 4},
      {"normal: blended, not normalised", [](MapTest& t) { return t.New(kShaderBlockGeometryNormal); },
       {0.5f, 0.25f, -1.0f, 1.0f}, 3},
      {"uv set 0", [](MapTest& t) { return t.Uv(); }, {0.75f, 0.625f, 0.0f, 0.0f}, 2},
      {"uv set without data", [](MapTest& t) { zShaderBlock* b = t.Uv(); b->uv_set = 2; return b; },
       {0.0f, 0.0f, 0.0f, 0.0f}, 2},
      {"vertex colour", [](MapTest& t) { return t.New(kShaderBlockGeometryRGB); }, {0.75f, 0.625f, 0.5f, 1.0f}, 3},
      {"sampler at the uv", [](MapTest& t) { return t.Sampler(t.Uv(), true); }, {1.0f, 1.0f, 1.0f, 0.2f}, 4},
      {"sampler wraps", [](MapTest& t) { return t.Sampler(t.Swizzle(t.Const(1.25f, -0.25f, 0, 0), 1, 2, 0, 0), true); },
       {0.0f, 0.0f, 1.0f, 1.0f}, 4},
      {"sampler clamps without wrap",
       [](MapTest& t) { return t.Sampler(t.Swizzle(t.Const(7.0f, -3.0f, 0, 0), 1, 2, 0, 0), false); },
       {0.0f, 1.0f, 0.0f, 1.0f}, 4},
      {"sampler clamps a non-finite uv",
       [](MapTest& t) { return t.Sampler(t.Swizzle(t.Const(NAN, INFINITY, 0, 0), 1, 2, 0, 0), false); },
       {1.0f, 0.0f, 0.0f, 1.0f}, 4},
      {"sampler of a texture block without picture",
       [](MapTest& t) {
         // Sampler builds a full texture-and-UV pair; clearing the texture pointer of Input(0)
         // afterwards leaves the missing picture as the only difference, and the result is opaque
         // black.
         zShaderBlock* s = t.Sampler(t.Uv(), true);
         s->Input(0)->texture = nullptr;
         return s;
       },
       {0.0f, 0.0f, 0.0f, 1.0f}, 4},
      {"float constant", [](MapTest& t) { return t.Float(3.0f); }, {3.0f, 0.0f, 0.0f, 0.0f}, 1},
      {"colour", [](MapTest& t) { zShaderBlock* c = t.New(kShaderBlockColor); c->value[1] = 0.5f; return c; },
       {1.0f, 0.5f, 1.0f, 1.0f}, 4},
      {"parameter diffuse", [](MapTest& t) { return t.Param(kShaderParamDiffuse); }, {0.2f, 0.4f, 0.6f, 1.0f}, 4},
      {"parameter specular", [](MapTest& t) { return t.Param(kShaderParamSpecular); }, {0.1f, 0.2f, 0.3f, 1.0f}, 4},
      {"parameter self-illumination", [](MapTest& t) { return t.Param(kShaderParamSelfIllum); },
       {0.5f, 0.0f, 0.0f, 1.0f}, 4},
      {"parameter ambient", [](MapTest& t) { return t.Param(kShaderParamAmbient); }, {0.0f, 0.3f, 0.0f, 1.0f}, 4},
      {"parameter glossiness", [](MapTest& t) { return t.Param(kShaderParamGlossiness); }, {0.25f, 0, 0, 1}, 1},
      {"parameter opacity", [](MapTest& t) { return t.Param(kShaderParamOpacity); }, {0.75f, 0, 0, 1}, 1},
      {"screen uv falls back to zero", [](MapTest& t) { return t.New(kShaderBlockScreenUV); }, {0, 0, 0, 0}, 2},
      {"view vector: camera z", [](MapTest& t) { return t.New(kShaderBlockViewVector); }, {0, 0, 1, 1}, 3},
      {"mix: A K + B (1 - K)",
       [](MapTest& t) { return t.Op(kShaderBlockMix, t.Const(1, 2, 3, 4), t.Const(5, 6, 7, 8), t.Float(0.25f)); },
       {4.0f, 5.0f, 6.0f, 7.0f}, 4},
      {"add", [](MapTest& t) { return t.Op(kShaderBlockAdd, t.Const(1, 2, 3, 4), t.Const(5, 6, 7, 8)); },
       {6, 8, 10, 12}, 4},
      {"subtract", [](MapTest& t) { return t.Op(kShaderBlockSubtract, t.Const(1, 2, 3, 4), t.Const(5, 6, 7, 8)); },
       {-4, -4, -4, -4}, 4},
      {"multiply", [](MapTest& t) { return t.Op(kShaderBlockMultiply, t.Const(1, 2, 3, 4), t.Const(5, 6, 7, 8)); },
       {5, 12, 21, 32}, 4},
      {"divide", [](MapTest& t) { return t.Op(kShaderBlockDivide, t.Const(1, 2, 3, 4), t.Const(4, 4, 4, 8)); },
       {0.25f, 0.5f, 0.75f, 0.5f}, 4},
      {"dot over four components",
       [](MapTest& t) { return t.Op(kShaderBlockDot, t.Const(1, 2, 3, 4), t.Const(1, 1, 1, 1)); }, {10, 0, 0, 1}, 1},
      {"cross",
       [](MapTest& t) { return t.Op(kShaderBlockCross, t.Const(1, 0, 0, 0, kShaderTypeVec3), t.Const(0, 1, 0, 0, kShaderTypeVec3)); },
       {0, 0, 1, 1}, 3},
      {"clamp",
       [](MapTest& t) { return t.Op(kShaderBlockClamp, t.Const(-1, 0.5f, 2, 9), t.Const(0, 0, 0, 0), t.Const(1, 1, 1, 1)); },
       {0, 0.5f, 1, 1}, 4},
      {"normalize", [](MapTest& t) { return t.Op(kShaderBlockNormalize, t.Const(3, 0, 4, 0, kShaderTypeVec3)); },
       {0.6f, 0, 0.8f, 0}, 3},
      {"normalize of zero stays zero", [](MapTest& t) { return t.Op(kShaderBlockNormalize, t.Const(0, 0, 0, 0, kShaderTypeVec3)); },
       {0, 0, 0, 0}, 3},
      {"swizzle picks and packs", [](MapTest& t) { return t.Swizzle(t.Const(1, 2, 3, 4), 4, 0, 2, 0); }, {4, 2, 0, 1}, 2},
      {"swizzle repeats a float", [](MapTest& t) { return t.Swizzle(t.Float(7), 1, 1, 1, 0); }, {7, 7, 7, 1}, 3},
      {"build",
       [](MapTest& t) {
         // Each mask slot reads the input of the same index. Slot 0 takes component kBuildX + 2 of
         // (1, 2, 3, 4), the z, which is 3. Slot 1 is the constant one, slot 2 takes the x of
         // input 2, the float 9, and slot 3 is zero.
         zShaderBlock* b = t.New(kShaderBlockBuild);
         b->mask[0] = kBuildX + 2, b->mask[1] = kBuildOne, b->mask[2] = kBuildX, b->mask[3] = kBuildZero;
         b->SetInput(0, t.Const(1, 2, 3, 4));
         b->SetInput(2, t.Float(9));
         return b;
       },
       {3, 1, 9, 0}, 4},
      {"sinus", [](MapTest& t) { return t.Op(kShaderBlockSinus, t.Float(1.5707963f)); }, {1, 0, 0, 1}, 1},
      {"cosinus", [](MapTest& t) { return t.Op(kShaderBlockCosinus, t.Float(0.0f)); }, {1, 0, 0, 1}, 1},
      {"pow", [](MapTest& t) { return t.Op(kShaderBlockPow, t.Float(2.0f), t.Float(10.0f)); }, {1024, 0, 0, 1}, 1},
      {"unpack colour", [](MapTest& t) { return t.Op(kShaderBlockUnpackColor, t.Const(1, 0.5f, 0, 0.25f)); },
       {1, 0, -1, 0.25f}, 4},
      {"pack vector", [](MapTest& t) { return t.Op(kShaderBlockPackVector, t.Const(1, 0, -1, 0.25f)); },
       {1, 0.5f, 0, 0.25f}, 4},
      {"clock of the trace", [](MapTest& t) { return t.New(kShaderBlockClock); }, {2.5f, 0, 0, 1}, 1},
      {"tangent frame times vector",
       [](MapTest& t) {
         // The frame's third column is the normalised normal. (0.5, 0.25, -1) has length
         // sqrt(1.3125) = 1.1456439, so multiplying by (0, 0, 2) gives twice that unit vector.
         return t.Op(kShaderBlockMultiply, t.New(kShaderBlockGeometryTangentFrame), t.Const(0, 0, 2, 0, kShaderTypeVec3));
       },
       // Without tangents the frame is x, y and the normalised normal.
       {2 * 0.5f / 1.1456439f, 2 * 0.25f / 1.1456439f, -2 / 1.1456439f, 1}, 3},
      {"skinning matrix is the identity",
       [](MapTest& t) { return t.Op(kShaderBlockMultiply, t.New(kShaderBlockGeometrySkinning), t.Const(1, 2, 3, 0)); },
       {1, 2, 3, 1}, 4},
      {"normal matrix with the identity view",
       [](MapTest& t) {
         // With the identity view the normal matrix is the identity, so the vector comes back
         // unchanged.
         return t.Op(kShaderBlockMultiply, t.New(kShaderBlockNormalMatrix), t.Const(1, 2, 3, 0, kShaderTypeVec3));
       },
       {1, 2, 3, 1}, 3},
  };
  // Each case builds in a fresh map, so blocks of earlier cases never share a map with the root
  // under test; values must agree within 2e-3, up to the reported component count.
  for (const Case& c : cases) {
    NewMap();
    zShaderBlock* root = c.build(*this);
    ASSERT_NE(root, nullptr) << c.name;
    zRtMapValue value;
    ASSERT_TRUE(zRtEvaluateBlock(root, hit, context, value)) << c.name;
    ASSERT_EQ(value.kind, zRtMapValue::kVector) << c.name;
    EXPECT_EQ(value.components, c.components) << c.name;
    for (int i = 0; i < c.components; ++i) EXPECT_NEAR(value.v[i], c.expected[i], 2e-3f) << c.name << " [" << i << "]";
  }
}

// A block with an unset input has no value (the output then falls back to
// the material's fixed-function input), like a program the renderer cannot
// compile; only Build ends its vector at an unset input.
TEST_F(MapTest, UnsetInputsFailTheWalk) {
  NewMap();
  zRtMapValue value;
  zShaderBlock* sampler = New(kShaderBlockSampler2D);  // front-projected stages build one without UV
  zShaderBlock* texture = New(kShaderBlockTexture);
  texture->texture = this->texture.get();
  ASSERT_TRUE(sampler->SetInput(0, texture));
  // Without input 1 the sampler has no coordinate to read, so the walk fails.
  EXPECT_FALSE(zRtEvaluateBlock(sampler, hit, context, value));
  zShaderBlock* add = Op(kShaderBlockAdd, Float(1.0f), Float(2.0f));
  zShaderBlock* root = Op(kShaderBlockSinus, add);
  ASSERT_TRUE(zRtEvaluateBlock(root, hit, context, value));
  // The failure climbs the graph: sinus itself is complete, but its input add has lost input 0.
  ASSERT_TRUE(add->SetInput(0, nullptr));  // unset deeper down
  EXPECT_FALSE(zRtEvaluateBlock(root, hit, context, value));
  ASSERT_TRUE(map->SetSlot(kShaderSlotDiffuse, sampler));
  zRtColor color;
  // A slot whose block fails gives no output at all, not a partial colour.
  EXPECT_FALSE(zRtShaderMapOutput(material, kShaderSlotDiffuse, hit, context, color));
  zShaderBlock* build = New(kShaderBlockBuild);  // x, y, z, w with only x set: a float
  ASSERT_TRUE(build->SetInput(0, Float(5.0f)));
  ASSERT_TRUE(zRtEvaluateBlock(build, hit, context, value));
  // Build stops at its first unset input, so only x survives: one component, 5.
  EXPECT_EQ(value.components, 1);
  EXPECT_FLOAT_EQ(value.v[0], 5.0f);
}

// A colour the map gives is final: the vertex colours that modulate the
// fixed-function diffuse colour are not applied over it again.
TEST_F(MapTest, MapColoursAreNotModulatedAgain) {
  scene->ambient_color = {1.0f, 1.0f, 1.0f, 1.0f};
  material->opacity = 1.0f;
  NewMap();
  ASSERT_TRUE(map->SetSlot(kShaderSlotDiffuse, New(kShaderBlockColor)));  // white
  struct Row {
    uint32_t flags;
    int green;  // at the wall's centre: vertex colour (0.5, 0.5, 0.5)
  };
  // 255 is the map's white unscaled; 51 equals 0.4 x 0.5 x 255, the wall's diffuse green times the
  // centre's vertex colour.
  for (const Row& row : {Row{kMaterialRenderVertexColor, 255},
                         Row{kMaterialRenderVertexColor | kMaterialRenderFixedFunction, 51}}) {
    material->render_flags = row.flags;
    zPicture picture;
    ASSERT_TRUE(Render(picture, 16, 16));
    // Channel 1 of the pixel is the green compared; a tolerance of 2 levels covers rounding.
    EXPECT_NEAR(Px(picture, 8, 8)[1], row.green, 2) << row.flags;
  }
}

// Graphs deeper than the bound, or wider than the visit budget (a block fed
// twice at every level doubles the walk), fail instead of running on; the
// shading falls back to the fixed-function inputs then.
TEST_F(MapTest, WalksAreBoundedInDepthAndVisits) {
  NewMap();
  zShaderBlock* chain = Float(1.0f);
  // kRtMapMaxDepth + 1 nested adds put the first float one level past the bound.
  for (int i = 0; i < kRtMapMaxDepth + 1; ++i) chain = Op(kShaderBlockAdd, chain, Float(1.0f));
  zRtMapValue value;
  EXPECT_FALSE(zRtEvaluateBlock(chain, hit, context, value));

  NewMap();
  zShaderBlock* twice = Float(1.0f);
  // Each add takes the previous block on both inputs, so 21 blocks exist, but after 20 rounds the
  // walk would reach the first float 2^20 times.
  for (int i = 0; i < 20; ++i) twice = Op(kShaderBlockAdd, twice, twice);
  EXPECT_FALSE(zRtEvaluateBlock(twice, hit, context, value));
  ASSERT_TRUE(map->SetSlot(kShaderSlotDiffuse, twice));
  zRtColor color;
  // The same failure reaches the slot output, which then yields nothing.
  EXPECT_FALSE(zRtShaderMapOutput(material, kShaderSlotDiffuse, hit, context, color));

  // Just inside both bounds.
  NewMap();
  zShaderBlock* ok = Float(1.0f);
  // Ten doublings: the value is 2^10 = 1024, reached through about 2^11 block visits at depth 11.
  for (int i = 0; i < 10; ++i) ok = Op(kShaderBlockAdd, ok, ok);
  ASSERT_TRUE(zRtEvaluateBlock(ok, hit, context, value));
  EXPECT_FLOAT_EQ(value.v[0], 1024.0f);
}

TEST_F(MapTest, OutputsBecomeColours) {
  zRtColor color;
  EXPECT_FALSE(zRtShaderMapOutput(material, kShaderSlotDiffuse, hit, context, color));  // no map
  NewMap();
  EXPECT_FALSE(zRtShaderMapOutput(material, kShaderSlotDiffuse, hit, context, color));  // empty slot
  ASSERT_TRUE(map->SetSlot(kShaderSlotDiffuse, Const(0.1f, 0.2f, 0.3f, 0, kShaderTypeVec3)));
  ASSERT_TRUE(zRtShaderMapOutput(material, kShaderSlotDiffuse, hit, context, color));
  // r, g and b are the constant's x, y and z.
  EXPECT_FLOAT_EQ(color.b, 0.3f);
  EXPECT_FLOAT_EQ(color.a, 1.0f);  // three components: opaque
  ASSERT_TRUE(map->SetSlot(kShaderSlotOpacity, Float(0.4f)));
  // A float fills the colour channels with its one value, as r and g show.
  ASSERT_TRUE(zRtShaderMapOutput(material, kShaderSlotOpacity, hit, context, color));
  EXPECT_FLOAT_EQ(color.r, 0.4f);
  EXPECT_FLOAT_EQ(color.g, 0.4f);
  // A division by zero gives 0, not a NaN that would poison the picture.
  ASSERT_TRUE(map->SetSlot(kShaderSlotConstant, Op(kShaderBlockDivide, Float(0.0f), Float(0.0f))));
  ASSERT_TRUE(zRtShaderMapOutput(material, kShaderSlotConstant, hit, context, color));
  EXPECT_EQ(color.r, 0.0f);
  // A matrix is no colour.
  ASSERT_TRUE(map->SetSlot(kShaderSlotSpecular, New(kShaderBlockNormalMatrix)));
  EXPECT_FALSE(zRtShaderMapOutput(material, kShaderSlotSpecular, hit, context, color));
}

}  // namespace
}  // namespace rttest
