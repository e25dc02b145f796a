#include "manager/zobject.h"

#include "core/zgeometry.h"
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
