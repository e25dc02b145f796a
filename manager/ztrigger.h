#pragma once
// zTrigger: a scene item standing for a box in space that tells scripts
// which items enter it, stay in it and leave it.
//
// The box is the unit cube centred on the trigger's origin in its own space:
// a world point is inside when, taken through the inverse of the trigger's
// world matrix, each coordinate lies strictly between -0.5 and 0.5. The
// trigger's position, rotation and scale place and size the box; a trigger
// with a zero (or non-finite) scale on an axis contains nothing.
//
// Each trigger keeps an inside list, newest first: one entry per item found
// inside during the last pass, with a seen-this-pass flag. The scene's
// trigger phase (zScene::TestTriggers) drives the passes and calls the
// scripts:
//   entering:  item OnTrigger, item OnEnterTrigger, trigger OnItemEnter
//   staying:   item OnTrigger (once per update)
//   leaving:   item OnExitTrigger, trigger OnItemExit (the update after the
//              item's last inside test, or when the item is destroyed)
// Items are tested only when they are active and sit in the scene's
// trigger-test list (their script defines OnTrigger).

#include <cstdint>
#include <vector>

#include "manager/zmitem.h"

class zScene;

class zTrigger : public zMItem {
 public:
  explicit zTrigger(zScene* scene);

  // The trigger of an item, or null when the item is not a trigger.
  static zTrigger* Cast(zMItem* item);

  // True when world_point lies strictly inside the box.
  bool Contains(const zVector& world_point);
  // Ray / segment test against the box from (0, 0, 0) to (1, 1, 1) of the
  // trigger's space (SceneRaytraceTriggerList): origin and direction are
  // taken into that space; length < 0 tests an unbounded ray, otherwise the
  // segment from origin to origin + direction x length.
  bool RayHits(const zVector& origin, const zVector& direction, float length);

  // --- inside list -----------------------------------------------------------------------
  struct Inside {
    zMItem* item;
    bool seen;
  };
  const std::vector<Inside>& InsideList() const { return inside_; }
  bool IsInside(const zMItem* item) const;
  // Clears the seen flag of every entry.
  void BeginPass();
  // Marks item seen; adds it (at the head) when new. True when it was new.
  bool MarkSeen(zMItem* item);
  // Removes and answers the first entry not seen during this pass (null
  // when every entry was seen).
  zMItem* TakeUnseen();
  // Removes the item's entry. True when there was one.
  bool Forget(const zMItem* item);
  void ForgetAll() { inside_.clear(); }

 private:
  std::vector<Inside> inside_;  // newest first
};

// One trigger pass of the scene's trigger phase: tests every active item of
// candidates (holes allowed) against trigger and calls the scripts. The
// scene's walk must be held by the caller (callbacks may destroy items).
void zTriggerRunPass(zScene& scene, zTrigger* trigger, const std::vector<zMItem*>& candidates);

// Before an item is destroyed: every trigger of the scene that has it inside
// calls the exit pair (item OnExitTrigger, trigger OnItemExit) and forgets
// it. A trigger being destroyed forgets its own inside list.
void zTriggersForgetItem(zScene& scene, zMItem* item);

// SceneRaytraceTriggerList: the first trigger of the scene's trigger list
// (list order, not distance) that the ray meets, or null.
zTrigger* zSceneRaytraceTriggerList(zScene& scene, const zVector& origin, const zVector& direction, float length);
