// Collision against Bullet, in the same run and on the same trajectories.
//
// Detection per step: N bodies (half spheres of radius 0.5, half unit
// cuboids) move and turn in a closed box, bouncing off its walls (the
// trajectories are computed before timing); each timed step hands every
// body its new transform and runs the detection (pair search and narrow
// phase, pairs and contacts produced; our side also counts them, Bullet's
// counts its touching manifold points). Bullet: a collision world
// with its dynamic-tree broadphase and default dispatcher, the same objects
// and transforms, performDiscreteCollisionDetection per step. N = 1,000,
// 5,000 and 10,000. Target: ours <= 1.0 x Bullet at each size.
//
// Traces: segments through a 130,050-triangle terrain mesh (a 255 x 255
// grid of bumpy squares), nearest hit. Ours through GCollide::Raytrace on a
// mesh shape; Bullet through rayTest on a btBvhTriangleMeshShape with the
// closest-hit callback. Target: ours >= 1.0 x Bullet's rays per second.
//
// The ratios are printed at the end (from the medians when run with
// --benchmark_repetitions=N --benchmark_report_aggregates_only=true).
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/math/ztransform.h"
#include "framework/math/zvectorops.h"
#include "physic/gcollide.h"

namespace {

// --- trajectories -----------------------------------------------------------------------------

struct Body {
  zVector p, v, euler, spin;
  bool sphere;
};

struct Scene {
  std::vector<Body> bodies;
  float half = 0.0f;  // the box is [-half, half]^3
  explicit Scene(int n) {
    // Density: about one body per 8 cubic units (a handful of contacts each step).
    half = 0.5f * std::cbrt(8.0f * static_cast<float>(n));
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> p(-half + 1, half - 1), v(-2, 2), a(-3, 3);
    for (int i = 0; i < n; ++i)
      bodies.push_back(Body{zVec(p(rng), p(rng), p(rng)), zVec(v(rng), v(rng), v(rng)), zVec(a(rng), a(rng), a(rng)),
                            zVec(v(rng), v(rng), v(rng)), (i & 1) == 0});
  }
  void Step(float dt) {
    for (Body& b : bodies) {
      b.p = zVecAdd(b.p, zVecScale(b.v, dt));
      b.euler = zVecAdd(b.euler, zVecScale(b.spin, dt));
      float* c[3] = {&b.p.x, &b.p.y, &b.p.z};
      float* w[3] = {&b.v.x, &b.v.y, &b.v.z};
      for (int k = 0; k < 3; ++k) {
        if (*c[k] > half - 1) *c[k] = half - 1, *w[k] = -std::fabs(*w[k]);
        if (*c[k] < -half + 1) *c[k] = -half + 1, *w[k] = std::fabs(*w[k]);
      }
    }
  }
};

constexpr float kDt = 1.0f / 60.0f;
constexpr int kWarmSteps = 10;
constexpr int kFrames = 60;

// The transforms of every body over kFrames steps, computed before timing;
// the timed loop plays them forwards and backwards (the motion stays
// continuous) so that both sides measure only what they do with them.
struct Trajectory {
  std::vector<zVector> p;   // frame * n + body
  std::vector<zMatrix3> r;
  std::vector<bool> sphere;
  int n = 0;
  explicit Trajectory(int count) : n(count) {
    Scene scene(count);
    for (const Body& b : scene.bodies) sphere.push_back(b.sphere);
    p.reserve(static_cast<size_t>(count) * kFrames);
    r.reserve(static_cast<size_t>(count) * kFrames);
    for (int f = 0; f < kFrames; ++f) {
      scene.Step(kDt);
      for (const Body& b : scene.bodies) {
        p.push_back(b.p);
        r.push_back(zTxRotationFromEuler(b.euler, 4));
      }
    }
  }
  // Frame of the k-th step: 0, 1, ..., kFrames - 1, kFrames - 2, ..., 1, 0, 1, ...
  static int Frame(long k) {
    const long period = 2 * (kFrames - 1);
    const long m = k % period;
    return static_cast<int>(m < kFrames ? m : period - m);
  }
};

struct Figures {
  double ours = 0, bullet = 0;
  double pairs_ours = 0, pairs_bullet = 0, contacts_ours = 0, contacts_bullet = 0;
};
std::map<std::string, Figures> g_figures;

// --- ours -------------------------------------------------------------------------------------

void BM_OursDetect(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Trajectory tr(n);
  std::vector<std::unique_ptr<GColItem>> items;
  GCollide col;
  col.SetCapacity(1 << 20, 1 << 22);
  for (int i = 0; i < n; ++i) {
    items.emplace_back(new GColItem());
    GColShape* s = items.back()->AddShape();
    if (tr.sphere[i]) {
      s->type = kShapeSphere;
      s->SetRadius(0.5f);
    } else {
      s->type = kShapeCuboid;
      s->dimensions = zVec(1, 1, 1);
    }
    items.back()->ResetTransform(tr.p[i], tr.r[i], zVec(1, 1, 1));
    col.Register(items.back().get());
  }
  long k = 1;
  auto step = [&]() {
    const size_t base = static_cast<size_t>(Trajectory::Frame(k++)) * n;
    for (int i = 0; i < n; ++i) items[i]->SetTransform(tr.p[base + i], tr.r[base + i], zVec(1, 1, 1));
    col.Detect();
  };
  for (int i = 0; i < kWarmSteps; ++i) step();
  double pairs = 0, contacts = 0, steps = 0;
  for (auto _ : state) {
    step();
    pairs += col.Pairs().size();
    contacts += col.ContactCount();
    ++steps;
  }
  state.counters["pairs"] = pairs / steps;
  state.counters["contacts"] = contacts / steps;
  Figures& f = g_figures["detect/" + std::to_string(n)];
  f.pairs_ours = pairs / steps;
  f.contacts_ours = contacts / steps;
}

// --- Bullet ------------------------------------------------------------------------------------

struct BulletWorld {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  ~BulletWorld() {
    for (auto& o : objects) world.removeCollisionObject(o.get());
  }
};

btTransform ToBullet(const zVector& p, const zMatrix3& r) {
  const float* m = r.s;
  return btTransform(btMatrix3x3(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]), btVector3(p.x, p.y, p.z));
}

void BM_BulletDetect(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Trajectory tr(n);
  BulletWorld w;
  w.shapes.emplace_back(new btSphereShape(0.5f));
  w.shapes.emplace_back(new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)));
  for (int i = 0; i < n; ++i) {
    w.objects.emplace_back(new btCollisionObject());
    btCollisionObject* o = w.objects.back().get();
    o->setCollisionShape(w.shapes[tr.sphere[i] ? 0 : 1].get());
    o->setWorldTransform(ToBullet(tr.p[i], tr.r[i]));
    w.world.addCollisionObject(o);
  }
  double contacts_last = 0, pairs_last = 0;
  long k = 1;
  auto step = [&]() {
    const size_t base = static_cast<size_t>(Trajectory::Frame(k++)) * n;
    for (int i = 0; i < n; ++i) w.objects[i]->setWorldTransform(ToBullet(tr.p[base + i], tr.r[base + i]));
    w.world.performDiscreteCollisionDetection();
  };
  auto count = [&]() {
    pairs_last = contacts_last = 0;
    const int m = w.dispatcher.getNumManifolds();
    for (int i = 0; i < m; ++i) {
      const btPersistentManifold* manifold = w.dispatcher.getManifoldByIndexInternal(i);
      // Bullet keeps contacts a little apart (its margin): only touching ones count.
      int touching = 0;
      for (int c = 0; c < manifold->getNumContacts(); ++c)
        if (manifold->getContactPoint(c).getDistance() <= 0.0f) ++touching;
      if (touching) ++pairs_last, contacts_last += touching;
    }
  };
  for (int i = 0; i < kWarmSteps; ++i) step();
  double pairs = 0, contacts = 0, steps = 0;
  for (auto _ : state) {
    step();
    count();
    pairs += pairs_last;
    contacts += contacts_last;
    ++steps;
  }
  state.counters["pairs"] = pairs / steps;
  state.counters["contacts"] = contacts / steps;
  Figures& f = g_figures["detect/" + std::to_string(n)];
  f.pairs_bullet = pairs / steps;
  f.contacts_bullet = contacts / steps;
}

// --- traces -------------------------------------------------------------------------------------

constexpr int kGrid = 255;  // 255 x 255 squares, two triangles each: 130,050 triangles
constexpr float kTerrain = 200.0f;

struct Terrain {
  std::vector<float> positions;
  std::vector<int32_t> indices;
  Terrain() {
    for (int z = 0; z <= kGrid; ++z)
      for (int x = 0; x <= kGrid; ++x) {
        const float fx = -kTerrain / 2 + kTerrain * x / kGrid, fz = -kTerrain / 2 + kTerrain * z / kGrid;
        positions.insert(positions.end(), {fx, 3.0f * std::sin(fx * 0.2f) * std::cos(fz * 0.15f), fz});
      }
    for (int z = 0; z < kGrid; ++z)
      for (int x = 0; x < kGrid; ++x) {
        const int a = z * (kGrid + 1) + x, b = a + 1, c = a + kGrid + 1, d = c + 1;
        indices.insert(indices.end(), {a, c, b, b, c, d});
      }
  }
  int32_t Triangles() const { return static_cast<int32_t>(indices.size() / 3); }
};

// Mixed segments: steep ones from above, grazing ones across the terrain.
std::vector<std::pair<zVector, zVector>> Segments(int count) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> u(-kTerrain / 2, kTerrain / 2), h(5, 40);
  std::vector<std::pair<zVector, zVector>> out;
  for (int i = 0; i < count; ++i) {
    if (i & 1)
      out.emplace_back(zVec(u(rng), h(rng), u(rng)), zVec(u(rng), -10.0f, u(rng)));
    else
      out.emplace_back(zVec(u(rng), 2.0f, u(rng)), zVec(u(rng), -2.0f, u(rng)));
  }
  return out;
}
constexpr int kSegments = 4096;

void BM_OursTrace(benchmark::State& state) {
  Terrain t;
  GColItem item;
  GColShape* s = item.AddShape();
  s->SetMesh(GColMeshFromArrays(t.positions.data(), static_cast<int32_t>(t.positions.size() / 3), t.indices.data(),
                                t.Triangles(), nullptr));
  item.ResetTransform(zVec(0, 0, 0), zMatrix3(), zVec(1, 1, 1));
  GCollide col;
  col.Register(&item);
  const auto segs = Segments(kSegments);
  double hits = 0;
  for (auto _ : state) {
    int h = 0;
    for (const auto& sg : segs) {
      GColTraceHit hit;
      h += col.Raytrace(sg.first, sg.second, -1, kTraceAll, hit);
    }
    hits = h;
    benchmark::DoNotOptimize(h);
  }
  state.counters["hits"] = hits;
  state.SetItemsProcessed(state.iterations() * kSegments);
}

void BM_BulletTrace(benchmark::State& state) {
  Terrain t;
  btTriangleIndexVertexArray mesh(t.Triangles(), t.indices.data(), 3 * sizeof(int32_t),
                                  static_cast<int>(t.positions.size() / 3), t.positions.data(), 3 * sizeof(float));
  btBvhTriangleMeshShape shape(&mesh, true);
  BulletWorld w;
  btCollisionObject object;
  object.setCollisionShape(&shape);
  w.world.addCollisionObject(&object);
  w.world.updateAabbs();
  const auto segs = Segments(kSegments);
  double hits = 0;
  for (auto _ : state) {
    int h = 0;
    for (const auto& sg : segs) {
      const btVector3 from(sg.first.x, sg.first.y, sg.first.z), to(sg.second.x, sg.second.y, sg.second.z);
      btCollisionWorld::ClosestRayResultCallback cb(from, to);
      w.world.rayTest(from, to, cb);
      h += cb.hasHit();
    }
    hits = h;
    benchmark::DoNotOptimize(h);
  }
  w.world.removeCollisionObject(&object);
  state.counters["hits"] = hits;
  state.SetItemsProcessed(state.iterations() * kSegments);
}

BENCHMARK(BM_OursDetect)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletDetect)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursTrace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletTrace)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations <= 0) continue;
      std::string name = run.benchmark_name();
      // With repetitions the medians stand for the runs.
      auto ends = [&](const char* tail) {
        const std::string t(tail);
        return name.size() > t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
      };
      if (ends("_mean") || ends("_stddev") || ends("_cv")) continue;
      if (ends("_median")) name.resize(name.size() - 7);
      const double us = run.GetAdjustedCPUTime();
      auto arg = [&]() { return name.substr(name.find('/') + 1); };
      if (name.rfind("BM_OursDetect/", 0) == 0) g_figures["detect/" + arg()].ours = us;
      if (name.rfind("BM_BulletDetect/", 0) == 0) g_figures["detect/" + arg()].bullet = us;
      if (name == "BM_OursTrace") g_figures["trace"].ours = us;
      if (name == "BM_BulletTrace") g_figures["trace"].bullet = us;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  static void PrintRatios() {
    for (const char* n : {"1000", "5000", "10000"}) {
      const Figures& f = g_figures[std::string("detect/") + n];
      if (f.ours <= 0 || f.bullet <= 0) continue;
      std::printf("detection, %5s bodies: ours %8.1f us/step (%.0f pairs, %.0f contacts), Bullet %8.1f us/step "
                  "(%.0f pairs, %.0f contacts): ours / Bullet = %.2f (target <= 1.0)\n",
                  n, f.ours, f.pairs_ours, f.contacts_ours, f.bullet, f.pairs_bullet, f.contacts_bullet,
                  f.ours / f.bullet);
    }
    const Figures& t = g_figures["trace"];
    if (t.ours > 0 && t.bullet > 0)
      std::printf("traces on a 130,050-triangle mesh: ours %.0f rays/s, Bullet %.0f rays/s: ours / Bullet = %.2f "
                  "(target >= 1.0)\n",
                  kSegments / t.ours * 1e6, kSegments / t.bullet * 1e6, t.bullet / t.ours);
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
