// The developer viewer running frames with each mixer id.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "audio/tests/audiotest.h"
#include "testsupport/testsupport.h"

namespace {

// status stays -1 when the viewer could not be started or did not exit normally; log holds
// whatever the viewer wrote to its log file.
struct ViewerRun {
  int status = -1;
  std::string log;
};

ViewerRun Redoziz(const kvtest::TempDir& dir, const std::string& args) {
  // The headless audio setting is made in this process before the command runs, so the child
  // started by popen inherits it.
  audiotest::UseHeadlessAudio();  // inherited by the viewer
  const std::string log = dir.File("run.log");
  // Output is sent to /dev/null, so nothing is read from the pipe and the log file is the only
  // record of the run.
  const std::string cmd = std::string(KV_BINARY_DIR) + "/bin/redoziz --renderer none " + args + " --log " + log +
                          " > /dev/null 2>&1";
  ViewerRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  // pclose waits for the viewer to exit, so the log is complete before it is read below.
  const int raw = pclose(p);
  // A viewer killed by a signal is reported as -1 rather than a code.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.log = kvtest::ReadFile(log);
  return r;
}

bool Has(const ViewerRun& r, const std::string& text) { return r.log.find(text) != std::string::npos; }

TEST(ViewerMixers, OpenALRunsFrames) {
  kvtest::TempDir dir;
  ViewerRun r = Redoziz(dir, "--mixer al --frames 30");
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_TRUE(Has(r, "Starting OpenAL1.1 mixer...\n")) << r.log;
  EXPECT_TRUE(Has(r, "64 mixer channel.\n")) << r.log;
}

TEST(ViewerMixers, SoftwareMixerRunsFrames) {
  kvtest::TempDir dir;
  ViewerRun r = Redoziz(dir, "--mixer soft --frames 30");
  EXPECT_EQ(r.status, 0) << r.log;
}

TEST(ViewerMixers, FileMixerWritesOneStepPerFrame) {
  kvtest::TempDir dir;
  const std::string wav = dir.File("out.wav");
  ViewerRun r = Redoziz(dir, "--mixer file --mixer-out " + wav + " --frames 30");
  EXPECT_EQ(r.status, 0) << r.log;
  const std::string bytes = kvtest::ReadFile(wav);
  ASSERT_GT(bytes.size(), 44u) << r.log;
  // The RIFF size at offset 4 counts everything after its first 8 bytes, and the data size at
  // offset 40 counts everything after the 44-byte header, so both must match the file as written.
  EXPECT_EQ(audiotest::Le32(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(audiotest::Le32(bytes, 40), bytes.size() - 44);
  EXPECT_EQ((bytes.size() - 44) % 4, 0u);
  // Every frame sets the step from the last frame's duration.
  size_t steps = 0;
  // Each search restarts one byte past the last match, so every log line is counted once; 30
  // frames must give 30 lines.
  for (size_t at = r.log.find("Fixed mixer step: "); at != std::string::npos; at = r.log.find("Fixed mixer step: ", at + 1))
    ++steps;
  EXPECT_EQ(steps, 30u) << r.log;
}

}  // namespace
