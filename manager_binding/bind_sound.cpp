// Sound family: the length of a loaded sound.
#include "core/zresources.h"
#include "manager_binding/zbinding.h"
#include "manager_binding/zbindpush.h"
#include "manager_binding/zbindregistry.h"

namespace {

// SoundGetDuration (sound) → milliseconds: frame count × 1000 ÷ frames per
// second (integer division); 0 for a null sound or one without samples.
SQInteger SoundGetDuration(HSQUIRRELVM v) {
  KV_BIND_HANDLE(sound, zSound, 2, kHandleSound);
  SQInteger ms = 0;
  if (sound && sound->sample.frame_count > 0 && sound->sample.frames_per_second > 0)
    ms = static_cast<SQInteger>(int64_t(sound->sample.frame_count) * 1000 / sound->sample.frames_per_second);
  return zBindReturnInteger(v, ms);
}

const zBindFunction kFunctions[] = {
    {"SoundGetDuration", ".u", SoundGetDuration},
};

}  // namespace

const zBindFamily kBindSoundFamily = {"Sound", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    nullptr, 0, nullptr, 0, nullptr};
