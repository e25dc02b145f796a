// The renderer-independent part of zRenderer: words, configuration, fog,
// item stack, drawing helpers, statistics overlay and shader libraries.

#include "core/zrenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/korvane.h"
#include "core/zgeometry.h"
#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "testsupport/testsupport.h"

namespace {

// A device that records lines, triangles, texts and shader loads.
class ProbeRenderer : public zNullRenderer {
 public:
  using zNullRenderer::zNullRenderer;
  // A null colour is recorded as {1, 1, 0, 1}, whose blue is 0. The DrawCross check that blue is 1
  // therefore proves a white colour was passed.
  void Line3D(const zVector& from, const zVector& to, const zRenderColor* color) override {
    lines.push_back({from, to});
    colors.push_back(color ? *color : zRenderColor{1, 1, 0, 1});
  }
  void DrawTriangle(const zVector*, const zRenderColor*, const zVector2*, zTexture*, uint32_t) override { ++triangles; }
  // Records the text along with x, y, size and the colour's red channel, packed into a zVector.
  void Write(zRasterFont*, const char* text, float x, float y, float size, bool, int32_t,
             const zRenderColor& color) override {
    texts.push_back(text);
    positions.push_back({x, y, size, color.r});
  }
  // Records shader names in load order and returns a shader already marked loaded and valid, so
  // loading never fails here.
  zRendererShader* LoadShader(const zString& name, const char* vertex, const char* pixel) override {
    loaded.push_back(name.CStr());
    auto* s = new zRendererShader(name);
    s->loaded = s->valid = true;
    return s;
  }
  struct Segment {
    zVector from, to;
  };
  std::vector<Segment> lines;
  std::vector<zRenderColor> colors;
  int triangles = 0;
  std::vector<std::string> texts;
  // Holds x, y, size and red as x, y, z and w.
  std::vector<zVector> positions;
  std::vector<std::string> loaded;
};

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override { Korvane::ResetState(); }
  void TearDown() override {
    Korvane::ResetState();
    // The loaded hook is set through a static call, so it is cleared here to keep it from reaching
    // later tests.
    zRenderer::SetShaderLibraryLoadedHook(nullptr);
  }
  Korvane engine_;
  // Declared after engine_, so the engine exists when the renderer is built on it.
  ProbeRenderer renderer_{&engine_, false};
  // Holds the library files the shader-library tests write and load.
  kvtest::TempDir dir_;
};

TEST_F(RendererTest, ControlAndSystemFlagsSetClearAndTestAnyBit) {
  struct Case {
    uint32_t start, bits;
    bool set;
    uint32_t result;
  };
  // Each case runs through both the control word and the system word, so both share the same set
  // and clear rules. The second case clears a bit that is already clear and leaves the word as it
  // was. The last clears one bit from an all-ones word.
  const Case cases[] = {
      {0x0, kRenderBloom | kRenderMotionBlur, true, 0x9},
      {0x16A, kRenderAmbientOcclusion, false, 0x16A},
      {0x1EA, kRenderBloom | kRenderDepthOfField, false, 0x1C2},
      {0xFFFFFFFF, kRenderVSync, false, 0xFFFFF7FF},
  };
  for (const Case& c : cases) {
    renderer_.SetControlWord(c.start);
    renderer_.SetControlFlag(c.bits, c.set);
    EXPECT_EQ(renderer_.ControlWord(), c.result) << c.start;
    renderer_.SetSystemWord(c.start);
    renderer_.SetSystemFlag(c.bits, c.set);
    EXPECT_EQ(renderer_.SystemWord(), c.result) << c.start;
  }
  renderer_.SetControlWord(kRenderShadowMapping);
  EXPECT_TRUE(renderer_.GetControlFlag(kRenderShadowMapping | kRenderBloom));  // any bit
  EXPECT_FALSE(renderer_.GetControlFlag(kRenderBloom | kRenderMotionBlur));
  renderer_.SetSystemWord(kSystemDisableShader);
  EXPECT_TRUE(renderer_.GetSystemFlag(kSystemDisableShader));
  EXPECT_FALSE(renderer_.GetSystemFlag(kSystemAntialiasing));
}

TEST_F(RendererTest, ConfigurationReadsEveryKeyAndWritesTheListedOnes) {
  zMetaFile in;
  const char* text =
      "<ZML=1.0><Bloom=1><MotionBlur=0><DisableShader=7><TextureForceSquare=1><EnableDebug=1>"
      "<DisableMultipleRenderTarget=1><Exposure=\"yes\"><DebugChannel=3>";
  ASSERT_TRUE(in.Parse(text, std::strlen(text), "renderer.conf"));
  renderer_.SetControlWord(kRenderMotionBlur | kRenderExposure);
  renderer_.ReadConfiguration(in);
  // Non-zero sets, zero clears, a key of another type leaves the bit.
  EXPECT_EQ(renderer_.ControlWord(), kRenderBloom | kRenderExposure);
  EXPECT_EQ(renderer_.SystemWord(), kSystemDisableShader | kSystemTextureForceSquare | kSystemEnableDebug |
                                        kSystemDisableMultipleRenderTarget);
  EXPECT_EQ(renderer_.DebugChannel(), 3);

  zMetaFile out;
  renderer_.WriteConfiguration(out);
  std::string saved;
  ASSERT_TRUE(out.SaveToText(saved));
  // Keys must appear in this order: each search starts where the previous key was found.
  const char* order[] = {"UseFloatTarget", "Antialiasing", "DisableShader", "TextureForceSquare",
                         "TextureForceTrueColor", "TextureNoCompression", "TextureNoDownscale", "Bloom",
                         "Exposure", "MotionBlur", "ShadowMapping", "LinearShadow", "DepthOfField",
                         "AmbientOcclusion", "FramebufferAsTexture", "LowResolutionFx", "DebugChannel"};
  size_t at = 0;
  for (const char* key : order) {
    size_t found = saved.find(std::string("<") + key + "=", at);
    ASSERT_NE(found, std::string::npos) << key;
    at = found;
  }
  // EnableDebug is read but never written.
  EXPECT_EQ(saved.find("EnableDebug"), std::string::npos);
  // DisableShader was read as 7 but is written as 1, so the written value reflects the flag, not
  // the input. The default of -5 shows whether the key is missing.
  EXPECT_EQ(out.GetInteger("DisableShader;", -5), 1);
  EXPECT_EQ(out.GetInteger("MotionBlur;", -5), 0);

  zMetaFile empty, out2;
  // Reading a file without DebugChannel resets it to -1. Writing then leaves the key out.
  renderer_.ReadConfiguration(empty);
  EXPECT_EQ(renderer_.DebugChannel(), -1);
  renderer_.WriteConfiguration(out2);
  EXPECT_EQ(out2.GetTag("DebugChannel;"), nullptr);
}

TEST_F(RendererTest, FogKeepsNearAboveTheMinimumAndFarBeyondNear) {
  // The defaults are fog off, near and far 0, and an opaque colour.
  EXPECT_FALSE(renderer_.FogEnabled());
  EXPECT_EQ(renderer_.FogNear(), 0.0f);
  EXPECT_EQ(renderer_.FogFar(), 0.0f);
  EXPECT_EQ(renderer_.FogColor().a, 1.0f);
  struct Case {
    float near_in, far_in, near_out, far_out;
  };
  // Two rules appear. A near of 0, or one below the minimum (0.0005), keeps the previous near. A
  // far at or below near, or NaN, becomes near + 0.001. In the fourth case the near stays 20, so
  // the far of 8 becomes 20.001.
  const Case cases[] = {
      {10.0f, 100.0f, 10.0f, 100.0f},
      {0.0f, 50.0f, 10.0f, 50.0f},      // near 0 keeps the previous near
      {20.0f, 5.0f, 20.0f, 20.001f},    // far below near
      {0.0005f, 8.0f, 20.0f, 20.001f},  // near kept at 20: far must pass it, not 0.0005
      {30.0f, 30.0f, 30.0f, 30.001f},   // far equal to near
      {1.0f, std::nanf(""), 1.0f, 1.001f},
  };
  for (const Case& c : cases) {
    renderer_.SetFog(true, {0.5f, 0.25f, 0.125f, 1.0f}, c.near_in, c.far_in);
    EXPECT_FLOAT_EQ(renderer_.FogNear(), c.near_out) << c.near_in << " " << c.far_in;
    EXPECT_FLOAT_EQ(renderer_.FogFar(), c.far_out) << c.near_in << " " << c.far_in;
    // The invariant across every case: far is strictly above near.
    EXPECT_GT(renderer_.FogFar(), renderer_.FogNear());
  }
  EXPECT_TRUE(renderer_.FogEnabled());
  EXPECT_EQ(renderer_.FogColor().g, 0.25f);
}

TEST_F(RendererTest, ItemStackRefusesPushesPastItsCapacity) {
  EXPECT_EQ(renderer_.ItemCapacity(), 0);
  zLogCapture log;
  // Before allocation the capacity is 0, so even the first push is refused and sets the overflow
  // flag.
  EXPECT_FALSE(renderer_.PushStackItem(nullptr, true, 1.0f));
  EXPECT_TRUE(renderer_.ItemStackOverflow());
  ASSERT_TRUE(renderer_.AllocateItemStack(3));
  EXPECT_FALSE(renderer_.ItemStackOverflow());
  // Item 1 is hidden, and depths run 5, 4, 3, so item 2 has depth 3.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(renderer_.PushStackItem(nullptr, i != 1, 5.0f - i));
  EXPECT_FALSE(renderer_.PushStackItem(nullptr, true, 0.0f));
  EXPECT_FALSE(renderer_.PushStackItem(nullptr, true, 0.0f));
  EXPECT_EQ(renderer_.ItemCount(), 3);
  EXPECT_TRUE(renderer_.ItemStackOverflow());
  EXPECT_FALSE(renderer_.StackItems()[1].visible);
  // Sort keys run parallel to the items, each holding its item's index and depth.
  EXPECT_EQ(renderer_.StackSortKeys()[2].index, 2);
  EXPECT_EQ(renderer_.StackSortKeys()[2].depth, 3.0f);
  int full = 0;
  for (const std::string& line : log.Lines())
    if (line.find("[!] zRenderer::PushObject") == 0 &&
        line.find("Item stack is full! Make more frequent call to CommitDisplay() or increase the display stack "
                  "size.") != std::string::npos)
      ++full;
  // One refused push before allocation and two after it give three lines.
  EXPECT_EQ(full, 3);  // every refused push
  // Counts are clamped into range: 99 gives 3 and -4 gives 0.
  renderer_.SetItemCount(99);
  EXPECT_EQ(renderer_.ItemCount(), 3);
  renderer_.SetItemCount(-4);
  EXPECT_EQ(renderer_.ItemCount(), 0);
  renderer_.EmptyItemStack();
  // Emptying clears the overflow flag.
  EXPECT_FALSE(renderer_.ItemStackOverflow());
}

TEST_F(RendererTest, DebugShapesDrawTheirSegmentCounts) {
  zMatrix4 identity;
  renderer_.DrawCross({1, 2, 3, 1});
  // Three segments, one along each axis. The x segment runs from 0 to 2 around x = 1, so each arm
  // has length 1, and the z segment ends at 3 + 1.
  ASSERT_EQ(renderer_.lines.size(), 3u);
  EXPECT_EQ(renderer_.lines[0].from.x, 0.0f);
  EXPECT_EQ(renderer_.lines[0].to.x, 2.0f);
  EXPECT_EQ(renderer_.lines[2].to.z, 4.0f);
  EXPECT_EQ(renderer_.colors[0].b, 1.0f);  // white by default
  renderer_.lines.clear();
  renderer_.DrawCircle(identity, 2.0f);
  // Twelve segments of 30 degrees each close the circle.
  EXPECT_EQ(renderer_.lines.size(), 12u);
  EXPECT_NEAR(renderer_.lines[3].from.y, 2.0f, 1e-5f);  // 90 degrees after three 30-degree steps
  renderer_.lines.clear();
  renderer_.DrawSphere(identity, 1.0f);
  EXPECT_EQ(renderer_.lines.size(), 72u);
  renderer_.lines.clear();
  renderer_.DrawSquare(identity);
  EXPECT_EQ(renderer_.lines.size(), 4u);
  renderer_.lines.clear();
  zMatrix4 moved;
  moved.s[3] = 10.0f;  // translation x
  renderer_.DrawBox(moved);
  ASSERT_EQ(renderer_.lines.size(), 12u);
  for (const auto& l : renderer_.lines) {
    // Every edge starts at 9.5 or 10.5 on x, so the box is the unit cube centred on the
    // translation.
    EXPECT_TRUE(l.from.x == 9.5f || l.from.x == 10.5f);
    float dx = l.to.x - l.from.x, dy = l.to.y - l.from.y, dz = l.to.z - l.from.z;
    EXPECT_FLOAT_EQ(dx * dx + dy * dy + dz * dz, 1.0f);  // unit edges
  }
  renderer_.DrawSolidBox(identity);
  EXPECT_EQ(renderer_.triangles, 12);
}

TEST_F(RendererTest, StatisticsOverlayWritesShadowThenColourAndWrapsColumns) {
  zRendererStatistics& s = renderer_.MutableStatistics();
  s.queue_passes = 4;
  s.objects_drawn = 10;
  s.triangles_drawn = 100;
  s.lists_drawn = 8;
  renderer_.DrawStatistics(nullptr, 0.1f, 0.8f, {1, 0, 0, 1});
  // Nine lines, each drawn twice.
  ASSERT_EQ(renderer_.texts.size(), 18u);
  EXPECT_EQ(renderer_.texts[0], "Renderer:");
  EXPECT_EQ(renderer_.texts[1], "Renderer:");
  EXPECT_EQ(renderer_.positions[0].w, 0.0f);  // shadow first
  EXPECT_EQ(renderer_.positions[1].w, 1.0f);
  // Every line uses size 0.375.
  EXPECT_EQ(renderer_.positions[1].z, 0.375f);
  // Ten objects over 4 passes show as 2, with the fraction dropped. Triangles give 100 / 4 = 25.
  EXPECT_EQ(renderer_.texts[13], "Object drawn = 10 (pass avg. = 2)");
  EXPECT_EQ(renderer_.texts[15], "Triangle drawn = 100 (pass avg. = 25)");
  EXPECT_EQ(renderer_.texts[17], "List drawn = 8 (avg. list length = 2.00, efficiency = 0.5000)");
  // 0.8 + 7 steps passes 0.955: the later lines start a column 0.5 right at 0.05.
  EXPECT_FLOAT_EQ(renderer_.positions[1].x, 0.1f);
  // 0.1 plus the 0.5 column offset.
  EXPECT_FLOAT_EQ(renderer_.positions[17].x, 0.6f);
  EXPECT_LT(renderer_.positions[17].y, 0.2f);

  renderer_.texts.clear();
  renderer_.ResetStatistics();
  renderer_.DrawStatistics(nullptr, 0.0f, 0.0f, {1, 1, 1, 1});
  EXPECT_EQ(renderer_.texts[13], "Object drawn = 0 (pass avg. = 0)");
  // With every count at zero, the averages show 0 and efficiency shows 1 instead of failing on a
  // division.
  EXPECT_EQ(renderer_.texts[17], "List drawn = 0 (avg. list length = 0.00, efficiency = 1.0000)");
}

// --- shader libraries --------------------------------------------------------------------

TEST_F(RendererTest, ShaderLibraryLoadsOnceAndFollowsIncludesWithoutCycling) {
  const char* shader = "<Shader=<Name=\"%s\"><Vertex=\"v\"><Pixel=\"p\">>";
  auto entry = [&](const char* name) {
    char buf[256];
    std::snprintf(buf, sizeof buf, shader, name);
    return std::string(buf);
  };
  // a.zml's Main profile includes b.zml's Other, and Other includes Main again. The loader must
  // stop that loop instead of reloading a.
  dir_.Write("a.zml", "<ZML=1.0><Main=" + entry("a::one") + "<Include=<Uri=\"" + dir_.File("b.zml") +
                          "\"><Tag=\"Other;\">>" + entry("a::two") + "<Comment=\"ignored\">>");
  dir_.Write("b.zml", "<ZML=1.0><Other=" + entry("b::one") + "<Include=<Uri=\"" + dir_.File("a.zml") +
                          "\"><Tag=\"Main;\">>>");
  zLogCapture log;
  ASSERT_TRUE(renderer_.LoadShaderLibrary(dir_.File("a.zml").c_str(), "Main;"));
  // Includes load in place, depth first: b::one comes between a's two shaders, and the include
  // back to a loads nothing.
  EXPECT_EQ(renderer_.loaded, (std::vector<std::string>{"a::one", "b::one", "a::two"}));
  EXPECT_EQ(renderer_.ShaderLibraries().Count(), 2);
  ASSERT_NE(renderer_.FindShader("b::one"), nullptr);
  // Library indices follow load order: a is 0 and b is 1.
  EXPECT_EQ(renderer_.FindShader("b::one")->library_index, 1);
  EXPECT_EQ(renderer_.FindShader("a::two")->library_index, 0);
  EXPECT_TRUE(log.Contains("Loading shader library '" + dir_.File("a.zml") + "' (profile Main;)...\n"));
  EXPECT_TRUE(log.Contains("-- Loading external shader library '" + dir_.File("b.zml") + "'.\n"));
  // The count is of all shaders loaded so far. b finishes with a::one and b::one (2), and a then
  // finishes with 3.
  EXPECT_TRUE(log.Contains("Done, 2 shader(s) in library.\n"));
  EXPECT_TRUE(log.Contains("Done, 3 shader(s) in library.\n"));

  // The same path again: true at once, nothing loaded, nothing logged.
  log.Clear();
  EXPECT_TRUE(renderer_.LoadShaderLibrary(dir_.File("a.zml").c_str(), "Main;"));
  EXPECT_EQ(renderer_.loaded.size(), 3u);
  EXPECT_TRUE(log.Lines().empty());

  // Releasing empties both the shader list and the library list.
  renderer_.ReleaseShaderLibraries();
  EXPECT_EQ(renderer_.Shaders().Count(), 0);
  EXPECT_EQ(renderer_.ShaderLibraries().Count(), 0);
}

TEST_F(RendererTest, ShaderLibraryReportsIncompleteEntriesAndGoesOn) {
  dir_.Write("lib.zml",
             "<ZML=1.0><Default="
             "<Shader=<Name=\"ok\"><Vertex=\"v\"><Pixel=\"p\">>"
             "<Shader=<Name=\"no_pixel\"><Vertex=\"v\">>"
             "<Shader=<Name=\"wrong_type\"><Vertex=\"v\"><Pixel=3>>"
             "<Include=<Uri=\"x.zml\">>"
             "<Include=<Uri=\"" +
                 dir_.File("missing.zml") +
                 "\"><Tag=\"Default;\">>"
                 "<Shader=<Name=\"last\"><Vertex=\"v\"><Pixel=\"p\">>>");
  zLogCapture log;
  // A null profile means 'Default', as the log shows.
  ASSERT_TRUE(renderer_.LoadShaderLibrary(dir_.File("lib.zml").c_str(), nullptr));
  EXPECT_EQ(renderer_.loaded, (std::vector<std::string>{"ok", "last"}));
  EXPECT_TRUE(log.Contains("(profile 'Default')...\n"));
  int incomplete_shader = 0, incomplete_include = 0, failed = 0;
  for (const std::string& line : log.Lines()) {
    if (line.find("shader incomplete (check <id>, <vertex> and <pixel> tags).") != std::string::npos)
      ++incomplete_shader;
    if (line.find("incomplete Include() command.") != std::string::npos) ++incomplete_include;
    if (line.find("[!] zRenderer::LoadShaderLibrary") == 0 && line.find("failed to load shader library.") != std::string::npos)
      ++failed;
  }
  // no_pixel lacks a Pixel tag, and wrong_type has an integer one. Both are skipped, and loading
  // goes on to "last".
  EXPECT_EQ(incomplete_shader, 2);
  // The first Include has no Tag. The second names a missing file, which logs one failure but does
  // not fail the outer load.
  EXPECT_EQ(incomplete_include, 1);
  EXPECT_EQ(failed, 1);
}

TEST_F(RendererTest, ShaderLibraryIncludeDepthIsBounded) {
  // A chain of 20 libraries, each including the next: 16 levels are followed.
  for (int i = 0; i < 20; ++i) {
    // Library i holds shader si and includes library i + 1. The last, l19, includes l20, which
    // does not exist and is never reached.
    std::string text = "<ZML=1.0><Default=<Shader=<Name=\"s" + std::to_string(i) +
                       "\"><Vertex=\"v\"><Pixel=\"p\">><Include=<Uri=\"" +
                       dir_.File("l" + std::to_string(i + 1) + ".zml") + "\"><Tag=\"Default;\">>>";
    dir_.Write("l" + std::to_string(i) + ".zml", text);
  }
  zLogCapture log;
  EXPECT_TRUE(renderer_.LoadShaderLibrary(dir_.File("l0.zml").c_str(), nullptr));
  // l0 plus 16 nested levels gives 17 shaders before the depth limit stops the chain.
  EXPECT_EQ(renderer_.loaded.size(), 17u);
  EXPECT_TRUE(log.Contains("includes nested deeper than 16.\n"));
}

// The hooks are plain function pointers with no context argument, so their data lives in globals.
zString* g_located = nullptr;
int g_loaded_hook_calls = 0;
// Rewrites the requested path to the fallback when one is set, and otherwise leaves it unchanged.
void LocateToFallback(zString& path) {
  if (g_located) path = *g_located;
}
void CountLoaded(const zString&) { ++g_loaded_hook_calls; }

TEST_F(RendererTest, ShaderLibraryFailuresAndTheLocateHook) {
  dir_.Write("noprofile.zml", "<ZML=1.0><Other=<Shader=<Name=\"x\"><Vertex=\"v\"><Pixel=\"p\">>>");
  dir_.Write("leaf.zml", "<ZML=1.0><GLSL_Deferred=7>");
  dir_.Write("real.zml", "<ZML=1.0><Default=<Shader=<Name=\"found\"><Vertex=\"v\"><Pixel=\"p\">>>");
  dir_.Write("broken.zml", "<ZML=1.0><Default=<Shader=");
  zLogCapture log;
  // Four ways to fail, each returning false with nothing loaded: the file is missing, the profile
  // is absent, the profile names a value, or the syntax is broken.
  EXPECT_FALSE(renderer_.LoadShaderLibrary(dir_.File("missing.zml").c_str(), nullptr));
  EXPECT_FALSE(renderer_.LoadShaderLibrary(dir_.File("noprofile.zml").c_str(), "GLSL_Deferred;"));
  EXPECT_FALSE(renderer_.LoadShaderLibrary(dir_.File("leaf.zml").c_str(), "GLSL_Deferred"));  // not a node
  EXPECT_FALSE(renderer_.LoadShaderLibrary(dir_.File("broken.zml").c_str(), nullptr));
  EXPECT_TRUE(renderer_.loaded.empty());

  zString fallback = dir_.File("real.zml").c_str();
  g_located = &fallback;
  // The locate hook rewrites a path that cannot be opened, so a bogus path ends up loading
  // real.zml.
  Korvane::State().locate_shader_library = LocateToFallback;
  zRenderer::SetShaderLibraryLoadedHook(CountLoaded);
  g_loaded_hook_calls = 0;
  EXPECT_TRUE(renderer_.LoadShaderLibrary("nowhere/shaders.zml", nullptr));
  EXPECT_EQ(renderer_.loaded, (std::vector<std::string>{"found"}));
  // The loaded hook runs once for the one library actually read.
  EXPECT_EQ(g_loaded_hook_calls, 1);
  // Listed under the requested path: asking again is answered at once.
  EXPECT_TRUE(renderer_.LoadShaderLibrary("nowhere/shaders.zml", nullptr));
  EXPECT_EQ(g_loaded_hook_calls, 1);
  // Clears the fallback so the locate hook no longer rewrites paths.
  g_located = nullptr;
}

}  // namespace

namespace {

// A queued object and a camera looking along +z from the origin with a 90
// degree view (planes x <= z, -x <= z, y <= z, -y <= z, 1 <= z <= 100).
struct FakeObject : zRenderObject {
  zGeometry* geometry = nullptr;
  zMatrix4 world;
  bool invisible = false;
  zGeometry* RenderGeometry() const override { return geometry; }
  const zMatrix4& RenderWorldMatrix() override { return world; }
  float RenderAlpha() const override { return 1.0f; }
  bool RenderInvisible() const override { return invisible; }
  // Writes the translation into s[3], s[7] and s[11], the same layout DrawBox's translation x
  // uses.
  void At(float x, float y, float z) { world.s[3] = x, world.s[7] = y, world.s[11] = z; }
};

struct FakeCamera : zRenderCamera {
  zMatrix4 ViewMatrix() const override { return zMatrix4(); }
  zMatrix4 ProjectionMatrix(float) const override { return zMatrix4(); }
  zVector ViewportFractions() const override { return zVector{0, 0, 1, 1}; }
  zVector ViewerPosition() const override { return zVector{0, 0, 0, 1}; }
  void FrustumPlanes(float, float planes[6][4]) const override {
    // Each row {a, b, c, d} keeps points where ax + by + cz + d >= 0. {-1, 0, 1, 0} gives x <= z,
    // and {0, 0, -1, 100} gives z <= 100.
    const float p[6][4] = {{-1, 0, 1, 0}, {1, 0, 1, 0}, {0, -1, 1, 0}, {0, 1, 1, 0}, {0, 0, 1, -1}, {0, 0, -1, 100}};
    for (int i = 0; i < 6; ++i)
      for (int k = 0; k < 4; ++k) planes[i][k] = p[i][k];
  }
};

}  // namespace

// Pushing needs a view camera and an uploaded geometry; the sort keeps the
// push order of equal depths; culling places the geometry box.
TEST_F(RendererTest, QueueRefusesWithoutCameraSortsStablyAndCullsPlacedBoxes) {
  ASSERT_TRUE(renderer_.AllocateItemStack(8));
  // bare has no renderer data, so it counts as not uploaded.
  zGeometry uploaded(nullptr), bare(nullptr);
  int data = 0;
  uploaded.renderer_data = &data;
  uploaded.bounds.min = zVector{-1, -1, -1, 1};
  uploaded.bounds.max = zVector{1, 1, 1, 1};
  FakeObject objects[5];
  for (FakeObject& o : objects) o.geometry = &uploaded;
  {
    zLogCapture log;
    // With no view camera set, every push is refused with a log line.
    EXPECT_FALSE(renderer_.PushObject(&objects[0]));
    EXPECT_TRUE(log.Contains("[!] zRenderer::PushObject")) << log.Text();
  }
  FakeCamera camera;
  renderer_.SetViewCamera(&camera);
  FakeObject no_geometry, not_uploaded, hidden;
  not_uploaded.geometry = &bare;
  hidden.geometry = &uploaded;
  hidden.invisible = true;
  // No geometry, geometry that is not uploaded, and an invisible object are each refused, and
  // nothing reaches the stack.
  for (FakeObject* o : {&no_geometry, &not_uploaded, &hidden}) EXPECT_FALSE(renderer_.PushObject(o));
  EXPECT_EQ(renderer_.ItemCount(), 0);
  // Depths 10, 5, 10, 5, 10: the sort gives 1, 3, 0, 2, 4.
  objects[0].At(0, 0, 10), objects[1].At(0, 0, 5), objects[2].At(0, 0, 10), objects[3].At(0, 0, 5);
  objects[4].At(0, 0, 10);
  for (FakeObject& o : objects) EXPECT_TRUE(renderer_.PushObject(&o));
  renderer_.SortItemStack();
  std::vector<int> order;
  for (int i = 0; i < 5; ++i) order.push_back(renderer_.StackSortKeys()[i].index);
  // Ascending depth, with ties kept in push order: the sort is stable.
  EXPECT_EQ(order, (std::vector<int>{1, 3, 0, 2, 4}));
  // Outside to the side, behind, straddling the edge, inside.
  objects[0].At(50, 0, 10), objects[1].At(0, 0, -5), objects[2].At(10, 0, 10.5f), objects[3].At(0, 0, 20);
  float planes[6][4];
  camera.FrustumPlanes(1.0f, planes);
  renderer_.CullItemStack(planes);
  // Object 0's box spans x 49..51 at z 9..11 and lies outside x <= z. Object 1 lies behind the
  // near plane. Object 2's box spans x 9..11 at z 9.5..11.5, straddles the edge and stays visible.
  const bool expected[5] = {false, false, true, true, true};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(renderer_.StackItems()[i].visible, expected[i]) << i;
  zVector lo{11, 0, 10.5f, 1}, hi{11, 0, 10.5f, 1};
  EXPECT_EQ(zRenderCullBox(planes, lo, hi), 0);  // just outside x <= z
  lo = zVector{9, -1, 9.5f, 1}, hi = zVector{11, 1, 11.5f, 1};
  // This is object 2's placed box, so a box giving 2 is one CullItemStack keeps.
  EXPECT_EQ(zRenderCullBox(planes, lo, hi), 2);
  // Detaches the local camera and the geometry's data pointer before they go out of scope.
  renderer_.SetViewCamera(nullptr);
  uploaded.renderer_data = nullptr;
}
