/*
 * Implements the collision part of a scene item: it owns its shapes, keeps a current and a
 * previous transform, and builds a swept box that covers every shape at both transforms.
 * SetTransform moves the current transform into the previous one only when something changed, and
 * it marks the part active in that case. UpdateBox then places each shape at the current transform
 * and merges that placement with the previous one. The placed_current_ and placed_previous_ flags
 * let UpdateBox reuse a shape's stored placement as the previous one instead of placing it again.
 * FromMetaTag and AsMetaTag read and write the "GColItem" tag with its masks and shapes.
 */
#include "physic/gcolitem.h"

#include <cmath>
#include <cstring>
#include <new>

#include "framework/data_structure/zlog.h"
#include "framework/math/zvectorops.h"
#include "framework/metafile/zmetatag.h"

namespace {

// Only the position uses this tolerance. For example, a move of 5e-7 on x alone, with rotation and
// scale unchanged, counts as no move.
constexpr float kMoveEpsilon = 1e-6f;

bool Moved(const zVector& a, const zVector& b) {
  return std::fabs(a.x - b.x) >= kMoveEpsilon || std::fabs(a.y - b.y) >= kMoveEpsilon ||
         std::fabs(a.z - b.z) >= kMoveEpsilon;
}
// Compares bytes, so any bit difference in the nine entries counts as a changed rotation.
bool SameMatrix(const zMatrix3& a, const zMatrix3& b) { return std::memcmp(a.s, b.s, sizeof(a.s)) == 0; }
bool SameVector(const zVector& a, const zVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

void Add(zMetaTag* parent, zMetaTag* child) {
  if (parent && child) parent->AddChild(child);
}

}  // namespace

GColShape* GColItem::AddShape() {
  auto* shape = new (std::nothrow) GColShape(this);
  if (!shape) return nullptr;
  shapes_.emplace_back(shape);
  // A new shape has no placement yet. Clearing the box and both placement flags makes the next
  // UpdateBox place every shape afresh.
  has_box_ = false;
  placed_current_ = placed_previous_ = false;
  return shape;
}

GColShape* GColItem::Shape(int32_t index) const {
  if (index < 0 || index >= ShapeCount()) return nullptr;
  return shapes_[index].get();
}

float GColItem::Mass() const {
  float m = 0.0f;
  for (const auto& s : shapes_) m += s->mass;
  return m;
}

void GColItem::SetTransform(const zVector& position, const zMatrix3& rotation, const zVector& scale) {
  // The part is active only for the update that changed it. An unchanged call also clears
  // activity.
  const bool moved = Moved(position, position_) || !SameMatrix(rotation, rotation_) || !SameVector(scale, scale_);
  active_ = moved;
  if (!moved) return;
  // Placements made at the old current transform now describe the previous one, so UpdateBox can
  // reuse them.
  placed_previous_ = placed_current_;
  placed_current_ = false;
  previous_position_ = position_;
  previous_rotation_ = rotation_;
  previous_scale_ = scale_;
  // w is forced to 0 so every stored position and scale has the same form.
  position_ = zVector{position.x, position.y, position.z, 0.0f};
  rotation_ = rotation;
  scale_ = zVector{scale.x, scale.y, scale.z, 0.0f};
}

void GColItem::ResetTransform(const zVector& position, const zMatrix3& rotation, const zVector& scale) {
  // Previous equals current, so the first swept box spans only the current placement.
  position_ = previous_position_ = zVector{position.x, position.y, position.z, 0.0f};
  rotation_ = previous_rotation_ = rotation;
  scale_ = previous_scale_ = zVector{scale.x, scale.y, scale.z, 0.0f};
  has_box_ = false;
  placed_current_ = placed_previous_ = false;
}

bool GColItem::UpdateBox() {
  bool any = false;
  zMinMax box;
  for (const auto& s : shapes_) {
    if (s->type == kShapeNone) continue;
    // The stored placement is reused only if it was made at the transform that is now previous and
    // the shape's type has not changed since. Otherwise the shape is placed again at the previous
    // transform.
    const zMinMax before = placed_previous_ && s->placed.type == s->type
                               ? s->placed.box
                               : s->Place(previous_position_, previous_rotation_, previous_scale_).box;
    s->placed = s->Place(position_, rotation_, scale_);
    // Each shape contributes the union of its previous and current boxes, and the part's box is
    // the union over all shapes that can collide.
    zMinMax b{zVecMin(s->placed.box.min, before.min), zVecMax(s->placed.box.max, before.max)};
    if (!any) {
      box = b;
      any = true;
    } else {
      box.min = zVecMin(box.min, b.min);
      box.max = zVecMax(box.max, b.max);
    }
  }
  box_ = box;
  has_box_ = any;
  placed_current_ = true;
  // The stored placements now match the current transform. placed_previous_ stays false until a
  // later SetTransform shifts them.
  placed_previous_ = false;
  return any;
}

bool GColItem::FromMetaTag(const zMetaTag* tag, GColMeshLoader loader, void* context) {
  if (!tag) return false;
  // Loading replaces any existing shapes and resets both masks to 1 before reading. active_
  // changes only when an "Active" tag is present.
  shapes_.clear();
  has_box_ = false;
  self_mask = 1;
  mask = 1;
  for (const zMetaTag* child : tag->Children()) {
    if (child->NameEquals("Active")) {
      // An "Active" tag without an integer value counts as true.
      active_ = child->Is(TagType_Integer) ? child->Integer() != 0 : true;
    } else if (child->NameEquals("SelfMask")) {
      if (child->Is(TagType_Integer)) self_mask = child->Integer();
    } else if (child->NameEquals("Mask")) {
      if (child->Is(TagType_Integer)) mask = child->Integer();
    } else if (child->NameEquals("Shapes")) {
      for (const zMetaTag* s : child->Children()) {
        if (!s->NameEquals("GColShape")) {
          ZLOG_WARNING("GColItem::FromMetaTag") << "Unknown tag '" << s->NameString() << "' in <Shapes>.\n";
          continue;
        }
        GColShape* shape = AddShape();
        // A shape that fails to allocate is skipped; the remaining ones still load.
        if (shape) shape->FromMetaTag(s, loader, context);
      }
    } else {
      ZLOG_WARNING("GColItem::FromMetaTag") << "Unknown tag '" << child->NameString() << "' in <GColItem>.\n";
    }
  }
  return true;
}

zMetaTag* GColItem::AsMetaTag() const {
  zMetaTag* tag = new (std::nothrow) zMetaTag("GColItem");
  if (!tag) return nullptr;
  // Active is written only when set, as a tag without a value, and the reader takes such a tag as
  // true.
  if (active_) Add(tag, new (std::nothrow) zMetaTag("Active"));
  Add(tag, new (std::nothrow) zMetaTag("SelfMask", self_mask));
  Add(tag, new (std::nothrow) zMetaTag("Mask", mask));
  zMetaTag* shapes = new (std::nothrow) zMetaTag("Shapes");
  if (shapes) {
    for (const auto& s : shapes_) Add(shapes, s->AsMetaTag());
    tag->AddChild(shapes);
  }
  return tag;
}
