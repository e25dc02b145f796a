// Ogg Vorbis through sAV_Stream: format, log lines, whole-file decoding
// against an independent decode, seeking (loops), ends and damaged files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "audio/sonaris/savovdemuxer.h"
#include "audio/tests/stream_test_util.h"
#include "framework/data_structure/zlog.h"

namespace streamtest {

Reference DecodeReference(const std::string& path) {
  Reference ref;
  std::string bytes = kvtest::ReadFile(path);
  short* out = nullptr;
  int frames = stb_vorbis_decode_memory(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                                        &ref.channels, &ref.rate, &out);
  if (frames > 0 && out) ref.samples.assign(out, out + static_cast<size_t>(frames) * ref.channels);
  std::free(out);
  return ref;
}

}  // namespace streamtest

namespace {

using streamtest::Fixture;
using streamtest::RecordingAudioDriver;

const char* kStereo = "stream_chirp_stereo.ogg";
const char* kMono = "stream_tone_mono.ogg";

// Largest difference between the stream's PCM from frame `from` on and the
// reference from frame `ref_from` on, over `frames` frames (left and right).
int MaxDifference(const RecordingAudioDriver& driver, size_t from, const streamtest::Reference& ref, size_t ref_from,
                  size_t frames) {
  int worst = 0;
  for (size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < 2; ++c) {
      int r = ref.samples[(ref_from + f) * ref.channels + (ref.channels == 2 ? c : 0)];
      int d = std::abs(driver.Sample((from + f) * 2 + c) - r);
      if (d > worst) worst = d;
    }
  }
  return worst;
}

TEST(StreamOgg, StereoFileDecodesWholeWithFormatAndLogLines) {
  zLogCapture log;
  RecordingAudioDriver driver;  // never full: Open's first fill decodes everything
  sAV_Stream stream(nullptr, &driver);
  ASSERT_TRUE(stream.Open(zString(Fixture(kStereo).c_str()), false));

  EXPECT_EQ(stream.AudioFormat().frames_per_second, 44100);
  EXPECT_EQ(stream.AudioFormat().bits_per_sample, 16);
  EXPECT_EQ(stream.AudioFormat().stereo, 1);
  EXPECT_TRUE(log.Contains("[H] Opening stream '" + Fixture(kStereo) + "'.\n"));
  EXPECT_TRUE(log.Contains("SelectAudioDemuxer(): Using 'OGG Vorbis stream demuxer'.\n"));
  EXPECT_TRUE(log.Contains("[H] OGG Vorbis audio stream 44100hz 16bit 2 channel(s).\n"));
  auto* demuxer = static_cast<sAV_OVDemuxer*>(stream.AudioDemuxer());
  EXPECT_TRUE(log.Contains("[H]     Max frame size = " + std::to_string(demuxer->MaxFrameSize()) + "\n"));

  EXPECT_EQ(stream.State(), sAV_Stream::kEnded);
  EXPECT_EQ(stream.Flags(), sAV_Stream::kAudioFinished | sAV_Stream::kVideoFinished);
  streamtest::Reference ref = streamtest::DecodeReference(Fixture(kStereo));
  ASSERT_EQ(ref.channels, 2);
  ASSERT_GT(ref.Frames(), 400000u);
  EXPECT_EQ(driver.pcm.size() % 4, 0u);
  EXPECT_EQ(driver.Frames(), ref.Frames());
  EXPECT_LE(MaxDifference(driver, 0, ref, 0, std::min(driver.Frames(), ref.Frames())), 1);

  // An ended stream's pump does nothing more.
  size_t before = driver.pcm.size();
  EXPECT_TRUE(stream.Advance(1));
  EXPECT_EQ(driver.pcm.size(), before);
  EXPECT_FALSE(stream.Advance(0));

  stream.Close();
  EXPECT_EQ(stream.State(), sAV_Stream::kClosed);
  EXPECT_EQ(driver.stops, 1);
  EXPECT_TRUE(log.Contains("StreamClose().\n"));
}

TEST(StreamOgg, MonoFileIsWrittenAsStereoFramesAtItsOwnRate) {
  RecordingAudioDriver driver;
  sAV_Stream stream(nullptr, &driver);
  ASSERT_TRUE(stream.Open(zString(Fixture(kMono).c_str()), false));
  EXPECT_EQ(stream.AudioFormat().frames_per_second, 22050);
  EXPECT_EQ(stream.AudioFormat().stereo, 0);
  streamtest::Reference ref = streamtest::DecodeReference(Fixture(kMono));
  ASSERT_EQ(ref.channels, 1);
  ASSERT_EQ(driver.Frames(), ref.Frames());
  for (size_t f = 0; f < driver.Frames(); ++f) {
    ASSERT_EQ(driver.Sample(f * 2), driver.Sample(f * 2 + 1)) << "frame " << f;
  }
  EXPECT_LE(MaxDifference(driver, 0, ref, 0, ref.Frames()), 1);
}

TEST(StreamOgg, FillStopsWhenTheDriverIsFullAndAdvanceGoesOn) {
  RecordingAudioDriver driver(8192);
  sAV_Stream stream(nullptr, &driver);
  ASSERT_TRUE(stream.Open(zString(Fixture(kStereo).c_str()), false));
  EXPECT_EQ(stream.State(), sAV_Stream::kRunning);
  size_t first = driver.pcm.size();
  EXPECT_GE(first, 8192u);
  EXPECT_LT(first, 8192u + 16384u);  // one frame past the limit at most
  driver.SetLimit(first + 50000);
  EXPECT_TRUE(stream.Advance(1));
  EXPECT_GE(driver.pcm.size(), first + 50000);
  EXPECT_EQ(driver.commits, 1);
}

// Seeking lands on the exact sample: from the start for targets under 1024
// samples, through the bisection and the skip count otherwise. Each case
// seeks after the stream has ended, as a looping channel does.
TEST(StreamOgg, SeekLandsOnTheTargetSample) {
  streamtest::Reference ref = streamtest::DecodeReference(Fixture(kStereo));
  ASSERT_EQ(ref.rate, 44100);
  struct Case {
    int32_t ms;
    size_t first_frame;
  };
  const Case cases[] = {{0, 0}, {20, 0}, {23, 1014}, {24, 1058}, {1000, 44100}, {2500, 110250}, {5000, 220500}, {7777, 342965},
                        {9500, 418950}};
  RecordingAudioDriver driver;
  sAV_Stream stream(nullptr, &driver);
  ASSERT_TRUE(stream.Open(zString(Fixture(kStereo).c_str()), false));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    ASSERT_EQ(stream.State(), sAV_Stream::kEnded);
    driver.pcm.clear();
    stream.Seek(c.ms);
    EXPECT_EQ(stream.State(), sAV_Stream::kRunning);
    EXPECT_EQ(stream.Flags(), sAV_Stream::kVideoFinished);
    stream.Fill(true, false);
    // Targets under 1024 samples restart at the very first sample.
    size_t first = c.first_frame < 1024 ? 0 : c.first_frame;
    ASSERT_EQ(driver.Frames(), ref.Frames() - first);
    EXPECT_LE(MaxDifference(driver, 0, ref, first, 4096), 1);
  }
}

TEST(StreamOgg, SeekPastTheEndEndsTheStream) {
  RecordingAudioDriver driver;
  sAV_Stream stream(nullptr, &driver);
  ASSERT_TRUE(stream.Open(zString(Fixture(kStereo).c_str()), false));
  driver.pcm.clear();
  stream.Seek(60000);
  stream.Fill(true, false);
  EXPECT_EQ(stream.State(), sAV_Stream::kEnded);
  EXPECT_EQ(driver.pcm.size(), 0u);
  // And a loop back to the start still works afterwards.
  stream.Seek(0);
  stream.Fill(true, false);
  EXPECT_EQ(driver.Frames(), streamtest::DecodeReference(Fixture(kStereo)).Frames());
}

TEST(StreamOgg, RewindStartsOverExactly) {
  RecordingAudioDriver driver;
  sAV_Stream stream(nullptr, &driver);
  ASSERT_TRUE(stream.Open(zString(Fixture(kMono).c_str()), false));
  std::vector<uint8_t> first = driver.pcm;
  driver.pcm.clear();
  stream.Rewind();
  stream.Fill(true, false);
  EXPECT_EQ(driver.pcm, first);
}

TEST(StreamOgg, FilesNoDemuxerTakesFailWithTheirLogLine) {
  kvtest::TempDir dir;
  // A WAV file given as music, empty files, text, Ogg pages that are not Vorbis.
  std::string wav = std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0data\0\0\0\0", 44);
  const std::pair<const char*, std::string> files[] = {
      {"music.wav", wav},
      {"empty.ogg", ""},
      {"text.ogg", "just some text, not a stream"},
      {"pageonly.ogg", std::string("OggS\0\x02", 6) + std::string(40, '\0')},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(dir.Write(name, bytes));
    zLogCapture log;
    RecordingAudioDriver driver;
    sAV_Stream stream(nullptr, &driver);
    EXPECT_FALSE(stream.Open(zString(dir.File(name).c_str()), false));
    EXPECT_TRUE(log.Contains("sAV_Stream::SelectDemuxer")) << log.Text();
    EXPECT_TRUE(log.Contains("No suitable demuxer for stream.\n"));
    EXPECT_EQ(stream.State(), sAV_Stream::kClosed);
    EXPECT_TRUE(driver.pcm.empty());
  }
  zLogCapture log;
  RecordingAudioDriver driver;
  sAV_Stream stream(nullptr, &driver);
  EXPECT_FALSE(stream.Open(zString(dir.File("missing.ogg").c_str()), false));
  EXPECT_FALSE(stream.Open(zString(), false));
}

// The comment header's lengths come from the file: one near 2^32 (vendor
// text, comment count or a comment) must not reach the decoder's set-up.
TEST(StreamOgg, CommentHeaderLengthsAreBounded) {
  std::string good = kvtest::ReadFile(Fixture(kMono));
  // The identification header fills the first page (27 + 1 + 30 bytes); the
  // comment packet starts after the second page's segment table.
  ASSERT_EQ(good.substr(58, 4), "OggS");
  size_t comment = 58 + 27 + static_cast<uint8_t>(good[58 + 26]);
  ASSERT_EQ(good.substr(comment, 7), std::string("\x03vorbis"));
  uint32_t vendor = 0;
  std::memcpy(&vendor, good.data() + comment + 7, 4);
  const size_t count_at = comment + 11 + vendor;
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
  };
  const Case cases[] = {{"vendor", comment + 7, 0xFEFEFF07u}, {"vendor-1", comment + 7, 0xFFFFFFFFu},
                        {"count", count_at, 0x40000000u}, {"comment", count_at + 4, 0x7FFFFFF0u}};
  kvtest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bad = good;
    std::memcpy(bad.data() + c.at, &c.value, 4);
    ASSERT_TRUE(dir.Write("bad.ogg", bad));
    zLogCapture log;
    RecordingAudioDriver driver;
    sAV_Stream stream(nullptr, &driver);
    EXPECT_FALSE(stream.Open(zString(dir.File("bad.ogg").c_str()), false));
    EXPECT_TRUE(log.Contains("No suitable demuxer for stream.\n"));
  }
  EXPECT_TRUE(sAV_OVDemuxer::CommentHeaderIsSound(reinterpret_cast<const uint8_t*>(good.data()), static_cast<int32_t>(good.size())));
}

// The rate in the identification header reaches the mixer as it stands:
// rates no device plays are refused.
TEST(StreamOgg, RateOutsideWhatDevicesPlayIsRefused) {
  std::string good = kvtest::ReadFile(Fixture(kMono));
  ASSERT_EQ(good.substr(28, 7), std::string("\x01vorbis"));
  const size_t rate_at = 28 + 12;
  kvtest::TempDir dir;
  for (uint32_t rate : {48000u, 384000u, 384001u, 0x80000000u}) {
    SCOPED_TRACE(rate);
    std::string file = good;
    std::memcpy(file.data() + rate_at, &rate, 4);
    ASSERT_TRUE(dir.Write("rate.ogg", file));
    RecordingAudioDriver driver;
    sAV_Stream stream(nullptr, &driver);
    bool opened = stream.Open(zString(dir.File("rate.ogg").c_str()), false);
    EXPECT_EQ(opened, rate <= 384000u);
    if (opened) {
      EXPECT_EQ(stream.AudioFormat().frames_per_second, static_cast<int32_t>(rate));
    }
  }
}

// Truncated and damaged files decode what they can and end; nothing crashes.
TEST(StreamOgg, TruncatedAndDamagedFilesEndCleanly) {
  std::string good = kvtest::ReadFile(Fixture(kStereo));
  ASSERT_GT(good.size(), 20000u);
  kvtest::TempDir dir;
  struct Case {
    std::string name;
    std::string bytes;
  };
  std::vector<Case> cases;
  for (size_t cut : {size_t{4}, size_t{58}, size_t{200}, size_t{3000}, good.size() / 2, good.size() - 1}) {
    cases.push_back({"cut" + std::to_string(cut), good.substr(0, cut)});
  }
  for (size_t at : {size_t{100}, size_t{3500}, size_t{9000}, good.size() / 2}) {
    std::string bad = good;
    for (size_t i = at; i < at + 64 && i < bad.size(); ++i) bad[i] = static_cast<char>(bad[i] ^ 0x5A);
    cases.push_back({"flip" + std::to_string(at), bad});
  }
  std::string zeros = good;
  std::fill(zeros.begin() + 8000, zeros.begin() + 16000, '\0');
  cases.push_back({"zeros", zeros});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(dir.Write(c.name + ".ogg", c.bytes));
    zLogCapture log;
    RecordingAudioDriver driver;
    sAV_Stream stream(nullptr, &driver);
    if (stream.Open(zString(dir.File(c.name + ".ogg").c_str()), false)) {
      EXPECT_EQ(stream.State(), sAV_Stream::kEnded);
      EXPECT_LE(driver.Frames(), 441000u + 4096u);
      stream.Seek(5000);  // a loop on a damaged file
      stream.Fill(true, false);
      EXPECT_EQ(stream.State(), sAV_Stream::kEnded);
    } else {
      EXPECT_TRUE(log.Contains("No suitable demuxer for stream.\n")) << log.Text();
    }
  }
}

}  // namespace
