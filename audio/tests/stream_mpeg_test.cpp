// MPEG audio elementary streams and MPEG program streams: probing of
// hand-made byte sequences, packet cutting and delivery, time stamps,
// headers cut by block boundaries, damaged data.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sonaris/savpsdemuxer.h"
#include "audio/tests/stream_test_util.h"
#include "framework/data_structure/zlog.h"

namespace {

using streamtest::RecordingAudioDriver;
using streamtest::RecordingStream;

using Bytes = std::string;

// Each int keeps only its low byte, so callers can pass 0xFF or a character and get that exact
// byte in the string.
Bytes B(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Big-endian two bytes; for example 300 gives 0x01 then 0x2C, the form the packet length fields
// below use.
Bytes Be16(int v) { return B({(v >> 8) & 0xFF, v & 0xFF}); }

// A 33-bit time stamp in the 5-byte form, with its 4-bit prefix.
Bytes Stamp(int prefix, uint64_t v) {
  // Bits 32..30 go beside the prefix nibble, then 29..15 and 14..0 each split over two bytes with
  // a set low marker bit; for Stamp(2, 90000) this gives 0x21 0x00 0x05 0xBF 0x21.
  return B({static_cast<int>((prefix << 4) | (((v >> 30) & 7) << 1) | 1), static_cast<int>((v >> 22) & 0xFF),
            static_cast<int>((((v >> 15) & 0x7F) << 1) | 1), static_cast<int>((v >> 7) & 0xFF),
            static_cast<int>(((v & 0x7F) << 1) | 1)});
}

// The stuffing count is ORed into the last header byte and that many 0xFF bytes follow, so it must
// stay below 8; the tests use 0, 3 and 7.
Bytes Pack2(int stuffing = 0) { return B({0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8 | stuffing}) + Bytes(stuffing, '\xFF'); }
Bytes Pack1() { return B({0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0x1B, 0x91}); }
Bytes SystemHeader() { return B({0, 0, 1, 0xBB}) + Be16(6) + B({0x80, 0x1B, 0x91, 0x04, 0xE1, 0xFF}); }
// The 6 bytes of start code and length are not counted in `length`, which only covers the 0xFF
// fill.
Bytes Padding(int length) { return B({0, 0, 1, 0xBE}) + Be16(length) + Bytes(length, '\xFF'); }
Bytes End() { return B({0, 0, 1, 0xB9}); }

// MPEG-2 PES: PTS only, PTS and DTS, or no time stamp.
Bytes Pes2(int id, const Bytes& payload, int64_t pts = -1, int64_t dts = -1) {
  // With neither stamp given, `fields` stays empty and the header-length byte written below is 0.
  Bytes fields;
  int flags = 0;
  if (pts >= 0 && dts >= 0) {
    fields = Stamp(3, pts) + Stamp(1, dts);
    flags = 0xC0;
  } else if (pts >= 0) {
    fields = Stamp(2, pts);
    flags = 0x80;
  }
  // The header-length byte is fields.size(): 10 with both stamps, 5 with PTS only, 0 with none.
  Bytes after = B({0x80, flags, static_cast<int>(fields.size())}) + fields + payload;
  // The length field counts everything after itself, including the flag bytes and stamps.
  return B({0, 0, 1, id}) + Be16(static_cast<int>(after.size())) + after;
}

// MPEG-1 PES with stuffing, an optional buffer size field and a time stamp.
Bytes Pes1(int id, const Bytes& payload, int stuffing, int64_t pts = -1, bool buffer_field = false, int64_t dts = -1) {
  // Stuffing comes first, then the optional two-byte buffer field, then the stamps.
  Bytes after(stuffing, '\xFF');
  if (buffer_field) after += B({0x60, 0x2E});
  if (pts >= 0 && dts >= 0) {
    after += Stamp(3, pts) + Stamp(1, dts);
  } else if (pts >= 0) {
    after += Stamp(2, pts);
  } else {
    // A lone 0x0F byte stands in the stamp position when the packet carries no time stamp.
    after += B({0x0F});
  }
  after += payload;
  return B({0, 0, 1, id}) + Be16(static_cast<int>(after.size())) + after;
}

Bytes Fill(char c, size_t n) { return Bytes(n, c); }

// Concatenates payloads in arrival order, so a payload split across two packets still compares
// equal to its source.
std::string Joined(const std::vector<streamtest::Packet>& packets) {
  std::string out;
  for (const auto& p : packets) out.append(p.bytes.begin(), p.bytes.end());
  return out;
}

// Bundles a fresh temp dir and drivers so each case starts with no earlier output.
struct Opened {
  kvtest::TempDir dir;
  RecordingAudioDriver driver;
  streamtest::NullVideoDriver video;
};

TEST(StreamMpeg, ProbingPicksTheDemuxerByTheFirstBytes) {
  // A 4-byte audio frame header followed by 2000 filler bytes, reused after the ID3 tags below.
  Bytes frames = B({0xFF, 0xFB, 0x90, 0x44}) + Bytes(2000, '\x11');
  struct Case {
    const char* name;
    Bytes bytes;
    const char* demuxer;  // null: no demuxer
    std::vector<std::string> lines;
  };
  // In "id3past" the tag declares 120 bytes but only 100 follow, so the skip lands 20 bytes into
  // `frames`, past its header, and probing fails.
  const Case cases[] = {
      {"ps2", Pack2() + End(), "MPEG-PS demuxer", {}},
      {"ps1", Pack1() + End(), "MPEG-PS demuxer", {}},
      {"mp3", frames, "MPEG-Audio elementary stream demuxer", {"[H] Stream appears to be elementary MPEG audio.\n"}},
      {"id3", B({'I', 'D', '3', 3, 0, 0, 0, 0, 0, 100}) + Bytes(100, 'x') + frames,
       "MPEG-Audio elementary stream demuxer",
       {"[H] Skipping ID3 tag v2.3.0\n", "[H] Stream appears to be elementary MPEG audio.\n"}},
      // Syncsafe size 0x81 (1 << 7 | 1 = 129) and a footer of 10 more bytes.
      {"id3footer", B({'I', 'D', '3', 4, 0, 0x10, 0, 0, 1, 1}) + Bytes(139, 'y') + frames,
       "MPEG-Audio elementary stream demuxer", {"[H] Skipping ID3 tag v2.4.0\n"}},
      {"mpeg2audio", B({0xFF, 0xF0, 0, 0}), "MPEG-Audio elementary stream demuxer",
       {"Elementary MPEG-2 Audio stream unsupported.\n", "Invalid layer.\n"}},
      {"mpeg25", B({0xFF, 0xE3, 0x90, 0x44}) + Bytes(100, 'z'), nullptr, {}},
      {"id3past", B({'I', 'D', '3', 3, 0, 0, 0, 0, 0, 120}) + Bytes(100, 'x') + frames, nullptr,
       {"[H] Skipping ID3 tag v2.3.0\n"}},
      {"id3short", B({'I', 'D', '3', 3}), nullptr, {}},
      {"videoes", B({0, 0, 1, 0xB3, 0x16, 0, 0xF0}), nullptr, {}},
  };
  kvtest::TempDir dir;
  // Each case uses its own log capture and driver, so expected lines cannot leak from one case
  // into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(dir.Write(c.name, c.bytes));
    zLogCapture log;
    RecordingAudioDriver driver;
    sAV_Stream stream(nullptr, &driver);
    bool opened = stream.Open(zString(dir.File(c.name).c_str()), false);
    EXPECT_EQ(opened, c.demuxer != nullptr) << log.Text();
    if (c.demuxer) {
      EXPECT_TRUE(log.Contains(std::string("SelectAudioDemuxer(): Using '") + c.demuxer + "'.\n")) << log.Text();
      // Nothing decodes MPEG: the stream runs to its end at once, silent.
      EXPECT_EQ(stream.State(), sAV_Stream::kEnded);
      EXPECT_TRUE(driver.pcm.empty());
    } else {
      EXPECT_TRUE(log.Contains("No suitable demuxer for stream.\n"));
    }
    // Listed lines must appear in the log; other lines are allowed.
    for (const std::string& line : c.lines) EXPECT_TRUE(log.Contains(line)) << line << "\n" << log.Text();
  }
}

TEST(StreamMpeg, ElementaryAudioIsCutIntoPacketsAfterItsTag) {
  Opened o;
  Bytes body = B({0xFF, 0xFB, 0x90, 0x44});
  // Starting from 4 header bytes and adding one at a time, the body ends at exactly 2500 bytes.
  for (int i = 0; body.size() < 2500; ++i) body.push_back(static_cast<char>(i * 7));
  // The tag declares 5 bytes and "tag!!" supplies them, so the body starts right after the tag.
  ASSERT_TRUE(o.dir.Write("a.mp3", B({'I', 'D', '3', 3, 0, 0, 0, 0, 0, 5}) + "tag!!" + body));
  zLogCapture log;
  RecordingStream stream(nullptr, &o.driver);
  ASSERT_TRUE(stream.Open(zString(o.dir.File("a.mp3").c_str()), false));
  // 2500 bytes cut at 1024 give 1024, 1024 and 2500 - 2048 = 452.
  ASSERT_EQ(stream.audio_packets.size(), 3u);  // 1024 + 1024 + 452
  EXPECT_EQ(stream.audio_packets[0].bytes.size(), 1024u);
  EXPECT_EQ(stream.audio_packets[0].type, 2);
  EXPECT_EQ(stream.audio_packets[0].time, 0);
  EXPECT_EQ(Joined(stream.audio_packets), body);
  EXPECT_EQ(stream.State(), sAV_Stream::kEnded);
  EXPECT_TRUE(log.Contains("[*] (SelectAudioDecoder) Sonaris built with no MPEG I/II/III audio support.\n"));

  // A loop: the decoder never reports a position, so the data ends again.
  stream.Seek(500);
  EXPECT_EQ(stream.State(), sAV_Stream::kRunning);
  stream.Fill(true, false);
  EXPECT_EQ(stream.State(), sAV_Stream::kEnded);

  // Without any decoder (the engine's case) the loop ends at once too, and
  // the warning is logged once per stream.
  Opened plain;
  ASSERT_TRUE(plain.dir.Write("b.mp3", body));
  zLogCapture log2;
  sAV_Stream silent(nullptr, &plain.driver);
  ASSERT_TRUE(silent.Open(zString(plain.dir.File("b.mp3").c_str()), false));
  // Three seek and fill rounds on the same stream check that the missing-decoder warning is not
  // logged again.
  for (int i = 0; i < 3; ++i) {
    silent.Seek(1000);
    silent.Fill(true, false);
    EXPECT_EQ(silent.State(), sAV_Stream::kEnded);
  }
  int warnings = 0;
  for (const auto& line : log2.Lines()) warnings += line.find("Sonaris built with no MPEG I/II/III audio") != std::string::npos;
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(plain.driver.pcm.empty());
}

TEST(StreamMpeg, ProgramStreamDeliversTheAudioPayloadsWithTheirTimes) {
  Bytes a = Fill('A', 100), b = Fill('B', 50), c = Fill('C', 30), d = Fill('D', 20);
  // Only stream 0xC0 counts: the 0xE0 video packet, padding, the 0xC1 packet and everything after
  // the end code are left out of the audio packets.
  Bytes file = Pack2(3) + SystemHeader() + Pes2(0xC0, a, 90000) + Pes2(0xE0, Fill('V', 80), 45000) + Padding(33) +
               Pack1() + Pes1(0xC0, b, 4, 180000, true) + Pes1(0xC0, c, 0) + Pes2(0xC0, d, 270000, 261000) +
               Pes2(0xC1, Fill('X', 40), 1) + B({0, 0, 1, 0xB3}) + End() + Pes2(0xC0, Fill('Z', 10), 1);
  Opened o;
  ASSERT_TRUE(o.dir.Write("a.mpg", file));
  zLogCapture log;
  RecordingStream stream(nullptr, &o.driver);
  ASSERT_TRUE(stream.Open(zString(o.dir.File("a.mpg").c_str()), false));
  EXPECT_TRUE(log.Contains("SelectAudioDemuxer(): Using 'MPEG-PS demuxer'.\n"));
  EXPECT_EQ(stream.State(), sAV_Stream::kEnded);
  ASSERT_EQ(stream.audio_packets.size(), 4u) << log.Text();
  EXPECT_EQ(Joined(stream.audio_packets), a + b + c + d);  // nothing after the end code
  // MPEG-2 packets are decoder type 3, MPEG-1 type 2; times in 0.1 ms.
  EXPECT_EQ(stream.audio_packets[0].type, 3);
  // Stamps are 90 kHz ticks divided by 9: 90000 becomes 10000, 180000 becomes 20000.
  EXPECT_EQ(stream.audio_packets[0].time, 10000);
  EXPECT_EQ(stream.audio_packets[1].type, 2);
  EXPECT_EQ(stream.audio_packets[1].time, 20000);
  EXPECT_EQ(stream.audio_packets[2].time, 20000);  // no stamp: the last one
  EXPECT_EQ(stream.audio_packets[3].time, 29000);  // the decoding time stamp
  EXPECT_TRUE(stream.video_packets.empty());
  // The cast relies on the MPEG-PS demuxer choice checked above.
  auto* demuxer = static_cast<sAV_PSDemuxer*>(stream.AudioDemuxer());
  // 261000 is the last packet's DTS; the 0xC1 packet's stamp of 1 does not replace it.
  EXPECT_EQ(demuxer->LastAudioTimeStamp(), 261000u);
  EXPECT_EQ(demuxer->LastVideoTimeStamp(), 45000u);
  // Without a video role there is no scan, so the duration stays 0.
  EXPECT_EQ(stream.Duration(), 0.0);
}

// Every header kind cut by the block boundary at every byte.
TEST(StreamMpeg, ProgramStreamHeadersAcrossBlockBoundaries) {
  Bytes payload;
  for (int i = 0; i < 5000; ++i) payload.push_back(static_cast<char>(i * 13 + 1));
  struct Kind {
    const char* name;
    Bytes packet;
  };
  const Kind kinds[] = {
      {"mpeg2", Pes2(0xC0, payload, 123456)},
      {"mpeg1", Pes1(0xC0, payload, 16, 123456, true, 100000)},
      {"pack2", Pack2(7) + Pes2(0xC0, payload, 123456)},
      {"system", SystemHeader() + Pes2(0xC0, payload, 123456)},
  };
  for (const Kind& kind : kinds) {
    // Offsets 4056 through 4098 put the packet's header from 40 bytes before the 4096-byte
    // boundary to 2 bytes after it, so every header byte lands on the cut once.
    for (int before = 4096 - 40; before <= 4096 + 2; ++before) {
      SCOPED_TRACE(std::string(kind.name) + " at " + std::to_string(before));
      // Padding brings the packet to start `before` bytes into the file.
      Bytes lead = Pack1();
      // The 6 bytes are the padding packet's start code and length; for example Pack1's 12 bytes
      // and before = 4056 give pad = 4038.
      int pad = before - static_cast<int>(lead.size()) - 6;
      // The trailing "tail" packet checks that parsing stays in step after the cut header.
      Bytes file = lead + Padding(pad) + kind.packet + Pes2(0xC0, "tail", 200000) + End();
      ASSERT_EQ(lead.size() + 6 + pad, static_cast<size_t>(before));
      Opened o;
      ASSERT_TRUE(o.dir.Write("x.mpg", file));
      RecordingStream stream(nullptr, &o.driver);
      ASSERT_TRUE(stream.Open(zString(o.dir.File("x.mpg").c_str()), false));
      ASSERT_EQ(Joined(stream.audio_packets), payload + "tail");
      // The mpeg1 kind carries a DTS of 100000, which wins over its PTS; integer division gives
      // 11111 and 13717.
      EXPECT_EQ(stream.audio_packets.front().time, kind.name == std::string("mpeg1") ? 100000 / 9 : 123456 / 9);
    }
  }
}

TEST(StreamMpeg, ProgramStreamVideoRoleScanAndSeek) {
  Bytes file = Pack2();
  for (int i = 0; i < 40; ++i) {
    // Video and audio alternate with stamps 45000 ticks (0.5 s) apart, from 0 up to 39 * 45000.
    file += Pes2(0xE0, Fill(static_cast<char>('a' + i % 26), 300), 45000 * i);
    file += Pes2(0xC0, Fill(static_cast<char>('A' + i % 26), 200), 45000 * i);
  }
  file += End();
  Opened o;
  ASSERT_TRUE(o.dir.Write("av.mpg", file));
  zLogCapture log;
  RecordingStream stream(&o.video, &o.driver);
  ASSERT_TRUE(stream.Open(zString(o.dir.File("av.mpg").c_str()), true));
  EXPECT_TRUE(log.Contains("SelectVideoDemuxer(): Using 'MPEG-PS demuxer'.\n"));
  EXPECT_TRUE(log.Contains("[*] (SelectVideoDecoder) Sonaris built with no MPEG I/II video support.\n"));
  EXPECT_DOUBLE_EQ(stream.Duration(), 39 * 45000 / 90000.0);  // the scan's last video time stamp
  // Payloads cut by block ends arrive in two pieces.
  EXPECT_GE(stream.video_packets.size(), 40u);
  // Sizes and the first payload are compared instead of counts, since split payloads add packets.
  EXPECT_EQ(Joined(stream.video_packets).size(), 40u * 300);
  EXPECT_EQ(Joined(stream.audio_packets).size(), 40u * 200);
  EXPECT_EQ(Joined(stream.video_packets).substr(0, 300), Fill('a', 300));
  // The second audio payload, bytes 200 to 399, is the 'B' fill.
  EXPECT_EQ(Joined(stream.audio_packets).substr(200, 200), Fill('B', 200));

  // Seek parses forward from where the input is, without delivering.
  auto* audio = static_cast<sAV_PSDemuxer*>(stream.AudioDemuxer());
  // Rewinding first makes Seek start from the file's beginning.
  audio->Rewind();
  size_t before = stream.audio_packets.size();
  // 4000 ms is 360000 ticks; Seek must stop on a stamp past that while adding no packets.
  EXPECT_TRUE(audio->Seek(stream, 4000));
  EXPECT_GT(audio->LastAudioTimeStamp(), 4000u * 90);
  EXPECT_EQ(stream.audio_packets.size(), before);
  // 60000 ms is 5400000 ticks, beyond the last stamp of 1755000.
  EXPECT_FALSE(audio->Seek(stream, 60000));  // past the end
}

TEST(StreamMpeg, WeirdPackHeaderIsReportedOnStandardErrorAndSkipped) {
  Opened o;
  // A second pack start code followed by a single 0x00 byte forms the odd header.
  Bytes file = Pack2() + B({0, 0, 1, 0xBA, 0x00}) + Pes2(0xC0, "after", 9000) + End();
  ASSERT_TRUE(o.dir.Write("w.mpg", file));
  zLogCapture log;
  testing::internal::CaptureStderr();
  RecordingStream stream(nullptr, &o.driver);
  bool opened = stream.Open(zString(o.dir.File("w.mpg").c_str()), false);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(opened);
  EXPECT_NE(err.find("PS demuxer: Weird packet header.\n"), std::string::npos);
  // The message goes only to standard error, never through the log.
  EXPECT_FALSE(log.Contains("Weird packet header"));
  // Parsing resumes after the odd header and still delivers the next payload.
  EXPECT_EQ(Joined(stream.audio_packets), "after");
}

// Lengths from the file never reach past what was read; cut files end.
TEST(StreamMpeg, DamagedProgramStreamsEndCleanly) {
  Bytes good = Pack2() + SystemHeader() + Pes2(0xC0, Fill('a', 700), 9000) + Pes1(0xC0, Fill('b', 300), 20, 18000) +
               Padding(100) + Pes2(0xE0, Fill('v', 90), 27000) + End();
  std::vector<Bytes> files;
  // Prefixes cut every 7 bytes from byte 4 on, so cuts land inside headers, stamps and payloads.
  for (size_t cut = 4; cut < good.size(); cut += 7) files.push_back(good.substr(0, cut));
  // A header longer than its packet, a 64 KiB length at the end, stuffing only.
  files.push_back(Pack2() + B({0, 0, 1, 0xC0, 0, 4, 0x80, 0x80, 200, 0}) + Pes2(0xC0, "ok", 1) + End());
  files.push_back(Pack2() + B({0, 0, 1, 0xC0, 0xFF, 0xFF, 0x80, 0, 0}) + "short");
  files.push_back(Pack2() + B({0, 0, 1, 0xC0, 0, 30}) + Bytes(30, '\xFF'));
  // A padding packet declaring 0xFFFF bytes with none following.
  files.push_back(Pack2() + B({0, 0, 1, 0xBE, 0xFF, 0xFF}));
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    Opened o;
    ASSERT_TRUE(o.dir.Write("d.mpg", files[i]));
    RecordingStream stream(nullptr, &o.driver);
    ASSERT_TRUE(stream.Open(zString(o.dir.File("d.mpg").c_str()), false));
    EXPECT_EQ(stream.State(), sAV_Stream::kEnded);
    // However the lengths lie, delivered payload never exceeds the bytes in the file.
    EXPECT_LE(Joined(stream.audio_packets).size(), files[i].size());
  }
}

}  // namespace
