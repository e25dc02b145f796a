#pragma once
// zScene2D: the user interface of a scene or a project layer. It owns its
// windows and sprites (back-most first), the widgets made on it, an internal
// resolution all of them are placed in, a cursor window, a global fade and a
// script unit. Every frame it runs the script, fixes the z-order, reads the
// mouse, sends events to script handlers and draws each window as one quad.
//
// Windows deleted while the frame runs (from an event handler) leave every
// list and all mouse state at once; their memory goes at the end of the
// frame. Their script handles read as null from the moment of deletion.

#include <cstdint>
#include <deque>
#include <vector>

#include "framework/data_structure/zstring.h"
#include "framework/metafile/zmetaserializable.h"
#include "script/zscripthandle.h"
#include "script/zscriptunit.h"
#include "picture/zpicture.h"
#include "ui/ztext.h"
#include "ui/zuicommandlist.h"

class Korvane;
class zScriptMaster;
class zRenderer;
class zSprite2D;
class zWindow;
class zWidget;
class zTextWidget;
class zPictureWidget;
class zCheckWidget;

// The one place where positions change between the scene's internal pixels,
// the output's device coordinates and the normalised mouse position.
struct zUIView {
  float internal_width = 1280.0f, internal_height = 960.0f;
  float output_width = 1280.0f, output_height = 960.0f;
  float display_aspect = 1.0f;
  // x scale that keeps internal pixels square on the output.
  float InvariantScale() const;
  // Internal pixels to device coordinates (-1..1, y up).
  void ToDevice(float x, float y, bool invariant, float& dx, float& dy) const;
  // Normalised mouse position (0..1 across the output) to internal pixels.
  void CursorToScene(float nx, float ny, bool invariant, float& x, float& y) const;
};

// The mouse as the input layer sees it: normalised position and buttons.
struct zUIMouse {
  float x = 0.0f, y = 0.0f;
  bool left = false, right = false, middle = false;
};
using zUIMouseSource = bool (*)(zUIMouse& mouse);

// The frame every window of a 2D scene is drawn in, unless it has no skin
// style or a background picture: eight pictures and the title settings.
struct zUISkin {
  enum Piece { kTop, kLeft, kRight, kBottom, kTopLeft, kTopRight, kBottomLeft, kBottomRight, kPieces };
  zPicture pieces[kPieces];
  zTextColor fill{0, 0, 0, 255};
  zTextColor title_color{255, 255, 255, 255};
  int32_t title_top = 0;
  int32_t title_bar_height = 0;
  int32_t title_size = 16;
  zString font_name;
  bool valid = false;  // all eight pictures loaded
  void Reset();
};

class zScene2D : public zMetaSerializable {
 public:
  static constexpr int32_t kMaxWindows = 4096;
  static constexpr int32_t kMaxWidgets = 65536;
  static constexpr int32_t kMaxResolution = 16384;

  zScene2D(Korvane* engine, zScriptMaster* master);
  ~zScene2D() override;
  zScene2D(const zScene2D&) = delete;
  zScene2D& operator=(const zScene2D&) = delete;

  // Installed by the runtime (the input devices) or by tests.
  static void SetMouseSource(zUIMouseSource source);

  Korvane* Engine() const { return engine_; }
  zScriptMaster* Master() const { return master_; }
  zHandleLife* Life() const { return life_; }

  // --- file and script -------------------------------------------------------------------
  bool FromMetaTag(zMetaFile* document, zMetaTag* tag) override;
  zMetaTag* AsMetaTag(zMetaFile* document) override;
  bool FromFile(const zString& path);
  const zString& Path() const { return path_; }
  void Setup();   // opens the script unit, OnSetup
  void Reset();   // OnReset
  zScriptUnit& Script() { return script_; }
  const zScriptUnit& Script() const { return script_; }

  // --- windows ---------------------------------------------------------------------------
  zWindow* AddWindow(int32_t id, float x, float y, float width, float height);
  zSprite2D* AddSprite(int32_t id, float x, float y, float width, float height);
  void DeleteWindow(zSprite2D* window);
  // Deletes every window, sprite and widget, the cursor, and resets fade,
  // mouse and drag state.
  void Clear();
  const std::vector<zSprite2D*>& Windows() const { return windows_; }
  bool Contains(const zSprite2D* window) const;
  void MoveToFront(zSprite2D* w);
  void MoveToBack(zSprite2D* w);
  void MoveToFrontOf(zSprite2D* w, zSprite2D* other);
  void MoveToBackOf(zSprite2D* w, zSprite2D* other);
  void Centre(zSprite2D* w);
  // Modal lock: every window that is not w and does not descend from it
  // gets the lock mark; Unlock clears them all.
  void LockToWindow(zSprite2D* w);
  void Unlock();

  // --- widgets ---------------------------------------------------------------------------
  zWidget* AddWidget(int32_t kind, int32_t id);
  zTextWidget* AddTextWidget(int32_t id, const zString& text, const zString& font);
  zPictureWidget* AddBitmapWidget(int32_t id, const zString& picture_name);
  zPictureWidget* AddCanvasWidget(int32_t id, int32_t width, int32_t height);
  // Box pictures "ui/ui_check_true.tga" and "ui/ui_check_false.tga".
  zCheckWidget* AddCheckWidget(int32_t id, const zString& label, const zString& font, bool state);
  bool OwnsWidget(const zWidget* widget) const;
  // Loads a picture through the engine's picture cache (null when missing).
  zPicture* LoadBitmap(const zString& name);
  void UnloadBitmap(const zString& name);

  // --- settings --------------------------------------------------------------------------
  void SetInternalResolution(int32_t width, int32_t height);
  float InternalWidth() const { return view_.internal_width; }
  float InternalHeight() const { return view_.internal_height; }
  void SetGlobalFade(float amount) { fade_ = amount < 0.0f ? 0.0f : (amount > 1.0f ? 1.0f : amount); }
  float GlobalFade() const { return fade_; }
  const float* GlobalFadeColor() const { return fade_color_; }
  void SetGlobalFadeColor(int32_t r, int32_t g, int32_t b);
  // Skin from eight picture names (top, left, right, bottom edges, then the
  // top-left, top-right, bottom-left, bottom-right corners), the fill and
  // title colours (0xAABBGGRR), the title's top offset, bar height and size,
  // and the title font. True when all eight pictures loaded.
  bool SetSkin(const zString* names, const int32_t* values, const zString& font);
  // The same with pictures at hand (copied; a null or empty one: invalid).
  bool SetSkinPictures(const zPicture* const* pictures, const int32_t* values, const zString& font);
  const zUISkin& Skin() const { return skin_; }
  // Command list of the scene itself (owned; null drops it).
  void SetCommandList(zUICommandList* list);
  zUICommandList* CommandList() const { return commands_; }
  // Command lists advance with the raw frame time instead of the scaled one.
  void SetUseRawClock(bool raw) { raw_clock_ = raw; }
  // Replaces the cursor window (empty name: none).
  bool SetCursor(const zString& picture_name);
  // The same with a picture at hand (copied; null: no cursor).
  bool SetCursorPicture(const zString& name, const zPicture* picture);
  zWindow* CursorWindow() const { return cursor_; }
  void SetCursorAutoHideDelay(float seconds);
  zSprite2D* WindowBelowCursor() const { return under_; }
  void SetViewTranslation(float x, float y) {
    view_x_ = x;
    view_y_ = y;
  }

  // --- the frame -------------------------------------------------------------------------
  // Script (unless no_script), z-order, input and events, drawing.
  void Frame(bool no_script);
  void FixZOrder();
  // Runs the scene's command list, then every window's, for dt seconds.
  void AdvanceCommandLists(float dt);
  void ProcessInput();
  void Draw();
  const zUIView& View() const { return view_; }
  // Drawing window count of the last frame (tests and statistics).
  int32_t DrawnWindows() const { return drawn_windows_; }

 private:
  friend class zWindow;
  bool CanAddWindow() const;
  void ForgetSprite(zSprite2D* w);
  void DeleteTree(zWidget* root);
  bool Dispatch(zWidget* widget, int32_t event);
  bool DispatchWindow(zWindow* window, int32_t event);
  void UpdateHover(zWindow* window, zWidget* widget);
  void ReleaseGraveyard();
  // The window order as a walk starts: callbacks met on the way may add,
  // move or delete windows. One buffer per nesting level, kept between
  // frames, so a steady frame allocates nothing.
  const std::vector<zSprite2D*>& TakeWindowSnapshot();
  void DropWindowSnapshot() { --snapshot_depth_; }

  Korvane* engine_;
  zScriptMaster* master_;
  zHandleLife* life_;
  zManagerScriptUnit script_;
  zString path_;
  std::vector<zSprite2D*> windows_;
  std::vector<zSprite2D*> zorder_scratch_;  // FixZOrder's buffer
  std::deque<std::vector<zSprite2D*>> snapshots_;  // a deque keeps outer levels in place
  size_t snapshot_depth_ = 0;
  std::vector<zWidget*> widgets_;
  std::vector<zSprite2D*> graveyard_;
  std::vector<zWidget*> widget_graveyard_;
  std::vector<zString> bitmaps_;
  zUIView view_;
  float view_x_ = 0.0f, view_y_ = 0.0f;
  float fade_ = 0.0f;
  float fade_color_[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  zWindow* cursor_ = nullptr;
  float auto_hide_delay_ = 0.0f;
  double time_ = 0.0;
  double last_move_time_ = 0.0;
  // Mouse state.
  float cursor_x_ = 0.0f, cursor_y_ = 0.0f;
  float last_x_ = -1.0f, last_y_ = -1.0f;
  bool have_last_ = false;
  zSprite2D* under_ = nullptr;
  zSprite2D* previous_under_ = nullptr;
  zWidget* widget_under_ = nullptr;
  zWidget* previous_widget_under_ = nullptr;
  zWidget* press_target_[3] = {nullptr, nullptr, nullptr};
  bool buttons_[3] = {false, false, false};
  bool previous_buttons_[3] = {false, false, false};
  std::vector<zWidget*> hovered_;
  zSprite2D* dragging_ = nullptr;
  int32_t in_frame_ = 0;
  int32_t drawn_windows_ = 0;
  zUISkin skin_;
  zUICommandList* commands_ = nullptr;
  bool raw_clock_ = false;
};

