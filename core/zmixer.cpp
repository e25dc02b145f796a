// The channel model shared by every mixer, and the null mixer's behaviour.
#include <atomic>
#include <mutex>

#include "core/zmixer.h"

namespace {
// Process-wide sound mode, shared by all mixers; atomic so it can be read and set from any thread
// without a lock. It starts at kSoundModeOn.
std::atomic<int32_t> g_sound_mode{kSoundModeOn};
// Guards g_open_failure, since a zString cannot be read and written atomically; the getter returns
// a copy taken under the lock.
std::mutex g_open_failure_lock;
zString g_open_failure;
}  // namespace

int32_t zMixerSoundMode() { return g_sound_mode.load(); }
void zMixerSetSoundMode(int32_t mode) { g_sound_mode.store(mode); }

zString zMixerOpenFailure() {
  std::lock_guard<std::mutex> lock(g_open_failure_lock);
  return g_open_failure;
}

void zMixerSetOpenFailure(const zString& text) {
  std::lock_guard<std::mutex> lock(g_open_failure_lock);
  g_open_failure = text;
}

bool zMixer::OpenAudio() {
  open_ = true;
  return true;
}

void zMixer::CloseAudio() { open_ = false; }

void zMixer::SetChannelPitch(int32_t channel, float pitch) {
  if (zMixerChannel* c = Channel(channel)) c->pitch = pitch;
}

void zMixer::SetChannelGain(int32_t channel, float gain) {
  if (zMixerChannel* c = Channel(channel)) c->gain = gain;
}

void zMixer::SetChannelPanning(int32_t channel, float panning) {
  if (zMixerChannel* c = Channel(channel)) c->panning = panning;
}

void zMixer::SetChannelLoopMode(int32_t channel, int32_t mode) {
  if (zMixerChannel* c = Channel(channel)) c->loop_mode = mode;
}

void zMixer::SetChannelLoopPosition(int32_t channel, int32_t milliseconds) {
  if (zMixerChannel* c = Channel(channel)) c->loop_position = milliseconds;
}

void zMixer::ResumeStreamChannels() {
  for (int32_t i = 0; i < kChannelCount; ++i)
    if (channels_[i].stream) ResumeChannel(i);
}

// The null mixer still closes any stream on a valid channel, so the channel ends up streamless. It
// then reports failure, so StreamStart returns -1.
bool zMixer::StartStream(int32_t channel, const zString& file) {
  // This mixer decodes no streams.
  if (ValidChannel(channel)) StreamClose(channel);
  return false;
}

// The early return keeps the saved gain. For example, with gain 0.8, Mute saves 0.8 and sets 0. A
// second Mute would otherwise save 0, and Unmute could never bring back 0.8.
void zMixer::Mute() {
  if (muted_) return;
  saved_gain_ = GetGain();
  muted_ = 1;
  SetGain(0.0f);
}

void zMixer::Unmute() {
  // Unmuting a mixer that is not muted leaves its gain alone.
  if (!muted_) return;
  muted_ = 0;
  SetGain(saved_gain_);
}

// Refuses both out-of-range and already-locked channels, so a caller cannot take a channel that
// another script holds.
bool zMixer::TryLock(int32_t channel) {
  zMixerChannel* c = Channel(channel);
  if (!c || c->lock) return false;
  c->lock = 1;
  return true;
}

void zMixer::Unlock(int32_t channel) {
  if (zMixerChannel* c = Channel(channel)) c->lock = 0;
}

void zMixer::UnlockAll() {
  for (zMixerChannel& c : channels_) c.lock = 0;
}

bool zMixer::IsLocked(int32_t channel) const {
  const zMixerChannel* c = Channel(channel);
  return c && c->lock;
}

int32_t zMixer::FindFreeChannel() {
  for (int32_t i = 0; i < kChannelCount; ++i) {
    // Stream and lock flags are checked before asking the device. In the null mixer every valid
    // channel reports stopped, so this returns the first channel that is neither locked nor
    // streaming.
    if (channels_[i].stream || channels_[i].lock) continue;
    if (GetChannelState(i) == kChannelStateStopped) return i;
  }
  return -1;
}

int32_t zMixer::LockFreeChannel() {
  int32_t channel = FindFreeChannel();
  if (channel < 0 || !TryLock(channel)) return -1;
  return channel;
}

// The chosen channel is not locked, so a later FindFreeChannel may return it again once it stops.
int32_t zMixer::SoundStart(zSound* sound) {
  int32_t channel = FindFreeChannel();
  if (channel < 0 || !StartChannel(channel, sound)) return -1;
  return channel;
}

int32_t zMixer::StreamStart(const zString& file) {
  int32_t channel = FindFreeChannel();
  if (channel < 0 || !StartStream(channel, file)) return -1;
  return channel;
}

void zMixer::StopAll() {
  for (int32_t i = 0; i < kChannelCount; ++i) StopChannel(i);
}

zSound* zMixer::ChannelSound(int32_t channel) const {
  const zMixerChannel* c = Channel(channel);
  return c ? c->sound : nullptr;
}

// The defaults match the initial values of zMixerChannel. Locks and loop positions are left as
// they are.
void zMixer::ResetChannels() {
  for (int32_t i = 0; i < kChannelCount; ++i) {
    StopChannel(i);
    SetChannelLoopMode(i, kLoopNone);
    SetChannelPitch(i, 1.0f);
    SetChannelGain(i, 1.0f);
    SetChannelPanning(i, 0.5f);
  }
}
