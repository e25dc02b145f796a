// Shader-map programs on the OpenGL renderer (llvmpipe, headless):
//
// - compile time of a distinct graph: the GLSL text of its three passes
//   alone, and text plus link of the three programs on the device;
// - draw cost per object of a frame of 500 objects over 20 materials (5
//   graphs, each material with its own texture), drawn with the materials'
//   programs, against, in the same run, the same objects drawn by the
//   fixed-function queue. Both sort and cull the same item stack. The ratio
//   program / fixed is printed, with the programs linked during the measured
//   frames (target 0: nothing compiles after the first frame).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/korvane.h"
#include "core/zgeometry.h"
#include "core/zmaterial.h"
#include "core/zresources.h"
#include "core/zshadermap.h"
#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "gl3/common/zgl3mapcompiler.h"
#include "gl3/gl/zgl3geometry.h"
#include "gl3/gl3renderer.h"
#include "gl3/zgl3renderer.h"

namespace {

// Measures shader-map programs on the GL3 renderer in four benchmarks that share one World, built
// on first use: GLSL text generation alone, compile plus link into a material, a 500-object frame
// through the renderer's fixed-function queue, and the same frame drawn item by item through each
// material's program. BM_CompileAndLinkGraph puts material 0 back on its fixed-function tree when
// done, and BM_FixedFunctionFrame turns shaders back on as it leaves. The program frame therefore
// runs with the materials and flags the World set up. RatioReporter records each run's adjusted
// real time by benchmark name, and main prints the program / fixed ratio and the link count after
// every run has finished.
constexpr int kObjects = 500;
constexpr int kMaterials = 20;
constexpr int kSize = 256;

// Identity view and projection over the whole viewport, so an object's world position is its clip
// position directly; each frustum plane has a zero normal and offset 1, so every point gives the
// value 1 against every plane.
struct Camera : zRenderCamera {
  zMatrix4 ViewMatrix() const override { return zMatrix4(); }
  zMatrix4 ProjectionMatrix(float) const override { return zMatrix4(); }
  zVector ViewportFractions() const override { return {0.0f, 0.0f, 1.0f, 1.0f}; }
  zVector ViewerPosition() const override { return {0.0f, 0.0f, -1.0f, 1.0f}; }
  void FrustumPlanes(float, float planes[6][4]) const override {
    for (int i = 0; i < 6; ++i) planes[i][0] = planes[i][1] = planes[i][2] = 0.0f, planes[i][3] = 1.0f;
  }
};

// Always opaque and never invisible, so only culling decides whether an item draws; each geometry
// is shared by the 25 objects that use the same material.
struct Object : zRenderObject {
  zGeometry* geometry = nullptr;
  zMatrix4 world;
  zGeometry* RenderGeometry() const override { return geometry; }
  const zMatrix4& RenderWorldMatrix() override { return world; }
  float RenderAlpha() const override { return 1.0f; }
  bool RenderInvisible() const override { return false; }
};

// Picked by material index modulo 5, so each of the five sets serves four materials; snprintf gets
// the index twice, and sets with a single %d ignore the second. The empty last set leaves its
// materials with no texture stage.
const char* const kStageSets[5] = {
    "<TextureStage=<Index=0><Active><Texture=\"%d.tga\">>",
    "<RenderMask=<VertexColor>><TextureStage=<Index=0><Active><Texture=\"%d.tga\">>",
    "<TextureStage=<Index=0><Active><Texture=\"%d.tga\">>"
    "<TextureStage=<Index=1><Channel=\"Decal\"><Active><Texture=\"d%d.tga\">>",
    "<TextureStage=<Index=0><Active><Texture=\"%d.tga\">>"
    "<TextureStage=<Index=1><Channel=\"Specular\"><Active><Texture=\"s%d.tga\">>",
    "",
};

// The renderer, 20 materials on 20 small quads and 500 objects, made once.
struct World {
  // Exits the process when there is no GL context or a material fails to read, since every
  // benchmark needs both. setenv does not overwrite, so an SDL_VIDEODRIVER already in the
  // environment wins.
  World() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    zGL3RendererOptions().shader_library = KV_SOURCE_DIR "/data/src/default_shaders.zml";
    renderer = new zGL3Renderer(&engine, true);
    if (!renderer->OpenVideo(kSize, kSize, 32, 0)) {
      std::fprintf(stderr, "no OpenGL context\n");
      std::exit(1);
    }
    renderer->SetSystemFlag(kSystemDisableShader, false);
    // 1024 slots hold the 500 objects pushed each frame.
    renderer->AllocateItemStack(1024);
    renderer->SetViewCamera(&camera);
    for (int i = 0; i < kMaterials; ++i) {
      auto g = std::make_unique<zGeometry>(&engine);
      g->name = "quad";
      // A square 0.1 wide made of two triangles; bindings index the vertices, and uvs and colours
      // are given per binding, six each, in binding order: binding 1 is vertex 2 with uv (1, 1).
      g->vertices = {{-0.05f, -0.05f, 0, 1}, {0.05f, -0.05f, 0, 1}, {0.05f, 0.05f, 0, 1}, {-0.05f, 0.05f, 0, 1}};
      g->polygons = {zPolygon{3, 0}, zPolygon{3, 0}};
      g->bindings = {0, 2, 1, 0, 3, 2};
      g->uv_set_count = 1;
      g->uvs[0] = {{0, 0}, {1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}};
      g->colors.assign(6, zVector{0.5f, 0.5f, 0.5f, 1.0f});
      g->AllocateMaterials(1, true);
      char stages[512];
      std::snprintf(stages, sizeof stages, kStageSets[i % 5], i, i);
      const std::string text = std::string("<ZML=1.0>\n<Material=<Id=\"m\">") + stages + ">";
      zMetaFile doc;
      if (!doc.Parse(text.data(), text.size(), "m.zml") || !g->materials[0]->FromMetaTag(doc.Roots().First())) {
        std::fprintf(stderr, "material %d does not read\n", i);
        std::exit(1);
      }
      g->Setup();
      geometries.push_back(std::move(g));
    }
    // A 25 x 20 grid at z 0.5: x = -0.95 + 0.08 * (i % 25) runs from -0.95 to 0.97 and y = -0.95 +
    // 0.1 * (i / 25) from -0.95 to 0.95, inside the identity clip volume. s[3], s[7] and s[11] are
    // the translation entries, and object i uses material i % 20.
    objects.resize(kObjects);
    for (int i = 0; i < kObjects; ++i) {
      objects[i].geometry = geometries[i % kMaterials].get();
      objects[i].world.s[3] = -0.95f + 0.08f * static_cast<float>(i % 25);
      objects[i].world.s[7] = -0.95f + 0.1f * static_cast<float>(i / 25);
      objects[i].world.s[11] = 0.5f;
    }
  }
  // Each frame starts from an empty stack and pushes all 500 objects, so sorting and culling see
  // the same input every time.
  void Push() {
    renderer->EmptyItemStack();
    for (Object& o : objects) renderer->PushObject(&o);
  }
  // Members are built in declaration order, so the log capture exists before the engine and the
  // renderer are made.
  zLogCapture quiet;
  Korvane engine;
  Camera camera;
  zGL3Renderer* renderer = nullptr;
  std::vector<std::unique_ptr<zGeometry>> geometries;
  std::vector<Object> objects;
};

// Allocated once and never deleted, so the renderer and its GL context stay open until the process
// exits.
World& TheWorld() {
  static World* world = new World();
  return *world;
}

std::map<std::string, double> g_microseconds;
// Stays -1 until BM_ProgramFrame finishes a run; each run overwrites it, so the printed figure
// comes from the last run.
double g_links_during_frames = -1.0;

// A graph of fixed shape whose Build mask is the i-th of 6^4, so that every
// iteration compiles a new source.
zShaderMap* DistinctMap(Korvane& engine, int i) {
  auto* map = new zShaderMap();
  zShaderBlock* color = map->NewBlock(kShaderBlockColor);
  zShaderBlock* build = map->NewBlock(kShaderBlockBuild);
  // i is read as four base-6 digits, one per Build mask entry. For example, i = 7 gives masks 1,
  // 1, 0, 0.
  for (int k = 0; k < 4; ++k, i /= 6) {
    build->mask[k] = static_cast<uint8_t>(i % 6);
    build->SetInput(k, color);
  }
  zShaderBlock* tex = map->NewBlock(kShaderBlockTexture);
  // Every graph loads the same texture file; only the Build masks differ between graphs.
  tex->texture = engine.LoadTexture("bench.tga", true, true, 0.5f, false);
  zShaderBlock* sampler = map->NewBlock(kShaderBlockSampler2D);
  sampler->SetInput(0, tex);
  sampler->SetInput(1, map->NewBlock(kShaderBlockGeometryUV));
  zShaderBlock* mul = map->NewBlock(kShaderBlockMultiply);
  mul->SetInput(0, sampler);
  // The multiply takes Build only when its output is a vec4, otherwise the colour block directly.
  mul->SetInput(1, build->OutputType() == kShaderTypeVec4 ? build : color);
  map->SetSlot(kShaderSlotDiffuse, mul);
  map->SetSlot(kShaderSlotNormal, map->NewBlock(kShaderBlockGeometryNormal));
  zShaderBlock* opacity = map->NewBlock(kShaderBlockMaterialParameter);
  opacity->param_index = kShaderParamOpacity;
  map->SetSlot(kShaderSlotOpacity, opacity);
  return map;
}

void BM_CompileGraphText(benchmark::State& state) {
  Korvane engine;
  int i = 0;
  GL3_RenderMapCompiler c;
  size_t bytes = 0;
  for (auto _ : state) {
    // Cycles through all 1296 masks, so runs longer than that repeat sources; it uses a local
    // engine and compiler and no device.
    std::unique_ptr<zShaderMap> map(DistinctMap(engine, i++ % 1296));
    for (int32_t pass : {kMapPassNormalDepth, kMapPassAttributes, kMapPassShadowDepth}) {
      c.CompilePass(pass, *map, false);
      // The summed byte count, passed to DoNotOptimize, keeps the generated text from being
      // optimised away.
      bytes += c.VertexSource().size() + c.FragmentSource().size();
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.SetLabel("3 passes of GLSL text per graph");
}
BENCHMARK(BM_CompileGraphText)->Unit(benchmark::kMicrosecond);

void BM_CompileAndLinkGraph(benchmark::State& state) {
  World& w = TheWorld();
  zMaterial* m = w.geometries[0]->materials[0];
  int i = 0;
  // Links are counted as a difference from here, so links made by earlier benchmarks are excluded.
  const int32_t before = w.renderer->MapProgramsLinked();
  for (auto _ : state) {
    // Uses masks 1 to 1295 in turn on material 0; Update and glFinish are both inside the timed
    // loop, so device-side work is included.
    m->SetShaderMap(DistinctMap(w.engine, 1 + i++ % 1295));
    m->Update();
    glFinish();
  }
  state.counters["linked_per_graph"] =
      static_cast<double>(w.renderer->MapProgramsLinked() - before) / static_cast<double>(state.iterations());
  // Returns material 0 to a tree built from its fixed-function settings, so the frame benchmarks
  // do not draw with the last test graph.
  m->BuildShaderTreeFromFixedFunction();
  state.SetLabel("3 passes compiled, new programs linked (passes 2 and 6 do not read the diffuse graph)");
}
BENCHMARK(BM_CompileAndLinkGraph)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_FixedFunctionFrame(benchmark::State& state) {
  World& w = TheWorld();
  // Shaders are off only inside this benchmark; the flag is restored after the loop, and the
  // program frame depends on that.
  w.renderer->SetSystemFlag(kSystemDisableShader, true);
  for (auto _ : state) {
    w.Push();
    w.renderer->RenderQueue();
    glFinish();
  }
  w.renderer->SetSystemFlag(kSystemDisableShader, false);
  state.counters["objects"] = kObjects;
}
BENCHMARK(BM_FixedFunctionFrame)->Unit(benchmark::kMicrosecond);

void BM_ProgramFrame(benchmark::State& state) {
  World& w = TheWorld();
  zGL3Renderer* r = w.renderer;
  // Counted across every iteration, the first included and with no warm-up, so any link triggered
  // by drawing shows up.
  const int32_t before = r->MapProgramsLinked();
  for (auto _ : state) {
    w.Push();
    float planes[6][4];
    // Sorts and culls the stack itself with the camera's planes, then walks the sort keys in order
    // and draws each visible item.
    w.camera.FrustumPlanes(1.0f, planes);
    r->SortItemStack();
    r->CullItemStack(planes);
    r->SetProjectionMatrix(zMatrix4());
    r->SetViewMatrix(zMatrix4());
    // StackSortKeys()[k].index maps sorted position k to its stack item; every list of the
    // geometry draws with its own material in the attributes pass.
    for (int32_t k = 0; k < r->ItemCount(); ++k) {
      const zRenderStackItem& item = r->StackItems()[r->StackSortKeys()[k].index];
      if (!item.visible) continue;
      zGeometry* g = item.object->RenderGeometry();
      r->SetModelMatrix(item.object->RenderWorldMatrix());
      auto* data = static_cast<zGL3GeometryData*>(g->renderer_data);
      for (const zGL3GeometryList& list : data->lists)
        r->DrawProgramList(kMapPassAttributes, list, g->materials[list.material], item.object);
    }
    glFinish();
  }
  g_links_during_frames = r->MapProgramsLinked() - before;
  state.counters["objects"] = kObjects;
  state.counters["programs_linked"] = g_links_during_frames;
}
BENCHMARK(BM_ProgramFrame)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Only runs that finished without error are kept, keyed by name; the adjusted time is in the
    // benchmark's unit, microseconds for both frame benchmarks.
    for (const Run& run : runs)
      if (!run.error_occurred && run.iterations > 0) g_microseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  static void PrintRatio() {
    const double fixed = g_microseconds["BM_FixedFunctionFrame"];
    const double program = g_microseconds["BM_ProgramFrame"];
    // Prints nothing unless both frame benchmarks were recorded, for example when a filter
    // excludes one of them.
    if (fixed <= 0 || program <= 0) return;
    std::printf("frame of %d objects, %d materials: programs %.1f us (%.2f us per object), fixed function %.1f us "
                "(%.2f us per object); programs / fixed = %.2f; programs linked during the frames: %.0f (target 0)\n",
                kObjects, kMaterials, program, program / kObjects, fixed, fixed / kObjects, program / fixed,
                g_links_during_frames);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  RatioReporter::PrintRatio();
  benchmark::Shutdown();
  return 0;
}
