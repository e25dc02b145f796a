// Command lists as a scene runs them: many owners, each advanced once per
// frame; list parsing as scripts set lists; the random generator.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "framework/system/zrandom.h"
#include "manager/zcommandlist.h"
#include "manager/zcommandset.h"

namespace {

// This owner handles only position and alpha moves; any other command id is ignored.
class ItemOwner : public zACEOwner {
 public:
  void ExecACECommand(const zACENode& node, float step) override {
    switch (node.id) {
      case kACEItemToPosition:
        // Each of the three components moves separately, with the same node and step.
        for (int k = 0; k < 3; ++k) position[k] = zACEMoveTo(position[k], node.args[k], node, step);
        break;
      case kACEItemToAlpha: alpha = zACEMoveTo(alpha, node.args[0], node, step); break;
      default: break;
    }
  }
  float position[3] = {0, 0, 0};
  float alpha = 1.0f;
};

const char kBlink[] =
    "loop 0; toposition 0.5,1,2,3 + toalpha 0.5,0; toposition 0.5,0,0,0 + toalpha 0.5,1; next 0;";

void BM_AdvanceItems(benchmark::State& state) {
  zACECommandSet set;
  zACEAddItemCommands(set);
  const int count = static_cast<int>(state.range(0));
  // owners is sized once and never grows, because every unit keeps a pointer into it.
  std::vector<ItemOwner> owners(count);
  std::vector<std::unique_ptr<zACEUnit>> units;
  for (ItemOwner& owner : owners) {
    units.push_back(std::make_unique<zACEUnit>(&owner));
    units.back()->Parse(kBlink, set);
  }
  for (auto _ : state) {
    // Every iteration advances each unit by one 60 Hz frame, and one item is one owner.
    for (auto& unit : units) unit->Advance(1.0f / 60.0f);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AdvanceItems)->Arg(1000)->Arg(10000);

void BM_ParseList(benchmark::State& state) {
  zACECommandSet set;
  zACEAddItemCommands(set);
  ItemOwner owner;
  zACEUnit unit(&owner);
  // The same unit reparses the list on every iteration. The byte count excludes the terminating
  // zero.
  for (auto _ : state) benchmark::DoNotOptimize(unit.Parse(kBlink, set));
  state.SetBytesProcessed(state.iterations() * (sizeof(kBlink) - 1));
}
BENCHMARK(BM_ParseList);

void BM_RandomInteger(benchmark::State& state) {
  zRandomGenerator rng;
  // A fixed seed makes the draws repeat from run to run.
  rng.Seed(77);
  for (auto _ : state) benchmark::DoNotOptimize(rng.Integer(100));
}
BENCHMARK(BM_RandomInteger);

}  // namespace

BENCHMARK_MAIN();
