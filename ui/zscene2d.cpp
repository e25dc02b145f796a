// zScene2D: windows, widgets, the frame, the mouse and events.
#include "ui/zscene2d.h"

#include <algorithm>
#include <new>

#include "core/korvane.h"
#include "core/zrenderer.h"
#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"
#include "picture/zpixelformat.h"
#include "script/zscriptmaster.h"
#include "ui/zfont.h"
#include "ui/zwidget.h"
#include "ui/zwindow.h"

namespace {

// Shared by every zScene2D in the process; while it is null, ProcessInput returns at once and no
// mouse events are sent.
zUIMouseSource g_mouse_source = nullptr;

// Removes only the first match and reports whether one was found; callers use the result as a
// membership test (MoveToFront, DeleteTree).
template <typename T>
bool Erase(std::vector<T*>& list, const T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

// Pushes a table slot: key then value already pushed by the caller.
void Slot(HSQUIRRELVM vm, const char* key) {
  // Slot starts with the stack holding table then value: pushing the key gives table, value, key;
  // sq_push copies the value above the key; sq_remove drops the original value; sq_newslot then
  // stores key = value in the table at -3 and pops both, leaving the table on top for the next
  // slot.
  sq_pushstring(vm, key, -1);
  sq_push(vm, -2);
  sq_remove(vm, -3);
  sq_newslot(vm, -3, SQFalse);
}

void SlotInteger(HSQUIRRELVM vm, const char* key, SQInteger value) {
  sq_pushinteger(vm, value);
  Slot(vm, key);
}

void SlotBool(HSQUIRRELVM vm, const char* key, bool value) {
  sq_pushbool(vm, value ? SQTrue : SQFalse);
  Slot(vm, key);
}

// Given to the script unit so scripts get the scene as a handle tied to life_; once the destructor
// marks life_ dead, that handle reads as null.
void PushSceneOwner(HSQUIRRELVM vm, void* owner, int32_t type) {
  zScene2D* scene = static_cast<zScene2D*>(owner);
  zPushScriptHandleWithLife(vm, type, scene, scene->Life());
}

}  // namespace

// --- view --------------------------------------------------------------------------------

float zUIView::InvariantScale() const {
  // Guards the two divisors. Example: internal 1280 x 960, output 1920 x 1080, aspect 1 gives
  // 1.333 * 0.5625 = 0.75, so x is narrowed to keep internal pixels square on the wider output.
  if (internal_height <= 0.0f || output_width <= 0.0f) return 1.0f;
  return (internal_width / internal_height) * (output_height / output_width) * display_aspect;
}

void zUIView::ToDevice(float x, float y, bool invariant, float& dx, float& dy) const {
  // Maps 0..internal_width to -1..1 and flips y so internal y = 0 is device +1. Example: x = 640
  // of 1280 gives 0; the invariant scale then shrinks dx around the centre.
  dx = (x / internal_width) * 2.0f - 1.0f;
  dy = 1.0f - (y / internal_height) * 2.0f;
  if (invariant) dx *= InvariantScale();
}

void zUIView::CursorToScene(float nx, float ny, bool invariant, float& x, float& y) const {
  float fx = nx;
  if (invariant) {
    const float k = InvariantScale();
    // Undoes ToDevice's narrowing around the centre 0.5. Example: k = 0.75, nx = 0.875 gives 0.375
    // / 0.75 + 0.5 = 1.0, the internal right edge; nx near 0 or 1 lands outside 0..internal_width.
    fx = k > 0.0f ? (nx - 0.5f) / k + 0.5f : nx;
  }
  x = fx * internal_width;
  y = ny * internal_height;
}

void zUISkin::Reset() {
  // Frees all eight pieces; valid stays false until SetSkinPictures succeeds.
  for (zPicture& p : pieces) p.Free();
  fill = {0, 0, 0, 255};
  title_color = {255, 255, 255, 255};
  title_top = title_bar_height = 0;
  title_size = 16;
  font_name = "";
  valid = false;
}

// --- life --------------------------------------------------------------------------------

zScene2D::zScene2D(Korvane* engine, zScriptMaster* master)
    : engine_(engine), master_(master), life_(zHandleLifeNew()), script_(master) {
  // Registers the scene as the unit's owner so PushSceneOwner can hand scripts a handle to it.
  script_.SetOwner(this, kUIHandleWindowSystem, PushSceneOwner);
}

zScene2D::~zScene2D() {
  // OnDelete runs first, while windows, widgets and the script unit still exist. Clear then
  // deletes everything, and ReleaseGraveyard frees anything whose deletion was deferred because
  // in_frame_ was nonzero.
  if (script_.PrepareCallback("OnDelete")) script_.ExecuteCallback(0);
  Clear();
  ReleaseGraveyard();
  delete commands_;
  commands_ = nullptr;
  script_.Close();
  // Unloads each name LoadBitmap recorded and UnloadBitmap did not already remove.
  for (const zString& name : bitmaps_)
    if (engine_) engine_->UnloadPicture(name);
  if (life_) {
    // Marking the life record dead makes every script handle to the scene read null before the
    // scene's own reference is released.
    life_->alive = false;
    zHandleLifeRelease(life_);
  }
}

void zScene2D::SetMouseSource(zUIMouseSource source) { g_mouse_source = source; }

bool zScene2D::FromMetaTag(zMetaFile* document, zMetaTag* tag) {
  if (!tag) return false;
  // Only ScriptUnit children are read; other tags are logged and skipped, and the result is true
  // even when no ScriptUnit is present.
  for (zMetaTag* child : tag->Children()) {
    if (zString(child->Name()) == "ScriptUnit") {
      script_.FromMetaTag(document, child);
    } else {
      ZLOG_WARNING("zScene2D::FromMetaTag") << "Unknown tag '" << child->Name() << "' in <Scene2d>.\n";
    }
  }
  return true;
}

zMetaTag* zScene2D::AsMetaTag(zMetaFile* document) {
  // Null on allocation failure; the ScriptUnit child is left out when the unit returns no tag.
  zMetaTag* tag = new (std::nothrow) zMetaTag("Scene2d");
  if (!tag) return nullptr;
  if (zMetaTag* unit = script_.AsMetaTag(document)) tag->AddChild(unit);
  return tag;
}

bool zScene2D::FromFile(const zString& path) {
  // Set before loading, so Path() reports the requested path even when loading fails.
  path_ = path;
  zMetaFile document;
  if (!document.Load(path)) {
    ZLOG_ERROR("zScene2D::FromFile") << "Cannot read 2D scene '" << path << "'.\n";
    return false;
  }
  zMetaTag* root = document.GetTag("Scene2d");
  if (!root) {
    ZLOG_ERROR("zScene2D::FromFile") << "No <Scene2d> in '" << path << "'.\n";
    return false;
  }
  return FromMetaTag(&document, root);
}

void zScene2D::Setup() {
  // The unit is opened only when a script file is named and it is not open yet, so a second Setup
  // does not reopen it; OnSetup runs on every call.
  if (!script_.ScriptFile().IsEmpty() && !script_.IsOpen()) script_.OpenScriptUnit();
  if (script_.PrepareCallback("OnSetup")) script_.ExecuteCallback(0);
}

void zScene2D::Reset() {
  if (script_.PrepareCallback("OnReset")) script_.ExecuteCallback(0);
}

// --- windows -----------------------------------------------------------------------------

bool zScene2D::CanAddWindow() const {
  // The cursor window lives in windows_ and counts toward this limit.
  if (static_cast<int32_t>(windows_.size()) < kMaxWindows) return true;
  ZLOG_ERROR("zScene2D::AddWindow") << "Too many windows.\n";
  return false;
}

zWindow* zScene2D::AddWindow(int32_t id, float x, float y, float width, float height) {
  if (!CanAddWindow()) return nullptr;
  zWindow* w = new (std::nothrow) zWindow(this, id);
  if (!w) return nullptr;
  w->x = x, w->y = y;
  // Windows get at least 1 x 1; sprites keep their size as given.
  w->width = width > 1.0f ? width : 1.0f;
  w->height = height > 1.0f ? height : 1.0f;
  w->SetTitle("Window");
  windows_.push_back(w);
  return w;
}

zSprite2D* zScene2D::AddSprite(int32_t id, float x, float y, float width, float height) {
  if (!CanAddWindow()) return nullptr;
  zSprite2D* s = new (std::nothrow) zSprite2D(this, id, false);
  if (!s) return nullptr;
  s->x = x, s->y = y, s->width = width, s->height = height;
  windows_.push_back(s);
  return s;
}

bool zScene2D::Contains(const zSprite2D* window) const {
  // A linear search; null is never contained.
  return window && std::find(windows_.begin(), windows_.end(), window) != windows_.end();
}

void zScene2D::ForgetSprite(zSprite2D* w) {
  // Every piece of mouse state that points at the window or its widgets.
  if (under_ == w) under_ = nullptr;
  if (previous_under_ == w) previous_under_ = nullptr;
  if (dragging_ == w) dragging_ = nullptr;
  if (cursor_ == w) cursor_ = nullptr;
  // Only widgets whose window is w are cleared; state pointing at other windows' widgets stays.
  auto in_window = [w](const zWidget* widget) { return widget && widget->Window() == w; };
  if (in_window(widget_under_)) widget_under_ = nullptr;
  if (in_window(previous_widget_under_)) previous_widget_under_ = nullptr;
  // Clearing press targets keeps a later release from being compared with a widget of the deleted
  // window.
  for (zWidget*& t : press_target_)
    if (in_window(t)) t = nullptr;
  hovered_.erase(std::remove_if(hovered_.begin(), hovered_.end(), in_window), hovered_.end());
  // Child windows are not deleted with w; they lose their parent and stay in the scene.
  for (zSprite2D* other : windows_)
    if (other->Parent() == w) other->SetParent(nullptr);
}

void zScene2D::DeleteTree(zWidget* root) {
  if (!root) return;
  // The children are copied first because detaching a child changes root's own list.
  std::vector<zWidget*> children = root->Children();
  for (zWidget* c : children) DeleteTree(c);
  root->Detach();
  root->Events().Release(master_ ? master_->VM() : nullptr);
  // Only widgets still in widgets_ are freed, so a repeated call on an already deleted widget only
  // detaches it. The life record goes dead at once, and the memory is freed only after the
  // outermost frame step ends.
  if (Erase(widgets_, root)) {
    if (zHandleLife* life = root->Life()) life->alive = false;
    if (in_frame_) widget_graveyard_.push_back(root);
    else delete root;
  }
}

void zScene2D::DeleteWindow(zSprite2D* w) {
  // Windows not in the scene are ignored, so deleting twice does nothing.
  if (!Contains(w)) return;
  Erase(windows_, w);
  ForgetSprite(w);
  if (w->IsWindow()) {
    zWindow* window = static_cast<zWindow*>(w);
    zWidget* base = window->BaseWidget();
    // The window lets go of its base widget before the tree under it is deleted.
    window->ForgetWidget(base);
    DeleteTree(base);
    window->Events().Release(master_ ? master_->VM() : nullptr);
  }
  if (zHandleLife* life = w->Life()) life->alive = false;
  if (in_frame_) graveyard_.push_back(w);
  else delete w;
}

void zScene2D::ReleaseGraveyard() {
  // Widgets are freed before the windows that held them.
  for (zWidget* w : widget_graveyard_) delete w;
  widget_graveyard_.clear();
  for (zSprite2D* w : graveyard_) delete w;
  graveyard_.clear();
}

void zScene2D::Clear() {
  while (!windows_.empty()) DeleteWindow(windows_.back());
  while (!widgets_.empty()) {
    zWidget* w = widgets_.back();
    while (w->Parent()) w = w->Parent();
    DeleteTree(w);
  }
  cursor_ = nullptr;
  fade_ = 0.0f;
  fade_color_[0] = fade_color_[1] = fade_color_[2] = 0.0f;
  fade_color_[3] = 1.0f;
  under_ = previous_under_ = nullptr;
  widget_under_ = previous_widget_under_ = nullptr;
  for (int i = 0; i < 3; ++i) press_target_[i] = nullptr, buttons_[i] = previous_buttons_[i] = false;
  hovered_.clear();
  dragging_ = nullptr;
  have_last_ = false;
  skin_.Reset();
}

void zScene2D::MoveToFront(zSprite2D* w) {
  // A window not in the list is neither removed nor added.
  if (!Erase(windows_, w)) return;
  windows_.push_back(w);
}

void zScene2D::MoveToBack(zSprite2D* w) {
  if (!Erase(windows_, w)) return;
  windows_.insert(windows_.begin(), w);
}

void zScene2D::MoveToFrontOf(zSprite2D* w, zSprite2D* other) {
  if (w == other || !Contains(w) || !Contains(other)) return;
  Erase(windows_, w);
  // After the erase, inserting just past other draws w right after it, in front. Example: [A, B,
  // C] with MoveToFrontOf(A, B) gives [B, A, C].
  windows_.insert(std::find(windows_.begin(), windows_.end(), other) + 1, w);
}

void zScene2D::MoveToBackOf(zSprite2D* w, zSprite2D* other) {
  if (w == other || !Contains(w) || !Contains(other)) return;
  Erase(windows_, w);
  // Example: [A, B, C] with MoveToBackOf(C, A) gives [C, A, B].
  windows_.insert(std::find(windows_.begin(), windows_.end(), other), w);
}

void zScene2D::Centre(zSprite2D* w) {
  if (!w) return;
  // Centres the scaled rectangle and adds the scaled pivot offset. Example: internal width 1280,
  // width 200, scale 1, pivot 0 gives x = 540; with pivot_x = 100 it gives 640.
  w->x = (view_.internal_width - w->width * w->scale_x) * 0.5f + w->pivot_x * w->scale_x;
  w->y = (view_.internal_height - w->height * w->scale_y) * 0.5f + w->pivot_y * w->scale_y;
}

void zScene2D::LockToWindow(zSprite2D* w) {
  // A previous lock is cleared first, so only one lock holds at a time; windows added later are
  // not locked.
  Unlock();
  for (zSprite2D* other : windows_) {
    bool descends = false;
    // The walk includes `other` itself, so w and every window below it in the parent chain stay
    // unlocked.
    for (zSprite2D* p = other; p; p = p->Parent())
      if (p == w) descends = true;
    if (!descends) other->SetStyle(other->Style() | kStyleModalLock);
  }
}

void zScene2D::Unlock() {
  // Clears the mark on every window, whichever lock set it.
  for (zSprite2D* w : windows_) w->SetStyle(w->Style() & ~kStyleModalLock);
}

// --- widgets -----------------------------------------------------------------------------

zWidget* zScene2D::AddWidget(int32_t kind, int32_t id) {
  if (static_cast<int32_t>(widgets_.size()) >= kMaxWidgets) {
    ZLOG_ERROR("zScene2D::AddWidget") << "Too many widgets.\n";
    return nullptr;
  }
  zWidget* w = nullptr;
  // An unknown kind yields null without a log entry; kinds from kWidgetSizer to kWidgetSpacer
  // become plain zWidget objects.
  if (kind == kWidgetText) w = new (std::nothrow) zTextWidget(this, id, "", "");
  else if (kind == kWidgetCanvas || kind == kWidgetBitmap) w = new (std::nothrow) zPictureWidget(this, id, kind);
  else if (kind == kWidgetCheck) w = new (std::nothrow) zCheckWidget(this, id, "", "", false);
  else if (kind >= kWidgetSizer && kind <= kWidgetSpacer) w = new (std::nothrow) zWidget(this, id, kind);
  if (w) widgets_.push_back(w);
  return w;
}

zTextWidget* zScene2D::AddTextWidget(int32_t id, const zString& text, const zString& font) {
  // The cast holds because AddWidget builds a zTextWidget for kWidgetText.
  zTextWidget* w = static_cast<zTextWidget*>(AddWidget(kWidgetText, id));
  if (!w) return nullptr;
  w->SetText(text);
  // The parameters are read, changed and written back as a whole, so only the font changes.
  zTextParams p = w->Params();
  p.font = zFonts::Get(font);
  w->SetParams(p);
  return w;
}

zPictureWidget* zScene2D::AddBitmapWidget(int32_t id, const zString& picture_name) {
  zPictureWidget* w = static_cast<zPictureWidget*>(AddWidget(kWidgetBitmap, id));
  // A missing picture still yields a widget, with a null picture.
  if (w) w->SetPicture(LoadBitmap(picture_name));
  return w;
}

zPictureWidget* zScene2D::AddCanvasWidget(int32_t id, int32_t width, int32_t height) {
  // The size is checked before any widget is made.
  if (width <= 0 || height <= 0 || width > kMaxResolution || height > kMaxResolution) {
    ZLOG_ERROR("zScene2D::AddCanvasWidget") << "Bad canvas size " << width << " x " << height << ".\n";
    return nullptr;
  }
  zPictureWidget* w = static_cast<zPictureWidget*>(AddWidget(kWidgetCanvas, id));
  // When the pixels cannot be allocated, the widget is removed again, so no empty canvas stays in
  // widgets_.
  if (w && !w->Picture().Allocate(width, height)) {
    DeleteTree(w);
    return nullptr;
  }
  return w;
}

zCheckWidget* zScene2D::AddCheckWidget(int32_t id, const zString& label, const zString& font, bool state) {
  zCheckWidget* w = static_cast<zCheckWidget*>(AddWidget(kWidgetCheck, id));
  if (!w) return nullptr;
  w->SetLabel(label);
  w->SetLabelFont(font);
  w->SetState(state);
  // The box pictures go through LoadBitmap, so their names are recorded and unloaded with the
  // scene.
  w->SetBoxPictures(LoadBitmap("ui/ui_check_true.tga"), LoadBitmap("ui/ui_check_false.tga"));
  return w;
}

bool zScene2D::OwnsWidget(const zWidget* widget) const {
  return widget && std::find(widgets_.begin(), widgets_.end(), widget) != widgets_.end();
}

zPicture* zScene2D::LoadBitmap(const zString& name) {
  // With no engine or an empty name, the engine is not asked and null is returned.
  if (!engine_ || name.IsEmpty()) return nullptr;
  zPicture* p = engine_->LoadPicture(name);
  // A name is recorded once, and only after a successful load.
  if (p && std::find(bitmaps_.begin(), bitmaps_.end(), name) == bitmaps_.end()) bitmaps_.push_back(name);
  return p;
}

void zScene2D::UnloadBitmap(const zString& name) {
  // Names this scene did not record are ignored, so another owner's picture is not unloaded.
  auto it = std::find(bitmaps_.begin(), bitmaps_.end(), name);
  if (it == bitmaps_.end()) return;
  bitmaps_.erase(it);
  if (engine_) engine_->UnloadPicture(name);
}

// --- settings ----------------------------------------------------------------------------

void zScene2D::SetInternalResolution(int32_t width, int32_t height) {
  // A bad size leaves the resolution unchanged.
  if (width <= 0 || height <= 0 || width > kMaxResolution || height > kMaxResolution) {
    ZLOG_ERROR("zScene2D::SetInternalResolution") << "Bad resolution " << width << " x " << height << ".\n";
    return;
  }
  view_.internal_width = static_cast<float>(width);
  view_.internal_height = static_cast<float>(height);
  // Only windows are invalidated to recompose at the new size; sprites are not.
  for (zSprite2D* w : windows_)
    if (w->IsWindow()) static_cast<zWindow*>(w)->Invalidate();
}

void zScene2D::SetGlobalFadeColor(int32_t r, int32_t g, int32_t b) {
  // Each channel is clamped, then normalised: 128 becomes about 0.502. Alpha is not set here; Draw
  // uses fade_ as the alpha.
  fade_color_[0] = std::clamp(r, 0, 255) / 255.0f;
  fade_color_[1] = std::clamp(g, 0, 255) / 255.0f;
  fade_color_[2] = std::clamp(b, 0, 255) / 255.0f;
}

bool zScene2D::SetSkin(const zString* names, const int32_t* values, const zString& font) {
  // names must hold kPieces entries. A missing picture is logged but SetSkinPictures still runs,
  // so the other pieces and values apply and the skin is marked invalid.
  const zPicture* pictures[zUISkin::kPieces] = {};
  for (int i = 0; i < zUISkin::kPieces; ++i) {
    pictures[i] = LoadBitmap(names[i]);
    if (!pictures[i]) ZLOG_ERROR("zScene2D::SetSkin") << "Skin picture '" << names[i] << "' missing.\n";
  }
  return SetSkinPictures(pictures, values, font);
}

namespace {

zTextColor UnpackColor(int32_t packed) {
  // The cast to unsigned keeps the shifts logical. Example: 0xFF0000FF unpacks to 255, 0, 0, 255
  // in field order, the low byte first.
  const uint32_t c = static_cast<uint32_t>(packed);
  return {static_cast<uint8_t>(c & 255), static_cast<uint8_t>((c >> 8) & 255), static_cast<uint8_t>((c >> 16) & 255),
          static_cast<uint8_t>((c >> 24) & 255)};
}

}  // namespace

bool zScene2D::SetSkinPictures(const zPicture* const* pictures, const int32_t* values, const zString& font) {
  // Resetting first frees the old pieces, so a failed piece never leaves an old picture in place.
  skin_.Reset();
  bool valid = true;
  for (int i = 0; i < zUISkin::kPieces; ++i) {
    zPicture& piece = skin_.pieces[i];
    const zPicture* from = pictures[i];
    if (!from || !from->HasPixels() || !piece.CopyFrom(*from) ||
        (piece.PixelFormat() != zPicture::kFormatRGBA8 && !piece.ConvertFormat(kPixelDefault))) {
      piece.Free();
      valid = false;
    }
  }
  // values must hold five entries; the offsets and bar height are clamped to 0..kMaxResolution and
  // the size to the font limits.
  skin_.fill = UnpackColor(values[0]);
  skin_.title_color = UnpackColor(values[1]);
  skin_.title_top = std::clamp(values[2], 0, kMaxResolution);
  skin_.title_bar_height = std::clamp(values[3], 0, kMaxResolution);
  skin_.title_size = std::clamp(values[4], zFont::kMinSize, zFont::kMaxSize);
  skin_.font_name = font;
  skin_.valid = valid;
  // Windows recompose with the new skin; sprites are not touched.
  for (zSprite2D* w : windows_)
    if (w->IsWindow()) static_cast<zWindow*>(w)->Invalidate();
  return valid;
}

void zScene2D::SetCommandList(zUICommandList* list) {
  // Passing the current list is a no-op so it is not deleted; otherwise the old list is deleted
  // because the scene owns it.
  if (list == commands_) return;
  delete commands_;
  commands_ = list;
}

const std::vector<zSprite2D*>& zScene2D::TakeWindowSnapshot() {
  // The stack of buffers grows one level when nesting first goes this deep. The deque keeps
  // references to outer levels valid across emplace_back, and every call must be matched by
  // DropWindowSnapshot.
  if (snapshot_depth_ == snapshots_.size()) snapshots_.emplace_back();
  std::vector<zSprite2D*>& snapshot = snapshots_[snapshot_depth_++];
  snapshot.assign(windows_.begin(), windows_.end());
  return snapshot;
}

void zScene2D::AdvanceCommandLists(float dt) {
  // Raising in_frame_ defers deletions made by commands. The snapshot keeps the walk steady, and
  // Contains skips windows deleted along the way; windows added during the walk wait until the
  // next call.
  ++in_frame_;
  if (commands_) commands_->Advance(dt);
  for (zSprite2D* w : TakeWindowSnapshot())
    if (Contains(w) && w->CommandList()) w->CommandList()->Advance(dt);
  DropWindowSnapshot();
  if (--in_frame_ == 0) ReleaseGraveyard();
}

bool zScene2D::SetCursor(const zString& picture_name) {
  // An empty name removes the cursor and reports success.
  if (picture_name.IsEmpty()) return SetCursorPicture(picture_name, nullptr);
  zPicture* picture = LoadBitmap(picture_name);
  if (!picture || !picture->HasPixels()) {
    ZLOG_ERROR("zScene2D::SetCursor") << "Cursor picture '" << picture_name << "' missing.\n";
    // A failed load also removes the old cursor.
    SetCursorPicture("", nullptr);
    return false;
  }
  return SetCursorPicture(picture_name, picture);
}

bool zScene2D::SetCursorPicture(const zString& name, const zPicture* picture) {
  // Inside a frame the old cursor's memory is freed at the end of the frame, but it leaves all
  // lists now.
  if (cursor_) DeleteWindow(cursor_);
  cursor_ = nullptr;
  if (!picture || !picture->HasPixels()) return true;
  zWindow* w = AddWindow(-1, 0.0f, 0.0f, static_cast<float>(picture->Width()), static_cast<float>(picture->Height()));
  if (!w) return false;
  w->SetTitle("SystemCursor");
  w->SetBackgroundPicture(name, picture);
  // Always-on-top plus FixZOrder's last step keep it above every other window; resolution
  // invariance matches the mapping CursorToScene uses.
  w->SetStyle(kStyleAlwaysOnTop | kStyleResolutionInvariant | kStyleNoTitleBar | kStyleNonSkinned);
  cursor_ = w;
  return true;
}

void zScene2D::SetCursorAutoHideDelay(float seconds) {
  auto_hide_delay_ = seconds;
  // Turning auto-hide off brings back a cursor that was hidden.
  if (seconds <= 0.0f && cursor_) {
    cursor_->SetOpacity(1.0f);
    cursor_->Show(true);
  }
}

// --- the frame ---------------------------------------------------------------------------

void zScene2D::Frame(bool no_script) {
  // in_frame_ counts nesting, so deletions from OnUpdate, commands or events are freed only when
  // the outermost step ends.
  ++in_frame_;
  if (!no_script && script_.PrepareCallback(script_.on_update, "OnUpdate")) script_.ExecuteCallback(0);
  const zEngineState& state = Korvane::State();
  // time_ always follows the scaled delta with the same 0.0001 factor the command lists get, so
  // the auto-hide delay and commands count in the same units.
  time_ += static_cast<double>(state.frame_delta) * 0.0001;
  const int64_t ticks = raw_clock_ ? state.raw_frame_delta : state.frame_delta;
  AdvanceCommandLists(static_cast<float>(static_cast<double>(ticks) * 0.0001));
  // The z-order is settled before hit testing and drawing, so both see the same order.
  FixZOrder();
  for (zSprite2D* w : windows_)
    if (w->IsWindow() && w->IsVisibleChain() && w->ChainOpacity() > 0.0f) static_cast<zWindow*>(w)->ComposeIfDirty();
  ProcessInput();
  Draw();
  if (--in_frame_ == 0) ReleaseGraveyard();
}

void zScene2D::FixZOrder() {
  // Behind, middle, front, each in its present order (a stable sort by
  // layer, made in a buffer kept between frames).
  zorder_scratch_.clear();
  // Example: [A on top, B behind, C] becomes [B, C, A]. A window with both flags counts as on top,
  // because this pass excludes it.
  for (zSprite2D* w : windows_)
    if (!(w->Style() & kStyleAlwaysOnTop) && (w->Style() & kStyleAlwaysBehind)) zorder_scratch_.push_back(w);
  for (zSprite2D* w : windows_)
    if (!(w->Style() & (kStyleAlwaysOnTop | kStyleAlwaysBehind))) zorder_scratch_.push_back(w);
  for (zSprite2D* w : windows_)
    if (w->Style() & kStyleAlwaysOnTop) zorder_scratch_.push_back(w);
  windows_.swap(zorder_scratch_);
  // The cursor stays the front-most.
  if (cursor_) MoveToFront(cursor_);
}

void zScene2D::ProcessInput() {
  zUIMouse mouse;
  // With no cursor, no source, or a source that reports no mouse, this frame sends no events and
  // all mouse state stays as it was.
  if (!cursor_ || !g_mouse_source || !g_mouse_source(mouse)) return;
  ++in_frame_;
  const float nx = std::clamp(mouse.x, 0.0f, 1.0f), ny = std::clamp(mouse.y, 0.0f, 1.0f);
  float px = 0.0f, py = 0.0f;
  view_.CursorToScene(nx, ny, (cursor_->Style() & kStyleResolutionInvariant) != 0, px, py);
  cursor_->x = px;
  cursor_->y = py;
  // The first reading after Clear counts as a move with a zero delta.
  const bool moved = !have_last_ || px != last_x_ || py != last_y_;
  const float dx = have_last_ ? px - last_x_ : 0.0f, dy = have_last_ ? py - last_y_ : 0.0f;
  cursor_x_ = px, cursor_y_ = py;

  // Auto-hide counts from the last movement.
  if (auto_hide_delay_ > 0.0f) {
    if (moved) last_move_time_ = time_;
    // Example: delay 2, last move at 10, time_ 12.5 gives 2.5 > 2, so the cursor hides; any move
    // shows it again at full opacity.
    if (time_ - last_move_time_ > auto_hide_delay_) cursor_->Show(false);
    else cursor_->Show(true), cursor_->SetOpacity(1.0f);
  }

  // Dragging.
  if (dragging_ && (dx != 0.0f || dy != 0.0f)) {
    dragging_->x += dx;
    dragging_->y += dy;
    if (dragging_->IsWindow()) DispatchWindow(static_cast<zWindow*>(dragging_), kEventMove);
  }

  // Window and widget under the cursor.
  previous_under_ = under_;
  previous_widget_under_ = widget_under_;
  under_ = nullptr;
  widget_under_ = nullptr;
  // Walks front to back, so the front-most hit wins; the cursor, hidden, transparent and
  // non-sensitive windows, and windows under an invisible parent are skipped.
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    zSprite2D* w = *it;
    if (w == cursor_ || !w->IsShown() || w->Opacity() <= 0.0f || (w->Style() & kStyleNonSensitive)) continue;
    if (w->Parent() && !w->Parent()->IsVisibleChain()) continue;
    float left, top, right, bottom;
    w->ToScene(0.0f, 0.0f, left, top);
    w->ToScene(w->width, w->height, right, bottom);
    // Swapping keeps the box ordered when a scale is negative.
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // The comparisons are strict, so the exact edge is not a hit.
    if (px > left && px < right && py > top && py < bottom) {
      under_ = w;
      if (w->IsWindow() && static_cast<zWindow*>(w)->BaseWidget()) {
        // A zero scale is treated as 1 to avoid dividing by zero. Example: left 100, scale 2, px
        // 150 gives local x 25, truncated to an integer for WidgetAt.
        const float sx = w->scale_x != 0.0f ? w->scale_x : 1.0f, sy = w->scale_y != 0.0f ? w->scale_y : 1.0f;
        const float lx = (px - left) / sx, ly = (py - top) / sy;
        widget_under_ = static_cast<zWindow*>(w)->BaseWidget()->WidgetAt(static_cast<int32_t>(lx),
                                                                          static_cast<int32_t>(ly));
      }
      break;
    }
  }

  // Enter and leave come before the button and movement events of the frame.
  UpdateHover(under_ && under_->IsWindow() ? static_cast<zWindow*>(under_) : nullptr, widget_under_);
  if (under_ != previous_under_) {
    zSprite2D* previous = previous_under_;
    if (under_ && under_->IsWindow()) DispatchWindow(static_cast<zWindow*>(under_), kEventMouseEnter);
    if (previous && Contains(previous) && previous->IsWindow())
      DispatchWindow(static_cast<zWindow*>(previous), kEventMouseLeave);
  }

  // Buttons.
  const bool now[3] = {mouse.left, mouse.right, mouse.middle};
  for (int b = 0; b < 3; ++b) {
    previous_buttons_[b] = buttons_[b];
    buttons_[b] = now[b];
  }
  static const int32_t kClick[3] = {kEventLeftMouseClick, kEventRightMouseClick, kEventMiddleMouseClick};
  static const int32_t kDown[3] = {kEventLeftMouseDown, kEventRightMouseDown, kEventMiddleMouseDown};
  static const int32_t kUp[3] = {kEventLeftMouseUp, kEventRightMouseUp, kEventMiddleMouseUp};
  // The old targets are kept so a release is compared with the widget it was pressed on, before a
  // new press overwrites them.
  zWidget* targets_before[3] = {press_target_[0], press_target_[1], press_target_[2]};
  for (int b = 0; b < 3; ++b)
    if (buttons_[b] && !previous_buttons_[b]) press_target_[b] = widget_under_;

  // While a window is being dragged, no widget button or move events are sent.
  if (!dragging_) {
    if (widget_under_) {
      // widget_under_ is checked again on each pass because a handler that deletes its window
      // clears it.
      for (int b = 0; b < 3 && widget_under_; ++b) {
        if (!buttons_[b] && previous_buttons_[b]) {
          // A click needs the press and the release on the same widget, with that widget also
          // under the cursor last frame; otherwise only an Up is sent.
          const bool click = targets_before[b] == widget_under_ && previous_widget_under_ == widget_under_;
          Dispatch(widget_under_, click ? kClick[b] : kUp[b]);
        } else if (buttons_[b] && !previous_buttons_[b]) {
          Dispatch(widget_under_, kDown[b]);
        }
      }
      if (moved && widget_under_) Dispatch(widget_under_, kEventMouseMove);
    } else if (under_ && buttons_[0] && !previous_buttons_[0] && (under_->Style() & kStyleMovable)) {
      dragging_ = under_;
    }
  }
  // Releasing the left button always ends the drag.
  if (dragging_ && !buttons_[0]) dragging_ = nullptr;

  last_x_ = px, last_y_ = py;
  have_last_ = true;
  if (--in_frame_ == 0) ReleaseGraveyard();
}

void zScene2D::UpdateHover(zWindow* window, zWidget* widget) {
  std::vector<zWidget*> now;
  // The chain runs from root to leaf, so enters and leaves go root first; OwnsWidget skips widgets
  // already deleted.
  for (zWidget* w = widget; w; w = w->Parent()) now.insert(now.begin(), w);
  std::vector<zWidget*> before = hovered_;
  hovered_ = now;
  for (zWidget* w : now)
    if (std::find(before.begin(), before.end(), w) == before.end() && OwnsWidget(w)) Dispatch(w, kEventMouseEnter);
  for (zWidget* w : before)
    if (std::find(now.begin(), now.end(), w) == now.end() && OwnsWidget(w)) Dispatch(w, kEventMouseLeave);
}

namespace {

// Calls handler(event, table) with the handler's context as `this`; the
// table is on top of the stack. Pops the table.
void CallHandler(const zEventHandler& h, int32_t event) {
  HSQUIRRELVM vm = h.closure.VM();
  // table is the index of the event table. The stack gets the closure, the context or root table
  // as `this`, the event and a copy of the table; the call takes those three arguments. Settling
  // at table - 1 pops the table too.
  const SQInteger table = sq_gettop(vm);
  h.closure.Push();
  if (h.context.IsNull()) sq_pushroottable(vm);
  else h.context.Push();
  sq_pushinteger(vm, event);
  sq_push(vm, table);
  if (SQ_FAILED(sq_call(vm, 3, SQFalse, SQTrue)))
    ZLOG_ERROR("zScene2D::Dispatch") << "Event handler " << event << " failed.\n";
  sq_settop(vm, table - 1);
}

}  // namespace

bool zScene2D::Dispatch(zWidget* widget, int32_t event) {
  // Unowned widgets, widgets in a window outside the scene, and windows under a modal lock get
  // nothing.
  if (!widget || !OwnsWidget(widget)) return false;
  zWindow* window = widget->Window();
  if (!window || !Contains(window) || (window->Style() & kStyleModalLock)) return false;
  // The event bubbles from the widget up its parents, and only the first handler found runs; the
  // table always names the widget first hit, not the one handling it.
  for (zWidget* w = widget; w; w = w->Parent()) {
    const zEventHandler* h = w->Events().Find(event);
    if (!h) continue;
    HSQUIRRELVM vm = h->closure.VM();
    const SQInteger top = sq_gettop(vm);
    sq_newtable(vm);
    zPushScriptHandleWithLife(vm, kUIHandleWindow, window, window->Life());
    Slot(vm, "window");
    zPushScriptHandleWithLife(vm, kUIHandleWidget, widget, widget->Life());
    Slot(vm, "widget");
    SlotInteger(vm, "id", widget->Id());
    SlotInteger(vm, "cursor_id", 0);
    SlotInteger(vm, "x", static_cast<SQInteger>(cursor_x_));
    SlotInteger(vm, "y", static_cast<SQInteger>(cursor_y_));
    SlotBool(vm, "left_down", buttons_[0]);
    SlotBool(vm, "right_down", buttons_[1]);
    SlotBool(vm, "middle_down", buttons_[2]);
    // A copy is taken because the handler may change the event table it came from.
    const zEventHandler handler = *h;  // the table may change under the call
    CallHandler(handler, event);
    sq_settop(vm, top);
    return true;
  }
  // With no widget handler, the window's handler is tried; without one, a left press starts
  // dragging a movable window and a right press toggles shading on a skinned window with a title
  // bar.
  if (DispatchWindow(window, event)) return true;
  if (event == kEventLeftMouseDown && (window->Style() & kStyleMovable)) dragging_ = window;
  if (event == kEventRightMouseDown && window->IsSkinned() && window->HasTitleBar()) {
    const bool shade = !window->IsShaded();
    window->SetShaded(shade);
    DispatchWindow(window, shade ? kEventShade : kEventUnshade);
  }
  return false;
}

bool zScene2D::DispatchWindow(zWindow* window, int32_t event) {
  // The window's table gives the window's own position as x and y, not the cursor's.
  if (!window || !Contains(window) || (window->Style() & kStyleModalLock)) return false;
  const zEventHandler* h = window->Events().Find(event);
  if (!h) return false;
  HSQUIRRELVM vm = h->closure.VM();
  const SQInteger top = sq_gettop(vm);
  sq_newtable(vm);
  zPushScriptHandleWithLife(vm, kUIHandleWindow, window, window->Life());
  Slot(vm, "window");
  SlotInteger(vm, "cursor_id", 0);
  SlotInteger(vm, "x", static_cast<SQInteger>(window->x));
  SlotInteger(vm, "y", static_cast<SQInteger>(window->y));
  const zEventHandler handler = *h;
  CallHandler(handler, event);
  sq_settop(vm, top);
  return true;
}

void zScene2D::Draw() {
  // The count is reset even when there is no renderer.
  drawn_windows_ = 0;
  zRenderer* r = engine_ ? engine_->Renderer() : nullptr;
  if (!r) return;
  float ow = 0.0f, oh = 0.0f;
  r->GetOutputSize(ow, oh);
  // The output size is kept from earlier frames when the renderer reports a size of zero or less.
  if (ow > 0.0f && oh > 0.0f) view_.output_width = ow, view_.output_height = oh;
  view_.display_aspect = Korvane::State().display_aspect_ratio > 0.0f ? Korvane::State().display_aspect_ratio : 1.0f;
  ++in_frame_;
  // The cursor is skipped here and drawn last, above every window; windows deleted by draw
  // callbacks are skipped.
  for (zSprite2D* w : TakeWindowSnapshot()) {
    if (w == cursor_ || !Contains(w)) continue;
    w->Draw(r, view_);
    ++drawn_windows_;
  }
  DropWindowSnapshot();
  if (cursor_) cursor_->Draw(r, view_);
  // The fade covers the whole output in device corners with fade_ as its alpha; amounts up to 0.01
  // are not drawn.
  if (fade_ > 0.01f) {
    const zVector2 corners[4] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
    zRenderColor color{fade_color_[0], fade_color_[1], fade_color_[2], fade_};
    r->DrawQuad2D(corners, nullptr, nullptr, color, false);
  }
  if (--in_frame_ == 0) ReleaseGraveyard();
}
