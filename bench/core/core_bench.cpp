// Cost of the engine's frame: the viewer's RunFrame and the engine's
// BeginDraw/EndDraw pair with the null devices, against an empty loop that
// only calls an opaque function (the floor any frame loop pays). Also the
// cost of a cached texture lookup in a set of 100 textures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "applications/redoziz/redoziz.h"
#include "applications/redoziz/viewer_run.h"
#include "core/korvane.h"

namespace {

__attribute__((noinline)) bool OpaqueStep(int* counter) {
  benchmark::DoNotOptimize(++*counter);
  return true;
}

void BM_EmptyLoop(benchmark::State& state) {
  int counter = 0;
  for (auto _ : state) benchmark::DoNotOptimize(OpaqueStep(&counter));
}
BENCHMARK(BM_EmptyLoop);

void BM_EngineDrawPair(benchmark::State& state) {
  Korvane engine;
  for (auto _ : state) {
    engine.BeginDraw(true, true);
    engine.EndDraw(false, false, true);
  }
}
BENCHMARK(BM_EngineDrawPair);

void BM_ViewerRunFrame(benchmark::State& state) {
  KorvaneViewer viewer;
  viewer.renderer_id = "none";
  viewer.mixer_id = "none";
  PrepareRun(viewer);
  // Start without the input layer: the frame itself is what is measured.
  if (!viewer.SetupRenderer() || !viewer.SetupMixer() || !viewer.SetupData() || !viewer.SetupInput()) {
    state.SkipWithError("viewer did not start");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(viewer.RunFrame());
  viewer.Shutdown();
}
BENCHMARK(BM_ViewerRunFrame);

void BM_CachedTextureLookup(benchmark::State& state) {
  Korvane engine;
  char name[64];
  for (int i = 0; i < 100; ++i) {
    std::snprintf(name, sizeof name, "textures/level/wall_%03d.tga", i);
    engine.LoadTexture(name);
  }
  zString oldest("textures/level/wall_000.tga");  // the deepest in the newest-first list
  for (auto _ : state) benchmark::DoNotOptimize(engine.LoadTexture(oldest));
}
BENCHMARK(BM_CachedTextureLookup);

// Console output plus the ratio of each frame benchmark to the empty loop.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (!run.error_occurred && run.iterations > 0) ns_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    auto empty = ns_.find("BM_EmptyLoop");
    if (empty == ns_.end() || empty->second <= 0) return;
    for (const char* name : {"BM_EngineDrawPair", "BM_ViewerRunFrame"}) {
      auto it = ns_.find(name);
      if (it != ns_.end())
        std::printf("%s / BM_EmptyLoop = %.1f (%.1f ns per frame)\n", name, it->second / empty->second, it->second);
    }
  }

 private:
  std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
