// Cost of one render-queue frame on the fixed-function path: a scene of
// 2,000 objects over 50 distinct geometries (lit, unlit and additive
// materials), a quarter of them outside the view, pushed, sorted, culled and
// drawn at 1024 x 768 on whatever OpenGL the process gets (llvmpipe when
// headless: SDL_VIDEODRIVER=offscreen).
//
// Against it, in the same run, the limit: the same visible lists drawn with
// raw GL calls (one model-view load, the buffers, the material colour and
// glDrawElements per list). Both frames end in glFinish. The ratio queue /
// limit is printed (target <= 1.2), with the heap allocations of one frame
// of each in steady state and the lists each frame draws. Allocations are
// counted process-wide, so the driver's own (llvmpipe allocates in its draw
// calls) are in both figures; the engine's share of a queue frame is 0.
#include <benchmark/benchmark.h>
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/zbenchalloc.h"
#include "core/korvane.h"
#include "core/zgeometry.h"
#include "core/zmaterial.h"
#include "framework/filesystem/zwholefile.h"
#include "framework/math/ztransform.h"
#include "gl3/gl/zgl3api.h"
#include "gl3/gl/zgl3geometry.h"
#include "gl3/zgl3renderer.h"
#include "manager/zcamera.h"
#include "manager/zlight.h"
#include "manager/zobject.h"
#include "manager/zscene.h"
#include "script/zscriptmaster.h"

namespace {

// Times a full fixed-function scene frame against hand-written GL drawing of the same visible
// lists, and prints the ratio, the allocations and the list counts. The World writes 50 box
// geometries as text files into a temporary directory and loads them. It places 2,000 objects with
// a fixed-seed generator and renders one frame to learn which objects survive culling. If any step
// fails, ready stays false. BM_QueueFrame renders through the scene, while BM_RawFrame replays
// only the recorded objects with direct GL calls and the camera's matrices. RatioReporter keeps
// each run's times in the benchmarks' unit, milliseconds, for PrintRatio, which main calls last.
constexpr int kObjects = 2000;
constexpr int kGeometries = 50;
constexpr int kWidth = 1024, kHeight = 768;

// A box of n x n quads per face, of half size s, with one material.
std::string BoxGeometry(int n, float s, int kind, float r, float g, float b) {
  std::string v, p;
  int vertices = 0, polygons = 0;
  // Each face is an (n + 1) x (n + 1) grid of its own vertices. For n = 2 that is 9 vertices and 4
  // quads per face, so a box has 54 vertices, 24 polygons and 96 bindings.
  for (int face = 0; face < 6; ++face) {
    // Faces come in pairs along one axis, at -s and then +s; the other two coordinates follow
    // cyclically, so axis 2 puts a on x and bb on y.
    const int axis = face / 2;
    const float side = (face % 2) ? s : -s;
    const int base = vertices;
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        float c[3];
        const float a = -s + 2 * s * i / n, bb = -s + 2 * s * j / n;
        c[axis] = side;
        c[(axis + 1) % 3] = a;
        c[(axis + 2) % 3] = bb;
        char text[128];
        std::snprintf(text, sizeof text, "<Vector=<X=%.4f><Y=%.4f><Z=%.4f>>", c[0], c[1], c[2]);
        v += text;
        ++vertices;
      }
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        int q[4] = {base + j * (n + 1) + i, base + j * (n + 1) + i + 1, base + (j + 1) * (n + 1) + i + 1,
                    base + (j + 1) * (n + 1) + i};
        // Swapping the second and fourth corners reverses the winding on the first face of each
        // pair, so the two faces along an axis wind in opposite directions.
        if (face % 2 == 0) std::swap(q[1], q[3]);
        char text[160];
        std::snprintf(text, sizeof text, "<Polygon=<Count=4><Material=0><Index=%d><Index=%d><Index=%d><Index=%d>>", q[0],
                      q[1], q[2], q[3]);
        p += text;
        ++polygons;
      }
  }
  // Kind 0 sets Smoothing, kind 1 Shadeless, and kind 2 Shadeless plus Additive; any other value
  // also takes the last mask.
  const char* mask = kind == 0 ? "<Smoothing>" : kind == 1 ? "<Shadeless>" : "<Shadeless><Additive>";
  char head[256], materials[256];
  std::snprintf(head, sizeof head, "<AVertex=<Count=%d><Data=", vertices);
  std::snprintf(materials, sizeof materials,
                "<Materials=<Material=<Id=\"m\"><RenderMask=%s><Diffuse=<X=%.2f><Y=%.2f><Z=%.2f><W=1.0>>>>", mask, r,
                g, b);
  // BindingCount is four per polygon, since every polygon is a quad.
  return std::string("<ZML=1.0>\n<Geometry=") + head + v + ">><APolygon=<Count=" + std::to_string(polygons) +
         "><BindingCount=" + std::to_string(polygons * 4) + "><Data=" + p + ">>" + materials + ">\n";
}

struct World {
  World() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // mkdtemp rewrites the X's in place, so the pattern must be a writable array. Any failure from
    // here on returns early with ready false, and both benchmarks then skip.
    char pattern[] = "/tmp/kv_queue_bench_XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) return;
    directory = dir;
    renderer = std::make_unique<zGL3Renderer>(&engine, true);
    // Disables shaders, so the queue takes the fixed-function path.
    renderer->SetSystemWord(kSystemDisableShader);
    if (!renderer->OpenVideo(kWidth, kHeight, 32, 0)) return;
    if (!master.Open()) return;
    scene = std::make_unique<zScene>(&engine, &master);
    std::vector<zGeometry*> geometries;
    for (int i = 0; i < kGeometries; ++i) {
      const std::string file = directory + "/g" + std::to_string(i) + ".zml";
      // Every fifth geometry (i % 5 == 4) is additive, and the rest alternate between Smoothing
      // for even i and Shadeless for odd. So i = 4 and 9 are additive, 2 is Smoothing and 3 is
      // Shadeless. Grid size runs from 2 to 5, and half size from 0.5 to 1.48.
      const int kind = i % 5 == 4 ? 2 : i % 2;
      const std::string text =
          BoxGeometry(2 + i % 4, 0.5f + 0.02f * i, kind, 0.3f + 0.01f * i, 0.8f - 0.01f * i, 0.5f);
      if (!zWriteWholeFile(zString(file.c_str()), text.data(), text.size())) return;
      files.push_back(file);
    }
    for (const std::string& file : files) {
      zGeometry* g = engine.LoadGeometry(zString(file.c_str()));
      // The raw frame draws straight from renderer_data's buffers, so a geometry without it leaves
      // the world not ready.
      if (!g || !g->renderer_data) return;
      geometries.push_back(g);
    }
    zMCamera* camera = scene->AddCamera(zString("camera"));
    camera->Core()->SetPosition(zVector{0, 0, -10, 1});
    zMLight* key = scene->AddLight(zString("key"));
    key->Core()->SetPosition(zVector{20, 40, -20, 1});
    zMLight* fill = scene->AddLight(zString("fill"));
    fill->Core()->SetPosition(zVector{-30, 10, 0, 1});
    uint32_t seed = 12345;
    // A linear congruential generator: the top 24 of the 32 bits, divided by 2^24, give a float in
    // [0, 1). The fixed seed makes the scene identical on every run.
    auto random = [&seed]() {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < kObjects; ++i) {
      zMObject* o = scene->AddObject(zString::Format("o%d", i), geometries[i % kGeometries]);
      const float z = 10.0f + 110.0f * random();
      // The camera sits at z = -10, so z + 10 is the distance to it. Spreading x and y in
      // proportion keeps the scatter inside a fixed cone; z = 50, for example, gives x within ±21
      // and y within ±15.
      zVector p{(random() - 0.5f) * 0.7f * (z + 10.0f), (random() - 0.5f) * 0.5f * (z + 10.0f), z, 1};
      if (i % 4 == 3) p.x += 1000.0f;  // outside the view
      o->Core()->SetPosition(p);
      o->Core()->SetRotation(zVector{random(), random(), 0, 0});
      scene->ActivateItem(o, true, false);
    }
    scene->Setup();
    scene->Reset();
    // One frame fills the stack: its visible entries are the raw frame's lists.
    scene->Render(kSceneRenderFlagClearViewport | kSceneRenderFlagDisableScript);
    // The recorded pointers belong to the scene and stay valid while it lives; the stack is then
    // emptied so the first measured frame starts clean.
    for (int32_t i = 0; i < renderer->ItemCount(); ++i)
      if (renderer->StackItems()[i].visible)
        visible.push_back(static_cast<zObject*>(renderer->StackItems()[i].object));
    renderer->EmptyItemStack();
    ready = visible.size() > 0;
  }
  // Tears down in dependency order: the scene before the script master it was built with, the
  // video before the renderer is freed, and the files before their directory, which remove deletes
  // only once it is empty.
  ~World() {
    scene.reset();
    master.Close();
    if (renderer) renderer->CloseVideo();
    renderer.reset();
    for (const std::string& f : files) std::remove(f.c_str());
    if (!directory.empty()) std::remove(directory.c_str());
  }

  Korvane engine;
  zScriptMaster master;
  std::unique_ptr<zGL3Renderer> renderer;
  std::unique_ptr<zScene> scene;
  // The objects left visible in the recorded frame, in stack order; BM_RawFrame draws exactly
  // these.
  std::vector<zObject*> visible;
  std::vector<std::string> files;
  std::string directory;
  bool ready = false;
};

World& TheWorld() {
  static World world;
  return world;
}

struct Figures {
  double microseconds = 0, cpu_microseconds = 0, allocations = 0, lists = 0;
};
std::map<std::string, Figures> g_figures;

// zMatrix4 is indexed row by row (s[r * 4 + c]) while glLoadMatrixf reads columns, so row r,
// column c goes to t[c * 4 + r]; the translation entry s[3] lands at t[12].
void LoadTransposed(const zMatrix4& m) {
  GLfloat t[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t[c * 4 + r] = m.s[r * 4 + c];
  glLoadMatrixf(t);
}

void BM_QueueFrame(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ready) {
    state.SkipWithError("no OpenGL context or the scene did not load");
    return;
  }
  // Each measured frame renders the scene, then empties the stack as the World's first frame did;
  // glFinish brings the GPU work inside the timed part.
  auto frame = [&w]() {
    w.scene->Render(kSceneRenderFlagClearViewport | kSceneRenderFlagDisableScript);
    w.renderer->EmptyItemStack();
    glFinish();
  };
  for (int i = 0; i < 3; ++i) frame();
  // Statistics restart after the warm-up, so lists_drawn covers only the measured frames.
  w.renderer->ResetStatistics();
  const long before = zBenchAllocationCount();
  for (auto _ : state) frame();
  const double frames = static_cast<double>(state.iterations());
  g_figures["queue"].allocations = static_cast<double>(zBenchAllocationCount() - before) / frames;
  g_figures["queue"].lists = w.renderer->Statistics().lists_drawn / frames;
  state.counters["allocs/frame"] = g_figures["queue"].allocations;
  state.counters["lists/frame"] = g_figures["queue"].lists;
}
BENCHMARK(BM_QueueFrame)->Unit(benchmark::kMillisecond);

// The limit: the visible lists with raw calls, the same lights and clear.
void BM_RawFrame(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ready) {
    state.SkipWithError("no OpenGL context or the scene did not load");
    return;
  }
  // View and projection are read once, since nothing here moves the camera; the aspect ratio is
  // 1024 / 768.
  zCamera* camera = static_cast<zMCamera*>(w.scene->CurrentCamera())->Camera();
  const zMatrix4 view = camera->ViewMatrix();
  const zMatrix4 projection = camera->ProjectionMatrix(static_cast<float>(kWidth) / kHeight);
  double lists = 0;
  auto frame = [&]() {
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.1f, 0.2f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    LoadTransposed(projection);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glEnableClientState(GL_VERTEX_ARRAY);
    // Objects are drawn in the order the stack held them, with no new sorting or culling; one
    // model-view load per object combines the view with that object's world matrix.
    for (zObject* o : w.visible) {
      LoadTransposed(zTxMultiply(view, o->WorldMatrix()));
      auto* data = static_cast<zGL3GeometryData*>(o->geometry->renderer_data);
      for (const zGL3GeometryList& list : data->lists) {
        const zMaterial* m = o->geometry->materials[list.material];
        const GLfloat diffuse[4] = {m->diffuse.r, m->diffuse.g, m->diffuse.b, 1.0f};
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
        zgl.BindBuffer(GL_ARRAY_BUFFER_ARB, list.vertex_buffer);
        zgl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, list.index_buffer);
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        // The normal array is enabled only for lists that have normals and switched off after
        // every draw, so a list without normals never reads the previous list's pointer. Normals
        // sit at normal_offset bytes within the same vertex buffer.
        if (list.normal_offset >= 0) {
          glEnableClientState(GL_NORMAL_ARRAY);
          glNormalPointer(GL_FLOAT, 0, reinterpret_cast<const void*>(static_cast<intptr_t>(list.normal_offset)));
        }
        // Indices are drawn as 16-bit values, so each list's index buffer must hold unsigned
        // shorts.
        glDrawElements(GL_TRIANGLES, list.index_count, GL_UNSIGNED_SHORT, nullptr);
        glDisableClientState(GL_NORMAL_ARRAY);
        lists += 1;
      }
    }
    // Buffers are unbound and lighting is disabled at the end, so each frame leaves the same GL
    // state for the next one.
    glDisableClientState(GL_VERTEX_ARRAY);
    zgl.BindBuffer(GL_ARRAY_BUFFER_ARB, 0);
    zgl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    glDisable(GL_LIGHTING);
    glFinish();
  };
  for (int i = 0; i < 3; ++i) frame();
  // Lists counted in the warm-up frames are dropped, so the average divides by measured frames
  // only.
  lists = 0;
  const long before = zBenchAllocationCount();
  for (auto _ : state) frame();
  const double frames = static_cast<double>(state.iterations());
  g_figures["raw"].allocations = static_cast<double>(zBenchAllocationCount() - before) / frames;
  g_figures["raw"].lists = lists / frames;
  state.counters["allocs/frame"] = g_figures["raw"].allocations;
  state.counters["lists/frame"] = g_figures["raw"].lists;
}
BENCHMARK(BM_RawFrame)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations <= 0) continue;
      const char* key = run.benchmark_name() == "BM_QueueFrame" ? "queue"
                        : run.benchmark_name() == "BM_RawFrame" ? "raw"
                                                                : nullptr;
      if (!key) continue;
      // The adjusted times are in each benchmark's unit, milliseconds here, so the fields named
      // microseconds hold milliseconds and are printed as ms.
      g_figures[key].microseconds = run.GetAdjustedRealTime();
      g_figures[key].cpu_microseconds = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  static void PrintRatio() {
    const Figures& q = g_figures["queue"];
    const Figures& r = g_figures["raw"];
    // Returns before calling TheWorld() when either frame is missing, so the world is only reached
    // here after both benchmarks ran.
    if (q.microseconds <= 0 || r.microseconds <= 0) return;
    std::printf("queue frame (%d objects, %zu visible): %.2f ms wall, %.0f lists, %.1f allocations per frame\n",
                kObjects, TheWorld().visible.size(), q.microseconds, q.lists, q.allocations);
    std::printf("raw frame (limit):                     %.2f ms wall, %.0f lists, %.1f allocations per frame\n",
                r.microseconds, r.lists, r.allocations);
    std::printf("queue / limit = %.2f wall (target <= 1.2); allocations per frame: queue %.1f, raw %.1f (the "
                "driver's own, per draw call, are in both)\n",
                q.microseconds / r.microseconds, q.allocations, r.allocations);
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
