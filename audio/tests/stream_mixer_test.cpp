// Music through a mixer channel end to end: the OpenAL mixer on OpenAL
// Soft's loopback device streams an Ogg Vorbis file decoded on the channel's
// thread, loops it, or lets it finish and releases the channel.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "audio/tests/audiotest.h"
#include "audio/tests/stream_test_util.h"
#include "audio/zalmixer.h"
#include "audio/zaudiostream.h"
#include "core/korvane.h"
#include "framework/data_structure/zlog.h"

namespace {

int32_t Peak(const std::vector<int16_t>& v) {
  int32_t peak = 0;
  for (int16_t s : v) peak = std::max(peak, std::abs(int32_t{s}));
  return peak;
}

class StreamMixer : public ::testing::Test {
 protected:
  void SetUp() override {
    audiotest::UseHeadlessAudio();
    zALMixer::UseLoopbackDevice(true);
    mixer_ = std::make_unique<zALMixer>(&engine_, true);
    ASSERT_TRUE(mixer_->OpenAudio()) << "OpenAL Soft has no loopback device (ALC_SOFT_loopback)";
  }
  void TearDown() override {
    mixer_.reset();
    zALMixer::UseLoopbackDevice(false);
  }
  // One game frame: the mixer's update, then 20 ms of output rendered. The
  // decoder thread gets a moment to refill between frames.
  int32_t Frame() {
    mixer_->Update();
    std::vector<int16_t> out(2 * 960);
    EXPECT_TRUE(mixer_->RenderLoopback(out.data(), 960));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return Peak(out);
  }

  Korvane engine_;
  std::unique_ptr<zALMixer> mixer_;
};

// The 1 s tone plays, ends, is released ("Release stream interface.") and
// the channel is free again.
TEST_F(StreamMixer, MusicPlaysToItsEndAndTheChannelIsReleased) {
  zLogCapture log;
  const int32_t channel = mixer_->StreamStart(streamtest::Fixture("stream_tone_mono.ogg").c_str());
  ASSERT_EQ(channel, 0) << log.Text();
  EXPECT_TRUE(mixer_->IsStreaming(channel));
  int32_t loudest = 0;
  int frames = 0;
  for (; frames < 1000 && mixer_->Channel(channel)->stream; ++frames) loudest = std::max(loudest, Frame());
  EXPECT_GT(loudest, 2000) << "the music was not heard";
  ASSERT_EQ(mixer_->Channel(channel)->stream, nullptr) << "the stream never finished";
  EXPECT_GE(frames, 40);  // about 1 s of music at 20 ms a frame, less the ring's last partial block
  EXPECT_TRUE(log.Contains("[|] Release stream interface.\n"));
  EXPECT_TRUE(log.Contains("Stream interface decoder thread joined.\n"));
  EXPECT_FALSE(mixer_->IsStreaming(channel));
  EXPECT_EQ(mixer_->FindFreeChannel(), channel);
}

// A looping channel goes on past the end of the file, from the loop position.
TEST_F(StreamMixer, LoopingMusicGoesOnPastItsEnd) {
  const int32_t channel = mixer_->StreamStart(streamtest::Fixture("stream_tone_mono.ogg").c_str());
  ASSERT_EQ(channel, 0);
  mixer_->SetChannelLoopMode(channel, kLoopRepeat);
  mixer_->SetChannelLoopPosition(channel, 250);
  int32_t late = 0;
  for (int frame = 0; frame < 150; ++frame) {  // 3 s of output
    int32_t peak = Frame();
    if (frame >= 90) late = std::max(late, peak);
  }
  ASSERT_NE(mixer_->Channel(channel)->stream, nullptr);
  EXPECT_GT(late, 2000) << "the loop went silent";
  EXPECT_FALSE(mixer_->Channel(channel)->stream->IsFinished());
  // Stopping the channel releases the stream with its running thread.
  zLogCapture log;
  EXPECT_TRUE(mixer_->StopChannel(channel));
  EXPECT_EQ(mixer_->Channel(channel)->stream, nullptr);
  EXPECT_TRUE(log.Contains("Stream interface decoder thread joined.\n"));
}

}  // namespace
