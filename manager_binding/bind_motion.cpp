// Motion family: the catalogue of names and masks, the constants and the null
// handles. Rows whose native is null are not registered yet: they get their
// native when the family's objects exist in the engine.
#include "manager_binding/zbindregistry.h"

namespace {

const zBindFunction kFunctions[] = {
    {"MotionGetName", ".u", nullptr},
    {"MotionEvaluatePosition", ".uf", nullptr},
    {"MotionGetLength", ".u", nullptr},
};

const zBindConstant kConstants[] = {
    {"ChannelNone", 0},
    {"ChannelOrientation", 1},
    {"ChannelXPos", 2},
    {"ChannelYPos", 3},
    {"ChannelZPos", 4},
    {"ChannelXRot", 5},
    {"ChannelYRot", 6},
    {"ChannelZRot", 7},
    {"ChannelXScl", 8},
    {"ChannelYScl", 9},
    {"ChannelZScl", 10},
    {"ChannelQuat", 11},
    {"ChannelXPiv", 12},
    {"ChannelYPiv", 13},
    {"ChannelZPiv", 14},
    {"ChannelRDif", 15},
    {"ChannelGDif", 16},
    {"ChannelBDif", 17},
    {"ChannelRSpc", 18},
    {"ChannelGSpc", 19},
    {"ChannelBSpc", 20},
    {"ChannelDiffuseIntensity", 21},
    {"ChannelSpecularIntensity", 22},
    {"ChannelConeAngle", 23},
    {"ChannelEdgeAngle", 24},
    {"ChannelAlpha", 25},
    {"ChannelZoomFactor", 26},
    {"ChannelRange", 27},
    {"ChannelFogStart", 28},
    {"ChannelFogEnd", 29},
    {"ChannelRFog", 30},
    {"ChannelGFog", 31},
    {"ChannelBFog", 32},
};

}  // namespace

const zBindFamily kBindMotionFamily = {"Motion", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    kConstants, sizeof(kConstants) / sizeof(kConstants[0]), nullptr, 0, nullptr};
