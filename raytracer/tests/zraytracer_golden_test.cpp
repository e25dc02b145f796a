// Small traced pictures against their golden TGA files
// (fixtures/golden/<name>.tga). A picture matches when no channel differs
// by more than 2 levels in more than 0.5% of its pixels. On a mismatch the
// picture is written next to the build as raytracer_<name>.tga. Setting
// KV_UPDATE_GOLDEN=1 rewrites the golden files from the current output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/zresources.h"
#include "core/zshadermap.h"
#include "picture/zpicture_io.h"
#include "picture/zpicture_ops.h"
#include "raytracer/tests/rt_fixture.h"

namespace rttest {
namespace {

const std::string kGolden = KV_SOURCE_DIR "/raytracer/tests/fixtures/golden/";

bool WriteTga(const zPicture& picture, const std::string& path) {
  uint8_t* bytes = nullptr;
  size_t size = 0;
  if (!EncodePictureTGA(&picture, &bytes, &size)) return false;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  delete[] bytes;
  return static_cast<bool>(out);
}

void ExpectGolden(const zPicture& picture, const std::string& name) {
  const std::string path = kGolden + name + ".tga";
  const char* update = std::getenv("KV_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    ASSERT_TRUE(WriteTga(picture, path)) << path;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing golden " << path << " (run with KV_UPDATE_GOLDEN=1 to make it)";
  std::stringstream text;
  text << in.rdbuf();
  const std::string bytes = text.str();
  zPicture golden;
  ASSERT_TRUE(ReadPictureTGA(&golden, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << path;
  ASSERT_EQ(golden.Width(), picture.Width()) << name;
  ASSERT_EQ(golden.Height(), picture.Height()) << name;
  golden.ConvertFormat(picture.GetPixelFormat().Desc());
  int differing = 0;
  const int count = picture.Width() * picture.Height();
  for (int i = 0; i < count * 4; i += 4)
    for (int c = 0; c < 4; ++c)
      if (std::abs(int(picture.Pixels()[i + c]) - int(golden.Pixels()[i + c])) > 2) {
        ++differing;
        break;
      }
  if (differing * 200 > count) {
    const std::string actual = std::string(KV_BINARY_DIR) + "/raytracer_" + name + ".tga";
    WriteTga(picture, actual);
    ADD_FAILURE() << name << ": " << differing << " of " << count << " pixels differ; the picture is in " << actual;
  }
}

class GoldenTest : public TracerTest {
 protected:
  zRaytracerSettings NoAA() {
    zRaytracerSettings s;
    s.aa_on = 0;
    return s;
  }
  void Trace(const zRaytracerSettings& s, zPicture& picture) {
    tracer->ApplySettings(s);
    EXPECT_TRUE(Render(picture, 96, 64));
  }
  // Mean brightness of a block of pixels.
  static float Mean(const zPicture& p, int x0, int y0, int x1, int y1) {
    float sum = 0.0f;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const uint8_t* px = Px(p, x, y);
        sum += px[0] + px[1] + px[2];
      }
    return sum / ((x1 - x0) * (y1 - y0) * 3.0f);
  }
};

TEST_F(GoldenTest, DiffuseSphereCastsAShadow) {
  SphereOverFloor(0.7f, 0.7f, 0.7f);
  zPicture picture;
  Trace(NoAA(), picture);
  // The floor under the sphere lies in its shadow: black there (no
  // ambient light), lit beside it.
  EXPECT_LT(Mean(picture, 40, 52, 56, 55), 1.0f);
  EXPECT_GT(Mean(picture, 2, 52, 14, 55), 150.0f);
  ExpectGolden(picture, "diffuse_shadow");
}

TEST_F(GoldenTest, TransparentBlockerLetsPartOfTheLightThrough) {
  Add(Floor(&engine, 12.0f, 0.8f, 0.8f, 0.8f), zVector{0, -1, 0, 1});
  auto pane = Floor(&engine, 2.0f, 1.0f, 0.1f, 0.1f);
  pane->materials[0]->opacity = 0.5f;
  Add(std::move(pane), zVector{0, 0.5f, 1.0f, 1});
  Light(kLightPoint, zVector{0.0f, 5.0f, 1.0f, 1.0f}, true);
  scene->ambient_color = {0.2f, 0.2f, 0.2f, 1.0f};
  zPicture transparent;
  Trace(NoAA(), transparent);
  ExpectGolden(transparent, "transparent_shadow");
  // An opaque pane of the same colour casts a full shadow: the
  // transparent pane's shadow lies between it and the lit floor.
  geometries[1]->materials[0]->opacity = 1.0f;
  zPicture opaque;
  Trace(NoAA(), opaque);
  // The floor under the pane against the floor to the side.
  const float lit = Mean(transparent, 2, 48, 10, 52);
  const float through = Mean(transparent, 44, 48, 52, 52);
  const float blocked = Mean(opaque, 44, 48, 52, 52);
  EXPECT_LT(blocked, through);
  EXPECT_LT(through, lit);
}

TEST_F(GoldenTest, MirrorShowsTheSphereInFrontOfIt) {
  auto mirror = Wall(&engine, 8.0f, 0.0f, 0.0f, 0.0f);
  mirror->materials[0]->reflection = 1.0f;
  Add(std::move(mirror), zVector{0, 0, 3.0f, 1});
  // A green sphere to the right, near the camera: seen at the right edge,
  // and small in the mirror right of the centre.
  Add(Sphere(&engine, 0.8f, 20, 12, 0.1f, 0.9f, 0.1f), zVector{1.2f, 0, -3.0f, 1});
  Light(kLightPoint, zVector{2.0f, 3.0f, 0.0f, 1.0f}, false);
  scene->ambient_color = {0.2f, 0.2f, 0.2f, 1.0f};
  camera->Camera()->SetPosition(zVector{0.0f, 0.0f, -6.0f, 1.0f});
  zRaytracerSettings s = NoAA();
  zPicture with;
  Trace(s, with);
  s.reflections_on = 0;
  zPicture without;
  Trace(s, without);
  // The mirror is black itself: green there only with reflections.
  const uint8_t* mirrored = Px(with, 56, 32);
  EXPECT_GT(mirrored[1], 40);
  EXPECT_GT(mirrored[1], mirrored[2] * 2);
  EXPECT_EQ(Px(without, 56, 32)[1], 0);
  ExpectGolden(with, "mirror");
}

TEST_F(GoldenTest, GlobalIlluminationReplacesTheAmbientTerm) {
  SphereOverFloor(0.9f, 0.9f, 0.9f);
  scene->ambient_color = {0.3f, 0.3f, 0.3f, 1.0f};
  scene->background_color = {0.5f, 0.6f, 0.9f, 1.0f};
  zRaytracerSettings s = NoAA();
  zPicture off;
  Trace(s, off);
  ExpectGolden(off, "gi_off");
  s.gi_on = 1;
  s.gi_samples = 4;
  zSystemRandom().Seed(77);
  zPicture on;
  Trace(s, on);
  ExpectGolden(on, "gi_on");
  // With GI the shadowed floor is lit by the sky: it differs from flat ambient.
  EXPECT_NE(Mean(off, 40, 56, 56, 62), Mean(on, 40, 56, 56, 62));
}

TEST_F(GoldenTest, AntiAliasingSoftensAnEdge) {
  auto wall = Wall(&engine, 2.0f, 1.0f, 1.0f, 1.0f);
  wall->materials[0]->self_illum = {1.0f, 1.0f, 1.0f, 1.0f};
  zMObject* object = Add(std::move(wall), zVector{0, 0, 0, 1});
  object->Object()->SetRotation(zVector{0.0f, 0.0f, 0.3f, 0.0f});
  zRaytracerSettings s;
  s.aa_grid = 4;
  zPicture smooth;
  Trace(s, smooth);
  ExpectGolden(smooth, "aa_edge");
  zPicture hard;
  Trace(NoAA(), hard);
  auto levels = [](const zPicture& p) {
    int between = 0;
    for (int i = 0; i < p.Width() * p.Height(); ++i) {
      const int g = p.Pixels()[i * 4 + 1];
      if (g > 10 && g < 245) ++between;
    }
    return between;
  };
  EXPECT_EQ(levels(hard), 0);
  EXPECT_GT(levels(smooth), 40);
}

TEST_F(GoldenTest, InterlacedSequenceOfTwoCallsIsWoven) {
  zMObject* sphere = Add(Sphere(&engine, 1.0f, 24, 16, 0.9f, 0.9f, 0.9f), zVector{0, 0, 0, 1});
  Add(Floor(&engine, 12.0f, 0.5f, 0.6f, 0.7f), zVector{0, -1, 0, 1});
  Light(kLightPoint, zVector{1.5f, 6.0f, -1.0f, 1.0f}, true);
  zRaytracerSettings s = NoAA();
  s.interlace_on = 1;
  tracer->ApplySettings(s);
  ASSERT_TRUE(tracer->SetScene(scene));
  tracer->StartInterlacedSequence();
  zPicture first, second;
  ASSERT_TRUE(tracer->Trace(&first, 96, 64));
  // Between the calls the sphere moves: the woven frame holds both fields.
  sphere->Object()->SetPosition(zVector{0.4f, 0.0f, 0.0f, 1.0f});
  ASSERT_TRUE(tracer->SetScene(scene));
  ASSERT_TRUE(tracer->Trace(&second, 96, 64));
  ASSERT_EQ(second.Height(), 64);
  ExpectGolden(second, "interlaced");
}

// Materials drawn through their shader maps: the sphere's colour is its
// normal packed into [0, 1], the floor samples a 2 x 2 checker texture at
// its object-space x and z (wrapped), and the sphere's opacity and emission
// come from constants.
TEST_F(GoldenTest, ShaderMapMaterials) {
  SphereOverFloor(1.0f, 1.0f, 1.0f);
  scene->ambient_color = {0.2f, 0.2f, 0.2f, 1.0f};
  zTexture checker(&engine);
  ASSERT_TRUE(checker.picture.Allocate(2, 2));
  for (int i = 0; i < 4; ++i) {
    const float c = ((i & 1) ^ (i >> 1)) ? 0.9f : 0.2f;
    SetPicturePixel(&checker.picture, static_cast<float>(i & 1), static_cast<float>(i >> 1), {c, c, 0.3f, 1.0f}, nullptr);
  }
  auto constant = [](zShaderMap* map, int32_t type, float x, float y, float z, float w) {
    zShaderBlock* b = map->NewBlock(kShaderBlockConstant);
    b->constant_type = type;
    b->value[0] = x, b->value[1] = y, b->value[2] = z, b->value[3] = w;
    return b;
  };
  zShaderMap* sphere_map = new zShaderMap();
  {
    zShaderBlock* normalized = sphere_map->NewBlock(kShaderBlockNormalize);
    ASSERT_TRUE(normalized->SetInput(0, sphere_map->NewBlock(kShaderBlockGeometryNormal)));
    zShaderBlock* packed = sphere_map->NewBlock(kShaderBlockPackVector);
    ASSERT_TRUE(packed->SetInput(0, normalized));
    ASSERT_TRUE(sphere_map->SetSlot(kShaderSlotDiffuse, packed));
    ASSERT_TRUE(sphere_map->SetSlot(kShaderSlotConstant, constant(sphere_map, kShaderTypeVec3, 0.05f, 0.0f, 0.1f, 0)));
    ASSERT_TRUE(sphere_map->SetSlot(kShaderSlotOpacity, constant(sphere_map, kShaderTypeFloat, 0.8f, 0, 0, 0)));
  }
  zShaderMap* floor_map = new zShaderMap();
  {
    zShaderBlock* xz = floor_map->NewBlock(kShaderBlockSwizzle);
    xz->mask[0] = 1, xz->mask[1] = 3, xz->mask[2] = 0, xz->mask[3] = 0;
    ASSERT_TRUE(xz->SetInput(0, floor_map->NewBlock(kShaderBlockVertexStream)));
    zShaderBlock* scaled = floor_map->NewBlock(kShaderBlockMultiply);
    ASSERT_TRUE(scaled->SetInput(0, xz));
    ASSERT_TRUE(scaled->SetInput(1, constant(floor_map, kShaderTypeVec2, 0.5f, 0.5f, 0, 0)));
    zShaderBlock* texture = floor_map->NewBlock(kShaderBlockTexture);
    texture->texture = &checker;
    zShaderBlock* sampler = floor_map->NewBlock(kShaderBlockSampler2D);
    ASSERT_TRUE(sampler->SetInput(0, texture));
    ASSERT_TRUE(sampler->SetInput(1, scaled));
    ASSERT_TRUE(floor_map->SetSlot(kShaderSlotDiffuse, sampler));
  }
  zMaterial* sphere = geometries[0]->materials[0];
  zMaterial* floor = geometries[1]->materials[0];
  sphere->render_flags &= ~kMaterialRenderFixedFunction;
  floor->render_flags &= ~kMaterialRenderFixedFunction;
  sphere->SetShaderMap(sphere_map);
  floor->SetShaderMap(floor_map);
  zPicture picture;
  Trace(NoAA(), picture);
  // The sphere's top faces +y: packed green above its blue-ish middle.
  const uint8_t* top = Px(picture, 48, 14);
  EXPECT_GT(top[1], top[0]);
  // Neighbouring floor squares differ.
  EXPECT_GT(std::abs(Mean(picture, 4, 58, 8, 62) - Mean(picture, 18, 58, 22, 62)) +
                std::abs(Mean(picture, 4, 58, 8, 62) - Mean(picture, 86, 58, 90, 62)),
            20.0f);
  ExpectGolden(picture, "shader_map");
  sphere->SetShaderMap(nullptr);
  floor->SetShaderMap(nullptr);
}

}  // namespace
}  // namespace rttest
