#pragma once
// zGroup: a named set of scene items (an item may belong to several groups)
// with an optional root item. The scene owns its groups; members stay owned
// by the scene.

#include <vector>

#include "framework/data_structure/zstring.h"
#include "framework/metafile/zmetavalues.h"

class TauConstraint;
class zMItem;
class zScene;
struct zHandleLife;

class zGroup {
 public:
  explicit zGroup(const zString& name, zScene* scene = nullptr);
  // Script handles of the group read as null from then on.
  ~zGroup();
  zGroup(const zGroup&) = delete;
  zGroup& operator=(const zGroup&) = delete;

  // Shared with the script handles of the group (null when out of memory:
  // the handles then carry none).
  zHandleLife* Life() const { return life_; }

  // The scene that owns the group (null for a group made on its own).
  zScene* Scene() const { return scene_; }

  const zString& Name() const { return name_; }
  void SetName(const zString& name) { name_ = name; }
  const std::vector<zMItem*>& Members() const { return members_; }
  bool IsMember(const zMItem* item) const;
  // Appends once; false when already a member or null.
  bool Add(zMItem* item);
  void Remove(zMItem* item);
  // First member of that name, or null.
  zMItem* Find(const zString& name) const;

  // Constraints read with the group; the scene's dynamics world owns them.
  const std::vector<TauConstraint*>& Constraints() const { return constraints_; }
  // Appends once; false when already listed or null.
  bool AddConstraint(TauConstraint* constraint);
  // First listed constraint of that name that the scene's world still holds
  // (a deleted one is skipped, never read), or null; null without a scene.
  TauConstraint* FindConstraint(const zString& name) const;

  zMItem* Root() const { return root_; }
  // GroupSetRootItem: members linked to the old root are unlinked, then every
  // member without a link is linked to the new root (which is not linked to
  // itself).
  void SetRoot(zMItem* root);
  // GroupSetInvisible: the invisible bit of every member.
  void SetInvisible(bool invisible);
  // GroupOffsetMatrix: every member without a link gets m x its world matrix.
  void OffsetMatrix(const zMatrix4& m);

 private:
  zString name_;
  zScene* scene_ = nullptr;
  zHandleLife* life_ = nullptr;
  std::vector<zMItem*> members_;
  std::vector<TauConstraint*> constraints_;
  zMItem* root_ = nullptr;
};
