// Item family: what every scene item shares (transform, links, targets,
// activation, flags, names, scripts, logic frequency, command lists).
// Item handles point at the scene item (`zMItem`); the kind handles
// (camera, object, light) point at the same object seen as its kind. The
// handles these families make carry the item's life record: once the item
// is destroyed they read as null, so the natives do nothing with them.
// Rows whose native is null belong to systems that are not in this build
// yet (geometry bounds): they are not registered. The dynamics rows live in
// bind_item_physics.cpp.
#include <cmath>

#include "framework/data_structure/zlog.h"
#include "manager/zitem.h"
#include "framework/math/ztransform.h"
#include "framework/math/zvectorops.h"
#include "manager/zmitem.h"
#include "manager/zobject.h"
#include "manager/zscene.h"
#include "manager_binding/bind_item_physics.h"
#include "manager_binding/zbindmotion.h"
#include "manager_binding/zbindpush.h"
#include "manager_binding/zbindregistry.h"

namespace {

// Every vector getter answers this for a null item; its w of 1 matches what WithW1 gives for a
// live item.
constexpr zVector kZeroVector{0.0f, 0.0f, 0.0f, 1.0f};

// The item of the native's first argument; a null item does nothing.
#define KV_ITEM(var) KV_BIND_HANDLE(var, zMItem, 2, kHandleItem)

// Returns 1 so natives can return its result directly.
SQInteger PushItem(HSQUIRRELVM v, zMItem* item) {
  zPushItemHandle(v, kHandleItem, item);
  return 1;
}
// Vector parts are answered with w forced to 1, e.g. a stored (2, 3, 4, 0) answers (2, 3, 4, 1);
// world and previous world positions are answered as stored.
zVector WithW1(zVector v) {
  v.w = 1.0f;
  return v;
}

// --- command list -----------------------------------------------------------------------

SQInteger ItemSetCommandList(HSQUIRRELVM v) {
  KV_ITEM(item);
  const char* text = zBindString(v, 3);
  // The text is parsed against the scene's command set, so an item with no scene, or a missing
  // text, leaves the list untouched.
  if (item && item->Scene() && text) item->CommandList().Parse(text, item->Scene()->CommandSet());
  return 0;
}

SQInteger ItemResetCommandList(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item) item->CommandList().Reset();
  return 0;
}

SQInteger ItemIsCommandListDone(HSQUIRRELVM v) {
  KV_ITEM(item);
  return zBindReturnBool(v, item && item->CommandList().IsDone());
}

// --- transform ----------------------------------------------------------------------------

SQInteger ItemGetAlpha(HSQUIRRELVM v) {
  KV_ITEM(item);
  // Core() is the item's transform part, a zItem; alpha, link and transform natives act on it,
  // while activation, scripts and priority go through the zMItem or its scene.
  return zBindReturnFloat(v, item ? item->Core()->Alpha() : 0.0f);
}

SQInteger ItemSetAlpha(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item) item->Core()->SetAlpha(zBindFloat(v, 3));
  return 0;
}

SQInteger ItemSetLinkInheritsPositionOnly(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item) item->Core()->SetLinkInheritsPositionOnly(zBindBool(v, 3));
  return 0;
}

// Getter and setter natives of the vector parts of the transform.
template <const zVector& (zItem::*Get)() const>
SQInteger GetPart(HSQUIRRELVM v) {
  KV_ITEM(item);
  return zBindReturnVector(v, item ? WithW1((item->Core()->*Get)()) : kZeroVector);
}

template <void (zItem::*Set)(const zVector&)>
SQInteger SetPart(HSQUIRRELVM v) {
  KV_ITEM(item);
  KV_BIND_VECTOR(value, 3);
  // The bound vector is passed as it comes, without the w fix that the getters apply.
  if (item) (item->Core()->*Set)(value);
  return 0;
}

SQInteger ItemGetWorldPosition(HSQUIRRELVM v) {
  KV_ITEM(item);
  return zBindReturnVector(v, item ? item->Core()->WorldPosition() : kZeroVector);
}

SQInteger ItemGetPreviousWorldPosition(HSQUIRRELVM v) {
  KV_ITEM(item);
  return zBindReturnVector(v, item ? item->Core()->PreviousWorldPosition() : kZeroVector);
}

SQInteger ItemGetPivot(HSQUIRRELVM v) {
  KV_ITEM(item);
  return zBindReturnVector(v, item ? WithW1(item->Core()->Pivot()) : kZeroVector);
}

SQInteger ItemSetLogicTransformation(HSQUIRRELVM v) {
  KV_ITEM(item);
  KV_BIND_MATRIX4(m, 3);
  if (item) item->SetLogicTransformation(m);
  return 0;
}

// The quaternion comes as a Vector (x, y, z, w); it drives the item once its
// orientation method is OrientationQuaternion.
SQInteger ItemSetRotationQuaternion(HSQUIRRELVM v) {
  KV_ITEM(item);
  KV_BIND_VECTOR(q, 3);
  // Components map one to one, so the script's Vector x, y, z, w become quaternion x, y, z, w.
  if (item) item->Core()->SetQuaternion(zQuaternion{q.x, q.y, q.z, q.w});
  return 0;
}

SQInteger ItemSetOrientationMethod(HSQUIRRELVM v) {
  KV_ITEM(item);
  // The integer is narrowed to int32 and passed on unchecked; the Orientation constants below give
  // 0-3.
  if (item) item->Core()->SetOrientationMethod(static_cast<int32_t>(zBindInteger(v, 3)));
  return 0;
}

SQInteger ItemComputeMatrix(HSQUIRRELVM v) {
  KV_ITEM(item);
  // The returned matrix is discarded; the call is made for the recompute it performs, the same one
  // ItemGetRotationMatrix relies on.
  if (item) item->Core()->WorldMatrix();
  return 0;
}

SQInteger ItemComputeLocalMatrix(HSQUIRRELVM v) {
  KV_ITEM(item);
  // Like ItemComputeMatrix, but for the local matrix; its result is discarded too.
  if (item) item->Core()->LocalMatrix();
  return 0;
}

SQInteger ItemGetParent(HSQUIRRELVM v) {
  KV_ITEM(item);
  // Link() yields the parent's transform part; OwnerItem maps it back to the scene item, so the
  // answer is an item handle, null when unlinked.
  zItem* parent = item ? item->Core()->Link() : nullptr;
  return PushItem(v, parent ? parent->OwnerItem() : nullptr);
}

// ItemSetLink and ItemSetParent: a null parent unlinks.
SQInteger ItemSetLink(HSQUIRRELVM v) {
  KV_ITEM(item);
  KV_BIND_HANDLE(parent, zMItem, 3, kHandleItem);
  // The link joins transform parts: the parent's Core(), or null to unlink.
  if (item) item->Core()->SetLink(parent ? parent->Core() : nullptr);
  return 0;
}

SQInteger ItemSetNoTarget(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item) item->Core()->SetNoTarget();
  return 0;
}

SQInteger ItemGetRotationOrder(HSQUIRRELVM v) {
  KV_ITEM(item);
  // A null item answers kItemRotationOrderDefault, 4 in the constants, a value RotationOrderYXZ
  // shares.
  return zBindReturnInteger(v, item ? item->Core()->RotationOrder() : kItemRotationOrderDefault);
}

SQInteger ItemSetRotationOrder(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item) item->Core()->SetRotationOrder(static_cast<int32_t>(zBindInteger(v, 3)));
  return 0;
}

// The rotation as the item is drawn: brought up to date first (Euler
// angles, quaternion or target).
SQInteger ItemGetRotationMatrix(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (!item) return zBindReturnMatrix3(v, zMatrix3());
  // The world matrix is computed first so the rotation read next reflects the latest angles,
  // quaternion or target.
  item->Core()->WorldMatrix();
  return zBindReturnMatrix3(v, item->Core()->RotationMatrix());
}

SQInteger ItemSetRotationMatrix(HSQUIRRELVM v) {
  KV_ITEM(item);
  KV_BIND_MATRIX3(m, 3);
  if (item) item->Core()->SetRotationMatrix(m);
  return 0;
}

SQInteger ItemGetMatrix(HSQUIRRELVM v) {
  KV_ITEM(item);
  // Null items answer a default-constructed matrix here and in the two getters below.
  return zBindReturnMatrix4(v, item ? item->Core()->WorldMatrix() : zMatrix4());
}

SQInteger ItemGetInverseMatrix(HSQUIRRELVM v) {
  KV_ITEM(item);
  return zBindReturnMatrix4(v, item ? item->Core()->InverseWorldMatrix() : zMatrix4());
}

SQInteger ItemGetLocalMatrix(HSQUIRRELVM v) {
  KV_ITEM(item);
  return zBindReturnMatrix4(v, item ? item->Core()->LocalMatrix() : zMatrix4());
}

// ItemSetMatrix and ItemSnapshotMatrix: the world matrix is set and the
// parts are derived from it.
SQInteger ItemSetMatrix(HSQUIRRELVM v) {
  KV_ITEM(item);
  KV_BIND_MATRIX4(m, 3);
  if (item) item->Core()->SetMatrix(m);
  return 0;
}

SQInteger ItemRecordLocation(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item) item->RecordLocation();
  return 0;
}

SQInteger ItemSnapshotTransformation(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item) item->Core()->SnapshotTransformation();
  return 0;
}

// --- kinds ------------------------------------------------------------------------------------

SQInteger ItemCastToLight(HSQUIRRELVM v) {
  KV_ITEM(item);
  // Only a light passes: the same object pointer is pushed under the light tag, and any other type
  // answers a null light handle.
  zPushItemHandle(v, kHandleLight, item && item->Type() == kItemTypeLight ? item : nullptr);
  return 1;
}

// Any kind handle (or an item handle) back to the item handle.
SQInteger ItemDerivedCastToItem(HSQUIRRELVM v) {
  // The handle is read raw, not through KV_ITEM, because five tags are accepted; no handle, or any
  // other tag, suspends the machine.
  zScriptHandle* h = zGetScriptHandle(v, 2);
  if (!h) return zBindSuspend(v);
  switch (h->type) {
    case kHandleItem:
    case kHandleCamera:
    case kHandleObject:
    case kHandleLight:
    case kHandleTrigger:
      // All five kinds point at the same object, so the pointer is pushed again under the item
      // tag; a destroyed item reads as null and pushes a null item.
      return PushItem(v, static_cast<zMItem*>(h->Get()));
    default:
      return zBindSuspend(v);
  }
}

SQInteger ItemGetType(HSQUIRRELVM v) {
  KV_ITEM(item);
  return zBindReturnInteger(v, item ? item->Type() : kItemTypeNone);
}

SQInteger ItemCompare(HSQUIRRELVM v) {
  KV_ITEM(a);
  KV_BIND_HANDLE(b, zMItem, 3, kHandleItem);
  // Pointer equality: two handles on the same item, or two null handles, answer true.
  return zBindReturnBool(v, a == b);
}

// World bounds: an object's geometry box placed by its world matrix; any
// other item (or an object without geometry) answers its world position twice.
SQInteger ItemGetMinMax(HSQUIRRELVM v) {
  KV_ITEM(item);
  // The box stays default-constructed for a null item.
  zMinMax box;
  if (item && item->Type() == kItemTypeObject)
    static_cast<zMObject*>(item)->Object()->WorldBounds(box);
  else if (item)
    box.min = box.max = item->Core()->WorldPosition();
  // A failed push of the box answers no value (0 results).
  return zBindPushMinMax(v, box) ? 1 : 0;
}

SQInteger ItemGetGeometry(HSQUIRRELVM v) {
  KV_ITEM(item);
  zGeometry* geometry = nullptr;
  // Only objects have geometry; the cast is guarded by the type test, and every other item answers
  // a null geometry handle.
  if (item && item->Type() == kItemTypeObject) geometry = static_cast<zMObject*>(item)->Object()->geometry;
  zBindPushHandle(v, kHandleGeometry, geometry);
  return 1;
}

// --- activation, visibility, flags ---------------------------------------------------------

void Activate(HSQUIRRELVM v, bool hierarchy, zMItem* item) {
  // Both activation natives read the flag from argument 3 and forward hierarchy to the scene
  // unchanged; an item with no scene ignores the call.
  if (item && item->Scene()) item->Scene()->ActivateItem(item, zBindBool(v, 3), hierarchy);
}

SQInteger ItemActivate(HSQUIRRELVM v) {
  KV_ITEM(item);
  Activate(v, false, item);
  return 0;
}

SQInteger ItemActivateHierarchy(HSQUIRRELVM v) {
  KV_ITEM(item);
  Activate(v, true, item);
  return 0;
}

SQInteger ItemIsInvisible(HSQUIRRELVM v) {
  KV_ITEM(item);
  return zBindReturnBool(v, item && item->Core()->IsInvisible());
}

SQInteger ItemSetInvisible(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item) item->Core()->SetInvisible(zBindBool(v, 3));
  return 0;
}

SQInteger ItemHierarchySetInvisible(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item && item->Scene()) item->Scene()->SetHierarchyInvisible(item, zBindBool(v, 3));
  return 0;
}

SQInteger ItemIsActive(HSQUIRRELVM v) {
  KV_ITEM(item);
  return zBindReturnBool(v, item && item->IsActive());
}

// Re-synchronises the item's parts with its transform: the collision part
// takes the current world transform, the body its physics setup.
SQInteger ItemReset(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item && item->Scene()) {
    // Collision is synced first, then physics is set up; these two steps also run singly in
    // ItemPhysicSynchronizeCollision and ItemSetup.
    item->Scene()->SyncItemCollision(item);
    item->Scene()->SetupItemPhysics(item);
  }
  return 0;
}

// --- collision --------------------------------------------------------------------------

SQInteger ItemCollided(HSQUIRRELVM v) {
  KV_ITEM(item);
  return zBindReturnBool(v, item && item->Collision().Collided());
}

// The collision mass: the sum of the shapes' masses.
SQInteger ItemGetMass(HSQUIRRELVM v) {
  KV_ITEM(item);
  return zBindReturnFloat(v, item ? item->Collision().Mass() : 0.0f);
}

SQInteger ItemPhysicSynchronizeCollision(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item && item->Scene()) item->Scene()->SyncItemCollision(item);
  return 0;
}

SQInteger ItemSetup(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (!item) return 0;
  // The item's own setup runs even without a scene; the scene's physics setup follows only when a
  // scene exists.
  item->Setup();
  if (item->Scene()) item->Scene()->SetupItemPhysics(item);
  return 0;
}

SQInteger ItemSetPriority(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (!item) return 0;
  // With a scene the priority is set through the scene; without one only the item's stored value
  // changes.
  if (item->Scene())
    item->Scene()->SetItemPriority(item, zBindFloat(v, 3));
  else
    item->SetPriorityValue(zBindFloat(v, 3));
  return 0;
}

SQInteger ItemSetExcludeFromRecord(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item) item->exclude_from_record = zBindBool(v, 3);
  return 0;
}

SQInteger ItemGetExcludeFromRecord(HSQUIRRELVM v) {
  KV_ITEM(item);
  return zBindReturnBool(v, item && item->exclude_from_record);
}

SQInteger ItemGetScene(HSQUIRRELVM v) {
  KV_ITEM(item);
  zBindPushHandle(v, kHandleScene, item ? item->Scene() : nullptr);
  return 1;
}

SQInteger ItemGetEngine(HSQUIRRELVM v) {
  KV_ITEM(item);
  zBindPushHandle(v, kHandleEngine, item ? item->Core()->Engine() : nullptr);
  return 1;
}

SQInteger ItemGetName(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item)
    sq_pushstring(v, item->Name().CStr(), static_cast<SQInteger>(item->Name().Length()));
  else
    sq_pushstring(v, "", 0);
  return 1;
}

SQInteger ItemSetName(HSQUIRRELVM v) {
  KV_ITEM(item);
  const char* name = zBindString(v, 3);
  if (item && name) item->SetName(zString(name));
  return 0;
}

SQInteger ItemGetFlags(HSQUIRRELVM v) {
  KV_ITEM(item);
  return zBindReturnInteger(v, item ? static_cast<SQInteger>(item->ItemFlags()) : 0);
}

SQInteger ItemSetFlags(HSQUIRRELVM v) {
  KV_ITEM(item);
  // The bits from argument 3 and the bool from argument 4 go to SetItemFlags together; the
  // ItemFlag constants give the bits.
  if (item) item->SetItemFlags(static_cast<uint32_t>(zBindInteger(v, 3)), zBindBool(v, 4));
  return 0;
}

SQInteger ItemGetSpeed(HSQUIRRELVM v) {
  KV_ITEM(item);
  // The answer is the length of the speed vector, a single number, not the vector itself.
  return zBindReturnFloat(v, item ? zVecLength(item->Speed()) : 0.0f);
}

// --- script -------------------------------------------------------------------------------------

SQInteger ItemSetScript(HSQUIRRELVM v) {
  KV_ITEM(item);
  const char* uri = zBindString(v, 3);
  const char* class_name = zBindString(v, 4);
  if (!item || !uri || !class_name) return 0;
  // As with priority, a scene routes the change through itself; both strings must be present or
  // nothing happens.
  if (item->Scene())
    item->Scene()->SetItemScript(item, zString(uri), zString(class_name));
  else
    item->SetScript(zString(uri), zString(class_name));
  return 0;
}

SQInteger ItemSetupScript(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item && item->Scene()) item->Scene()->SetupItemScript(item);
  return 0;
}

// Registered with an extra number argument, which is not used.
SQInteger ItemGetScriptLogicFrequency(HSQUIRRELVM v) {
  KV_ITEM(item);
  return zBindReturnFloat(v, item ? item->LogicFrequency() : 0.0f);
}

SQInteger ItemSetScriptLogicFrequency(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item) item->SetLogicFrequency(zBindFloat(v, 3));
  return 0;
}

SQInteger ItemGetScriptInstance(HSQUIRRELVM v) {
  KV_ITEM(item);
  // The instance is pushed only when it exists and lives in the calling VM v; otherwise, as for a
  // null item, null is pushed.
  if (item && !item->Script().Instance().IsNull() && item->Script().Instance().VM() == v)
    item->Script().Instance().Push();
  else
    sq_pushnull(v);
  return 1;
}

SQInteger ItemPrint(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (!item) {
    ZLOG_SCRIPT() << "Item: null\n";
    return 0;
  }
  // Only x, y and z of the world position are logged, each formatted with %f.
  zVector p = item->Core()->WorldPosition();
  ZLOG_SCRIPT() << "Item '" << item->Name() << "' (uid=" << item->UID() << ", type=" << item->Type()
                << ", active=" << (item->IsActive() ? 1 : 0) << ") at "
                << zString::Format("%f, %f, %f", p.x, p.y, p.z) << "\n";
  return 0;
}

// --- motions ---------------------------------------------------------------------------------------
// Slot indices outside 0-3 are ignored (getters answer neutral values).

int32_t Slot(HSQUIRRELVM v, SQInteger idx) { return static_cast<int32_t>(zBindInteger(v, idx, -1)); }

SQInteger PushMotion(HSQUIRRELVM v, zMItem* item, zMotion* motion) {
  // The item goes along with the motion, and both are passed even when null.
  zBindPushMotion(v, motion, item);
  return 1;
}

SQInteger ItemReplicateItemMotion(HSQUIRRELVM v) {
  KV_ITEM(target);
  KV_BIND_HANDLE(source, zMItem, 3, kHandleItem);
  // The target copies the source's motion player; a null on either side does nothing.
  if (target && source) target->MotionPlayer().Replicate(source->MotionPlayer());
  return 0;
}

SQInteger ItemGetMotion(HSQUIRRELVM v) {
  KV_ITEM(item);
  const char* name = zBindString(v, 3);
  return PushMotion(v, item, item && name ? item->MotionPlayer().Find(zString(name)) : nullptr);
}

SQInteger ItemGetMotionFromIndex(HSQUIRRELVM v) {
  KV_ITEM(item);
  // Slot() is reused here for a motion index; a missing argument gives -1.
  return PushMotion(v, item, item ? item->MotionPlayer().At(Slot(v, 3)) : nullptr);
}

SQInteger ItemStopMotion(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item) item->MotionPlayer().StopAll();
  return 0;
}

SQInteger ItemMotionSlotStop(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item) item->MotionPlayer().StopSlot(Slot(v, 3));
  return 0;
}

// ItemMotionSlotSet, ItemSetMotion (item, slot, motion, blend time, weight,
// start time, clock scale).
SQInteger ItemMotionSlotSet(HSQUIRRELVM v) {
  KV_ITEM(item);
  // A null motion handle is still passed on to SetSlot.
  KV_BIND_HANDLE(motion, zMotion, 4, kHandleMotion);
  if (item)
    item->MotionPlayer().SetSlot(Slot(v, 3), motion, zBindFloat(v, 5), zBindFloat(v, 6, 1.0f), zBindFloat(v, 7),
                                 zBindFloat(v, 8, 1.0f));
  return 0;
}

SQInteger ItemMotionSlotGet(HSQUIRRELVM v) {
  KV_ITEM(item);
  return PushMotion(v, item, item ? item->MotionPlayer().SlotMotion(Slot(v, 3)) : nullptr);
}

SQInteger ItemMotionSetPropagation(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item) {
    // Argument 3 sets position propagation and argument 4 rotation; both flags are written on
    // every call.
    item->MotionPlayer().SetFlag(kMotionPropagatePosition, zBindBool(v, 3));
    item->MotionPlayer().SetFlag(kMotionPropagateRotation, zBindBool(v, 4));
  }
  return 0;
}

SQInteger ItemMotionSlotIsDone(HSQUIRRELVM v) {
  KV_ITEM(item);
  return zBindReturnBool(v, item && item->MotionPlayer().SlotIsDone(Slot(v, 3)));
}

SQInteger ItemMotionSlotIsPlaying(HSQUIRRELVM v) {
  KV_ITEM(item);
  return zBindReturnBool(v, item && item->MotionPlayer().SlotIsPlaying(Slot(v, 3)));
}

SQInteger ItemIsMotionPlaying(HSQUIRRELVM v) {
  KV_ITEM(item);
  return zBindReturnBool(v, item && item->MotionPlayer().IsPlaying());
}

SQInteger ItemIsMotionDone(HSQUIRRELVM v) {
  KV_ITEM(item);
  return zBindReturnBool(v, item && item->MotionPlayer().IsDone());
}

SQInteger ItemMotionSlotGetTime(HSQUIRRELVM v) {
  KV_ITEM(item);
  // A null item answers -1 for slot time, while the clock scale getters below answer 0.
  return zBindReturnFloat(v, item ? item->MotionPlayer().SlotTime(Slot(v, 3)) : -1.0f);
}

SQInteger ItemMotionSlotSetTime(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item) item->MotionPlayer().SetSlotTime(Slot(v, 3), zBindFloat(v, 4));
  return 0;
}

SQInteger ItemMotionSlotGetClockScale(HSQUIRRELVM v) {
  KV_ITEM(item);
  return zBindReturnFloat(v, item ? item->MotionPlayer().SlotClockScale(Slot(v, 3)) : 0.0f);
}

SQInteger ItemMotionSlotSetClockScale(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item) item->MotionPlayer().SetSlotClockScale(Slot(v, 3), zBindFloat(v, 4));
  return 0;
}

SQInteger ItemMotionGetClockScale(HSQUIRRELVM v) {
  KV_ITEM(item);
  return zBindReturnFloat(v, item ? item->MotionPlayer().ClockScale() : 0.0f);
}

SQInteger ItemMotionSetClockScale(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item) item->MotionPlayer().SetClockScale(zBindFloat(v, 3));
  return 0;
}

SQInteger ItemMotionGetPaused(HSQUIRRELVM v) {
  KV_ITEM(item);
  return zBindReturnBool(v, item && item->MotionPlayer().IsPaused());
}

SQInteger ItemMotionSetPaused(HSQUIRRELVM v) {
  KV_ITEM(item);
  if (item) item->MotionPlayer().SetPaused(zBindBool(v, 3));
  return 0;
}

// Several names share one native: ItemSetMotion, ItemComputeMinMax, ItemSetParent and
// ItemSnapshotMatrix reuse ItemMotionSlotSet, ItemGetMinMax, ItemSetLink and ItemSetMatrix. The
// dynamics natives come from bind_item_physics.h.
const zBindFunction kFunctions[] = {
    {"ItemSetCommandList", ".us", ItemSetCommandList},
    {"ItemResetCommandList", ".u", ItemResetCommandList},
    {"ItemIsCommandListDone", ".u", ItemIsCommandListDone},
    {"ItemGetMinMax", ".u", ItemGetMinMax},
    {"ItemGetAlpha", ".u", ItemGetAlpha},
    {"ItemSetAlpha", ".uf", ItemSetAlpha},
    {"ItemReplicateItemMotion", ".uu", ItemReplicateItemMotion},
    {"ItemGetMotion", ".us", ItemGetMotion},
    {"ItemGetMotionFromIndex", ".ui", ItemGetMotionFromIndex},
    {"ItemStopMotion", ".u", ItemStopMotion},
    {"ItemMotionSlotStop", ".ui", ItemMotionSlotStop},
    {"ItemMotionSlotSet", ".uiuffff", ItemMotionSlotSet},
    {"ItemSetMotion", ".uiuffff", ItemMotionSlotSet},
    {"ItemMotionSlotGet", ".ui", ItemMotionSlotGet},
    {"ItemMotionSetPropagation", ".ubb", ItemMotionSetPropagation},
    {"ItemMotionSlotIsDone", ".ui", ItemMotionSlotIsDone},
    {"ItemMotionSlotIsPlaying", ".ui", ItemMotionSlotIsPlaying},
    {"ItemIsMotionPlaying", ".u", ItemIsMotionPlaying},
    {"ItemIsMotionDone", ".u", ItemIsMotionDone},
    {"ItemMotionSlotGetTime", ".ui", ItemMotionSlotGetTime},
    {"ItemMotionSlotSetTime", ".uif", ItemMotionSlotSetTime},
    {"ItemMotionSlotGetClockScale", ".ui", ItemMotionSlotGetClockScale},
    {"ItemMotionSlotSetClockScale", ".uif", ItemMotionSlotSetClockScale},
    {"ItemMotionGetClockScale", ".u", ItemMotionGetClockScale},
    {"ItemMotionSetClockScale", ".uf", ItemMotionSetClockScale},
    {"ItemMotionGetPaused", ".u", ItemMotionGetPaused},
    {"ItemMotionSetPaused", ".ub", ItemMotionSetPaused},
    {"ItemSetLinkInheritsPositionOnly", ".ub", ItemSetLinkInheritsPositionOnly},
    {"ItemGetPosition", ".u", GetPart<&zItem::Position>},
    {"ItemSetPosition", ".ux", SetPart<&zItem::SetPosition>},
    {"ItemSetLogicTransformation", ".ux", ItemSetLogicTransformation},
    {"ItemGetScale", ".u", GetPart<&zItem::Scale>},
    {"ItemSetScale", ".ux", SetPart<&zItem::SetScale>},
    {"ItemGetWorldPosition", ".u", ItemGetWorldPosition},
    {"ItemGetPreviousWorldPosition", ".u", ItemGetPreviousWorldPosition},
    {"ItemGetRotation", ".u", GetPart<&zItem::Rotation>},
    {"ItemSetRotation", ".ux", SetPart<&zItem::SetRotation>},
    {"ItemSetRotationQuaternion", ".ux", ItemSetRotationQuaternion},
    {"ItemGetPivot", ".u", ItemGetPivot},
    {"ItemSetPivot", ".ux", SetPart<&zItem::SetPivot>},
    {"ItemSetOrientationMethod", ".ui", ItemSetOrientationMethod},
    {"ItemComputeMatrix", ".u", ItemComputeMatrix},
    {"ItemComputeLocalMatrix", ".u", ItemComputeLocalMatrix},
    {"ItemComputeMinMax", ".u", ItemGetMinMax},
    {"ItemGetParent", ".u", ItemGetParent},
    {"ItemSetLink", ".uu", ItemSetLink},
    {"ItemSetParent", ".uu", ItemSetLink},
    {"ItemSetTarget", ".ux", SetPart<&zItem::SetTarget>},
    {"ItemSetNoTarget", ".u", ItemSetNoTarget},
    {"ItemGetTarget", ".u", GetPart<&zItem::Target>},
    {"ItemSetTargetOffsetRotation", ".ux", SetPart<&zItem::SetTargetOffsetRotation>},
    {"ItemGetTargetOffsetRotation", ".u", GetPart<&zItem::TargetOffsetRotation>},
    {"ItemGetRotationOrder", ".u", ItemGetRotationOrder},
    {"ItemSetRotationOrder", ".ui", ItemSetRotationOrder},
    {"ItemGetRotationMatrix", ".u", ItemGetRotationMatrix},
    {"ItemSetRotationMatrix", ".ux", ItemSetRotationMatrix},
    {"ItemGetMatrix", ".u", ItemGetMatrix},
    {"ItemGetInverseMatrix", ".u", ItemGetInverseMatrix},
    {"ItemGetLocalMatrix", ".u", ItemGetLocalMatrix},
    {"ItemSetMatrix", ".ux", ItemSetMatrix},
    {"ItemRecordLocation", ".u", ItemRecordLocation},
    {"ItemSnapshotTransformation", ".u", ItemSnapshotTransformation},
    {"ItemSnapshotMatrix", ".ux", ItemSetMatrix},
    {"ItemCastToLight", ".u", ItemCastToLight},
    {"ItemDerivedCastToItem", ".u", ItemDerivedCastToItem},
    {"ItemActivate", ".ub", ItemActivate},
    {"ItemActivateHierarchy", ".ub", ItemActivateHierarchy},
    {"ItemIsInvisible", ".u", ItemIsInvisible},
    {"ItemSetInvisible", ".ub", ItemSetInvisible},
    {"ItemHierarchySetInvisible", ".ub", ItemHierarchySetInvisible},
    {"ItemIsActive", ".u", ItemIsActive},
    {"ItemReset", ".u", ItemReset},
    {"ItemSetup", ".u", ItemSetup},
    {"ItemGetType", ".u", ItemGetType},
    {"ItemCompare", ".uu", ItemCompare},
    {"ItemGetGeometry", ".u", ItemGetGeometry},
    {"ItemSetPriority", ".uf", ItemSetPriority},
    {"ItemSetExcludeFromRecord", ".ub", ItemSetExcludeFromRecord},
    {"ItemGetExcludeFromRecord", ".u", ItemGetExcludeFromRecord},
    {"ItemGetScene", ".u", ItemGetScene},
    {"ItemGetEngine", ".u", ItemGetEngine},
    {"ItemGetName", ".u", ItemGetName},
    {"ItemSetName", ".us", ItemSetName},
    {"ItemGetFlags", ".u", ItemGetFlags},
    {"ItemSetFlags", ".uib", ItemSetFlags},
    {"ItemWake", ".u", ItemWake},
    {"ItemSleep", ".u", ItemSleep},
    {"ItemIsSleeping", ".u", ItemIsSleeping},
    {"ItemPhysicGetFlag", ".u", ItemPhysicGetFlag},
    {"ItemPhysicSetFlag", ".ui", ItemPhysicSetFlag},
    {"ItemSetInertiaTensorAndCom", ".uxx", ItemSetInertiaTensorAndCom},
    {"ItemUpdateInertiaTensorFromCollision", ".u", ItemUpdateInertiaTensorFromCollision},
    {"ItemGetSpeed", ".u", ItemGetSpeed},
    {"ItemApplyLinearForce", ".ux", ItemApplyLinearForce},
    {"ItemApplyForce", ".uxx", ItemApplyForce},
    {"ItemApplyLinearImpulse", ".ux", ItemApplyLinearImpulse},
    {"ItemApplyImpulse", ".uxx", ItemApplyImpulse},
    {"ItemApplyTorque", ".ux", ItemApplyTorque},
    {"ItemPhysicResetTransformation", ".uxx", ItemPhysicResetTransformation},
    {"ItemSetLinearDamping", ".uf", ItemSetLinearDamping},
    {"ItemSetAngularDamping", ".uf", ItemSetAngularDamping},
    {"ItemGetAngularVelocity", ".u", ItemGetAngularVelocity},
    {"ItemSetAngularVelocity", ".ux", ItemSetAngularVelocity},
    {"ItemGetPhysicMode", ".u", ItemGetPhysicMode},
    {"ItemSetPhysicMode", ".ui", ItemSetPhysicMode},
    {"ItemCollided", ".u", ItemCollided},
    {"ItemGetLinearAcceleration", ".u", ItemGetLinearAcceleration},
    {"ItemGetMass", ".u", ItemGetMass},
    {"ItemGetCenterOfMass", ".u", ItemGetCenterOfMass},
    {"ItemGetLinearVelocity", ".u", ItemGetLinearVelocity},
    {"ItemGetPreviousLinearVelocity", ".u", ItemGetPreviousLinearVelocity},
    {"ItemSetLinearVelocity", ".ux", ItemSetLinearVelocity},
    {"ItemSetGravityScale", ".uf", ItemSetGravityScale},
    {"ItemWorldPointVelocity", ".ux", ItemWorldPointVelocity},
    {"ItemPointVelocity", ".ux", ItemPointVelocity},
    {"ItemGetPhysicPosition", ".u", ItemGetPhysicPosition},
    {"ItemSetPhysicPosition", ".ux", ItemSetPhysicPosition},
    {"ItemGetPhysicPreviousPosition", ".u", ItemGetPhysicPreviousPosition},
    {"ItemSetPhysicPreviousPosition", ".ux", ItemSetPhysicPreviousPosition},
    {"ItemGetPhysicRotation", ".u", ItemGetPhysicRotation},
    {"ItemSetPhysicRotation", ".ux", ItemSetPhysicRotation},
    {"ItemPhysicSynchronizeCollision", ".u", ItemPhysicSynchronizeCollision},
    {"ItemSetScript", ".uss", ItemSetScript},
    {"ItemSetupScript", ".u", ItemSetupScript},
    {"ItemGetScriptLogicFrequency", ".uf", ItemGetScriptLogicFrequency},
    {"ItemSetScriptLogicFrequency", ".uf", ItemSetScriptLogicFrequency},
    {"ItemGetScriptInstance", ".u", ItemGetScriptInstance},
    {"ItemPrint", ".u", ItemPrint},
};

// Physic and item flags are single bits (1, 2, 4, 8), so they combine by OR: PhysicFlagNoGravity |
// PhysicFlagGhost is 9. RotationOrderDefault and RotationOrderYXZ share the value 4.
const zBindConstant kConstants[] = {
    {"PhysicFlagNone", 0},
    {"PhysicFlagNoGravity", 1},
    {"PhysicFlagNoForceField", 2},
    {"PhysicFlagMobile", 4},
    {"PhysicFlagGhost", 8},
    {"OrientationEuler", 0},
    {"OrientationMatrix", 1},
    {"OrientationQuaternion", 2},
    {"OrientationExternal", 3},
    {"RotationOrderDefault", 4},
    {"RotationOrderZYX", 0},
    {"RotationOrderYZX", 1},
    {"RotationOrderZXY", 2},
    {"RotationOrderXZY", 3},
    {"RotationOrderYXZ", 4},
    {"RotationOrderXYZ", 5},
    {"RotationOrderXY", 6},
    {"ItemTypeNone", 0},
    {"ItemTypeCamera", 1},
    {"ItemTypeObject", 2},
    {"ItemTypeLight", 3},
    {"ItemTypeTrigger", 4},
    {"ItemFlagNone", 0},
    {"ItemFlagBillboard", 1},
    {"ItemFlagSolveOverlap", 2},
};

// NullGeometry is registered as a null handle with code 32, the geometry handle code.
const zBindNullHandle kNullHandles[] = {
    {"NullGeometry", 32},
};

}  // namespace

// Unlike the input family, this one has no register hook, and it is the only family here with a
// null handle table.
const zBindFamily kBindItemFamily = {"Item", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    kConstants, sizeof(kConstants) / sizeof(kConstants[0]), kNullHandles, sizeof(kNullHandles) / sizeof(kNullHandles[0]), nullptr};
