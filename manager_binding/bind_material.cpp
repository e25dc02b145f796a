// Material family: the catalogue of names and masks, the constants and the null
// handles. Rows whose native is null are not registered yet: they get their
// native when the family's objects exist in the engine.
#include "manager_binding/zbindregistry.h"

namespace {

const zBindFunction kFunctions[] = {
    {"MaterialUpdate", ".u", nullptr},
    {"MaterialGetName", ".u", nullptr},
    {"MaterialGetAmbient", ".u", nullptr},
    {"MaterialSetAmbient", ".ux", nullptr},
    {"MaterialGetSpecular", ".u", nullptr},
    {"MaterialSetSecular", ".ux", nullptr},
    {"MaterialGetDiffuse", ".u", nullptr},
    {"MaterialSetDiffuse", ".ux", nullptr},
    {"MaterialGetSelfIllum", ".u", nullptr},
    {"MaterialSetSelfIllum", ".ux", nullptr},
    {"MaterialBuildShaderTreeFromFixedFunction", ".u", nullptr},
    {"MaterialFlagSet", ".uib", nullptr},
    {"MaterialFlagGet", ".ui", nullptr},
    {"MaterialStageSetChannel", ".uii", nullptr},
    {"MaterialStageGetChannel", ".ui", nullptr},
    {"MaterialChannelGetUVMatrix", ".ui", nullptr},
    {"MaterialChannelSetUVMatrix", ".uix", nullptr},
    {"MaterialChannelGetActive", ".ui", nullptr},
    {"MaterialChannelSetActive", ".uib", nullptr},
    {"MaterialChannelSetUVIndex", ".uii", nullptr},
    {"MaterialChannelGetUVIndex", ".ui", nullptr},
    {"MaterialChannelSetTexture", ".uui", nullptr},
    {"MaterialChannelGetTexture", ".ui", nullptr},
};

const zBindConstant kConstants[] = {
    {"ChannelNone", 0},
    {"ChannelDiffuse", 1},
    {"ChannelDecal", 2},
    {"ChannelOpacity", 3},
    {"ChannelSpecular", 4},
    {"ChannelGlossiness", 5},
    {"ChannelNormal", 6},
    {"ChannelReflection", 7},
    {"ChannelSelfIllum", 8},
    {"ChannelLight", 9},
    {"ChannelBlendRGB", 10},
    {"ChannelColor", 9},
    {"ChannelDetail", 2},
    {"MaterialRenderShadeless", 1},
    {"MaterialRenderSmooth", 2},
    {"MaterialRenderAdd", 4},
    {"MaterialRenderDoubleSided", 8},
    {"MaterialRenderWire", 16},
    {"MaterialRenderVertexColor", 32},
    {"MaterialRenderSub", 128},
    {"MaterialRenderVertexNormal", 256},
    {"MaterialRenderNormalMapTangent", 1024},
    {"MaterialRenderNoDepthWrite", 8192},
};

const zBindNullHandle kNullHandles[] = {
    {"NullMaterial", 33},
};

}  // namespace

const zBindFamily kBindMaterialFamily = {"Material", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    kConstants, sizeof(kConstants) / sizeof(kConstants[0]), kNullHandles, sizeof(kNullHandles) / sizeof(kNullHandles[0]), nullptr};
