// Mixer family: the engine's current mixer, its channels, sounds and streams.
//
// Every native reads its mixer handle first; a null mixer does nothing and
// answers the neutral value (-1 for channel indexes, false, 0 for states, a
// null sound). The player's sound mode (zMixerSoundMode) mutes the families
// of sound it turns off: sounds in modes 2 (music only) and 3 (off), music in
// modes 1 (sounds only) and 3.
#include "core/korvane.h"
#include "core/zmixer.h"
#include "core/zresources.h"
#include "manager_binding/zbindpush.h"
#include "manager_binding/zbindregistry.h"

namespace {

#define KV_MIXER(var) KV_BIND_HANDLE(var, zMixer, 2, kHandleMixer)

// Sounds are silenced in the music-only and off modes. Only the natives that start sounds consult
// this.
bool SoundsOff() {
  const int32_t mode = zMixerSoundMode();
  return mode == kSoundModeMusicOnly || mode == kSoundModeOff;
}

bool MusicOff() {
  const int32_t mode = zMixerSoundMode();
  return mode == kSoundModeSoundsOnly || mode == kSoundModeOff;
}

SQInteger EngineGetMixer(HSQUIRRELVM v) {
  KV_BIND_HANDLE(engine, Korvane, 2, kHandleEngine);
  zBindPushHandle(v, kHandleMixer, engine ? engine->Mixer() : nullptr);
  return 1;
}

SQInteger MixerSetGain(HSQUIRRELVM v) {
  KV_MIXER(mixer);
  // Gain changes are dropped while music is off (modes 1 and 3), but still apply when only sounds
  // are off.
  if (mixer && !MusicOff()) mixer->SetGain(zBindFloat(v, 3));
  return 0;
}

SQInteger MixerMute(HSQUIRRELVM v) {
  KV_MIXER(mixer);
  if (mixer) mixer->Mute();
  return 0;
}

SQInteger MixerUnmute(HSQUIRRELVM v) {
  KV_MIXER(mixer);
  if (mixer) mixer->Unmute();
  return 0;
}

SQInteger MixerUpdate(HSQUIRRELVM v) {
  KV_MIXER(mixer);
  if (mixer) mixer->Update();
  return 0;
}

SQInteger MixerSoundStart(HSQUIRRELVM v) {
  KV_MIXER(mixer);
  KV_BIND_HANDLE(sound, zSound, 3, kHandleSound);
  // -1 reports that nothing started, whether the mixer is null or sounds are muted. A null sound
  // handle is passed on to SoundStart unchanged.
  if (!mixer || SoundsOff()) return zBindReturnInteger(v, -1);
  return zBindReturnInteger(v, mixer->SoundStart(sound));
}

SQInteger MixerStreamStart(HSQUIRRELVM v) {
  KV_MIXER(mixer);
  const char* file = zBindString(v, 3);
  // Streams count as music, so they are gated by MusicOff rather than SoundsOff.
  if (!mixer || !file || MusicOff()) return zBindReturnInteger(v, -1);
  return zBindReturnInteger(v, mixer->StreamStart(file));
}

SQInteger MixerChannelStart(HSQUIRRELVM v) {
  KV_MIXER(mixer);
  KV_BIND_HANDLE(sound, zSound, 4, kHandleSound);
  if (!mixer || SoundsOff()) return zBindReturnBool(v, false);
  // The channel index in slot 3 is read only after the checks pass.
  return zBindReturnBool(v, mixer->StartChannel(zBindInt32(v, 3), sound));
}

SQInteger MixerChannelStartStream(HSQUIRRELVM v) {
  KV_MIXER(mixer);
  const char* file = zBindString(v, 4);
  // A missing file name answers false even while music is off. Only a valid call gets the
  // pretended success below.
  if (!mixer || !file) return zBindReturnBool(v, false);
  // With music off the script goes on as if its music played.
  if (MusicOff()) return zBindReturnBool(v, true);
  return zBindReturnBool(v, mixer->StartStream(zBindInt32(v, 3), file));
}

SQInteger MixerChannelLockAndStream(HSQUIRRELVM v) {
  KV_MIXER(mixer);
  const char* file = zBindString(v, 4);
  // With music off this answers false, unlike MixerChannelStartStream, which answers true. The
  // TryLock result is ignored, and the stream is started whether or not the lock was taken.
  if (!mixer || !file || MusicOff()) return zBindReturnBool(v, false);
  const int32_t channel = zBindInt32(v, 3);
  mixer->TryLock(channel);
  return zBindReturnBool(v, mixer->StartStream(channel, file));
}

SQInteger MixerChannelGetState(HSQUIRRELVM v) {
  KV_MIXER(mixer);
  // A null mixer answers kChannelStateInvalid, exported to scripts as ChannelStateInvalid (0).
  return zBindReturnInteger(v, mixer ? mixer->GetChannelState(zBindInt32(v, 3)) : kChannelStateInvalid);
}

SQInteger MixerChannelGetSound(HSQUIRRELVM v) {
  KV_MIXER(mixer);
  // A null mixer pushes a null sound handle.
  zBindPushHandle(v, kHandleSound, mixer ? mixer->ChannelSound(zBindInt32(v, 3)) : nullptr);
  return 1;
}

SQInteger MixerChannelTryLock(HSQUIRRELVM v) {
  KV_MIXER(mixer);
  // Short-circuiting answers false for a null mixer without calling TryLock.
  return zBindReturnBool(v, mixer && mixer->TryLock(zBindInt32(v, 3)));
}

SQInteger MixerChannelLock(HSQUIRRELVM v) {
  KV_MIXER(mixer);
  // -1 for a null mixer matches the exported MixerChannelInvalid.
  return zBindReturnInteger(v, mixer ? mixer->LockFreeChannel() : -1);
}

SQInteger MixerChannelUnlock(HSQUIRRELVM v) {
  KV_MIXER(mixer);
  if (mixer) mixer->Unlock(zBindInt32(v, 3));
  return 0;
}

SQInteger MixerChannelUnlockAll(HSQUIRRELVM v) {
  KV_MIXER(mixer);
  if (mixer) mixer->UnlockAll();
  return 0;
}

SQInteger MixerChannelStop(HSQUIRRELVM v) {
  KV_MIXER(mixer);
  if (mixer) mixer->StopChannel(zBindInt32(v, 3));
  return 0;
}

SQInteger MixerChannelPause(HSQUIRRELVM v) {
  KV_MIXER(mixer);
  if (mixer) mixer->PauseChannel(zBindInt32(v, 3));
  return 0;
}

SQInteger MixerChannelResume(HSQUIRRELVM v) {
  KV_MIXER(mixer);
  if (mixer) mixer->ResumeChannel(zBindInt32(v, 3));
  return 0;
}

SQInteger MixerChannelStopAll(HSQUIRRELVM v) {
  KV_MIXER(mixer);
  if (mixer) mixer->StopAll();
  return 0;
}

// The setters: nothing for a null mixer or channel -1 (MixerChannelInvalid).
template <void (zMixer::*Setter)(int32_t, float)>
SQInteger MixerChannelSetNumber(HSQUIRRELVM v) {
  KV_MIXER(mixer);
  const int32_t channel = zBindInt32(v, 3);
  // Only channel -1 is filtered out. Any other index, including ones beyond MixerMaxChannel,
  // reaches the setter as it is.
  if (mixer && channel != -1) (mixer->*Setter)(channel, zBindFloat(v, 4));
  return 0;
}

template <void (zMixer::*Setter)(int32_t, int32_t)>
SQInteger MixerChannelSetInteger(HSQUIRRELVM v) {
  KV_MIXER(mixer);
  const int32_t channel = zBindInt32(v, 3);
  // This is the integer twin of the float setter above. It serves loop mode, which takes LoopNone
  // or LoopRepeat, and loop position.
  if (mixer && channel != -1) (mixer->*Setter)(channel, zBindInt32(v, 4));
  return 0;
}

#undef KV_MIXER

// The setter templates are instantiated once per member-function pointer, giving each channel
// setter its own native.
const zBindFunction kFunctions[] = {
    {"EngineGetMixer", ".u", EngineGetMixer},
    {"MixerChannelGetState", ".ui", MixerChannelGetState},
    {"MixerChannelTryLock", ".ui", MixerChannelTryLock},
    {"MixerChannelLock", ".u", MixerChannelLock},
    {"MixerChannelStop", ".ui", MixerChannelStop},
    {"MixerChannelPause", ".ui", MixerChannelPause},
    {"MixerChannelResume", ".ui", MixerChannelResume},
    {"MixerChannelStopAll", ".u", MixerChannelStopAll},
    {"MixerChannelUnlock", ".ui", MixerChannelUnlock},
    {"MixerChannelUnlockAll", ".u", MixerChannelUnlockAll},
    {"MixerSetGain", ".un", MixerSetGain},
    {"MixerChannelLockAndStream", ".uis", MixerChannelLockAndStream},
    {"MixerSoundStart", ".uu", MixerSoundStart},
    {"MixerStreamStart", ".us", MixerStreamStart},
    {"MixerMute", ".u", MixerMute},
    {"MixerUnmute", ".u", MixerUnmute},
    {"MixerUpdate", ".u", MixerUpdate},
    {"MixerChannelGetSound", ".ui", MixerChannelGetSound},
    {"MixerChannelStart", ".uiu", MixerChannelStart},
    {"MixerChannelStartStream", ".uis", MixerChannelStartStream},
    {"MixerChannelSetGain", ".uin", MixerChannelSetNumber<&zMixer::SetChannelGain>},
    {"MixerChannelSetPitch", ".uin", MixerChannelSetNumber<&zMixer::SetChannelPitch>},
    {"MixerChannelSetPanning", ".uin", MixerChannelSetNumber<&zMixer::SetChannelPanning>},
    {"MixerChannelSetLoopMode", ".uii", MixerChannelSetInteger<&zMixer::SetChannelLoopMode>},
    {"MixerChannelSetLoopPosition", ".uii", MixerChannelSetInteger<&zMixer::SetChannelLoopPosition>},
};

// MixerMaxChannel is only exported; no native here compares channel indexes against it.
const zBindConstant kConstants[] = {
    {"LoopNone", 0},
    {"LoopRepeat", 1},
    {"ChannelStateInvalid", 0},
    {"ChannelStateStopped", 1},
    {"ChannelStatePlaying", 2},
    {"ChannelStatePaused", 3},
    {"MixerChannelInvalid", -1},
    {"MixerMaxChannel", 64},
};

}  // namespace

// The null hook means mixer handles are never owned or deleted by this family.
const zBindFamily kBindMixerFamily = {"Mixer", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    kConstants, sizeof(kConstants) / sizeof(kConstants[0]), nullptr, 0, nullptr};
