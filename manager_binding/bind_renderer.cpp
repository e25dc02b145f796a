// Renderer and text writer family: the renderer's words, fog, viewport,
// clears, grabs, debug lines, statistics and the writer fonts.
//
// The first argument of every function but the writer font metrics is the
// renderer handle (code 5). A null renderer handle does nothing and answers
// a neutral value: false, -1 for the fog distances, the zero vector for the
// viewport, zero statistics, null for a writer font.
//
// A writer font is owned by its script handle (Raster Font, code 10) and
// deleted, with its page textures, when the script lets go of it.
#include "core/zpicture.h"
#include "core/zrasterfont.h"
#include "core/zrenderer.h"
#include "core/zresources.h"
#include "manager/zcamera.h"
#include "manager/zmitem.h"
#include "manager_binding/zbindpush.h"
#include "manager_binding/zbindregistry.h"

namespace {

// Script numbers become pixel positions: fractions truncated, kept in a range
// where every later sum stays an int32 (NaN counts as 0).
int32_t ToPixels(float value) {
  constexpr float kLimit = 1048576.0f;  // 2^20 pixels each way
  // NaN is the only float unequal to itself. Infinities fall to the clamps below. Truncation goes
  // toward zero: 3.7 gives 3, -3.7 gives -3, and 5e6 gives 1048576.
  if (!(value == value)) return 0;
  if (value > kLimit) value = kLimit;
  if (value < -kLimit) value = -kLimit;
  return static_cast<int32_t>(value);
}

// The script integer keeps its low 32 bits, enough for flag masks such as RenderVSync (2048).
uint32_t Bits(HSQUIRRELVM v, SQInteger idx) { return static_cast<uint32_t>(zBindInteger(v, idx)); }

// The vector's x, y, z, w become the colour's r, g, b, a.
zRenderColor ColorOf(const zVector& c) { return {c.x, c.y, c.z, c.w}; }

// --- view and viewport -------------------------------------------------------------------

SQInteger RendererSetViewItemAndApplyView(HSQUIRRELVM v) {
  KV_BIND_HANDLE(renderer, zRenderer, 2, kHandleRenderer);
  KV_BIND_HANDLE(item, zMItem, 3, kHandleItem);
  // Only camera items are accepted; any other item type does nothing. The static_cast below
  // depends on this check.
  if (!renderer || !item || item->Type() != kItemTypeCamera) return 0;
  renderer->SetViewCamera(static_cast<zMCamera*>(item)->Camera());
  renderer->ApplyView();
  return 0;
}

SQInteger RendererSetViewport(HSQUIRRELVM v) {
  KV_BIND_HANDLE(renderer, zRenderer, 2, kHandleRenderer);
  if (!renderer) return 0;
  float width = 0.0f, height = 0.0f;
  renderer->GetOutputSize(width, height);
  // Arguments are fractions of the output size: the first and third are scaled by width, the
  // second and fourth by height. With a 1280x720 output, (0.5, 0, 0.5, 1) gives 640, 0, 640, 720.
  renderer->SetViewport(ToPixels(zBindFloat(v, 3) * width), ToPixels(zBindFloat(v, 4) * height),
                        ToPixels(zBindFloat(v, 5) * width), ToPixels(zBindFloat(v, 6) * height));
  return 0;
}

SQInteger RendererGetViewport(HSQUIRRELVM v) {
  KV_BIND_HANDLE(renderer, zRenderer, 2, kHandleRenderer);
  // x and y stay 0, and only z and w receive the output width and height. A null renderer leaves
  // the zero vector.
  zVector answer{0.0f, 0.0f, 0.0f, 0.0f};
  if (renderer) renderer->GetOutputSize(answer.z, answer.w);
  // When the vector cannot be pushed, the answer is null instead.
  return zBindPushVector(v, answer) ? 1 : zBindReturnNull(v);
}

// A null texture hands the output back to the window. A texture deleted
// later stops being the output by itself.
SQInteger RendererSetOutputTexture(HSQUIRRELVM v) {
  KV_BIND_HANDLE(renderer, zRenderer, 2, kHandleRenderer);
  KV_BIND_HANDLE(texture, zTexture, 3, kHandleTexture);
  if (renderer) renderer->SetOutputTexture(texture);
  return 0;
}

SQInteger RendererClearFrame(HSQUIRRELVM v) {
  KV_BIND_HANDLE(renderer, zRenderer, 2, kHandleRenderer);
  // Arguments 3 to 5 give the colour. Alpha is fixed at 1 and the last argument at false.
  if (renderer) renderer->ClearFrame(zBindFloat(v, 3), zBindFloat(v, 4), zBindFloat(v, 5), 1.0f, false);
  return 0;
}

// --- fog ------------------------------------------------------------------------------------

SQInteger RendererGetFogNear(HSQUIRRELVM v) {
  KV_BIND_HANDLE(renderer, zRenderer, 2, kHandleRenderer);
  // -1 marks a null renderer.
  return zBindReturnFloat(v, renderer ? renderer->FogNear() : -1.0f);
}

SQInteger RendererGetFogFar(HSQUIRRELVM v) {
  KV_BIND_HANDLE(renderer, zRenderer, 2, kHandleRenderer);
  return zBindReturnFloat(v, renderer ? renderer->FogFar() : -1.0f);
}

SQInteger RendererSetFog(HSQUIRRELVM v) {
  KV_BIND_HANDLE(renderer, zRenderer, 2, kHandleRenderer);
  // The colour is read before the null check, so argument 4 is read even for a null renderer.
  // Arguments 5 and 6 are the two fog distances.
  KV_BIND_VECTOR(color, 4);
  if (renderer) renderer->SetFog(zBindBool(v, 3), ColorOf(color), zBindFloat(v, 5), zBindFloat(v, 6));
  return 0;
}

// --- control and system words -----------------------------------------------------------------

SQInteger RendererSetControlFlag(HSQUIRRELVM v) {
  KV_BIND_HANDLE(renderer, zRenderer, 2, kHandleRenderer);
  // Argument 3 is the flag mask, and argument 4 decides whether that flag is set or cleared.
  if (renderer) renderer->SetControlFlag(Bits(v, 3), zBindBool(v, 4));
  return 0;
}

SQInteger RendererGetControlFlag(HSQUIRRELVM v) {
  KV_BIND_HANDLE(renderer, zRenderer, 2, kHandleRenderer);
  // A null renderer answers false whatever the mask.
  return zBindReturnBool(v, renderer && renderer->GetControlFlag(Bits(v, 3)));
}

SQInteger RendererSetSystemWord(HSQUIRRELVM v) {
  KV_BIND_HANDLE(renderer, zRenderer, 2, kHandleRenderer);
  if (renderer) renderer->SetSystemFlag(Bits(v, 3), zBindBool(v, 4));
  return 0;
}

SQInteger RendererGetSystemWord(HSQUIRRELVM v) {
  KV_BIND_HANDLE(renderer, zRenderer, 2, kHandleRenderer);
  return zBindReturnBool(v, renderer && renderer->GetSystemFlag(Bits(v, 3)));
}

// --- queue --------------------------------------------------------------------------------------

SQInteger RendererRenderQueue(HSQUIRRELVM v) {
  KV_BIND_HANDLE(renderer, zRenderer, 2, kHandleRenderer);
  if (renderer) renderer->RenderQueue();
  return 0;
}

SQInteger RendererRenderQueueReset(HSQUIRRELVM v) {
  KV_BIND_HANDLE(renderer, zRenderer, 2, kHandleRenderer);
  // Empties the item stack without rendering it.
  if (renderer) renderer->EmptyItemStack();
  return 0;
}

// --- debug lines ----------------------------------------------------------------------------

SQInteger RendererDrawCross(HSQUIRRELVM v) {
  KV_BIND_HANDLE(renderer, zRenderer, 2, kHandleRenderer);
  KV_BIND_VECTOR(position, 3);
  // This form passes no colour to DrawCross.
  if (renderer) renderer->DrawCross(position);
  return 0;
}

SQInteger RendererDrawCrossColored(HSQUIRRELVM v) {
  KV_BIND_HANDLE(renderer, zRenderer, 2, kHandleRenderer);
  KV_BIND_VECTOR(position, 3);
  KV_BIND_VECTOR(color, 4);
  // The colour is converted before the null check. The renderer receives a pointer to this local,
  // valid only during the call.
  zRenderColor c = ColorOf(color);
  if (renderer) renderer->DrawCross(position, &c);
  return 0;
}

SQInteger RendererDrawLine(HSQUIRRELVM v) {
  KV_BIND_HANDLE(renderer, zRenderer, 2, kHandleRenderer);
  KV_BIND_VECTOR(from, 3);
  KV_BIND_VECTOR(to, 4);
  // A null colour pointer makes this the uncoloured line.
  if (renderer) renderer->Line3D(from, to, nullptr);
  return 0;
}

SQInteger RendererDrawLineColored(HSQUIRRELVM v) {
  KV_BIND_HANDLE(renderer, zRenderer, 2, kHandleRenderer);
  KV_BIND_VECTOR(from, 3);
  KV_BIND_VECTOR(to, 4);
  KV_BIND_VECTOR(color, 5);
  zRenderColor c = ColorOf(color);
  if (renderer) renderer->Line3D(from, to, &c);
  return 0;
}

// --- statistics and grabs ----------------------------------------------------------------------

void SetIntegerSlot(HSQUIRRELVM v, const char* key, SQInteger value) {
  // Pushes key and value; the table must sit just below them, at -3, for sq_newslot to add the
  // slot to it.
  sq_pushstring(v, key, -1);
  sq_pushinteger(v, value);
  sq_newslot(v, -3, SQFalse);
}

SQInteger RendererGetStatistics(HSQUIRRELVM v) {
  KV_BIND_HANDLE(renderer, zRenderer, 2, kHandleRenderer);
  zRendererStatistics s;
  // A null renderer leaves the default-constructed statistics, which the table still reports.
  if (renderer) s = renderer->Statistics();
  sq_newtable(v);
  SetIntegerSlot(v, "object_sent", s.objects_sent);
  SetIntegerSlot(v, "object_drawn", s.objects_drawn);
  SetIntegerSlot(v, "triangle_drawn", s.triangles_drawn);
  return 1;
}

SQInteger RendererResetStatistics(HSQUIRRELVM v) {
  KV_BIND_HANDLE(renderer, zRenderer, 2, kHandleRenderer);
  if (renderer) renderer->ResetStatistics();
  return 0;
}

// Answers true when the frame was copied into the picture.
SQInteger RendererGrabDisplayToPicture(HSQUIRRELVM v) {
  KV_BIND_HANDLE(renderer, zRenderer, 2, kHandleRenderer);
  KV_BIND_HANDLE(picture, zPicture, 3, kHandlePicture);
  // False for a null renderer or picture, or when the grab fails.
  return zBindReturnBool(v, renderer && picture && renderer->GrabDisplayToPicture(picture));
}

// --- writer fonts ------------------------------------------------------------------------------

// The font as an owned handle, or null when it cannot be loaded (logged).
SQInteger RendererLoadWriterFont(HSQUIRRELVM v) {
  KV_BIND_HANDLE(renderer, zRenderer, 2, kHandleRenderer);
  const char* description = zBindString(v, 3);
  const char* pictures = zBindString(v, 4);
  if (!renderer || !description || !pictures) return zBindReturnNull(v);
  // Create answers null on failure. A loaded font is pushed as owned, and DeleteWriterFont frees
  // it later.
  zRasterFont* font = zRasterFont::Create(renderer->Engine(), description, pictures);
  if (!font) return zBindReturnNull(v);
  zBindPushOwnedHandle(v, kHandleRasterFont, font);
  return 1;
}

// A colour that is not a Vector writes in white.
SQInteger RendererWrite(HSQUIRRELVM v) {
  KV_BIND_HANDLE(renderer, zRenderer, 2, kHandleRenderer);
  KV_BIND_HANDLE(font, zRasterFont, 3, kHandleRasterFont);
  const char* text = zBindString(v, 4);
  zVector colour{1.0f, 1.0f, 1.0f, 1.0f};
  // Fills colour only when argument 10 is a vector; otherwise the white above stays.
  zBindGetVector(v, 10, colour);
  if (renderer && font && text)
    renderer->Write(font, text, zBindFloat(v, 5), zBindFloat(v, 6), zBindFloat(v, 7), zBindBool(v, 8),
                    zBindInt32Clamped(v, 9), ColorOf(colour));
  return 0;
}

SQInteger WriterFontGetLineHeight(HSQUIRRELVM v) {
  KV_BIND_HANDLE(font, zRasterFont, 2, kHandleRasterFont);
  // Font metrics take the font as their only handle. A null font answers 0.
  return zBindReturnFloat(v, font ? font->LineHeight() : 0.0f);
}

SQInteger WriterFontGetBaseline(HSQUIRRELVM v) {
  KV_BIND_HANDLE(font, zRasterFont, 2, kHandleRasterFont);
  return zBindReturnFloat(v, font ? font->Baseline() : 0.0f);
}

// Called by the registry when an owned writer font handle is released.
void DeleteWriterFont(void* object) { delete static_cast<zRasterFont*>(object); }

void OnRegister(HSQUIRRELVM) { zBindSetOwnedDeleter(kHandleRasterFont, DeleteWriterFont); }

// Paired Control Flag and Control Word names are aliases for the same two natives.
const zBindFunction kFunctions[] = {
    {"RendererSetViewItemAndApplyView", ".uu", RendererSetViewItemAndApplyView},
    {"RendererSetViewport", ".uffff", RendererSetViewport},
    {"RendererGetViewport", ".u", RendererGetViewport},
    {"RendererClearFrame", ".ufff", RendererClearFrame},
    {"RendererSetOutputTexture", ".uu", RendererSetOutputTexture},
    {"RendererGetFogNear", ".u", RendererGetFogNear},
    {"RendererGetFogFar", ".u", RendererGetFogFar},
    {"RendererSetFog", ".ubxff", RendererSetFog},
    {"RendererSetControlFlag", ".uib", RendererSetControlFlag},
    {"RendererSetControlWord", ".uib", RendererSetControlFlag},
    {"RendererGetControlFlag", ".ui", RendererGetControlFlag},
    {"RendererGetControlWord", ".ui", RendererGetControlFlag},
    {"RendererSetSystemWord", ".uib", RendererSetSystemWord},
    {"RendererGetSystemWord", ".ui", RendererGetSystemWord},
    {"RendererRenderQueue", ".u", RendererRenderQueue},
    {"RendererRenderQueueReset", ".u", RendererRenderQueueReset},
    {"RendererDrawCross", ".ux", RendererDrawCross},
    {"RendererDrawLine", ".uxx", RendererDrawLine},
    {"RendererDrawCrossColored", ".uxx", RendererDrawCrossColored},
    {"RendererDrawLineColored", ".uxxx", RendererDrawLineColored},
    {"RendererLoadWriterFont", ".uss", RendererLoadWriterFont},
    {"RendererWrite", ".uusfffbix", RendererWrite},
    {"WriterFontGetLineHeight", ".u", WriterFontGetLineHeight},
    {"WriterFontGetBaseline", ".u", WriterFontGetBaseline},
    {"RendererGetStatistics", ".u", RendererGetStatistics},
    {"RendererResetStatistics", ".u", RendererResetStatistics},
    {"RendererGrabDisplayToPicture", ".uu", RendererGrabDisplayToPicture},
};

// Each Render constant is a distinct power of two, so they can be combined with bitwise or.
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

// This family has constants but no null-handle table, hence nullptr and 0.
const zBindFamily kBindRendererFamily = {"Renderer", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    kConstants, sizeof(kConstants) / sizeof(kConstants[0]), nullptr, 0, OnRegister};
