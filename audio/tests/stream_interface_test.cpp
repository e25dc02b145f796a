// AudioStreamInterface: the decoder thread and the PCM ring a mixer channel
// reads, the end and loop handshake, and destruction while the thread runs.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/tests/stream_test_util.h"
#include "audio/zaudiostream.h"
#include "core/zmixer.h"
#include "framework/data_structure/zlog.h"

namespace {

using streamtest::Fixture;

const char* kStereo = "stream_chirp_stereo.ogg";
const char* kMono = "stream_tone_mono.ogg";

// The whole file decoded on this thread, for comparison.
std::vector<uint8_t> DecodeAll(const char* name, int32_t seek_ms = -1) {
  streamtest::RecordingAudioDriver driver;
  sAV_Stream stream(nullptr, &driver);
  if (!stream.Open(zString(Fixture(name).c_str()), false)) return {};
  if (seek_ms >= 0) {
    driver.pcm.clear();
    stream.Seek(seek_ms);
    stream.Fill(true, false);
  }
  return driver.pcm;
}

// Moves 2048-byte pieces out of the ring, as the OpenAL mixer does, until
// `want` bytes arrived or the stream stops producing. Waits at most 60 s.
void Drain(AudioStreamInterface& s, std::vector<uint8_t>& out, size_t want) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  uint8_t piece[2048];
  while (out.size() < want) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the decoder thread delivered " << out.size() << " bytes only";
    zRingBuffer* ring = s.LockRing();
    int32_t got = ring->Readable() >= 2048 ? ring->Read(piece, 2048) : 0;
    s.UnlockRing();
    if (got > 0) {
      out.insert(out.end(), piece, piece + got);
      continue;
    }
    s.LockStream();
    bool running = s.StreamRunning();
    s.UnlockStream();
    if (!running && s.RingReadable() < 2048) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(StreamInterface, RingCarriesTheWholeFileThenLoops) {
  std::vector<uint8_t> whole = DecodeAll(kStereo);
  std::vector<uint8_t> looped = DecodeAll(kStereo, 1000);
  ASSERT_GT(whole.size(), 1000000u);

  zLogCapture log;
  AudioStreamInterface s(nullptr, 5);
  EXPECT_TRUE(log.Contains("Allocate 32kb ring buffer (8*4096 bytes)\n"));
  EXPECT_EQ(s.Channel(), 5);
  ASSERT_TRUE(s.Open(zString(Fixture(kStereo).c_str())));
  EXPECT_EQ(s.Format().frames_per_second, 44100);
  EXPECT_EQ(s.Format().bits_per_sample, 16);
  EXPECT_EQ(s.Format().stereo, 1);
  // The first fill ran on this thread and stopped past half the ring.
  EXPECT_TRUE(s.IsFull());
  EXPECT_GE(s.RingReadable(), 5 * 4096);
  ASSERT_TRUE(s.StartThread());
  EXPECT_FALSE(s.StartThread());

  // Only whole blocks are readable: the last partial block stays behind.
  std::vector<uint8_t> got;
  Drain(s, got, whole.size());
  size_t whole_blocks = whole.size() / 4096 * 4096;
  ASSERT_EQ(got.size(), whole_blocks);
  EXPECT_TRUE(std::memcmp(got.data(), whole.data(), got.size()) == 0);

  // The mixer's end check: ended, so it loops to 1 s (or marks it finished).
  sAV_Stream* st = s.LockStream();
  ASSERT_NE(st, nullptr);
  EXPECT_FALSE(s.StreamRunning());
  EXPECT_FALSE(s.IsFinished());
  s.Seek(1000);
  EXPECT_TRUE(s.StreamRunning());
  s.UnlockStream();

  std::vector<uint8_t> more;
  size_t tail = whole.size() - whole_blocks;
  Drain(s, more, tail + 200000);
  ASSERT_GE(more.size(), tail + 200000);
  EXPECT_TRUE(std::memcmp(more.data(), whole.data() + whole_blocks, tail) == 0);
  EXPECT_TRUE(std::memcmp(more.data() + tail, looped.data(), 200000) == 0);

  s.LockStream();
  s.SetFinished(true);
  EXPECT_TRUE(s.IsFinished());
  s.UnlockStream();
}

// Nobody reads the ring (the software mixer's case): the decoder stops once
// the ring is more than half full, loses nothing and keeps the stream running.
TEST(StreamInterface, UnreadRingStopsTheDecoderPastHalf) {
  AudioStreamInterface s(nullptr, 0);
  ASSERT_TRUE(s.Open(zString(Fixture(kStereo).c_str())));
  ASSERT_TRUE(s.StartThread());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(s.ThreadRunning());
  zRingBuffer* ring = s.LockRing();
  int32_t free_blocks = ring->FreeBlocks();
  int32_t readable = ring->Readable();
  s.UnlockRing();
  EXPECT_LE(free_blocks, 3);
  EXPECT_GE(free_blocks, 1);  // a frame never overflowed the ring
  s.LockStream();
  EXPECT_TRUE(s.StreamRunning());
  s.UnlockStream();
  std::vector<uint8_t> whole = DecodeAll(kStereo);
  std::vector<uint8_t> first(static_cast<size_t>(readable));
  EXPECT_EQ(s.ReadRing(first.data(), readable), readable);
  EXPECT_TRUE(std::memcmp(first.data(), whole.data(), first.size()) == 0);
}

TEST(StreamInterface, DestructionJoinsTheThreadInEveryState) {
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    zLogCapture log;
    {
      AudioStreamInterface s(nullptr, 1);
      if (round >= 1) {
        ASSERT_TRUE(s.Open(zString(Fixture(round % 2 ? kMono : kStereo).c_str())));
      }
      if (round >= 2) {
        ASSERT_TRUE(s.StartThread());
      }
      if (round == 3) {
        // The destroying thread holds the stream lock: the decoder thread
        // must not wait for it, or the join would never end.
        s.LockStream();
      }
    }
    EXPECT_TRUE(log.Contains("Stream interface decoder thread joined.\n"));
    if (round >= 1) {
      EXPECT_TRUE(log.Contains("StreamClose().\n"));
    }
  }
  // Many short-lived streams, each destroyed while its thread decodes.
  for (int i = 0; i < 20; ++i) {
    AudioStreamInterface s(nullptr, i);
    ASSERT_TRUE(s.Open(zString(Fixture(kStereo).c_str())));
    ASSERT_TRUE(s.StartThread());
    std::vector<uint8_t> got;
    uint8_t piece[2048];
    for (int k = 0; k < i; ++k) s.ReadRing(piece, sizeof(piece));
  }
}

TEST(StreamInterface, OpeningFailuresLeaveNoStream) {
  kvtest::TempDir dir;
  ASSERT_TRUE(dir.Write("music.wav", std::string("RIFF\0\0\0\0WAVEdata", 16)));
  for (const std::string& path : {dir.File("music.wav"), dir.File("missing.ogg")}) {
    SCOPED_TRACE(path);
    AudioStreamInterface s(nullptr, 0);
    EXPECT_FALSE(s.Open(zString(path.c_str())));
    EXPECT_EQ(s.LockStream(), nullptr);
    s.UnlockStream();
    EXPECT_FALSE(s.StartThread());
    EXPECT_EQ(s.Format().frames_per_second, 0);
  }
}

// Open answers the mixer's StreamOpen with the stream's format.
class StreamOpenMixer : public zMixer {
 public:
  StreamOpenMixer() : zMixer(nullptr, false) {}
  bool StreamOpen(int32_t channel, const zAudioFormat& format) override {
    channel_seen = channel;
    format_seen = format;
    return answer;
  }
  bool answer = true;
  int32_t channel_seen = -1;
  zAudioFormat format_seen;
};

TEST(StreamInterface, OpenAsksTheMixerForTheChannel) {
  StreamOpenMixer mixer;
  {
    AudioStreamInterface s(&mixer, 7);
    EXPECT_EQ(s.Mixer(), &mixer);
    ASSERT_TRUE(s.Open(zString(Fixture(kMono).c_str())));
    EXPECT_EQ(mixer.channel_seen, 7);
    EXPECT_EQ(mixer.format_seen.frames_per_second, 22050);
    EXPECT_EQ(mixer.format_seen.bits_per_sample, 16);
    EXPECT_EQ(mixer.format_seen.stereo, 0);
  }
  mixer.answer = false;
  AudioStreamInterface s(&mixer, 3);
  EXPECT_FALSE(s.Open(zString(Fixture(kMono).c_str())));
}

}  // namespace
