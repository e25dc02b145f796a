// Cost of the scene update with scripted items: 1,000 active items whose
// script's OnUpdate and OnLogicUpdate read and write the item's position
// through the Item natives, stepped at 60 updates per second (one logic
// tick per update at 60 Hz) over the null renderer.
//
// Against it, in the same run, the limit: the same 1,000 OnUpdate and
// 1,000 OnLogicUpdate calls made straight through the machine (sq_call on
// closures fetched once from bare instances, with handles made once). The
// ratio Update / limit is printed (target <= 1.5), with the heap
// allocations of one frame in steady state for both (target 0 for what the
// scene adds).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/zbenchalloc.h"
#include "core/korvane.h"
#include "framework/filesystem/zwholefile.h"
#include "manager/zmitem.h"
#include "manager/zobject.h"
#include "manager/zscene.h"
#include "manager_binding/zbindregistry.h"
#include "script/zscriptmaster.h"

namespace {

constexpr int kItems = 1000;
constexpr float kFrame = 1.0f / 60.0f;

const char kScript[] =
    "class Mover {\n"
    "  function OnUpdate(item) {\n"
    "    local p = ItemGetPosition(item);\n"
    "    p.x += 0.001;\n"
    "    ItemSetPosition(item, p);\n"
    "  }\n"
    "  function OnLogicUpdate(item, dt) {\n"
    "    local p = ItemGetPosition(item);\n"
    "    p.y += dt;\n"
    "    ItemSetPosition(item, p);\n"
    "  }\n"
    "}\n";

// One scene with kItems scripted items, built once for every benchmark.
struct World {
  World() {
    char pattern[] = "/tmp/kv_scene_bench_XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) return;
    directory = dir;
    file = directory + "/mover.nut";
    if (!zWriteWholeFile(zString(file.c_str()), kScript, sizeof kScript - 1)) return;
    if (!master.Open()) return;
    zBindRegisterAll(master.VM());
    scene = std::make_unique<zScene>(&engine, &master);
    scene->AddCamera(zString("camera"));
    scene->SetFrameTimeOverride(kFrame);
    for (int i = 0; i < kItems; ++i) {
      zMItem* item = scene->AddObject(zString::Format("item%d", i), nullptr);
      item->SetLogicFrequency(60.0f);
      item->SetScript(zString(file.c_str()), zString("Mover"));
      items.push_back(item);
    }
    scene->Setup();
    ready = scene->LogicList().size() == static_cast<size_t>(kItems);
  }
  ~World() {
    scene.reset();
    master.Close();
    if (!file.empty()) std::remove(file.c_str());
    if (!directory.empty()) std::remove(directory.c_str());
  }

  Korvane engine;
  zScriptMaster master;
  std::unique_ptr<zScene> scene;
  std::vector<zMItem*> items;
  std::string directory, file;
  bool ready = false;
};

World& TheWorld() {
  static World world;
  return world;
}

struct Figures {
  double microseconds = 0;      // wall clock
  double cpu_microseconds = 0;  // process CPU time (steadier on a shared machine)
  double allocations = 0;
};
std::map<std::string, Figures> g_figures;

void BM_SceneUpdate(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ready) {
    state.SkipWithError("the scene did not set up");
    return;
  }
  for (int i = 0; i < 10; ++i) w.scene->Update();  // steady state: logic ticks once per update
  long before = zBenchAllocationCount();
  for (auto _ : state) w.scene->Update();
  double frames = static_cast<double>(state.iterations());
  state.counters["allocs/frame"] = static_cast<double>(zBenchAllocationCount() - before) / frames;
  state.counters["script calls/frame"] = static_cast<double>(w.scene->ScriptCallCount());
  g_figures["update"].allocations = (zBenchAllocationCount() - before) / frames;
}
BENCHMARK(BM_SceneUpdate)->Unit(benchmark::kMicrosecond);

// The limit: the same calls on bare instances of the same class.
void BM_DirectCalls(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ready) {
    state.SkipWithError("the scene did not set up");
    return;
  }
  HSQUIRRELVM v = w.master.VM();
  struct Bare {
    HSQOBJECT instance, on_update, on_logic, handle;
  };
  std::vector<Bare> bare(kItems);
  SQInteger top = sq_gettop(v);
  sq_pushroottable(v);
  sq_pushstring(v, "Mover", -1);
  if (SQ_FAILED(sq_get(v, -2))) {
    state.SkipWithError("no class Mover");
    return;
  }
  auto hold = [v](HSQOBJECT& out) {
    sq_resetobject(&out);
    sq_getstackobj(v, -1, &out);
    sq_addref(v, &out);
    sq_pop(v, 1);
  };
  for (int i = 0; i < kItems; ++i) {
    sq_push(v, -1);  // the class
    sq_pushroottable(v);
    if (SQ_FAILED(sq_call(v, 1, SQTrue, SQTrue))) {
      state.SkipWithError("cannot instantiate Mover");
      return;
    }
    sq_remove(v, -2);
    sq_getstackobj(v, -1, &bare[i].instance);
    sq_addref(v, &bare[i].instance);
    sq_pushstring(v, "OnUpdate", -1);
    sq_get(v, -2);
    hold(bare[i].on_update);
    sq_pushstring(v, "OnLogicUpdate", -1);
    sq_get(v, -2);
    hold(bare[i].on_logic);
    sq_pop(v, 1);
    zBindPushHandle(v, kHandleItem, w.items[i]);
    hold(bare[i].handle);
  }
  sq_settop(v, top);
  auto frame = [&]() {
    for (Bare& b : bare) {
      sq_pushobject(v, b.on_update);
      sq_pushobject(v, b.instance);
      sq_pushobject(v, b.handle);
      sq_call(v, 2, SQFalse, SQTrue);
      sq_pop(v, 1);
    }
    for (Bare& b : bare) {
      sq_pushobject(v, b.on_logic);
      sq_pushobject(v, b.instance);
      sq_pushobject(v, b.handle);
      sq_pushfloat(v, kFrame);
      sq_call(v, 3, SQFalse, SQTrue);
      sq_pop(v, 1);
    }
  };
  for (int i = 0; i < 10; ++i) frame();
  long before = zBenchAllocationCount();
  for (auto _ : state) frame();
  double frames = static_cast<double>(state.iterations());
  state.counters["allocs/frame"] = static_cast<double>(zBenchAllocationCount() - before) / frames;
  g_figures["direct"].allocations = (zBenchAllocationCount() - before) / frames;
  for (Bare& b : bare) {
    sq_release(v, &b.instance);
    sq_release(v, &b.on_update);
    sq_release(v, &b.on_logic);
    sq_release(v, &b.handle);
  }
}
BENCHMARK(BM_DirectCalls)->Unit(benchmark::kMicrosecond);

// Console output, then the ratio of the update to its limit.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations <= 0) continue;
      const char* key = run.benchmark_name() == "BM_SceneUpdate"   ? "update"
                        : run.benchmark_name() == "BM_DirectCalls" ? "direct"
                                                                   : nullptr;
      if (!key) continue;
      g_figures[key].microseconds = run.GetAdjustedRealTime();
      g_figures[key].cpu_microseconds = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  static void PrintRatio() {
    const Figures& u = g_figures["update"];
    const Figures& d = g_figures["direct"];
    if (u.cpu_microseconds <= 0 || d.cpu_microseconds <= 0) return;
    std::printf("scene Update (%d scripted items): %.1f us CPU (%.1f us wall), %.1f allocations per frame\n", kItems,
                u.cpu_microseconds, u.microseconds, u.allocations);
    std::printf("direct calls (limit):            %.1f us CPU (%.1f us wall), %.1f allocations per frame\n",
                d.cpu_microseconds, d.microseconds, d.allocations);
    std::printf("Update / limit = %.2f CPU, %.2f wall (target <= 1.5); allocations added by the scene per frame: "
                "%.1f (target 0)\n",
                u.cpu_microseconds / d.cpu_microseconds, u.microseconds / d.microseconds,
                u.allocations - d.allocations);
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
