// Group family: the catalogue of names and masks, the constants and the null
// handles. Rows whose native is null are not registered yet: they get their
// native when the family's objects exist in the engine.
#include "manager_binding/zbindregistry.h"

namespace {

const zBindFunction kFunctions[] = {
    {"GroupSetup", ".u", nullptr},
    {"GroupSetupScript", ".u", nullptr},
    {"GroupReset", ".u", nullptr},
    {"GroupGetItemList", ".u", nullptr},
    {"GroupGetRootItem", ".u", nullptr},
    {"GroupSetRootItem", ".uu", nullptr},
    {"GroupActivate", ".ub", nullptr},
    {"GroupSetInvisible", ".ub", nullptr},
    {"GroupFindItem", ".us", nullptr},
    {"GroupFindConstraint", ".us", nullptr},
    {"GroupItemIsMember", ".uu", nullptr},
    {"GroupOffsetMatrix", ".ux", nullptr},
    {"GroupSetMotion", ".usff", nullptr},
    {"GroupSetMotionClockScale", ".uf", nullptr},
    {"GroupSetMotionFromIndex", ".uiff", nullptr},
};

}  // namespace

const zBindFamily kBindGroupFamily = {"Group", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    nullptr, 0, nullptr, 0, nullptr};
