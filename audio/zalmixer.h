#pragma once
// zALMixer: the mixer on OpenAL 1.1 (OpenAL Soft). Each of the 64 channels
// owns one source; a sound's sample is uploaded once into a buffer at set-up;
// a music stream is fed to its channel's source through a queue of 16 buffers
// of 2048 bytes filled from the channel's PCM ring. Gain, pitch and looping go
// to the sources; panning is only stored. The listener comes from the scene.
//
// The master gain is the listener's gain x 0.8 (never below 0.01), so that
// SetGain (g) then GetGain answers g for g >= 0.0125.

#include <cstdint>

#include "core/zmixer.h"

class zALMixer : public zMixer {
 public:
  static constexpr int32_t kStreamBuffers = 16;
  static constexpr int32_t kStreamChunkBytes = 2048;

  zALMixer(Korvane* engine, bool make_current);
  ~zALMixer() override;

  // Opens "Generic Software", else the default device; creates the context
  // and the 64 sources. false when no device opens or the sources fail.
  bool OpenAudio() override;
  void CloseAudio() override;
  void SetListener(const float* position, const float* velocity, const float* orientation) override;
  bool StartChannel(int32_t channel, zSound* sound) override;
  bool StopChannel(int32_t channel) override;
  void PauseChannel(int32_t channel) override;
  void ResumeChannel(int32_t channel) override;
  int32_t GetChannelState(int32_t channel) override;
  // Uploads the sample into a buffer. A sound counts as set up after the
  // first attempt, even when its format is unsupported (it then plays silence).
  bool SetupSound(zSound* sound) override;
  // Stops the channels playing the sound, then deletes its buffer.
  void ReleaseSound(zSound* sound) override;
  void SetGain(float gain) override;
  float GetGain() override;
  bool StreamOpen(int32_t channel, const zAudioFormat& format) override;
  void StreamUpdate(int32_t channel) override;
  void StreamClose(int32_t channel) override;
  void SetChannelPitch(int32_t channel, float pitch) override;
  void SetChannelGain(int32_t channel, float gain) override;
  void SetChannelPanning(int32_t channel, float panning) override;
  void SetChannelLoopMode(int32_t channel, int32_t mode) override;
  void Update() override;
  bool StartStream(int32_t channel, const zString& file) override;
  void UpdateStreams() override;
  void ReleaseChannelStream(int32_t channel) override;

  bool HasEAX() const { return eax_; }
  bool IsStreaming(int32_t channel) const { return ValidChannel(channel) && streams_[channel].chunk != nullptr; }
  uint32_t Source(int32_t channel) const { return ValidChannel(channel) ? sources_[channel] : 0; }

  // Test hook: OpenAudio opens OpenAL Soft's loopback device (48000 Hz, 16-bit
  // stereo) instead of a real one, and RenderLoopback renders frames from it
  // synchronously. false when the extension is missing.
  static void UseLoopbackDevice(bool loopback);
  bool RenderLoopback(int16_t* out, int32_t frames);

 private:
  struct StreamRecord {
    uint8_t* chunk = nullptr;  // present only while the channel streams
    int32_t unused = 0;
    zAudioFormat format;
    uint32_t names[kStreamBuffers] = {};
    int32_t next = 0;
    int32_t free_count = kStreamBuffers;
  };

  void* device_ = nullptr;
  void* context_ = nullptr;
  bool eax_ = false;
  bool sources_made_ = false;
  uint32_t sources_[kChannelCount] = {};
  StreamRecord streams_[kChannelCount];
  uint8_t started_ = 0;
};
