/*
 * Plays the mixer's channels through OpenAL. OpenAudio opens a device, or the loopback device when
 * UseLoopbackDevice asked for it, then a context and one source per channel; CloseAudio undoes
 * them in reverse order. SetupSound gives each sound one OpenAL buffer, kept in the sound's
 * mixer_data as an ALSoundData, and StartChannel attaches that buffer to the channel's source. A
 * stream replaces the buffer with a queue: StreamOpen creates the queue's buffers, StreamUpdate
 * (reached through UpdateStreams) refills them from the channel's ring, and StreamClose tears them
 * down. Channel settings are stored in channels_ as well as sent to the source, so a later
 * StartChannel reapplies them.
 */
#include "audio/zalmixer.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdlib>
#include <new>

#include "audio/zmixerstreams.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"

namespace {

// OpenAudio and RenderLoopback read this flag. It is shared by every zALMixer, so it must be set
// before OpenAudio to take effect.
bool g_loopback = false;

// A sound's mixer data: its buffer.
struct ALSoundData {
  // Stays zero until alGenBuffers succeeds; ReleaseSound deletes only a non-zero name.
  ALuint buffer = 0;
};

ALCdevice* Device(void* device) { return static_cast<ALCdevice*>(device); }
ALCcontext* Context(void* context) { return static_cast<ALCcontext*>(context); }

ALCdevice* OpenLoopbackDevice() {
  // The loopback entry point is an ALC_SOFT_loopback extension function fetched at run time; the
  // result is null when the library lacks it.
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  return open ? open(nullptr) : nullptr;
}

// The player-facing reason of a failed open: which device was tried and with
// which OpenAL Soft drivers.
void NoteOpenFailure(const char* what) {
  // The default device's name goes into the message; a missing or empty name reads as "none
  // found".
  const ALCchar* fallback = alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER);
  const char* drivers = std::getenv("ALSOFT_DRIVERS");
  zString text = zString::Format("OpenAL: %s (devices tried: \"Generic Software\", then the default device \"%s\"; "
                                 "drivers: %s).",
                                 what, fallback && *fallback ? fallback : "none found",
                                 drivers && *drivers ? drivers : "OpenAL Soft's default list");
  ZLOG_ERROR("zALMixer::OpenAudio") << text << "\n";
  // Stored so the reason can be shown after OpenAudio returns false; OpenAudio clears it at the
  // start of each attempt.
  zMixerSetOpenFailure(text);
}

}  // namespace

void zALMixer::UseLoopbackDevice(bool loopback) { g_loopback = loopback; }

zALMixer::zALMixer(Korvane* engine, bool make_current) : zMixer(engine, make_current) {}

zALMixer::~zALMixer() {
  // CloseAudio runs first: it stops every channel, which closes their streams while the sources
  // still exist. StreamClose runs from StopChannel only while the mixer is open, so a chunk can
  // still be present in the loop below.
  if (IsOpen()) CloseAudio();
  for (int32_t i = 0; i < kChannelCount; ++i) {
    ReleaseChannelStream(i);
    delete[] streams_[i].chunk;
    streams_[i].chunk = nullptr;
  }
}

bool zALMixer::OpenAudio() {
  // Opening twice is harmless: an open mixer keeps its device.
  if (IsOpen()) return true;
  zLog << "Starting OpenAL1.1 mixer...\n";
  zMixerSetOpenFailure(zString());
  ALCdevice* device = nullptr;
  if (g_loopback) {
    device = OpenLoopbackDevice();
    if (!device) {
      NoteOpenFailure("the loopback device is not available");
      return false;
    }
  } else {
    // The named device is tried first; a null name then asks for the default device.
    device = alcOpenDevice("Generic Software");
    if (!device) {
      ZLOG_WARNING("zALMixer::OpenAudio") << "Failed to open default device, performances might suffer.\n";
      device = alcOpenDevice(nullptr);
    }
    if (!device) {
      NoteOpenFailure("no audio device could be opened");
      return false;
    }
  }
  device_ = device;
  const ALCchar* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
  zLog << "Device: " << (name ? name : "") << "\n";

  // A loopback context needs its output format spelled out (16-bit stereo at 48000 Hz), and
  // RenderLoopback's buffer follows that layout. A real device takes its defaults (null
  // attributes).
  const ALCint loopback_attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                        ALC_FREQUENCY, 48000, 0};
  ALCcontext* context = alcCreateContext(device, g_loopback ? loopback_attributes : nullptr);
  if (!context || !alcMakeContextCurrent(context)) {
    // Without a context no source can exist: the mixer cannot open.
    NoteOpenFailure("no audio context could be created on the device");
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    device_ = nullptr;
    return false;
  }
  context_ = context;

  eax_ = alIsExtensionPresent("EAX2.0") == AL_TRUE;
  if (eax_) zLog << "Audio device supports EAX2.0.\n";

  zLog << kChannelCount << " mixer channel.\n";
  // Clears any stale error, so the check below judges alGenSources alone.
  alGetError();
  alGenSources(kChannelCount, sources_);
  if (alGetError() != AL_NO_ERROR) {
    NoteOpenFailure("the mixer's sources could not be created");
    // Cleanup order matters: the context stops being current before it is destroyed, and the
    // device is closed last.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    context_ = device_ = nullptr;
    eax_ = false;
    return false;
  }
  sources_made_ = true;
  ResetChannels();
  // A master gain of 1.0 sets the listener's gain to 0.8.
  SetGain(1.0f);
  zLog << "Done.\n\n";
  // The mixer is marked open only at the end, so the methods that check IsOpen do nothing during a
  // failed attempt.
  SetOpen(true);
  return true;
}

void zALMixer::CloseAudio() {
  // This must happen before SetOpen(false), because StopChannel does nothing once the mixer
  // reports closed.
  for (int32_t i = 0; i < kChannelCount; ++i) StopChannel(i);
  if (context_) {
    // Sources are deleted while their context is still current.
    if (sources_made_) alDeleteSources(kChannelCount, sources_);
    sources_made_ = false;
    for (uint32_t& s : sources_) s = 0;
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(Context(context_));
  }
  if (device_) alcCloseDevice(Device(device_));
  device_ = context_ = nullptr;
  eax_ = false;
  SetOpen(false);
}

bool zALMixer::RenderLoopback(int16_t* out, int32_t frames) {
  // Works only on a loopback device. out must hold frames x 2 samples, because the loopback
  // attributes are 16-bit stereo.
  if (!device_ || !g_loopback || frames <= 0) return false;
  auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(Device(device_), "alcRenderSamplesSOFT"));
  if (!render) return false;
  render(Device(device_), out, frames);
  return true;
}

void zALMixer::SetListener(const float* position, const float* velocity, const float* orientation) {
  if (!IsOpen()) return;
  if (position) alListenerfv(AL_POSITION, position);
  if (velocity) alListenerfv(AL_VELOCITY, velocity);
  if (orientation) {
    // Elements 2, 5 and 8 (a stride of three) form the "at" vector, and elements 1, 4 and 7 form
    // the "up" vector.
    const ALfloat at_up[6] = {orientation[2], orientation[5], orientation[8],
                              orientation[1], orientation[4], orientation[7]};
    alListenerfv(AL_ORIENTATION, at_up);
  }
}

void zALMixer::SetGain(float gain) {
  if (!context_) return;
  // The 0.01 floor also catches NaN, since NaN fails the comparison. SetGain(0.5) sets 0.4;
  // SetGain(0.01) gives 0.008, which is raised to 0.01.
  float g = gain * 0.8f;
  if (!(g >= 0.01f)) g = 0.01f;
  alListenerf(AL_GAIN, g);
}

float zALMixer::GetGain() {
  if (!context_) return 1.0f;
  ALfloat g = 0.0f;
  alGetListenerf(AL_GAIN, &g);
  // Multiplying by 1.25 undoes the 0.8 of SetGain: a listener gain of 0.4 reads back as 0.5.
  // Without a context the answer is 1.0.
  return g * 1.25f;
}

int32_t zALMixer::GetChannelState(int32_t channel) {
  if (!ValidChannel(channel) || !sources_made_) return kChannelStateInvalid;
  ALint state = 0;
  alGetSourcei(sources_[channel], AL_SOURCE_STATE, &state);
  switch (state) {
    // A source that has never played counts as stopped; any unknown state answers invalid.
    case AL_INITIAL:
    case AL_STOPPED: return kChannelStateStopped;
    case AL_PLAYING: return kChannelStatePlaying;
    case AL_PAUSED: return kChannelStatePaused;
  }
  return kChannelStateInvalid;
}

bool zALMixer::StartChannel(int32_t channel, zSound* sound) {
  if (!IsOpen() || !sound || !sound->mixer_data || !ValidChannel(channel)) return false;
  StopChannel(channel);
  const ALuint source = sources_[channel];
  // The source is muted, paused and stopped before its buffer changes; the stored gain is restored
  // below once it plays.
  alSourcef(source, AL_GAIN, 0.0f);
  alSourcePause(source);
  alSourceStop(source);
  alGetError();
  const ALuint buffer = static_cast<ALSoundData*>(sound->mixer_data)->buffer;
  bool attached = false;
  // Binding the buffer is tried up to four times. After four failures the method returns false
  // before playing and before setting c.sound.
  for (int attempt = 0; attempt < 4 && !attached; ++attempt) {
    alSourcei(source, AL_BUFFER, ALint(buffer));
    attached = alGetError() == AL_NO_ERROR;
    if (!attached) zLog << "StartChannel() retrying.\n";
  }
  if (!attached) return false;
  alSourcePlay(source);
  zMixerChannel& c = channels_[channel];
  // The stored settings go to the source after it starts. Looping is re-evaluated here because
  // StopChannel has just ended any stream on the channel.
  SetChannelLoopMode(channel, c.loop_mode);
  SetChannelGain(channel, c.gain);
  SetChannelPitch(channel, c.pitch);
  SetChannelPanning(channel, c.panning);
  // c.sound is set only when the start succeeds.
  c.sound = sound;
  return true;
}

bool zALMixer::StopChannel(int32_t channel) {
  if (!IsOpen() || !ValidChannel(channel)) return false;
  alGetError();
  // The channel's queue is torn down before its decoder is destroyed, and the source stops after
  // both.
  StreamClose(channel);
  ReleaseChannelStream(channel);
  alSourceStop(sources_[channel]);
  return true;
}

void zALMixer::PauseChannel(int32_t channel) {
  // Pause and resume act only once the sources exist.
  if (ValidChannel(channel) && sources_made_) alSourcePause(sources_[channel]);
}

void zALMixer::ResumeChannel(int32_t channel) {
  if (ValidChannel(channel) && sources_made_) alSourcePlay(sources_[channel]);
}

void zALMixer::SetChannelPitch(int32_t channel, float pitch) {
  if (!ValidChannel(channel)) return;
  if (sources_made_) alSourcef(sources_[channel], AL_PITCH, pitch);
  // The value is stored even without sources, so StartChannel can reapply it.
  channels_[channel].pitch = pitch;
}

void zALMixer::SetChannelGain(int32_t channel, float gain) {
  if (!ValidChannel(channel)) return;
  if (sources_made_) alSourcef(sources_[channel], AL_GAIN, gain);
  channels_[channel].gain = gain;
}

void zALMixer::SetChannelPanning(int32_t channel, float panning) {
  // Panning is kept in the channel model but never sent to OpenAL.
  if (ValidChannel(channel)) channels_[channel].panning = panning;
}

void zALMixer::SetChannelLoopMode(int32_t channel, int32_t mode) {
  if (!ValidChannel(channel)) return;
  // A streaming channel loops through UpdateStreams, never through its source.
  if (sources_made_) alSourcei(sources_[channel], AL_LOOPING, (mode != 0 && !IsStreaming(channel)) ? AL_TRUE : AL_FALSE);
  channels_[channel].loop_mode = mode;
}

bool zALMixer::SetupSound(zSound* sound) {
  // A sound that already has mixer data is refused, so a buffer is never made twice.
  if (!IsOpen() || !sound || sound->mixer_data) return false;
  auto* data = new (std::nothrow) ALSoundData;
  if (!data) return true;
  // With mixer_data still null, this call only detaches the sound from any channel that holds it.
  ReleaseSound(sound);
  sound->mixer_data = data;
  alGetError();
  // If generation fails, the sound keeps an ALSoundData with buffer 0 and still answers true.
  alGenBuffers(1, &data->buffer);
  if (alGetError() != AL_NO_ERROR) {
    data->buffer = 0;
    ZLOG_ERROR("zALMixer::SetupSound") << "Failed to generate sound buffer.\n";
    return true;
  }
  const zSample& s = sound->sample;
  ALenum format = 0;
  // Only 8- and 16-bit mono or stereo map to an OpenAL format; any other sample leaves the buffer
  // without data.
  if (s.channels == 1 && s.bits == 8) format = AL_FORMAT_MONO8;
  else if (s.channels == 1 && s.bits == 16) format = AL_FORMAT_MONO16;
  else if (s.channels == 2 && s.bits == 8) format = AL_FORMAT_STEREO8;
  else if (s.channels == 2 && s.bits == 16) format = AL_FORMAT_STEREO16;
  if (format == 0) {
    ZLOG_ERROR("zALMixer::SetupSound") << "Unsupported PCM format in sample '" << sound->name << "'.\n";
    return true;
  }
  // Example: 16-bit stereo with 1000 frames gives 16 x 2 x 1000 / 8 = 4000 bytes. A negative frame
  // count counts as zero, and 64-bit arithmetic keeps the product from overflowing.
  const uint64_t bytes = uint64_t(s.bits) * uint64_t(s.channels) * uint64_t(s.frame_count > 0 ? s.frame_count : 0) / 8u;
  // The upload must fit inside both the sample's data and an ALsizei.
  const bool fits = bytes <= s.data_size && bytes <= 0x7FFFFFFFu;
  static const uint8_t kSilence[4] = {};
  // Otherwise one silent frame of the chosen format is uploaded, so the buffer holds valid data
  // and plays silence. That is 4 bytes for 16-bit stereo, 1 byte for 8-bit mono and 2 bytes for
  // the other formats, and the rate falls back to 48000.
  if (fits && bytes > 0 && s.data) alBufferData(data->buffer, format, s.data, ALsizei(bytes), s.frames_per_second);
  else alBufferData(data->buffer, format, kSilence, format == AL_FORMAT_STEREO16 ? 4 : (format == AL_FORMAT_MONO8 ? 1 : 2),
                    s.frames_per_second > 0 ? s.frames_per_second : 48000);
  if (alGetError() != AL_NO_ERROR)
    ZLOG_ERROR("zALMixer::SetupSound") << "Failed to upload sample to OpenAL buffer ('" << sound->name << "').\n";
  return true;
}

void zALMixer::ReleaseSound(zSound* sound) {
  if (!sound) return;
  // Sources let go of the buffer before it is deleted; no channel keeps the sound.
  for (int32_t i = 0; i < kChannelCount; ++i) {
    if (channels_[i].sound != sound) continue;
    channels_[i].sound = nullptr;
    if (sources_made_ && !IsStreaming(i)) {
      alSourceStop(sources_[i]);
      alSourcei(sources_[i], AL_BUFFER, 0);
    }
  }
  auto* data = static_cast<ALSoundData*>(sound->mixer_data);
  if (!data) return;
  // Buffer names belong to the context, so they are deleted only while the mixer is open; the
  // ALSoundData itself is freed either way.
  if (IsOpen() && data->buffer) alDeleteBuffers(1, &data->buffer);
  delete data;
  sound->mixer_data = nullptr;
}

bool zALMixer::StreamOpen(int32_t channel, const zAudioFormat& format) {
  if (!ValidChannel(channel)) return false;
  StreamRecord& r = streams_[channel];
  // A channel that already streams keeps its queue and its first format.
  if (r.chunk) return true;
  r.next = 0;
  // free_count counts the buffers not in the source's queue; next is the slot the next chunk goes
  // into.
  r.free_count = kStreamBuffers;
  r.chunk = new (std::nothrow) uint8_t[kStreamChunkBytes];
  if (!r.chunk) return false;
  r.format = format;
  alGenBuffers(kStreamBuffers, r.names);
  // started_ is a single member, not one per channel. The next chunk that StreamUpdate queues
  // starts playback.
  started_ = 0;
  if (sources_made_) {
    // A source holding a sound's buffer cannot take a queue: it lets go first.
    alSourceStop(sources_[channel]);
    alSourcei(sources_[channel], AL_BUFFER, 0);
    alSourcei(sources_[channel], AL_LOOPING, AL_FALSE);
  }
  // While the channel streams it no longer plays a sound.
  channels_[channel].sound = nullptr;
  return true;
}

void zALMixer::StreamUpdate(int32_t channel) {
  if (!ValidChannel(channel) || !sources_made_) return;
  StreamRecord& r = streams_[channel];
  if (!r.chunk) return;
  const ALuint source = sources_[channel];
  ALint processed = 0;
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  // Each processed buffer steps next back one slot and the unqueued name is written into that
  // slot, so the refill loop below reuses it first. The free_count bound stops it from unqueuing
  // more than was queued.
  for (ALint k = 0; k < processed && r.free_count < kStreamBuffers; ++k) {
    r.next = (r.next + kStreamBuffers - 1) % kStreamBuffers;
    alSourceUnqueueBuffers(source, 1, &r.names[r.next]);
    ++r.free_count;
  }
  // A full queue on a stopped source means playback ran dry, so the source is restarted.
  if (r.free_count == 0 && GetChannelState(channel) == kChannelStateStopped) alSourcePlay(source);
  // The rate falls back to 44100 when the format has none. The data is always sent as 16-bit
  // stereo, which is the ring's layout.
  const ALsizei rate = r.format.frames_per_second > 0 ? r.format.frames_per_second : 44100;
  // Only whole 2048-byte chunks are queued. zMixerReadStream answers 0 until the ring holds that
  // many bytes, which ends the loop.
  while (r.free_count > 0 && zMixerReadStream(*this, channel, r.chunk, kStreamChunkBytes) == kStreamChunkBytes) {
    alBufferData(r.names[r.next], AL_FORMAT_STEREO16, r.chunk, kStreamChunkBytes, rate);
    alSourceQueueBuffers(source, 1, &r.names[r.next]);
    --r.free_count;
    r.next = (r.next + 1) % kStreamBuffers;
    if (!started_) {
      alSourcePlay(source);
      started_ = 1;
    }
  }
}

void zALMixer::StreamClose(int32_t channel) {
  if (!ValidChannel(channel)) return;
  StreamRecord& r = streams_[channel];
  if (!r.chunk) return;
  // Freeing the chunk first makes IsStreaming false from here on.
  delete[] r.chunk;
  r.chunk = nullptr;
  if (sources_made_) {
    const ALuint source = sources_[channel];
    alSourceStop(source);
    ALint queued = 0;
    // Every queued buffer is unqueued before the source drops its buffer and the names are
    // deleted; once the source is stopped, all of them count as processed.
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    while (queued-- > 0) {
      ALuint name = 0;
      alSourceUnqueueBuffers(source, 1, &name);
    }
    alSourcei(source, AL_BUFFER, 0);
  }
  alDeleteBuffers(kStreamBuffers, r.names);
  for (uint32_t& n : r.names) n = 0;
  // The record returns to its initial state, ready for a later StreamOpen.
  r.free_count = kStreamBuffers;
  r.next = 0;
}

// The only work the OpenAL mixer does per update is pumping its streams.
void zALMixer::Update() { UpdateStreams(); }

bool zALMixer::StartStream(int32_t channel, const zString& file) { return zMixerStartStream(*this, channel, file); }
void zALMixer::UpdateStreams() { zMixerUpdateStreams(*this); }
void zALMixer::ReleaseChannelStream(int32_t channel) { zMixerReleaseChannelStream(*this, channel); }
