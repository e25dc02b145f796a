#pragma once
// Objects: the core `zObject` (a transform holding a geometry) and the
// scene item `zMObject` around it. The geometry belongs to the engine; the
// object only points at it (references and skins come with the geometry
// resources).
//
// A skinned object (its geometry has a skin) holds one bone slot per bone
// of the skin, filled from the scene file's <Skins>: the scene item that
// moves the bone and its bind matrix (world space to bone space at bind
// time). Bone i's skin matrix is the bone's world matrix x its bind matrix,
// the identity for an empty slot: in the bind pose every skin matrix is the
// identity and the mesh draws as modelled. Bone items are scene items; the
// scene empties their slots when it destroys them.
//
// An object keeps the hierarchy motions of its skin (one motion per bone)
// as read from its file; playing one sets the i-th motion on bone i's
// motion player.

#include <vector>

#include "core/zrenderer.h"
#include "manager/zhierarchymotion.h"
#include "manager/zitem.h"
#include "manager/zmitem.h"

class zGeometry;

// One bone slot of an object's skin.
struct zSkinBone {
  zMItem* item = nullptr;  // not owned; null: an empty slot
  zMatrix4 bind;
};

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

  // --- skin ------------------------------------------------------------------------------
  // One slot per bone of the geometry's skin once a bone was bound.
  const std::vector<zSkinBone>& SkinBones() const { return skin_; }
  // Binds bone item to slot index (below the geometry's bone count) with
  // its bind matrix; false without a skinned geometry or out of range.
  bool BindSkinBone(int32_t index, zMItem* bone, const zMatrix4& bind);
  // Empties every slot that item fills.
  void UnbindSkinItem(const zMItem* item);
  // The skin matrices, one per slot (updated by this call); count gets the
  // number (0 and null without bones).
  const zMatrix4* SkinMatrices(int32_t& count);

  // zRenderObject.
  zGeometry* RenderGeometry() const override { return geometry; }
  const zMatrix4& RenderWorldMatrix() override { return WorldMatrix(); }
  float RenderAlpha() const override { return Alpha(); }
  bool RenderInvisible() const override { return IsInvisible(); }
  const zMatrix4* RenderSkinMatrices(int32_t& count) override { return SkinMatrices(count); }

 private:
  std::vector<zSkinBone> skin_;
  std::vector<zMatrix4> skin_matrices_;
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
  // ObjectSetSkinMotion: hierarchy motion name's i-th motion on bone i's
  // slot 0 (for i below both counts); false when no such motion.
  bool SetSkinMotion(const zString& name, float blend_time, float weight, float start_time);
  // ObjectSetSkinMotionClockScale / ObjectStopAllSkinMotion: every bone's player.
  void SetSkinMotionClockScale(float scale);
  void StopAllSkinMotion();

 private:
  std::vector<zHierarchyMotion*> skin_motions_;
};
