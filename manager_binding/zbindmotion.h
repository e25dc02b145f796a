#pragma once
// Motion handles, shared by the Motion, Item, Group and AI path families.
//
// A motion handle points at the `zMotion`. It carries the life record of
// the motion's owner (the item whose player holds it, or the AI path of the
// scene's path world), so it reads as null once that owner is gone.

#include "squirrel.h"

class zMotion;
class zMItem;
class zScene;

// Pushes a handle to motion, looking for its owner in hint first, then in
// hint's (or scene's) items and AI paths. A motion without an owner found
// there is pushed as a plain borrowed handle; a null motion as a null handle.
void zBindPushMotion(HSQUIRRELVM v, zMotion* motion, zMItem* hint, zScene* scene = nullptr);
