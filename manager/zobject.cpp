/*
 * Gives objects their world bounds, their skin and their skin motions. BindSkinBone fills one slot
 * per bone of the geometry's skin with a bone item and its bind matrix. SkinMatrices turns those
 * slots into the matrices the renderer reads through RenderSkinMatrices. The item owns its
 * hierarchy motions and deletes them when it is destroyed; bone items are only pointed at.
 * SetSkinMotion, SetSkinMotionClockScale and StopAllSkinMotion act only through the motion players
 * of the bound bone items, so they do nothing until bones are bound.
 */
#include "manager/zobject.h"

#include <algorithm>

#include "core/zgeometry.h"
#include "framework/math/ztransform.h"
#include "manager/zscene.h"

zMObject::zMObject(zScene* scene, zGeometry* geometry)
    : zMItem(scene, kItemTypeObject, new zObject(scene ? scene->Engine() : nullptr)) {
  Object()->geometry = geometry;
}

bool zObject::WorldBounds(zMinMax& out) {
  if (!geometry) {
    out.min = out.max = WorldPosition();
    return false;
  }
  // The geometry's local box goes through the world matrix into a world-space min/max box.
  zRenderTransformBox(WorldMatrix(), geometry->bounds.min, geometry->bounds.max, out.min, out.max);
  return true;
}

zMObject::~zMObject() { ClearSkinMotions(); }

zHierarchyMotion* zMObject::FindSkinMotion(const zString& name) const {
  for (zHierarchyMotion* m : skin_motions_)
    if (m->Name() == name) return m;
  return nullptr;
}

void zMObject::AddSkinMotion(zHierarchyMotion* motion) {
  if (motion) skin_motions_.push_back(motion);
}

void zMObject::ClearSkinMotions() {
  for (zHierarchyMotion* m : skin_motions_) delete m;
  skin_motions_.clear();
}

// --- skin --------------------------------------------------------------------------------------

bool zObject::BindSkinBone(int32_t index, zMItem* bone, const zMatrix4& bind) {
  if (!geometry || geometry->BoneCount() <= 0 || !bone) return false;
  const int32_t count = geometry->BoneCount();
  if (index < 0 || index >= count) return false;
  // The slot vector is sized to the bone count on the first bind, and again whenever that count
  // differs from its size; assign then empties every slot, so earlier binds are lost.
  if (static_cast<int32_t>(skin_.size()) != count) skin_.assign(static_cast<size_t>(count), zSkinBone());
  // Binding an index that is already filled replaces its item and bind matrix.
  skin_[static_cast<size_t>(index)] = zSkinBone{bone, bind};
  return true;
}

void zObject::UnbindSkinItem(const zMItem* item) {
  // A bone item bound to several slots empties all of them, and the vector keeps its size.
  for (zSkinBone& b : skin_)
    if (b.item == item) b = zSkinBone();
}

const zMatrix4* zObject::SkinMatrices(int32_t& count) {
  count = static_cast<int32_t>(skin_.size());
  if (count == 0) return nullptr;
  // resize reallocates only when the count grows; the returned pointer is valid until the next
  // call that grows the vector.
  skin_matrices_.resize(skin_.size());
  for (size_t i = 0; i < skin_.size(); ++i)
    skin_matrices_[i] = skin_[i].item ? zTxMultiply(skin_[i].item->Core()->WorldMatrix(), skin_[i].bind) : zMatrix4();
  return skin_matrices_.data();
}

bool zMObject::SetSkinMotion(const zString& name, float blend_time, float weight, float start_time) {
  zHierarchyMotion* motion = FindSkinMotion(name);
  if (!motion) return false;
  const std::vector<zSkinBone>& bones = Object()->SkinBones();
  // Example: 5 bound slots and a motion with 3 entries give n = 3, so only bones 0 to 2 get a
  // motion and bones 3 and 4 keep theirs.
  const int32_t n = std::min(static_cast<int32_t>(bones.size()), motion->Count());
  for (int32_t i = 0; i < n; ++i)
    if (zMItem* bone = bones[static_cast<size_t>(i)].item)
      bone->MotionPlayer().SetSlot(0, motion->At(i), blend_time, weight, start_time, 1.0f);
  return true;
}

void zMObject::SetSkinMotionClockScale(float scale) {
  for (const zSkinBone& b : Object()->SkinBones())
    if (b.item) b.item->MotionPlayer().SetClockScale(scale);
}

void zMObject::StopAllSkinMotion() {
  for (const zSkinBone& b : Object()->SkinBones())
    if (b.item) b.item->MotionPlayer().StopAll();
}
