// Fuzz target over the MPEG demuxers: the input is served as a file from
// memory and opened with an audio and a video driver (program streams are
// scanned for their duration), streamed to the end, then sought. Packets go
// to decoders that check what they receive lies in the demuxer's buffers.

#include <cstdint>
#include <cstdlib>

#include "audio/sonaris/savpsdemuxer.h"
#include "audio/sonaris/savstream.h"
#include "framework/filesystem/zfilesystem.h"
#include "framework/filesystem/ziomemoryfs.h"

namespace {

class SilentAudio : public sAV_AudioDriver {
 public:
  void Write(const void*, int32_t bytes, int32_t) override {
    if (bytes < 0 || bytes % 4 != 0) std::abort();
  }
  bool IsFull() override { return false; }
};

class NoVideo : public sAV_VideoDriver {
 public:
  bool IsFrameReady() override { return false; }
  void ClearFrame() override {}
  void ShowFrame() override {}
};

// Touches every byte it is given, so the sanitizers see any bad range.
class TouchingDecoder : public sAV_Decoder {
 public:
  bool Decode(sAV_Stream&, const uint8_t* data, const uint8_t* end, int64_t) override {
    Touch(data, end);
    return true;
  }
  int64_t SearchPosition(const uint8_t* data, const uint8_t* end, int64_t target) override {
    Touch(data, end);
    return ++calls > 3 ? target + 1 : 0;
  }
  void Touch(const uint8_t* data, const uint8_t* end) {
    if (end < data) std::abort();
    for (const uint8_t* p = data; p < end; ++p) sum += *p;
  }
  uint32_t sum = 0;
  int calls = 0;
};

class DecodingStream : public sAV_Stream {
 public:
  using sAV_Stream::sAV_Stream;
  bool SelectAudioDecoder(int32_t type) override {
    bool changed = type != AudioDecoderType();
    bool ok = sAV_Stream::SelectAudioDecoder(type);
    if (ok && changed) AttachAudioDecoder(new TouchingDecoder);
    return ok;
  }
  bool SelectVideoDecoder(int32_t type) override {
    bool changed = type != VideoDecoderType();
    bool ok = sAV_Stream::SelectVideoDecoder(type);
    if (ok && changed) AttachVideoDecoder(new TouchingDecoder);
    return ok;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zIOMemoryFS& cache = zMemoryCache();
  if (!cache.AddFile("fuzz.mpg", data, size)) return 0;
  {
    SilentAudio audio;
    NoVideo video;
    DecodingStream stream(&video, &audio);
    if (stream.Open("fuzz.mpg", true)) {
      if (stream.Duration() < 0) std::abort();
      int32_t ms = size >= 2 ? (data[size - 1] | (data[size - 2] << 8)) : 100;
      stream.Seek(ms);
      stream.Fill(true, true);
      stream.Rewind();
      stream.Fill(true, true);
      stream.Advance(5000);
    }
    // The engine's case: audio only, no decoders at all.
    sAV_Stream plain(nullptr, &audio);
    if (plain.Open("fuzz.mpg", false)) {
      plain.Seek(1000);
      plain.Fill(true, false);
    }
  }
  cache.RemoveFile("fuzz.mpg");
  return 0;
}
