// Light family: the catalogue of names and masks, the constants and the null
// handles. Rows whose native is null are not registered yet: they get their
// native when the family's objects exist in the engine.
#include "manager_binding/zbindregistry.h"

namespace {

const zBindFunction kFunctions[] = {
    {"LightGetItem", ".u", nullptr},
    {"LightSetDiffuseIntensity", ".uf", nullptr},
    {"LightSetDiffuseColor", ".ux", nullptr},
};

}  // namespace

const zBindFamily kBindLightFamily = {"Light", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    nullptr, 0, nullptr, 0, nullptr};
