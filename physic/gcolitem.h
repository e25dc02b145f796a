#pragma once
// GColItem: the collision part of one scene item: its shapes, masks, the
// previous and current transform and the swept box of the last detection.
//
// The part knows its item only as an opaque owner pointer; the scene turns
// pairs and trace hits back into items.
//
// ZML "GColItem": "Active" (flag), "SelfMask", "Mask" (integers), "Shapes"
// (children "GColShape").

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/math/zmathtypes.h"
#include "physic/gcolshape.h"

class TauItem;
class zMetaTag;

class GColItem {
 public:
  explicit GColItem(void* owner = nullptr) : owner_(owner) {}
  ~GColItem() = default;
  GColItem(const GColItem&) = delete;
  GColItem& operator=(const GColItem&) = delete;

  void* Owner() const { return owner_; }
  void SetOwner(void* owner) { owner_ = owner; }

  // An active part moved during the last transform update.
  bool IsActive() const { return active_; }
  void SetActive(bool active) { active_ = active; }
  int32_t self_mask = 1;
  int32_t mask = 1;
  bool Collided() const { return collided_; }
  void SetCollided(bool c) { collided_ = c; }

  // Shapes (owned), in creation order.
  GColShape* AddShape();
  int32_t ShapeCount() const { return static_cast<int32_t>(shapes_.size()); }
  GColShape* Shape(int32_t index) const;
  void ClearShapes() { shapes_.clear(); }
  // Sum of the shapes' masses.
  float Mass() const;

  // New transform: the part becomes active when a coordinate moved by at
  // least 1e-6 or the rotation or scale changed; an unchanged transform is
  // not stored again (the previous one stays).
  void SetTransform(const zVector& position, const zMatrix3& rotation, const zVector& scale);
  // Both transforms at once (reset, registration): inactive afterwards.
  void ResetTransform(const zVector& position, const zMatrix3& rotation, const zVector& scale);
  const zVector& Position() const { return position_; }
  const zMatrix3& Rotation() const { return rotation_; }
  const zVector& Scale() const { return scale_; }
  const zVector& PreviousPosition() const { return previous_position_; }
  const zMatrix3& PreviousRotation() const { return previous_rotation_; }

  // Places the shapes at the current transform and computes the swept box
  // (previous and current). False when no shape can collide.
  bool UpdateBox();
  const zMinMax& Box() const { return box_; }
  bool HasBox() const { return has_box_; }

  bool FromMetaTag(const zMetaTag* tag, GColMeshLoader loader, void* context);
  zMetaTag* AsMetaTag() const;

  // Collision system bookkeeping.
  int32_t registration = -1;  // index of registration order; -1 when not registered
  uint64_t serial = 0;        // registration serial (orders parts for pairs)
  // The item's dynamics part, when it has one (the contact solver reads it).
  TauItem* body = nullptr;

 private:
  void* owner_ = nullptr;
  bool active_ = false;
  bool collided_ = false;
  bool has_box_ = false;
  // The shapes' placements were made at the current transform, or (after a
  // move) at what is now the previous one: the swept box reuses them.
  bool placed_current_ = false;
  bool placed_previous_ = false;
  std::vector<std::unique_ptr<GColShape>> shapes_;
  zVector position_, previous_position_;
  zMatrix3 rotation_, previous_rotation_;
  zVector scale_{1, 1, 1, 0}, previous_scale_{1, 1, 1, 0};
  zMinMax box_;
};
