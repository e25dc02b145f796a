#pragma once
// zSMixMixer: the software mixer. Mixes the playing samples itself into
// signed 16-bit stereo at 48000 frames per second (4 bytes a frame, left
// first) and sends the result either to the audio device or to a WAV file.
//
// Device output keeps 8 buffers of 16384 bytes. Each Update fills the free
// buffer on top of the free stack (the most recently freed) and queues it on
// the device once it is full; without a fixed step every free buffer is
// filled at each update (about 0.68 s of audio queued). The device is SDL's
// audio device in push mode: a buffer comes back to the free stack when the
// device has played it (free buffers = 8 - ceil(queued bytes / 16384)).
//
// File output ("file" mixer, SetOutputFile): each Update writes the fixed
// step's bytes (16384 when no step is set) to the file, so the file follows
// game time instead of the sound card. The file output needs no device.
//
// Mixing: per channel a volume from master gain x channel gain x 510 and the
// panning (left weight 1 - panning, right weight panning), a 24.8 fixed-point
// position advancing by pitch x sample rate / 48000 per output frame, linear
// interpolation between neighbouring source frames, and saturation of the
// sums to 16 bits. 16-bit mono and stereo samples play; other formats advance
// silently.

#include <cstdint>

#include "core/zmixer.h"
#include "framework/filesystem/zstream.h"

class zSMixMixer : public zMixer {
 public:
  static constexpr int32_t kOutputRate = 48000;
  static constexpr int32_t kFrameBytes = 4;
  static constexpr int32_t kBufferCount = 8;
  static constexpr int32_t kBufferBytes = 16384;

  zSMixMixer(Korvane* engine, bool make_current);
  ~zSMixMixer() override;

  // Opens the audio device (not in file mode); false when it cannot.
  bool OpenAudio() override;
  // Completes the WAV header and closes the file; closes the device.
  void CloseAudio() override;
  bool StartChannel(int32_t channel, zSound* sound) override;
  bool StopChannel(int32_t channel) override;
  int32_t GetChannelState(int32_t channel) override;
  bool SetupSound(zSound* sound) override;
  // Stops every channel playing the sound, then forgets its mixer data.
  void ReleaseSound(zSound* sound) override;
  void SetGain(float gain) override { master_gain_ = gain; }
  float GetGain() override { return master_gain_; }
  bool StreamOpen(int32_t channel, const zAudioFormat& format) override { return true; }
  void Update() override;
  bool StartStream(int32_t channel, const zString& file) override;
  void UpdateStreams() override;
  void ReleaseChannelStream(int32_t channel) override;

  // Writes the output to a WAV file from now on (48 kHz, 16-bit, stereo; the
  // sizes in its header are completed by CloseAudio). false (device output
  // stays) when the file cannot be opened.
  bool SetOutputFile(const zString& file);
  bool HasOutputFile() const { return file_.IsOpen(); }
  // Bytes mixed per update from a frame duration in ticks of 1/10000 s:
  // (ticks x 48000 / 10000) x 4. 0 fills every free buffer.
  void SetFixedStep(int64_t ticks);
  int32_t FixedStep() const { return fixed_step_; }
  // Mixes byte_count bytes (whole frames) of output into buffer.
  void Mix(uint8_t* buffer, int32_t byte_count);
  // Ends or wraps a channel whose position reached its sample's end.
  void HandleSoundLoop(int32_t channel);
  // Play position of a channel, in 1/256 source frames.
  int64_t ChannelPosition(int32_t channel) const;
  uint32_t DataBytesWritten() const { return data_bytes_; }
  int32_t FreeBufferCount() const { return free_count_; }

 private:
  void ReclaimPlayedBuffers();
  void CloseOutputFile();

  // Device output.
  uint32_t device_ = 0;
  uint8_t buffers_[kBufferCount][kBufferBytes];
  int32_t fill_[kBufferCount] = {};
  uint8_t free_stack_[kBufferCount] = {};
  int32_t free_count_ = 0;
  uint8_t queued_order_[kBufferCount] = {};  // buffers on the device, oldest first
  int32_t queued_count_ = 0;

  float master_gain_ = 1.0f;
  int32_t fixed_step_ = 0;

  // File output.
  zStream file_;
  int64_t riff_size_at_ = -1;
  int64_t data_size_at_ = -1;
  uint32_t data_bytes_ = 0;
  bool file_full_logged_ = false;

  int64_t position_[kChannelCount] = {};
  int32_t state_[kChannelCount];

  static constexpr int32_t kMixFrames = 1024;
  int32_t accumulator_[kMixFrames * 2];
};
