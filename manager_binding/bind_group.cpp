// Group family: named sets of scene items. Group handles point at the
// `zGroup`, item handles at the `zMItem`. A null group does nothing and
// answers a neutral value; a handle of another kind suspends the machine.
#include "manager/zgroup.h"
#include "manager/zmitem.h"
#include "manager/zscene.h"
#include "manager_binding/zbindpush.h"
#include "manager_binding/zbindregistry.h"

namespace {

#define KV_GROUP(var) KV_BIND_HANDLE(var, zGroup, 2, kHandleSceneGroup)

SQInteger GroupSetup(HSQUIRRELVM v) {
  KV_GROUP(group);
  // Setup, setup-script and reset all go through the owning scene; a group whose Scene() is null
  // is left untouched, just like a null group.
  if (group && group->Scene()) group->Scene()->GroupSetup(group);
  return 0;
}

SQInteger GroupSetupScript(HSQUIRRELVM v) {
  KV_GROUP(group);
  if (group && group->Scene()) group->Scene()->GroupSetupScript(group);
  return 0;
}

SQInteger GroupReset(HSQUIRRELVM v) {
  KV_GROUP(group);
  if (group && group->Scene()) group->Scene()->GroupReset(group);
  return 0;
}

SQInteger GroupGetItemList(HSQUIRRELVM v) {
  KV_GROUP(group);
  // The array is pushed before the null test, so a null group still answers an empty array rather
  // than nothing.
  sq_newarray(v, 0);
  if (!group) return 1;
  for (zMItem* m : group->Members()) {
    zPushItemHandle(v, kHandleItem, m);
    sq_arrayappend(v, -2);
  }
  return 1;
}

SQInteger GroupGetRootItem(HSQUIRRELVM v) {
  KV_GROUP(group);
  zPushItemHandle(v, kHandleItem, group ? group->Root() : nullptr);
  return 1;
}

SQInteger GroupSetRootItem(HSQUIRRELVM v) {
  KV_GROUP(group);
  KV_BIND_HANDLE(root, zMItem, 3, kHandleItem);
  if (group) group->SetRoot(root);
  return 0;
}

SQInteger GroupActivate(HSQUIRRELVM v) {
  KV_GROUP(group);
  if (group && group->Scene()) group->Scene()->GroupActivate(group, zBindBool(v, 3));
  return 0;
}

SQInteger GroupSetInvisible(HSQUIRRELVM v) {
  KV_GROUP(group);
  if (group) group->SetInvisible(zBindBool(v, 3));
  return 0;
}

SQInteger GroupFindItem(HSQUIRRELVM v) {
  KV_GROUP(group);
  const char* name = zBindString(v, 3);
  // A missing name, like a null group, answers a null item handle without any search.
  zPushItemHandle(v, kHandleItem, group && name ? group->Find(zString(name)) : nullptr);
  return 1;
}

SQInteger GroupFindConstraint(HSQUIRRELVM v) {
  KV_GROUP(group);
  const char* name = zBindString(v, 3);
  return zBindReturnHandle(v, kHandlePhysicConstraint, group && name ? group->FindConstraint(zString(name)) : nullptr);
}

SQInteger GroupItemIsMember(HSQUIRRELVM v) {
  KV_GROUP(group);
  KV_BIND_HANDLE(item, zMItem, 3, kHandleItem);
  // Short-circuiting keeps IsMember from being called with a null group or item; two valid handles
  // are decided by membership.
  return zBindReturnBool(v, group && item && group->IsMember(item));
}

SQInteger GroupOffsetMatrix(HSQUIRRELVM v) {
  KV_GROUP(group);
  KV_BIND_MATRIX4(m, 3);
  if (group) group->OffsetMatrix(m);
  return 0;
}

// GroupSetMotion (name, blend time, start time), GroupSetMotionFromIndex
// (index, ...): slot 0 of every member that has motions plays its own
// motion of that name or index (weight 1, clock scale 1).
template <bool kByIndex>
SQInteger GroupSetMotion(HSQUIRRELVM v) {
  KV_GROUP(group);
  // In the index form the name stays null, so the test below only rejects a null group; in the
  // name form a missing name also returns early.
  const char* name = kByIndex ? nullptr : zBindString(v, 3);
  if (!group || (!kByIndex && !name)) return 0;
  const float blend = zBindFloat(v, 4), start = zBindFloat(v, 5);
  for (zMItem* m : group->Members()) {
    // Members with no motions are skipped before any lookup, so only members that have motions are
    // touched.
    if (!m || m->MotionPlayer().Motions().empty()) continue;
    // The index is read again for each member, -1 when absent; a null lookup leaves that member
    // alone, e.g. index 2 over three members where only one finds a motion sets slot 0 on that one
    // only.
    zMotion* motion = kByIndex ? m->MotionPlayer().At(static_cast<int32_t>(zBindInteger(v, 3, -1)))
                               : m->MotionPlayer().Find(zString(name));
    if (motion) m->MotionPlayer().SetSlot(0, motion, blend, 1.0f, start, 1.0f);
  }
  return 0;
}

SQInteger GroupSetMotionClockScale(HSQUIRRELVM v) {
  KV_GROUP(group);
  if (!group) return 0;
  const float scale = zBindFloat(v, 3);
  // Unlike GroupSetMotion, members without motions are not skipped: every slot from 0 to
  // kMotionSlotCount - 1 of every non-null member gets the scale.
  for (zMItem* m : group->Members())
    if (m)
      for (int32_t slot = 0; slot < kMotionSlotCount; ++slot) m->MotionPlayer().SetSlotClockScale(slot, scale);
  return 0;
}

// Type masks follow Squirrel: '.' any, 'u' userdata, 's' string, 'i' integer, 'f' float, 'b' bool,
// 'x' instance. Both motion rows share one template that picks name or index lookup at compile
// time.
const zBindFunction kFunctions[] = {
    {"GroupSetup", ".u", GroupSetup},
    {"GroupSetupScript", ".u", GroupSetupScript},
    {"GroupReset", ".u", GroupReset},
    {"GroupGetItemList", ".u", GroupGetItemList},
    {"GroupGetRootItem", ".u", GroupGetRootItem},
    {"GroupSetRootItem", ".uu", GroupSetRootItem},
    {"GroupActivate", ".ub", GroupActivate},
    {"GroupSetInvisible", ".ub", GroupSetInvisible},
    {"GroupFindItem", ".us", GroupFindItem},
    {"GroupFindConstraint", ".us", GroupFindConstraint},
    {"GroupItemIsMember", ".uu", GroupItemIsMember},
    {"GroupOffsetMatrix", ".ux", GroupOffsetMatrix},
    {"GroupSetMotion", ".usff", GroupSetMotion<false>},
    {"GroupSetMotionClockScale", ".uf", GroupSetMotionClockScale},
    {"GroupSetMotionFromIndex", ".uiff", GroupSetMotion<true>},
};

}  // namespace

const zBindFamily kBindGroupFamily = {"Group", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    nullptr, 0, nullptr, 0, nullptr};
