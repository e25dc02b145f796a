// Cost of the motion update: 10,000 items, each playing two motions blended
// in two slots (weights 1 and 3), each motion with six channels (position
// and rotation, nine TCB keys over four seconds, repeating), stepped at 60
// updates per second through the items' motion players.
//
// Against it, in the same run, the limit: the same curves evaluated in a
// flat loop at the same times, their weighted samples summed into plain
// arrays. The ratio players / limit is printed (target <= 1.5), with the
// heap allocations of one frame (target 0).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/zbenchalloc.h"
#include "framework/geometry/zmotion.h"
#include "manager/zmitem.h"
#include "manager/zmotionplayer.h"

namespace {

// Times one frame of motion updates for 10,000 items sharing 16 generated motions, against a flat
// loop that evaluates the same curves directly, and prints the ratio and the allocation counts.
// TheWorld builds the motions and items once. BM_MotionPlayers steps every item's player.
// BM_FlatCurves copies each player's two motions and current slot times, then advances its own
// copy of those times. Both count heap allocations only after three warm-up frames. RatioReporter
// stores real and CPU time per benchmark for PrintRatio, which main calls after all runs.
constexpr int kItems = 10000;
constexpr int kMotions = 16;  // shared by the items, two per item
constexpr int kChannels = 6;
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kWeights[2] = {1.0f, 3.0f};

// Keys fall at 0, 0.5, ..., 4 seconds; position channels (c < 3) swing up to 5 and rotation
// channels up to 1, and tension cycles through 0, 0.1 and 0.2 by key and seed. Repeating past the
// last key keeps each curve defined at any time the players reach. The caller takes the returned
// motion.
zMotion* MakeMotion(int seed) {
  zMotion* m = new zMotion;
  const int32_t ids[kChannels] = {kMotionChannelPositionX, kMotionChannelPositionY, kMotionChannelPositionZ,
                                  kMotionChannelRotationX, kMotionChannelRotationY, kMotionChannelRotationZ};
  for (int c = 0; c < kChannels; ++c) {
    zChannel* channel = m->Add(ids[c]);
    for (int k = 0; k < 9; ++k) {
      zCurveKey key;
      key.shape = kCurveShapeTCB;
      key.time = 0.5f * k;
      key.value = std::sin(0.7f * k + 1.3f * c + 0.37f * seed) * (c < 3 ? 5.0f : 1.0f);
      key.tension = 0.1f * ((k + seed) % 3);
      channel->curve.AddKey(key);
    }
    channel->curve.SetPostBehavior(kCurveRepeat);
  }
  return m;
}

struct World {
  World() {
    motions.reserve(kMotions);
    for (int i = 0; i < kMotions; ++i) motions.emplace_back(MakeMotion(i));
    items.reserve(kItems);
    // Slot 1 uses motion (7i + 3) % 16, which never equals slot 0's i % 16, since that would need
    // 6i + 3, an odd number, to be a multiple of 16. Item 2, for example, plays motions 2 and 1.
    // Start times are staggered from 0 to 3.999 s.
    for (int i = 0; i < kItems; ++i) {
      items.emplace_back(new zMItem(nullptr, kItemTypeTrigger));
      zMotionPlayer& player = items.back()->MotionPlayer();
      const float start = 0.001f * static_cast<float>(i % 4000);
      player.SetSlot(0, motions[i % kMotions].get(), 0.0f, kWeights[0], start, 1.0f);
      player.SetSlot(1, motions[(i * 7 + 3) % kMotions].get(), 0.0f, kWeights[1], start, 1.0f);
    }
  }
  std::vector<std::unique_ptr<zMotion>> motions;
  std::vector<std::unique_ptr<zMItem>> items;
};

World& TheWorld() {
  static World world;
  return world;
}

struct Figures {
  double microseconds = 0;
  double cpu_microseconds = 0;
  double allocations = 0;
};
std::map<std::string, Figures> g_figures;

void BM_MotionPlayers(benchmark::State& state) {
  World& w = TheWorld();
  auto frame = [&]() {
    for (auto& item : w.items) item->MotionPlayer().Step(*item, kFrame);
  };
  // Warm-up frames run before the allocation count starts, so first-use growth is not charged to
  // the steady state.
  for (int i = 0; i < 3; ++i) frame();
  long before = zBenchAllocationCount();
  for (auto _ : state) frame();
  const double frames = static_cast<double>(state.iterations());
  g_figures["players"].allocations = static_cast<double>(zBenchAllocationCount() - before) / frames;
  state.counters["allocs/frame"] = g_figures["players"].allocations;
  // Every item must still be playing after the run; otherwise the run is marked as failed.
  for (auto& item : w.items)
    if (!item->MotionPlayer().IsPlaying()) state.SkipWithError("a slot stopped");
}
BENCHMARK(BM_MotionPlayers)->Unit(benchmark::kMicrosecond);

// The limit: the same curves at the same times, weighted sums into arrays.
void BM_FlatCurves(benchmark::State& state) {
  World& w = TheWorld();
  struct Flat {
    const zMotion* motion[2];
    float time[2];
  };
  // Copies the players' current motions and slot times; if the players ran first, these times are
  // already advanced. This loop never writes back to the players.
  std::vector<Flat> flat(kItems);
  for (int i = 0; i < kItems; ++i) {
    const zMotionPlayer& p = w.items[i]->MotionPlayer();
    for (int s = 0; s < 2; ++s) {
      flat[i].motion[s] = p.SlotMotion(s);
      flat[i].time[s] = p.SlotTime(s);
    }
  }
  std::vector<float> out(static_cast<size_t>(kItems) * kChannels);
  // Normalising gives weights of 0.25 and 0.75 for slots 0 and 1.
  const float total = kWeights[0] + kWeights[1];
  auto frame = [&]() {
    float* o = out.data();
    for (Flat& f : flat) {
      // Six outputs per item, cleared first and then summed over both slots.
      for (int c = 0; c < kChannels; ++c) o[c] = 0.0f;
      for (int s = 0; s < 2; ++s) {
        const std::vector<zChannel>& channels = f.motion[s]->Channels();
        // This w is the weight and shadows the World reference within the loop.
        const float w = kWeights[s] / total;
        for (int c = 0; c < kChannels; ++c) o[c] += w * channels[c].curve.Evaluate(f.time[s]);
        f.time[s] += kFrame;
      }
      o += kChannels;
    }
  };
  for (int i = 0; i < 3; ++i) frame();
  long before = zBenchAllocationCount();
  for (auto _ : state) frame();
  const double frames = static_cast<double>(state.iterations());
  g_figures["flat"].allocations = static_cast<double>(zBenchAllocationCount() - before) / frames;
  state.counters["allocs/frame"] = g_figures["flat"].allocations;
  // Keeps the output array observable so the evaluation is not optimised away.
  benchmark::DoNotOptimize(out.data());
}
BENCHMARK(BM_FlatCurves)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations <= 0) continue;
      const char* key = run.benchmark_name() == "BM_MotionPlayers" ? "players"
                        : run.benchmark_name() == "BM_FlatCurves"  ? "flat"
                                                                   : nullptr;
      if (!key) continue;
      g_figures[key].microseconds = run.GetAdjustedRealTime();
      g_figures[key].cpu_microseconds = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  static void PrintRatio() {
    const Figures& p = g_figures["players"];
    const Figures& f = g_figures["flat"];
    // Prints nothing unless both runs were recorded with a CPU time.
    if (p.cpu_microseconds <= 0 || f.cpu_microseconds <= 0) return;
    std::printf("motion players (%d items x 2 motions x %d channels): %.1f us CPU (%.1f us wall), %.1f allocations "
                "per frame\n",
                kItems, kChannels, p.cpu_microseconds, p.microseconds, p.allocations);
    std::printf("flat curve evaluation (limit): %.1f us CPU (%.1f us wall), %.1f allocations per frame\n",
                f.cpu_microseconds, f.microseconds, f.allocations);
    std::printf("players / limit = %.2f CPU, %.2f wall (target <= 1.5); allocations per frame: %.1f (target 0)\n",
                p.cpu_microseconds / f.cpu_microseconds, p.microseconds / f.microseconds, p.allocations);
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
