// The demo game's heaviest frame: a four-player Versus round (four boards,
// four cameras in a 2x2 split, the HUD windows) run by the viewer at
// 1280x720 with the OpenGL renderer (llvmpipe, SDL offscreen). In the same
// run, the same renderer's bare frame: begin, clear, present (the floor no
// game frame goes under). Both wait for the device (glFinish: llvmpipe
// defers a lone clear). The ratio full / bare is printed.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "applications/redoziz/redoziz.h"
#include "applications/redoziz/viewer_run.h"
#include "core/korvane.h"
#include "core/zrenderer.h"
#include "gl3/gl3renderer.h"

namespace {

zRenderer* CreateRenderer(Korvane* engine, const zString& id) {
  return id == "gl2" ? zCreateGL3Renderer(engine, true) : nullptr;
}

struct Round {
  Round() {
    ViewerDevices().create_renderer = CreateRenderer;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    viewer.renderer_id = "gl2";
    viewer.mixer_id = "none";
    viewer.data_mode = 0;
    viewer.data_path = data.c_str();
    viewer.start_mode = 0;
    viewer.start_file = "game/play/Versus4.zms";
    viewer.width = 1280;
    viewer.height = 720;
    PrepareRun(viewer);
    if (StartRun(viewer, nullptr) != kStartOk || !viewer.Engine().Renderer()) {
      std::fprintf(stderr, "round_frame_bench: the viewer did not start (OpenGL context, data)\n");
      std::exit(1);
    }
    viewer.Engine().SetFixedDeltaFrame(kEngineClockFrequency / 60);
    viewer.Content().ResetScene();
    viewer.Content().SetupScene(1, 1024);
    // Past the countdown, into play.
    for (int i = 0; i < 240; ++i)
      if (!viewer.RunFrame()) {
        std::fprintf(stderr, "round_frame_bench: the round ended during warm-up\n");
        std::exit(1);
      }
  }
  const std::string data = KV_SOURCE_DIR "/data/src";
  KorvaneViewer viewer;
};

Round& TheRound() {
  static Round* round = new Round;
  return *round;
}

double g_full_us = 0.0;
double g_bare_us = 0.0;

void BM_VersusFourFrame(benchmark::State& state) {
  Round& r = TheRound();
  for (auto _ : state) {
    if (!r.viewer.RunFrame()) state.SkipWithError("the round ended");
    glFinish();
  }
}
BENCHMARK(BM_VersusFourFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_BareClearPresent(benchmark::State& state) {
  Round& r = TheRound();
  Korvane& engine = r.viewer.Engine();
  zRenderer* renderer = engine.Renderer();
  for (auto _ : state) {
    engine.BeginDraw();
    renderer->ClearFrame(0.08f, 0.09f, 0.14f, 1.0f, false);
    engine.EndDraw();
    glFinish();
  }
}
BENCHMARK(BM_BareClearPresent)->Unit(benchmark::kMillisecond)->Iterations(300);

// Reads the two rows' real time per iteration for the ratio line.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const double per = run.GetAdjustedRealTime();  // in the row's unit (ms)
      if (run.benchmark_name().find("VersusFour") != std::string::npos) g_full_us = per * 1000.0;
      if (run.benchmark_name().find("BareClear") != std::string::npos) g_bare_us = per * 1000.0;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (g_full_us > 0.0 && g_bare_us > 0.0)
    std::printf("Versus 4 at 1280x720: full frame %.0f us, bare clear+present %.0f us, ratio %.2f\n", g_full_us,
                g_bare_us, g_full_us / g_bare_us);
  benchmark::Shutdown();
  return 0;
}
