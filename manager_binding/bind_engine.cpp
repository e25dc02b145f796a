// Engine and resources family: the catalogue of names and masks, the constants and the null
// handles. Rows whose native is null are not registered yet: they get their
// native when the family's objects exist in the engine.
#include "manager_binding/zbindregistry.h"

namespace {

const zBindFunction kFunctions[] = {
    {"EngineNewResourceManagerSet", ".u", nullptr},
    {"EngineGetResourceManagerSet", ".u", nullptr},
    {"EngineSetResourceManagerSet", ".uu", nullptr},
    {"EngineNewResourceSet", ".u", nullptr},
    {"EngineGetResourceSet", ".u", nullptr},
    {"EngineSetResourceSet", ".uu", nullptr},
    {"EngineDeleteAllResources", ".u", nullptr},
    {"EngineEnableLoadCallback", ".ub", nullptr},
    {"EngineGetManagerGeometryList", ".u", nullptr},
    {"EngineSetResourceAutoSetup", ".ub", nullptr},
    {"EngineSetupResources", ".u", nullptr},
    {"EnginePrintResourceStatistics", ".u", nullptr},
    {"EngineDeleteTexture", ".uu", nullptr},
    {"EngineFindTexture", ".us", nullptr},
    {"EngineCreateCanvasTexture", ".uii", nullptr},
    {"EngineCreateTexture", ".uiib", nullptr},
    {"EngineLoadTexture", ".us", nullptr},
    {"EngineLoadPicture", ".us", nullptr},
    {"EngineUnloadPicture", ".us", nullptr},
    {"EngineLoadTextureBypassCache", ".us", nullptr},
    {"EngineLoadSound", ".us", nullptr},
    {"EngineSetTextureContent", ".uus", nullptr},
    {"EngineLoadGeometryFromMetafile", ".uu", nullptr},
    {"EngineLoadGeometry", ".us", nullptr},
    {"EngineLoadGeometryBypassCache", ".us", nullptr},
    {"EngineSetupAllGeometries", ".u", nullptr},
    {"EngineGetToolMode", ".u", nullptr},
    {"EngineGetRenderer", ".u", nullptr},
    {"EngineBeginDraw", ".u", nullptr},
    {"EngineEndDraw", ".u", nullptr},
    {"EngineResetClock", ".u", nullptr},
    {"EngineSetClockScale", ".uf", nullptr},
    {"EngineGetClockScale", ".u", nullptr},
    {"EngineSetFixedDeltaFrame", ".uf", nullptr},
    {"EngineSetFixedFramerateCorrection", ".ui", nullptr},
};

const zBindConstant kConstants[] = {
    {"PlatformWin32", 0},
    {"PlatformLinuxX86", 1},
    {"PlatformNintendoWii", 2},
    {"g_platform", 0},
    {"ToolEdit", 1},
    {"ToolPreview", 2},
    {"ToolProjectPreview", 3},
    {"NoTool", 0},
};

}  // namespace

const zBindFamily kBindEngineFamily = {"Engine", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    kConstants, sizeof(kConstants) / sizeof(kConstants[0]), nullptr, 0, nullptr};
