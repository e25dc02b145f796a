// The OpenAL mixer on OpenAL Soft's null backend, and on its loopback
// device where the rendered output is read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "audio/tests/audiotest.h"
#include "audio/zalmixer.h"
#include "core/korvane.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"

namespace {

// Builds a sound at 48000 frames per second holding frames frames of the given layout. Only 16-bit
// samples are filled, each as two little-endian bytes of value; other widths are left as Allocate
// returned them.
std::unique_ptr<zSound> MakeSound(Korvane& engine, int32_t channels, int32_t bits, int32_t frames, int16_t value) {
  auto sound = std::make_unique<zSound>(&engine);
  sound->name = "test.wav";
  zSampleFormat f;
  f.channels = channels;
  f.bits = bits;
  f.frames_per_second = 48000;
  uint8_t* data = sound->sample.Allocate(frames, f);
  // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
  // returning void.
  EXPECT_NE(data, nullptr);
  if (bits == 16)
    for (size_t i = 0; i < sound->sample.DataSize() / 2; ++i) {
      data[2 * i] = uint8_t(uint16_t(value));
      data[2 * i + 1] = uint8_t(uint16_t(value) >> 8);
    }
  return sound;
}

class ALMixer : public ::testing::Test {
 protected:
  // The environment is set before the mixer exists so any device it opens later takes the headless
  // drivers. Loopback is chosen through the class rather than this object, so SetUp turns it off
  // for tests that do not ask for it.
  void SetUp() override {
    audiotest::UseHeadlessAudio();
    zALMixer::UseLoopbackDevice(false);
    mixer_ = std::make_unique<zALMixer>(&engine_, true);
  }
  // Sounds go first: deleting a sound releases its channel through the mixer, so the mixer must
  // still exist at that point.
  void TearDown() override {
    sounds_.clear();
    mixer_.reset();
    zALMixer::UseLoopbackDevice(false);
  }
  // The test keeps ownership in sounds_, so the pointer stays valid until TearDown.
  zSound* Sound(int32_t channels, int32_t bits, int32_t frames, int16_t value) {
    sounds_.push_back(MakeSound(engine_, channels, bits, frames, value));
    return sounds_.back().get();
  }

  // Declared before mixer_, so the mixer is destroyed before the engine it was built with.
  Korvane engine_;
  std::unique_ptr<zALMixer> mixer_;
  std::vector<std::unique_ptr<zSound>> sounds_;
};

TEST_F(ALMixer, OpensPlaysAndCloses) {
  zLogCapture capture;
  // The captured log is appended to the failure message, showing why the device did not open.
  ASSERT_TRUE(mixer_->OpenAudio()) << "OpenAL Soft's null backend did not open\n" << capture.Text();
  EXPECT_TRUE(mixer_->IsOpen());
  EXPECT_TRUE(mixer_->OpenAudio());  // already open
  EXPECT_TRUE(capture.Contains("Starting OpenAL1.1 mixer...\n"));
  // The null backend has no "Generic Software": the default device serves.
  EXPECT_TRUE(capture.Contains("[*] zALMixer::OpenAudio ("));
  EXPECT_TRUE(capture.Contains(") Failed to open default device, performances might suffer.\n"));
  EXPECT_TRUE(capture.Contains("Device: "));
  EXPECT_TRUE(capture.Contains("64 mixer channel.\n"));
  EXPECT_TRUE(capture.Contains("Done.\n"));

  zSound* s = Sound(1, 16, 48000, 1000);
  // A sound that has not been set up is refused, even on a valid channel of an open mixer.
  EXPECT_FALSE(mixer_->StartChannel(0, s));  // not set up
  ASSERT_TRUE(engine_.SetupSound(s));
  EXPECT_TRUE(s->IsSetUp());
  EXPECT_FALSE(mixer_->SetupSound(s));  // once only
  EXPECT_EQ(mixer_->GetChannelState(0), kChannelStateStopped);
  // SoundStart takes the first free channel, 0 here; once 0 is playing the next free one is 1.
  EXPECT_EQ(mixer_->SoundStart(s), 0);
  EXPECT_EQ(mixer_->GetChannelState(0), kChannelStatePlaying);
  EXPECT_EQ(mixer_->ChannelSound(0), s);
  EXPECT_EQ(mixer_->FindFreeChannel(), 1);
  mixer_->PauseChannel(0);
  EXPECT_EQ(mixer_->GetChannelState(0), kChannelStatePaused);
  mixer_->ResumeChannel(0);
  EXPECT_EQ(mixer_->GetChannelState(0), kChannelStatePlaying);
  EXPECT_TRUE(mixer_->StopChannel(0));
  EXPECT_EQ(mixer_->GetChannelState(0), kChannelStateStopped);

  // -1 and 64 lie just outside the 64 channels. The setters and PauseChannel answer nothing, so
  // the test only needs them to return.
  for (int32_t c : {-1, 64}) {
    EXPECT_FALSE(mixer_->StartChannel(c, s));
    EXPECT_FALSE(mixer_->StopChannel(c));
    EXPECT_EQ(mixer_->GetChannelState(c), kChannelStateInvalid);
    mixer_->SetChannelGain(c, 0.5f);
    mixer_->PauseChannel(c);
  }

  mixer_->CloseAudio();
  EXPECT_FALSE(mixer_->IsOpen());
  // Once closed, start and stop both refuse, even on a channel that was valid before.
  EXPECT_FALSE(mixer_->StartChannel(0, s));
  EXPECT_FALSE(mixer_->StopChannel(0));
  // Reopens on the same object.
  ASSERT_TRUE(mixer_->OpenAudio());
  mixer_->CloseAudio();
}

TEST_F(ALMixer, MasterGainRoundTrips) {
  ASSERT_TRUE(mixer_->OpenAudio());
  mixer_->SetGain(0.0f);
  // Gain 0 reads back as 0.0125, not 0. Mute reads back the same value, and Unmute restores the
  // gain set before it (0.6).
  EXPECT_NEAR(mixer_->GetGain(), 0.0125f, 1e-6f);
  mixer_->SetGain(1.0f);
  EXPECT_NEAR(mixer_->GetGain(), 1.0f, 1e-6f);
  mixer_->SetGain(0.6f);
  mixer_->Mute();
  EXPECT_NEAR(mixer_->GetGain(), 0.0125f, 1e-6f);
  mixer_->Unmute();
  EXPECT_NEAR(mixer_->GetGain(), 0.6f, 1e-6f);
}

TEST_F(ALMixer, UnsupportedFormatsPlaySilence) {
  ASSERT_TRUE(mixer_->OpenAudio());
  zLogCapture capture;
  zSound* wide = Sound(1, 24, 100, 0);
  zSound* three = Sound(3, 16, 100, 0);
  // A 24-bit sample and a 3-channel sample are both accepted by SetupSound; the log line is their
  // only trace.
  EXPECT_TRUE(mixer_->SetupSound(wide));
  EXPECT_TRUE(mixer_->SetupSound(three));
  EXPECT_TRUE(capture.Contains("[!] zALMixer::SetupSound ("));
  EXPECT_TRUE(capture.Contains(") Unsupported PCM format in sample 'test.wav'.\n"));
  // Set up all the same: starting it succeeds and plays nothing.
  EXPECT_TRUE(wide->IsSetUp());
  EXPECT_TRUE(mixer_->StartChannel(5, wide));
  // An empty sample (a sound whose file failed to load) sets up and starts too.
  auto empty = std::make_unique<zSound>(&engine_);
  EXPECT_TRUE(mixer_->SetupSound(empty.get()));
  EXPECT_TRUE(mixer_->StartChannel(6, empty.get()));
}

TEST_F(ALMixer, SettersReachTheChannelRecord) {
  ASSERT_TRUE(mixer_->OpenAudio());
  // Channel 2 has no sound yet; the setters write into its zMixerChannel record all the same.
  mixer_->SetChannelGain(2, 0.25f);
  mixer_->SetChannelPitch(2, 1.5f);
  mixer_->SetChannelPanning(2, 0.75f);
  mixer_->SetChannelLoopMode(2, kLoopRepeat);
  mixer_->SetChannelLoopPosition(2, 250);
  const zMixerChannel* c = mixer_->Channel(2);
  EXPECT_FLOAT_EQ(c->gain, 0.25f);
  EXPECT_FLOAT_EQ(c->pitch, 1.5f);
  EXPECT_FLOAT_EQ(c->panning, 0.75f);
  // kLoopRepeat is stored as 1 in the record.
  EXPECT_EQ(c->loop_mode, 1);
  EXPECT_EQ(c->loop_position, 250);
  // A looping sound keeps playing past its end.
  zSound* s = Sound(1, 16, 16, 1000);
  ASSERT_TRUE(mixer_->SetupSound(s));
  ASSERT_TRUE(mixer_->StartChannel(2, s));
  EXPECT_EQ(mixer_->GetChannelState(2), kChannelStatePlaying);
}

TEST_F(ALMixer, ADeletedSoundLetsGoOfItsChannel) {
  ASSERT_TRUE(mixer_->OpenAudio());
  auto sound = MakeSound(engine_, 2, 16, 48000, 500);
  ASSERT_TRUE(mixer_->SetupSound(sound.get()));
  ASSERT_TRUE(mixer_->StartChannel(3, sound.get()));
  // The capture collects whatever the sound's destruction logs.
  zLogCapture capture;
  // The zSound destructor runs here and clears channel 3 through the mixer.
  sound.reset();
  EXPECT_EQ(mixer_->ChannelSound(3), nullptr);
  EXPECT_EQ(mixer_->GetChannelState(3), kChannelStateStopped);
}

// --- rendered output ------------------------------------------------------------------

int32_t Peak(const std::vector<int16_t>& frames) {
  // Largest absolute sample; the int32_t widening is needed because abs(-32768) does not fit 16
  // bits.
  int32_t peak = 0;
  for (int16_t v : frames) peak = std::max(peak, std::abs(int32_t(v)));
  return peak;
}

TEST_F(ALMixer, LoopbackRendersWhatPlays) {
  zALMixer::UseLoopbackDevice(true);
  ASSERT_TRUE(mixer_->OpenAudio()) << "OpenAL Soft has no loopback device (ALC_SOFT_loopback)";
  // 4800 interleaved stereo frames: left at even indexes, right at odd ones.
  std::vector<int16_t> out(2 * 4800);
  ASSERT_TRUE(mixer_->RenderLoopback(out.data(), 4800));
  // Silence, up to the output's dither.
  EXPECT_LE(Peak(out), 2);

  zSound* s = Sound(1, 16, 48000, 12000);
  ASSERT_TRUE(mixer_->SetupSound(s));
  ASSERT_EQ(mixer_->SoundStart(s), 0);
  ASSERT_TRUE(mixer_->RenderLoopback(out.data(), 4800));
  // Samples before index 2000 (the first 1000 frames) are left out of the peak.
  const int32_t loud = Peak(std::vector<int16_t>(out.begin() + 2000, out.end()));
  EXPECT_GT(loud, 4000);
  // Both sides hear a source at the listener.
  EXPECT_GT(std::abs(int32_t(out[2 * 4000])), 2000);
  EXPECT_GT(std::abs(int32_t(out[2 * 4000 + 1])), 2000);

  // Channel gain reaches the source.
  mixer_->SetChannelGain(0, 0.25f);
  ASSERT_TRUE(mixer_->RenderLoopback(out.data(), 4800));
  // This render's first 2000 frames are skipped before the level is taken.
  const int32_t quiet = Peak(std::vector<int16_t>(out.begin() + 4000, out.end()));
  EXPECT_GT(quiet, 0);
  // Quarter gain must come out below half of the full-gain peak, yet not be silent.
  EXPECT_LT(quiet, loud / 2);

  EXPECT_TRUE(mixer_->StopChannel(0));
  ASSERT_TRUE(mixer_->RenderLoopback(out.data(), 4800));
  // After the stop, the output from frame 1000 on is back to dither level.
  EXPECT_LE(Peak(std::vector<int16_t>(out.begin() + 2000, out.end())), 2);
}

TEST_F(ALMixer, TheListenerPlacesSourcesLeftOrRight) {
  zALMixer::UseLoopbackDevice(true);
  ASSERT_TRUE(mixer_->OpenAudio()) << "OpenAL Soft has no loopback device (ALC_SOFT_loopback)";
  zSound* s = Sound(1, 16, 48000, 12000);
  ASSERT_TRUE(mixer_->SetupSound(s));
  ASSERT_EQ(mixer_->SoundStart(s), 0);
  // Looking along +z with y up, +x is on the listener's left; the source
  // stays at the origin.
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float velocity[3] = {0, 0, 0};
  std::vector<int16_t> out(2 * 4800);
  // Moves the listener to x and renders 4800 frames, then sums absolute samples per side over
  // frames 2400 to 4799.
  auto sides = [&](float x, int64_t& left, int64_t& right) {
    const float position[3] = {x, 0, 0};
    mixer_->SetListener(position, velocity, identity);
    ASSERT_TRUE(mixer_->RenderLoopback(out.data(), 4800));
    left = right = 0;
    for (size_t f = 2400; f < 4800; ++f) {
      left += std::abs(int32_t(out[2 * f]));
      right += std::abs(int32_t(out[2 * f + 1]));
    }
  };
  int64_t left = 0, right = 0;
  // With the listener at x = -3, the source at the origin sits toward the listener's +x side, its
  // left, so the left sum must exceed twice the right.
  sides(-3.0f, left, right);
  EXPECT_GT(left, right * 2);
  sides(3.0f, left, right);
  EXPECT_GT(right, left * 2);
  // Null arguments leave the listener as it is.
  mixer_->SetListener(nullptr, nullptr, nullptr);
}

TEST_F(ALMixer, LoopbackOneShotEndsAndLoopGoesOn) {
  zALMixer::UseLoopbackDevice(true);
  ASSERT_TRUE(mixer_->OpenAudio()) << "OpenAL Soft has no loopback device (ALC_SOFT_loopback)";
  // 480 frames at 48000 per second; the 4800-frame render outlasts it many times over.
  zSound* s = Sound(1, 16, 480, 12000);  // 10 ms
  ASSERT_TRUE(mixer_->SetupSound(s));
  // The loop mode is set on channel 1 before its start; channel 0 keeps its one-shot default.
  mixer_->SetChannelLoopMode(1, kLoopRepeat);
  ASSERT_TRUE(mixer_->StartChannel(0, s));
  ASSERT_TRUE(mixer_->StartChannel(1, s));
  std::vector<int16_t> out(2 * 4800);
  ASSERT_TRUE(mixer_->RenderLoopback(out.data(), 4800));
  EXPECT_EQ(mixer_->GetChannelState(0), kChannelStateStopped);
  EXPECT_EQ(mixer_->GetChannelState(1), kChannelStatePlaying);
  EXPECT_GT(Peak(std::vector<int16_t>(out.begin() + 4000, out.end())), 2000);
  // Channel 0 ended by itself and is the first free channel again, while channel 1 is still taken.
  EXPECT_EQ(mixer_->FindFreeChannel(), 0);
}

}  // namespace
