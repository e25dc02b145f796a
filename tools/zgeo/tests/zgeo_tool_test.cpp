// The zgeo tool, run as a program: our own OBJ and glTF fixtures converted
// to geometry ZML that loads with the same triangle count and bounds.

#include <gtest/gtest.h>

#include "kv_version.h"
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "core/korvane.h"
#include "core/zgeometry.h"
#include "core/zmaterial.h"
#include "testsupport/testsupport.h"

namespace {

// Fixture models that ship with the tests.
const std::string kFixtures = KV_SOURCE_DIR "/tools/zgeo/tests/fixtures/";

struct ToolRun {
  int status;
  std::string output;  // stdout and stderr together
};

// Status is -1 when the pipe cannot be opened or the process does not exit normally.
ToolRun Zgeo(const std::string& arguments) {
  std::string command = std::string(KV_BINARY_DIR) + "/bin/zgeo " + arguments + " 2>&1";
  ToolRun run{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Counts fan triangles, corners minus two per polygon, so a quad gives 2; polygons under three
// corners add nothing.
int64_t Triangles(const zGeometry& g) {
  int64_t n = 0;
  for (const zPolygon& p : g.polygons) n += p.corner_count >= 3 ? p.corner_count - 2 : 0;
  return n;
}

class ZgeoTool : public testing::Test {
 protected:
  void SetUp() override { Korvane::ResetState(); }
  kvtest::TempDir dir;
  Korvane engine;
};

TEST_F(ZgeoTool, ConvertsModelsIntoGeometriesThatLoad) {
  struct Case {
    const char* model;
    const char* flags;
    int64_t triangles;
    zVector min, max;
    int32_t bones;
  } cases[] = {
      {"crate.obj", "", 12, {-1.0f, 0.0f, -0.5f}, {1.0f, 1.0f, 0.5f}, 0},
      {"crate.obj", "--ascii", 12, {-1.0f, 0.0f, -0.5f}, {1.0f, 1.0f, 0.5f}, 0},
      {"strip.gltf", "", 4, {0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 0.0f}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.flags);
    // Each case overwrites the same output file.
    const std::string out = dir.File("out.zml");
    ToolRun run = Zgeo("convert " + kFixtures + c.model + " " + out + " " + c.flags);
    ASSERT_EQ(run.status, 0) << run.output;
    // Matches the "N triangles" part of convert's summary line.
    EXPECT_NE(run.output.find(std::to_string(c.triangles) + " triangles"), std::string::npos) << run.output;
    zGeometry g(&engine);
    ASSERT_TRUE(g.Load(out.c_str()));
    EXPECT_TRUE(g.Validate());
    EXPECT_EQ(Triangles(g), c.triangles);
    // Bounds are recomputed from the loaded vertices before comparing.
    g.ComputeBoundingBox();
    EXPECT_FLOAT_EQ(g.bounds.min.x, c.min.x);
    EXPECT_FLOAT_EQ(g.bounds.min.y, c.min.y);
    EXPECT_FLOAT_EQ(g.bounds.min.z, c.min.z);
    EXPECT_FLOAT_EQ(g.bounds.max.x, c.max.x);
    EXPECT_FLOAT_EQ(g.bounds.max.y, c.max.y);
    EXPECT_FLOAT_EQ(g.bounds.max.z, c.max.z);
    EXPECT_EQ(g.BoneCount(), c.bones);
    EXPECT_EQ(g.uv_set_count, 1);
    // One normal per binding.
    EXPECT_EQ(g.vertex_normals.size(), g.bindings.size());
  }
}

TEST_F(ZgeoTool, KeepsMaterialsQuadsAndSkins) {
  const std::string crate = dir.File("crate.zml");
  ASSERT_EQ(Zgeo("convert " + kFixtures + "crate.obj " + crate).status, 0);
  zGeometry g(&engine);
  ASSERT_TRUE(g.Load(crate.c_str()));
  // Six polygons for twelve triangles means the crate's faces were written as quads.
  EXPECT_EQ(g.PolygonCount(), 6) << "quads stay quads";
  const uint16_t wood = g.GetMaterialIndex("wood");
  ASSERT_NE(wood, kGeometryNoMaterial);
  const zMaterial* m = g.GetMaterial(wood);
  EXPECT_FLOAT_EQ(m->diffuse.g, 0.4f);
  EXPECT_FLOAT_EQ(m->specular.r, 0.1f);
  // ChannelStage is called on a non-const material, hence the const_cast on the pointer
  // GetMaterial returns.
  const zTextureStage* stage = const_cast<zMaterial*>(m)->ChannelStage(kChannelDiffuse);
  ASSERT_NE(stage, nullptr);
  ASSERT_NE(stage->texture, nullptr);
  EXPECT_EQ(stage->texture->Name(), "wood.tga");
  int sides = 0;
  for (const zPolygon& p : g.polygons) sides += p.material == wood;
  // Four of the crate's six faces use the wood material.
  EXPECT_EQ(sides, 4);

  const std::string strip = dir.File("strip.zml");
  ASSERT_EQ(Zgeo("convert " + kFixtures + "strip.gltf " + strip).status, 0);
  zGeometry s(&engine);
  ASSERT_TRUE(s.Load(strip.c_str()));
  // The skin holds one entry per vertex.
  ASSERT_EQ(s.skin.size(), size_t(s.VertexCount()));
  EXPECT_EQ(s.bone_names[0], "base");
  EXPECT_EQ(s.bone_names[1], "top");
  EXPECT_FLOAT_EQ(s.GetMaterial(s.GetMaterialIndex("cloth"))->diffuse.b, 1.0f);
  int halves = 0;
  // Only vertices at y = 1, midway up a strip whose bounds run from 0 to 2, are checked; both must
  // split their weight evenly between the two bones, within one step of 1/255.
  for (int32_t v = 0; v < s.VertexCount(); ++v) {
    if (s.vertices[v].y != 1.0f) continue;
    ++halves;
    EXPECT_NEAR(s.skin[v].weight[0] + s.skin[v].weight[1], 1.0f, 1e-5f);
    EXPECT_NEAR(s.skin[v].weight[0], 0.5f, 1.0f / 255.0f);
  }
  EXPECT_EQ(halves, 2);
}

TEST_F(ZgeoTool, InfoPrintsCountsAndBounds) {
  const std::string out = dir.File("crate.zml");
  ASSERT_EQ(Zgeo("convert " + kFixtures + "crate.obj " + out).status, 0);
  ToolRun run = Zgeo("info " + out);
  ASSERT_EQ(run.status, 0) << run.output;
  // Each line must appear in info's output; the bounds use %g, so -0.5 prints without trailing
  // zeros, and two spaces separate minimum from maximum.
  for (const char* line : {"vertices 24\n", "polygons 6\n", "triangles 12\n", "uv sets 1\n", "bones 0\n",
                           "  material 'wood' diffuse 0.600 0.400 0.200 1.000\n", "bounds -1 0 -0.5  1 1 0.5\n"})
    EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
}

TEST_F(ZgeoTool, CommandLineAndFailures) {
  struct Case {
    std::string arguments;
    int status;
    const char* output;
  } cases[] = {
      {"--help", 0, "usage: zgeo COMMAND"},
      {"--version", 0, "zgeo " KV_VERSION "\n"},
      {"", 2, "usage: zgeo COMMAND"},
      {"explode x", 2, "unknown command 'explode'"},
      {"convert " + kFixtures + "crate.obj", 2, "usage:"},
      {"convert " + dir.File("missing.obj") + " " + dir.File("o.zml"), 1, "cannot import"},
      {"info " + kFixtures + "crate.obj", 1, "not a readable geometry file"},
      {"info " + dir.File("missing.zml"), 1, "not a readable geometry file"},
  };
  // A model with only point elements and no faces; its conversion below must fail with status 1.
  ASSERT_TRUE(dir.Write("points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\np 1\np 2\n"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ToolRun run = Zgeo(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_NE(run.output.find(c.output), std::string::npos) << run.output;
  }
  ToolRun run = Zgeo("convert " + dir.File("points.obj") + " " + dir.File("p.zml"));
  EXPECT_EQ(run.status, 1) << run.output;
}

}  // namespace
