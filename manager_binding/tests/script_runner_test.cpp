// Runs every script in tests/scripts/ through a fresh script master, opened by
// a project (so the script globals exist) with all families registered, and
// checks the expectations the script carries:
//   // expect: TEXT          the next "[S] " line printed is exactly TEXT
//   // expect-log: TEXT      some log line contains TEXT
//   // expect-no-log: TEXT   no log line contains TEXT
//   // expect-state: idle | suspended
//   // expect-running: 0 | 1
//   // expect-result: 0 | 1  the run's outcome (default 1)
// The global g_test_dir names the scripts' folder, which is also a search
// directory (scene files name their scripts relative to it); g_scene is an
// empty scene named "runner" (over an engine with the null renderer) for the
// scene families.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/korvane.h"
#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zfilesystem.h"
#include "manager/zscene.h"
#include "manager_binding/zbindregistry.h"
#include "project/zproject.h"
#include "script/zscriptmaster.h"
#include "testsupport/script_runner.h"

namespace {

// The machine is opened by a project, as in the viewer: every script sees
// the script globals (g_engine, g_project, g_dt_frame, ...).
struct World {
  World() : project(&engine), master(project.ScriptMaster()) {
    project.SetNativeRegistrar(zBindRegisterAll);
    opened = project.Open(false);
    if (!opened) return;
    scene = std::make_unique<zScene>(&engine, &master);
    scene->SetName(zString("runner"));
    scene->SetGlobal();
    zScriptValue dir;
    dir.name = "g_test_dir";
    dir.kind = zScriptValue::kString;
    dir.text = kScriptDir;
    master.SetGlobal(dir);
    zAddSearchDirectory(kScriptDir);
  }
  ~World() {
    if (!opened) return;
    scene.reset();  // its script instance goes with the machine
    project.Close(true);
    zRemoveSearchDirectory(kScriptDir);
  }

  static constexpr const char* kScriptDir = KV_SOURCE_DIR "/manager_binding/tests/scripts";
  struct FreshState {
    FreshState() { Korvane::ResetState(); }
  } fresh;
  Korvane engine;
  zProject project;
  zScriptMaster& master;
  std::unique_ptr<zScene> scene;
  bool opened = false;
};

class ScriptFile : public kvtest::ScriptFileTest {};

TEST_P(ScriptFile, MeetsItsExpectations) { kvtest::RunScriptFile<World>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptFile, ::testing::ValuesIn(kvtest::ScriptFilesIn(World::kScriptDir)),
                         kvtest::ScriptParamName);

}  // namespace
