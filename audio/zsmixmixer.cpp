/*
 * Mixes the channels' 16-bit sounds in software into interleaved 16-bit stereo at kOutputRate. The
 * output goes to an SDL audio device through a pool of kBufferCount buffers, or into a WAV file
 * once SetOutputFile has opened one. Update drives both paths by calling Mix for the next bytes.
 * Mix reads each playing channel at a fixed-point position (frames x 256), which HandleSoundLoop
 * wraps or ends. In device mode, buffers move from free_stack_ to queued_order_ when queued, and
 * back in ReclaimPlayedBuffers once SDL has played them.
 */
#include "audio/zsmixmixer.h"

#include <SDL.h>

#include <cstring>

#include "audio/zmixerstreams.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"

namespace {

// The largest WAV the 32-bit header sizes can describe.
constexpr uint32_t kMaxDataBytes = 0xFFFFFFFFu - 36u - 3u;

// NaN maps to 0, and anything beyond plus or minus 65536 maps to that bound.
int32_t VolumeOf(float value) {
  // Keeps the float-to-int conversion defined for any gain a script sets.
  if (!(value > -65536.0f)) return value != value ? 0 : -65536;
  if (value > 65536.0f) return 65536;
  return static_cast<int32_t>(value);
}

float Clamp01(float value) {
  // NaN and negative values give 0.
  if (!(value > 0.0f)) return 0.0f;
  return value > 1.0f ? 1.0f : value;
}

int16_t Saturate(int32_t value) {
  if (value > 32767) return 32767;
  if (value < -32768) return -32768;
  return static_cast<int16_t>(value);
}

// Reads the index-th little-endian 16-bit sample; for stereo data the index counts samples, not
// frames.
int16_t SampleAt(const uint8_t* data, int64_t index) {
  return static_cast<int16_t>(uint16_t(data[2 * index]) | (uint16_t(data[2 * index + 1]) << 8));
}

void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

zSMixMixer::zSMixMixer(Korvane* engine, bool make_current) : zMixer(engine, make_current) {
  // Every channel starts stopped.
  for (int32_t& s : state_) s = kChannelStateStopped;
  std::memset(buffers_, 0, sizeof buffers_);
}

zSMixMixer::~zSMixMixer() {
  // Closes if any output remains, even when the mixer is not marked open.
  if (IsOpen() || device_ || file_.IsOpen()) CloseAudio();
  for (int32_t i = 0; i < kChannelCount; ++i) ReleaseChannelStream(i);
}

bool zSMixMixer::OpenAudio() {
  // With a WAV file open no device is needed, and OpenAudio only resets the buffer pool.
  if (!file_.IsOpen()) {
    zMixerSetOpenFailure(zString());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      const zString reason = zString::Format("SDL audio: no audio driver started (%s).", SDL_GetError());
      ZLOG_ERROR("zSMixMixer::OpenAudio") << "No audio device: " << reason << "\n";
      zMixerSetOpenFailure(reason);
      return false;
    }
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = kOutputRate;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 1024;
    want.callback = nullptr;  // push mode: SDL_QueueAudio
    SDL_AudioSpec have;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      const char* driver = SDL_GetCurrentAudioDriver();
      const zString reason = zString::Format("SDL audio: the default device of driver \"%s\" did not open (%s).",
                                             driver ? driver : "none", SDL_GetError());
      ZLOG_ERROR("zSMixMixer::OpenAudio") << "Could not open the audio device: " << reason << "\n";
      zMixerSetOpenFailure(reason);
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    // The device opens paused; passing 0 starts it.
    SDL_PauseAudioDevice(device_, 0);
  }
  // Every buffer starts empty and free; free_stack_ is used from its top.
  for (int32_t i = 0; i < kBufferCount; ++i) {
    fill_[i] = 0;
    free_stack_[i] = uint8_t(i);
  }
  free_count_ = kBufferCount;
  queued_count_ = 0;
  SetOpen(true);
  return true;
}

void zSMixMixer::CloseOutputFile() {
  if (!file_.IsOpen()) return;
  const int64_t length = file_.Size();
  // The RIFF size is the file length less 8, and the data size is the bytes Update wrote. Each
  // patch is skipped when its offset is -1 or the seek fails.
  if (riff_size_at_ >= 0 && file_.Seek(riff_size_at_, 0)) file_.WriteU32(uint32_t(length - 8));
  if (data_size_at_ >= 0 && file_.Seek(data_size_at_, 0)) file_.WriteU32(data_bytes_);
  file_.Close();
  riff_size_at_ = data_size_at_ = -1;
}

void zSMixMixer::CloseAudio() {
  CloseOutputFile();
  if (device_) {
    SDL_ClearQueuedAudio(device_);
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  queued_count_ = 0;
  // No buffer is free until OpenAudio refills the pool.
  free_count_ = 0;
  SetOpen(false);
}

bool zSMixMixer::SetOutputFile(const zString& file) {
  if (file_.IsOpen()) CloseOutputFile();
  if (!file_.Open(file, false, true)) {
    ZLOG_ERROR("zSMixMixer::SetOutputFile") << "Could not open '" << file << "' for writing.\n";
    return false;
  }
  data_bytes_ = 0;
  file_full_logged_ = false;
  uint8_t header[44];
  std::memcpy(header, "RIFF", 4);
  PutLe32(header + 4, 0);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutLe32(header + 16, 16);
  // The header describes PCM format 1 with 2 channels, kOutputRate frames per second, kOutputRate
  // x kFrameBytes bytes per second, kFrameBytes per frame and 16 bits. Both size fields stay 0
  // until CloseOutputFile.
  PutLe16(header + 20, 1);
  PutLe16(header + 22, 2);
  PutLe32(header + 24, kOutputRate);
  PutLe32(header + 28, kOutputRate * kFrameBytes);
  PutLe16(header + 32, kFrameBytes);
  PutLe16(header + 34, 16);
  std::memcpy(header + 36, "data", 4);
  PutLe32(header + 40, 0);
  const int64_t start = file_.Tell();
  if (file_.Write(header, sizeof header) != sizeof header) {
    ZLOG_ERROR("zSMixMixer::SetOutputFile") << "Could not write to '" << file << "'.\n";
    file_.Close();
    return false;
  }
  // The size fields sit 4 and 40 bytes from where the header began.
  riff_size_at_ = start + 4;
  data_size_at_ = start + 40;
  return true;
}

void zSMixMixer::SetFixedStep(int64_t ticks) {
  if (ticks < 0) ticks = 0;
  // Frames are rounded down before multiplying, so the step is always whole frames; 10000 ticks is
  // one second, which is kOutputRate frames. The bound keeps the step a multiple of 4 below 2^31.
  int64_t bytes = (ticks * kOutputRate / 10000) * kFrameBytes;
  if (bytes > 0x7FFFFFFC) bytes = 0x7FFFFFFC;
  fixed_step_ = static_cast<int32_t>(bytes);
  zLog << "Fixed mixer step: " << fixed_step_ << " bytes (step = " << ticks << ").\n";
}

void zSMixMixer::ReclaimPlayedBuffers() {
  if (!device_) return;
  const uint32_t queued = SDL_GetQueuedAudioSize(device_);
  // The count is rounded up: 1.5 buffers still queued count as 2 in flight, so a partly played
  // buffer is never reused.
  const int32_t in_flight = int32_t((queued + kBufferBytes - 1) / kBufferBytes);
  // The oldest buffers on the device have been played first.
  while (queued_count_ > in_flight) {
    const uint8_t index = queued_order_[0];
    // queued_order_ is first in, first out; its front entry is the oldest buffer.
    std::memmove(queued_order_, queued_order_ + 1, size_t(queued_count_ - 1));
    --queued_count_;
    fill_[index] = 0;
    if (free_count_ < kBufferCount) free_stack_[free_count_++] = index;
  }
}

void zSMixMixer::Update() {
  if (file_.IsOpen()) {
    // Each call writes one fixed step, or one buffer's worth when no step is set, in pieces of up
    // to 1024 bytes.
    int32_t n = fixed_step_ ? fixed_step_ : kBufferBytes;
    uint8_t piece[1024];
    while (n > 0) {
      const int32_t take = n < int32_t(sizeof piece) ? n : int32_t(sizeof piece);
      Mix(piece, take);
      n -= take;
      // Past the size limit the audio is still mixed, so channels keep advancing, but it is no
      // longer written. The warning is logged once.
      if (data_bytes_ > kMaxDataBytes - uint32_t(take)) {
        if (!file_full_logged_)
          ZLOG_WARNING("zSMixMixer::Update") << "WAV output reached its size limit; no more audio is written.\n";
        file_full_logged_ = true;
        continue;
      }
      // data_bytes_ counts only bytes that were written in full.
      if (file_.Write(piece, size_t(take)) == size_t(take)) data_bytes_ += uint32_t(take);
    }
    return;
  }
  if (!IsOpen() || !device_) return;
  ReclaimPlayedBuffers();
  int32_t a = fixed_step_;
  // A fixed step mixes that many bytes per call, capped at one buffer. Without a step, whole
  // buffers are mixed until none is free.
  if (a == 0 || a > kBufferBytes) a = kBufferBytes;
  while (free_count_ > 0) {
    // The top free buffer is filled across calls and leaves the free stack only when it is full.
    const uint8_t index = free_stack_[free_count_ - 1];
    const int32_t room = kBufferBytes - fill_[index];
    const int32_t take = a < room ? a : room;
    Mix(buffers_[index] + fill_[index], take);
    fill_[index] += take;
    if (fill_[index] >= kBufferBytes) {
      --free_count_;
      if (SDL_QueueAudio(device_, buffers_[index], kBufferBytes) != 0) {
        // Lost to the free stack until the mixer is closed, as a failed write is.
        ZLOG_WARNING("zSMixMixer::Update") << "waveOutWrite failed.\n";
      } else {
        queued_order_[queued_count_++] = index;
      }
    }
    // With a fixed step, only one step is mixed per call, even if the buffer is not yet full.
    if (fixed_step_ != 0) return;
    a = kBufferBytes;
  }
}

bool zSMixMixer::StartChannel(int32_t channel, zSound* sound) {
  if (!IsOpen() || !sound || !ValidChannel(channel)) return false;
  StopChannel(channel);
  channels_[channel].sound = sound;
  // Playback starts at frame 0 with no fraction.
  position_[channel] = 0;
  state_[channel] = kChannelStatePlaying;
  return true;
}

bool zSMixMixer::StopChannel(int32_t channel) {
  if (!ValidChannel(channel)) return false;
  // This also ends the channel's stream, even on a channel that plays a sound.
  StreamClose(channel);
  ReleaseChannelStream(channel);
  state_[channel] = kChannelStateStopped;
  return true;
}

int32_t zSMixMixer::GetChannelState(int32_t channel) {
  return ValidChannel(channel) ? state_[channel] : kChannelStateInvalid;
}

// Nothing is prepared; the answer only mirrors the preconditions.
bool zSMixMixer::SetupSound(zSound* sound) { return IsOpen() && sound && !sound->mixer_data; }

void zSMixMixer::ReleaseSound(zSound* sound) {
  if (!sound) return;
  // No channel may keep playing a sound that goes away.
  for (int32_t i = 0; i < kChannelCount; ++i) {
    if (channels_[i].sound != sound) continue;
    channels_[i].sound = nullptr;
    state_[i] = kChannelStateStopped;
  }
  // This mixer keeps no data of its own per sound.
  if (IsOpen() && sound->mixer_data) sound->mixer_data = nullptr;
}

int64_t zSMixMixer::ChannelPosition(int32_t channel) const { return ValidChannel(channel) ? position_[channel] : 0; }

void zSMixMixer::HandleSoundLoop(int32_t channel) {
  zMixerChannel& c = channels_[channel];
  if (!c.sound) return;
  const int64_t frames = c.sound->sample.frame_count;
  // position_ >> 8 is the whole frame, and the sound ends once that frame reaches frame_count.
  if ((position_[channel] >> 8) < frames) return;
  if (c.loop_mode == kLoopRepeat && frames > 0) {
    // The fraction carries over; a step longer than the sample wraps as often as it must.
    position_[channel] %= frames * 256;
    return;
  }
  if (c.loop_mode != kLoopNone && c.loop_mode != kLoopRepeat)
    ZLOG_WARNING("zSMixMixer::HandleSoundLoop") << "Unimplemented SMix channel loop mode (" << c.loop_mode << ").\n";
  // Any mode other than repeat stops the channel and drops its sound.
  c.sound = nullptr;
  state_[channel] = kChannelStateStopped;
}

void zSMixMixer::Mix(uint8_t* buffer, int32_t byte_count) {
  if (byte_count <= 0) return;
  // A trailing partial frame is left as the zeros written below.
  int32_t frames_left = byte_count / kFrameBytes;
  std::memset(buffer, 0, size_t(byte_count));
  uint8_t* out = buffer;
  while (frames_left > 0) {
    // The mix runs over at most kMixFrames frames at a time, with one left and one right sum per
    // frame in accumulator_.
    const int32_t frames = frames_left < kMixFrames ? frames_left : kMixFrames;
    std::memset(accumulator_, 0, sizeof(int32_t) * size_t(frames) * 2);
    for (int32_t ch = 0; ch < kChannelCount; ++ch) {
      zMixerChannel& c = channels_[ch];
      if (!c.sound || state_[ch] != kChannelStatePlaying) continue;
      const zSample& s = c.sound->sample;
      // Example: with master and channel gain 1 and panning 0.5, each side gets 255. A full
      // interpolated sample (weights summing to 127) times 255, shifted right by 15, comes out at
      // about 0.99 of the source sample.
      const int32_t volume = VolumeOf(master_gain_ * c.gain * 510.0f);
      const int64_t left_volume = int64_t(float(volume) * Clamp01(1.0f - c.panning));
      const int64_t right_volume = int64_t(float(volume) * Clamp01(c.panning));
      // Pitch is in units of 1/256, and step is how far position_ moves per output frame. Pitch
      // 1.0 with the sample at the output rate gives 256, one frame; a sample at half the output
      // rate gives 128.
      float pitch = c.pitch * 256.0f;
      if (!(pitch > 0.0f)) pitch = 0.0f;
      if (pitch > 1.0e6f) pitch = 1.0e6f;
      const int64_t rate = s.frames_per_second > 0 ? s.frames_per_second : 0;
      const int64_t step = int64_t(pitch) * rate / kOutputRate;
      const int64_t count = s.frame_count;
      // Only 16-bit mono or stereo samples with enough data are read. Other samples stay silent
      // but still advance, so they end on time.
      const bool audible = s.data && s.bits == 16 && (s.channels == 1 || s.channels == 2) && count > 0 &&
                           s.data_size >= size_t(count) * size_t(s.channels) * 2u;
      for (int32_t f = 0; f < frames; ++f) {
        if (audible) {
          const int64_t i = position_[ch] >> 8;
          // The fraction's upper 7 bits weigh the next frame.
          const int64_t w = (position_[ch] & 0xFF) >> 1;
          // The last frame interpolates towards the loop start or itself, never past the data.
          const int64_t j = i + 1 < count ? i + 1 : (c.loop_mode == kLoopRepeat ? 0 : i);
          if (s.channels == 1) {
            // Mono feeds the same value to both sides.
            const int64_t v = int64_t(SampleAt(s.data, j)) * w + int64_t(SampleAt(s.data, i)) * (127 - w);
            accumulator_[2 * f + 1] += int32_t((v * right_volume) >> 15);
            accumulator_[2 * f] += int32_t((v * left_volume) >> 15);
          } else {
            const int64_t l = int64_t(SampleAt(s.data, 2 * i)) * (127 - w) + int64_t(SampleAt(s.data, 2 * j)) * w;
            const int64_t r =
                int64_t(SampleAt(s.data, 2 * i + 1)) * (127 - w) + int64_t(SampleAt(s.data, 2 * j + 1)) * w;
            accumulator_[2 * f] += int32_t((l * left_volume) >> 15);
            accumulator_[2 * f + 1] += int32_t((r * right_volume) >> 15);
          }
        }
        position_[ch] += step;
        HandleSoundLoop(ch);
        // A sound that has ended cuts this channel's run short.
        if (state_[ch] != kChannelStatePlaying) break;
      }
    }
    // Saturate clips the sum of all channels to 16 bits before it is stored little-endian.
    for (int32_t k = 0; k < frames * 2; ++k) PutLe16(out + 2 * k, uint16_t(Saturate(accumulator_[k])));
    out += frames * kFrameBytes;
    frames_left -= frames;
  }
}

bool zSMixMixer::StartStream(int32_t channel, const zString& file) { return zMixerStartStream(*this, channel, file); }
void zSMixMixer::UpdateStreams() { zMixerUpdateStreams(*this); }
void zSMixMixer::ReleaseChannelStream(int32_t channel) { zMixerReleaseChannelStream(*this, channel); }
