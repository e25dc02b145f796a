#pragma once
// Objects: the core `zObject` (a transform holding a geometry) and the
// scene item `zMObject` around it. The geometry belongs to the engine; the
// object only points at it (references and skins come with the geometry
// resources).
//
// An object keeps the hierarchy motions of its skin (one motion per bone)
// as read from its file. Playing them needs the skin's bones, which come
// with skinned geometries: until then they are stored and written back.

#include <vector>

#include "core/zrenderer.h"
#include "manager/zhierarchymotion.h"
#include "manager/zitem.h"
#include "manager/zmitem.h"

class zGeometry;

class zObject : public zItem, public zRenderObject {
 public:
  explicit zObject(Korvane* engine = nullptr) : zItem(engine) {}
  zGeometry* geometry = nullptr;
  zGeometry* occluder = nullptr;
  // Read from "CacheGeometry": the geometry is shared through the engine's
  // cache (written back only when off).
  bool cache_geometry = true;

  // World bounds: the geometry's box placed by the world matrix. false (and
  // the world position twice) without a geometry.
  bool WorldBounds(zMinMax& out);

  // zRenderObject.
  zGeometry* RenderGeometry() const override { return geometry; }
  const zMatrix4& RenderWorldMatrix() override { return WorldMatrix(); }
  float RenderAlpha() const override { return Alpha(); }
  bool RenderInvisible() const override { return IsInvisible(); }
};

class zMObject : public zMItem {
 public:
  zMObject(zScene* scene, zGeometry* geometry);
  ~zMObject() override;
  zObject* Object() const { return static_cast<zObject*>(Core()); }

  // The skin's hierarchy motions (owned), in file order.
  const std::vector<zHierarchyMotion*>& SkinMotions() const { return skin_motions_; }
  // The first of that name, or null.
  zHierarchyMotion* FindSkinMotion(const zString& name) const;
  // Takes ownership (null is ignored).
  void AddSkinMotion(zHierarchyMotion* motion);
  void ClearSkinMotions();

 private:
  std::vector<zHierarchyMotion*> skin_motions_;
};
