#pragma once
// The runner of the script-behaviour tests: every ".nut" file of a folder is
// one test case, run in a fresh world and checked against the expectations
// the script carries in its comments:
//   // expect: TEXT          the next "[S] " line printed is exactly TEXT
//   // expect-log: TEXT      some log line contains TEXT
//   // expect-no-log: TEXT   no log line contains TEXT
//   // expect-state: idle | suspended
//   // expect-running: 0 | 1
//   // expect-result: 0 | 1  the run's outcome (default 1)
//
// A family's test supplies only its world: a default-constructible type with
// `bool opened` (false: the set-up failed) and a `master` (zScriptMaster)
// whose machine has the families and the test globals, built before the run
// and destroyed after it.
//
//   struct World { ... };
//   class MixerScript : public kvtest::ScriptFileTest {};
//   TEST_P(MixerScript, MeetsItsExpectations) { kvtest::RunScriptFile<World>(GetParam()); }
//   INSTANTIATE_TEST_SUITE_P(MixerFamily, MixerScript, ::testing::ValuesIn(kvtest::ScriptFilesIn(dir)),
//                            kvtest::ScriptParamName);

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/data_structure/zlog.h"
#include "script/zscriptmaster.h"
#include "squirrel.h"

namespace kvtest {

struct ScriptExpectations {
  std::vector<std::string> printed;
  std::vector<std::string> logged;
  std::vector<std::string> not_logged;
  std::string state = "idle";
  int running = 1;
  int result = 1;
};

ScriptExpectations ParseScriptExpectations(const std::string& text);

// What a run did: its outcome and the machine's state afterwards.
struct ScriptRun {
  bool ok = false;
  std::string state;  // "idle" or "suspended"
  int running = 0;
};

// Compiles and runs text in the master's machine under the given name.
ScriptRun RunScriptText(zScriptMaster& master, const std::string& text, const std::string& name);

// Checks the run and the captured log against the expectations (gtest
// failures name the first printed line that differs).
void CheckScriptRun(const ScriptExpectations& expected, const ScriptRun& run, const zLogCapture& capture);

// The ".nut" files of a folder, sorted; the test name of one of them.
std::vector<std::string> ScriptFilesIn(const std::string& folder);
std::string ScriptTestName(const std::string& path);
std::string ScriptParamName(const ::testing::TestParamInfo<std::string>& info);
// The file name of a path ("a/b/c.nut" -> "c.nut"), the name a run reports.
std::string ScriptFileName(const std::string& path);

// The whole file; false when it cannot be read.
bool ReadScriptFile(const std::string& path, std::string& text);

// root[name] = a borrowed handle {type, pointer}.
void SetRootHandle(HSQUIRRELVM vm, const char* name, int32_t type, void* pointer);

// The parameterised test of a script folder: the parameter is the path.
class ScriptFileTest : public ::testing::TestWithParam<std::string> {};

// One case: reads the script, builds a World, runs the script in it and
// checks the run (the log is captured from before the world is built).
template <typename World>
void RunScriptFile(const std::string& path) {
  std::string text;
  ASSERT_TRUE(ReadScriptFile(path, text)) << "cannot read " << path;
  const ScriptExpectations expected = ParseScriptExpectations(text);
  zLogCapture capture;
  World world;
  ASSERT_TRUE(world.opened) << capture.Text();
  const ScriptRun run = RunScriptText(world.master, text, ScriptFileName(path));
  CheckScriptRun(expected, run, capture);
}

}  // namespace kvtest
