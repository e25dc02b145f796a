// Dynamics against Bullet, in the same run, on the same scenes, with the
// same iteration count (16) and step (1/60 s), sleeping off on both sides.
//
// Spheres: 1,000 spheres of radius 0.5 (a 10 x 10 x 10 lattice) fall into
// an open box (floor and four walls) and pile up. Pyramid: 20 rows of unit
// boxes (210 boxes) standing on a floor. Each scene first runs 60 steps
// (the spheres fall in), then 300 timed steps, one per benchmark iteration;
// a step is the whole step: detection, contact solving and integration.
// Ours: Tau over GCollide; Bullet: btDiscreteDynamicsWorld with its
// dynamic-tree broadphase and sequential impulse solver.
// Target: ours <= 1.0 x Bullet's step time. The ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "physic/tests/tau_test_util.h"

namespace {

constexpr int kIterations = 16;
constexpr int kWarmSteps = 60;
constexpr int kTimedSteps = 300;
constexpr float kStep = 1.0f / 60.0f;

struct Shape {
  bool sphere;
  zVector size;  // sphere: radius in x; box: full extents
  float mass;    // 0: static
  zVector position;
};

std::vector<Shape> SpheresScene() {
  std::vector<Shape> s;
  s.push_back({false, zVec(14, 1, 14), 0, zVec(0, -0.5f, 0)});
  s.push_back({false, zVec(1, 30, 14), 0, zVec(-7.5f, 15, 0)});
  s.push_back({false, zVec(1, 30, 14), 0, zVec(7.5f, 15, 0)});
  s.push_back({false, zVec(14, 30, 1), 0, zVec(0, 15, -7.5f)});
  s.push_back({false, zVec(14, 30, 1), 0, zVec(0, 15, 7.5f)});
  for (int y = 0; y < 10; ++y)
    for (int z = 0; z < 10; ++z)
      for (int x = 0; x < 10; ++x)
        s.push_back({true, zVec(0.5f, 0.5f, 0.5f), 1,
                     zVec(-5.4f + x * 1.2f + 0.05f * (y & 1), 2.0f + y * 1.2f, -5.4f + z * 1.2f + 0.05f * (y & 2))});
  return s;
}

std::vector<Shape> PyramidScene() {
  std::vector<Shape> s;
  s.push_back({false, zVec(60, 1, 60), 0, zVec(0, -0.5f, 0)});
  for (int row = 0; row < 20; ++row)
    for (int i = 0; i < 20 - row; ++i)
      s.push_back({false, zVec(1, 1, 1), 1, zVec((i - (19 - row) * 0.5f) * 1.05f, 0.5f + row * 1.0f, 0)});
  return s;
}

std::vector<Shape> SceneOf(int which) { return which == 0 ? SpheresScene() : PyramidScene(); }

// --- ours ---------------------------------------------------------------------------------------

void BM_Ours(benchmark::State& state) {
  TauTestWorld w;
  w.world.deactivation = false;
  w.world.contact_iterations = w.world.constraint_iterations = kIterations;
  for (const Shape& s : SceneOf(static_cast<int>(state.range(0))))
    w.Add(s.sphere ? kShapeSphere : kShapeCuboid, s.size, s.mass, s.position);
  w.Step(kWarmSteps);
  for (auto _ : state) w.world.Advance(kStep);
  state.counters["contacts"] = w.collide.ContactCount();
  state.counters["last_y"] = w.bodies.back()->body.state.position.y;  // the pyramid's top box stays at 19.5
}

// --- Bullet --------------------------------------------------------------------------------------

void BM_Bullet(benchmark::State& state) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  world.setGravity(btVector3(0, -9.8f, 0));
  world.getSolverInfo().m_numIterations = kIterations;
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btDefaultMotionState>> motions;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  for (const Shape& s : SceneOf(static_cast<int>(state.range(0)))) {
    btCollisionShape* shape = s.sphere ? static_cast<btCollisionShape*>(new btSphereShape(s.size.x))
                                       : new btBoxShape(btVector3(s.size.x, s.size.y, s.size.z) * 0.5f);
    shapes.emplace_back(shape);
    btVector3 inertia(0, 0, 0);
    if (s.mass > 0) shape->calculateLocalInertia(s.mass, inertia);
    btTransform t;
    t.setIdentity();
    t.setOrigin(btVector3(s.position.x, s.position.y, s.position.z));
    motions.emplace_back(new btDefaultMotionState(t));
    btRigidBody::btRigidBodyConstructionInfo info(s.mass, motions.back().get(), shape, inertia);
    info.m_friction = 0.5f;
    bodies.emplace_back(new btRigidBody(info));
    bodies.back()->setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(bodies.back().get());
  }
  for (int i = 0; i < kWarmSteps; ++i) world.stepSimulation(kStep, 0);
  for (auto _ : state) world.stepSimulation(kStep, 0);
  int contacts = 0;
  for (int i = 0; i < dispatcher.getNumManifolds(); ++i) contacts += dispatcher.getManifoldByIndexInternal(i)->getNumContacts();
  state.counters["contacts"] = contacts;
  state.counters["last_y"] = bodies.back()->getWorldTransform().getOrigin().y();
  for (auto& b : bodies) world.removeRigidBody(b.get());
}

BENCHMARK(BM_Ours)->Arg(0)->Arg(1)->Iterations(kTimedSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bullet)->Arg(0)->Arg(1)->Iterations(kTimedSteps)->Unit(benchmark::kMicrosecond);

struct Figures {
  double ours = 0, bullet = 0;
};
std::map<std::string, Figures> g_figures;

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations <= 0) continue;
      std::string name = run.benchmark_name();
      auto ends = [&](const char* tail) {
        const std::string t(tail);
        return name.size() > t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
      };
      if (ends("_mean") || ends("_stddev") || ends("_cv")) continue;
      if (ends("_median")) name.resize(name.size() - 7);
      const std::string scene = name.find("/0") != std::string::npos ? "spheres" : "pyramid";
      const double us = run.GetAdjustedCPUTime();  // the machine is shared: CPU time
      if (name.rfind("BM_Ours/", 0) == 0) g_figures[scene].ours = us;
      if (name.rfind("BM_Bullet/", 0) == 0) g_figures[scene].bullet = us;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  static void PrintRatios() {
    for (const char* scene : {"spheres", "pyramid"}) {
      const Figures& f = g_figures[scene];
      if (f.ours <= 0 || f.bullet <= 0) continue;
      std::printf("%s: ours %8.1f us/step, Bullet %8.1f us/step (CPU): ours / Bullet = %.2f (target <= 1.0)\n", scene,
                  f.ours, f.bullet, f.ours / f.bullet);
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
