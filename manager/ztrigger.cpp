/*
 * Implements the trigger box tests and the per-pass tracking of which items are inside. Contains
 * and RayHits both take world points into the trigger's own space through its inverse world
 * matrix. zTriggerRunPass clears the seen flags, marks each contained candidate, calls the enter
 * scripts for new ones, then drains the unseen entries with exit scripts. Scripts may destroy the
 * trigger or items, so each callback is followed by an Alive check against the scene's UID lookup.
 */
#include "manager/ztrigger.h"

#include <algorithm>
#include <cmath>

#include "framework/math/ztransform.h"
#include "manager/zscene.h"

namespace {

// The inverse of the trigger's world matrix; false when the box is
// degenerate (a zero scale) or the matrix is not finite: such a trigger
// contains nothing and no ray meets it.
bool InverseOf(zItem* core, zMatrix4& inverse) {
  // Both matrices are checked: a zero scale fails the inverse, and a tiny one can overflow it to
  // infinity.
  const zMatrix4& world = core->WorldMatrix();
  for (float f : world.s)
    if (!std::isfinite(f)) return false;
  if (!zTxInverse(world, inverse)) return false;
  for (float f : inverse.s)
    if (!std::isfinite(f)) return false;
  return true;
}

// The item is still one of the scene's (a callback may have destroyed it).
bool Alive(zScene& scene, zMItem* item) { return item && scene.FindByUID(item->UID()) == item; }

}  // namespace

zTrigger::zTrigger(zScene* scene) : zMItem(scene, kItemTypeTrigger) {}

zTrigger* zTrigger::Cast(zMItem* item) {
  return item && item->Type() == kItemTypeTrigger ? static_cast<zTrigger*>(item) : nullptr;
}

bool zTrigger::Contains(const zVector& world_point) {
  zMatrix4 inverse;
  if (!InverseOf(Core(), inverse)) return false;
  // Example: a trigger at the origin scaled 2 maps (0.9, 0, 0) to 0.45, inside; (1, 0, 0) maps to
  // 0.5, outside since the test is strict.
  const zVector p = zTxTransformPoint(inverse, world_point);
  // NaN compares false: a non-finite point is outside.
  return p.x > -0.5f && p.x < 0.5f && p.y > -0.5f && p.y < 0.5f && p.z > -0.5f && p.z < 0.5f;
}

bool zTrigger::RayHits(const zVector& origin, const zVector& direction, float length) {
  zMatrix4 inverse;
  if (!InverseOf(Core(), inverse)) return false;
  const zVector o = zTxTransformPoint(inverse, origin);
  const zVector d = zTxTransformDirection(inverse, direction);
  const float os[3] = {o.x, o.y, o.z};
  const float ds[3] = {d.x, d.y, d.z};
  float t_min = 0.0f;
  // The direction is taken through the inverse too, so t keeps the same meaning in trigger space
  // and the segment still ends at t = length.
  float t_max = length < 0.0f ? INFINITY : length;
  if (!(t_max >= 0.0f)) return false;  // NaN length
  for (int axis = 0; axis < 3; ++axis) {
    if (!std::isfinite(os[axis]) || !std::isfinite(ds[axis])) return false;
    // Parallel to this slab: a hit only when the origin lies within it, faces included.
    if (ds[axis] == 0.0f) {
      if (os[axis] < 0.0f || os[axis] > 1.0f) return false;
      continue;
    }
    // Example: o.x = -1, d.x = 2 gives t1 = 0.5, t2 = 1.0.
    float t1 = (0.0f - os[axis]) / ds[axis];
    float t2 = (1.0f - os[axis]) / ds[axis];
    if (t1 > t2) std::swap(t1, t2);
    t_min = std::max(t_min, t1);
    t_max = std::min(t_max, t2);
    if (t_min > t_max) return false;
  }
  return true;
}

bool zTrigger::IsInside(const zMItem* item) const {
  for (const Inside& e : inside_)
    if (e.item == item) return true;
  return false;
}

void zTrigger::BeginPass() {
  for (Inside& e : inside_) e.seen = false;
}

bool zTrigger::MarkSeen(zMItem* item) {
  for (Inside& e : inside_)
    if (e.item == item) {
      e.seen = true;
      return false;
    }
  // Inserting at the head keeps the list newest first.
  inside_.insert(inside_.begin(), Inside{item, true});
  return true;
}

// List order is newest first, so exits run from the newest entry to the oldest.
zMItem* zTrigger::TakeUnseen() {
  for (size_t i = 0; i < inside_.size(); ++i)
    if (!inside_[i].seen) {
      zMItem* item = inside_[i].item;
      inside_.erase(inside_.begin() + static_cast<std::ptrdiff_t>(i));
      return item;
    }
  return nullptr;
}

bool zTrigger::Forget(const zMItem* item) {
  for (size_t i = 0; i < inside_.size(); ++i)
    if (inside_[i].item == item) {
      inside_.erase(inside_.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  return false;
}

void zTriggerRunPass(zScene& scene, zTrigger* trigger, const std::vector<zMItem*>& candidates) {
  // Flags are cleared first, so any entry not marked again this pass becomes an exit below.
  trigger->BeginPass();
  // Callbacks may append to or punch holes in the list: index, re-read size.
  for (size_t i = 0; i < candidates.size(); ++i) {
    zMItem* item = candidates[i];
    // Skipped items are not marked, so an item inside that goes inactive gets its exit calls.
    if (!item || item == trigger || !item->IsActive()) continue;
    if (!trigger->Contains(item->Core()->WorldPosition())) continue;
    item->OnTrigger(trigger);
    if (!Alive(scene, trigger)) return;
    if (!Alive(scene, item)) continue;
    if (trigger->MarkSeen(item)) {
      item->OnEnterTrigger(trigger);
      if (!Alive(scene, trigger)) return;
      if (Alive(scene, item)) trigger->OnItemEnter(item);
      if (!Alive(scene, trigger)) return;
    }
  }
  while (zMItem* item = trigger->TakeUnseen()) {
    // A destroyed item's entry is dropped without calls.
    if (!Alive(scene, item)) continue;
    item->OnExitTrigger(trigger);
    if (!Alive(scene, trigger)) return;
    if (Alive(scene, item)) trigger->OnItemExit(item);
    if (!Alive(scene, trigger)) return;
  }
}

void zTriggersForgetItem(zScene& scene, zMItem* item) {
  // A trigger being destroyed drops its own list without exit calls.
  if (zTrigger* own = zTrigger::Cast(item)) own->ForgetAll();
  const std::vector<zMItem*>& triggers = scene.Triggers();
  for (size_t i = 0; i < triggers.size(); ++i) {
    zTrigger* trigger = zTrigger::Cast(triggers[i]);
    // Forget answers true only when the item was inside, so only those triggers send the exit
    // pair.
    if (!trigger || trigger == item || !trigger->Forget(item)) continue;
    item->OnExitTrigger(trigger);
    if (Alive(scene, trigger)) trigger->OnItemExit(item);
  }
}

zTrigger* zSceneRaytraceTriggerList(zScene& scene, const zVector& origin, const zVector& direction, float length) {
  for (zMItem* item : scene.Triggers()) {
    zTrigger* trigger = zTrigger::Cast(item);
    if (trigger && trigger->RayHits(origin, direction, length)) return trigger;
  }
  return nullptr;
}
