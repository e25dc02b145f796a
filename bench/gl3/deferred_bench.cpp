// The deferred frame on the OpenGL renderer (llvmpipe, headless, 1024 x 768):
//
// - a room like the demo's (floor, back and side walls, 24 crates) lit by 8
//   point lights: the deferred frame against, in the same run, the
//   fixed-function frame of the same queue (DisableShader set); the ratio
//   deferred / fixed is printed;
// - the cost of one light by its screen coverage: frames with 32 copies of a
//   light covering about 10 % of the screen, and 32 of one around the camera
//   covering all of it, less the frame without lights, per light. The
//   coverage is counted with an occlusion query (GL_SAMPLES_PASSED) and
//   printed beside the ratio small / whole (target: at most 0.2).
#define GL_GLEXT_PROTOTYPES 1
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/korvane.h"
#include "core/zgeometry.h"
#include "core/zmaterial.h"
#include "framework/data_structure/zlog.h"
#include "gl3/gl3renderer.h"
#include "gl3/zgl3renderer.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kLights = 8;
// Copies of the small and of the whole-screen light, so that their cost
// stands out of the frame's own.
constexpr int kCopies = 32;

// At the origin looking along +z: 90 degrees vertically, near 0.5, far 100.
struct Camera : zRenderCamera {
  zMatrix4 ViewMatrix() const override { return zMatrix4(); }
  zMatrix4 ProjectionMatrix(float aspect) const override {
    zMatrix4 p;
    const float n = 0.5f, f = 100.0f;
    p.s[0] = 1.0f / aspect, p.s[5] = 1.0f, p.s[10] = f / (f - n), p.s[11] = -f * n / (f - n), p.s[14] = 1.0f,
    p.s[15] = 0.0f;
    return p;
  }
  zVector ViewportFractions() const override { return {0.0f, 0.0f, 1.0f, 1.0f}; }
  zVector ViewerPosition() const override { return {0.0f, 0.0f, 0.0f, 1.0f}; }
  void FrustumPlanes(float, float planes[6][4]) const override {
    for (int i = 0; i < 6; ++i) planes[i][0] = planes[i][1] = planes[i][2] = 0.0f, planes[i][3] = 1.0f;
  }
};

struct Light : zRenderLight {
  zRenderLightState state;
  zRenderLightState RenderState() override { return state; }
};

struct Object : zRenderObject {
  zGeometry* geometry = nullptr;
  zMatrix4 world;
  zGeometry* RenderGeometry() const override { return geometry; }
  const zMatrix4& RenderWorldMatrix() override { return world; }
  float RenderAlpha() const override { return 1.0f; }
  bool RenderInvisible() const override { return false; }
};

struct Lights {
  std::vector<Light*> lights;
};

bool Answer(int32_t request, void* record) {
  auto* r = static_cast<zRenderPropertyRequest*>(record);
  auto* lights = static_cast<Lights*>(r->context);
  if (request == kRenderRequestAmbient) {
    r->ambient[0] = r->ambient[1] = r->ambient[2] = 0.15f;
  } else if (request == kRenderRequestViewLights) {
    // Pages of eight; the cursor holds the index of the next light.
    size_t next = static_cast<size_t>(reinterpret_cast<uintptr_t>(r->cursor));
    r->result_count = 0;
    while (next < lights->lights.size() && r->result_count < static_cast<uint32_t>(kRenderRequestMaxLights))
      r->results[r->result_count++] = lights->lights[next++];
    r->cursor = next < lights->lights.size() ? reinterpret_cast<void*>(static_cast<uintptr_t>(next)) : nullptr;
  }
  r->answered = 1;
  return true;
}

zVector Cross(const zVector& a, const zVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 1.0f};
}

// A box of half sizes (x, y, z) around the origin, its faces wound as the
// engine culls them (clockwise as seen from outside).
std::unique_ptr<zGeometry> Box(Korvane& engine, float hx, float hy, float hz, float grey) {
  auto g = std::make_unique<zGeometry>(&engine);
  g->name = "box";
  const zVector normals[6] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, 1}, {0, 0, -1, 1}};
  for (int f = 0; f < 6; ++f) {
    const zVector& n = normals[f];
    const zVector up = n.y != 0.0f ? zVector{0, 0, 1, 1} : zVector{0, 1, 0, 1};
    const zVector right = Cross(n, up);
    auto corner = [&](float su, float sv) {
      return zVector{(n.x + su * right.x + sv * up.x) * hx, (n.y + su * right.y + sv * up.y) * hy,
                     (n.z + su * right.z + sv * up.z) * hz, 1.0f};
    };
    const int32_t base = static_cast<int32_t>(g->vertices.size());
    g->vertices.push_back(corner(-1, -1));
    g->vertices.push_back(corner(1, -1));
    g->vertices.push_back(corner(1, 1));
    g->vertices.push_back(corner(-1, 1));
    g->polygons.push_back(zPolygon{3, 0});
    g->polygons.push_back(zPolygon{3, 0});
    for (int32_t k : {0, 2, 1, 0, 3, 2}) {
      g->bindings.push_back(base + k);
      g->vertex_normals.push_back(n);
    }
  }
  g->AllocateMaterials(1, true);
  zMaterial& m = *g->materials[0];
  m.render_flags = kMaterialRenderSmooth;
  m.diffuse = {grey, grey * 0.95f, grey * 0.9f, 1.0f};
  m.RebuildChannelTable();
  m.BuildShaderTreeFromFixedFunction();
  g->Setup();
  return g;
}

// The renderer and the room, made once.
struct Room {
  Room() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    zGL3RendererOptions().shader_library = KV_SOURCE_DIR "/data/src/default_shaders.zml";
    renderer = new zGL3Renderer(&engine, true);
    if (!renderer->OpenVideo(kWidth, kHeight, 32, 0) || !renderer->ShaderPath() || !renderer->HasQueries()) {
      std::fprintf(stderr, "no OpenGL context with shaders and occlusion queries\n");
      std::exit(1);
    }
    renderer->SetSystemFlag(kSystemDisableShader, false);
    renderer->AllocateItemStack(256);
    renderer->SetViewCamera(&camera);
    renderer->SetPropertySource(&Answer, &lights);
    // Floor, back wall and side walls, and a grid of crates on the floor.
    Add(Box(engine, 40.0f, 0.5f, 40.0f, 0.7f), 0.0f, -4.0f, 20.0f);
    Add(Box(engine, 60.0f, 40.0f, 0.5f, 0.8f), 0.0f, 0.0f, 40.0f);
    Add(Box(engine, 0.5f, 20.0f, 40.0f, 0.6f), -14.0f, 0.0f, 20.0f);
    Add(Box(engine, 0.5f, 20.0f, 40.0f, 0.6f), 14.0f, 0.0f, 20.0f);
    geometries.push_back(Box(engine, 0.8f, 0.8f, 0.8f, 0.5f));
    for (int i = 0; i < 24; ++i)
      Place(geometries.back().get(), -10.0f + 4.0f * static_cast<float>(i % 6), -2.7f,
            8.0f + 5.0f * static_cast<float>(i / 6));
    // Eight lights over the crates.
    for (int i = 0; i < kLights; ++i)
      room_lights.push_back(PointLight(-9.0f + 6.0f * static_cast<float>(i % 4), 0.0f, 10.0f + 10.0f * (i / 4), 8.0f));
    // About 10 % of the screen: a sphere of range 3.85 ten units away; the
    // whole screen: a sphere around the camera reaching past the back wall.
    for (int i = 0; i < kCopies; ++i) small_lights.push_back(PointLight(0.0f, 0.0f, 10.0f, 3.85f));
    for (int i = 0; i < kCopies; ++i) whole_lights.push_back(PointLight(0.0f, 0.0f, 0.0f, 90.0f));
  }
  void Add(std::unique_ptr<zGeometry> g, float x, float y, float z) {
    geometries.push_back(std::move(g));
    Place(geometries.back().get(), x, y, z);
  }
  void Place(zGeometry* g, float x, float y, float z) {
    auto o = std::make_unique<Object>();
    o->geometry = g;
    o->world.s[3] = x, o->world.s[7] = y, o->world.s[11] = z;
    objects.push_back(std::move(o));
  }
  Light* PointLight(float x, float y, float z, float range) {
    auto l = std::make_unique<Light>();
    l->state.type = 1;
    l->state.range = range;
    l->state.diffuse = {1.0f, 0.9f, 0.8f, 1.0f};
    l->state.world.s[3] = x, l->state.world.s[7] = y, l->state.world.s[11] = z;
    owned.push_back(std::move(l));
    return owned.back().get();
  }
  void Frame() {
    renderer->ApplyView();
    renderer->ClearFrame(0.0f, 0.0f, 0.0f, 1.0f, false);
    renderer->EmptyItemStack();
    for (auto& o : objects) renderer->PushObject(o.get());
    renderer->RenderQueue();
    glFinish();
  }
  // Samples that passed the depth test while a frame's queue was drawn.
  double Samples() {
    glBeginQuery(GL_SAMPLES_PASSED, renderer->OcclusionQuery());
    Frame();
    glEndQuery(GL_SAMPLES_PASSED);
    GLuint samples = 0;
    glGetQueryObjectuiv(renderer->OcclusionQuery(), GL_QUERY_RESULT, &samples);
    return samples;
  }
  zLogCapture quiet;
  Korvane engine;
  Camera camera;
  Lights lights;
  zGL3Renderer* renderer = nullptr;
  std::vector<std::unique_ptr<zGeometry>> geometries;
  std::vector<std::unique_ptr<Object>> objects;
  std::vector<std::unique_ptr<Light>> owned;
  std::vector<Light*> room_lights, small_lights, whole_lights;
};

Room& TheRoom() {
  static Room* room = new Room();
  return *room;
}

std::map<std::string, double> g_milliseconds;
std::map<std::string, double> g_coverage;  // share of the screen one light shades

void RunFrames(benchmark::State& state, const std::vector<Light*>& lights, bool shaders, const char* coverage_of) {
  Room& room = TheRoom();
  room.renderer->SetSystemFlag(kSystemDisableShader, !shaders);
  if (coverage_of) {
    room.lights.lights.clear();
    const double unlit = room.Samples();
    room.lights.lights.assign(lights.begin(), lights.begin() + 1);
    g_coverage[coverage_of] = (room.Samples() - unlit) / (double(kWidth) * kHeight);
    state.counters["coverage"] = g_coverage[coverage_of];
  }
  room.lights.lights = lights;
  room.Frame();  // warm: programs, uploads
  for (auto _ : state) room.Frame();
  room.lights.lights.clear();
  room.renderer->SetSystemFlag(kSystemDisableShader, false);
  state.counters["lights"] = static_cast<double>(lights.size());
}

void BM_DeferredFrame(benchmark::State& state) { RunFrames(state, TheRoom().room_lights, true, nullptr); }
BENCHMARK(BM_DeferredFrame)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_FixedFunctionFrame(benchmark::State& state) { RunFrames(state, TheRoom().room_lights, false, nullptr); }
BENCHMARK(BM_FixedFunctionFrame)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_DeferredFrameWithoutLights(benchmark::State& state) { RunFrames(state, {}, true, nullptr); }
BENCHMARK(BM_DeferredFrameWithoutLights)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_DeferredFrameSmallLights(benchmark::State& state) { RunFrames(state, TheRoom().small_lights, true, "small"); }
BENCHMARK(BM_DeferredFrameSmallLights)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_DeferredFrameWholeScreenLights(benchmark::State& state) {
  RunFrames(state, TheRoom().whole_lights, true, "whole");
}
BENCHMARK(BM_DeferredFrameWholeScreenLights)->Unit(benchmark::kMillisecond)->Iterations(8);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (!run.error_occurred && run.iterations > 0) g_milliseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  static void PrintRatios() {
    const double deferred = g_milliseconds["BM_DeferredFrame/iterations:8"];
    const double fixed = g_milliseconds["BM_FixedFunctionFrame/iterations:8"];
    if (deferred > 0 && fixed > 0)
      std::printf("room at %dx%d with %d point lights: deferred %.1f ms, fixed function %.1f ms; deferred / fixed = "
                  "%.2f\n",
                  kWidth, kHeight, kLights, deferred, fixed, deferred / fixed);
    const double none = g_milliseconds["BM_DeferredFrameWithoutLights/iterations:8"];
    const double small = g_milliseconds["BM_DeferredFrameSmallLights/iterations:8"];
    const double whole = g_milliseconds["BM_DeferredFrameWholeScreenLights/iterations:8"];
    if (none > 0 && small > 0 && whole > 0) {
      const double small_light = (small - none) / kCopies, whole_light = (whole - none) / kCopies;
      std::printf("one light covering %.1f %% of the screen: %.2f ms; one covering %.1f %%: %.2f ms; small / whole = "
                  "%.2f (target at most 0.20)\n",
                  100.0 * g_coverage["small"], small_light, 100.0 * g_coverage["whole"], whole_light,
                  whole_light > 0 ? small_light / whole_light : 0.0);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  RatioReporter::PrintRatios();
  benchmark::Shutdown();
  return 0;
}
