#pragma once
// Shared pieces of the stream tests: drivers that record what a stream hands
// them, a decoder that records delivered packets, reference decoding.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sonaris/savstream.h"
#include "testsupport/testsupport.h"

namespace streamtest {

inline std::string Fixture(const std::string& name) { return std::string(KV_SOURCE_DIR) + "/audio/tests/fixtures/" + name; }

// Keeps every PCM byte; full once it holds limit bytes (never when 0).
class RecordingAudioDriver : public sAV_AudioDriver {
 public:
  explicit RecordingAudioDriver(size_t limit = 0) : limit_(limit) {}
  void Write(const void* data, int32_t bytes, int32_t) override {
    const auto* p = static_cast<const uint8_t*>(data);
    pcm.insert(pcm.end(), p, p + bytes);
    ++writes;
  }
  bool IsFull() override { return limit_ != 0 && pcm.size() >= limit_; }
  void Stop() override { ++stops; }
  bool Commit() override {
    ++commits;
    return true;
  }
  void SetLimit(size_t limit) { limit_ = limit; }
  // 16-bit sample i of the interleaved stream.
  int16_t Sample(size_t i) const {
    int16_t v;
    std::memcpy(&v, pcm.data() + i * 2, 2);
    return v;
  }
  size_t Frames() const { return pcm.size() / 4; }

  std::vector<uint8_t> pcm;
  int writes = 0;
  int stops = 0;
  int commits = 0;

 private:
  size_t limit_;
};

class NullVideoDriver : public sAV_VideoDriver {
 public:
  bool IsFrameReady() override { return false; }
  void ClearFrame() override { ++clears; }
  void ShowFrame() override { ++shows; }
  int clears = 0;
  int shows = 0;
};

struct Packet {
  int32_t type;
  std::vector<uint8_t> bytes;
  int64_t time;
};

// Records each packet given to it.
class RecordingDecoder : public sAV_Decoder {
 public:
  explicit RecordingDecoder(std::vector<Packet>* out, int32_t type) : out_(out), type_(type) {}
  bool Decode(sAV_Stream&, const uint8_t* data, const uint8_t* end, int64_t time) override {
    out_->push_back({type_, std::vector<uint8_t>(data, end), time});
    return true;
  }

 private:
  std::vector<Packet>* out_;
  int32_t type_;
};

// A stream whose decoder selection attaches recording decoders, the way a
// build with MPEG decoders would attach real ones.
class RecordingStream : public sAV_Stream {
 public:
  using sAV_Stream::sAV_Stream;
  bool SelectAudioDecoder(int32_t type) override {
    bool changed = type != AudioDecoderType();
    bool ok = sAV_Stream::SelectAudioDecoder(type);
    if (ok && changed) AttachAudioDecoder(new RecordingDecoder(&audio_packets, type));
    return ok;
  }
  bool SelectVideoDecoder(int32_t type) override {
    bool changed = type != VideoDecoderType();
    bool ok = sAV_Stream::SelectVideoDecoder(type);
    if (ok && changed) AttachVideoDecoder(new RecordingDecoder(&video_packets, type));
    return ok;
  }
  std::vector<Packet> audio_packets;
  std::vector<Packet> video_packets;
};

// The whole file decoded by stb_vorbis' own file-in-memory path, as 16-bit
// samples interleaved by the file's channel count.
struct Reference {
  int channels = 0;
  int rate = 0;
  std::vector<int16_t> samples;
  size_t Frames() const { return channels ? samples.size() / channels : 0; }
};
Reference DecodeReference(const std::string& path);

}  // namespace streamtest
