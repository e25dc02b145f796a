// The demo's start scene ends itself: dev/Home.nut calls SceneEnd after
// 120 frames, and the developer viewer stops after that frame with exit
// code 0, long before its frame limit.
#include <gtest/gtest.h>

#include <string>

#include "applications/redoziz/tests/redoziz_run.h"

namespace {

TEST(SceneEndRun, HomeSceneEndsThroughSceneEnd) {
  const redoziztest::RedozizRun r = redoziztest::RunRedozizLogged(
      "--renderer none --mixer none --data " KV_SOURCE_DIR "/data/src --start dev/Home.zms --frames 600");
  ASSERT_NE(r.status, -1) << "redoziz could not be run from " KV_BINARY_DIR "/bin";
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_NE(r.log.find("[S] Home: ending after 120 frames\n"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("Run ended after 120 frame(s): the game asked to end.\n"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("Home: frame 180"), std::string::npos) << "the run went on after SceneEnd";
}

}  // namespace
