// Widget base, layout, text and picture widgets.
#include "ui/zwidget.h"

#include <algorithm>

#include "framework/data_structure/zlog.h"
#include "picture/zpixelformat.h"
#include "ui/zfont.h"

namespace {

// Disjoint rectangles produce an inverted result. Callers test left < right, or their loops simply
// do not run.
zTextRect Intersect(const zTextRect& a, const zTextRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

bool IsRGBA8(const zPicture* p) { return p && p->HasPixels() && p->PixelFormat() == zPicture::kFormatRGBA8; }

}  // namespace

// Spacers start with a formatting factor of 0.5 in both directions.
zWidget::zWidget(zScene2D* scene, int32_t id, int32_t kind) : scene_(scene), id_(id), kind_(kind), life_(zHandleLifeNew()) {
  if (kind == kWidgetSpacer) width_factor_ = height_factor_ = 0.5f;
}

// Children are orphaned rather than destroyed. Clearing their parent_ stops their later Detach
// from reaching this object. Marking life_ dead lets anything holding the handle see that the
// widget is gone.
zWidget::~zWidget() {
  Detach();
  for (zWidget* c : children_) c->parent_ = nullptr;
  if (life_) {
    life_->alive = false;
    zHandleLifeRelease(life_);
  }
}

// Also true when other is this widget.
bool zWidget::IsAncestorOf(const zWidget* other) const {
  for (const zWidget* w = other; w; w = w->parent_)
    if (w == this) return true;
  return false;
}

// Refusal cases: a leaf receiver, a child that already has a parent, a cycle (including adding a
// widget to itself), or a widget from another scene. child_rects_ stays parallel to children_,
// with the same index for each child.
bool zWidget::AddChild(zWidget* child, const zTextRect* rect) {
  if (!child || !IsParentKind()) return false;
  if (child->parent_) {
    ZLOG_ERROR("zWidget::AddChild") << "Widget " << child->id_ << " already has a parent.\n";
    return false;
  }
  if (child->IsAncestorOf(this)) {
    ZLOG_ERROR("zWidget::AddChild") << "Widget " << child->id_ << " cannot be its own descendant.\n";
    return false;
  }
  if (child->scene_ != scene_) {
    ZLOG_ERROR("zWidget::AddChild") << "Widget " << child->id_ << " belongs to another 2D scene.\n";
    return false;
  }
  child->parent_ = this;
  children_.push_back(child);
  child_rects_.push_back(rect ? *rect : zTextRect{});
  child->SetWindow(window_);
  dirty_ = true;
  return true;
}

// Moves the stored rectangle and keeps its size. Returns true even if nothing changed, and false
// only when child is not a child of this widget.
bool zWidget::SetChildPosition(zWidget* child, int32_t x, int32_t y) {
  for (size_t i = 0; i < children_.size(); ++i)
    if (children_[i] == child) {
      zTextRect& r = child_rects_[i];
      const int32_t w = r.Width(), h = r.Height();
      if (r.left == x && r.top == y) return true;
      r = {x, y, x + w, y + h};
      dirty_ = true;
      return true;
    }
  return false;
}

void zWidget::SetWindow(zWindow* window) {
  window_ = window;
  dirty_ = true;
  for (zWidget* c : children_) c->SetWindow(window);
}

// The same index is erased from both parallel vectors so they stay aligned.
void zWidget::Detach() {
  if (!parent_) return;
  std::vector<zWidget*>& siblings = parent_->children_;
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i] == this) {
      siblings.erase(siblings.begin() + static_cast<ptrdiff_t>(i));
      parent_->child_rects_.erase(parent_->child_rects_.begin() + static_cast<ptrdiff_t>(i));
      break;
    }
  parent_->dirty_ = true;
  parent_ = nullptr;
}

// Each setter marks the widget dirty only when the value actually changes.
void zWidget::SetHAlign(int32_t a) {
  if (a != halign_) dirty_ = true;
  halign_ = a;
}
void zWidget::SetVAlign(int32_t a) {
  if (a != valign_) dirty_ = true;
  valign_ = a;
}
void zWidget::SetFormattingSize(float w, float h) {
  // Negative factors clamp to 0, which makes the widget take no share in a sizer.
  if (w < 0.0f) w = 0.0f;
  if (h < 0.0f) h = 0.0f;
  if (w != width_factor_ || h != height_factor_) dirty_ = true;
  width_factor_ = w;
  height_factor_ = h;
}
void zWidget::SetBorders(int32_t l, int32_t t, int32_t r, int32_t b) {
  const int32_t v[4] = {l, t, r, b};
  for (int i = 0; i < 4; ++i) {
    // Each border is clamped to the range 0 to 4096 pixels.
    const int32_t c = std::clamp(v[i], 0, 4096);
    if (c != borders_[i]) dirty_ = true;
    borders_[i] = c;
  }
}
void zWidget::SetDrawDelimiter(bool on) {
  if (on != draw_delimiter_) dirty_ = true;
  draw_delimiter_ = on;
}
// The parent is marked as well because a hidden child's formatting size drops to 0, which changes
// how its siblings are sized.
void zWidget::SetHidden(bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  dirty_ = true;
  if (parent_) parent_->dirty_ = true;
}

bool zWidget::IsTreeDirty() const {
  if (dirty_) return true;
  for (const zWidget* c : children_)
    if (c->IsTreeDirty()) return true;
  return false;
}

void zWidget::ClearDirtyTree() {
  dirty_ = false;
  for (zWidget* c : children_) c->ClearDirtyTree();
}

// Sizers combine their children's sizes and then scale by their own factors. For example, a
// vertical sizer with child heights 1 and 0.5 and a factor of 1 gives h = 1.5. A leaf returns its
// own factors.
void zWidget::FormattingSize(float& w, float& h) const {
  w = h = 0.0f;
  if (hidden_) return;
  if (kind_ == kWidgetVerticalSizer || kind_ == kWidgetHorizontalSizer) {
    for (const zWidget* c : children_) {
      float cw, ch;
      c->FormattingSize(cw, ch);
      if (kind_ == kWidgetVerticalSizer) {
        w = std::max(w, cw);
        h += ch;
      } else {
        w += cw;
        h = std::max(h, ch);
      }
    }
    w *= width_factor_;
    h *= height_factor_;
    return;
  }
  w = width_factor_;
  h = height_factor_;
}

// Parent kinds take the whole cell. Leaves get their natural size, with the cell width as the wrap
// width, placed by alignment. For example, a cell width of 100 with nw 40 and middle alignment
// gives left = cell.left + 30. Fill stretches to the cell edge.
void zWidget::Layout(const zTextRect& cell) {
  if (IsParentKind()) {
    rect_ = cell;
  } else {
    int32_t nw = 0, nh = 0;
    NaturalSize(cell.Width(), nw, nh);
    int32_t left = cell.left, top = cell.top, right = cell.left + nw, bottom = cell.top + nh;
    if (halign_ == kWidgetAlignMiddle) left = cell.left + (cell.Width() - nw) / 2, right = left + nw;
    else if (halign_ == kWidgetAlignRight) left = cell.right - nw, right = cell.right;
    else if (halign_ == kWidgetAlignFill) right = cell.right;
    if (valign_ == kWidgetAlignMiddle) top = cell.top + (cell.Height() - nh) / 2, bottom = top + nh;
    else if (valign_ == kWidgetAlignBottom) top = cell.bottom - nh, bottom = cell.bottom;
    else if (valign_ == kWidgetAlignFill) bottom = cell.bottom;
    rect_ = {left, top, right, bottom};
  }
  LayoutChildren();
}

void zWidget::LayoutChildren() {
  if (children_.empty()) return;
  // Container child rectangles are offsets from the container's own top-left corner.
  if (kind_ == kWidgetContainer) {
    for (size_t i = 0; i < children_.size(); ++i) {
      const zTextRect& r = child_rects_[i];
      if (!children_[i]->hidden_)
        children_[i]->Layout({rect_.left + r.left, rect_.top + r.top, rect_.left + r.right, rect_.top + r.bottom});
    }
    return;
  }
  if (!IsSizer()) return;
  const zTextRect inner{rect_.left + borders_[0], rect_.top + borders_[1], rect_.right - borders_[2],
                        rect_.bottom - borders_[3]};
  const bool vertical = kind_ == kWidgetVerticalSizer;
  float sum = 0.0f;
  for (const zWidget* c : children_) {
    float w, h;
    c->FormattingSize(w, h);
    sum += vertical ? h : w;
  }
  // With no total weight, the children keep their previous rectangles.
  if (sum <= 0.0f) return;
  // For example, an inner height of 300 with child heights 1 and 2 gives a scale of 100 and
  // extents of 100 and 200. Truncation can leave a few pixels unused at the end.
  const float scale = static_cast<float>(vertical ? inner.Height() : inner.Width()) / sum;
  int32_t run = vertical ? inner.top : inner.left;
  for (zWidget* c : children_) {
    if (c->hidden_) continue;
    float w, h;
    c->FormattingSize(w, h);
    const int32_t extent = static_cast<int32_t>((vertical ? h : w) * scale);
    if (vertical) c->Layout({inner.left, run, inner.right, run + extent});
    else c->Layout({run, inner.top, run + extent, inner.bottom});
    run += extent;
  }
}

// Delimiters are drawn after DrawSelf and before the children, so children can paint over them.
void zWidget::Draw(zPicture* picture, const zTextRect& clip) {
  if (hidden_ || !IsRGBA8(picture)) return;
  const zTextRect own = Intersect(clip, rect_);
  if (own.left < own.right && own.top < own.bottom) DrawSelf(picture, own);
  if (IsSizer() && draw_delimiter_) {
    // One-pixel white lines at the boundaries between visible children.
    const zWidget* previous = nullptr;
    for (const zWidget* c : children_) {
      if (c->hidden_) continue;
      if (previous) {
        // Each line sits on the left or top edge of every visible child after the first.
        zTextRect line = kind_ == kWidgetHorizontalSizer
                             ? zTextRect{c->rect_.left, rect_.top, c->rect_.left + 1, rect_.bottom}
                             : zTextRect{rect_.left, c->rect_.top, rect_.right, c->rect_.top + 1};
        zUIFillRect(picture, Intersect(line, clip), {255, 255, 255, 255});
      }
      previous = c;
    }
  }
  // Children of parent kinds are clipped to this widget's rectangle as well.
  for (zWidget* c : children_) c->Draw(picture, IsParentKind() ? Intersect(clip, rect_) : clip);
}

// Depth-first, parent before children; the first match wins.
zWidget* zWidget::FindById(int32_t id) {
  if (id_ == id) return this;
  for (zWidget* c : children_)
    if (zWidget* found = c->FindById(id)) return found;
  return nullptr;
}

zWidget* zWidget::WidgetAt(int32_t x, int32_t y) {
  if (hidden_) return nullptr;
  // Edges are excluded. Children are searched last to first, so the one drawn on top is found
  // first.
  if (!(x > rect_.left && x < rect_.right && y > rect_.top && y < rect_.bottom)) return nullptr;
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if (zWidget* found = (*it)->WidgetAt(x, y)) return found;
  return this;
}

// --- text ----------------------------------------------------------------------------------

zTextWidget::zTextWidget(zScene2D* scene, int32_t id, const zString& text, const zString& font_name)
    : zWidget(scene, id, kWidgetText), text_(text) {
  params_.font = zFonts::Get(font_name);
  SetHAlign(kWidgetAlignFill);
}

void zTextWidget::SetText(const zString& text) {
  if (text == text_) return;
  text_ = text;
  MarkDirty();
}

void zTextWidget::SetParams(const zTextParams& params) {
  if (params == params_) return;
  params_ = params;
  MarkDirty();
}

// The result is also kept in layout_. DrawSelf lays out again with the final rectangle, whose
// width can differ after alignment.
void zTextWidget::NaturalSize(int32_t cell_width, int32_t& w, int32_t& h) {
  zTextLayOut(text_.CStr(), static_cast<size_t>(text_.Length()), params_, cell_width, layout_);
  w = layout_.width;
  h = layout_.height;
}

void zTextWidget::DrawSelf(zPicture* picture, const zTextRect& clip) {
  const zTextRect rect = Rect();
  zTextLayOut(text_.CStr(), static_cast<size_t>(text_.Length()), params_, rect.Width(), layout_);
  zTextDrawLayout(picture, layout_, params_, rect, &clip);
}

// --- pictures ------------------------------------------------------------------------------

bool zPictureWidget::SetPicture(const zPicture* picture) {
  // The old picture is freed first, so any failure leaves the widget with no picture. The widget
  // is marked dirty either way.
  MarkDirty();
  picture_.Free();
  if (!picture || !picture->HasPixels()) return false;
  if (!picture_.CopyFrom(*picture)) return false;
  if (picture_.PixelFormat() != zPicture::kFormatRGBA8 && !picture_.ConvertFormat(kPixelDefault)) {
    picture_.Free();
    return false;
  }
  return true;
}

void zPictureWidget::DrawSelf(zPicture* picture, const zTextRect& clip) {
  // A picture that failed conversion to RGBA8 is not drawn.
  if (IsRGBA8(&picture_)) zUIBlendPicture(picture_, picture, Rect().left, Rect().top, clip);
}

// Opaque source pixels are copied as they are, and fully transparent ones are skipped. Others
// blend the source colour using the source alpha as coverage. box lies inside the source
// placement, so the source offsets py-y and box.left-x are never negative.
void zUIBlendPicture(const zPicture& source, zPicture* destination, int32_t x, int32_t y, const zTextRect& clip) {
  if (!IsRGBA8(&source) || !IsRGBA8(destination)) return;
  const zTextRect box = Intersect(Intersect(clip, {0, 0, destination->Width(), destination->Height()}),
                                  {x, y, x + source.Width(), y + source.Height()});
  for (int32_t py = box.top; py < box.bottom; ++py) {
    const uint8_t* s = source.Pixels() + (static_cast<size_t>(py - y) * source.Width() + (box.left - x)) * 4;
    uint8_t* d = destination->Pixels() + (static_cast<size_t>(py) * destination->Width() + box.left) * 4;
    for (int32_t px = box.left; px < box.right; ++px, s += 4, d += 4) {
      if (s[3] == 255) {
        d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
      } else if (s[3]) {
        zTextBlendPixel(d, {s[0], s[1], s[2], 255}, s[3]);
      }
    }
  }
}

// Writes the colour without blending, so an alpha of 0 clears pixels to transparent.
void zUIFillRect(zPicture* picture, const zTextRect& rect, const zTextColor& color) {
  if (!IsRGBA8(picture)) return;
  const zTextRect box = Intersect(rect, {0, 0, picture->Width(), picture->Height()});
  for (int32_t py = box.top; py < box.bottom; ++py) {
    uint8_t* d = picture->Pixels() + (static_cast<size_t>(py) * picture->Width() + box.left) * 4;
    for (int32_t px = box.left; px < box.right; ++px, d += 4) d[0] = color.r, d[1] = color.g, d[2] = color.b, d[3] = color.a;
  }
}

// --- check ---------------------------------------------------------------------------------

zCheckWidget::zCheckWidget(zScene2D* scene, int32_t id, const zString& label, const zString& font_name, bool state)
    : zWidget(scene, id, kWidgetCheck), state_(state), label_(label) {
  params_.font = zFonts::Get(font_name);
}

void zCheckWidget::SetState(bool state) {
  if (state == state_) return;
  state_ = state;
  MarkDirty();
}

void zCheckWidget::SetLabel(const zString& label) {
  if (label == label_) return;
  label_ = label;
  MarkDirty();
}

void zCheckWidget::SetLabelFont(const zString& font_name) {
  zFont* font = zFonts::Get(font_name);
  if (font == params_.font) return;
  params_.font = font;
  MarkDirty();
}

void zCheckWidget::SetLabelSize(int32_t size) {
  size = std::clamp(size, zFont::kMinSize, zFont::kMaxSize);
  if (size == params_.size) return;
  params_.size = size;
  MarkDirty();
}

namespace {

// to is freed before anything else, so a null or failed source leaves it empty.
bool CopyRGBA8(const zPicture* from, zPicture& to) {
  to.Free();
  if (!from || !from->HasPixels() || !to.CopyFrom(*from)) return false;
  if (to.PixelFormat() != zPicture::kFormatRGBA8 && !to.ConvertFormat(kPixelDefault)) {
    to.Free();
    return false;
  }
  return true;
}

}  // namespace

void zCheckWidget::SetBoxPictures(const zPicture* checked, const zPicture* unchecked) {
  CopyRGBA8(checked, box_checked_);
  CopyRGBA8(unchecked, box_unchecked_);
  MarkDirty();
}

// Returns null when the picture for the current state is missing, which selects the drawn plain
// box.
const zPicture* zCheckWidget::Box() const {
  const zPicture& p = state_ ? box_checked_ : box_unchecked_;
  return IsRGBA8(&p) ? &p : nullptr;
}

// Without a picture, the box is a square with the label size as its side.
void zCheckWidget::BoxSize(int32_t& w, int32_t& h) const {
  if (const zPicture* box = Box()) {
    w = box->Width();
    h = box->Height();
  } else {
    w = h = params_.size;
  }
}

void zCheckWidget::NaturalSize(int32_t cell_width, int32_t& w, int32_t& h) {
  int32_t bw, bh;
  BoxSize(bw, bh);
  // The label starts one and a half box widths in; for example, bw 16 gives 24.
  const int32_t label_left = bw + bw / 2;
  zTextLayout layout;
  zTextLayOut(label_.CStr(), static_cast<size_t>(label_.Length()), params_,
              std::max(1, cell_width - label_left - Border(0) - Border(2)), layout);
  w = Border(0) + label_left + layout.width + Border(2);
  h = Border(1) + std::max(bh, layout.height) + Border(3);
}

void zCheckWidget::DrawSelf(zPicture* picture, const zTextRect& clip) {
  const zTextRect inner{Rect().left + Border(0), Rect().top + Border(1), Rect().right - Border(2),
                        Rect().bottom - Border(3)};
  int32_t bw, bh;
  BoxSize(bw, bh);
  const int32_t box_top = inner.top + (inner.Height() - bh) / 2;
  if (const zPicture* box = Box()) {
    zUIBlendPicture(*box, picture, inner.left, box_top, clip);
  } else {
    // Plain box: an outline in the label colour, filled when checked.
    const zTextColor c = params_.color;
    const zTextRect outer{inner.left, box_top, inner.left + bw, box_top + bh};
    zUIFillRect(picture, Intersect(clip, outer), c);
    const zTextRect hole{outer.left + 2, outer.top + 2, outer.right - 2, outer.bottom - 2};
    zUIFillRect(picture, Intersect(clip, hole), {0, 0, 0, 0});
    if (state_) zUIFillRect(picture, Intersect(clip, {hole.left + 2, hole.top + 2, hole.right - 2, hole.bottom - 2}), c);
  }
  const zTextRect label{inner.left + bw + bw / 2, inner.top, inner.right, inner.bottom};
  zTextLayout layout;
  zTextLayOut(label_.CStr(), static_cast<size_t>(label_.Length()), params_, std::max(1, label.Width()), layout);
  // The label is centred vertically. A label taller than the widget starts above label.top, and
  // its top is then clipped.
  const zTextRect line{label.left, label.top + (label.Height() - layout.height) / 2, label.right, label.bottom};
  zTextDrawLayout(picture, layout, params_, line, &clip);
}
