// AI paths family: the catalogue of names and masks, the constants and the null
// handles. Rows whose native is null are not registered yet: they get their
// native when the family's objects exist in the engine.
#include "manager_binding/zbindregistry.h"

namespace {

const zBindFunction kFunctions[] = {
    {"SceneLoadAIPath", ".us", nullptr},
    {"SceneFindAIPath", ".us", nullptr},
    {"SceneAIPathFind", ".us", nullptr},
    {"AIPathGetMotion", ".u", nullptr},
    {"AIPathGetClosestPosition", ".ux", nullptr},
    {"AIPathGetClosestPoint", ".ux", nullptr},
    {"AIPathGetPosition", ".un", nullptr},
    {"AIPathGetClosestTime", ".ux", nullptr},
};

const zBindNullHandle kNullHandles[] = {
    {"NullPath", 29},
};

}  // namespace

const zBindFamily kBindAIPathFamily = {"AIPath", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    nullptr, 0, kNullHandles, sizeof(kNullHandles) / sizeof(kNullHandles[0]), nullptr};
