// Ray tracer family: the catalogue of names and masks, the constants and the null
// handles. Rows whose native is null are not registered yet: they get their
// native when the family's objects exist in the engine.
#include "manager_binding/zbindregistry.h"

namespace {

const zBindFunction kFunctions[] = {
    {"EngineNewRaytracer", ".u", nullptr},
    {"RaytracerDeleteSelf", ".u", nullptr},
    {"RaytracerSetAntialias", ".ubifb", nullptr},
    {"RaytracerSetGlobalIllum", ".ubii", nullptr},
    {"RaytracerSetInterlace", ".ubb", nullptr},
    {"RaytracerStartInterlacedSequence", ".u", nullptr},
    {"RaytracerSetScene", ".uu", nullptr},
    {"RaytracerTrace", ".usii", nullptr},
};

}  // namespace

const zBindFamily kBindRaytracerFamily = {"Raytracer", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    nullptr, 0, nullptr, 0, nullptr};
