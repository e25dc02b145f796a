// The developer viewer running a script: `redoziz --exec FILE.nut` runs the
// start-up library from the data directory, then the script, and shuts down
// without frames. Script output reaches the log as "[S] " lines.
#include <gtest/gtest.h>

#include <string>

#include "applications/redoziz/tests/redoziz_run.h"

namespace {

using redoziztest::RedozizRun;

const std::string kFixtures = KV_SOURCE_DIR "/applications/redoziz/tests/fixtures/exec";

RedozizRun Redoziz(const std::string& args) { return redoziztest::RunRedozizLogged("--renderer none --mixer none " + args); }

RedozizRun Exec(const std::string& script) {
  return Redoziz("--data " + kFixtures + "/data --exec " + kFixtures + "/" + script);
}

bool Has(const RedozizRun& r, const std::string& text) { return redoziztest::LogHas(r, text); }

TEST(RedozizExec, RunsTheScriptAfterTheStartUpLibrary) {
  RedozizRun r = Exec("demo.nut");
  EXPECT_EQ(r.status, 0) << r.log;
  const char* lines[] = {
      "[S] zad loaded\n",
      "[S] library true\n",
      "[S] vector (2.00, 3.00, 4.00) len 3.742\n",
      "[S] matrix3 (1.00, 0.00, 0.00)\n",
      "[S] matrix4 (12.00, 2.00, 2.00)\n",
      "[S] euler (0.00, 0.00, 0.00)\n",
      "[S] core -1 2 true\n",
      "[S] metafile 12\n",
      "[S] done\n",
  };
  size_t at = 0;
  for (const char* line : lines) {
    size_t found = r.log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << r.log;
    at = found;
  }
  EXPECT_FALSE(Has(r, "frame(s)")) << "no frames run with --exec";
}

TEST(RedozizExec, WrongHandleKindSuspendsAndFails) {
  RedozizRun r = Exec("wrong_handle.nut");
  EXPECT_EQ(r.status, 6) << r.log;
  EXPECT_TRUE(Has(r, "[S] before\n"));
  EXPECT_FALSE(Has(r, "not reached"));
}

TEST(RedozizExec, RuntimeErrorLogsTheCallStackAndFails) {
  RedozizRun r = Exec("error.nut");
  EXPECT_EQ(r.status, 6) << r.log;
  EXPECT_TRUE(Has(r, "[|] Error: the index 'nothing_here' does not exist\n")) << r.log;
  EXPECT_TRUE(Has(r, "[|] Call stack (CS):\n"));
  EXPECT_TRUE(Has(r, "[|]   ->Broken (" + kFixtures + "/error.nut:3)\n")) << r.log;
  EXPECT_TRUE(Has(r, "[|]   ->main (" + kFixtures + "/error.nut:6)\n")) << r.log;
  EXPECT_FALSE(Has(r, "not reached"));
}

TEST(RedozizExec, ScriptLoadsAGeometryAndRefusesADamagedOne) {
  RedozizRun r = Exec("geometry.nut");
  EXPECT_EQ(r.status, 0) << r.log;
  const char* lines[] = {
      "[S] geometry mesh/crate.zml materials 2\n",
      "[S] wood wood diffuse 0.500 0.250 0.125 1.000 specular 0.000 0.000 0.000 1.000\n",
      "[S] second nails 0.750 0.750 0.750 1.000\n",
      "[S] list 2 past false\n",
      "[S] shared true\n",
      "refused: an index past the vertex count",
      "[!] Korvane::LoadGeometry",
      "Failed to load geometry from '",
      "[S] broken materials 2\n",
      "[S] null 0 ''\n",
      "[S] done\n",
  };
  size_t at = 0;
  for (const char* line : lines) {
    size_t found = r.log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << r.log;
    at = found;
  }
}

TEST(RedozizExec, MissingScriptFails) {
  RedozizRun r = Exec("no_such_script.nut");
  EXPECT_EQ(r.status, 6) << r.log;
}

TEST(RedozizExec, SuspendedMachineEndsAFramesRun) {
  RedozizRun r = Redoziz("--frames 50 --data " KV_SOURCE_DIR "/applications/redoziz/tests/fixtures/suspend/data");
  EXPECT_EQ(r.status, 6) << r.log;
  EXPECT_TRUE(Has(r, "[S] zad suspending\n"));
  EXPECT_FALSE(Has(r, "not reached"));
  EXPECT_TRUE(Has(r, "Run ended after 1 frame(s): the script machine was suspended.")) << r.log;
}

// Scene scripts failing inside the frame: a wrong handle kind suspends the
// machine and ends the run (exit 6); a runtime error logs the call stack and
// stops the scripts while the frames go on.
TEST(RedozizExec, SceneScriptFailuresInTheFrame) {
  const std::string data = KV_SOURCE_DIR "/applications/redoziz/tests/fixtures/scene_errors/data";
  RedozizRun r = Redoziz("--frames 20 --data " + data + " --start wrong_handle.zms");
  EXPECT_EQ(r.status, 6) << r.log;
  EXPECT_TRUE(Has(r, "[S] wrong handle frame 3\n")) << r.log;
  EXPECT_FALSE(Has(r, "not reached"));
  EXPECT_TRUE(Has(r, "Run ended after 3 frame(s): the script machine was suspended.")) << r.log;

  // A runtime error stops every script; nothing could end the run any more,
  // so it ends after that frame with the script failure status.
  r = Redoziz("--frames 20 --data " + data + " --start runtime_error.zms");
  EXPECT_EQ(r.status, 6) << r.log;
  EXPECT_TRUE(Has(r, "[|] Error: the index 'nothing_here' does not exist\n")) << r.log;
  EXPECT_TRUE(Has(r, "[|]   ->Broken (scene_errors.nut:16)\n")) << r.log;
  EXPECT_TRUE(Has(r, "[|]   ->OnUpdate (scene_errors.nut:21)\n")) << r.log;
  EXPECT_TRUE(Has(r, "[S] runtime error frame 3\n"));
  EXPECT_FALSE(Has(r, "[S] runtime error frame 4\n")) << "scripts must stop after the error";
  EXPECT_FALSE(Has(r, "not reached"));
  EXPECT_TRUE(Has(r, ") Exiting due to a script error.\n")) << r.log;
  EXPECT_TRUE(Has(r, "Run ended after 3 frame(s): a script error stopped the scripts.")) << r.log;
}

}  // namespace
