#pragma once
// zSprite2D: a textured quad of a 2D scene, placed in the scene's internal
// pixels (position, pivot, size, scale, angle, opacity, parent chain).
// zWindow adds a frame, a title, a widget tree and the cache picture the
// window composes in software when something changed ("Window Cache"); on
// screen every window is one textured quad.

#include <cstdint>
#include <vector>

#include "framework/data_structure/zstring.h"
#include "script/zscripthandle.h"
#include "ui/zevents.h"
#include "ui/ztext.h"
#include "ui/zuicommandlist.h"

class zScene2D;
class zTexture;
class zRenderer;
class zWidget;
class zTextWidget;
class zPicture;
struct zUIView;

// Style bits.
enum : uint32_t {
  kStyleBlendAdditive = 1,
  kStyleAlwaysOnTop = 2,
  kStyleAlwaysBehind = 4,
  kStyleNonSensitive = 8,
  kStyleResolutionInvariant = 16,
  kStyleLockUV = 32,
  kStyleNonSkinned = 64,
  kStyleModalLock = 128,  // set by UILockToWindow only
  kStyleNoTitleBar = 256,
  kStyleMovable = 512,
};

// Title bar of windows drawn without a skin.
inline constexpr int32_t kPlainTitleBarHeight = 22;
inline constexpr int32_t kPlainTitleSize = 14;

class zSprite2D {
 public:
  zSprite2D(zScene2D* scene, int32_t id, bool is_window);
  virtual ~zSprite2D();
  zSprite2D(const zSprite2D&) = delete;
  zSprite2D& operator=(const zSprite2D&) = delete;

  zScene2D* Scene() const { return scene_; }
  int32_t Id() const { return id_; }
  bool IsWindow() const { return is_window_; }
  zHandleLife* Life() const { return life_; }

  zSprite2D* Parent() const { return parent_; }
  // Refused (false, logged) when it would make a cycle.
  bool SetParent(zSprite2D* parent);

  bool IsShown() const { return shown_; }
  void Show(bool shown) { shown_ = shown; }
  // Shown with every ancestor shown.
  bool IsVisibleChain() const;
  float ChainOpacity() const;

  uint32_t Style() const { return style_; }
  void SetStyle(uint32_t style) { style_ = style; }

  float x = 0.0f, y = 0.0f;
  float pivot_x = 0.0f, pivot_y = 0.0f;
  float width = 16.0f, height = 16.0f;
  float scale_x = 1.0f, scale_y = 1.0f;
  float angle = 0.0f;
  bool flip_u = false, flip_v = false;
  float Opacity() const { return opacity_; }
  void SetOpacity(float o) { opacity_ = o < 0.0f ? 0.0f : (o > 1.0f ? 1.0f : o); }

  // Scene recorder marks: left out of records (window flag 0x20), placed by
  // the replay under way (0x10).
  bool exclude_from_record = false;
  bool replay_driven = false;

  // Maps a point of the sprite's own rectangle (pixels) to scene pixels
  // through the sprite and its parents.
  void ToScene(float lx, float ly, float& sx, float& sy) const;
  // The quad's texture (a window's cache; a sprite's given texture).
  zTexture* Texture() const { return texture_; }
  void SetTexture(zTexture* texture) { texture_ = texture; }

  // Draws the quad (after the window composed its picture).
  virtual void Draw(zRenderer* renderer, const zUIView& view);

  // The sprite's command list (owned; null drops it).
  void SetCommandList(zUICommandList* list);
  zUICommandList* CommandList() const { return commands_; }

 protected:
  // The quad cut to the top `visible` pixels of the sprite, its opacity
  // multiplied by `fade`.
  void DrawQuad(zRenderer* renderer, const zUIView& view, float visible, float fade);

  zTexture* texture_ = nullptr;

 private:
  zScene2D* scene_;
  int32_t id_;
  bool is_window_;
  zHandleLife* life_;
  zSprite2D* parent_ = nullptr;
  bool shown_ = true;
  uint32_t style_ = 0;
  float opacity_ = 1.0f;
  zUICommandList* commands_ = nullptr;
};

class zWindow : public zSprite2D {
 public:
  zWindow(zScene2D* scene, int32_t id);
  ~zWindow() override;

  const zString& Title() const { return title_; }
  void SetTitle(const zString& title);
  void SetBackgroundColor(const zTextColor& color);
  // A copy of the picture (null: none); also sets StyleNonSkinned.
  void SetBackgroundPicture(const zString& name, const zPicture* picture);
  const zString& BackgroundPictureName() const { return background_name_; }

  zWidget* BaseWidget() const { return base_; }
  // Refused when the widget has a parent or already roots another window.
  bool SetBaseWidget(zWidget* widget);
  void ForgetWidget(zWidget* widget);  // the scene deletes a widget of this tree

  zEventTable& Events() { return events_; }
  void Invalidate() { dirty_ = true; }
  // Lays the tree out in the client rectangle now.
  void ForceLayout();
  // Composes the frame and widgets into the cache picture now (true when
  // the picture exists) and marks it for upload.
  bool Compose();
  // Composes when the window or its tree changed (the frame does this before
  // reading the mouse, so hit tests see the current layout). When only
  // widgets changed, just their old and new rectangles are redrawn and
  // uploaded.
  void ComposeIfDirty();
  // The client rectangle in window pixels.
  zTextRect ClientRect() const;
  // Number of compositions so far (dirty marks at work).
  uint64_t ComposeCount() const { return compose_count_; }
  uint64_t UploadCount() const { return upload_count_; }
  zPicture* CachePicture() const;
  // Drawn with the scene's skin (valid skin, no StyleNonSkinned, no
  // background picture).
  bool IsSkinned() const;
  // Shading folds the window to its title bar (EventShade / EventUnshade
  // are sent by the scene).
  bool IsShaded() const { return shaded_; }
  void SetShaded(bool shaded);
  int32_t TitleBarHeight() const;
  bool HasTitleBar() const;

  void Draw(zRenderer* renderer, const zUIView& view) override;

 private:
  bool EnsureCache();
  void ComposeSkin(zPicture* picture, const zTextRect& clip);
  // Draws frame, title and tree clipped to the rectangle.
  void ComposeRect(const zTextRect& clip);
  // Re-lays the tree out and redraws only where widgets changed.
  bool ComposeDirtyPart();
  void UploadPart(zRenderer* renderer);

  zString title_;
  zTextWidget* title_widget_ = nullptr;
  zTextColor background_{40, 44, 52, 230};
  zString background_name_;
  zPicture* background_picture_ = nullptr;
  zWidget* base_ = nullptr;
  zEventTable events_;
  zTexture* cache_ = nullptr;
  bool dirty_ = true;
  bool needs_upload_ = false;
  bool shaded_ = false;
  zTextRect upload_rect_;
  std::vector<uint8_t> upload_buffer_;
  uint64_t compose_count_ = 0;
  // ComposeDirtyPart's buffers, kept between frames.
  std::vector<zWidget*> part_widgets_;
  std::vector<zTextRect> part_rects_;
  std::vector<uint8_t> part_dirty_;
  uint64_t upload_count_ = 0;
};
