/*
 * Computes an item's local, world and inverse world matrices lazily from its position,
 * orientation, scale and offset, using stale flags that the setters raise. Items form a parent
 * tree through link_ and children_. Changing an item marks every descendant's world matrix stale,
 * and reading a world matrix reads the parent's first. The orientation method decides whether the
 * rotation matrix comes from Euler angles, from a quaternion, or is left as set, and a target
 * replaces the rotation with a look-at. SetMatrix and SnapshotTransformation work the other way,
 * deriving the parts from a matrix.
 */
#include "manager/zitem.h"

#include <algorithm>

#include "framework/data_structure/zlog.h"
#include "framework/math/ztransform.h"

zItem::zItem(Korvane* engine) : engine_(engine) {}

zItem::~zItem() {
  // Children are detached and marked stale, so their next world matrix is built from their own
  // local matrix alone.
  for (zItem* child : children_) {
    child->link_ = nullptr;
    child->flags_ |= kItemWorldStale | kItemInverseStale;
    child->MarkDescendantsStale();
  }
  children_.clear();
  // The parent stops listing this item.
  if (link_) link_->RemoveChild(this);
  link_ = nullptr;
}

void zItem::Invalidate() {
  flags_ |= kItemLocalStale | kItemWorldStale | kItemInverseStale;
  MarkDescendantsStale();
}

// Recursive over the whole subtree. Descendants keep their local matrices, because only an
// ancestor moved.
void zItem::MarkDescendantsStale() {
  for (zItem* child : children_) {
    child->flags_ |= kItemWorldStale | kItemInverseStale;
    child->MarkDescendantsStale();
  }
}

void zItem::SetPosition(const zVector& v) {
  position_ = v;
  Invalidate();
}
void zItem::SetRotation(const zVector& euler) {
  rotation_ = euler;
  Invalidate();
}
void zItem::SetScale(const zVector& v) {
  scale_ = v;
  Invalidate();
}
void zItem::SetQuaternion(const zQuaternion& q) {
  quaternion_ = q;
  Invalidate();
}
void zItem::SetRotationMatrix(const zMatrix3& m) {
  rotation_matrix_ = m;
  // Euler angles and quaternion are derived from the matrix, so either orientation method
  // reproduces this rotation.
  rotation_ = zTxEulerFromRotation(m, rotation_order_);
  quaternion_ = zTxQuaternionFromRotation(m);
  Invalidate();
}
void zItem::SetRotationOrder(int32_t order) {
  if (order < 0 || order >= kItemRotationOrderCount) return;
  rotation_order_ = order;
  Invalidate();
}
void zItem::SetOrientationMethod(int32_t method) {
  // Switching to Euler or quaternion first derives that form from the current rotation matrix, so
  // the orientation is kept; switching to external leaves the matrix as it is.
  if (method < kOrientationEuler || method > kOrientationExternal) return;
  if (method == kOrientationEuler) rotation_ = zTxEulerFromRotation(rotation_matrix_, rotation_order_);
  if (method == kOrientationQuaternion) quaternion_ = zTxQuaternionFromRotation(rotation_matrix_);
  orientation_method_ = method;
  Invalidate();
}
void zItem::SetOffsetMatrix(const zMatrix4& m) {
  offset_matrix_ = m;
  Invalidate();
}
void zItem::SetPivot(const zVector& v) {
  zTxSetTranslation(offset_matrix_, v);
  Invalidate();
}
zVector zItem::Pivot() const { return zTxGetTranslation(offset_matrix_); }

void zItem::SetTarget(const zVector& point) {
  target_ = point;
  flags_ |= kItemHasTarget;
  Invalidate();
}
void zItem::SetNoTarget() {
  flags_ &= ~kItemHasTarget;
  Invalidate();
}
void zItem::SetTargetOffsetRotation(const zVector& euler) {
  target_offset_rotation_ = euler;
  Invalidate();
}
void zItem::SetInvisible(bool invisible) {
  // No Invalidate here, because visibility enters no matrix.
  flags_ = invisible ? (flags_ | kItemInvisible) : (flags_ & ~kItemInvisible);
}
void zItem::SetLinkInheritsPositionOnly(bool on) {
  flags_ = on ? (flags_ | kItemLinkPositionOnly) : (flags_ & ~kItemLinkPositionOnly);
  Invalidate();
}
void zItem::SetIgnoreLink(bool ignore) {
  ignore_link_ = ignore ? 1 : 0;
  Invalidate();
}

bool zItem::HasAncestor(const zItem* item) const {
  for (const zItem* a = link_; a; a = a->link_)
    if (a == item) return true;
  return false;
}

void zItem::RemoveChild(zItem* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it != children_.end()) children_.erase(it);
}

void zItem::SetLink(zItem* parent) {
  if (parent == this || parent == link_) return;
  // A link under one of our own descendants would close a loop: the
  // descendant directly below us moves up to our current parent first.
  for (zItem* a = parent; a; a = a->link_) {
    // Example: B is a child of A and C a child of B. A->SetLink(C) walks up from C, finds B whose
    // link is A, and moves B to A's parent; only then does A go under C.
    if (a->link_ == this) {
      a->SetLink(link_);
      ZLOG_WARNING("zItem::SetLink") << "Deadlock detected, link chain has been corrected.\n";
      break;
    }
  }
  if (link_) link_->RemoveChild(this);
  link_ = parent;
  if (parent) parent->children_.push_back(this);
  Invalidate();
}

void zItem::ComputeLocal() {
  // A frozen item keeps its last local matrix; only the stale flag is cleared.
  if (frozen_) return;
  // With the external method the local matrix is not rebuilt, so local_matrix_ keeps what
  // SetMatrix or an earlier build left.
  if (orientation_method_ != kOrientationExternal) {
    // With a target the rotation is not rebuilt here, because ComputeWorld replaces it with the
    // look-at rotation.
    if (!(flags_ & kItemHasTarget)) {
      if (orientation_method_ == kOrientationEuler)
        rotation_matrix_ = zTxRotationFromEuler(rotation_, rotation_order_);
      else if (orientation_method_ == kOrientationQuaternion)
        rotation_matrix_ = zTxRotationFromQuaternion(quaternion_);
    }
    local_matrix_ = zTxMultiply(zTxCompose(position_, rotation_matrix_, scale_), offset_matrix_);
  }
  flags_ &= ~kItemLocalStale;
}

const zMatrix4& zItem::LocalMatrix() {
  if (flags_ & kItemLocalStale) ComputeLocal();
  return local_matrix_;
}

void zItem::ComputeWorld() {
  // A frozen item keeps its world matrix, and its inverse flag is left as it is.
  if (frozen_) {
    flags_ &= ~(kItemWorldStale | kItemLocalStale);
    return;
  }
  const zMatrix4& local = LocalMatrix();
  if (!link_ || ignore_link_) {
    world_matrix_ = local;
  } else {
    world_matrix_ = zTxMultiply(link_->WorldMatrix(), local);
    // Position only: the full product supplies just the translation, and rotation and scale stay
    // those of the local matrix.
    if (flags_ & kItemLinkPositionOnly) {
      zVector p = zTxGetTranslation(world_matrix_);
      world_matrix_ = local;
      zTxSetTranslation(world_matrix_, p);
    }
  }
  // The world position is kept and the item turns toward target_, with the offset rotation applied
  // after the look-at. Parent rotation and scale are dropped, and the item's own scale is used.
  if ((flags_ & kItemHasTarget) && orientation_method_ != kOrientationExternal) {
    zVector at = zTxGetTranslation(world_matrix_);
    zVector dir{target_.x - at.x, target_.y - at.y, target_.z - at.z, 0.0f};
    zMatrix3 rot = zTxMultiply(zTxLookAt(dir), zTxRotationFromEuler(target_offset_rotation_, rotation_order_));
    world_matrix_ = zTxCompose(at, rot, scale_);
    rotation_matrix_ = rot;
  }
  flags_ &= ~kItemWorldStale;
  // The inverse is rebuilt lazily by InverseWorldMatrix after every world rebuild.
  flags_ |= kItemInverseStale;
}

const zMatrix4& zItem::WorldMatrix() {
  if (flags_ & (kItemWorldStale | kItemLocalStale)) ComputeWorld();
  return world_matrix_;
}

const zMatrix4& zItem::InverseWorldMatrix() {
  const zMatrix4& world = WorldMatrix();
  if (flags_ & kItemInverseStale) {
    zTxInverse(world, inverse_world_matrix_);
    flags_ &= ~kItemInverseStale;
  }
  return inverse_world_matrix_;
}

zVector zItem::WorldPosition() { return zTxGetTranslation(WorldMatrix()); }

zVector zItem::PreviousWorldPosition() const { return zTxGetTranslation(previous_world_matrix_); }

void zItem::StorePreviousWorldMatrix() { previous_world_matrix_ = WorldMatrix(); }

void zItem::SetWorldMatrices(const zMatrix4& world, const zMatrix4& previous) {
  LocalMatrix();  // up to date, so that reading the world matrix keeps this one
  world_matrix_ = world;
  previous_world_matrix_ = previous;
  // The given matrices stand until the next setter or Invalidate, and the children rebuild against
  // the new world matrix.
  flags_ &= ~(kItemWorldStale | kItemLocalStale);
  flags_ |= kItemInverseStale;
  MarkDescendantsStale();
}

void zItem::DeriveParts(const zMatrix4& local) {
  zMatrix3 rot;
  zTxDecompose(local, position_, rot, scale_);
  rotation_matrix_ = rot;
  rotation_ = zTxEulerFromRotation(rot, rotation_order_);
  quaternion_ = zTxQuaternionFromRotation(rot);
}

void zItem::SetMatrix(const zMatrix4& m, bool is_local) {
  zMatrix4 local = m;
  // A world matrix becomes local through the inverse of the parent's world matrix, unless the link
  // is ignored.
  if (!is_local && link_ && !ignore_link_) {
    zMatrix4 inverse;
    zTxInverse(link_->WorldMatrix(), inverse);
    local = zTxMultiply(inverse, m);
  }
  DeriveParts(local);
  local_matrix_ = local;
  // The parts now reproduce the matrix (apart from the offset, which the
  // matrix already contains): keep the given matrix as the local one.
  flags_ &= ~kItemLocalStale;
  flags_ |= kItemWorldStale | kItemInverseStale;
  MarkDescendantsStale();
}

void zItem::SnapshotTransformation() {
  // Copied, because with a link it is replaced by the parent-relative form of the current world
  // matrix, which includes target and position-only effects. No stale flag is raised, so cached
  // matrices stay as they are.
  zMatrix4 local = LocalMatrix();
  if (link_ && !ignore_link_) {
    zMatrix4 inverse;
    zTxInverse(link_->WorldMatrix(), inverse);
    local = zTxMultiply(inverse, WorldMatrix());
  }
  DeriveParts(local);
}
