// Texture family: the video stream of a texture, its picture and the upload
// of that picture. The first argument is the texture handle; a null texture
// does nothing and answers null or nothing.
#include "core/korvane.h"
#include "core/zrenderer.h"
#include "core/zresources.h"
#include "core/ztexturestream.h"
#include "framework/data_structure/zlog.h"
#include "manager_binding/zbindpush.h"
#include "manager_binding/zbindregistry.h"

namespace {

#define KV_TEXTURE(var) KV_BIND_HANDLE(var, zTexture, 2, kHandleTexture)

// 1 (StreamPaused) keeps BeginDraw from advancing the video; a texture
// without a stream ignores the state.
SQInteger TextureSetStreamState(HSQUIRRELVM v) {
  KV_TEXTURE(texture);
  if (texture && texture->stream) texture->stream->state = zBindInt32(v, 3);
  return 0;
}

SQInteger TextureRewindStream(HSQUIRRELVM v) {
  KV_TEXTURE(texture);
  if (texture && texture->stream) texture->stream->Rewind();
  return 0;
}

// The texture keeps its picture: the script borrows it.
SQInteger TextureGetPicture(HSQUIRRELVM v) {
  KV_TEXTURE(texture);
  return zBindReturnHandle(v, kHandlePicture, texture ? &texture->picture : nullptr);
}

// Uploads the whole picture at (0, 0). The renderer reads width x height
// pixels of four bytes, so a picture in another pixel format is refused
// rather than read past its end.
SQInteger TextureUpdate(HSQUIRRELVM v) {
  KV_TEXTURE(texture);
  if (!texture) return 0;
  const zPicture& picture = texture->picture;
  if (!picture.HasPixels()) {
    ZLOG_ERROR("TextureUpdate") << "Cannot update texture, CPU-side data missing.\n";
    return 0;
  }
  if (picture.PixelFormat() != zPicture::kFormatRGBA8) {
    ZLOG_ERROR("TextureUpdate") << "Cannot update texture, picture is not in the engine's pixel format.\n";
    return 0;
  }
  zRenderer* renderer = texture->engine ? texture->engine->Renderer() : nullptr;
  if (renderer) renderer->UpdateTextureRect(texture, 0, 0, picture.Width(), picture.Height(), picture.Pixels());
  return 0;
}

const zBindFunction kFunctions[] = {
    {"TextureSetStreamState", ".ui", TextureSetStreamState},
    {"TextureRewindStream", ".u", TextureRewindStream},
    {"TextureGetPicture", ".u", TextureGetPicture},
    {"TextureUpdate", ".u", TextureUpdate},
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
