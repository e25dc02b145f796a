// Texture family: the catalogue of names and masks, the constants and the null
// handles. Rows whose native is null are not registered yet: they get their
// native when the family's objects exist in the engine.
#include "manager_binding/zbindregistry.h"

namespace {

const zBindFunction kFunctions[] = {
    {"TextureSetStreamState", ".ui", nullptr},
    {"TextureRewindStream", ".u", nullptr},
    {"TextureGetPicture", ".u", nullptr},
    {"TextureUpdate", ".u", nullptr},
};

const zBindConstant kConstants[] = {
    {"StreamPlaying", 0},
    {"StreamPaused", 1},
};

const zBindNullHandle kNullHandles[] = {
    {"NullTexture", 31},
};

}  // namespace

const zBindFamily kBindTextureFamily = {"Texture", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    kConstants, sizeof(kConstants) / sizeof(kConstants[0]), kNullHandles, sizeof(kNullHandles) / sizeof(kNullHandles[0]), nullptr};
