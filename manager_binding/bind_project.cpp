// Project family: the catalogue of names and masks, the constants and the null
// handles. Rows whose native is null are not registered yet: they get their
// native when the family's objects exist in the engine.
#include "manager_binding/zbindregistry.h"

namespace {

const zBindFunction kFunctions[] = {
    {"ProjectGetScriptInstance", ".u", nullptr},
    {"ProjectUpdateScriptClock", ".u", nullptr},
    {"ProjectEnd", ".u", nullptr},
    {"ProjectLayerGetScene", ".u", nullptr},
    {"ProjectAddLayer", ".uui", nullptr},
    {"ProjectLayerMoveToFront", ".uu", nullptr},
    {"ProjectLayerMoveToBack", ".uu", nullptr},
    {"ProjectSetAll2DLayerOffset", ".unn", nullptr},
    {"ProjectNewScene", ".u", nullptr},
    {"ProjectFindScene", ".us", nullptr},
    {"ProjectGetSceneLayerList", ".uu", nullptr},
    {"ProjectSceneIsActive", ".uu", nullptr},
    {"ProjectIsSceneActive", ".uu", nullptr},
    {"ProjectSceneActivate", ".uub", nullptr},
    {"ProjectActivateScene", ".uub", nullptr},
    {"ProjectInstantiateScene", ".usi", nullptr},
    {"ProjectSceneSetGlobal", ".u", nullptr},
    {"ProjectUnloadScene", ".uu", nullptr},
    {"ProjectSceneGetType", ".u", nullptr},
    {"ProjectSceneGetInstance", ".u", nullptr},
    {"ProjectSceneGetScriptInstance", ".u", nullptr},
    {"ProjectRender", ".u", nullptr},
};

const zBindConstant kConstants[] = {
    {"ProjectSceneTypeScene2d", 1},
    {"ProjectSceneTypeScene3d", 0},
    {"ProjectInstantiateLayerNone", 0},
    {"ProjectInstantiateLayerFront", 1},
    {"ProjectInstantiateLayerBack", 2},
};

const zBindNullHandle kNullHandles[] = {
    {"NullItem", 23},
};

}  // namespace

const zBindFamily kBindProjectFamily = {"Project", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    kConstants, sizeof(kConstants) / sizeof(kConstants[0]), kNullHandles, sizeof(kNullHandles) / sizeof(kNullHandles[0]), nullptr};
