/*
 * Script bindings for raytracing a scene's triggers and for scene records. Each function reads its
 * handles from the Squirrel stack, where slot 1 is the receiver and arguments start at 2. It
 * forwards them to zScene or zSceneRecord and returns 1 when it pushes a result or 0 when it
 * pushes none. Records come from SceneRecordNew as owned handles, and the deleter that
 * zBindSceneRecordRegister installs frees them when the handle is collected.
 */
#include "manager_binding/bind_scene_record.h"

#include <new>

#include "core/zmaterial.h"
#include "framework/data_structure/zlog.h"
#include "manager/zmitem.h"
#include "manager/zscene.h"
#include "manager/zscenerecord.h"
#include "manager/ztrigger.h"
#include "manager_binding/zbindpush.h"
#include "manager_binding/zbindregistry.h"

// SceneRaytraceTriggerList (scene, origin, direction, length) -> the first
// trigger of the scene's list that the ray meets, or a null item. A length
// of -1 (any negative) tests an unbounded ray.
SQInteger zBindSceneRaytraceTriggerList(HSQUIRRELVM v) {
  KV_BIND_HANDLE(scene, zScene, 2, kHandleScene);
  KV_BIND_VECTOR(origin, 3);
  KV_BIND_VECTOR(direction, 4);
  // With w = 1 the origin is a point and with w = 0 the direction is a vector, so a transform can
  // move the origin without shifting the direction.
  origin.w = 1.0f;
  direction.w = 0.0f;
  // The length is read as an integer with -1 as its default, then turned into a float.
  const float length = static_cast<float>(zBindInteger(v, 5, -1));
  // A null scene still pushes a null item handle, so the script always receives one value.
  zTrigger* hit = scene ? zSceneRaytraceTriggerList(*scene, origin, direction, length) : nullptr;
  zPushItemHandle(v, kHandleItem, hit);
  return 1;
}

// --- recording ---------------------------------------------------------------------------------
// A null scene or record does nothing and answers false, 0 or 0.0.

namespace {

// The scene is always argument 2; a record is argument 3 after a scene, or 2 when it stands alone.
#define KV_RECORD_SCENE(var) KV_BIND_HANDLE(var, zScene, 2, kHandleScene)
#define KV_RECORD(var, idx) KV_BIND_HANDLE(var, zSceneRecord, idx, kHandleSceneRecord)

// Handles hold an untyped pointer, so the deleter casts it back to the zSceneRecord type that
// SceneRecordNew allocates.
void DeleteRecord(void* record) { delete static_cast<zSceneRecord*>(record); }

}  // namespace

void zBindSceneRecordRegister(HSQUIRRELVM) { zBindSetOwnedDeleter(kHandleSceneRecord, DeleteRecord); }

// SceneRecordNew () -> a new empty record, freed with its handle.
SQInteger zBindSceneRecordNew(HSQUIRRELVM v) {
  // With nothrow, a failed allocation gives null instead of an exception escaping into the VM.
  auto* record = new (std::nothrow) zSceneRecord;
  if (!record) {
    ZLOG_ERROR("SceneRecordNew") << "failed to allocate scene record.\n";
    // A null handle is pushed so that the call still returns exactly one value.
    zBindPushHandle(v, kHandleSceneRecord, nullptr);
    return 1;
  }
  zBindPushOwnedHandle(v, kHandleSceneRecord, record);
  return 1;
}

// Frees nothing. The owned handle's deleter frees the record on collection, so freeing it here as
// well would leave that handle pointing at freed memory.
SQInteger zBindSceneRecordDelete(HSQUIRRELVM v) {
  KV_RECORD(record, 2);
  (void)record;
  ZLOG_WARNING("SceneRecordDelete") << "SceneRecordDelete is obsolete, memory is now freed.\n";
  return 0;
}

SQInteger zBindSceneRecordSnapshot(HSQUIRRELVM v) {
  KV_RECORD_SCENE(scene);
  KV_RECORD(record, 3);
  // Short-circuiting skips Snapshot when either handle is null, so the answer is false.
  return zBindReturnBool(v, scene && record && record->Snapshot(*scene));
}

SQInteger zBindSceneRecordMaterialSnapshot(HSQUIRRELVM v) {
  KV_RECORD_SCENE(scene);
  KV_RECORD(record, 3);
  KV_BIND_HANDLE(material, zMaterial, 4, kHandleMaterial);
  // The scene only gates the call and is not passed on. The material goes to MaterialSnapshot as
  // read, null included.
  if (scene && record) record->MaterialSnapshot(material);
  return 0;
}

// SceneRecordDropOlderSamples (record, seconds) -> how many were removed.
SQInteger zBindSceneRecordDropOlderSamples(HSQUIRRELVM v) {
  KV_RECORD(record, 2);
  const float seconds = zBindFloat(v, 3);
  // Samples are aged against the current zSceneRecordClock(), and a null record counts 0 removed.
  sq_pushinteger(v, record ? record->DropOlderSamples(zSceneRecordClock(), seconds) : 0);
  return 1;
}

SQInteger zBindSceneRecordFinalize(HSQUIRRELVM v) {
  KV_RECORD_SCENE(scene);
  KV_RECORD(record, 3);
  return zBindReturnBool(v, scene && record && record->Finalize(*scene));
}

SQInteger zBindSceneRecordGetDuration(HSQUIRRELVM v) {
  KV_RECORD(record, 2);
  sq_pushfloat(v, record ? record->Duration() : 0.0f);
  return 1;
}

SQInteger zBindSceneRecordMemoryFootPrint(HSQUIRRELVM v) {
  KV_RECORD(record, 2);
  sq_pushinteger(v, record ? static_cast<SQInteger>(record->MemoryFootprint()) : 0);
  return 1;
}

SQInteger zBindSceneRecordStartReplay(HSQUIRRELVM v) {
  KV_RECORD_SCENE(scene);
  KV_RECORD(record, 3);
  return zBindReturnBool(v, scene && record && record->StartReplay(*scene));
}

SQInteger zBindSceneRecordReplay(HSQUIRRELVM v) {
  KV_RECORD_SCENE(scene);
  KV_RECORD(record, 3);
  // This is the replay time passed to Replay.
  const float time = zBindFloat(v, 4);
  if (scene && record) record->Replay(*scene, time);
  return 0;
}

// SceneRecordEndReplay (scene, record) -> false unless record is the scene's current replay.
SQInteger zBindSceneRecordEndReplay(HSQUIRRELVM v) {
  KV_RECORD_SCENE(scene);
  KV_RECORD(record, 3);
  return zBindReturnBool(v, scene && record && record->EndReplay(*scene));
}
