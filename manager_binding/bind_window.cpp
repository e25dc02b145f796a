// Window system family: 2D scenes (the scene's own, SceneGetUI, or a
// project layer's), their windows and widgets. Window and widget handles
// carry their object's life record: once deleted they read as null, and a
// null handle does nothing and answers a neutral value. A handle of another
// kind suspends the machine. Rows whose native is null belong to parts of
// the window system that are not in this build yet (recording marks): they
// are not registered.
#include <cstring>

#include "core/zresources.h"
#include "framework/data_structure/zlog.h"
#include "manager/zscene.h"
#include "manager/zuicommands.h"
#include "manager_binding/zbindregistry.h"
#include "manager_binding/zbindtext.h"
#include "ui/zfont.h"
#include "ui/zscene2d.h"
#include "ui/zwidget.h"
#include "ui/zwindow.h"

namespace {

// Every native here receives the script environment at stack index 1, so its first real argument
// sits at index 2. That is why KV_UI always reads the 2D scene from slot 2 and the tables'
// typemasks start with '.'.
#define KV_UI(var) KV_BIND_HANDLE(var, zScene2D, 2, kHandleWindowSystem)
// Window handles resolve to zSprite2D, the base shared by plain sprites and zWindow. The index is
// a parameter because some calls read a second window, for example UIDeleteWindow reads its window
// from slot 3.
#define KV_WINDOW(var, idx) KV_BIND_HANDLE(var, zSprite2D, idx, kHandleWindow)

// Each Push helper returns 1, so a native can end with `return PushX(...)` and tell Squirrel that
// exactly one value was left on the stack.
SQInteger PushBool(HSQUIRRELVM v, bool b) {
  sq_pushbool(v, b ? SQTrue : SQFalse);
  return 1;
}
SQInteger PushInt(HSQUIRRELVM v, SQInteger i) {
  sq_pushinteger(v, i);
  return 1;
}
SQInteger PushFloat(HSQUIRRELVM v, float f) {
  sq_pushfloat(v, f);
  return 1;
}
// Packs the two floats into a zVector with z and w set to 0. If the vector push fails, null is
// pushed instead, so the stack still holds the one value that the returned 1 promises.
SQInteger PushPair(HSQUIRRELVM v, float x, float y) {
  if (!zBindPushVector(v, zVector{x, y, 0.0f, 0.0f})) sq_pushnull(v);
  return 1;
}
// A live window is pushed together with its life record, so the script handle turns null once the
// window is deleted. A null pointer still yields a handle of window kind rather than a plain null.
SQInteger PushWindow(HSQUIRRELVM v, zSprite2D* w) {
  if (w) zPushScriptHandleWithLife(v, kHandleWindow, w, w->Life());
  else zBindPushHandle(v, kHandleWindow, nullptr);
  return 1;
}
// Same pattern as PushWindow, for the 2D scene handle kind.
SQInteger PushScene2D(HSQUIRRELVM v, zScene2D* s) {
  if (s) zPushScriptHandleWithLife(v, kHandleWindowSystem, s, s->Life());
  else zBindPushHandle(v, kHandleWindowSystem, nullptr);
  return 1;
}

// Maps a widget kind to the script handle kind it is exposed as. All three sizer kinds share
// kHandleBaseSizer, and any kind not listed falls back to the generic kHandleWidget. For example,
// kWidgetVerticalSizer yields kHandleBaseSizer.
int32_t KindHandle(int32_t kind) {
  switch (kind) {
    case kWidgetSizer:
    case kWidgetVerticalSizer:
    case kWidgetHorizontalSizer: return kHandleBaseSizer;
    case kWidgetContainer: return kHandleContainerWidget;
    case kWidgetSpacer: return kHandleSpacerWidget;
    case kWidgetText: return kHandleTextWidget;
    case kWidgetCanvas: return kHandleCanvasWidget;
    case kWidgetBitmap: return kHandleBitmapWidget;
    case kWidgetCheck: return kHandleCheckWidget;
    default: return kHandleWidget;
  }
}
// The caller chooses the handle kind, so the same widget can be pushed as generic or narrowed (see
// WidgetToKind and CastToWidget).
SQInteger PushWidget(HSQUIRRELVM v, zWidget* w, int32_t type) {
  if (w) zPushScriptHandleWithLife(v, type, w, w->Life());
  else zBindPushHandle(v, type, nullptr);
  return 1;
}

// Any widget handle (the base code or a kind code); false: not a widget
// handle (the caller suspends). kind: required kind, 0 any; -1 any sizer;
// -2 sizer or container.
bool ReadWidget(HSQUIRRELVM v, SQInteger idx, int32_t kind, zWidget*& out) {
  out = nullptr;
  zScriptHandle* h = zGetScriptHandle(v, idx);
  // The range test accepts every widget handle code from kHandleWidget through kHandleCheckWidget,
  // so it assumes those codes are contiguous. A handle outside that range is not a widget handle
  // at all.
  if (!h || h->type < kHandleWidget || h->type > kHandleCheckWidget) return false;
  zWidget* w = static_cast<zWidget*>(h->Get());
  // A deleted widget reads as null here. It is accepted with out left null, so callers quietly do
  // nothing instead of suspending.
  if (!w) return true;
  // The kind filters apply only to live widgets. A mismatch returns false and the caller suspends,
  // for example passing a text widget where kWidgetCanvas is required.
  if (kind == -1 && !w->IsSizer()) return false;
  if (kind == -2 && !w->IsParentKind()) return false;
  if (kind > 0 && w->Kind() != kind) return false;
  out = w;
  return true;
}
// Declares the variable and returns from the enclosing native through zBindSuspend when ReadWidget
// rejects the handle. Code after the macro therefore sees either null or a widget of the requested
// kind.
#define KV_WIDGET(var, idx, kind)                              \
  zWidget* var = nullptr;                                      \
  if (!ReadWidget(v, idx, kind, var)) return zBindSuspend(v);

// Narrows a sprite to a zWindow only when IsWindow says so. Window-only operations use this to
// ignore plain sprites and dead handles alike, because both give null.
zWindow* AsWindow(zSprite2D* s) { return s && s->IsWindow() ? static_cast<zWindow*>(s) : nullptr; }

// --- the 2D scene ---------------------------------------------------------------------------

SQInteger SceneGetUI(HSQUIRRELVM v) {
  // The scene handle's kind is kHandleScene. A dead scene gives a null window-system handle rather
  // than suspending.
  KV_BIND_HANDLE(scene, zScene, 2, kHandleScene);
  return PushScene2D(v, scene ? scene->UI() : nullptr);
}
SQInteger UIGetScriptInstance(HSQUIRRELVM v) {
  KV_UI(ui);
  // The instance is pushed only when it is not null. Otherwise null is pushed, so one value is
  // returned either way.
  if (ui && !ui->Script().Instance().IsNull()) ui->Script().Instance().Push();
  else sq_pushnull(v);
  return 1;
}
SQInteger UISetInternalResolution(HSQUIRRELVM v) {
  KV_UI(ui);
  // Width is read from slot 3 and height from slot 4, with both truncated from SQInteger to
  // int32_t.
  if (ui) ui->SetInternalResolution(static_cast<int32_t>(zBindInteger(v, 3)), static_cast<int32_t>(zBindInteger(v, 4)));
  return 0;
}
SQInteger UIGetInternalResolution(HSQUIRRELVM v) {
  KV_UI(ui);
  // A dead scene answers (0, 0) so that scripts always receive a pair.
  return ui ? PushPair(v, ui->InternalWidth(), ui->InternalHeight()) : PushPair(v, 0.0f, 0.0f);
}
SQInteger UILoadBitmap(HSQUIRRELVM v) {
  KV_UI(ui);
  const char* name = zBindString(v, 3);
  // Returns false when the scene is dead, when the name is missing, or when LoadBitmap fails. The
  // && chain stops LoadBitmap from running in the first two cases.
  return PushBool(v, ui && name && ui->LoadBitmap(name));
}
SQInteger UIUnloadBitmap(HSQUIRRELVM v) {
  KV_UI(ui);
  const char* name = zBindString(v, 3);
  // Nothing is unloaded when the scene is dead or no name is given.
  if (ui && name) ui->UnloadBitmap(name);
  return 0;
}
// This call takes no scene: the file name is argument 2. A missing name or a failed load yields a
// null font handle.
SQInteger UILoadFont(HSQUIRRELVM v) {
  const char* file = zBindString(v, 2);
  zFont* font = file ? zFonts::Load(file) : nullptr;
  zBindPushHandle(v, kHandleTruetypeFont, font);
  return 1;
}
SQInteger UIGetFont(HSQUIRRELVM v) {
  const char* name = zBindString(v, 2);
  // A missing name is replaced by an empty string before the lookup, so zFonts::Get never receives
  // null.
  zBindPushHandle(v, kHandleTruetypeFont, zFonts::Get(name ? name : ""));
  return 1;
}
SQInteger UISetCursor(HSQUIRRELVM v) {
  KV_UI(ui);
  const char* name = zBindString(v, 3);
  // A missing cursor name is likewise passed as an empty string.
  if (ui) ui->SetCursor(name ? name : "");
  return 0;
}
SQInteger UISetCursorAutoHideDelay(HSQUIRRELVM v) {
  KV_UI(ui);
  // The delay is read as a float from slot 3. The later WindowSystem row registers it with a
  // float-only mask.
  if (ui) ui->SetCursorAutoHideDelay(zBindFloat(v, 3));
  return 0;
}
SQInteger UIGetCursorWindow(HSQUIRRELVM v) {
  KV_UI(ui);
  return PushWindow(v, ui ? ui->CursorWindow() : nullptr);
}
SQInteger UIRender(HSQUIRRELVM v) {
  KV_UI(ui);
  // Frame(true) runs only for a live scene; a dead one is skipped without error.
  if (ui) ui->Frame(true);
  return 0;
}
SQInteger UISetGlobalFadeEffect(HSQUIRRELVM v) {
  KV_UI(ui);
  if (ui) ui->SetGlobalFade(zBindFloat(v, 3));
  return 0;
}
SQInteger UISetGlobalFadeColor(HSQUIRRELVM v) {
  KV_UI(ui);
  // The three channel values come from slots 3 to 5 and are truncated to int32_t. There is no
  // clamping here, unlike TextSetColor.
  if (ui)
    ui->SetGlobalFadeColor(static_cast<int32_t>(zBindInteger(v, 3)), static_cast<int32_t>(zBindInteger(v, 4)),
                           static_cast<int32_t>(zBindInteger(v, 5)));
  return 0;
}
SQInteger UISetExcludeFromRecord(HSQUIRRELVM v) {
  KV_UI(ui);
  // Sets the flag on each non-null window the scene holds at the time of the call. Windows added
  // later are not touched by this loop.
  if (ui)
    for (zSprite2D* w : ui->Windows())
      if (w) w->exclude_from_record = zBindBool(v, 3);
  return 0;
}
SQInteger WindowSetExcludeFromRecord(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  // Sets the flag on one window or sprite only, leaving the scene-wide setting alone.
  if (w) w->exclude_from_record = zBindBool(v, 3);
  return 0;
}
SQInteger WindowGetExcludeFromRecord(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  // A dead window reads as false.
  return PushBool(v, w && w->exclude_from_record);
}
SQInteger UIGetWindowBelowCursor(HSQUIRRELVM v) {
  KV_UI(ui);
  return PushWindow(v, ui ? ui->WindowBelowCursor() : nullptr);
}
SQInteger UIDeleteWindow(HSQUIRRELVM v) {
  KV_UI(ui);
  KV_WINDOW(w, 3);
  // The window must belong to this same scene, so a window from another scene is ignored rather
  // than deleted from the wrong one.
  if (ui && w && w->Scene() == ui) ui->DeleteWindow(w);
  return 0;
}
SQInteger UILockToWindow(HSQUIRRELVM v) {
  KV_UI(ui);
  KV_WINDOW(w, 3);
  // Both handles must be live for the lock to take effect.
  if (ui && w) ui->LockToWindow(w);
  return 0;
}
SQInteger UIUnlock(HSQUIRRELVM v) {
  KV_UI(ui);
  if (ui) ui->Unlock();
  return 0;
}
SQInteger UIAddSprite(HSQUIRRELVM v) {
  KV_UI(ui);
  // The texture is read before the sprite is created. A wrong handle kind therefore suspends
  // before anything is added to the scene. A dead texture handle reads as null and is passed on as
  // such.
  KV_BIND_HANDLE(texture, zTexture, 4, kHandleTexture);
  // The argument layout follows ".ununnnn": id at 3, texture at 4, then four floats from 5 to 8
  // going to AddSprite.
  zSprite2D* s = ui ? ui->AddSprite(static_cast<int32_t>(zBindInteger(v, 3)), zBindFloat(v, 5), zBindFloat(v, 6),
                                    zBindFloat(v, 7), zBindFloat(v, 8))
                    : nullptr;
  if (s) s->SetTexture(texture);
  return PushWindow(v, s);
}
SQInteger SpriteSetTexture(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  KV_BIND_HANDLE(texture, zTexture, 3, kHandleTexture);
  // Only plain sprites take a texture this way. A zWindow handle is ignored here.
  if (w && !w->IsWindow()) w->SetTexture(texture);
  return 0;
}
SQInteger UIAddWindow(HSQUIRRELVM v) {
  KV_UI(ui);
  // The id is read from slot 3 and the four floats from slots 4 to 7.
  return PushWindow(v, ui ? ui->AddWindow(static_cast<int32_t>(zBindInteger(v, 3)), zBindFloat(v, 4), zBindFloat(v, 5),
                                          zBindFloat(v, 6), zBindFloat(v, 7))
                          : nullptr);
}
SQInteger UIAddBitmapWindow(HSQUIRRELVM v) {
  KV_UI(ui);
  // The bitmap name is at slot 4, so the rectangle shifts to slots 5 to 8, compared with
  // UIAddWindow.
  const char* name = zBindString(v, 4);
  zWindow* w = ui ? ui->AddWindow(static_cast<int32_t>(zBindInteger(v, 3)), zBindFloat(v, 5), zBindFloat(v, 6),
                                  zBindFloat(v, 7), zBindFloat(v, 8))
                  : nullptr;
  // The picture is loaded into the same scene that created the window. ui is non-null whenever w
  // is. Without a name the window is created with no background picture.
  if (w && name) w->SetBackgroundPicture(name, ui->LoadBitmap(name));
  return PushWindow(v, w);
}
SQInteger UIAddCanvasWidget(HSQUIRRELVM v) {
  KV_UI(ui);
  // The id and two further integers from slots 3 to 5 are handed to AddCanvasWidget. The result is
  // always pushed as a canvas handle, or as a null one.
  return PushWidget(v,
                    ui ? ui->AddCanvasWidget(static_cast<int32_t>(zBindInteger(v, 3)),
                                             static_cast<int32_t>(zBindInteger(v, 4)),
                                             static_cast<int32_t>(zBindInteger(v, 5)))
                       : nullptr,
                    kHandleCanvasWidget);
}
// One instance exists per plain widget kind in the table: horizontal sizer, vertical sizer,
// container and spacer. KindHandle picks the handle kind, so both sizers come back as
// kHandleBaseSizer handles.
template <int32_t kKind>
SQInteger UIAddPlainWidget(HSQUIRRELVM v) {
  KV_UI(ui);
  return PushWidget(v, ui ? ui->AddWidget(kKind, static_cast<int32_t>(zBindInteger(v, 3))) : nullptr, KindHandle(kKind));
}
SQInteger UIAddBitmapWidget(HSQUIRRELVM v) {
  KV_UI(ui);
  const char* name = zBindString(v, 4);
  // A missing bitmap name becomes an empty string, so AddBitmapWidget never receives null.
  return PushWidget(v, ui ? ui->AddBitmapWidget(static_cast<int32_t>(zBindInteger(v, 3)), name ? name : "") : nullptr,
                    kHandleBitmapWidget);
}
SQInteger UIAddStaticTextWidget(HSQUIRRELVM v) {
  KV_UI(ui);
  const char* text = zBindString(v, 4);
  const char* font = zBindString(v, 5);
  // The text and the font name are each replaced by an empty string when missing.
  return PushWidget(v,
                    ui ? ui->AddTextWidget(static_cast<int32_t>(zBindInteger(v, 3)), text ? text : "", font ? font : "")
                       : nullptr,
                    kHandleTextWidget);
}

// --- windows --------------------------------------------------------------------------------

SQInteger WindowGetRect(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  zBindRect r;
  // The rectangle is left, top, right, bottom, built from the window's own x, y, width and height.
  // Each edge is truncated to an integer after adding, so x=10.7 with width=20.5 gives left 10 and
  // right 31.
  if (w) r = {static_cast<int32_t>(w->x), static_cast<int32_t>(w->y), static_cast<int32_t>(w->x + w->width),
              static_cast<int32_t>(w->y + w->height)};
  // A failed push leaves null, so the native still returns exactly one value.
  if (!zBindPushRect(v, r)) sq_pushnull(v);
  return 1;
}
SQInteger WindowGetScreenRect(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  zBindRect r;
  if (w) {
    float l, t, rr, b;
    // Only the corners (0,0) and (width,height) are mapped through ToScene. The result spans these
    // two mapped points, each truncated to an integer.
    w->ToScene(0.0f, 0.0f, l, t);
    w->ToScene(w->width, w->height, rr, b);
    r = {static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(rr), static_cast<int32_t>(b)};
  }
  if (!zBindPushRect(v, r)) sq_pushnull(v);
  return 1;
}
SQInteger WindowCompare(HSQUIRRELVM v) {
  KV_WINDOW(a, 2);
  KV_WINDOW(b, 3);
  // Compares the underlying pointers after the life records are applied. Two handles to deleted
  // windows both read null and compare equal.
  return PushBool(v, a == b);
}
SQInteger WindowShow(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  if (w) w->Show(zBindBool(v, 3));
  return 0;
}
SQInteger WindowIsShown(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  return PushBool(v, w && w->IsShown());
}
SQInteger WindowSetTitle(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  const char* title = zBindString(v, 3);
  // Only real windows carry a title. Sprites and dead handles are ignored.
  if (zWindow* win = AsWindow(w)) win->SetTitle(title ? title : "");
  return 0;
}
SQInteger WindowGetTitle(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  zWindow* win = AsWindow(w);
  // Sprites and dead handles answer an empty string rather than null.
  sq_pushstring(v, win ? win->Title().CStr() : "", -1);
  return 1;
}
SQInteger WindowSetBaseWidget(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  // Kind 0 accepts any widget. A dead widget handle passes null to SetBaseWidget.
  KV_WIDGET(widget, 3, 0);
  if (zWindow* win = AsWindow(w)) win->SetBaseWidget(widget);
  return 0;
}
SQInteger WindowGetChild(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  zWindow* win = AsWindow(w);
  // The id is searched from the window's base widget down. A missing base widget or a failed
  // search yields null. The result is always a generic widget handle, so use WidgetToText and the
  // like to narrow it.
  zWidget* found = win && win->BaseWidget() ? win->BaseWidget()->FindById(static_cast<int32_t>(zBindInteger(v, 3))) : nullptr;
  return PushWidget(v, found, kHandleWidget);
}
SQInteger WindowSetParent(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  KV_WINDOW(parent, 3);
  // A null parent is passed through as given. A parent from a different scene is ignored, so
  // parenting never crosses scenes.
  if (w && (!parent || parent->Scene() == w->Scene())) w->SetParent(parent);
  return 0;
}
SQInteger WindowCompose(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  if (zWindow* win = AsWindow(w)) win->Compose();
  return 0;
}
SQInteger WindowGetPosition(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  return w ? PushPair(v, w->x, w->y) : PushPair(v, 0.0f, 0.0f);
}
SQInteger WindowSetPosition(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  // The comma operator sets both coordinates under the single if.
  if (w) w->x = zBindFloat(v, 3), w->y = zBindFloat(v, 4);
  return 0;
}
SQInteger WindowSetRotation(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  // The angle is stored directly on the sprite with no range wrapping.
  if (w) w->angle = zBindFloat(v, 3);
  return 0;
}
SQInteger WindowGetSize(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  return w ? PushPair(v, w->width, w->height) : PushPair(v, 0.0f, 0.0f);
}
SQInteger WindowSetSize(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  if (w) {
    const float nw = zBindFloat(v, 3), nh = zBindFloat(v, 4);
    // Each dimension is clamped to at least 1: a request of 0.3 by -5 becomes 1 by 1. Only real
    // windows are then invalidated, while sprites just take the new size.
    w->width = nw > 1.0f ? nw : 1.0f;
    w->height = nh > 1.0f ? nh : 1.0f;
    if (zWindow* win = AsWindow(w)) win->Invalidate();
  }
  return 0;
}
SQInteger WindowGetPivot(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  return w ? PushPair(v, w->pivot_x, w->pivot_y) : PushPair(v, 0.0f, 0.0f);
}
SQInteger WindowSetPivot(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  // The pivot is stored as given; no range check is made.
  if (w) w->pivot_x = zBindFloat(v, 3), w->pivot_y = zBindFloat(v, 4);
  return 0;
}
SQInteger WindowSetScale(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  if (w) w->scale_x = zBindFloat(v, 3), w->scale_y = zBindFloat(v, 4);
  return 0;
}
SQInteger WindowGetOpacity(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  // A dead window answers 0 opacity.
  return PushFloat(v, w ? w->Opacity() : 0.0f);
}
SQInteger WindowSetOpacity(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  if (w) w->SetOpacity(zBindFloat(v, 3));
  return 0;
}
SQInteger WindowSetFlip(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  // Both flip flags are set together from slots 3 and 4.
  if (w) w->flip_u = zBindBool(v, 3), w->flip_v = zBindBool(v, 4);
  return 0;
}
SQInteger WindowGetStyle(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  // The modal-lock bit is masked out, so scripts never see it in the returned style.
  return PushInt(v, w ? static_cast<SQInteger>(w->Style() & ~kStyleModalLock) : 0);
}
// Scripts never set the modal-lock mark themselves.
void ChangeStyle(zSprite2D* w, uint32_t style) {
  const uint32_t lock = w->Style() & kStyleModalLock;
  const uint32_t before = w->Style();
  w->SetStyle((style & ~kStyleModalLock) | lock);
  // The comparison is against the style before SetStyle, so a request that leaves the bits
  // unchanged skips Invalidate.
  if (zWindow* win = AsWindow(w); win && win->Style() != before) win->Invalidate();
}
SQInteger WindowSetStyle(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  if (w) ChangeStyle(w, static_cast<uint32_t>(zBindInteger(v, 3)));
  return 0;
}
SQInteger WindowAddStyle(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  // ORs the new bits onto the current style, then passes through ChangeStyle so the lock rule
  // still holds.
  if (w) ChangeStyle(w, w->Style() | static_cast<uint32_t>(zBindInteger(v, 3)));
  return 0;
}
SQInteger WindowRemoveStyle(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  // Clears the given bits. If a script includes the lock bit, ChangeStyle restores it.
  if (w) ChangeStyle(w, w->Style() & ~static_cast<uint32_t>(zBindInteger(v, 3)));
  return 0;
}
SQInteger WindowGetBackgroundPicture(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  zWindow* win = AsWindow(w);
  // Sprites and dead handles answer an empty string.
  sq_pushstring(v, win ? win->BackgroundPictureName().CStr() : "", -1);
  return 1;
}
SQInteger WindowSetBackgroundPicture(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  const char* name = zBindString(v, 3);
  // The bitmap is loaded through the window's own scene. A missing name gives an empty name and a
  // null picture, which clears the background.
  if (zWindow* win = AsWindow(w)) win->SetBackgroundPicture(name ? name : "", name ? w->Scene()->LoadBitmap(name) : nullptr);
  return 0;
}
SQInteger WindowSetBackgroundColor(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  // The integer is unpacked low byte first into the four color fields. For example, 0x11223344
  // gives {0x44, 0x33, 0x22, 0x11}.
  const uint32_t c = static_cast<uint32_t>(zBindInteger(v, 3));
  if (zWindow* win = AsWindow(w))
    win->SetBackgroundColor({static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                             static_cast<uint8_t>(c >> 24)});
  return 0;
}
SQInteger WindowCentre(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  // Ordering and centring go through the window's owning scene, so no scene handle is needed.
  if (w) w->Scene()->Centre(w);
  return 0;
}
SQInteger WindowMoveToBack(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  if (w) w->Scene()->MoveToBack(w);
  return 0;
}
SQInteger WindowMoveToFront(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  if (w) w->Scene()->MoveToFront(w);
  return 0;
}
SQInteger WindowMoveToBackOf(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  KV_WINDOW(other, 3);
  // Both windows must be live. A dead second handle makes the call do nothing.
  if (w && other) w->Scene()->MoveToBackOf(w, other);
  return 0;
}
SQInteger WindowMoveToFrontOf(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  KV_WINDOW(other, 3);
  if (w && other) w->Scene()->MoveToFrontOf(w, other);
  return 0;
}
SQInteger WindowForceLayout(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  // Layout and invalidation apply only to real windows; sprites ignore both.
  if (zWindow* win = AsWindow(w)) win->ForceLayout();
  return 0;
}
SQInteger WindowInvalidate(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  if (zWindow* win = AsWindow(w)) win->Invalidate();
  return 0;
}
SQInteger WindowGetCacheTexture(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  // Works for sprites and windows alike. A dead handle gives a null texture handle.
  zBindPushHandle(v, kHandleTexture, w ? w->Texture() : nullptr);
  return 1;
}
SQInteger WindowSetEventHandler(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  // The event code is at slot 3 and the handler at slot 4. The context is left as an empty script
  // object.
  if (zWindow* win = AsWindow(w))
    win->Events().Set(static_cast<int32_t>(zBindInteger(v, 3)), zScriptObject::FromStack(v, 4), zScriptObject());
  return 0;
}
SQInteger WindowSetEventHandlerWithContext(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  if (zWindow* win = AsWindow(w))
    win->Events().Set(static_cast<int32_t>(zBindInteger(v, 3)), zScriptObject::FromStack(v, 5),
                      zScriptObject::FromStack(v, 4));
  return 0;
}

// --- widgets --------------------------------------------------------------------------------

SQInteger CanvasWidgetLock(HSQUIRRELVM v) {
  KV_WIDGET(w, 2, kWidgetCanvas);
  // Hands scripts a picture handle that points straight at the canvas's own picture. Scripts are
  // expected to finish with CanvasWidgetUnlock so the pixels are normalised and the widget is
  // redrawn.
  zBindPushHandle(v, kHandlePicture, w ? &static_cast<zPictureWidget*>(w)->Picture() : nullptr);
  return 1;
}
SQInteger CanvasWidgetUnlock(HSQUIRRELVM v) {
  KV_WIDGET(w, 2, kWidgetCanvas);
  if (w) {
    zPicture& p = static_cast<zPictureWidget*>(w)->Picture();
    // Scripts may have converted the picture: the canvas keeps the engine format.
    if (p.HasPixels() && p.PixelFormat() != zPicture::kFormatRGBA8) p.ConvertToDefaultFormat();
    // The widget is marked dirty even when the picture has no pixels.
    w->MarkDirty();
  }
  return 0;
}
SQInteger SizerSetDrawDelimiter(HSQUIRRELVM v) {
  // Kind -1 accepts any sizer kind and suspends on anything else.
  KV_WIDGET(w, 2, -1);
  if (w) w->SetDrawDelimiter(zBindBool(v, 3));
  return 0;
}
SQInteger SizerSetBorderSize(HSQUIRRELVM v) {
  KV_WIDGET(w, 2, -1);
  if (w)
    w->SetBorders(static_cast<int32_t>(zBindInteger(v, 3)), static_cast<int32_t>(zBindInteger(v, 4)),
                  static_cast<int32_t>(zBindInteger(v, 5)), static_cast<int32_t>(zBindInteger(v, 6)));
  return 0;
}
SQInteger SizerAddWidget(HSQUIRRELVM v) {
  KV_WIDGET(sizer, 2, -1);
  KV_WIDGET(child, 3, 0);
  // AddChild is attempted only when both widgets are live. On success the child handle in slot 3
  // is pushed back, so a script can chain calls on it. On failure a null widget handle ends up on
  // top of the stack.
  const bool ok = sizer && child && sizer->AddChild(child, nullptr);
  sq_push(v, ok ? 3 : 2);
  if (!ok) return PushWidget(v, nullptr, kHandleWidget);
  return 1;
}
SQInteger ContainerAddWidget(HSQUIRRELVM v) {
  KV_WIDGET(container, 2, kWidgetContainer);
  KV_WIDGET(child, 3, 0);
  // The float arguments are truncated before the rectangle is built. For example, x=5.9, y=2,
  // w=10.5, h=4 gives {5, 2, 15, 6}.
  const int32_t x = static_cast<int32_t>(zBindFloat(v, 4)), y = static_cast<int32_t>(zBindFloat(v, 5));
  const int32_t w = static_cast<int32_t>(zBindFloat(v, 6)), h = static_cast<int32_t>(zBindFloat(v, 7));
  const zTextRect rect{x, y, x + w, y + h};
  // On success the child handle from slot 3 is returned. Otherwise a null generic widget handle is
  // returned.
  if (container && child && container->AddChild(child, &rect)) {
    sq_push(v, 3);
    return 1;
  }
  return PushWidget(v, nullptr, kHandleWidget);
}
SQInteger ContainerWidgetSetPosition(HSQUIRRELVM v) {
  KV_WIDGET(container, 2, kWidgetContainer);
  KV_WIDGET(child, 3, 0);
  if (container && child)
    container->SetChildPosition(child, static_cast<int32_t>(zBindFloat(v, 4)), static_cast<int32_t>(zBindFloat(v, 5)));
  return 0;
}
SQInteger BitmapSetPicture(HSQUIRRELVM v) {
  KV_WIDGET(w, 2, kWidgetBitmap);
  const char* name = zBindString(v, 3);
  // The bitmap is loaded through the widget's scene. A missing name sets a null picture, which
  // clears the widget.
  if (w) static_cast<zPictureWidget*>(w)->SetPicture(name ? w->Scene()->LoadBitmap(name) : nullptr);
  return 0;
}
// Reads, changes and writes back the whole parameter set, so each setter touches only its own
// field. A dead text widget skips the lambda entirely, and a widget of another kind suspends.
template <typename F>
SQInteger ChangeText(HSQUIRRELVM v, F change) {
  KV_WIDGET(w, 2, kWidgetText);
  if (w) {
    zTextWidget* text = static_cast<zTextWidget*>(w);
    zTextParams p = text->Params();
    change(p);
    text->SetParams(p);
  }
  return 0;
}
SQInteger TextSetAlignment(HSQUIRRELVM v) {
  const int32_t a = static_cast<int32_t>(zBindInteger(v, 3));
  // An alignment outside kTextAlignLeft to kTextAlignJustify keeps the previous value, so 7 leaves
  // it unchanged. This relies on the alignment codes forming a contiguous range.
  return ChangeText(v, [a](zTextParams& p) { p.align = (a >= kTextAlignLeft && a <= kTextAlignJustify) ? a : p.align; });
}
SQInteger TextSetFormat(HSQUIRRELVM v) {
  const int32_t f = static_cast<int32_t>(zBindInteger(v, 3));
  // An out-of-range format code is likewise ignored in favour of the current format.
  return ChangeText(v, [f](zTextParams& p) { p.format = (f >= kTextFormatStandard && f <= kTextFormatColumn) ? f : p.format; });
}
SQInteger TextSetSize(HSQUIRRELVM v) {
  SQInteger s = zBindInteger(v, 3);
  // The size is clamped to [zFont::kMinSize, zFont::kMaxSize] before the widget is read, so any
  // integer is accepted.
  s = s < zFont::kMinSize ? zFont::kMinSize : (s > zFont::kMaxSize ? zFont::kMaxSize : s);
  return ChangeText(v, [s](zTextParams& p) { p.size = static_cast<int32_t>(s); });
}
// Clamps a script integer into one color byte: -4 gives 0, 300 gives 255 and 128 stays 128.
uint8_t Byte(SQInteger c) { return static_cast<uint8_t>(c < 0 ? 0 : (c > 255 ? 255 : c)); }
SQInteger TextSetColor(HSQUIRRELVM v) {
  // The four channels come from slots 3 to 6, each clamped through Byte.
  const zTextColor c{Byte(zBindInteger(v, 3)), Byte(zBindInteger(v, 4)), Byte(zBindInteger(v, 5)), Byte(zBindInteger(v, 6))};
  return ChangeText(v, [c](zTextParams& p) { p.color = c; });
}
SQInteger TextSetText(HSQUIRRELVM v) {
  KV_WIDGET(w, 2, kWidgetText);
  const char* text = zBindString(v, 3);
  if (w) static_cast<zTextWidget*>(w)->SetText(text ? text : "");
  return 0;
}
SQInteger TextSetParameters(HSQUIRRELVM v) {
  // The table at slot 3 is read into a copy of the widget's current parameters, then written back
  // through ChangeText.
  return ChangeText(v, [v](zTextParams& p) { zBindReadTextParameters(v, 3, p); });
}
template <int32_t kKind, int32_t kHandle>
SQInteger WidgetToKind(HSQUIRRELVM v) {
  KV_WIDGET(w, 2, 0);
  return PushWidget(v, w && w->Kind() == kKind ? w : nullptr, kHandle);
}
SQInteger CastToWidget(HSQUIRRELVM v) {
  // Widens any widget handle, including a sizer or check handle, to the generic widget kind.
  KV_WIDGET(w, 2, 0);
  return PushWidget(v, w, kHandleWidget);
}
SQInteger WidgetSetEventHandler(HSQUIRRELVM v) {
  KV_WIDGET(w, 2, 0);
  // The event code is at slot 3 and the handler at slot 4, with no context. The WithContext
  // variant below reads context from slot 4 and handler from slot 5.
  if (w) w->Events().Set(static_cast<int32_t>(zBindInteger(v, 3)), zScriptObject::FromStack(v, 4), zScriptObject());
  return 0;
}
SQInteger WidgetSetEventHandlerWithContext(HSQUIRRELVM v) {
  KV_WIDGET(w, 2, 0);
  if (w)
    w->Events().Set(static_cast<int32_t>(zBindInteger(v, 3)), zScriptObject::FromStack(v, 5),
                    zScriptObject::FromStack(v, 4));
  return 0;
}
SQInteger WidgetSetSensitive(HSQUIRRELVM v) {
  KV_WIDGET(w, 2, 0);
  if (w) w->SetSensitive(zBindBool(v, 3));
  return 0;
}
SQInteger WidgetGetRect(HSQUIRRELVM v) {
  KV_WIDGET(w, 2, 0);
  zBindRect r;
  // Copies the widget's stored rectangle as is. No conversion to scene coordinates is made here.
  if (w) r = {w->Rect().left, w->Rect().top, w->Rect().right, w->Rect().bottom};
  if (!zBindPushRect(v, r)) sq_pushnull(v);
  return 1;
}
SQInteger WidgetGetScreenPosition(HSQUIRRELVM v) {
  KV_WIDGET(w, 2, 0);
  float x = 0.0f, y = 0.0f;
  // Maps the widget's top-left corner through its owning window's ToScene. A dead widget, or one
  // without a window, answers (0, 0).
  if (w && w->Window()) w->Window()->ToScene(static_cast<float>(w->Rect().left), static_cast<float>(w->Rect().top), x, y);
  return PushPair(v, x, y);
}
SQInteger WidgetSetHAlign(HSQUIRRELVM v) {
  KV_WIDGET(w, 2, 0);
  if (w) w->SetHAlign(static_cast<int32_t>(zBindInteger(v, 3)));
  return 0;
}
SQInteger WidgetSetVAlign(HSQUIRRELVM v) {
  KV_WIDGET(w, 2, 0);
  if (w) w->SetVAlign(static_cast<int32_t>(zBindInteger(v, 3)));
  return 0;
}
SQInteger WidgetSetHidden(HSQUIRRELVM v) {
  KV_WIDGET(w, 2, 0);
  if (w) w->SetHidden(zBindBool(v, 3));
  return 0;
}
SQInteger WidgetIsHidden(HSQUIRRELVM v) {
  KV_WIDGET(w, 2, 0);
  return PushBool(v, w && w->IsHidden());
}
SQInteger WidgetSetFormattingSize(HSQUIRRELVM v) {
  KV_WIDGET(w, 2, 0);
  if (w) w->SetFormattingSize(zBindFloat(v, 3), zBindFloat(v, 4));
  return 0;
}

// --- skins, command lists, check widgets ----------------------------------------------------

SQInteger UISetSkin(HSQUIRRELVM v) {
  KV_UI(ui);
  // Reads zUISkin::kPieces names starting at slot 3, replacing each missing one with an empty
  // string. The fixed indices 11 and 16 below match the registered mask, which has eight names,
  // five numbers and a font.
  zString names[zUISkin::kPieces];
  for (int i = 0; i < zUISkin::kPieces; ++i) {
    const char* name = zBindString(v, 3 + i);
    names[i] = name ? name : "";
  }
  int32_t values[5];
  // The five numbers at slots 11 to 15 are truncated to int32_t.
  for (int i = 0; i < 5; ++i) values[i] = static_cast<int32_t>(zBindInteger(v, 11 + i));
  const char* font = zBindString(v, 16);
  // Returns false when the scene is dead or when SetSkin reports failure.
  return PushBool(v, ui && ui->SetSkin(names, values, font ? font : ""));
}
SQInteger UISetCommandList(HSQUIRRELVM v) {
  KV_UI(ui);
  const char* text = zBindString(v, 3);
  // A missing command text is passed as an empty string. Nothing runs for a dead scene.
  if (ui) zUISetSceneCommandList(ui, text ? text : "");
  return 0;
}
SQInteger UIIsCommandListDone(HSQUIRRELVM v) {
  KV_UI(ui);
  // The scene pointer is passed straight to the helper, and is null when the handle is dead.
  return PushBool(v, zUIIsSceneCommandListDone(ui));
}
SQInteger UISetAceUseRawClock(HSQUIRRELVM v) {
  KV_UI(ui);
  if (ui) ui->SetUseRawClock(zBindBool(v, 3));
  return 0;
}
SQInteger WindowSetCommandList(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  const char* text = zBindString(v, 3);
  // The same pattern at window level, using the window's own command list.
  if (w) zUISetWindowCommandList(w, text ? text : "");
  return 0;
}
SQInteger WindowResetCommandList(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  // Clears the window's command list by setting it to null.
  if (w) w->SetCommandList(nullptr);
  return 0;
}
SQInteger WindowIsCommandListDone(HSQUIRRELVM v) {
  KV_WINDOW(w, 2);
  // The window pointer is handed to the helper as read, and is null for a dead handle.
  return PushBool(v, zUIIsWindowCommandListDone(w));
}
SQInteger UIAddCheckWidget(HSQUIRRELVM v) {
  KV_UI(ui);
  const char* label = zBindString(v, 4);
  const char* font = zBindString(v, 5);
  return PushWidget(v,
                    ui ? ui->AddCheckWidget(static_cast<int32_t>(zBindInteger(v, 3)), label ? label : "",
                                            font ? font : "", zBindBool(v, 6))
                       : nullptr,
                    kHandleCheckWidget);
}
// Declares var##_w through KV_WIDGET with the check kind, so a handle of another kind suspends. It
// then casts to zCheckWidget, leaving var null for a dead handle.
#define KV_CHECK(var)         \
  KV_WIDGET(var##_w, 2, kWidgetCheck); \
  zCheckWidget* var = static_cast<zCheckWidget*>(var##_w);
SQInteger CheckWidgetSetLabel(HSQUIRRELVM v) {
  KV_CHECK(c);
  const char* label = zBindString(v, 3);
  if (c) c->SetLabel(label ? label : "");
  return 0;
}
SQInteger CheckWidgetSetLabelFont(HSQUIRRELVM v) {
  KV_CHECK(c);
  const char* font = zBindString(v, 3);
  if (c) c->SetLabelFont(font ? font : "");
  return 0;
}
SQInteger CheckWidgetSetLabelSize(HSQUIRRELVM v) {
  KV_CHECK(c);
  const SQInteger size = zBindInteger(v, 3);
  // Clamps the label size to [1, zFont::kMaxSize], so 0 becomes 1. The lower bound here is 1, not
  // kMinSize as in TextSetSize.
  if (c) c->SetLabelSize(static_cast<int32_t>(size < 1 ? 1 : (size > zFont::kMaxSize ? zFont::kMaxSize : size)));
  return 0;
}
SQInteger CheckWidgetSetState(HSQUIRRELVM v) {
  KV_CHECK(c);
  if (c) c->SetState(zBindBool(v, 3));
  return 0;
}
SQInteger CheckWidgetGetState(HSQUIRRELVM v) {
  KV_CHECK(c);
  // A dead check widget reads as unchecked.
  return PushBool(v, c && c->State());
}
SQInteger CheckWidgetGetText(HSQUIRRELVM v) {
  KV_CHECK(c);
  // A dead check widget answers an empty label.
  sq_pushstring(v, c ? c->Label().CStr() : "", -1);
  return 1;
}

// Each row gives a script name, a Squirrel typemask and the native. In the mask, '.' is any value,
// 'u' userdata, 'n' any number, 'i' integer only, 'f' float only, 's' string, 'b' bool, 'c'
// closure, 't' table and 'x' instance. The natives read arguments at the positions these masks
// describe, so editing a mask means checking the matching zBind reads.
const zBindFunction kFunctions[] = {
    {"UIGetScriptInstance", ".u", UIGetScriptInstance},
    {"SceneGetUI", ".u", SceneGetUI},
    {"UISetInternalResolution", ".unn", UISetInternalResolution},
    {"UIGetInternalResolution", ".u", UIGetInternalResolution},
    {"UILoadBitmap", ".us", UILoadBitmap},
    {"UIUnloadBitmap", ".us", UIUnloadBitmap},
    {"UILoadFont", ".s", UILoadFont},
    {"UIGetFont", ".s", UIGetFont},
    {"UISetSkin", ".ussssssssnnnnns", UISetSkin},
    {"UISetCursor", ".us", UISetCursor},
    {"UISetCursorAutoHideDelay", ".un", UISetCursorAutoHideDelay},
    {"UIGetCursorWindow", ".u", UIGetCursorWindow},
    {"UISetCommandList", ".us", UISetCommandList},
    {"UIIsCommandListDone", ".u", UIIsCommandListDone},
    {"UIRender", ".u", UIRender},
    {"UISetGlobalFadeEffect", ".un", UISetGlobalFadeEffect},
    {"UISetGlobalFadeColor", ".unnn", UISetGlobalFadeColor},
    {"UISetExcludeFromRecord", ".ub", UISetExcludeFromRecord},
    {"UISetAceUseRawClock", ".ub", UISetAceUseRawClock},
    {"UIGetWindowBelowCursor", ".u", UIGetWindowBelowCursor},
    {"UIDeleteWindow", ".uu", UIDeleteWindow},
    {"UILockToWindow", ".uu", UILockToWindow},
    {"UIUnlock", ".u", UIUnlock},
    {"WindowSetExcludeFromRecord", ".ub", WindowSetExcludeFromRecord},
    {"WindowGetExcludeFromRecord", ".u", WindowGetExcludeFromRecord},
    {"UIAddSprite", ".ununnnn", UIAddSprite},
    {"SpriteSetTexture", ".uu", SpriteSetTexture},
    {"UIAddWindow", ".unnnnn", UIAddWindow},
    {"UIAddBitmapWindow", ".unsnnnn", UIAddBitmapWindow},
    {"UIAddCanvasWidget", ".unnn", UIAddCanvasWidget},
    {"UIAddHorizontalSizerWidget", ".un", UIAddPlainWidget<kWidgetHorizontalSizer>},
    {"UIAddVerticalSizerWidget", ".un", UIAddPlainWidget<kWidgetVerticalSizer>},
    {"UIAddContainerWidget", ".un", UIAddPlainWidget<kWidgetContainer>},
    {"UIAddSpacerWidget", ".un", UIAddPlainWidget<kWidgetSpacer>},
    {"UIAddBitmapWidget", ".uns", UIAddBitmapWidget},
    {"UIAddStaticTextWidget", ".unss", UIAddStaticTextWidget},
    {"UIAddCheckWidget", ".unssb", UIAddCheckWidget},
    {"WindowGetRect", ".u", WindowGetRect},
    {"WindowGetScreenRect", ".u", WindowGetScreenRect},
    {"WindowCompare", ".uu", WindowCompare},
    {"WindowSetCommandList", ".us", WindowSetCommandList},
    {"WindowResetCommandList", ".u", WindowResetCommandList},
    {"WindowIsCommandListDone", ".u", WindowIsCommandListDone},
    {"WindowShow", ".ub", WindowShow},
    {"WindowIsShown", ".u", WindowIsShown},
    {"WindowSetTitle", ".us", WindowSetTitle},
    {"WindowGetTitle", ".u", WindowGetTitle},
    {"WindowSetBaseWidget", ".uu", WindowSetBaseWidget},
    {"WindowGetChild", ".un", WindowGetChild},
    {"WindowSetParent", ".uu", WindowSetParent},
    {"WindowCompose", ".u", WindowCompose},
    {"WindowGetPosition", ".u", WindowGetPosition},
    {"WindowSetPosition", ".unn", WindowSetPosition},
    {"WindowSetRotation", ".un", WindowSetRotation},
    {"WindowGetSize", ".u", WindowGetSize},
    {"WindowSetSize", ".uff", WindowSetSize},
    {"WindowGetPivot", ".u", WindowGetPivot},
    {"WindowSetPivot", ".uff", WindowSetPivot},
    {"WindowSetScale", ".uff", WindowSetScale},
    {"WindowGetOpacity", ".u", WindowGetOpacity},
    {"WindowSetOpacity", ".uf", WindowSetOpacity},
    {"WindowSetFlip", ".ubb", WindowSetFlip},
    {"WindowGetStyle", ".u", WindowGetStyle},
    {"WindowSetStyle", ".un", WindowSetStyle},
    {"WindowAddStyle", ".un", WindowAddStyle},
    {"WindowRemoveStyle", ".un", WindowRemoveStyle},
    {"WindowGetBackgroundPicture", ".u", WindowGetBackgroundPicture},
    {"WindowSetBackgroundPicture", ".us", WindowSetBackgroundPicture},
    {"WindowSetBackgroundColor", ".un", WindowSetBackgroundColor},
    {"WindowCentre", ".u", WindowCentre},
    {"WindowMoveToBack", ".u", WindowMoveToBack},
    {"WindowMoveToFront", ".u", WindowMoveToFront},
    {"WindowMoveToBackOf", ".uu", WindowMoveToBackOf},
    {"WindowMoveToFrontOf", ".uu", WindowMoveToFrontOf},
    {"WindowForceLayout", ".u", WindowForceLayout},
    {"WindowInvalidate", ".u", WindowInvalidate},
    {"WindowGetCacheTexture", ".u", WindowGetCacheTexture},
    {"WindowSetEventHandler", ".unc", WindowSetEventHandler},
    {"WindowSetEventHandlerWithContext", ".un.c", WindowSetEventHandlerWithContext},
    {"CanvasWidgetLock", ".u", CanvasWidgetLock},
    {"CanvasWidgetUnlock", ".u", CanvasWidgetUnlock},
    {"SizerSetDrawDelimiter", ".ub", SizerSetDrawDelimiter},
    {"SizerSetBorderSize", ".unnnn", SizerSetBorderSize},
    {"SizerAddWidget", ".uu", SizerAddWidget},
    {"ContainerAddWidget", ".uunnnn", ContainerAddWidget},
    {"ContainerWidgetSetPosition", ".uunn", ContainerWidgetSetPosition},
    {"BitmapSetPicture", ".us", BitmapSetPicture},
    {"TextSetAlignment", ".un", TextSetAlignment},
    {"TextSetFormat", ".un", TextSetFormat},
    {"TextSetSize", ".un", TextSetSize},
    {"TextSetColor", ".unnnn", TextSetColor},
    {"TextSetText", ".us", TextSetText},
    {"TextSetParameters", ".ut", TextSetParameters},
    {"TextComputeRect", ".xsst", zBindTextComputeRect},
    {"CheckWidgetSetLabel", ".us", CheckWidgetSetLabel},
    {"CheckWidgetSetLabelFont", ".us", CheckWidgetSetLabelFont},
    {"CheckWidgetSetLabelSize", ".un", CheckWidgetSetLabelSize},
    {"CheckWidgetSetState", ".ub", CheckWidgetSetState},
    {"CheckWidgetGetState", ".u", CheckWidgetGetState},
    {"CheckWidgetGetText", ".u", CheckWidgetGetText},
    {"WidgetToBitmap", ".u", WidgetToKind<kWidgetBitmap, kHandleBitmapWidget>},
    {"WidgetToText", ".u", WidgetToKind<kWidgetText, kHandleTextWidget>},
    {"WidgetToCheck", ".u", WidgetToKind<kWidgetCheck, kHandleCheckWidget>},
    {"WidgetSetEventHandler", ".unc", WidgetSetEventHandler},
    {"WidgetSetEventHandlerWithContext", ".un.c", WidgetSetEventHandlerWithContext},
    {"WidgetSetSensitive", ".ub", WidgetSetSensitive},
    {"WidgetGetRect", ".u", WidgetGetRect},
    {"WidgetGetScreenPosition", ".u", WidgetGetScreenPosition},
    {"WidgetSetHAlign", ".un", WidgetSetHAlign},
    {"WidgetSetVAlign", ".un", WidgetSetVAlign},
    {"WidgetSetHidden", ".ub", WidgetSetHidden},
    {"WidgetIsHidden", ".u", WidgetIsHidden},
    {"WidgetSetFormattingSize", ".unn", WidgetSetFormattingSize},
    {"CastToWidget", ".u", CastToWidget},
    {"SceneGetWindowSystem", ".u", SceneGetUI},
    {"WindowSystemLoadBitmap", ".us", UILoadBitmap},
    {"WindowSystemLoadFont", ".s", UILoadFont},
    {"WindowSystemGetFont", ".s", UIGetFont},
    {"WindowSystemSetSkin", ".ussssssssiiiiis", UISetSkin},
    {"WindowSystemSetCursor", ".us", UISetCursor},
    {"WindowSystemSetCursorAutoHideDelay", ".uf", UISetCursorAutoHideDelay},
    {"WindowSystemGetCursorWindow", ".u", UIGetCursorWindow},
    {"WindowSystemSetCommandList", ".us", UISetCommandList},
    {"WindowSystemIsCommandListDone", ".u", UIIsCommandListDone},
    {"WindowSystemRender", ".u", UIRender},
    {"WindowSystemSetGlobalFadeEffect", ".uf", UISetGlobalFadeEffect},
    {"WindowSystemSetGlobalFadeColor", ".uiii", UISetGlobalFadeColor},
    {"WindowSystemGetWindowBelowCursor", ".u", UIGetWindowBelowCursor},
    {"WindowSystemLockToWindow", ".uu", UILockToWindow},
    {"WindowSystemUnlock", ".u", UIUnlock},
    {"WindowSystemSetExcludeFromRecord", ".ub", UISetExcludeFromRecord},
    {"WindowSetExcludeFromRecord", ".ub", WindowSetExcludeFromRecord},
    {"WindowGetExcludeFromRecord", ".u", WindowGetExcludeFromRecord},
    {"WindowSystemAddWindow", ".uiffff", UIAddWindow},
    {"WindowSystemAddBitmapWindow", ".uisffff", UIAddBitmapWindow},
    {"WindowSystemAddCanvasWidget", ".uiii", UIAddCanvasWidget},
    {"WindowSystemAddHorizontalSizerWidget", ".ui", UIAddPlainWidget<kWidgetHorizontalSizer>},
    {"WindowSystemAddVerticalSizerWidget", ".ui", UIAddPlainWidget<kWidgetVerticalSizer>},
    {"WindowSystemAddContainerWidget", ".ui", UIAddPlainWidget<kWidgetContainer>},
    {"WindowSystemAddSpacerWidget", ".ui", UIAddPlainWidget<kWidgetSpacer>},
    {"WindowSystemAddBitmapWidget", ".uis", UIAddBitmapWidget},
    {"WindowSystemAddTextWidget", ".uiss", UIAddStaticTextWidget},
    {"WindowSystemAddCheckWidget", ".uissb", UIAddCheckWidget},
    {"WindowCompare", ".uu", WindowCompare},
    {"WindowSystemSetAceUseRawClock", ".ub", UISetAceUseRawClock},
    {"WindowSetCommandList", ".us", WindowSetCommandList},
    {"WindowResetCommandList", ".u", WindowResetCommandList},
    {"WindowIsCommandListDone", ".u", WindowIsCommandListDone},
    {"WindowShow", ".ub", WindowShow},
    {"WindowIsShown", ".u", WindowIsShown},
    {"WindowSetTitle", ".us", WindowSetTitle},
    {"WindowSetBaseWidget", ".uu", WindowSetBaseWidget},
    {"WindowGetChild", ".ui", WindowGetChild},
    {"WindowSetParent", ".uu", WindowSetParent},
    {"WindowGetPosition", ".u", WindowGetPosition},
    {"WindowSetPosition", ".uff", WindowSetPosition},
    {"WindowSetRotation", ".uf", WindowSetRotation},
    {"WindowGetSize", ".u", WindowGetSize},
    {"WindowSetSize", ".uff", WindowSetSize},
    {"WindowGetPivot", ".u", WindowGetPivot},
    {"WindowSetPivot", ".uff", WindowSetPivot},
    {"WindowSetScale", ".uff", WindowSetScale},
    {"WindowGetOpacity", ".u", WindowGetOpacity},
    {"WindowSetOpacity", ".uf", WindowSetOpacity},
    {"WindowSetFlip", ".ubb", WindowSetFlip},
    {"WindowGetStyle", ".u", WindowGetStyle},
    {"WindowSetStyle", ".ui", WindowSetStyle},
    {"WindowAddStyle", ".ui", WindowAddStyle},
    {"WindowRemoveStyle", ".ui", WindowRemoveStyle},
    {"WindowSetBackgroundPicture", ".us", WindowSetBackgroundPicture},
    {"WindowSetBackgroundColor", ".ui", WindowSetBackgroundColor},
    {"WindowCentre", ".u", WindowCentre},
    {"WindowMoveToBack", ".u", WindowMoveToBack},
    {"WindowMoveToFront", ".u", WindowMoveToFront},
    {"WindowMoveToBackOf", ".uu", WindowMoveToBackOf},
    {"WindowMoveToFrontOf", ".uu", WindowMoveToFrontOf},
    {"WindowForceLayout", ".u", WindowForceLayout},
    {"WindowInvalidate", ".u", WindowInvalidate},
    {"WindowGetCacheTexture", ".u", WindowGetCacheTexture},
    {"WindowSetEventHandler", ".uic", WindowSetEventHandler},
    {"WindowSetEventHandlerWithContext", ".ui.c", WindowSetEventHandlerWithContext},
    {"CanvasWidgetLock", ".u", CanvasWidgetLock},
    {"CanvasWidgetUnlock", ".u", CanvasWidgetUnlock},
    {"SizerSetDrawDelimiter", ".ub", SizerSetDrawDelimiter},
    {"SizerSetBorderSize", ".uiiii", SizerSetBorderSize},
    {"SizerAddWidget", ".uu", SizerAddWidget},
    {"ContainerAddWidget", ".uuffff", ContainerAddWidget},
    {"BitmapSetPicture", ".us", BitmapSetPicture},
    {"TextSetAlignment", ".ui", TextSetAlignment},
    {"TextSetFormat", ".ui", TextSetFormat},
    {"TextSetSize", ".ui", TextSetSize},
    {"TextSetColor", ".unnnn", TextSetColor},
    {"TextSetText", ".us", TextSetText},
    {"TextSetParameters", ".ut", TextSetParameters},
    {"TextComputeRect", ".xsst", zBindTextComputeRect},
    {"CheckWidgetSetLabel", ".us", CheckWidgetSetLabel},
    {"CheckWidgetSetLabelFont", ".us", CheckWidgetSetLabelFont},
    {"CheckWidgetSetLabelSize", ".ui", CheckWidgetSetLabelSize},
    {"CheckWidgetSetState", ".ub", CheckWidgetSetState},
    {"CheckWidgetGetState", ".u", CheckWidgetGetState},
    {"CheckWidgetGetText", ".u", CheckWidgetGetText},
    {"WidgetToBitmap", ".u", WidgetToKind<kWidgetBitmap, kHandleBitmapWidget>},
    {"WidgetToText", ".u", WidgetToKind<kWidgetText, kHandleTextWidget>},
    {"WidgetToCheck", ".u", WidgetToKind<kWidgetCheck, kHandleCheckWidget>},
    {"WidgetSetEventHandler", ".uic", WidgetSetEventHandler},
    {"WidgetSetEventHandlerWithContext", ".ui.c", WidgetSetEventHandlerWithContext},
    {"WidgetSetSensitive", ".ub", WidgetSetSensitive},
    {"WidgetGetRect", ".u", WidgetGetRect},
    {"WidgetSetHAlign", ".ui", WidgetSetHAlign},
    {"WidgetSetVAlign", ".ui", WidgetSetVAlign},
    {"WidgetSetHidden", ".ub", WidgetSetHidden},
    {"WidgetIsHidden", ".u", WidgetIsHidden},
    {"WidgetSetFormattingSize", ".uff", WidgetSetFormattingSize},
};

// Integer constants exposed to scripts. The Style values are single bits that scripts combine and
// pass to WindowSetStyle, WindowAddStyle and WindowRemoveStyle. The Event values are the codes
// given to the SetEventHandler calls.
const zBindConstant kConstants[] = {
    {"StyleBlendAdditive", 1},
    {"StyleAlwaysOnTop", 2},
    {"StyleAlwaysBehind", 4},
    {"StyleNonSensitive", 8},
    {"StyleResolutionInvariant", 16},
    {"StyleNonSkinned", 64},
    {"StyleLockUV", 32},
    {"StyleNoTitleBar", 256},
    {"StyleMovable", 512},
    {"WidgetAlignDefault", 0},
    {"WidgetAlignLeft", 1},
    {"WidgetAlignTop", 2},
    {"WidgetAlignMiddle", 3},
    {"WidgetAlignRight", 4},
    {"WidgetAlignBottom", 5},
    {"TextAlignLeft", 0},
    {"TextAlignRight", 1},
    {"TextAlignCenter", 2},
    {"TextAlignJustify", 3},
    {"TextFormatStandard", 0},
    {"TextFormatLine", 0},
    {"TextFormatParagraph", 1},
    {"TextFormatColumn", 2},
    {"EventLeftMouseClick", 1},
    {"EventRightMouseClick", 2},
    {"EventMiddleMouseClick", 3},
    {"EventLeftMouseDown", 4},
    {"EventRightMouseDown", 5},
    {"EventMiddleMouseDown", 6},
    {"EventLeftMouseUp", 7},
    {"EventRightMouseUp", 8},
    {"EventMiddleMouseUp", 9},
    {"EventMouseEnter", 10},
    {"EventMouseLeave", 11},
    {"EventMouseMove", 12},
    {"EventShade", 14},
    {"EventUnshade", 15},
    {"EventMove", 13},
};

const zBindNullHandle kNullHandles[] = {
    {"NullWindow", 12},
};

}  // namespace

// The counts are computed with sizeof, so adding or removing a row in any of the three tables
// updates the family without further edits.
const zBindFamily kBindWindowFamily = {"WindowSystem", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    kConstants, sizeof(kConstants) / sizeof(kConstants[0]), kNullHandles, sizeof(kNullHandles) / sizeof(kNullHandles[0]), nullptr};
