#pragma once
// Objects: the core `zObject` (a transform holding a geometry) and the
// scene item `zMObject` around it. The geometry belongs to the engine; the
// object only points at it (references and skins come with the geometry
// resources).

#include "manager/zitem.h"
#include "manager/zmitem.h"

class zGeometry;

class zObject : public zItem {
 public:
  explicit zObject(Korvane* engine = nullptr) : zItem(engine) {}
  zGeometry* geometry = nullptr;
  zGeometry* occluder = nullptr;
};

class zMObject : public zMItem {
 public:
  zMObject(zScene* scene, zGeometry* geometry);
  zObject* Object() const { return static_cast<zObject*>(Core()); }
};
