/*
 * Keeps unowned lists of member items and constraints and applies group-wide operations to the
 * members' core items in list order. The life record made in the constructor is shared with script
 * handles. The destructor marks it dead before releasing its own reference, so handles that
 * outlive the group see it as gone.
 */
#include "manager/zgroup.h"

#include <algorithm>

#include "framework/math/ztransform.h"
#include "manager/zmitem.h"
#include "manager/zscene.h"
#include "physic/tauconstraint.h"
#include "script/zscripthandle.h"

zGroup::zGroup(const zString& name, zScene* scene) : name_(name), scene_(scene), life_(zHandleLifeNew()) {}

zGroup::~zGroup() {
  // Null when zHandleLifeNew failed; there is then nothing to mark or release.
  if (!life_) return;
  life_->alive = false;
  zHandleLifeRelease(life_);
}

bool zGroup::IsMember(const zMItem* item) const {
  return std::find(members_.begin(), members_.end(), item) != members_.end();
}

bool zGroup::Add(zMItem* item) {
  if (!item || IsMember(item)) return false;
  members_.push_back(item);
  return true;
}

bool zGroup::AddConstraint(TauConstraint* constraint) {
  if (!constraint || std::find(constraints_.begin(), constraints_.end(), constraint) != constraints_.end()) return false;
  constraints_.push_back(constraint);
  return true;
}

TauConstraint* zGroup::FindConstraint(const zString& name) const {
  if (!scene_) return nullptr;
  // Owns is tested before the name is read, so a constraint the world has already deleted is never
  // dereferenced.
  for (TauConstraint* c : constraints_)
    if (scene_->Dynamics().Owns(c) && c->name == name) return c;
  return nullptr;
}

void zGroup::Remove(zMItem* item) {
  auto it = std::find(members_.begin(), members_.end(), item);
  if (it != members_.end()) members_.erase(it);
  // Removing the root member clears root_, but the links SetRoot gave the other members stay in
  // place.
  if (root_ == item) root_ = nullptr;
}

zMItem* zGroup::Find(const zString& name) const {
  for (zMItem* m : members_)
    if (m->Name() == name) return m;
  return nullptr;
}

void zGroup::SetRoot(zMItem* root) {
  if (root_) {
    for (zMItem* m : members_)
      if (m->Core()->Link() == root_->Core()) m->Core()->SetLink(nullptr);
  }
  root_ = root;
  if (!root) return;
  for (zMItem* m : members_)
    if (m != root && !m->Core()->Link()) m->Core()->SetLink(root->Core());
}

void zGroup::SetInvisible(bool invisible) {
  for (zMItem* m : members_) m->Core()->SetInvisible(invisible);
}

void zGroup::OffsetMatrix(const zMatrix4& m) {
  for (zMItem* member : members_) {
    zItem* core = member->Core();
    // Members with a link are skipped. For the others SetMatrix takes the product as a world
    // matrix, which without a link is also their local one.
    if (core->Link()) continue;
    core->SetMatrix(zTxMultiply(m, core->WorldMatrix()));
  }
}
