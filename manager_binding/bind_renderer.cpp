// Renderer and text writer family: the catalogue of names and masks, the constants and the null
// handles. Rows whose native is null are not registered yet: they get their
// native when the family's objects exist in the engine.
#include "manager_binding/zbindregistry.h"

namespace {

const zBindFunction kFunctions[] = {
    {"RendererSetViewItemAndApplyView", ".uu", nullptr},
    {"RendererSetViewport", ".uffff", nullptr},
    {"RendererGetViewport", ".u", nullptr},
    {"RendererClearFrame", ".ufff", nullptr},
    {"RendererSetOutputTexture", ".uu", nullptr},
    {"RendererGetFogNear", ".u", nullptr},
    {"RendererGetFogFar", ".u", nullptr},
    {"RendererSetFog", ".ubxff", nullptr},
    {"RendererSetControlFlag", ".uib", nullptr},
    {"RendererSetControlWord", ".uib", nullptr},
    {"RendererGetControlFlag", ".ui", nullptr},
    {"RendererGetControlWord", ".ui", nullptr},
    {"RendererSetSystemWord", ".uib", nullptr},
    {"RendererGetSystemWord", ".ui", nullptr},
    {"RendererRenderQueue", ".u", nullptr},
    {"RendererRenderQueueReset", ".u", nullptr},
    {"RendererDrawCross", ".ux", nullptr},
    {"RendererDrawLine", ".uxx", nullptr},
    {"RendererDrawCrossColored", ".uxx", nullptr},
    {"RendererDrawLineColored", ".uxxx", nullptr},
    {"RendererLoadWriterFont", ".uss", nullptr},
    {"RendererWrite", ".uusfffbix", nullptr},
    {"WriterFontGetLineHeight", ".u", nullptr},
    {"WriterFontGetBaseline", ".u", nullptr},
    {"RendererGetStatistics", ".u", nullptr},
    {"RendererResetStatistics", ".u", nullptr},
    {"RendererGrabDisplayToPicture", ".uu", nullptr},
};

const zBindConstant kConstants[] = {
    {"RenderVSync", 2048},
    {"RenderMotionBlur", 1},
    {"RenderShadowMapping", 2},
    {"RenderBloom", 8},
    {"RenderDepthOfField", 32},
    {"WriterAlignLeft", 0},
    {"WriterAlignRight", 2},
    {"WriterAlignMiddle", 1},
};

}  // namespace

const zBindFamily kBindRendererFamily = {"Renderer", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    kConstants, sizeof(kConstants) / sizeof(kConstants[0]), nullptr, 0, nullptr};
