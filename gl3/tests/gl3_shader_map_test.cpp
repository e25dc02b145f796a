// Programs generated from shader maps: every generated source is checked by
// glslangValidator, then linked on the device and drawn onto a quad that
// fills the window, and the grabbed colour is compared with what the map
// computes.
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/zgeometry.h"
#include "core/zmaterial.h"
#include "core/zresources.h"
#include "core/zshadermap.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"
#include "gl3/common/zgl3mapcompiler.h"
#include "gl3/common/zgl3mapprogram.h"
#include "gl3/gl/zgl3geometry.h"
#include "gl3/tests/gl3_test_support.h"
#include "manager_binding/tests/golden_image.h"
#include "testsupport/pixels.h"

namespace {

using gl3test::GL3Test;
using kvtest::PixelAt;
using kvtest::PixelNear;
using kvtest::ShowPixel;

// The window is 64 x 64. Pixel positions and the screen-UV divisor in the cases below derive from
// it.
constexpr int kSize = 64;

// Runs glslangValidator over a linked vertex and fragment source: "" when
// both compile and link, else the validator's report with the sources.
std::string Validate(const std::string& vertex, const std::string& fragment) {
  // The process id plus `serial` gives each call its own pair of temp files, even when test
  // processes run side by side. A missing validator or a failed popen returns a non-empty message,
  // so the caller's comparison with "" fails.
  static int serial = 0;
  if (std::system("command -v glslangValidator >/dev/null 2>&1") != 0)
    return "glslangValidator is not installed (Debian package glslang-tools)";
  const std::string base = ::testing::TempDir() + "map_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
  std::ofstream(base + ".vert") << vertex;
  std::ofstream(base + ".frag") << fragment;
  // `-l` links the two stages together, so mismatched varyings between them are reported as well
  // as compile errors.
  const std::string command = "glslangValidator -l " + base + ".vert " + base + ".frag 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "cannot run glslangValidator";
  std::string out;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  const int status = pclose(pipe);
  std::remove((base + ".vert").c_str());
  std::remove((base + ".frag").c_str());
  // The validator's exit status decides the result; its output is kept only for the failure
  // report.
  if (status == 0) return "";
  return out + "\n--- vertex ---\n" + vertex + "--- fragment ---\n" + fragment;
}

// Every pass of a map through the validator.
void ExpectValidPrograms(const zShaderMap& map, bool skinned, const char* what) {
  // Each pass gets a fresh compiler, so no state carries over between the normal-depth, attribute
  // and shadow-depth sources.
  for (int32_t pass : {kMapPassNormalDepth, kMapPassAttributes, kMapPassShadowDepth}) {
    GL3_RenderMapCompiler c;
    ASSERT_TRUE(c.CompilePass(pass, map, skinned));
    EXPECT_EQ(Validate(c.VertexSource(), c.FragmentSource()), "") << what << ", pass " << pass;
  }
}

class ShaderMapDrawTest : public GL3Test {
 protected:
  void SetUp() override {
    GL3Test::SetUp();
    ASSERT_NO_FATAL_FAILURE(Open(kSize, kSize));
    // The flag is cleared after the open, so materials set up in these tests see the shader path
    // enabled.
    renderer_->SetSystemFlag(kSystemDisableShader, false);
  }

  // A 2x2 texture of one colour on the device.
  zTexture* SolidTexture(int r, int g, int b) {
    // The texture is owned by `textures_` until `TearDown`, so the raw pointer returned can be
    // stored in shader blocks and material stages. Each of the four texels is (r, g, b, 255).
    auto t = std::make_unique<zTexture>(&engine_);
    t->picture.name = "solid";
    t->storage_format = kTextureRGBA8;
    EXPECT_TRUE(t->picture.Allocate(2, 2));
    uint8_t* p = t->picture.Pixels();
    for (int i = 0; i < 4; ++i) p[4 * i] = uint8_t(r), p[4 * i + 1] = uint8_t(g), p[4 * i + 2] = uint8_t(b), p[4 * i + 3] = 255;
    EXPECT_TRUE(renderer_->SetupTexture(t.get()));
    textures_.push_back(std::move(t));
    return textures_.back().get();
  }

  // A texture from a pixel function (r, g, b, a bytes at x, y).
  zTexture* PatternTexture(int size, const std::function<std::vector<int>(int, int)>& texel) {
    // Texel (x, y) is written at byte (y x size + x) x 4, with the four bytes the function returns
    // in r, g, b, a order.
    auto t = std::make_unique<zTexture>(&engine_);
    t->picture.name = "pattern";
    t->storage_format = kTextureRGBA8;
    EXPECT_TRUE(t->picture.Allocate(size, size));
    uint8_t* p = t->picture.Pixels();
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const std::vector<int> c = texel(x, y);
        for (int i = 0; i < 4; ++i) p[(y * size + x) * 4 + i] = uint8_t(c[i]);
      }
    EXPECT_TRUE(renderer_->SetupTexture(t.get()));
    textures_.push_back(std::move(t));
    return textures_.back().get();
  }

  // A quad over the whole window (clip space under identity matrices) with
  // UVs (0,0) bottom left to (1,1) top right, vertex colour (0.3, 0.6, 0.9),
  // normals facing +z, and a skin when asked.
  zGeometry* Quad(uint32_t flags, bool skinned) {
    // Two triangles index the corners as (0, 2, 1) and (0, 3, 2). UVs and colours are per binding,
    // not per vertex, which is why there are six. A UV equals ((x + 1) / 2, (y + 1) / 2) of its
    // corner, so vertex 2 at (1, 1) gets UV (1, 1). The geometry is owned by `geometries_`.
    auto g = std::make_unique<zGeometry>(&engine_);
    g->name = "quad";
    g->vertices = {{-1, -1, 0, 1}, {1, -1, 0, 1}, {1, 1, 0, 1}, {-1, 1, 0, 1}};
    g->polygons = {zPolygon{3, 0}, zPolygon{3, 0}};
    // Clockwise as seen: the engine culls the other side.
    g->bindings = {0, 2, 1, 0, 3, 2};
    g->uv_set_count = 1;
    g->uvs[0] = {{0, 0}, {1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}};
    g->colors.assign(6, zVector{0.3f, 0.6f, 0.9f, 1.0f});
    if (skinned) {
      g->bone_names = {"root", "tip"};
      g->skin.resize(4);
      // Every vertex is weighted half to "root" and half to "tip".
      for (zSkinWeight& w : g->skin) w.bone[0] = 0, w.bone[1] = 1, w.weight[0] = 0.5f, w.weight[1] = 0.5f;
    }
    g->AllocateMaterials(1, true);
    // Smooth shading is always added to the flags the case asks for.
    g->materials[0]->render_flags = flags | kMaterialRenderSmooth;
    geometries_.push_back(std::move(g));
    return geometries_.back().get();
  }

  // Draws the geometry's first list with the pass-3 program of its material
  // and grabs the window; false when the material has no program.
  bool DrawAndGrab(zGeometry* g, zPicture& grab) {
    // The viewport, a black clear and identity matrices are reset on every call, so each draw
    // starts from the same state and the quad fills the window exactly. It returns false before
    // drawing when the geometry has no renderer data or lists, which means `Setup` did not run or
    // produced nothing.
    renderer_->SetViewport(0, 0, kSize, kSize);
    renderer_->ClearFrame(0.0f, 0.0f, 0.0f, 1.0f, false);
    renderer_->SetProjectionMatrix(zMatrix4());
    renderer_->SetViewMatrix(zMatrix4());
    renderer_->SetModelMatrix(zMatrix4());
    auto* data = static_cast<zGL3GeometryData*>(g->renderer_data);
    if (!data || data->lists.empty()) return false;
    const bool drawn = renderer_->DrawProgramList(kMapPassAttributes, data->lists[0], g->materials[0], nullptr);
    // The grab happens even when the draw failed, so `grab` always holds the current window.
    EXPECT_TRUE(renderer_->GrabDisplayToPicture(&grab));
    return drawn;
  }

  std::vector<std::unique_ptr<zTexture>> textures_;
  std::vector<std::unique_ptr<zGeometry>> geometries_;

  void TearDown() override {
    // Geometries go before textures because their shader blocks and stages hold raw pointers into
    // `textures_`. Both go before the base fixture's teardown.
    geometries_.clear();
    textures_.clear();
    GL3Test::TearDown();
  }
};

// A small map per case; every block kind appears at least once. The expected
// colour is read at pixel (16, 16) from the top left, where the UV and the
// window position are (16.5 / 64, 47.5 / 64) and the object position is
// (-0.484, 0.484, 0).
TEST_F(ShaderMapDrawTest, EveryBlockKindDrawsTheColourItsMapComputes) {
  using Make = std::function<zShaderBlock*(zShaderMap&)>;
  // The expected colours are the map's result times 255, rounded. For example, "mix" gives 0.75 x
  // blue plus 0.25 x red = (64, 0, 191). "divide" gives (0.25, 0.5, 0.2) = (64, 128, 51).
  // "normalize" turns (3, 0, 4) into (0.6, 0, 0.8) = (153, 0, 204). "unpack" maps c to 2c − 1,
  // giving (128, 0, 255). "pack" maps v to v / 2 + 0.5, giving (0, 128, 191).
  auto color = [](zShaderMap& m, float r, float g, float b, float a = 1.0f) {
    zShaderBlock* c = m.NewBlock(kShaderBlockColor);
    c->value[0] = r, c->value[1] = g, c->value[2] = b, c->value[3] = a;
    return c;
  };
  auto constant = [](zShaderMap& m, int32_t type, float x, float y = 0, float z = 0, float w = 0) {
    zShaderBlock* c = m.NewBlock(kShaderBlockConstant);
    c->constant_type = type;
    c->value[0] = x, c->value[1] = y, c->value[2] = z, c->value[3] = w;
    return c;
  };
  auto op = [](zShaderMap& m, int32_t kind, zShaderBlock* a, zShaderBlock* b = nullptr, zShaderBlock* k = nullptr) {
    zShaderBlock* o = m.NewBlock(kind);
    EXPECT_TRUE(o->SetInput(0, a)) << zShaderBlock::TypeName(kind);
    EXPECT_TRUE(!b || o->SetInput(1, b)) << zShaderBlock::TypeName(kind);
    EXPECT_TRUE(!k || o->SetInput(2, k)) << zShaderBlock::TypeName(kind);
    return o;
  };
  // Build(x, y, z) from up to three inputs, w = 1.
  auto rgb = [](zShaderMap& m, zShaderBlock* x, zShaderBlock* y, zShaderBlock* z, const char* mask = "2341") {
    zShaderBlock* b = m.NewBlock(kShaderBlockBuild);
    for (int i = 0; i < 4; ++i) b->mask[i] = uint8_t(mask[i] - '0');
    EXPECT_TRUE(!x || b->SetInput(0, x));
    EXPECT_TRUE(!y || b->SetInput(1, y));
    EXPECT_TRUE(!z || b->SetInput(2, z));
    return b;
  };
  // As the "swizzle" case shows, digits 1 to 3 pick x, y and z: "3210" on (0.1, 0.5, 0.9) gives
  // (0.9, 0.5, 0.1), that is (230, 128, 26).
  auto swizzle = [](zShaderMap& m, zShaderBlock* in, const char* mask) {
    zShaderBlock* s = m.NewBlock(kShaderBlockSwizzle);
    for (int i = 0; i < 4; ++i) s->mask[i] = uint8_t(mask[i] - '0');
    EXPECT_TRUE(s->SetInput(0, in));
    return s;
  };
  zTexture* green = SolidTexture(0, 255, 0);
  // With a total clock of 5000, the clock block reads 0.5, so the "clock" case expects 128 in red
  // and green.
  Korvane::State().total_clock = 5000;  // 0.5 s

  struct Case {
    const char* what;
    Make diffuse;
    std::vector<int> expected;
    uint32_t flags = 0;
    bool skinned = false;
  };
  const std::vector<Case> cases = {
      {"color", [&](zShaderMap& m) { return color(m, 0.2f, 0.4f, 0.6f); }, {51, 102, 153, 255}},
      {"constant vec4", [&](zShaderMap& m) { return constant(m, kShaderTypeVec4, 0.5f, 0.25f, 1.0f, 1.0f); },
       {128, 64, 255, 255}},
      {"material diffuse", [&](zShaderMap& m) { return m.NewBlock(kShaderBlockMaterialParameter); },
       {204, 26, 77, 255}},
      {"texture sampled at UV set 0",
       [&](zShaderMap& m) {
         zShaderBlock* t = m.NewBlock(kShaderBlockTexture);
         t->texture = green;
         return op(m, kShaderBlockSampler2D, t, m.NewBlock(kShaderBlockGeometryUV));
       },
       {0, 255, 0, 255}},
      {"mix", [&](zShaderMap& m) {
         return op(m, kShaderBlockMix, color(m, 1, 0, 0), color(m, 0, 0, 1), constant(m, kShaderTypeFloat, 0.25f));
       },
       {64, 0, 191, 255}},
      {"add", [&](zShaderMap& m) { return op(m, kShaderBlockAdd, color(m, 0.1f, 0.2f, 0.3f), color(m, 0.4f, 0.4f, 0.4f)); },
       {128, 153, 179, 255}},
      {"subtract",
       [&](zShaderMap& m) { return op(m, kShaderBlockSubtract, color(m, 0.9f, 0.8f, 0.7f), color(m, 0.3f, 0.3f, 0.3f)); },
       {153, 128, 102, 255}},
      {"multiply", [&](zShaderMap& m) {
         return op(m, kShaderBlockMultiply, color(m, 0.5f, 1.0f, 0.8f), constant(m, kShaderTypeVec4, 1, 0.5f, 0.5f, 1));
       },
       {128, 128, 102, 255}},
      {"divide", [&](zShaderMap& m) {
         return op(m, kShaderBlockDivide, color(m, 0.5f, 1.0f, 0.8f), constant(m, kShaderTypeVec4, 2, 2, 4, 1));
       },
       {64, 128, 51, 255}},
      {"dot", [&](zShaderMap& m) {
         zShaderBlock* d = op(m, kShaderBlockDot, constant(m, kShaderTypeVec2, 0.3f, 0.4f),
                              constant(m, kShaderTypeVec2, 1.0f, 0.5f));
         return rgb(m, d, d, d);
       },
       {128, 128, 128, 255}},
      {"cross", [&](zShaderMap& m) {
         return op(m, kShaderBlockCross, constant(m, kShaderTypeVec3, 1, 0, 0), constant(m, kShaderTypeVec3, 0, 1, 0));
       },
       {0, 0, 255, 255}},
      {"clamp", [&](zShaderMap& m) {
         return op(m, kShaderBlockClamp, constant(m, kShaderTypeVec4, 1.5f, -0.5f, 0.5f, 1),
                   constant(m, kShaderTypeVec4, 0, 0, 0, 0), constant(m, kShaderTypeVec4, 1, 1, 1, 1));
       },
       {255, 0, 128, 255}},
      {"normalize", [&](zShaderMap& m) { return op(m, kShaderBlockNormalize, constant(m, kShaderTypeVec3, 3, 0, 4)); },
       {153, 0, 204, 255}},
      {"swizzle", [&](zShaderMap& m) { return swizzle(m, color(m, 0.1f, 0.5f, 0.9f), "3210"); }, {230, 128, 26, 255}},
      {"swizzle of a float", [&](zShaderMap& m) { return swizzle(m, constant(m, kShaderTypeFloat, 0.4f), "1110"); },
       {102, 102, 102, 255}},
      {"sinus, cosinus and pow", [&](zShaderMap& m) {
         zShaderBlock* zero = constant(m, kShaderTypeFloat, 0);
         return rgb(m, op(m, kShaderBlockCosinus, zero), op(m, kShaderBlockSinus, zero),
                    op(m, kShaderBlockPow, constant(m, kShaderTypeFloat, 0.25f), constant(m, kShaderTypeFloat, 0.5f)));
       },
       {255, 0, 128, 255}},
      {"build of constants and a float", [&](zShaderMap& m) {
         return rgb(m, constant(m, kShaderTypeFloat, 0.2f), nullptr, nullptr, "2011");
       },
       {51, 0, 255, 255}},
      {"unpack", [&](zShaderMap& m) { return op(m, kShaderBlockUnpackColor, color(m, 0.75f, 0.5f, 1.0f)); },
       {128, 0, 255, 255}},
      {"pack", [&](zShaderMap& m) { return op(m, kShaderBlockPackVector, constant(m, kShaderTypeVec3, -1, 0, 0.5f)); },
       {0, 128, 191, 255}},
      {"clock", [&](zShaderMap& m) {
         zShaderBlock* c = m.NewBlock(kShaderBlockClock);
         return rgb(m, c, c, nullptr, "2311");
       },
       {128, 128, 255, 255}},
      {"vertex colour", [&](zShaderMap& m) {
         zShaderBlock* c = m.NewBlock(kShaderBlockGeometryRGB);
         return rgb(m, c, c, c);
       },
       {77, 153, 230, 255}},
      // The quad faces the viewer, who looks along +z: its normal is -z.
      {"normal stream", [&](zShaderMap& m) { return op(m, kShaderBlockPackVector, m.NewBlock(kShaderBlockGeometryNormal)); },
       {128, 128, 0, 255}},
      {"normal matrix", [&](zShaderMap& m) {
         return op(m, kShaderBlockPackVector,
                   op(m, kShaderBlockMultiply, m.NewBlock(kShaderBlockNormalMatrix), constant(m, kShaderTypeVec3, 1, 0, 0)));
       },
       {255, 128, 128, 255}},
      {"view vector without a camera", [&](zShaderMap& m) {
         return op(m, kShaderBlockPackVector, m.NewBlock(kShaderBlockViewVector));
       },
       {128, 128, 255, 255}},
      {"screen position", [&](zShaderMap& m) {
         // At pixel (16, 16), `gl_FragCoord` is (16.5, 47.5), because window rows count from the
         // bottom. Divided by 64, that gives (0.258, 0.742), or (66, 189). The UV set gives the
         // same values because the quad's UVs span the window.
         zShaderBlock* uv = op(m, kShaderBlockDivide, m.NewBlock(kShaderBlockScreenUV),
                               constant(m, kShaderTypeVec2, kSize, kSize));
         return rgb(m, uv, uv, nullptr, "2301");
       },
       {66, 189, 0, 255}},
      {"UV set", [&](zShaderMap& m) {
         zShaderBlock* uv = m.NewBlock(kShaderBlockGeometryUV);
         return rgb(m, uv, uv, nullptr, "2301");
       },
       {66, 189, 0, 255}},
      {"vertex stream", [&](zShaderMap& m) {
         // The object position there is (−0.484, 0.484, 0). Packed, it becomes (0.258, 0.742,
         // 0.5), or (66, 189, 128).
         return op(m, kShaderBlockPackVector, swizzle(m, m.NewBlock(kShaderBlockVertexStream), "1230"));
       },
       {66, 189, 128, 255}},
      {"tangent frame", [&](zShaderMap& m) {
         return op(m, kShaderBlockPackVector, op(m, kShaderBlockMultiply, m.NewBlock(kShaderBlockGeometryTangentFrame),
                                                 constant(m, kShaderTypeVec3, 0, 0, 1)));
       },
       {128, 128, 0, 255}, kMaterialRenderNormalMapTangent},
      {"skinned positions and the skinning matrix", [&](zShaderMap& m) {
         zShaderBlock* s = op(m, kShaderBlockMultiply, m.NewBlock(kShaderBlockGeometrySkinning),
                              constant(m, kShaderTypeVec4, 0.2f, 0.4f, 0.6f, 1.0f));
         return s;
       },
       {51, 102, 153, 255}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zGeometry* g = Quad(c.flags, c.skinned);
    zMaterial* m = g->materials[0];
    // The "material diffuse" case reads this colour: (0.8, 0.1, 0.3) becomes (204, 26, 77).
    m->diffuse = {0.8f, 0.1f, 0.3f, 1.0f};
    if (c.flags & kMaterialRenderNormalMapTangent) {
      // Tangent frames are made for materials with a normal map.
      m->stages[1].channel = kChannelNormal;
      m->stages[1].texture = green;
      m->stages[1].active = true;
      m->RebuildChannelTable();
    }
    // Every case pairs its diffuse graph with a material-parameter opacity bound to
    // `kShaderParamOpacity`, so the opacity test is part of every program.
    auto* map = new zShaderMap();
    ASSERT_TRUE(map->SetSlot(kShaderSlotDiffuse, c.diffuse(*map)));
    ASSERT_TRUE(map->SetSlot(kShaderSlotOpacity, map->NewBlock(kShaderBlockMaterialParameter)));
    map->Slot(kShaderSlotOpacity)->param_index = kShaderParamOpacity;
    // An invalid output type means the graph's types do not fit together; such a map would not
    // compile.
    ASSERT_NE(map->Slot(kShaderSlotDiffuse)->OutputType(), kShaderTypeInvalid);
    m->SetShaderMap(map);
    ASSERT_TRUE(g->Setup());
    ExpectValidPrograms(*map, c.skinned, c.what);
    zPicture grab;
    ASSERT_TRUE(DrawAndGrab(g, grab));
    // A tolerance of 3 absorbs rounding in the 8-bit targets.
    EXPECT_TRUE(PixelNear(PixelAt(grab, 16, 16), c.expected, 3)) << ShowPixel(PixelAt(grab, 16, 16));
  }
}

// Two materials with one graph share its program but test their own alpha
// thresholds: an opacity of 0.5 draws under a threshold of 0.3, not under 0.7.
TEST_F(ShaderMapDrawTest, SharedProgramsKeepEachMaterialsAlphaThreshold) {
  // A Color block with no values set draws white, so a red channel of 255 marks a drawn pixel
  // against the black clear. Both thresholds must resolve to the same shader object. Opacity 0.5
  // passes 0.3, so some pixels are drawn, and fails 0.7, so none are.
  const zRendererShader* shared = nullptr;
  for (float threshold : {0.3f, 0.7f}) {
    zGeometry* g = Quad(0, false);
    g->materials[0]->alpha_threshold = threshold;
    auto* map = new zShaderMap();
    map->SetSlot(kShaderSlotDiffuse, map->NewBlock(kShaderBlockColor));
    zShaderBlock* o = map->NewBlock(kShaderBlockConstant);
    o->constant_type = kShaderTypeFloat;
    o->value[0] = 0.5f;
    map->SetSlot(kShaderSlotOpacity, o);
    g->materials[0]->SetShaderMap(map);
    ASSERT_TRUE(g->Setup());
    auto* data = static_cast<zGL3MaterialData*>(g->materials[0]->renderer_data);
    ASSERT_NE(data->Program(kMapPassAttributes), nullptr);
    if (!shared) shared = data->Program(kMapPassAttributes)->shader;
    EXPECT_EQ(data->Program(kMapPassAttributes)->shader, shared);
    // The dither pattern alone would keep about half of the pixels at 0.5:
    // count what is drawn over the whole window.
    zPicture grab;
    ASSERT_TRUE(DrawAndGrab(g, grab));
    int drawn = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) drawn += PixelAt(grab, x, y)[0] == 255;
    // 0.3 is below the 0.5 opacity, so drawing is expected; 0.7 is above it, so nothing is.
    if (threshold < 0.5f)
      EXPECT_GT(drawn, 0);
    else
      EXPECT_EQ(drawn, 0);
  }
}

// The opacity test: a map whose opacity is 0 draws nothing, one of 1 draws.
TEST_F(ShaderMapDrawTest, OpacityBelowTheThresholdDiscards) {
  // Opacity 0 leaves the black clear at (20, 20); opacity 1 draws the white of the default Color
  // block.
  for (float opacity : {0.0f, 1.0f}) {
    zGeometry* g = Quad(0, false);
    auto* map = new zShaderMap();
    zShaderBlock* c = map->NewBlock(kShaderBlockColor);
    map->SetSlot(kShaderSlotDiffuse, c);
    zShaderBlock* o = map->NewBlock(kShaderBlockConstant);
    o->constant_type = kShaderTypeFloat;
    o->value[0] = opacity;
    map->SetSlot(kShaderSlotOpacity, o);
    g->materials[0]->SetShaderMap(map);
    ASSERT_TRUE(g->Setup());
    zPicture grab;
    ASSERT_TRUE(DrawAndGrab(g, grab));
    EXPECT_EQ(PixelAt(grab, 20, 20), opacity > 0 ? (std::vector<int>{255, 255, 255, 255})
                                                 : (std::vector<int>{0, 0, 0, 255}));
  }
}

// Two materials with one graph and different textures share every program
// and draw their own texture; two graphs whose block prefixes read the same
// but generate different code get programs of their own.
TEST_F(ShaderMapDrawTest, ProgramsAreSharedByGeneratedSource) {
  // Builds a quad whose diffuse is the given texture sampled at UV set 0.
  auto textured = [&](zTexture* t) {
    zGeometry* g = Quad(0, false);
    auto* map = new zShaderMap();
    zShaderBlock* tex = map->NewBlock(kShaderBlockTexture);
    tex->texture = t;
    zShaderBlock* s = map->NewBlock(kShaderBlockSampler2D);
    s->SetInput(0, tex);
    s->SetInput(1, map->NewBlock(kShaderBlockGeometryUV));
    map->SetSlot(kShaderSlotDiffuse, s);
    g->materials[0]->SetShaderMap(map);
    EXPECT_TRUE(g->Setup());
    return g;
  };
  zGeometry* red = textured(SolidTexture(255, 0, 0));
  // The count of linked map programs is taken after the first textured material. The second
  // material differs only in its texture, so it links nothing new and each pass keeps one program.
  const int32_t linked = renderer_->MapProgramsLinked();
  zGeometry* blue = textured(SolidTexture(0, 0, 255));
  EXPECT_EQ(renderer_->MapProgramsLinked(), linked);
  EXPECT_EQ(renderer_->MapProgramCount(kMapPassAttributes), 1);
  EXPECT_EQ(renderer_->MapProgramCount(kMapPassNormalDepth), 1);
  EXPECT_EQ(renderer_->MapProgramCount(kMapPassShadowDepth), 1);
  auto* a = static_cast<zGL3MaterialData*>(red->materials[0]->renderer_data);
  auto* b = static_cast<zGL3MaterialData*>(blue->materials[0]->renderer_data);
  ASSERT_NE(a->Program(kMapPassAttributes), nullptr);
  EXPECT_EQ(a->Program(kMapPassAttributes)->shader, b->Program(kMapPassAttributes)->shader);
  zPicture grab;
  ASSERT_TRUE(DrawAndGrab(red, grab));
  // The shared program still binds each material's own texture: red for one and blue for the
  // other.
  EXPECT_EQ(PixelAt(grab, 8, 8), (std::vector<int>{255, 0, 0, 255}));
  ASSERT_TRUE(DrawAndGrab(blue, grab));
  EXPECT_EQ(PixelAt(grab, 8, 8), (std::vector<int>{0, 0, 255, 255}));

  // Mix(red, blue) and Mix(red, red) both read "Mix_Color_Color_ConstFloat_".
  auto mixed = [&](bool shared) {
    zGeometry* g = Quad(0, false);
    auto* map = new zShaderMap();
    zShaderBlock* r = map->NewBlock(kShaderBlockColor);
    // Starting from the default white, zeroing green and blue leaves red (1, 0, 0); zeroing red
    // and green in `other` leaves blue.
    r->value[1] = r->value[2] = 0.0f;
    zShaderBlock* other = r;
    if (!shared) {
      other = map->NewBlock(kShaderBlockColor);
      other->value[0] = other->value[1] = 0.0f;
    }
    zShaderBlock* k = map->NewBlock(kShaderBlockConstant);
    k->constant_type = kShaderTypeFloat;
    k->value[0] = 0.5f;
    zShaderBlock* mix = map->NewBlock(kShaderBlockMix);
    mix->SetInput(0, r);
    mix->SetInput(1, other);
    mix->SetInput(2, k);
    map->SetSlot(kShaderSlotDiffuse, mix);
    g->materials[0]->SetShaderMap(map);
    EXPECT_TRUE(g->Setup());
    return g;
  };
  zGeometry* two = mixed(false);
  zGeometry* one = mixed(true);
  // Three attribute programs: the textured one plus one for each mix graph. Reusing block r twice
  // generates different code than two separate Color blocks do.
  EXPECT_EQ(renderer_->MapProgramCount(kMapPassAttributes), 3);
  ASSERT_TRUE(DrawAndGrab(two, grab));
  // Mixing red and blue at 0.5 gives (0.5, 0, 0.5), or about (128, 0, 128); mixing red with itself
  // stays red.
  EXPECT_TRUE(PixelNear(PixelAt(grab, 8, 8), {128, 0, 128, 255})) << ShowPixel(PixelAt(grab, 8, 8));
  ASSERT_TRUE(DrawAndGrab(one, grab));
  EXPECT_EQ(PixelAt(grab, 8, 8), (std::vector<int>{255, 0, 0, 255}));
}

// Six samplers are summed into the diffuse, and the opacity test needs the dither map as a seventh
// slot. The material then gets no programs and falls back to its fixed-function stages. Once the
// opacity slot is cleared and `Update` runs, the six samplers fit in one program.
TEST_F(ShaderMapDrawTest, MoreThanSixTextureSlotsAreRefused) {
  zGeometry* g = Quad(0, false);
  auto* map = new zShaderMap();
  zShaderBlock* uv = map->NewBlock(kShaderBlockGeometryUV);
  zShaderBlock* sum = nullptr;
  for (int i = 0; i < 6; ++i) {
    zShaderBlock* tex = map->NewBlock(kShaderBlockTexture);
    // Each texture has a different red, 0 to 200 in steps of 40, so the six remain separate
    // textures.
    tex->texture = SolidTexture(i * 40, 0, 0);
    zShaderBlock* s = map->NewBlock(kShaderBlockSampler2D);
    s->SetInput(0, tex);
    s->SetInput(1, uv);
    if (!sum) {
      sum = s;
    } else {
      zShaderBlock* add = map->NewBlock(kShaderBlockAdd);
      add->SetInput(0, sum);
      add->SetInput(1, s);
      sum = add;
    }
  }
  map->SetSlot(kShaderSlotDiffuse, sum);
  zShaderBlock* opacity = map->NewBlock(kShaderBlockMaterialParameter);
  opacity->param_index = kShaderParamOpacity;
  map->SetSlot(kShaderSlotOpacity, opacity);  // the dither map is the seventh
  g->materials[0]->name = "busy";
  g->materials[0]->SetShaderMap(map);
  zLogCapture log;
  ASSERT_TRUE(g->Setup());
  EXPECT_TRUE(log.Contains("[!] zGL3Renderer::UpdateMaterial"));
  EXPECT_TRUE(log.Contains("Material 'busy' needs 7 texture slots where 6 exist; drawn by its fixed-function stages.\n"));
  auto* data = static_cast<zGL3MaterialData*>(g->materials[0]->renderer_data);
  EXPECT_EQ(data->Program(kMapPassAttributes), nullptr);
  EXPECT_EQ(data->Program(kMapPassNormalDepth), nullptr);

  // Without the opacity test the six textures fit.
  map->SetSlot(kShaderSlotOpacity, nullptr);
  g->materials[0]->Update();
  ASSERT_NE(data->Program(kMapPassAttributes), nullptr);
  int32_t slots = 0;
  while (slots < kMapTextureSlots && data->Program(kMapPassAttributes)->slots[slots].location != -1) ++slots;
  EXPECT_EQ(slots, 6);
}

// Acceptance: materials read from ZML. One with a map draws the colour its
// map computes; one whose map has a cycle is refused with a log line and
// draws the map built from its stages (its material diffuse colour).
TEST_F(ShaderMapDrawTest, MaterialsFromZmlDrawTheirMapsOrFallBack) {
  // In `kTinted`, Multiply takes the Color (0.5, 1, 0.5) and material parameter 0, the diffuse
  // (0.2, 0.6, 1.0), giving (0.1, 0.6, 0.5), or (26, 153, 128). In `kLooped`, the Normalize block
  // takes itself as input. Refusing that map leaves the map built from the stages, which shows the
  // diffuse (0.2, 0.6, 1.0), or (51, 153, 255).
  const char* const kTinted =
      "<ZML=1.0>\n<Material=<Id=\"tinted\"><Diffuse=<x=0.2><y=0.6><z=1.0><w=1.0>>"
      "<ShaderMap=<Map=<Entry=<Type=\"Multiply\">><Entry=<Type=\"Color\"><Param=<Color=<x=0.5><y=1.0><z=0.5><w=1.0>>>>"
      "<Entry=<Type=\"Material Parameter\"><Param=<Param=0>>>>"
      "<Diffuse=<Block=<Index=0><Input=<Block=<Index=1>><Block=<Index=2>>>>>>>";
  const char* const kLooped =
      "<ZML=1.0>\n<Material=<Id=\"looped\"><Diffuse=<x=0.2><y=0.6><z=1.0><w=1.0>>"
      "<ShaderMap=<Map=<Entry=<Type=\"Normalize\">>><Normal=<Block=<Index=0><Input=<Block=<Index=0>>>>>>>";
  struct Case {
    const char* text;
    std::vector<int> expected;
    bool logs_cycle;
  } cases[] = {{kTinted, {26, 153, 128, 255}, false}, {kLooped, {51, 153, 255, 255}, true}};
  for (const Case& c : cases) {
    zLogCapture log;
    zGeometry* g = Quad(0, false);
    zMetaFile doc;
    ASSERT_TRUE(doc.Parse(c.text, std::strlen(c.text), "material.zml"));
    ASSERT_TRUE(g->materials[0]->FromMetaTag(doc.Roots().First()));
    // The cycle is reported while the material is read, before `Setup` runs.
    EXPECT_EQ(log.Contains("(a cycle); map refused.\n"), c.logs_cycle);
    ASSERT_TRUE(g->Setup());
    ExpectValidPrograms(*g->materials[0]->ShaderMap(), false, g->materials[0]->name.CStr());
    zPicture grab;
    ASSERT_TRUE(DrawAndGrab(g, grab));
    // (32, 32) is the window centre, inside both triangles.
    EXPECT_TRUE(PixelNear(PixelAt(grab, 32, 32), c.expected)) << ShowPixel(PixelAt(grab, 32, 32));
  }
}

// Materials described by texture stages, the way the demo's data describes
// them, drawn with the programs of the maps built from their stages: one per
// quarter of the window (pass 3 shows the diffuse attribute, pass 2 the view
// normal and depth).
TEST_F(ShaderMapDrawTest, StageMaterialsMatchTheirGoldenImage) {
  // 8 x 8 checker of 2 x 2 squares: (x / 2 + y / 2) odd gives yellow, even gives blue.
  zTexture* checker = PatternTexture(8, [](int x, int y) {
    return (x / 2 + y / 2) % 2 ? std::vector<int>{230, 200, 60, 255} : std::vector<int>{40, 60, 160, 255};
  });
  // An opaque white disc of radius 5 (dx² + dy² < 25) around texel (8, 8) on a fully transparent
  // background.
  zTexture* decal = PatternTexture(16, [](int x, int y) {
    const int dx = x - 8, dy = y - 8;
    return dx * dx + dy * dy < 25 ? std::vector<int>{250, 250, 250, 255} : std::vector<int>{0, 0, 0, 0};
  });
  // Stripes two texels wide whose red component alternates between 200 and 56; green and blue stay
  // 128 and 220.
  zTexture* bumps = PatternTexture(8, [](int x, int) {
    return x % 4 < 2 ? std::vector<int>{200, 128, 220, 255} : std::vector<int>{56, 128, 220, 255};
  });
  const float kCorners[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
  struct Quarter {
    const char* what;
    int32_t pass;
    float x, y;
    std::function<void(zMaterial&)> stages;
  };
  const Quarter quarters[] = {
      {"the demo block: a colour", kMapPassAttributes, -0.5f, 0.5f,
       [](zMaterial& m) { m.diffuse = {0.85f, 0.55f, 0.3f, 1.0f}; }},
      {"texture, vertex colours and a decal", kMapPassAttributes, 0.5f, 0.5f,
       [&](zMaterial& m) {
         m.render_flags |= kMaterialRenderVertexColor;
         m.stages[0] = {true, kChannelDiffuse, checker};
         m.stages[1] = {true, kChannelDecal, decal};
       }},
      {"blend of a texture over the colour by vertex colour", kMapPassAttributes, -0.5f, -0.5f,
       [&](zMaterial& m) {
         m.diffuse = {0.2f, 0.7f, 0.3f, 1.0f};
         m.stages[0] = {true, kChannelBlendRGB, checker};
       }},
      {"tangent-space normal map, view normal and depth", kMapPassNormalDepth, 0.5f, -0.5f,
       [&](zMaterial& m) {
         m.render_flags |= kMaterialRenderNormalMapTangent;
         m.stages[0] = {true, kChannelDiffuse, checker};
         m.stages[1] = {true, kChannelNormal, bumps};
       }},
  };
  // The window is set up and cleared once, so all four quarters accumulate into one picture.
  // `DrawAndGrab` is not used because it clears before each draw.
  renderer_->SetViewport(0, 0, kSize, kSize);
  renderer_->ClearFrame(0.0f, 0.0f, 0.0f, 1.0f, false);
  renderer_->SetProjectionMatrix(zMatrix4());
  renderer_->SetViewMatrix(zMatrix4());
  for (const Quarter& q : quarters) {
    SCOPED_TRACE(q.what);
    zGeometry* g = Quad(0, false);
    std::vector<zVector> colors;
    // Colours are per binding, so each binding gets the corner colour of the vertex it names:
    // vertex 0 red, 1 green, 2 blue, 3 white.
    for (uint32_t v : g->bindings) colors.push_back({kCorners[v][0], kCorners[v][1], kCorners[v][2], 1.0f});
    g->colors = colors;
    zMaterial& m = *g->materials[0];
    q.stages(m);
    m.RebuildChannelTable();
    // The map comes from the stages set by `q.stages`. `RebuildChannelTable` runs first so the
    // table reflects those stages.
    ASSERT_TRUE(m.BuildShaderTreeFromFixedFunction());
    ASSERT_TRUE(g->Setup());
    ExpectValidPrograms(*m.ShaderMap(), false, q.what);
    // s[0] and s[5] scale x and y by 0.45; s[3] and s[7] move the quad to the quarter's centre.
    // The quad then spans ±0.5 ± 0.45 in clip space. In the right half, that is 0.05 to 0.95, or
    // pixels 33.6 to 62.4, leaving a margin in each quarter.
    zMatrix4 place;
    place.s[0] = place.s[5] = 0.45f;
    place.s[3] = q.x;
    place.s[7] = q.y;
    renderer_->SetModelMatrix(place);
    auto* data = static_cast<zGL3GeometryData*>(g->renderer_data);
    ASSERT_TRUE(renderer_->DrawProgramList(q.pass, data->lists[0], &m, nullptr));
  }
  zPicture grab;
  ASSERT_TRUE(renderer_->GrabDisplayToPicture(&grab));
  // The grab is compared with a stored PNG; the third argument is a path under the build directory
  // used for this comparison's output.
  const kvtest::GoldenResult r = kvtest::CompareWithGolden(
      grab, KV_SOURCE_DIR "/gl3/tests/fixtures/shader_map/stage_materials.png",
      std::string(KV_BINARY_DIR) + "/stage_materials");
  EXPECT_TRUE(r.match) << r.message;
}

// Maps built from texture stages (the common case) compile for every pass.
TEST(GL3MapCompiler, StageMapsAndTheDiffuseOnlyShape) {
  // Runs without a renderer, so only the compiler and the external validator are exercised. Each
  // material's stage-built map is checked in every pass, both unskinned and skinned.
  Korvane engine;
  const char* const kMaterials[] = {
      "<Material=<Id=\"plain\">>",
      "<Material=<Id=\"all\"><RenderMask=<VertexColor><NormalMapTangent>>"
      "<TextureStage=<Index=0><Active><Texture=\"d.tga\">>"
      "<TextureStage=<Index=1><Channel=\"Normal\"><Active><Texture=\"n.tga\">>"
      "<TextureStage=<Index=2><Channel=\"Reflection\"><Active><Texture=\"r.tga\"><UVSource=\"LSNormal\">>"
      "<TextureStage=<Index=3><Channel=\"Glossiness\"><Active><Texture=\"g.tga\"><UV=1>>"
      "<TextureStage=<Index=4><Channel=\"Opacity\"><Active><Texture=\"o.tga\"><UVSource=\"FrontMap\">>"
      "<TextureStage=<Index=5><Channel=\"Decal\"><Active><Texture=\"e.tga\"><UV=2>>>",
  };
  for (const char* body : kMaterials) {
    const std::string text = std::string("<ZML=1.0>\n") + body;
    zMetaFile doc;
    ASSERT_TRUE(doc.Parse(text.data(), text.size(), "m.zml"));
    zMaterial m(&engine);
    ASSERT_TRUE(m.FromMetaTag(doc.Roots().First()));
    ASSERT_NE(m.ShaderMap(), nullptr);
    ExpectValidPrograms(*m.ShaderMap(), false, body);
    ExpectValidPrograms(*m.ShaderMap(), true, body);
  }

  // The plain material: opacity from a uniform tested against the threshold
  // uniform (no number baked in), material colours read inside main().
  {
    // With an alpha threshold of 0.3, the source must not contain "0.3": the threshold is a
    // uniform declared right after the opacity parameter's uniform and followed by the dither
    // sampler. Material colours are read from `gl_FrontMaterial` after `main()` begins.
    const std::string text = "<ZML=1.0>\n<Material=<Id=\"plain\"><AlphaThreshold=0.3>>";
    zMetaFile doc;
    ASSERT_TRUE(doc.Parse(text.data(), text.size(), "m.zml"));
    zMaterial m(&engine);
    ASSERT_TRUE(m.FromMetaTag(doc.Roots().First()));
    GL3_RenderMapCompiler c;
    ASSERT_TRUE(c.CompilePass(kMapPassAttributes, *m.ShaderMap(), false));
    const std::string f = c.FragmentSource();
    const size_t main_at = f.find("void main()");
    // Both finds return the same position only if the three-line block starts exactly where the
    // opacity uniform is declared.
    EXPECT_EQ(f.find("uniform float _n_mat_param0000;\nuniform float alpha_threshold;\nuniform sampler2D dither_map;\n"),
              f.find("uniform float _n_mat_param0000;"));
    EXPECT_NE(f.find("if (_n_mat_param0000 < alpha_threshold) discard;\n"), std::string::npos);
    EXPECT_EQ(f.find("0.3"), std::string::npos);
    EXPECT_GT(f.find("vec4 _n_mat_param0001 = gl_FrontMaterial.diffuse;\n"), main_at);
    EXPECT_GT(f.find("float _n_mat_param0003 = gl_FrontMaterial.shininess / 256.0;\n"), main_at);
    EXPECT_TRUE(c.UsesDither());
  }

  // Only a diffuse sampler: pass 3 positions from the vertex stream, passes
  // the UV set, samples and writes the three targets with their defaults.
  zShaderMap map;
  zShaderBlock* s = map.NewBlock(kShaderBlockSampler2D);
  s->SetInput(0, map.NewBlock(kShaderBlockTexture));
  s->SetInput(1, map.NewBlock(kShaderBlockGeometryUV));
  map.SetSlot(kShaderSlotDiffuse, s);
  GL3_RenderMapCompiler c;
  ASSERT_TRUE(c.CompilePass(kMapPassAttributes, map, false));
  // The diffuse-only shape passes the UV and the vertex through varyings and transforms the
  // position by the built-in model-view-projection matrix. The fragment writes three outputs: the
  // sampled colour with alpha 1, (0, 0, 0, 0.1), and zeros.
  EXPECT_EQ(c.VertexSource(),
            "#version 110\nvarying vec2 _n_uv0001;\nvarying vec4 _n_vertex0003;\n\nvoid main()\n{\n"
            "_n_uv0001 = vec2(gl_MultiTexCoord0);\n_n_vertex0003 = gl_Vertex;\n"
            "gl_Position = gl_ModelViewProjectionMatrix * _n_vertex0003;\n}\n");
  EXPECT_EQ(c.FragmentSource(),
            "#version 110\nuniform sampler2D _n_sampler2D0000;\nvarying vec2 _n_uv0001;\nvarying vec4 _n_vertex0003;\n"
            "\nvoid main()\n{\nvec4 _n_color0002 = texture2D(_n_sampler2D0000, _n_uv0001);\n"
            "gl_FragData[0] = vec4(_n_color0002.xyz, 1.0);\ngl_FragData[1] = vec4(0.0, 0.0, 0.0, 0.1);\n"
            "gl_FragData[2] = vec4(0.0, 0.0, 0.0, 0.0);\n}\n");
  // The signature concatenates the block kinds the pass reads.
  EXPECT_EQ(c.Signature(), "Spl2dTT_Tex_UV0_Vertex_");

  // Two Texture blocks naming one texture are declared once.
  {
    zShaderMap twice;
    zTexture texture(&engine);
    zShaderBlock* uv = twice.NewBlock(kShaderBlockGeometryUV);
    zShaderBlock* samplers[2];
    for (zShaderBlock*& sampler : samplers) {
      zShaderBlock* tex = twice.NewBlock(kShaderBlockTexture);
      tex->texture = &texture;
      sampler = twice.NewBlock(kShaderBlockSampler2D);
      sampler->SetInput(0, tex);
      sampler->SetInput(1, uv);
    }
    zShaderBlock* add = twice.NewBlock(kShaderBlockAdd);
    add->SetInput(0, samplers[0]);
    add->SetInput(1, samplers[1]);
    twice.SetSlot(kShaderSlotDiffuse, add);
    GL3_RenderMapCompiler t;
    ASSERT_TRUE(t.CompilePass(kMapPassAttributes, twice, false));
    const std::string f = t.FragmentSource();
    // The first and last matches coincide, so "uniform sampler2D" appears at most once even though
    // two Texture blocks name the same texture.
    EXPECT_EQ(f.find("uniform sampler2D"), f.rfind("uniform sampler2D"));
    EXPECT_EQ(Validate(t.VertexSource(), t.FragmentSource()), "");
  }
  EXPECT_EQ(Validate(c.VertexSource(), c.FragmentSource()), "");
  // A null block compiles to −1.
  EXPECT_EQ(c.CompileShaderBlock(nullptr), -1);
}

}  // namespace
