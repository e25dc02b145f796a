// Music streams on mixer channels: the OpenAL mixer's queue fed from the
// channel's ring (rendered through the loopback device), the end of a stream
// freeing its channel, looping, and the software mixer holding a stream.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/tests/audiotest.h"
#include "audio/zalmixer.h"
#include "audio/zsmixmixer.h"
#include "core/korvane.h"
#include "framework/data_structure/zlog.h"
#include "testsupport/testsupport.h"

namespace {

const std::string kTone = KV_SOURCE_DIR "/audio/tests/fixtures/stream_tone_mono.ogg";  // 1 s, 22050 Hz

class StreamChannels : public ::testing::Test {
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

  // One frame: the mixer's update, then about 10.7 ms of output rendered.
  // Answers the loudest sample of the frame.
  int32_t Frame() {
    mixer_->Update();
    std::vector<int16_t> out(2 * 512);
    mixer_->RenderLoopback(out.data(), 512);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    int32_t peak = 0;
    for (int16_t v : out) peak = std::max(peak, std::abs(int32_t(v)));
    return peak;
  }

  Korvane engine_;
  std::unique_ptr<zALMixer> mixer_;
};

TEST_F(StreamChannels, AStreamPlaysThenFreesItsChannel) {
  zLogCapture capture;
  ASSERT_EQ(mixer_->StreamStart(kTone.c_str()), 0) << capture.Text();
  EXPECT_TRUE(mixer_->IsStreaming(0));
  EXPECT_NE(mixer_->Channel(0)->stream, nullptr);
  EXPECT_EQ(mixer_->FindFreeChannel(), 1);  // a channel with a stream is not free

  int32_t loudest = 0;
  bool played = false;
  int frames = 0;
  // 1 s of music is about 94 frames; the channel must be free well before 400.
  for (; frames < 400 && mixer_->Channel(0)->stream; ++frames) {
    loudest = std::max(loudest, Frame());
    played = played || mixer_->GetChannelState(0) == kChannelStatePlaying;
  }
  EXPECT_TRUE(played);
  EXPECT_GT(loudest, 1000);
  EXPECT_EQ(mixer_->Channel(0)->stream, nullptr) << "the stream never ended";
  EXPECT_GE(frames, 80);
  EXPECT_FALSE(mixer_->IsStreaming(0));
  EXPECT_TRUE(capture.Contains("[|] Release stream interface.\n"));
  EXPECT_EQ(mixer_->FindFreeChannel(), 0);
  EXPECT_LE(Frame(), 2);  // silence again, up to dither
}

TEST_F(StreamChannels, ALoopingStreamGoesOn) {
  mixer_->SetChannelLoopMode(3, kLoopRepeat);
  mixer_->SetChannelLoopPosition(3, 500);
  ASSERT_TRUE(mixer_->StartStream(3, kTone.c_str()));
  int32_t late = 0;
  for (int frames = 0; frames < 300; ++frames) {
    int32_t peak = Frame();
    if (frames >= 250) late = std::max(late, peak);
  }
  // About 3 s in: still playing the 1 s file.
  EXPECT_NE(mixer_->Channel(3)->stream, nullptr);
  EXPECT_GT(late, 1000);
  // The source itself never loops a stream.
  mixer_->StopChannel(3);
  EXPECT_EQ(mixer_->Channel(3)->stream, nullptr);
  EXPECT_FALSE(mixer_->IsStreaming(3));
}

TEST_F(StreamChannels, ASecondStreamReplacesTheFirst) {
  ASSERT_TRUE(mixer_->StartStream(2, kTone.c_str()));
  for (int i = 0; i < 5; ++i) Frame();
  ASSERT_TRUE(mixer_->StartStream(2, kTone.c_str()));
  bool played = false;
  for (int i = 0; i < 30; ++i) {
    Frame();
    played = played || mixer_->GetChannelState(2) == kChannelStatePlaying;
  }
  EXPECT_TRUE(played);
  mixer_->StopAll();
  EXPECT_EQ(mixer_->Channel(2)->stream, nullptr);
}

TEST_F(StreamChannels, FilesThatCannotStreamLeaveNoStream) {
  kvtest::TempDir dir;
  ASSERT_TRUE(dir.Write("beep.wav", audiotest::Wav16(1, 44100, {1, 2, 3, 4})));
  zLogCapture capture;
  EXPECT_FALSE(mixer_->StartStream(0, dir.File("beep.wav").c_str()));
  EXPECT_TRUE(capture.Contains("No suitable demuxer for stream.\n")) << capture.Text();
  EXPECT_FALSE(mixer_->StartStream(0, dir.File("none.ogg").c_str()));
  EXPECT_EQ(mixer_->Channel(0)->stream, nullptr);
  EXPECT_EQ(mixer_->StreamStart(dir.File("none.ogg").c_str()), -1);
}

TEST_F(StreamChannels, AStreamTakesOverAChannelPlayingASound) {
  auto sound = std::make_unique<zSound>(&engine_);
  zSampleFormat f;
  f.channels = 1;
  ASSERT_NE(sound->sample.Allocate(48000, f), nullptr);
  ASSERT_TRUE(mixer_->SetupSound(sound.get()));
  ASSERT_TRUE(mixer_->StartChannel(4, sound.get()));
  ASSERT_TRUE(mixer_->StartStream(4, kTone.c_str()));
  EXPECT_EQ(mixer_->ChannelSound(4), nullptr);
  bool played = false;
  for (int i = 0; i < 30; ++i) {
    int32_t peak = Frame();
    played = played || (mixer_->GetChannelState(4) == kChannelStatePlaying && peak > 1000);
  }
  EXPECT_TRUE(played);
}

TEST(SoftMixerStreams, AChannelHoldsItsStreamUntilStopped) {
  audiotest::UseHeadlessAudio();
  kvtest::TempDir dir;
  Korvane engine;
  zSMixMixer mixer(&engine, true);
  ASSERT_TRUE(mixer.SetOutputFile(dir.File("out.wav").c_str()));
  ASSERT_TRUE(mixer.OpenAudio());
  ASSERT_EQ(mixer.StreamStart(kTone.c_str()), 0);
  mixer.SetFixedStep(100);
  for (int i = 0; i < 20; ++i) mixer.Update();
  // The software mixer plays no streams; the channel keeps it and stays taken.
  EXPECT_NE(mixer.Channel(0)->stream, nullptr);
  EXPECT_EQ(mixer.FindFreeChannel(), 1);
  EXPECT_TRUE(mixer.StopChannel(0));
  EXPECT_EQ(mixer.Channel(0)->stream, nullptr);
  EXPECT_EQ(mixer.FindFreeChannel(), 0);
  ASSERT_EQ(mixer.StreamStart(kTone.c_str()), 0);
  // Destroying the mixer releases the stream it still holds.
}

}  // namespace
