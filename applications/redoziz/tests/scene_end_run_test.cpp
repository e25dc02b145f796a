// The demo's start scene ends itself: choosing Quit on the title calls
// SceneEnd, and the developer viewer stops after that frame with exit code
// 0, long before its frame limit. Left alone, the title stays.
#include <gtest/gtest.h>

#include <string>

#include "applications/redoziz/tests/redoziz_run.h"

namespace {

const std::string kHome = "--renderer none --mixer none --data " KV_SOURCE_DIR "/data/src --start dev/Home.zms ";

TEST(SceneEndRun, QuitOnTheTitleEndsTheRunThroughSceneEnd) {
  const redoziztest::RedozizRun r = redoziztest::RunRedozizLogged(
      kHome + "--frames 600 --input-script " KV_SOURCE_DIR "/applications/redoziz/tests/fixtures/input/menu_quit.txt");
  ASSERT_NE(r.status, -1) << "redoziz could not be run from " KV_BINARY_DIR "/bin";
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_NE(r.log.find("[S] Home: quit\n"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("Run ended after 120 frame(s): the game asked to end.\n"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("Home: frame 180"), std::string::npos) << "the run went on after SceneEnd";
}

TEST(SceneEndRun, TheTitleStaysUntilAPlayerQuits) {
  const redoziztest::RedozizRun r = redoziztest::RunRedozizLogged(kHome + "--frames 300");
  ASSERT_NE(r.status, -1) << "redoziz could not be run from " KV_BINARY_DIR "/bin";
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_NE(r.log.find("[S] Home: frame 240\n"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("Home: ending after"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("the game asked to end"), std::string::npos) << r.log;
}

}  // namespace
