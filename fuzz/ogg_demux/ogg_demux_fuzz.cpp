// Fuzz target over the Ogg Vorbis demuxer: the input is served as a file
// from memory and streamed to the end, then sought to places taken from its
// last bytes (as a looping channel does) and streamed again. Beyond "no
// crash", PCM always arrives in whole 16-bit stereo frames.

#include <cstdint>
#include <cstdlib>

#include "audio/sonaris/savstream.h"
#include "framework/filesystem/zfilesystem.h"
#include "framework/filesystem/ziomemoryfs.h"

namespace {

class CountingDriver : public sAV_AudioDriver {
 public:
  void Write(const void* data, int32_t bytes, int32_t) override {
    if (!data || bytes < 0 || bytes % 4 != 0) std::abort();
    total += bytes;
  }
  bool IsFull() override { return false; }
  int64_t total = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zIOMemoryFS& cache = zMemoryCache();
  if (!cache.AddFile("fuzz.ogg", data, size)) return 0;
  {
    CountingDriver driver;
    sAV_Stream stream(nullptr, &driver);
    if (stream.Open("fuzz.ogg", false)) {
      if (stream.State() != sAV_Stream::kEnded) std::abort();
      int32_t seeks[2] = {500, 0};
      if (size >= 4) {
        seeks[0] = (data[size - 1] | (data[size - 2] << 8)) * 4;  // up to about 4 minutes
        seeks[1] = data[size - 3] * 10;
      }
      for (int32_t ms : seeks) {
        stream.Seek(ms);
        stream.Fill(true, false);
        if (stream.State() != sAV_Stream::kEnded) std::abort();
      }
    }
  }
  cache.RemoveFile("fuzz.ogg");
  return 0;
}
