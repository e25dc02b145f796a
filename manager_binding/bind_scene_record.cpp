#include "manager_binding/bind_scene_record.h"

#include "manager/zmitem.h"
#include "manager/zscene.h"
#include "manager/ztrigger.h"
#include "manager_binding/zbindregistry.h"

// SceneRaytraceTriggerList (scene, origin, direction, length) -> the first
// trigger of the scene's list that the ray meets, or a null item. A length
// of -1 (any negative) tests an unbounded ray.
SQInteger zBindSceneRaytraceTriggerList(HSQUIRRELVM v) {
  KV_BIND_HANDLE(scene, zScene, 2, kHandleScene);
  KV_BIND_VECTOR(origin, 3);
  KV_BIND_VECTOR(direction, 4);
  origin.w = 1.0f;
  direction.w = 0.0f;
  const float length = static_cast<float>(zBindInteger(v, 5, -1));
  zTrigger* hit = scene ? zSceneRaytraceTriggerList(*scene, origin, direction, length) : nullptr;
  zPushItemHandle(v, kHandleItem, hit);
  return 1;
}
