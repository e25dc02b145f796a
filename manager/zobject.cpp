#include "manager/zobject.h"

#include "manager/zscene.h"

zMObject::zMObject(zScene* scene, zGeometry* geometry)
    : zMItem(scene, kItemTypeObject, new zObject(scene ? scene->Engine() : nullptr)) {
  Object()->geometry = geometry;
}
