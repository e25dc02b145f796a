// Mixer family: the catalogue of names and masks, the constants and the null
// handles. Rows whose native is null are not registered yet: they get their
// native when the family's objects exist in the engine.
#include "manager_binding/zbindregistry.h"

namespace {

const zBindFunction kFunctions[] = {
    {"EngineGetMixer", ".u", nullptr},
    {"MixerChannelGetState", ".ui", nullptr},
    {"MixerChannelTryLock", ".ui", nullptr},
    {"MixerChannelLock", ".u", nullptr},
    {"MixerChannelStop", ".ui", nullptr},
    {"MixerChannelPause", ".ui", nullptr},
    {"MixerChannelResume", ".ui", nullptr},
    {"MixerChannelStopAll", ".u", nullptr},
    {"MixerChannelUnlock", ".ui", nullptr},
    {"MixerChannelUnlockAll", ".u", nullptr},
    {"MixerSetGain", ".un", nullptr},
    {"MixerChannelLockAndStream", ".uis", nullptr},
    {"MixerSoundStart", ".uu", nullptr},
    {"MixerStreamStart", ".us", nullptr},
    {"MixerMute", ".u", nullptr},
    {"MixerUnmute", ".u", nullptr},
    {"MixerUpdate", ".u", nullptr},
    {"MixerChannelGetSound", ".ui", nullptr},
    {"MixerChannelStart", ".uiu", nullptr},
    {"MixerChannelStartStream", ".uis", nullptr},
    {"MixerChannelSetGain", ".uin", nullptr},
    {"MixerChannelSetPitch", ".uin", nullptr},
    {"MixerChannelSetPanning", ".uin", nullptr},
    {"MixerChannelSetLoopMode", ".uii", nullptr},
    {"MixerChannelSetLoopPosition", ".uii", nullptr},
};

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

const zBindFamily kBindMixerFamily = {"Mixer", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    kConstants, sizeof(kConstants) / sizeof(kConstants[0]), nullptr, 0, nullptr};
