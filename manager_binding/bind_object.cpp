// Object family: the catalogue of names and masks, the constants and the null
// handles. Rows whose native is null are not registered yet: they get their
// native when the family's objects exist in the engine. The skin motion rows
// wait for skins (their bones come with skinned geometries); the hierarchy
// motions they play are already kept by the object (zMObject::SkinMotions).
#include "manager_binding/zbindregistry.h"

namespace {

const zBindFunction kFunctions[] = {
    {"SceneAddObject", ".us", nullptr},
    {"SceneDeleteObject", ".uu", nullptr},
    {"ObjectGetItem", ".u", nullptr},
    {"ItemCastToObject", ".u", nullptr},
    {"ObjectSetGeometry", ".uu", nullptr},
    {"ObjectGetGeometry", ".u", nullptr},
    {"ObjectSetSkinMotion", ".usfffb", nullptr},
    {"ObjectSetSkinMotionClockScale", ".uf", nullptr},
    {"ObjectStopAllSkinMotion", ".u", nullptr},
};

}  // namespace

const zBindFamily kBindObjectFamily = {"Object", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    nullptr, 0, nullptr, 0, nullptr};
