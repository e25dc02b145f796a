// WAV samples: a table of good and damaged files read through the file
// systems, and the sound resource that holds the sample.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/tests/audiotest.h"
#include "core/korvane.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"
#include "testsupport/testsupport.h"

namespace {

using audiotest::Chunk;
using audiotest::Format;
using audiotest::Pcm16;
using audiotest::Riff;

// One WAV file and its expected result. frames, channels, rate and bits are checked only when
// loads is true, while log is checked whether or not the file loads.
struct Case {
  const char* name;
  std::string bytes;
  bool loads;
  int32_t frames = 0;
  int32_t channels = 0;
  int32_t rate = 0;
  int32_t bits = 0;
  const char* log = nullptr;  // a text the log must hold
};

std::vector<Case> Cases() {
  const std::string mono = Pcm16({100, -200, 300, -400});
  std::string truncated = Riff(Chunk("fmt ", Format(1, 22050, 16)) + Chunk("data", mono));
  // Dropping 3 bytes leaves the data chunk declaring 8 bytes while only 5 follow, which makes the
  // "data cut short" case.
  truncated.resize(truncated.size() - 3);
  // Expected frame counts are bytes divided by channels times bytes per sample: 6 samples over 2
  // channels give 3 frames, 10 bytes at 8-bit stereo give 5, and 7 bytes at 24-bit mono give 2,
  // with the last byte left over.
  return {
      {"mono 16-bit", audiotest::Wav16(1, 44100, {100, -200, 300, -400}), true, 4, 1, 44100, 16},
      {"stereo 16-bit", audiotest::Wav16(2, 48000, {1, 2, 3, 4, 5, 6}), true, 3, 2, 48000, 16},
      {"stereo 8-bit", Riff(Chunk("fmt ", Format(2, 11025, 8)) + Chunk("data", std::string(10, '\x80'))), true, 5, 2,
       11025, 8},
      {"18-byte format chunk", Riff(Chunk("fmt ", Format(1, 22050, 16) + std::string(2, '\0')) + Chunk("data", mono)),
       true, 4, 1, 22050, 16, "Unexpected WAV 'format' chunk size. Found 18, expected 16.\n"},
      {"other chunks around", Riff(Chunk("LIST", "abcd") + Chunk("fmt ", Format(1, 8000, 16)) + Chunk("fact", "wxyz") +
                                   Chunk("data", mono) + Chunk("junk", "12")),
       true, 4, 1, 8000, 16},
      {"24-bit with a partial frame", Riff(Chunk("fmt ", Format(1, 48000, 24)) + Chunk("data", std::string(7, '\1'))),
       true, 2, 1, 48000, 24},
      {"empty data chunk", Riff(Chunk("fmt ", Format(1, 48000, 16)) + Chunk("data", "")), true, 0, 1, 48000, 16},
      {"format line", audiotest::Wav16(2, 44100, {0, 0}), true, 1, 2, 44100, 16,
       "Sample format: 44KHz@16bit, 2 channel(s).\n"},

      {"empty file", "", false},
      {"no RIFF", "RIFX" + Riff("").substr(4), false},
      {"no WAVE", std::string("RIFF\4\0\0\0WAVX", 12), false},
      {"no data chunk", Riff(Chunk("fmt ", Format(1, 44100, 16))), false},
      {"no format chunk", Riff(Chunk("data", mono)), false},
      {"data before format", Riff(Chunk("data", mono) + Chunk("fmt ", Format(1, 44100, 16))), false},
      {"4-bit format", Riff(Chunk("fmt ", Format(1, 44100, 4)) + Chunk("data", mono)), false},
      {"no channels", Riff(Chunk("fmt ", Format(0, 44100, 16)) + Chunk("data", mono)), false},
      {"zero rate", Riff(Chunk("fmt ", Format(1, 0, 16)) + Chunk("data", mono)), false, 0, 0, 0, 0,
       "0 frames per second"},
      {"data size beyond the file", Riff(Chunk("fmt ", Format(1, 44100, 16)) + Chunk("data", mono, 0x7FFFFFF0)), false,
       0, 0, 0, 0, "runs past the end of"},
      {"data size 4 GiB", Riff(Chunk("fmt ", Format(1, 44100, 16)) + Chunk("data", mono, 0xFFFFFFFF)), false},
      {"data cut short", truncated, false, 0, 0, 0, 0, "runs past the end of"},
      {"damaged second data chunk",
       Riff(Chunk("fmt ", Format(1, 44100, 16)) + Chunk("data", mono) + Chunk("data", mono, 0x7FFFFFF0)), false},
      {"format cut short", Riff(Chunk("fmt ", Format(1, 44100, 16).substr(0, 6), 16)), false},
      {"huge chunk before data", Riff(Chunk("LIST", "ab", 0xFFFFFFF0) + Chunk("fmt ", Format(1, 44100, 16)) +
                                      Chunk("data", mono)),
       false},
      {"huge format chunk", Riff(Chunk("fmt ", Format(1, 44100, 16), 0xFFFFFFF0) + Chunk("data", mono)), false},
  };
}

TEST(WavSamples, GoodAndDamagedFiles) {
  kvtest::TempDir dir;
  // Every case overwrites the same t.wav, and each one gets its own log capture and an empty
  // sample, so no case sees what an earlier one left behind.
  for (const Case& c : Cases()) {
    ASSERT_TRUE(dir.Write("t.wav", c.bytes));
    zLogCapture capture;
    zSample sample;
    const bool loaded = lowlevel_wav_load(dir.File("t.wav").c_str(), sample);
    EXPECT_EQ(loaded, c.loads) << c.name << "\n" << capture.Text();
    if (c.log) {
      EXPECT_TRUE(capture.Contains(c.log)) << c.name << "\n" << capture.Text();
    }
    // A refused file must leave the sample empty, with no frames and no buffer, whatever part of
    // the file was read.
    if (!c.loads) {
      EXPECT_EQ(sample.frame_count, 0) << c.name;
      EXPECT_EQ(sample.data, nullptr) << c.name;
      continue;
    }
    EXPECT_EQ(sample.frame_count, c.frames) << c.name;
    EXPECT_EQ(sample.channels, c.channels) << c.name;
    EXPECT_EQ(sample.frames_per_second, c.rate) << c.name;
    EXPECT_EQ(sample.bits, c.bits) << c.name;
    // The buffer is sized from whole frames only: in the 24-bit case, 24 × 1 × 2 / 8 gives 6
    // bytes, so the partial frame's extra byte is not kept.
    EXPECT_EQ(sample.DataSize(), size_t(c.bits) * size_t(c.channels) * size_t(c.frames) / 8) << c.name;
  }
}

TEST(WavSamples, PcmArrivesAsWritten) {
  kvtest::TempDir dir;
  ASSERT_TRUE(dir.Write("s.wav", audiotest::Wav16(2, 44100, {1, -2, 32767, -32768})));
  zSample sample;
  ASSERT_TRUE(lowlevel_wav_load(dir.File("s.wav").c_str(), sample));
  ASSERT_EQ(sample.DataSize(), 8u);
  // The bytes must match the written PCM exactly, so the loader neither converts samples nor
  // reorders channels.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(sample.data), 8), Pcm16({1, -2, 32767, -32768}));
}

TEST(WavSamples, ALaterDataChunkReplacesTheFirst) {
  kvtest::TempDir dir;
  ASSERT_TRUE(dir.Write("s.wav", Riff(Chunk("fmt ", Format(1, 44100, 16)) + Chunk("data", Pcm16({1, 2, 3})) +
                                      Chunk("data", Pcm16({9})))));
  zSample sample;
  ASSERT_TRUE(lowlevel_wav_load(dir.File("s.wav").c_str(), sample));
  // The second data chunk holds one sample, so a frame count of 1 shows the later chunk is the one
  // kept.
  EXPECT_EQ(sample.frame_count, 1);
}

TEST(WavSamples, SampleIOLogsWhatItCannotRead) {
  kvtest::TempDir dir;
  ASSERT_TRUE(dir.Write("bad.wav", "not a wave file"));
  zSample sample;
  zLogCapture capture;
  EXPECT_FALSE(zSampleIO::Load(sample, dir.File("missing.wav").c_str()));
  // A missing file fails with no log text, while a file that exists but cannot be decoded logs the
  // function and the path.
  EXPECT_EQ(capture.Text(), "");  // a missing file fails silently
  EXPECT_FALSE(zSampleIO::Load(sample, dir.File("bad.wav").c_str()));
  EXPECT_TRUE(capture.Contains("[!] zSampleIO::Load ("));
  EXPECT_TRUE(capture.Contains(") No sample decoder for '" + dir.File("bad.wav") + "'!\n"));
}

TEST(WavSamples, TheEngineLoadsASoundWithItsSample) {
  kvtest::TempDir dir;
  // 22050 mono samples at 44100 Hz make half a second of sound.
  std::vector<int16_t> pcm(22050, 1000);
  ASSERT_TRUE(dir.Write("beep.wav", audiotest::Wav16(1, 44100, pcm)));
  Korvane engine;
  zLogCapture capture;
  zSound* sound = engine.LoadSound(dir.File("beep.wav").c_str());
  ASSERT_NE(sound, nullptr);
  EXPECT_TRUE(sound->HasSamples());
  EXPECT_EQ(sound->sample.frame_count, 22050);
  EXPECT_EQ(sound->sample.frames_per_second, 44100);
  EXPECT_TRUE(capture.Contains("Sample format: 44KHz@16bit, 1 channel(s).\n"));
  EXPECT_FALSE(capture.Contains("Failed to load sound"));

  // A damaged file leaves a registered sound with an empty sample.
  ASSERT_TRUE(dir.Write("broken.wav", Riff(Chunk("fmt ", Format(1, 44100, 16)))));
  // LoadSound still returns a sound for a file with no data chunk; the failure shows only as an
  // empty sample and a log line.
  zSound* broken = engine.LoadSound(dir.File("broken.wav").c_str());
  ASSERT_NE(broken, nullptr);
  EXPECT_FALSE(broken->HasSamples());
  EXPECT_TRUE(capture.Contains(") Failed to load sound from '" + dir.File("broken.wav") + "'.\n"));
}

TEST(WavSamples, AllocateRefusesUnusableFormats) {
  zSample sample;
  zSampleFormat f;
  f.channels = 0;
  // A format with no channels is refused before any size is worked out.
  EXPECT_EQ(sample.Allocate(10, f), nullptr);
  f.channels = 2;
  EXPECT_EQ(sample.Allocate(-1, f), nullptr);
  EXPECT_EQ(sample.Allocate(INT32_MAX, f), nullptr);  // 8 GiB
  // The refused calls leave frame_count at 0.
  EXPECT_EQ(sample.frame_count, 0);
  ASSERT_NE(sample.Allocate(10, f), nullptr);
  // 40 bytes for 10 frames of 2 channels means this format stores 2 bytes per sample: 10 × 2 × 2 =
  // 40.
  EXPECT_EQ(sample.DataSize(), 40u);
  // Release returns the sample to its empty state, with no frames and a null buffer.
  sample.Release();
  EXPECT_EQ(sample.frame_count, 0);
  EXPECT_EQ(sample.data, nullptr);
}

}  // namespace
