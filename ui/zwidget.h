#pragma once
// Widgets: the tree inside a window. Sizers share their rectangle among
// their children by formatting factors, containers place children at stored
// rectangles, and the leaves (spacer, text, canvas, bitmap) draw themselves
// in software into the window's cache picture.
//
// A widget has at most one parent: adding a widget that already has one, or
// one that would make a cycle, is refused. Every property change marks the
// widget dirty only when the value differs; the window recomposes when any
// widget of its tree is dirty.

#include <cstdint>
#include <vector>

#include "framework/data_structure/zstring.h"
#include "picture/zpicture.h"
#include "script/zscripthandle.h"
#include "ui/zevents.h"
#include "ui/ztext.h"

class zWindow;
class zScene2D;

enum : int32_t {
  kWidgetSizer = 1,
  kWidgetVerticalSizer = 2,
  kWidgetHorizontalSizer = 3,
  kWidgetContainer = 4,
  kWidgetSpacer = 5,
  kWidgetText = 6,
  kWidgetCanvas = 7,
  kWidgetPictureBase = 8,
  kWidgetBitmap = 9,
  kWidgetCheck = 10,
};

enum : int32_t {
  kWidgetAlignDefault = 0,
  kWidgetAlignLeft = 1,
  kWidgetAlignTop = 2,
  kWidgetAlignMiddle = 3,
  kWidgetAlignRight = 4,
  kWidgetAlignBottom = 5,
  kWidgetAlignFill = 6,
};

class zWidget {
 public:
  zWidget(zScene2D* scene, int32_t id, int32_t kind);
  virtual ~zWidget();
  zWidget(const zWidget&) = delete;
  zWidget& operator=(const zWidget&) = delete;

  zScene2D* Scene() const { return scene_; }
  zWindow* Window() const { return window_; }
  zWidget* Parent() const { return parent_; }
  int32_t Id() const { return id_; }
  int32_t Kind() const { return kind_; }
  bool IsSizer() const { return kind_ >= kWidgetSizer && kind_ <= kWidgetHorizontalSizer; }
  bool IsParentKind() const { return IsSizer() || kind_ == kWidgetContainer; }
  zHandleLife* Life() const { return life_; }

  // Appends a child (sizers and containers only). Refused (false, logged)
  // when the child already has a parent, is this widget or one of its
  // ancestors, or belongs to another 2D scene. rect: the child's rectangle
  // in a container.
  bool AddChild(zWidget* child, const zTextRect* rect);
  bool SetChildPosition(zWidget* child, int32_t x, int32_t y);
  const std::vector<zWidget*>& Children() const { return children_; }
  // Sets the owning window of the whole subtree.
  void SetWindow(zWindow* window);
  // Unlinks the widget from its parent.
  void Detach();

  const zTextRect& Rect() const { return rect_; }
  void SetHAlign(int32_t a);
  void SetVAlign(int32_t a);
  int32_t HAlign() const { return halign_; }
  int32_t VAlign() const { return valign_; }
  void SetFormattingSize(float w, float h);
  void SetBorders(int32_t l, int32_t t, int32_t r, int32_t b);
  void SetDrawDelimiter(bool on);
  void SetHidden(bool hidden);
  bool IsHidden() const { return hidden_; }
  void SetSensitive(bool sensitive) { sensitive_ = sensitive; }
  bool IsSensitive() const { return sensitive_; }
  void MarkDirty() { dirty_ = true; }
  bool IsDirty() const { return dirty_; }
  // This widget or a descendant is dirty.
  bool IsTreeDirty() const;
  void ClearDirtyTree();

  zEventTable& Events() { return events_; }

  // Share of the parent sizer (hidden widgets count as nothing).
  void FormattingSize(float& w, float& h) const;
  // Natural size inside a cell of that width.
  virtual void NaturalSize(int32_t cell_width, int32_t& w, int32_t& h) { w = h = 0; }
  // Places the widget in the cell (alignment), then its children.
  void Layout(const zTextRect& cell);
  // Draws the widget and its children clipped to clip.
  void Draw(zPicture* picture, const zTextRect& clip);

  // The widget of that id in this tree (depth first), or null.
  zWidget* FindById(int32_t id);
  // The deepest visible widget whose rectangle strictly contains the point.
  zWidget* WidgetAt(int32_t x, int32_t y);
  bool IsAncestorOf(const zWidget* other) const;

 protected:
  virtual void DrawSelf(zPicture* picture, const zTextRect& clip) {}
  int32_t Border(int32_t side) const { return borders_[side & 3]; }

 private:
  void LayoutChildren();

  zScene2D* scene_;
  zWindow* window_ = nullptr;
  zWidget* parent_ = nullptr;
  int32_t id_;
  int32_t kind_;
  zHandleLife* life_;
  zTextRect rect_;
  int32_t halign_ = kWidgetAlignMiddle;
  int32_t valign_ = kWidgetAlignMiddle;
  float width_factor_ = 1.0f;
  float height_factor_ = 1.0f;
  int32_t borders_[4] = {2, 2, 2, 2};
  bool draw_delimiter_ = false;
  bool hidden_ = false;
  bool sensitive_ = true;
  bool dirty_ = true;
  zEventTable events_;
  std::vector<zWidget*> children_;
  std::vector<zTextRect> child_rects_;  // containers: stored rectangles
};

class zTextWidget : public zWidget {
 public:
  zTextWidget(zScene2D* scene, int32_t id, const zString& text, const zString& font_name);
  void SetText(const zString& text);
  const zString& Text() const { return text_; }
  void SetParams(const zTextParams& params);
  const zTextParams& Params() const { return params_; }
  void NaturalSize(int32_t cell_width, int32_t& w, int32_t& h) override;

 protected:
  void DrawSelf(zPicture* picture, const zTextRect& clip) override;

 private:
  zString text_;
  zTextParams params_;
  zTextLayout layout_;  // kept between lay-outs: a changed text reuses its room
};

// Canvas (own picture drawn by scripts) and bitmap (a copy of a picture)
// both blend a picture at their rectangle.
class zPictureWidget : public zWidget {
 public:
  zPictureWidget(zScene2D* scene, int32_t id, int32_t kind) : zWidget(scene, id, kind) {}
  zPicture& Picture() { return picture_; }
  void NaturalSize(int32_t cell_width, int32_t& w, int32_t& h) override {
    w = picture_.Width();
    h = picture_.Height();
  }
  // Bitmap: takes a copy of the picture in the engine format (null: empty).
  bool SetPicture(const zPicture* picture);

 protected:
  void DrawSelf(zPicture* picture, const zTextRect& clip) override;

 private:
  zPicture picture_;
};

// Check widget: a box picture showing the state and a text label after it.
// Without box pictures a plain box of the label's size is drawn.
class zCheckWidget : public zWidget {
 public:
  zCheckWidget(zScene2D* scene, int32_t id, const zString& label, const zString& font_name, bool state);
  void SetState(bool state);
  bool State() const { return state_; }
  void SetLabel(const zString& label);
  const zString& Label() const { return label_; }
  void SetLabelFont(const zString& font_name);
  void SetLabelSize(int32_t size);
  const zTextParams& Params() const { return params_; }
  // Copies of the box pictures for the two states (null: the plain box).
  void SetBoxPictures(const zPicture* checked, const zPicture* unchecked);
  void NaturalSize(int32_t cell_width, int32_t& w, int32_t& h) override;

 protected:
  void DrawSelf(zPicture* picture, const zTextRect& clip) override;

 private:
  const zPicture* Box() const;
  void BoxSize(int32_t& w, int32_t& h) const;

  bool state_;
  zString label_;
  zTextParams params_;
  zPicture box_checked_, box_unchecked_;
};

// Blends source (RGBA8) at (x, y) into destination (RGBA8), clipped.
void zUIBlendPicture(const zPicture& source, zPicture* destination, int32_t x, int32_t y, const zTextRect& clip);
// Fills a rectangle with a colour (no blending), clipped to the picture.
void zUIFillRect(zPicture* picture, const zTextRect& rect, const zTextColor& color);
