// Camera family: the catalogue of names and masks, the constants and the null
// handles. Rows whose native is null are not registered yet: they get their
// native when the family's objects exist in the engine.
#include "manager_binding/zbindregistry.h"

namespace {

const zBindFunction kFunctions[] = {
    {"GetGlobalAspectRatio", ".", nullptr},
    {"SetGlobalAspectRatio", ".n", nullptr},
    {"SceneAddCamera", ".us", nullptr},
    {"SceneGetCurrentCamera", ".u", nullptr},
    {"SceneSetCurrentCamera", ".uu", nullptr},
    {"CameraGetItem", ".u", nullptr},
    {"ItemCastToCamera", ".u", nullptr},
    {"CameraSetAspectRatio", ".un", nullptr},
    {"CameraGetAspectRatio", ".u", nullptr},
    {"CameraSetAspectRatioRefAxis", ".ub", nullptr},
    {"CameraCullObject", ".uu", nullptr},
    {"CameraGetFov", ".u", nullptr},
    {"CameraSetFov", ".un", nullptr},
    {"CameraSetFocalDistance", ".un", nullptr},
    {"CameraSetFStop", ".un", nullptr},
    {"CameraSetClipping", ".unn", nullptr},
    {"CameraWorldToScreen", ".ux", nullptr},
    {"CameraScreenToWorld", ".unn", nullptr},
    {"CameraScreenToWorldPlane", ".unnn", nullptr},
};

const zBindConstant kConstants[] = {
    {"VisibilityOutside", 0},
    {"VisibilityClipped", 2},
    {"VisibilityInside", 1},
};

}  // namespace

const zBindFamily kBindCameraFamily = {"Camera", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    kConstants, sizeof(kConstants) / sizeof(kConstants[0]), nullptr, 0, nullptr};
