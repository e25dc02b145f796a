// The channel model and the software mixer with its WAV file output: what
// reaches the file is read back and checked sample by sample.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "audio/tests/audiotest.h"
#include "audio/zsmixmixer.h"
#include "core/korvane.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"
#include "testsupport/testsupport.h"

namespace {

// One output frame read back from the file, its two 16-bit sides widened to int32_t.
struct Frame {
  int32_t left, right;
};

class FileMixer : public ::testing::Test {
 protected:
  // The output file is chosen before OpenAudio, so everything the mixer renders goes to out.wav in
  // the test's directory.
  void SetUp() override {
    audiotest::UseHeadlessAudio();
    mixer_ = std::make_unique<zSMixMixer>(&engine_, true);
    ASSERT_TRUE(mixer_->SetOutputFile(Out().c_str()));
    ASSERT_TRUE(mixer_->OpenAudio());
  }
  // Sounds first, for the same reason as in the OpenAL tests: their destruction goes through the
  // mixer.
  void TearDown() override {
    sounds_.clear();
    mixer_.reset();
  }

  std::string Out() const { return dir_.File("out.wav"); }

  // A 16-bit sound owned by the test.
  zSound* Sound(int32_t channels, int32_t rate, const std::vector<int16_t>& samples) {
    auto sound = std::make_unique<zSound>(&engine_);
    zSampleFormat f;
    f.channels = channels;
    f.frames_per_second = rate;
    f.bits = 16;
    // Frame count is the sample count divided by channels; each sample is then stored as two
    // little-endian bytes.
    uint8_t* data = sound->sample.Allocate(int32_t(samples.size()) / channels, f);
    EXPECT_NE(data, nullptr);
    for (size_t i = 0; i < samples.size(); ++i) {
      data[2 * i] = uint8_t(uint16_t(samples[i]));
      data[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
    }
    sounds_.push_back(std::move(sound));
    return sounds_.back().get();
  }
  zSound* Constant(int16_t value, int32_t frames, int32_t rate = 48000) {
    // A mono sound holding frames copies of value.
    return Sound(1, rate, std::vector<int16_t>(size_t(frames), value));
  }

  // One update of ticks / 10000 s: ticks x 4.8 frames.
  void Render(int64_t ticks) {
    // Render(100) is 0.01 s: 100 × 4.8 = 480 frames, 1920 bytes of 16-bit stereo.
    mixer_->SetFixedStep(ticks);
    mixer_->Update();
  }

  // Closes the mixer, checks the header and answers the frames of the file.
  std::vector<Frame> Close() {
    // The header is read only after CloseAudio, once both size fields reflect all the data
    // written.
    mixer_->CloseAudio();
    std::string bytes = kvtest::ReadFile(Out());
    std::vector<Frame> frames;
    EXPECT_GE(bytes.size(), 44u);
    // A file shorter than the 44-byte header returns no frames instead of reading past its end.
    if (bytes.size() < 44) return frames;
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size excludes the 8 bytes of "RIFF" and the size field itself.
    EXPECT_EQ(audiotest::Le32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(audiotest::Le32(bytes, 16), 16u);
    EXPECT_EQ(audiotest::Le32(bytes, 20), 0x00020001u);  // PCM, 2 channels
    EXPECT_EQ(audiotest::Le32(bytes, 24), 48000u);
    // Byte rate: 48000 frames × 4 bytes a frame.
    EXPECT_EQ(audiotest::Le32(bytes, 28), 192000u);
    EXPECT_EQ(audiotest::Le32(bytes, 32), 0x00100004u);  // 4 bytes a frame, 16 bits
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(audiotest::Le32(bytes, 40), bytes.size() - 44);
    // A trailing partial frame of fewer than 4 bytes is ignored.
    for (size_t at = 44; at + 4 <= bytes.size(); at += 4)
      frames.push_back({audiotest::Le16s(bytes, at), audiotest::Le16s(bytes, at + 2)});
    return frames;
  }

  kvtest::TempDir dir_;
  Korvane engine_;
  std::unique_ptr<zSMixMixer> mixer_;
  std::vector<std::unique_ptr<zSound>> sounds_;
};

// The level of a centred channel at gain 1: 0.5 x 510 x 127 / 32768 of the sample.
int32_t Centred(int32_t sample, float gain = 1.0f) {
  // Example: sample 10000 at gain 1 gives volume 510 and side 255, and 10000 × 127 × 255 >> 15 =
  // 9883. At gain 0.5, side is 127 (127.5 truncated), giving 4922.
  int64_t volume = int64_t(gain * 510.0f);
  int64_t side = int64_t(float(volume) * 0.5f);
  return int32_t((int64_t(sample) * 127 * side) >> 15);
}

TEST_F(FileMixer, HeaderSizesFollowTheFixedStepAcrossFrames) {
  zLogCapture capture;
  // 10 s at 100 frames per second of 100 ticks: 1920 bytes a frame.
  for (int i = 0; i < 1000; ++i) Render(100);
  EXPECT_EQ(mixer_->DataBytesWritten(), 10u * 100u * 1920u);
  EXPECT_TRUE(capture.Contains("Fixed mixer step: 1920 bytes (step = 100).\n"));
  std::vector<Frame> frames = Close();
  EXPECT_EQ(frames.size(), 480000u);
  for (const Frame& f : frames) ASSERT_EQ(f.left | f.right, 0);
}

TEST_F(FileMixer, WithoutAStepAnUpdateWrites16384Bytes) {
  mixer_->Update();
  // 16384 bytes of 4-byte frames are 4096 frames.
  EXPECT_EQ(Close().size(), 4096u);
}

TEST_F(FileMixer, GainAndPanning) {
  struct Case {
    const char* name;
    float gain, panning;
    int16_t sample;
    int32_t left, right;
  } cases[] = {
      {"centred", 1.0f, 0.5f, 10000, Centred(10000), Centred(10000)},
      {"half gain", 0.5f, 0.5f, 10000, Centred(10000, 0.5f), Centred(10000, 0.5f)},
      {"full left", 1.0f, 0.0f, 10000, int32_t((int64_t(10000) * 127 * 510) >> 15), 0},
      {"full right", 1.0f, 1.0f, -10000, 0, int32_t((int64_t(-10000) * 127 * 510) >> 15)},
      {"beyond right is right", 1.0f, 3.0f, 10000, 0, int32_t((int64_t(10000) * 127 * 510) >> 15)},
      {"silent", 0.0f, 0.5f, 10000, 0, 0},
  };
  // Each case runs on a fresh channel and is stopped after its render, so every 480-frame block
  // holds only that case.
  int32_t channel = 0;
  for (const Case& c : cases) {
    zSound* s = Constant(c.sample, 4800);
    mixer_->SetChannelGain(channel, c.gain);
    mixer_->SetChannelPanning(channel, c.panning);
    ASSERT_TRUE(mixer_->StartChannel(channel, s));
    Render(100);  // 480 frames
    mixer_->StopChannel(channel);
    ++channel;
  }
  std::vector<Frame> frames = Close();
  ASSERT_EQ(frames.size(), 480u * (sizeof cases / sizeof cases[0]));
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    // Frame 200 of each block is taken, well inside the block.
    const Frame& f = frames[i * 480 + 200];
    EXPECT_EQ(f.left, cases[i].left) << cases[i].name;
    EXPECT_EQ(f.right, cases[i].right) << cases[i].name;
  }
  // A centred channel keeps the sample's level within 2 %.
  EXPECT_NEAR(frames[200].left, 10000, 200);
}

TEST_F(FileMixer, MasterGainAndMute) {
  zSound* s = Constant(8000, 48000);
  mixer_->SetGain(0.5f);
  ASSERT_TRUE(mixer_->StartChannel(3, s));
  // Three renders of 48 frames each: frames 0 to 47 at master gain 0.5, 48 to 95 muted, 96 to 143
  // after Unmute.
  Render(10);
  mixer_->Mute();
  // The software mixer reads back 0 while muted, where the OpenAL mixer reads 0.0125.
  EXPECT_FLOAT_EQ(mixer_->GetGain(), 0.0f);
  Render(10);
  mixer_->Unmute();
  EXPECT_FLOAT_EQ(mixer_->GetGain(), 0.5f);
  mixer_->Unmute();  // not muted: the gain stays
  EXPECT_FLOAT_EQ(mixer_->GetGain(), 0.5f);
  Render(10);
  std::vector<Frame> frames = Close();
  ASSERT_EQ(frames.size(), 144u);
  // Centred(8000, 0.5) = 8000 × 127 × 127 >> 15 = 3937: master gain 0.5 is expected to land like a
  // channel gain of 0.5.
  EXPECT_EQ(frames[10].left, Centred(8000, 0.5f));
  EXPECT_EQ(frames[58].left, 0);
  EXPECT_EQ(frames[110].right, Centred(8000, 0.5f));
}

TEST_F(FileMixer, SumsSaturateInsteadOfWrapping) {
  zSound* loud = Constant(30000, 4800);
  zSound* low = Constant(-30000, 4800);
  // Full left at gain 1 doubles the level: 59000 does not fit 16 bits.
  mixer_->SetChannelPanning(0, 0.0f);
  mixer_->SetChannelPanning(1, 1.0f);
  ASSERT_TRUE(mixer_->StartChannel(0, loud));
  ASSERT_TRUE(mixer_->StartChannel(1, low));
  // Four centred channels of 30000 add up to about 118000.
  for (int32_t c = 2; c < 6; ++c) ASSERT_TRUE(mixer_->StartChannel(c, loud));
  // Left: 59298 + 4 × 29649 = 177894, clamped to 32767. Right: -59298 + 118596 = 59298, also
  // clamped.
  Render(10);
  std::vector<Frame> frames = Close();
  ASSERT_EQ(frames.size(), 48u);
  for (const Frame& f : frames) {
    EXPECT_EQ(f.left, 32767);
    EXPECT_EQ(f.right, 32767);  // -59000 + 4 x 29000: still above 32767
  }
}

TEST_F(FileMixer, NegativeSumsSaturateToo) {
  zSound* low = Constant(-30000, 4800);
  mixer_->SetChannelPanning(0, 0.0f);
  ASSERT_TRUE(mixer_->StartChannel(0, low));
  Render(10);
  std::vector<Frame> frames = Close();
  ASSERT_FALSE(frames.empty());
  // Full left -30000 gives -59298, clamped to -32768; the right side gets nothing at panning 0.
  EXPECT_EQ(frames[5].left, -32768);
  EXPECT_EQ(frames[5].right, 0);
}

TEST_F(FileMixer, LoopingSampleWrapsAndOneShotEnds) {
  std::vector<int16_t> ramp;
  // 100 frames rising 0, 100, …, 9900.
  for (int i = 0; i < 100; ++i) ramp.push_back(int16_t(i * 100));
  zSound* looping = Sound(1, 48000, ramp);
  zSound* once = Sound(1, 48000, ramp);
  mixer_->SetChannelLoopMode(0, kLoopRepeat);
  mixer_->SetChannelPanning(0, 0.0f);
  mixer_->SetChannelPanning(1, 1.0f);
  ASSERT_TRUE(mixer_->StartChannel(0, looping));
  ASSERT_TRUE(mixer_->StartChannel(1, once));
  Render(50);  // 240 frames
  EXPECT_EQ(mixer_->GetChannelState(0), kChannelStatePlaying);
  // The one-shot channel ended: stopped, no sound, free again.
  EXPECT_EQ(mixer_->GetChannelState(1), kChannelStateStopped);
  EXPECT_EQ(mixer_->ChannelSound(1), nullptr);
  EXPECT_EQ(mixer_->FindFreeChannel(), 1);
  std::vector<Frame> frames = Close();
  ASSERT_EQ(frames.size(), 240u);
  auto full = [](int32_t s) { return int32_t((int64_t(s) * 127 * 510) >> 15); };
  for (int k = 0; k < 240; ++k) {
    // The looping left side restarts every 100 frames; frame 150 carries ramp value 5000 again.
    ASSERT_EQ(frames[size_t(k)].left, full((k % 100) * 100)) << "frame " << k;
    // The one-shot right side plays its 100 frames, then stays silent for the remaining 140.
    ASSERT_EQ(frames[size_t(k)].right, k < 100 ? full(k * 100) : 0) << "frame " << k;
  }
}

TEST_F(FileMixer, LoopingKeepsTheFraction) {
  // 36000 Hz played at 48000: 0.75 source frames per output frame; 3 frames
  // loop every 4 output frames with the fraction carried over.
  zSound* s = Sound(1, 36000, {0, 0, 0});
  mixer_->SetChannelLoopMode(0, kLoopRepeat);
  ASSERT_TRUE(mixer_->StartChannel(0, s));
  std::vector<uint8_t> buffer(4 * 5);
  // Mix is called directly on a 5-frame buffer, bypassing the update step and the file.
  mixer_->Mix(buffer.data(), int32_t(buffer.size()));
  // Positions count 256 per source frame: each output frame advances 0.75 × 256 = 192, giving 960
  // after 5 frames. One wrap past the 3-frame loop (768) leaves 192, with no fraction lost.
  EXPECT_EQ(mixer_->ChannelPosition(0), 5 * 192 - 3 * 256);
}

TEST_F(FileMixer, PitchAndRate) {
  // Pitch 2 on a 24000 Hz sample and pitch 1 on a 48000 Hz one both advance
  // one source frame per output frame.
  std::vector<int16_t> ramp;
  for (int i = 0; i < 480; ++i) ramp.push_back(int16_t(i * 50));
  zSound* slow = Sound(1, 24000, ramp);
  zSound* native = Sound(1, 48000, ramp);
  mixer_->SetChannelPitch(0, 2.0f);
  mixer_->SetChannelPanning(0, 0.0f);
  mixer_->SetChannelPanning(1, 1.0f);
  ASSERT_TRUE(mixer_->StartChannel(0, slow));
  ASSERT_TRUE(mixer_->StartChannel(1, native));
  Render(50);
  std::vector<Frame> frames = Close();
  ASSERT_EQ(frames.size(), 240u);
  for (size_t k = 0; k < 240; ++k) {
    ASSERT_EQ(frames[k].left, frames[k].right) << k;
    // Frame k must equal ramp value k at full side: k × 50 × 127 × 510 >> 15 on both channels.
    ASSERT_EQ(frames[k].left, int32_t((int64_t(k) * 50 * 127 * 510) >> 15)) << k;
  }
}

TEST_F(FileMixer, HalfwayFramesInterpolate) {
  // 24000 Hz at pitch 1: every second output frame lies between two source frames.
  zSound* s = Sound(1, 24000, {0, 12800, 25600, 25600});
  mixer_->SetChannelPanning(0, 0.0f);
  ASSERT_TRUE(mixer_->StartChannel(0, s));
  std::vector<uint8_t> buffer(4 * 4);
  mixer_->Mix(buffer.data(), int32_t(buffer.size()));
  auto left = [&](int k) { return audiotest::Le16s(std::string(buffer.begin(), buffer.end()), size_t(4 * k)); };
  EXPECT_EQ(left(0), 0);
  EXPECT_GT(left(1), left(0));
  EXPECT_LT(left(1), left(2));
  // At full left 12800 renders as 25301, so the halfway frame is expected near 12650, within 400.
  EXPECT_NEAR(left(1), left(2) / 2, 400);
}

TEST_F(FileMixer, StereoSamplesKeepTheirSides) {
  // Three stereo frames: left 1000, right -2000.
  zSound* s = Sound(2, 48000, {1000, -2000, 1000, -2000, 1000, -2000});
  ASSERT_TRUE(mixer_->StartChannel(0, s));
  Render(5);
  std::vector<Frame> frames = Close();
  ASSERT_GE(frames.size(), 4u);
  EXPECT_EQ(frames[1].left, Centred(1000));
  EXPECT_EQ(frames[1].right, Centred(-2000));
  // Render(5) makes 24 frames; only the first three carry sound.
  EXPECT_EQ(frames[3].left, 0);  // three frames, then the end
}

TEST_F(FileMixer, UnknownLoopModeStopsWithAWarning) {
  zLogCapture capture;
  zSound* s = Constant(1000, 10);
  // Loop mode 2 is neither one-shot (0) nor kLoopRepeat (1).
  mixer_->SetChannelLoopMode(0, 2);
  ASSERT_TRUE(mixer_->StartChannel(0, s));
  Render(10);
  // When the 10-frame sample reaches its end, the unknown mode stops the channel and logs a
  // warning.
  EXPECT_EQ(mixer_->GetChannelState(0), kChannelStateStopped);
  EXPECT_TRUE(capture.Contains("[*] zSMixMixer::HandleSoundLoop ("));
  EXPECT_TRUE(capture.Contains(") Unimplemented SMix channel loop mode (2).\n"));
}

TEST_F(FileMixer, OtherFormatsAdvanceSilently) {
  auto sound = std::make_unique<zSound>(&engine_);
  zSampleFormat f;
  f.channels = 1;
  f.bits = 8;
  f.frames_per_second = 48000;
  uint8_t* data = sound->sample.Allocate(24, f);
  ASSERT_NE(data, nullptr);
  // 8-bit data of value 200 is expected to contribute nothing to the mix.
  for (int i = 0; i < 24; ++i) data[i] = 200;
  ASSERT_TRUE(mixer_->StartChannel(0, sound.get()));
  Render(10);  // 48 frames: the 24-frame sample ends silently
  // The position still advances through the 8-bit data, so the sample ends and the channel stops.
  EXPECT_EQ(mixer_->GetChannelState(0), kChannelStateStopped);
  for (const Frame& fr : Close()) ASSERT_EQ(fr.left | fr.right, 0);
}

TEST_F(FileMixer, ADeletedSoundLeavesNoChannelBehind) {
  auto sound = std::make_unique<zSound>(&engine_);
  zSampleFormat f;
  f.channels = 1;
  ASSERT_NE(sound->sample.Allocate(48000, f), nullptr);
  // Unlike the OpenAL mixer, this start works without SetupSound.
  ASSERT_TRUE(mixer_->StartChannel(7, sound.get()));
  sound.reset();  // releases the sound through the engine's current mixer
  EXPECT_EQ(mixer_->ChannelSound(7), nullptr);
  EXPECT_EQ(mixer_->GetChannelState(7), kChannelStateStopped);
  // Rendering after the sound is gone must not touch its freed data.
  Render(10);
}

TEST_F(FileMixer, HugeGainAndPitchStayDefined) {
  zSound* s = Constant(20000, 480);
  // Channel 0 gets enormous gain and pitch on a 480-frame looping sound. Its position must stay
  // inside the loop, below 480 × 256.
  mixer_->SetChannelGain(0, 1.0e30f);
  mixer_->SetChannelPitch(0, 1.0e30f);
  mixer_->SetChannelLoopMode(0, kLoopRepeat);
  ASSERT_TRUE(mixer_->StartChannel(0, s));
  // Channel 1 gets a huge negative gain and a negative pitch; its position is expected to stay at
  // 0.
  mixer_->SetChannelGain(1, -1.0e30f);
  mixer_->SetChannelPitch(1, -5.0f);
  ASSERT_TRUE(mixer_->StartChannel(1, s));
  Render(10);
  EXPECT_EQ(mixer_->GetChannelState(0), kChannelStatePlaying);
  EXPECT_LT(mixer_->ChannelPosition(0), 480 * 256);
  EXPECT_EQ(mixer_->ChannelPosition(1), 0);
}

// --- the channel model --------------------------------------------------------------

TEST_F(FileMixer, FreeChannelsSkipPlayingAndLockedOnes) {
  zSound* s = Constant(100, 48000);
  // Free order: SoundStart takes 0. Locking 1 makes the search skip it. LockFreeChannel locks 2
  // and returns it, so the next SoundStart lands on 3.
  EXPECT_EQ(mixer_->FindFreeChannel(), 0);
  EXPECT_EQ(mixer_->SoundStart(s), 0);
  EXPECT_EQ(mixer_->FindFreeChannel(), 1);
  EXPECT_TRUE(mixer_->TryLock(1));
  EXPECT_FALSE(mixer_->TryLock(1));
  EXPECT_TRUE(mixer_->IsLocked(1));
  EXPECT_EQ(mixer_->FindFreeChannel(), 2);
  EXPECT_EQ(mixer_->LockFreeChannel(), 2);
  EXPECT_EQ(mixer_->SoundStart(s), 3);
  // A locked channel still plays what it is given.
  EXPECT_TRUE(mixer_->StartChannel(1, s));
  mixer_->Unlock(2);
  EXPECT_EQ(mixer_->FindFreeChannel(), 2);
  mixer_->UnlockAll();
  EXPECT_FALSE(mixer_->IsLocked(1));

  // Every still-stopped channel gets the sound, so no channel is free, whether locked or not.
  for (int32_t c = 0; c < zMixer::kChannelCount; ++c)
    if (mixer_->GetChannelState(c) == kChannelStateStopped) mixer_->StartChannel(c, s);
  EXPECT_EQ(mixer_->FindFreeChannel(), -1);
  EXPECT_EQ(mixer_->SoundStart(s), -1);
  EXPECT_EQ(mixer_->LockFreeChannel(), -1);
  // Locks were already cleared by UnlockAll, so after StopAll channel 0 is free again.
  mixer_->StopAll();
  for (int32_t c = 0; c < zMixer::kChannelCount; ++c) ASSERT_EQ(mixer_->GetChannelState(c), kChannelStateStopped);
  EXPECT_EQ(mixer_->FindFreeChannel(), 0);
}

TEST_F(FileMixer, ChannelIndexesOutOfRangeAreRefused) {
  zSound* s = Constant(100, 10);
  // Each value lies outside 0 to kChannelCount - 1: just below, just past the end, far past it,
  // and the most negative int32_t.
  for (int32_t c : {-1, 64, 1000, INT32_MIN}) {
    EXPECT_FALSE(mixer_->StartChannel(c, s)) << c;
    EXPECT_FALSE(mixer_->StopChannel(c)) << c;
    EXPECT_EQ(mixer_->GetChannelState(c), kChannelStateInvalid) << c;
    EXPECT_FALSE(mixer_->TryLock(c)) << c;
    EXPECT_FALSE(mixer_->IsLocked(c)) << c;
    EXPECT_EQ(mixer_->ChannelSound(c), nullptr) << c;
    mixer_->Unlock(c);
    mixer_->SetChannelGain(c, 2.0f);
    mixer_->SetChannelPitch(c, 2.0f);
    mixer_->SetChannelPanning(c, 2.0f);
    mixer_->SetChannelLoopMode(c, 1);
    mixer_->SetChannelLoopPosition(c, 1);
    EXPECT_FALSE(mixer_->StartStream(c, "x.ogg")) << c;
  }
  // A null sound is refused even on a valid channel of an open mixer.
  EXPECT_FALSE(mixer_->StartChannel(0, nullptr));
}

TEST_F(FileMixer, ResetRestoresChannelDefaults) {
  zSound* s = Constant(100, 48000);
  mixer_->SetChannelGain(4, 0.2f);
  mixer_->SetChannelPitch(4, 3.0f);
  mixer_->SetChannelPanning(4, 0.1f);
  mixer_->SetChannelLoopMode(4, 1);
  mixer_->SetChannelLoopPosition(4, 1500);
  ASSERT_TRUE(mixer_->StartChannel(4, s));
  mixer_->ResetChannels();
  const zMixerChannel* c = mixer_->Channel(4);
  EXPECT_EQ(mixer_->GetChannelState(4), kChannelStateStopped);
  EXPECT_FLOAT_EQ(c->gain, 1.0f);
  EXPECT_FLOAT_EQ(c->pitch, 1.0f);
  EXPECT_FLOAT_EQ(c->panning, 0.5f);
  EXPECT_EQ(c->loop_mode, 0);
  // Gain 1, pitch 1, panning 0.5 and loop mode 0 are the defaults a reset restores.
  EXPECT_EQ(c->loop_position, 1500);  // not part of the reset
}

TEST(SoftMixer, StartNeedsAnOpenMixer) {
  Korvane engine;
  zSMixMixer mixer(&engine, true);
  zSound sound(&engine);
  // The mixer was never opened, so both calls refuse.
  EXPECT_FALSE(mixer.StartChannel(0, &sound));
  EXPECT_FALSE(mixer.SetupSound(&sound));
}

TEST(SoftMixer, DeviceOutputQueuesFullBuffers) {
  audiotest::UseHeadlessAudio();
  Korvane engine;
  zSMixMixer mixer(&engine, true);
  ASSERT_TRUE(mixer.OpenAudio()) << "SDL's dummy audio driver did not open";
  // An open device starts with 8 free buffers.
  EXPECT_EQ(mixer.FreeBufferCount(), 8);
  // A fixed step of 4096 bytes fills the top buffer a quarter at a time.
  mixer.SetFixedStep(4096 * 10000 / 192000 + 1);
  mixer.Update();
  // One quarter-buffer step does not fill a buffer, so none is queued yet.
  EXPECT_EQ(mixer.FreeBufferCount(), 8);
  for (int i = 0; i < 8; ++i) mixer.Update();
  // The dummy driver may hand buffers back, so only the upper bound is checked.
  EXPECT_LE(mixer.FreeBufferCount(), 8);
  // Without a step every free buffer is filled and queued at once.
  mixer.SetFixedStep(0);
  mixer.Update();
  EXPECT_EQ(mixer.FreeBufferCount(), 0);
  mixer.CloseAudio();
  EXPECT_FALSE(mixer.IsOpen());
}

TEST(SoftMixer, AnUnwritableOutputFileKeepsTheDevice) {
  kvtest::TempDir dir;
  Korvane engine;
  zSMixMixer mixer(&engine, true);
  zLogCapture capture;
  // Both a path inside a missing directory and an empty name are refused, leaving no output file.
  EXPECT_FALSE(mixer.SetOutputFile((dir.Path() + "/missing/dir/out.wav").c_str()));
  EXPECT_FALSE(mixer.SetOutputFile(""));
  EXPECT_FALSE(mixer.HasOutputFile());
  EXPECT_TRUE(capture.Contains("[!] zSMixMixer::SetOutputFile ("));
}

TEST(NullMixer, AcceptsEverythingAndPlaysNothing) {
  Korvane engine;
  // An engine on its own hands out a mixer without any device setup.
  zMixer* mixer = engine.Mixer();
  ASSERT_NE(mixer, nullptr);
  zSound sound(&engine);
  EXPECT_TRUE(mixer->OpenAudio());
  EXPECT_TRUE(mixer->IsOpen());
  // Starts answer -1, yet channel locking is tracked: LockFreeChannel takes 0, so the next free
  // channel is 1.
  EXPECT_EQ(mixer->SoundStart(&sound), -1);
  EXPECT_EQ(mixer->StreamStart("music.ogg"), -1);
  EXPECT_EQ(mixer->GetChannelState(0), kChannelStateStopped);
  EXPECT_EQ(mixer->FindFreeChannel(), 0);
  EXPECT_EQ(mixer->LockFreeChannel(), 0);
  EXPECT_EQ(mixer->FindFreeChannel(), 1);
  mixer->Mute();
  mixer->Unmute();
  mixer->CloseAudio();
  EXPECT_FALSE(mixer->IsOpen());
}

}  // namespace
