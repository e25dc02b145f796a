#pragma once
// Helpers of the audio tests: headless devices and WAV bytes built in memory.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace audiotest {

// OpenAL Soft's null backend and SDL's dummy driver: set in the test process
// before any device opens (and inherited by programs the tests start).
inline void UseHeadlessAudio() {
  setenv("ALSOFT_DRIVERS", "null", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

inline void PutLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

// One RIFF chunk: id, 32-bit size (given, or the body's), body.
inline std::string Chunk(const std::string& id, const std::string& body, int64_t size = -1) {
  std::string out = id;
  PutLe(out, uint32_t(size < 0 ? int64_t(body.size()) : size), 4);
  return out + body;
}

// The 16 bytes of a PCM "fmt " chunk.
inline std::string Format(uint32_t channels, uint32_t rate, uint32_t bits) {
  std::string f;
  PutLe(f, 1, 2);
  PutLe(f, channels, 2);
  PutLe(f, rate, 4);
  PutLe(f, rate * channels * bits / 8, 4);
  PutLe(f, channels * bits / 8, 2);
  PutLe(f, bits, 2);
  return f;
}

inline std::string Riff(const std::string& chunks) {
  std::string out = "RIFF";
  PutLe(out, uint32_t(chunks.size() + 4), 4);
  return out + "WAVE" + chunks;
}

inline std::string Pcm16(const std::vector<int16_t>& samples) {
  std::string out;
  for (int16_t s : samples) PutLe(out, uint16_t(s), 2);
  return out;
}

// A whole 16-bit PCM file.
inline std::string Wav16(uint32_t channels, uint32_t rate, const std::vector<int16_t>& samples) {
  return Riff(Chunk("fmt ", Format(channels, rate, 16)) + Chunk("data", Pcm16(samples)));
}

inline uint32_t Le32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | (uint32_t(uint8_t(s[at + 1])) << 8) | (uint32_t(uint8_t(s[at + 2])) << 16) |
         (uint32_t(uint8_t(s[at + 3])) << 24);
}
inline int16_t Le16s(const std::string& s, size_t at) {
  return int16_t(uint16_t(uint8_t(s[at])) | (uint16_t(uint8_t(s[at + 1])) << 8));
}

}  // namespace audiotest
