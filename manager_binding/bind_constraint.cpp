// Physic constraint family: the catalogue of names and masks, the constants and the null
// handles. Rows whose native is null are not registered yet: they get their
// native when the family's objects exist in the engine.
#include "manager_binding/zbindregistry.h"

namespace {

const zBindFunction kFunctions[] = {
    {"PositionConstraintNew", ".uuuxx", nullptr},
    {"ConstraintEnable", ".ub", nullptr},
    {"ConstraintSetAnchorRotation", ".ux", nullptr},
    {"ConstraintSetStrength", ".uf", nullptr},
    {"ConstraintSetMaximumErrorCorrection", ".uf", nullptr},
    {"ConstraintGetCurrentHookDistance", ".u", nullptr},
    {"ConstraintGetAnchorHookWorld", ".u", nullptr},
    {"ConstraintGetTargetHookWorld", ".u", nullptr},
    {"ConstraintSetAnchorItem", ".uu", nullptr},
    {"ConstraintSetTargetItem", ".uu", nullptr},
    {"ConstraintSetAnchorHook", ".ux", nullptr},
    {"ConstraintSetTargetHook", ".ux", nullptr},
    {"ConstraintSetCorrectionVector", ".ux", nullptr},
    {"ConstraintUseCorrectionVector", ".ub", nullptr},
};

const zBindConstant kConstants[] = {
    {"PhysicModeNone", 0},
    {"PhysicModeSoftBody", 2},
    {"PhysicModeRigidBody", 1},
};

}  // namespace

const zBindFamily kBindConstraintFamily = {"Constraint", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    kConstants, sizeof(kConstants) / sizeof(kConstants[0]), nullptr, 0, nullptr};
