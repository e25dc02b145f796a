// The demo's start scene ends itself: dev/Home.nut calls SceneEnd after
// 120 frames, and the developer viewer stops after that frame with exit
// code 0, long before its frame limit.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "testsupport/testsupport.h"

namespace {

struct RunResult {
  int status = -1;
  std::string log;
};

RunResult Redoziz(const std::string& args) {
  kvtest::TempDir dir;
  const std::string log = dir.File("run.log");
  const std::string cmd = std::string(KV_BINARY_DIR) + "/bin/redoziz --renderer none --mixer none " + args +
                          " --log " + log + " 2>&1";
  RunResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  while (fread(buffer, 1, sizeof buffer, p) > 0) {
  }
  const int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.log = kvtest::ReadFile(log);
  return r;
}

TEST(SceneEndRun, HomeSceneEndsThroughSceneEnd) {
  RunResult r = Redoziz("--data " KV_SOURCE_DIR "/data/src --start dev/Home.zms --frames 600");
  ASSERT_NE(r.status, -1) << "redoziz could not be run from " KV_BINARY_DIR "/bin";
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_NE(r.log.find("[S] Home: ending after 120 frames\n"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("Run ended after 120 frame(s): the game asked to end.\n"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("Home: frame 180"), std::string::npos) << "the run went on after SceneEnd";
}

}  // namespace
