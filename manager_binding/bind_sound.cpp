// Sound family: the catalogue of names and masks, the constants and the null
// handles. Rows whose native is null are not registered yet: they get their
// native when the family's objects exist in the engine.
#include "manager_binding/zbindregistry.h"

namespace {

const zBindFunction kFunctions[] = {
    {"SoundGetDuration", ".u", nullptr},
};

}  // namespace

const zBindFamily kBindSoundFamily = {"Sound", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    nullptr, 0, nullptr, 0, nullptr};
