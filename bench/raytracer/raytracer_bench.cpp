// Ray casting against Embree, in the same run and on the same rays.
//
// Primary rays: a 180,000-triangle mesh (a 300 x 300 grid of bumpy squares
// over [-1, 1]^2) seen by a pinhole camera at (0.3, 0.2, -2.5) through a
// 512 x 512 image whose view reaches past the mesh's edges, so some rays
// miss. Closest hit, one thread. Ours: the mesh's bounding interval
// hierarchy (zRtMesh::Cast); Embree 3: rtcIntersect1 on a scene of one
// triangle geometry built at default quality. Target: ours >= 0.5 x
// Embree's rays per second.
//
// Image loop: zRaytracer::Trace of the same mesh lit by one shadowing light,
// 256 x 256 without anti-aliasing, on 1 and on 2 threads (wall time).
// Target: 2 threads >= 1.8 x one thread.
//
// The ratios are printed at the end (from the medians when run with
// --benchmark_repetitions=N --benchmark_report_aggregates_only=true).
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/korvane.h"
#include "core/zgeometry.h"
#include "core/zmaterial.h"
#include "manager/zcamera.h"
#include "manager/zlight.h"
#include "manager/zobject.h"
#include "manager/zscene.h"
#include "raytracer/zraytracer.h"
#include "raytracer/zrtmesh.h"
#include "script/zscriptmaster.h"

namespace {

// Each side has kGrid + 1 = 301 vertices, so the mesh holds 90,601 vertices.
constexpr int kGrid = 300;  // 2 x 300^2 = 180,000 triangles
// Side of the square ray image: Rays(kImage) makes 512 * 512 = 262,144 rays, the same count
// PrintRatios divides by.
constexpr int kImage = 512;

// Vertices are laid out row by row, so vertex (i, j) sits at index i * (kGrid + 1) + j. Both x and
// y run over [-1, 1] in steps of 2 / kGrid, and z is a sine-cosine bump of height at most 0.15.
// The whole grid uses the single material allocated here.
std::unique_ptr<zGeometry> MakeMesh(Korvane* engine) {
  auto geo = std::make_unique<zGeometry>(engine);
  geo->name = "bench_grid";
  geo->AllocateMaterials(1, true);
  geo->materials[0]->render_flags = kMaterialRenderFixedFunction;
  for (int i = 0; i <= kGrid; ++i)
    for (int j = 0; j <= kGrid; ++j) {
      // x comes from column j and y from row i. For example, j = 0 gives -1, j = 150 gives 0 and j
      // = 300 gives 1.
      const float x = -1.0f + 2.0f * j / kGrid, y = -1.0f + 2.0f * i / kGrid;
      geo->vertices.push_back(zVector{x, y, 0.15f * std::sin(x * 9.0f) * std::cos(y * 7.0f), 1.0f});
    }
  const uint32_t row = kGrid + 1;
  for (int i = 0; i < kGrid; ++i)
    for (int j = 0; j < kGrid; ++j) {
      // a is the lower-left corner of square (i, j), a + row is the corner above it and a + 1 the
      // corner to its right. For i = j = 0 the six bindings are 0, 301, 302, 0, 302, 1.
      const uint32_t a = i * row + j;
      // The two triangles share the diagonal from a to a + row + 1. Bindings grow by 6 per square,
      // so bindings.size() / 3 is the triangle count used for Embree's index buffer.
      for (uint32_t v : {a, a + row, a + row + 1, a, a + row + 1, a + 1}) geo->bindings.push_back(v);
      // One three-corner polygon is pushed per triangle, two per square, so polygons and triangles
      // agree in number.
      zPolygon p;
      p.corner_count = 3;
      geo->polygons.push_back(p);
      geo->polygons.push_back(p);
    }
  return geo;
}

// Origins and unit directions are stored flat, with ray k at offset 3k. Rows run top to bottom
// because py falls as y grows.
struct Rays {
  std::vector<float> o, d;  // 3 per ray
  explicit Rays(int n) {
    const float eye[3] = {0.3f, 0.2f, -2.5f};
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        // Pixel centres lie on the plane z = 0 and span [-1.3, 1.3]. For example, x = 0 gives px =
        // -1.3 + 2.6 * 0.5 / 512 ≈ -1.2975.
        const float px = -1.3f + 2.6f * (x + 0.5f) / n, py = 1.3f - 2.6f * (y + 0.5f) / n;
        // The direction points from the eye to the pixel centre; its z part is 2.5 for every ray,
        // so len is never zero.
        float d[3] = {px - eye[0], py - eye[1], 0.0f - eye[2]};
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int a = 0; a < 3; ++a) {
          o.push_back(eye[a]);
          // Directions are unit length, so a hit distance t is measured in world units for both
          // tracers.
          this->d.push_back(d[a] / len);
        }
      }
  }
  // n * n for Rays(n), since every ray adds three origin floats.
  size_t Count() const { return o.size() / 3; }
};

// Members are built in declaration order: engine comes first, because MakeMesh takes &engine, and
// mesh_geometry must exist before the constructor body builds both structures from it.
struct Shared {
  Korvane engine;
  std::unique_ptr<zGeometry> mesh_geometry = MakeMesh(&engine);
  zRtMesh mesh;
  Rays rays{kImage};
  RTCDevice device = nullptr;
  RTCScene scene = nullptr;
  Shared() {
    // Our hierarchy is built here, once, so its build time never enters a timed loop.
    mesh.Build(mesh_geometry.get(), nullptr);
    // The Embree device is limited to one thread, matching the single-threaded cast on our side.
    device = rtcNewDevice("threads=1");
    scene = rtcNewScene(device);
    RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    const size_t nv = mesh_geometry->vertices.size();
    // Embree allocates nv float3 entries with a 12-byte stride; the w component of each zVector is
    // dropped.
    float* v = static_cast<float*>(
        rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), nv));
    for (size_t i = 0; i < nv; ++i) {
      v[i * 3] = mesh_geometry->vertices[i].x;
      v[i * 3 + 1] = mesh_geometry->vertices[i].y;
      v[i * 3 + 2] = mesh_geometry->vertices[i].z;
    }
    const size_t nt = mesh_geometry->bindings.size() / 3;
    // Indices are copied unchanged, so Embree's triangle k is the same triangle as bindings[3k ..
    // 3k + 2].
    unsigned* idx = static_cast<unsigned*>(
        rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), nt));
    for (size_t i = 0; i < nt * 3; ++i) idx[i] = mesh_geometry->bindings[i];
    // Committing the scene builds Embree's acceleration structure here, outside the timing.
    // Releasing g drops only our reference, since the scene holds its own once the geometry is
    // attached.
    rtcCommitGeometry(g);
    rtcAttachGeometry(scene, g);
    rtcReleaseGeometry(g);
    rtcCommitScene(scene);
  }
  // The scene is released before the device it was made on.
  ~Shared() {
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
  }
};

// A function-local static is built on the first call, before any timed loop, and destroyed after
// main returns.
Shared& Data() {
  static Shared shared;
  return shared;
}

// ours and embree hold CPU milliseconds per pass, loop1 and loop2 wall milliseconds per image. The
// hit and test counts come from the last pass each benchmark ran.
struct Figures {
  double ours = 0, embree = 0, loop1 = 0, loop2 = 0;
  double hits_ours = 0, hits_embree = 0, tests_per_ray = 0;
};
Figures g_figures;

void BM_OursPrimary(benchmark::State& state) {
  Shared& s = Data();
  const size_t n = s.rays.Count();
  size_t hits = 0;
  uint64_t tests = 0;
  // hits and tests are reset every pass, so after the loop they hold the counts of a single pass
  // over all n rays.
  for (auto _ : state) {
    hits = 0;
    tests = 0;
    for (size_t i = 0; i < n; ++i) {
      zRtRay ray;
      ray.Set(&s.rays.o[i * 3], &s.rays.d[i * 3]);
      // Every ray searches its whole length for the closest hit, the same range as Embree's tnear
      // 0 to tfar FLT_MAX.
      float tmax = FLT_MAX;
      zRtTriangleHit hit;
      if (s.mesh.Cast(ray, tmax, false, hit, tests)) ++hits;
    }
    benchmark::DoNotOptimize(hits);
  }
  g_figures.hits_ours = static_cast<double>(hits);
  g_figures.tests_per_ray = static_cast<double>(tests) / static_cast<double>(n);
  // One item is one ray, so items per second is rays per second.
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_EmbreePrimary(benchmark::State& state) {
  Shared& s = Data();
  const size_t n = s.rays.Count();
  RTCIntersectContext context;
  size_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (size_t i = 0; i < n; ++i) {
      // The context is re-initialised for every ray.
      rtcInitIntersectContext(&context);
      RTCRayHit rh;
      rh.ray.org_x = s.rays.o[i * 3];
      rh.ray.org_y = s.rays.o[i * 3 + 1];
      rh.ray.org_z = s.rays.o[i * 3 + 2];
      rh.ray.dir_x = s.rays.d[i * 3];
      rh.ray.dir_y = s.rays.d[i * 3 + 1];
      rh.ray.dir_z = s.rays.d[i * 3 + 2];
      rh.ray.tnear = 0.0f;
      rh.ray.tfar = FLT_MAX;
      rh.ray.mask = 0xFFFFFFFFu;
      rh.ray.flags = 0;
      rh.ray.time = 0.0f;
      // Embree writes the hit record only when something is hit, so geomID must start out invalid
      // for a miss to be detected. The mask has every bit set so that no geometry is filtered out.
      rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
      rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
      rtcIntersect1(s.scene, &context, &rh);
      if (rh.hit.geomID != RTC_INVALID_GEOMETRY_ID) ++hits;
    }
    benchmark::DoNotOptimize(hits);
  }
  g_figures.hits_embree = static_cast<double>(hits);
  state.SetItemsProcessed(state.iterations() * n);
}

// The image loop over a scene holding the mesh.
void BM_ImageLoop(benchmark::State& state) {
  Shared& s = Data();
  zScriptMaster master;
  master.Open();
  {
    // The inner block destroys the tracer and the scene before master.Close().
    zScene scene(&s.engine, &master);
    zMObject* object = scene.AddObject("grid", s.mesh_geometry.get());
    (void)object;
    zMCamera* camera = scene.AddCamera("camera");
    // The camera sits at the same eye point as the primary rays.
    camera->Camera()->SetPosition(zVector{0.3f, 0.2f, -2.5f, 1.0f});
    scene.SetCurrentCamera(camera);
    zMLight* light = scene.AddLight("light", kLightPoint, 0.5f);
    light->Light()->SetPosition(zVector{1.0f, 2.0f, -3.0f, 1.0f});
    light->Light()->shadow_mode = kLightShadowMap;
    light->Setup();
    zRaytracer tracer(&s.engine);
    zRaytracerSettings settings;
    // With anti-aliasing off, each image is 256 * 256 = 65,536 pixels, one sample each.
    settings.aa_on = 0;
    tracer.ApplySettings(settings);
    tracer.SetProgress(false);
    // range(0) is 1 or 2, taken from the Arg calls in the registration.
    tracer.SetThreadCount(static_cast<int32_t>(state.range(0)));
    tracer.SetScene(&scene);
    for (auto _ : state) {
      // A fresh picture is made every iteration, so its allocation is part of the measured time.
      zPicture picture;
      tracer.Trace(&picture, 256, 256);
      benchmark::DoNotOptimize(picture.Pixels());
    }
  }
  master.Close();
  state.SetItemsProcessed(state.iterations() * 256 * 256);
}

BENCHMARK(BM_OursPrimary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmbreePrimary)->Unit(benchmark::kMillisecond);
// Real time drives the iteration count and the reported time, and the speed-up compares wall
// times.
BENCHMARK(BM_ImageLoop)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Times are captured while the console output is still passed on unchanged.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations <= 0) continue;
      std::string name = run.benchmark_name();
      // Matches only when name is strictly longer than tail.
      auto ends = [&](const char* tail) {
        const std::string t(tail);
        return name.size() > t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
      };
      if (ends("_mean") || ends("_stddev") || ends("_cv")) continue;
      // 7 is the length of "_median", so "BM_OursPrimary_median" becomes "BM_OursPrimary".
      if (ends("_median")) name.resize(name.size() - 7);
      if (name == "BM_OursPrimary") g_figures.ours = run.GetAdjustedCPUTime();
      if (name == "BM_EmbreePrimary") g_figures.embree = run.GetAdjustedCPUTime();
      // rfind(…, 0) == 0 is a prefix test, so run names that carry suffixes after the argument
      // still match.
      if (name.rfind("BM_ImageLoop/1", 0) == 0) g_figures.loop1 = run.GetAdjustedRealTime();
      if (name.rfind("BM_ImageLoop/2", 0) == 0) g_figures.loop2 = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  static void PrintRatios() {
    const Figures& f = g_figures;
    // Times are in milliseconds, so rays / ms / 1e3 gives millions of rays per second. For
    // example, 262,144 rays in 50 ms gives 5.24 M rays/s.
    const double rays = static_cast<double>(kImage) * kImage;
    // The ratio of the two rates equals Embree's time divided by ours.
    if (f.ours > 0 && f.embree > 0)
      std::printf("primary rays on a 180,000-triangle mesh, one thread: ours %.2f M rays/s (%.0f hits, %.1f triangle "
                  "tests a ray), Embree %.2f M rays/s (%.0f hits): ours / Embree = %.2f (target >= 0.5)\n",
                  rays / f.ours / 1e3, f.hits_ours, f.tests_per_ray, rays / f.embree / 1e3, f.hits_embree,
                  f.embree / f.ours);
    // For example, 40 ms on one thread and 22 ms on two gives a speed-up of 1.82.
    if (f.loop1 > 0 && f.loop2 > 0)
      std::printf("image loop 256 x 256: 1 thread %.1f ms, 2 threads %.1f ms: speed-up = %.2f (target >= 1.8)\n",
                  f.loop1, f.loop2, f.loop1 / f.loop2);
  }
};

}  // namespace

// The custom reporter must be passed in so that ReportRuns sees every run; the ratios are printed
// only after all runs have finished.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  RatioReporter::PrintRatios();
  benchmark::Shutdown();
  return 0;
}
