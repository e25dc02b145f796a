// Sprites and windows: transform, composition of the cache picture, upload
// and the on-screen quad.
#include "ui/zwindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/korvane.h"
#include "core/zrenderer.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"
#include "picture/zpixelformat.h"
#include "ui/zfont.h"
#include "ui/zscene2d.h"
#include "ui/zwidget.h"

namespace {

// Intersection of two rectangles. With no overlap the result is empty (right <= left or bottom <=
// top), and callers test for that. For example, {0,0,100,50} and {80,40,200,90} give
// {80,40,100,50}.
zTextRect Clip(const zTextRect& a, const zTextRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

}  // namespace

// --- sprite ------------------------------------------------------------------------------

zSprite2D::zSprite2D(zScene2D* scene, int32_t id, bool is_window)
    : scene_(scene), id_(id), is_window_(is_window), life_(zHandleLifeNew()) {}

// The command list is owned and deleted here. The life record made in the constructor has alive
// set to false before it goes to zHandleLifeRelease.
zSprite2D::~zSprite2D() {
  delete commands_;
  if (life_) {
    life_->alive = false;
    zHandleLifeRelease(life_);
  }
}

// Walks up from the proposed parent. If this sprite appears on that chain, the link would make a
// cycle, so it is refused; passing this sprite itself fails at the first step. A null parent is
// always accepted and unlinks the sprite.
bool zSprite2D::SetParent(zSprite2D* parent) {
  for (zSprite2D* p = parent; p; p = p->parent_)
    if (p == this) {
      ZLOG_ERROR("zSprite2D::SetParent") << "Window " << id_ << " cannot be its own ancestor.\n";
      return false;
    }
  parent_ = parent;
  return true;
}

bool zSprite2D::IsVisibleChain() const {
  for (const zSprite2D* s = this; s; s = s->parent_)
    if (!s->shown_) return false;
  return true;
}

// Opacities multiply up the parent chain. A 0.5 sprite under a 0.5 parent gives 0.25.
float zSprite2D::ChainOpacity() const {
  float o = 1.0f;
  for (const zSprite2D* s = this; s; s = s->parent_) o *= s->opacity_;
  return o;
}

// The sprite's own pivot, scale, rotation and position apply first; each parent then adds only its
// rotation and position. For example, lx 10, pivot 0, scale 2, angle 0 and x 5 give sx 25, and a
// parent at x 100 with angle 0 makes it 125.
void zSprite2D::ToScene(float lx, float ly, float& sx, float& sy) const {
  float px = (lx - pivot_x) * scale_x, py = (ly - pivot_y) * scale_y;
  const float c = std::cos(angle), s = std::sin(angle);
  sx = px * c - py * s + x;
  sy = px * s + py * c + y;
  for (const zSprite2D* p = parent_; p; p = p->parent_) {
    const float pc = std::cos(p->angle), ps = std::sin(p->angle);
    const float qx = sx * pc - sy * ps + p->x, qy = sx * ps + sy * pc + p->y;
    sx = qx, sy = qy;
  }
}

// Installing the list already held does nothing, so it is not deleted while still in use. Null
// deletes the current list.
void zSprite2D::SetCommandList(zUICommandList* list) {
  if (list == commands_) return;
  delete commands_;
  commands_ = list;
}

void zSprite2D::Draw(zRenderer* renderer, const zUIView& view) { DrawQuad(renderer, view, height, 1.0f); }

void zSprite2D::DrawQuad(zRenderer* renderer, const zUIView& view, float visible, float fade) {
  if (!renderer || !IsVisibleChain() || !texture_) return;
  const float opacity = ChainOpacity() * fade;
  // Also keeps the division by height below away from zero.
  if (opacity <= 0.0f || height <= 0.0f) return;
  visible = std::clamp(visible, 0.0f, height);
  const float part = visible / height;
  const bool invariant = (style_ & kStyleResolutionInvariant) != 0;
  const float local[4][2] = {{0.0f, 0.0f}, {width, 0.0f}, {width, visible}, {0.0f, visible}};
  zVector2 corners[4];
  for (int i = 0; i < 4; ++i) {
    float sx, sy;
    ToScene(local[i][0], local[i][1], sx, sy);
    view.ToDevice(sx, sy, invariant, corners[i].x, corners[i].y);
  }
  const float u0 = flip_u ? 1.0f : 0.0f, u1 = 1.0f - u0;
  const float v0 = flip_v ? 1.0f : 0.0f, v1 = flip_v ? 1.0f - part : part;
  const zVector2 uvs[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  renderer->DrawQuad2D(corners, uvs, texture_, {1.0f, 1.0f, 1.0f, opacity}, (style_ & kStyleBlendAdditive) != 0);
}

// --- window ------------------------------------------------------------------------------

zWindow::zWindow(zScene2D* scene, int32_t id) : zSprite2D(scene, id, true), title_("Titleless Window") {
  // Default size is 320 by 200. The title widget (id -1) may fail to allocate; every later use
  // checks it for null.
  width = 320.0f;
  height = 200.0f;
  title_widget_ = new (std::nothrow) zTextWidget(scene, -1, title_, "");
  if (title_widget_) {
    zTextParams p = title_widget_->Params();
    p.size = kPlainTitleSize;
    title_widget_->SetParams(p);
    title_widget_->SetHAlign(kWidgetAlignLeft);
    title_widget_->SetVAlign(kWidgetAlignMiddle);
  }
}

// Deletes the title widget, background copy and cache texture it owns. The base widget is not
// deleted here.
zWindow::~zWindow() {
  delete title_widget_;
  delete background_picture_;
  delete cache_;
}

void zWindow::SetTitle(const zString& title) {
  if (title == title_) return;
  title_ = title;
  if (title_widget_) title_widget_->SetText(title);
  dirty_ = true;
}

void zWindow::SetBackgroundColor(const zTextColor& color) {
  if (color == background_) return;
  background_ = color;
  dirty_ = true;
}

// Always drops the previous copy and marks the window dirty, even when nothing is replaced. The
// copy is converted to RGBA8 because zUIBlendPicture blends RGBA8 sources. A failed copy or
// conversion leaves no background picture. Clearing the picture does not remove kStyleNonSkinned.
void zWindow::SetBackgroundPicture(const zString& name, const zPicture* picture) {
  delete background_picture_;
  background_picture_ = nullptr;
  background_name_ = name;
  dirty_ = true;
  if (!picture || !picture->HasPixels()) return;
  zPicture* copy = new (std::nothrow) zPicture;
  if (!copy || !copy->CopyFrom(*picture) ||
      (copy->PixelFormat() != zPicture::kFormatRGBA8 && !copy->ConvertFormat(kPixelDefault))) {
    delete copy;
    return;
  }
  background_picture_ = copy;
  SetStyle(Style() | kStyleNonSkinned);
}

// The widget is refused if it has a parent, belongs to another window, or is not owned by this
// scene. The old base gets its window cleared before the new one is linked. Null detaches the
// current base.
bool zWindow::SetBaseWidget(zWidget* widget) {
  if (widget == base_) return true;
  if (widget && (widget->Parent() || (widget->Window() && widget->Window() != this) || !Scene()->OwnsWidget(widget))) {
    ZLOG_ERROR("zWindow::SetBaseWidget") << "Widget " << widget->Id() << " already belongs to a tree.\n";
    return false;
  }
  if (base_) base_->SetWindow(nullptr);
  base_ = widget;
  if (base_) base_->SetWindow(this);
  dirty_ = true;
  return true;
}

// Only drops the pointer; the widget's window is not reset.
void zWindow::ForgetWidget(zWidget* widget) {
  if (widget && widget == base_) base_ = nullptr;
}

bool zWindow::HasTitleBar() const { return !(Style() & kStyleNoTitleBar); }

bool zWindow::IsSkinned() const {
  return Scene()->Skin().valid && !(Style() & kStyleNonSkinned) && !background_picture_;
}

// A skinned window takes the skin's bar height even when kStyleNoTitleBar is set.
int32_t zWindow::TitleBarHeight() const {
  if (IsSkinned()) return Scene()->Skin().title_bar_height;
  return HasTitleBar() ? kPlainTitleBarHeight : 0;
}

// Shading does not mark dirty, because ComposeIfDirty skips a shaded window that has a cache.
void zWindow::SetShaded(bool shaded) {
  if (shaded == shaded_) return;
  shaded_ = shaded;
  // Unshading redraws what was folded away.
  if (!shaded) dirty_ = true;
}

// Uses the cache size when a cache exists, else the truncated width and height. Skinned windows
// inset the client area by the corner pieces and by the bar height plus 4. Plain windows lose the
// 22-pixel bar, capped at the height; a 15-pixel-high plain window has an empty client rectangle.
zTextRect zWindow::ClientRect() const {
  zPicture* p = CachePicture();
  const int32_t w = p ? p->Width() : static_cast<int32_t>(width), h = p ? p->Height() : static_cast<int32_t>(height);
  if (IsSkinned()) {
    const zUISkin& skin = Scene()->Skin();
    const zPicture& tl = skin.pieces[zUISkin::kTopLeft];
    const zPicture& br = skin.pieces[zUISkin::kBottomRight];
    return {tl.Width(), std::min(skin.title_bar_height + 4, h), w - br.Width(), h - br.Height()};
  }
  const int32_t top = HasTitleBar() ? std::min(kPlainTitleBarHeight, h) : 0;
  return {0, top, w, h};
}

// Clears to transparent, fills the interior with skin.fill, blends the four corners, then tiles
// the edges. The zero-size guards in the loops stop them from never ending. For example, w 100
// with left and right corner widths 10 and 12 and a top piece 16 wide puts tiles at 10, 26, 42, 58
// and 74; the last is cut at 88 by its span.
void zWindow::ComposeSkin(zPicture* picture, const zTextRect& clip) {
  const zUISkin& skin = Scene()->Skin();
  const int32_t w = picture->Width(), h = picture->Height();
  const zPicture* p = skin.pieces;
  const zPicture &top = p[zUISkin::kTop], &left = p[zUISkin::kLeft], &right = p[zUISkin::kRight],
                 &bottom = p[zUISkin::kBottom], &tl = p[zUISkin::kTopLeft], &tr = p[zUISkin::kTopRight],
                 &bl = p[zUISkin::kBottomLeft], &br = p[zUISkin::kBottomRight];
  const zTextRect all = Clip({0, 0, w, h}, clip);
  zUIFillRect(picture, all, {0, 0, 0, 0});
  zUIFillRect(picture, Clip({tl.Width(), tl.Height(), w - br.Width(), h - br.Height()}, all), skin.fill);
  zUIBlendPicture(tl, picture, 0, 0, all);
  zUIBlendPicture(tr, picture, w - tr.Width(), 0, all);
  zUIBlendPicture(bl, picture, 0, h - bl.Height(), all);
  zUIBlendPicture(br, picture, w - br.Width(), h - br.Height(), all);
  // Edges tile between their corners; the last tile is cut by the clip.
  const zTextRect top_span{tl.Width(), 0, w - tr.Width(), h};
  for (int32_t x = top_span.left; top.Width() > 0 && x < top_span.right; x += top.Width())
    zUIBlendPicture(top, picture, x, 0, Clip(top_span, all));
  const zTextRect bottom_span{bl.Width(), 0, w - br.Width(), h};
  for (int32_t x = bottom_span.left; bottom.Width() > 0 && x < bottom_span.right; x += bottom.Width())
    zUIBlendPicture(bottom, picture, x, h - bottom.Height(), Clip(bottom_span, all));
  const zTextRect left_span{0, tl.Height(), w, h - bl.Height()};
  for (int32_t y = left_span.top; left.Height() > 0 && y < left_span.bottom; y += left.Height())
    zUIBlendPicture(left, picture, 0, y, Clip(left_span, all));
  const zTextRect right_span{0, tr.Height(), w, h - br.Height()};
  for (int32_t y = right_span.top; right.Height() > 0 && y < right_span.bottom; y += right.Height())
    zUIBlendPicture(right, picture, w - right.Width(), y, Clip(right_span, all));
}

zPicture* zWindow::CachePicture() const { return cache_ ? &cache_->picture : nullptr; }

// The size is ceil(width) by ceil(height), each clamped to 1 and to the smaller of the internal
// resolution and kPictureMaxSide; width 320.4 gives 321. A cache of the same size is kept.
// Otherwise a new texture replaces it, and its pixels are kept so UploadPart can read them later.
bool zWindow::EnsureCache() {
  // The cache is bounded by the internal resolution.
  const float max_w = std::min(Scene()->InternalWidth(), static_cast<float>(kPictureMaxSide));
  const float max_h = std::min(Scene()->InternalHeight(), static_cast<float>(kPictureMaxSide));
  const int32_t w = static_cast<int32_t>(std::clamp(std::ceil(width), 1.0f, max_w));
  const int32_t h = static_cast<int32_t>(std::clamp(std::ceil(height), 1.0f, max_h));
  if (cache_ && cache_->picture.Width() == w && cache_->picture.Height() == h) return true;
  delete cache_;
  cache_ = new (std::nothrow) zTexture(Scene()->Engine());
  if (!cache_) return false;
  cache_->picture.name = "Window Cache";
  cache_->flags = kTextureKeepPixels | kTextureFullSize;
  cache_->sizing_mode = 1;
  cache_->storage_format = kTextureRGBA8;
  if (!cache_->picture.Allocate(w, h)) {
    ZLOG_ERROR("zWindow::Compose") << "Cannot allocate the cache picture of window " << Id() << ".\n";
    delete cache_;
    cache_ = nullptr;
    return false;
  }
  texture_ = cache_;
  return true;
}

// The cache is ensured first so ClientRect measures the picture that will be drawn.
void zWindow::ForceLayout() {
  if (!base_ || !EnsureCache()) return;
  base_->Layout(ClientRect());
}

bool zWindow::Compose() {
  if (!EnsureCache()) return false;
  const zTextRect all{0, 0, cache_->picture.Width(), cache_->picture.Height()};
  ComposeRect(all);
  return true;
}

// Needs an existing cache. Background, title and tree are drawn in that order, each over the last,
// all limited to the clip.
void zWindow::ComposeRect(const zTextRect& clip) {
  zPicture* picture = &cache_->picture;
  const zTextRect all = Clip({0, 0, picture->Width(), picture->Height()}, clip);
  const bool skinned = IsSkinned();
  if (skinned) {
    ComposeSkin(picture, all);
  } else if (background_picture_) {
    zUIFillRect(picture, all, {0, 0, 0, 0});
    zUIBlendPicture(*background_picture_, picture, 0, 0, all);
  } else {
    zUIFillRect(picture, all, background_);
  }
  // Skinned: the title takes the skin's font, size and colour on every compose. Its bar runs from
  // skin.title_top down to title_bar_height, between the top corner pieces.
  if (skinned && HasTitleBar() && title_widget_) {
    const zUISkin& skin = Scene()->Skin();
    zTextParams p = title_widget_->Params();
    p.font = zFonts::Get(skin.font_name);
    p.size = skin.title_size;
    p.color = skin.title_color;
    title_widget_->SetParams(p);
    const zTextRect bar{skin.pieces[zUISkin::kTopLeft].Width(), skin.title_top,
                        picture->Width() - skin.pieces[zUISkin::kTopRight].Width(), skin.title_bar_height};
    title_widget_->Layout(bar);
    title_widget_->Draw(picture, Clip(bar, all));
    title_widget_->ClearDirtyTree();
  } else if (HasTitleBar() && title_widget_) {
    // Parameters are reset to the plain font and size only when they differ, so SetParams is not
    // called every time.
    if (title_widget_->Params().size != kPlainTitleSize || title_widget_->Params().font != zFonts::Get("")) {
      zTextParams p = title_widget_->Params();
      p.font = zFonts::Get("");
      p.size = kPlainTitleSize;
      p.color = zTextColor{};
      title_widget_->SetParams(p);
    }
    const zTextRect bar{0, 0, picture->Width(), std::min(kPlainTitleBarHeight, picture->Height())};
    if (!background_picture_) {
      // The bar is the background at half brightness, opaque; (40,44,52) gives (20,22,26,255).
      zTextColor dark{static_cast<uint8_t>(background_.r / 2), static_cast<uint8_t>(background_.g / 2),
                      static_cast<uint8_t>(background_.b / 2), 255};
      zUIFillRect(picture, Clip(bar, all), dark);
    }
    title_widget_->Layout({bar.left + 6, bar.top, bar.right - 6, bar.bottom});
    title_widget_->Draw(picture, Clip(bar, all));
    title_widget_->ClearDirtyTree();
  }
  // The tree is laid out in the client rectangle before drawing, so its rectangles match the
  // current picture size.
  if (base_) {
    const zTextRect client = ClientRect();
    base_->Layout(client);
    base_->Draw(picture, Clip(client, all));
    base_->ClearDirtyTree();
  }
  // The part to upload grows to cover what was drawn.
  if (!needs_upload_) upload_rect_ = all;
  else upload_rect_ = {std::min(upload_rect_.left, all.left), std::min(upload_rect_.top, all.top),
                       std::max(upload_rect_.right, all.right), std::max(upload_rect_.bottom, all.bottom)};
  // Only a compose of the whole picture clears the window's dirty mark; a partial one leaves it as
  // it was.
  if (all.left == 0 && all.top == 0 && all.right == picture->Width() && all.bottom == picture->Height()) dirty_ = false;
  needs_upload_ = true;
  ++compose_count_;
}

namespace {

// Pre-order walk: the indexes of widgets and rects match. Rectangles are taken before the next
// layout. Any dirty sizer or container sets layout_changed.
void CollectRects(zWidget* w, std::vector<zWidget*>& widgets, std::vector<zTextRect>& rects, bool& layout_changed) {
  widgets.push_back(w);
  rects.push_back(w->Rect());
  if (w->IsParentKind() && w->IsDirty()) layout_changed = true;
  for (zWidget* c : w->Children()) CollectRects(c, widgets, rects, layout_changed);
}

}  // namespace

// Called only with a base widget, from ComposeIfDirty. A new or failed cache means the picture is
// blank, so a full compose runs instead.
bool zWindow::ComposeDirtyPart() {
  zTexture* before = cache_;
  if (!EnsureCache() || cache_ != before) return Compose();
  // Children added, removed, hidden or re-shared: the whole tree moves.
  std::vector<zWidget*>& widgets = part_widgets_;
  std::vector<zTextRect>& old_rects = part_rects_;
  widgets.clear();
  old_rects.clear();
  bool layout_changed = false;
  CollectRects(base_, widgets, old_rects, layout_changed);
  if (layout_changed) return Compose();
  // Dirty flags are recorded before Layout runs, so they reflect the changes that prompted this
  // pass.
  std::vector<uint8_t>& was_dirty = part_dirty_;
  was_dirty.assign(widgets.size(), 0);
  for (size_t i = 0; i < widgets.size(); ++i) was_dirty[i] = widgets[i]->IsDirty() ? 1 : 0;
  base_->Layout(ClientRect());
  // The union of the old and new rectangles of every changed widget.
  zTextRect part{0, 0, 0, 0};
  bool any = false;
  // Empty rectangles are ignored. For example, a widget moving from {10,10,50,20} to {10,30,50,40}
  // grows the part to {10,10,50,40}.
  auto grow = [&](const zTextRect& r) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    part = any ? zTextRect{std::min(part.left, r.left), std::min(part.top, r.top), std::max(part.right, r.right),
                           std::max(part.bottom, r.bottom)}
               : r;
    any = true;
  };
  // A widget that is not dirty but moved because a sibling changed is caught by the rectangle
  // comparison.
  for (size_t i = 0; i < widgets.size(); ++i) {
    const zTextRect& now = widgets[i]->Rect();
    const zTextRect& old = old_rects[i];
    if (was_dirty[i] || now.left != old.left || now.top != old.top || now.right != old.right ||
        now.bottom != old.bottom) {
      grow(old);
      grow(now);
    }
  }
  // If nothing changed visibly, only the dirty marks are cleared, and no upload is queued.
  if (any) ComposeRect(Clip(part, ClientRect()));
  else base_->ClearDirtyTree();
  return true;
}

void zWindow::ComposeIfDirty() {
  // A shaded window keeps its picture until it unfolds.
  if (shaded_ && cache_) return;
  // With no cache yet, a full compose runs whatever the marks say.
  if (dirty_ || !cache_) Compose();
  else if (base_ && base_->IsTreeDirty()) ComposeDirtyPart();
}

// Sends only upload_rect_, clipped to the picture.
void zWindow::UploadPart(zRenderer* renderer) {
  const zPicture& p = cache_->picture;
  const zTextRect r = Clip(upload_rect_, {0, 0, p.Width(), p.Height()});
  if (r.right <= r.left || r.bottom <= r.top) return;
  // Full-width rows are contiguous in the picture, so they go straight from an offset. For
  // example, width 320 and top 22 give an offset of 22 × 320 × 4 = 28160 bytes.
  if (r.left == 0 && r.right == p.Width()) {
    renderer->UpdateTextureRect(cache_, 0, r.top, p.Width(), r.Height(),
                                p.Pixels() + static_cast<size_t>(r.top) * p.Width() * 4);
    return;
  }
  // Rows of a narrower part are packed first.
  const size_t row = static_cast<size_t>(r.Width()) * 4;
  upload_buffer_.resize(row * static_cast<size_t>(r.Height()));
  for (int32_t y = r.top; y < r.bottom; ++y)
    std::memcpy(upload_buffer_.data() + static_cast<size_t>(y - r.top) * row,
                p.Pixels() + (static_cast<size_t>(y) * p.Width() + r.left) * 4, row);
  renderer->UpdateTextureRect(cache_, r.left, r.top, r.Width(), r.Height(), upload_buffer_.data());
}

// Composing comes before the cache check because a first compose creates the cache. The first
// upload sets up the whole texture; later ones send only the changed part.
void zWindow::Draw(zRenderer* renderer, const zUIView& view) {
  if (!renderer || !IsVisibleChain() || ChainOpacity() <= 0.0f) return;
  ComposeIfDirty();
  if (!cache_) return;
  if (needs_upload_) {
    if (!cache_->IsSetUp()) renderer->SetupTexture(cache_);
    else UploadPart(renderer);
    needs_upload_ = false;
    ++upload_count_;
  }
  // A shaded window draws only its title bar rows, at half opacity.
  if (shaded_) DrawQuad(renderer, view, static_cast<float>(TitleBarHeight()), 0.5f);
  else zSprite2D::Draw(renderer, view);
}
