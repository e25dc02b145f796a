// Object family: scene objects, their geometries and the motions of their
// skins. Object handles point at the scene item (`zMObject`).
#include "core/zgeometry.h"
#include "manager/zobject.h"
#include "manager/zscene.h"
#include "manager_binding/zbindregistry.h"

namespace {

#define KV_OBJECT(var) KV_BIND_HANDLE(var, zMObject, 2, kHandleObject)

SQInteger SceneAddObject(HSQUIRRELVM v) {
  KV_BIND_HANDLE(scene, zScene, 2, kHandleScene);
  const char* name = zBindString(v, 3);
  // A null scene or missing name answers a null object handle, and AddObject is not called.
  zPushItemHandle(v, kHandleObject, scene && name ? scene->AddObject(zString(name), nullptr) : nullptr);
  return 1;
}

// Queued for deletion like SceneDeleteItem.
SQInteger SceneDeleteObject(HSQUIRRELVM v) {
  KV_BIND_HANDLE(scene, zScene, 2, kHandleScene);
  KV_BIND_HANDLE(object, zMObject, 3, kHandleObject);
  // A null scene or object makes this a silent no-op.
  if (scene && object) scene->DeleteItem(object);
  return 0;
}

SQInteger ObjectGetItem(HSQUIRRELVM v) {
  KV_OBJECT(object);
  // The same item is pushed again as a generic item handle. A null object gives a null item
  // handle.
  zPushItemHandle(v, kHandleItem, object);
  return 1;
}

SQInteger ItemCastToObject(HSQUIRRELVM v) {
  KV_BIND_HANDLE(item, zMItem, 2, kHandleItem);
  // Only items whose Type() is kItemTypeObject are converted; any other item yields a null object
  // handle.
  zPushItemHandle(v, kHandleObject, item && item->Type() == kItemTypeObject ? item : nullptr);
  return 1;
}

SQInteger ObjectSetGeometry(HSQUIRRELVM v) {
  KV_OBJECT(object);
  KV_BIND_HANDLE(geometry, zGeometry, 3, kHandleGeometry);
  // The geometry pointer is stored directly. A null geometry handle stores null.
  if (object) object->Object()->geometry = geometry;
  return 0;
}

SQInteger ObjectGetGeometry(HSQUIRRELVM v) {
  KV_OBJECT(object);
  zBindPushHandle(v, kHandleGeometry, object ? object->Object()->geometry : nullptr);
  return 1;
}

// The trailing flag is taken and not used.
SQInteger ObjectSetSkinMotion(HSQUIRRELVM v) {
  KV_OBJECT(object);
  const char* name = zBindString(v, 3);
  // Slots 4 to 6 supply the three floats. Slot 7 must still pass the "b" type check in the mask.
  if (object && name) object->SetSkinMotion(zString(name), zBindFloat(v, 4), zBindFloat(v, 5), zBindFloat(v, 6));
  return 0;
}

SQInteger ObjectSetSkinMotionClockScale(HSQUIRRELVM v) {
  KV_OBJECT(object);
  if (object) object->SetSkinMotionClockScale(zBindFloat(v, 3));
  return 0;
}

SQInteger ObjectStopAllSkinMotion(HSQUIRRELVM v) {
  KV_OBJECT(object);
  if (object) object->StopAllSkinMotion();
  return 0;
}

const zBindFunction kFunctions[] = {
    {"SceneAddObject", ".us", SceneAddObject},
    {"SceneDeleteObject", ".uu", SceneDeleteObject},
    {"ObjectGetItem", ".u", ObjectGetItem},
    {"ItemCastToObject", ".u", ItemCastToObject},
    {"ObjectSetGeometry", ".uu", ObjectSetGeometry},
    {"ObjectGetGeometry", ".u", ObjectGetGeometry},
    {"ObjectSetSkinMotion", ".usfffb", ObjectSetSkinMotion},
    {"ObjectSetSkinMotionClockScale", ".uf", ObjectSetSkinMotionClockScale},
    {"ObjectStopAllSkinMotion", ".u", ObjectStopAllSkinMotion},
};

}  // namespace

const zBindFamily kBindObjectFamily = {"Object", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    nullptr, 0, nullptr, 0, nullptr};
