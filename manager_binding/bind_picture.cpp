// Picture family: pictures made, loaded, drawn into, converted and saved by
// scripts. Pictures made by PictureNew belong to their handle and are
// deleted when the machine collects it; a null picture handle does nothing
// and answers false (PictureGetPixel answers (0, 0, 0, 1)).
#include <new>
#include <vector>

#include "framework/data_structure/zlog.h"
#include "manager_binding/zbindpush.h"
#include "manager_binding/zbindregistry.h"
#include "manager_binding/zbindtext.h"
#include "picture/zpicture.h"
#include "picture/zpicture_io.h"
#include "picture/zpicture_ops.h"

namespace {

// The vector's x, y, z and w become red, green, blue and alpha.
zPictureColor ColorOf(const zVector& c) { return {c.x, c.y, c.z, c.w}; }

// Script rectangles hold {sx, sy, ex, ey} with the end exclusive.
bool RectAt(HSQUIRRELVM v, SQInteger idx, zPictureRect& out) {
  // Callers treat a false result as a wrong argument type and throw a script error.
  zBindRect r;
  if (!zBindGetRect(v, idx, r)) return false;
  out = {r.sx, r.sy, r.ex, r.ey};
  return true;
}

SQInteger PictureNew(HSQUIRRELVM v) {
  // A new picture has no pixels until PictureAlloc or PictureLoadContent gives it some.
  zPicture* picture = new (std::nothrow) zPicture;
  if (!picture) {
    return zBindReturnNull(v);
  }
  zBindPushOwnedHandle(v, kHandlePicture, picture);
  return 1;
}

SQInteger PictureAlloc(HSQUIRRELVM v) {
  KV_BIND_HANDLE(picture, zPicture, 2, kHandlePicture);
  SQInteger w = zBindInteger(v, 3), h = zBindInteger(v, 4);
  // Each side must lie in 1..kPictureMaxSide. The check runs before the casts to uint32_t, so
  // negative sizes never wrap into huge ones.
  if (!picture || w <= 0 || h <= 0 || w > kPictureMaxSide || h > kPictureMaxSide) return zBindReturnBool(v, false);
  return zBindReturnBool(v, picture->Allocate(static_cast<uint32_t>(w), static_cast<uint32_t>(h), kPixelABGR8888, nullptr));
}

SQInteger PictureLoadContent(HSQUIRRELVM v) {
  KV_BIND_HANDLE(picture, zPicture, 2, kHandlePicture);
  const char* name = zBindString(v, 3);
  // Short-circuiting means LoadPicture is called only with a picture and a name.
  return zBindReturnBool(v, picture && name && LoadPicture(picture, name));
}

SQInteger PictureSaveTGA(HSQUIRRELVM v) {
  KV_BIND_HANDLE(picture, zPicture, 2, kHandlePicture);
  const char* name = zBindString(v, 3);
  return zBindReturnBool(v, picture && name && SavePictureTGA(name, picture));
}

SQInteger PictureGetRect(HSQUIRRELVM v) {
  KV_BIND_HANDLE(picture, zPicture, 2, kHandlePicture);
  // With a null picture the default zBindRect is pushed. Otherwise the end corner becomes (width,
  // height), which fits the exclusive end of script rectangles.
  zBindRect r;
  if (picture) {
    r.ex = picture->Width();
    r.ey = picture->Height();
  }
  if (!zBindPushRect(v, r)) sq_pushnull(v);
  return 1;
}

SQInteger PictureFill(HSQUIRRELVM v) {
  KV_BIND_HANDLE(picture, zPicture, 2, kHandlePicture);
  KV_BIND_VECTOR(color, 3);
  if (picture) FillPicture(picture, ColorOf(color), nullptr);
  return 0;
}

SQInteger PictureFillRect(HSQUIRRELVM v) {
  KV_BIND_HANDLE(picture, zPicture, 2, kHandlePicture);
  KV_BIND_VECTOR(color, 3);
  zPictureRect rect;
  // A bad rectangle throws before the picture is checked, so it errors even for a null picture.
  if (!RectAt(v, 4, rect)) return sq_throwerror(v, "invalid instance type");
  if (picture) FillPicture(picture, ColorOf(color), &rect);
  return 0;
}

SQInteger PictureApplyConvolution(HSQUIRRELVM v) {
  KV_BIND_HANDLE(picture, zPicture, 2, kHandlePicture);
  SQInteger w = zBindInteger(v, 3), h = zBindInteger(v, 4);
  if (!picture) return zBindReturnBool(v, false);
  // Each side may be at most 1024, and so may their product. For example, 32 x 32 = 1024 passes
  // and 33 x 32 = 1056 fails. The side checks come first, which keeps w * h from overflowing.
  if (w <= 0 || h <= 0 || w > 1024 || h > 1024 || w * h > 1024) {
    ZLOG_ERROR("PictureApplyConvolution") << "Kernel of " << static_cast<int64_t>(w) << " x "
                                          << static_cast<int64_t>(h) << " is out of range (at most 1024 weights).\n";
    return zBindReturnBool(v, false);
  }
  const SQInteger count = w * h;
  // The array needs at least count entries; any entries beyond that are ignored.
  if (sq_getsize(v, 5) < count) {
    ZLOG_ERROR("PictureApplyConvolution") << "Kernel needs " << static_cast<int64_t>(count) << " weights.\n";
    return zBindReturnBool(v, false);
  }
  std::vector<float> weights(static_cast<size_t>(count), 0.0f);
  for (SQInteger i = 0; i < count; ++i) {
    sq_pushinteger(v, i);
    // An entry that cannot be fetched, or cannot be read as a float, keeps weight 0. Each fetched
    // value is popped, so the stack stays balanced.
    if (SQ_SUCCEEDED(sq_get(v, 5))) {
      SQFloat f = 0;
      if (SQ_SUCCEEDED(sq_getfloat(v, -1, &f))) weights[static_cast<size_t>(i)] = static_cast<float>(f);
      sq_pop(v, 1);
    }
  }
  return zBindReturnBool(v, ApplyPictureConvolution(picture, static_cast<int32_t>(w), static_cast<int32_t>(h), weights.data(),
                                             nullptr));
}

SQInteger PictureLine(HSQUIRRELVM v) {
  KV_BIND_HANDLE(picture, zPicture, 2, kHandlePicture);
  KV_BIND_VECTOR(color, 7);
  if (!picture || picture->Width() - 2 <= 0 || picture->Height() - 2 < 0) return 0;
  // Points up to (width - 2, height - 2) inclusive.
  zPictureRect clip{0, 0, picture->Width() - 1, picture->Height() - 1};
  DrawPictureLine(picture, zBindFloat(v, 3), zBindFloat(v, 4), zBindFloat(v, 5), zBindFloat(v, 6), ColorOf(color),
                  &clip);
  return 0;
}

SQInteger PictureResize(HSQUIRRELVM v) {
  KV_BIND_HANDLE(picture, zPicture, 2, kHandlePicture);
  SQInteger w = zBindInteger(v, 3), h = zBindInteger(v, 4);
  if (!picture || w <= 0 || h <= 0 || w > kPictureMaxSide || h > kPictureMaxSide) return zBindReturnBool(v, false);
  // The same size range as PictureAlloc applies before resampling.
  return zBindReturnBool(v, ResamplePicture(picture, static_cast<uint32_t>(w), static_cast<uint32_t>(h)));
}

SQInteger PictureSetPixel(HSQUIRRELVM v) {
  KV_BIND_HANDLE(picture, zPicture, 2, kHandlePicture);
  KV_BIND_VECTOR(color, 5);
  // SetPixel passes coordinates through as given, while GetPixel divides them by the picture size.
  if (picture) SetPicturePixel(picture, zBindFloat(v, 3), zBindFloat(v, 4), ColorOf(color), nullptr);
  return 0;
}

SQInteger PictureGetPixel(HSQUIRRELVM v) {
  KV_BIND_HANDLE(picture, zPicture, 2, kHandlePicture);
  zPictureColor c;
  if (picture && picture->HasPixels())
    c = GetPicturePixel(picture, zBindFloat(v, 3) / picture->Width(), zBindFloat(v, 4) / picture->Height());
  if (!zBindPushVector(v, zVector{c.r, c.g, c.b, c.a})) sq_pushnull(v);
  return 1;
}

SQInteger PictureBlit(HSQUIRRELVM v) {
  KV_BIND_HANDLE(source, zPicture, 2, kHandlePicture);
  KV_BIND_HANDLE(destination, zPicture, 3, kHandlePicture);
  // Source and destination are passed to BlitPicture even when null, so BlitPicture decides the
  // answer. The integer in slot 4 is the blend mode, one of the Blend constants.
  return zBindReturnBool(v, BlitPicture(source, destination, nullptr, nullptr, static_cast<int32_t>(zBindInteger(v, 4))));
}

SQInteger PictureBlitRect(HSQUIRRELVM v) {
  KV_BIND_HANDLE(source, zPicture, 2, kHandlePicture);
  KV_BIND_HANDLE(destination, zPicture, 3, kHandlePicture);
  zPictureRect s, d;
  // Both rectangles are checked before any blit, and either one failing throws.
  if (!RectAt(v, 4, s) || !RectAt(v, 5, d)) return sq_throwerror(v, "invalid instance type");
  return zBindReturnBool(v, BlitPicture(source, destination, &s, &d, static_cast<int32_t>(zBindInteger(v, 6))));
}

const zBindFunction kFunctions[] = {
    {"PictureNew", ".", PictureNew},
    {"PictureAlloc", ".uii", PictureAlloc},
    {"PictureLoadContent", ".us", PictureLoadContent},
    {"PictureSaveTGA", ".us", PictureSaveTGA},
    {"PictureGetRect", ".u", PictureGetRect},
    {"PictureFill", ".ux", PictureFill},
    {"PictureFillRect", ".uxx", PictureFillRect},
    {"PictureApplyConvolution", ".uiia", PictureApplyConvolution},
    {"PictureLine", ".uffffx", PictureLine},
    {"PictureTextRender", ".uxsst", zBindPictureTextRender},
    {"PictureResize", ".uii", PictureResize},
    {"PictureSetPixel", ".uffx", PictureSetPixel},
    {"PictureGetPixel", ".uff", PictureGetPixel},
    {"PictureBlit", ".uui", PictureBlit},
    {"PictureBlitRect", ".uuxxi", PictureBlitRect},
};

// These numbers are the blend-mode argument of PictureBlit and PictureBlitRect.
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

// This deleter runs when an owned picture handle from PictureNew is collected.
void DeletePicture(void* object) { delete static_cast<zPicture*>(object); }

void OnRegister(HSQUIRRELVM) { zBindSetOwnedDeleter(kHandlePicture, DeletePicture); }

}  // namespace

const zBindFamily kBindPictureFamily = {"Picture", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    kConstants, sizeof(kConstants) / sizeof(kConstants[0]), nullptr, 0, OnRegister};
