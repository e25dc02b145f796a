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

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/korvane.h"
#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zfilesystem.h"
#include "manager/zscene.h"
#include "manager_binding/tests/script_expectations.h"
#include "manager_binding/zbindregistry.h"
#include "project/zproject.h"
#include "script/zscriptmaster.h"

namespace {

class ScriptFile : public ::testing::TestWithParam<std::string> {};

TEST_P(ScriptFile, MeetsItsExpectations) {
  const std::string path = GetParam();
  std::string text;
  ASSERT_TRUE(kvtest::ReadScriptFile(path, text)) << "cannot read " << path;
  const kvtest::ScriptExpectations e = kvtest::ParseScriptExpectations(text);

  zLogCapture capture;
  Korvane::ResetState();
  Korvane engine;
  // The machine is opened by a project, as in the viewer: every script sees
  // the script globals (g_engine, g_project, g_dt_frame, ...).
  zProject project(&engine);
  project.SetNativeRegistrar(zBindRegisterAll);
  ASSERT_TRUE(project.Open(false));
  zScriptMaster& master = project.ScriptMaster();
  auto scene = std::make_unique<zScene>(&engine, &master);
  scene->SetName(zString("runner"));
  scene->SetGlobal();
  zScriptValue dir;
  dir.name = "g_test_dir";
  dir.kind = zScriptValue::kString;
  dir.text = KV_SOURCE_DIR "/manager_binding/tests/scripts";
  master.SetGlobal(dir);
  zAddSearchDirectory(dir.text);
  bool ok = zScriptMaster::CompileAndRunText(master.VM(), text.data(), static_cast<int64_t>(text.size()),
                                             std::filesystem::path(path).filename().string().c_str());
  std::string state = master.IsSuspended() ? "suspended" : "idle";
  int running = master.IsRunning() ? 1 : 0;
  scene.reset();  // its script instance goes with the machine
  project.Close(true);
  zRemoveSearchDirectory(dir.text);

  kvtest::CheckScriptRun(e, {ok, state, running}, capture);
}

std::vector<std::string> Scripts() { return kvtest::ScriptFilesIn(KV_SOURCE_DIR "/manager_binding/tests/scripts"); }

std::string Name(const ::testing::TestParamInfo<std::string>& info) { return kvtest::ScriptTestName(info.param); }

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptFile, ::testing::ValuesIn(Scripts()), Name);

}  // namespace
