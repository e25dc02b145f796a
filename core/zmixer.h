#pragma once
// zMixer: the mixer interface and the channel model every mixer shares.
//
// A mixer has 64 channels. A channel plays either a sound's sample or a
// music stream (an AudioStreamInterface decoding a file on its own thread).
// Scripts lock channels for their own use and set gain, pitch, panning and
// looping; the setters store the values in the channel record and devices
// pass what they support on to their voices.
//
// The base class is the null mixer: every operation does nothing (OpenAudio
// only sets the open flag), so a mixer that plays nothing is a plain zMixer.
// The software and OpenAL mixers live in audio/.
//
// A mixer constructed with make_current becomes the engine's current mixer;
// destroying the current mixer reverts the engine to its null mixer.
//
// Channel indexes outside 0 ... 63 make every channel operation refuse
// (false, 0, null or nothing).

#include <cstdint>

#include "framework/data_structure/zstring.h"

class Korvane;
class zSound;
class AudioStreamInterface;

// The PCM format a stream delivers (always written as 16-bit stereo; the
// fields describe the source).
struct zAudioFormat {
  int32_t frames_per_second = 0;
  int32_t bits_per_sample = 0;
  int32_t stereo = 0;  // 1 when the source has two channels
};

// Channel states, as scripts see them.
enum : int32_t {
  kChannelStateInvalid = 0,
  kChannelStateStopped = 1,
  kChannelStatePlaying = 2,
  kChannelStatePaused = 3,
};

// Loop modes.
enum : int32_t {
  kLoopNone = 0,
  kLoopRepeat = 1,
};

struct zMixerChannel {
  zSound* sound = nullptr;  // the sample being played (not owned)
  uint8_t lock = 0;         // reserved by a script
  int32_t loop_mode = kLoopNone;
  int32_t loop_position = 0;  // ms from the start of the file, where a looping stream restarts
  AudioStreamInterface* stream = nullptr;  // owned; released by the audio layer
  float pitch = 1.0f;
  float gain = 1.0f;
  float panning = 0.5f;  // 0 full left, 1 full right
  float emitter_position[4] = {0, 0, 0, 1};
  float emitter_velocity[4] = {0, 0, 0, 1};
  float emitter_orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

class zMixer {
 public:
  static constexpr int32_t kChannelCount = 64;

  zMixer(Korvane* engine, bool make_current);
  zMixer(const zMixer&) = delete;
  zMixer& operator=(const zMixer&) = delete;
  virtual ~zMixer();

  // --- device operations (null behaviour in the base) -------------------------------
  virtual bool OpenAudio();  // open := true
  virtual void CloseAudio();  // open := false
  // Listener from the scene; each argument may be null. position and velocity
  // are 3 floats, orientation a 3x3 matrix of 9 floats row by row.
  virtual void SetListener(const float* position, const float* velocity, const float* orientation) {}
  virtual bool StartChannel(int32_t channel, zSound* sound) { return false; }
  virtual bool StopChannel(int32_t channel) { return false; }
  virtual void PauseChannel(int32_t channel) {}
  virtual void ResumeChannel(int32_t channel) {}
  // kChannelState...; the null mixer's channels are always stopped.
  virtual int32_t GetChannelState(int32_t channel) { return ValidChannel(channel) ? kChannelStateStopped : kChannelStateInvalid; }
  // Prepares a sound's samples for playing; false when the mixer cannot.
  virtual bool SetupSound(zSound* sound) { return true; }
  // Forgets a sound's mixer data.
  virtual void ReleaseSound(zSound* sound) {}
  virtual void SetGain(float gain) {}
  virtual float GetGain() { return 1.0f; }
  virtual bool StreamOpen(int32_t channel, const zAudioFormat& format) { return false; }
  virtual void StreamUpdate(int32_t channel) {}
  virtual void StreamClose(int32_t channel) {}
  // The setters store the value in the channel record.
  virtual void SetChannelPitch(int32_t channel, float pitch);
  virtual void SetChannelGain(int32_t channel, float gain);
  virtual void SetChannelPanning(int32_t channel, float panning);
  virtual void SetChannelLoopMode(int32_t channel, int32_t mode);
  virtual void SetChannelLoopPosition(int32_t channel, int32_t milliseconds);
  // Once per frame, from the engine's EndDraw.
  virtual void Update() {}
  // ResumeChannel on every channel that holds a stream.
  virtual void ResumeStreamChannels();

  // --- streams (the audio layer implements them; the base has no streams) -------------
  // Closes the channel's stream, then opens the file as the channel's new
  // stream and starts its decoder. False when the file cannot be streamed.
  virtual bool StartStream(int32_t channel, const zString& file);
  // Pumps every streaming channel and retires or loops finished streams.
  virtual void UpdateStreams() {}
  // Destroys the channel's stream, if any (joins its decoder thread).
  virtual void ReleaseChannelStream(int32_t channel) {}

  // --- channel model ----------------------------------------------------------------
  // Stores the current gain and sets 0; unmute restores it.
  void Mute();
  void Unmute();
  bool IsMuted() const { return muted_ != 0; }
  // false when the channel is locked already (or out of range).
  bool TryLock(int32_t channel);
  void Unlock(int32_t channel);
  void UnlockAll();
  bool IsLocked(int32_t channel) const;
  // The first channel that is stopped, holds no stream and is not locked; -1 when none.
  int32_t FindFreeChannel();
  // FindFreeChannel and lock it; -1 when none.
  int32_t LockFreeChannel();
  // Starts the sound on a free channel: its index, or -1.
  int32_t SoundStart(zSound* sound);
  // Starts the file as a stream on a free channel: its index, or -1.
  int32_t StreamStart(const zString& file);
  // StopChannel on channels 0 ... 63.
  void StopAll();
  zSound* ChannelSound(int32_t channel) const;
  // StopChannel and defaults (loop mode, pitch, gain, panning) on every channel.
  void ResetChannels();

  static bool ValidChannel(int32_t channel) { return channel >= 0 && channel < kChannelCount; }
  // The channel record, or null out of range.
  zMixerChannel* Channel(int32_t channel) { return ValidChannel(channel) ? &channels_[channel] : nullptr; }
  const zMixerChannel* Channel(int32_t channel) const { return ValidChannel(channel) ? &channels_[channel] : nullptr; }

  Korvane* Engine() const { return engine_; }
  bool IsOpen() const { return open_; }

 protected:
  void SetOpen(bool open) { open_ = open; }

  zMixerChannel channels_[kChannelCount];

 private:
  friend class Korvane;
  Korvane* engine_;
  bool open_ = false;
  uint8_t muted_ = 0;
  float saved_gain_ = 1.0f;
};

// The engine's stand-in: 64 channels that play nothing.
class zNullMixer : public zMixer {
 public:
  using zMixer::zMixer;
};

// The player's sound mode, process-wide: 0 on, 1 sounds only, 2 music only,
// 3 off. The mixer script functions consult it; the launcher sets it.
enum : int32_t {
  kSoundModeOn = 0,
  kSoundModeSoundsOnly = 1,
  kSoundModeMusicOnly = 2,
  kSoundModeOff = 3,
};
int32_t zMixerSoundMode();
void zMixerSetSoundMode(int32_t mode);

// Why the last OpenAudio of a device mixer failed, in words a player can act
// on (which device or driver, and what it answered); empty after a success or
// before any attempt. The start-up failure message shows it.
zString zMixerOpenFailure();
void zMixerSetOpenFailure(const zString& text);
