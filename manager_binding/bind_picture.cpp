// Picture family: the catalogue of names and masks, the constants and the null
// handles. Rows whose native is null are not registered yet: they get their
// native when the family's objects exist in the engine.
#include "manager_binding/zbindregistry.h"

namespace {

const zBindFunction kFunctions[] = {
    {"PictureNew", ".", nullptr},
    {"PictureAlloc", ".uii", nullptr},
    {"PictureLoadContent", ".us", nullptr},
    {"PictureSaveTGA", ".us", nullptr},
    {"PictureGetRect", ".u", nullptr},
    {"PictureFill", ".ux", nullptr},
    {"PictureFillRect", ".uxx", nullptr},
    {"PictureApplyConvolution", ".uiia", nullptr},
    {"PictureLine", ".uffffx", nullptr},
    {"PictureTextRender", ".uxsst", nullptr},
    {"PictureResize", ".uii", nullptr},
    {"PictureSetPixel", ".uffx", nullptr},
    {"PictureGetPixel", ".uff", nullptr},
    {"PictureBlit", ".uui", nullptr},
    {"PictureBlitRect", ".uuxxi", nullptr},
};

const zBindConstant kConstants[] = {
    {"BlendReplace", 0},
    {"BlendAdd", 2},
    {"BlendCompose", 1},
    {"BlendMultiply", 3},
    {"BlendMultiply2x", 4},
    {"BlendAlphaAdd", 5},
    {"BlendAlphaMultiply", 6},
    {"BlendAlphaMultiply2x", 7},
    {"RgbToAlpha", 8},
};

}  // namespace

const zBindFamily kBindPictureFamily = {"Picture", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    kConstants, sizeof(kConstants) / sizeof(kConstants[0]), nullptr, 0, nullptr};
