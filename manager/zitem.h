#pragma once
// zItem: the transform every scene item carries (cameras, lights and objects
// derive from it).
//
// Matrices are computed lazily: a setter marks the item's local, world and
// inverse matrices stale and the world and inverse matrices of every
// descendant; reading a matrix recomputes what is stale.
//   local = translation(position) x rotation x scale x offset matrix
//   world = parent world x local (local with no link or when the link is
//           ignored); inherit-position-only keeps the world position and
//           rebuilds the rest from the item's own rotation and scale.
// An item with a target turns its world matrix so that +z points at the
// target (then applies the target offset rotation) and stores the rotation.
// Orientation external and frozen items keep whatever matrices were set.

#include <cstdint>
#include <vector>

#include "framework/metafile/zmetavalues.h"

class Korvane;
class zMItem;

enum zOrientationMethod : int32_t {
  kOrientationEuler = 0,
  kOrientationMatrix = 1,
  kOrientationQuaternion = 2,
  kOrientationExternal = 3,
};

enum zRotationOrder : int32_t {
  kRotationOrderZYX = 0,
  kRotationOrderYZX = 1,
  kRotationOrderZXY = 2,
  kRotationOrderXZY = 3,
  kRotationOrderYXZ = 4,
  kRotationOrderXYZ = 5,
  kRotationOrderXY = 6,
  kItemRotationOrderDefault = 4,
};

// zItem flag bits.
enum : uint32_t {
  kItemHasTarget = 1,
  kItemInvisible = 2,
  kItemLinkPositionOnly = 4,
  kItemLocalStale = 8,
  kItemWorldStale = 16,
  kItemInverseStale = 32,
};

class zItem {
 public:
  explicit zItem(Korvane* engine = nullptr);
  // Unlinks the children (they keep their local matrices) and leaves the parent.
  virtual ~zItem();
  zItem(const zItem&) = delete;
  zItem& operator=(const zItem&) = delete;

  Korvane* Engine() const { return engine_; }
  // The scene item this transform belongs to (null for a bare transform).
  zMItem* OwnerItem() const { return owner_item_; }
  void SetOwnerItem(zMItem* item) { owner_item_ = item; }

  // --- parts ---------------------------------------------------------------------------
  void SetPosition(const zVector& v);
  const zVector& Position() const { return position_; }
  void SetRotation(const zVector& euler);  // radians
  const zVector& Rotation() const { return rotation_; }
  void SetScale(const zVector& v);
  const zVector& Scale() const { return scale_; }
  void SetQuaternion(const zQuaternion& q);
  const zQuaternion& Quaternion() const { return quaternion_; }
  // Stores the rotation; the Euler angles and the quaternion follow it.
  void SetRotationMatrix(const zMatrix3& m);
  const zMatrix3& RotationMatrix() const { return rotation_matrix_; }
  // Orders outside 0-6 are ignored.
  void SetRotationOrder(int32_t order);
  int32_t RotationOrder() const { return rotation_order_; }
  // Euler and quaternion first derive their parts from the rotation matrix.
  void SetOrientationMethod(int32_t method);
  int32_t OrientationMethod() const { return orientation_method_; }
  void SetOffsetMatrix(const zMatrix4& m);
  const zMatrix4& OffsetMatrix() const { return offset_matrix_; }
  // The pivot is the offset matrix's translation.
  void SetPivot(const zVector& v);
  zVector Pivot() const;

  void SetTarget(const zVector& point);
  void SetNoTarget();
  bool HasTarget() const { return (flags_ & kItemHasTarget) != 0; }
  const zVector& Target() const { return target_; }
  void SetTargetOffsetRotation(const zVector& euler);
  const zVector& TargetOffsetRotation() const { return target_offset_rotation_; }

  float Alpha() const { return alpha_; }
  void SetAlpha(float alpha) { alpha_ = alpha; }
  bool IsInvisible() const { return (flags_ & kItemInvisible) != 0; }
  void SetInvisible(bool invisible);
  uint32_t Flags() const { return flags_; }

  // --- link --------------------------------------------------------------------------
  // See the linking rules in zitem.cpp: self or the same parent do nothing; a
  // link that would close a loop first re-links the offending ancestor.
  void SetLink(zItem* parent);
  zItem* Link() const { return link_; }
  const std::vector<zItem*>& Children() const { return children_; }
  // True when item is this item's parent, grand-parent, ...
  bool HasAncestor(const zItem* item) const;
  void SetLinkInheritsPositionOnly(bool on);
  bool LinkInheritsPositionOnly() const { return (flags_ & kItemLinkPositionOnly) != 0; }
  // Set while the dynamics world drives the item: the world matrix is the local one.
  void SetIgnoreLink(bool ignore);
  bool IgnoresLink() const { return ignore_link_ != 0; }
  // Frozen matrices are never recomputed.
  void SetFrozen(bool frozen) { frozen_ = frozen ? 1 : 0; }
  bool IsFrozen() const { return frozen_ != 0; }

  // --- matrices ----------------------------------------------------------------------
  const zMatrix4& LocalMatrix();
  const zMatrix4& WorldMatrix();
  const zMatrix4& InverseWorldMatrix();
  zVector WorldPosition();
  const zMatrix4& PreviousWorldMatrix() const { return previous_world_matrix_; }
  zVector PreviousWorldPosition() const;
  // previous world = current world (brought up to date).
  void StorePreviousWorldMatrix();
  // Scene replays: sets the world and previous world matrices as they are
  // (the parts are left alone; a frozen item keeps them).
  void SetWorldMatrices(const zMatrix4& world, const zMatrix4& previous);
  // Sets the world matrix (or, with is_local, the local one): the matrix is
  // taken into the parent's space, becomes the local matrix, and position,
  // scale, rotation, Euler angles and quaternion are derived from it.
  void SetMatrix(const zMatrix4& m, bool is_local = false);
  // Re-derives position, scale and rotation from the current world matrix.
  void SnapshotTransformation();
  // Marks the item and its descendants stale.
  void Invalidate();

 private:
  void MarkDescendantsStale();
  void ComputeLocal();
  void ComputeWorld();
  void DeriveParts(const zMatrix4& local);
  void RemoveChild(zItem* child);

  Korvane* engine_ = nullptr;
  zMItem* owner_item_ = nullptr;
  zItem* link_ = nullptr;
  std::vector<zItem*> children_;

  int32_t orientation_method_ = kOrientationEuler;
  int32_t rotation_order_ = kItemRotationOrderDefault;
  zVector position_;
  zVector rotation_;
  zVector scale_{1.0f, 1.0f, 1.0f, 1.0f};
  zQuaternion quaternion_;
  zMatrix3 rotation_matrix_;
  zMatrix4 offset_matrix_;
  zVector target_;
  zVector target_offset_rotation_;
  float alpha_ = 1.0f;

  zMatrix4 local_matrix_;
  zMatrix4 previous_world_matrix_;
  zMatrix4 world_matrix_;
  zMatrix4 inverse_world_matrix_;

  uint32_t flags_ = kItemLocalStale | kItemWorldStale | kItemInverseStale;
  uint8_t ignore_link_ = 0;
  uint8_t frozen_ = 0;
};
