// The developer viewer running frames with each mixer id.
#include <gtest/gtest.h>

#include <string>

#include "applications/redoziz/tests/redoziz_run.h"
#include "audio/tests/audiotest.h"
#include "testsupport/testsupport.h"

namespace {

using redoziztest::LogHas;
using redoziztest::RedozizRun;

// The viewer without video, on headless audio (inherited by the viewer).
RedozizRun Redoziz(const std::string& args) {
  audiotest::UseHeadlessAudio();
  return redoziztest::RunRedozizLogged("--renderer none " + args);
}

TEST(ViewerMixers, OpenALRunsFrames) {
  RedozizRun r = Redoziz("--mixer al --frames 30");
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_TRUE(LogHas(r, "Starting OpenAL1.1 mixer...\n")) << r.log;
  EXPECT_TRUE(LogHas(r, "64 mixer channel.\n")) << r.log;
}

TEST(ViewerMixers, SoftwareMixerRunsFrames) {
  RedozizRun r = Redoziz("--mixer soft --frames 30");
  EXPECT_EQ(r.status, 0) << r.log;
}

TEST(ViewerMixers, FileMixerWritesOneStepPerFrame) {
  kvtest::TempDir dir;
  const std::string wav = dir.File("out.wav");
  RedozizRun r = Redoziz("--mixer file --mixer-out " + wav + " --frames 30");
  EXPECT_EQ(r.status, 0) << r.log;
  const std::string bytes = kvtest::ReadFile(wav);
  ASSERT_GT(bytes.size(), 44u) << r.log;
  EXPECT_EQ(audiotest::Le32(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(audiotest::Le32(bytes, 40), bytes.size() - 44);
  EXPECT_EQ((bytes.size() - 44) % 4, 0u);
  // Every frame sets the step from the last frame's duration.
  size_t steps = 0;
  for (size_t at = r.log.find("Fixed mixer step: "); at != std::string::npos; at = r.log.find("Fixed mixer step: ", at + 1))
    ++steps;
  EXPECT_EQ(steps, 30u) << r.log;
}

}  // namespace
