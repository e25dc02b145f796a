// AI paths family: loading and finding the paths of a scene's path world
// and querying them. Path handles point at the `zAIPath` and carry a life
// record of the scene's world: once the world is emptied (a scene load,
// SceneDeleteContent, the scene's end) they, and the handles of their
// motions, read as null. A null path answers a null motion, the zero vector or
// -1.
// SceneDebugPath, which draws them, is in the scene family.
#include "ai/zaipath.h"
#include "manager/zscene.h"
#include "manager_binding/zbindmotion.h"
#include "manager_binding/zbindpush.h"
#include "manager_binding/zbindregistry.h"

namespace {

#define KV_SCENE(var) KV_BIND_HANDLE(var, zScene, 2, kHandleScene)
#define KV_PATH(var) KV_BIND_HANDLE(var, zAIPath, 2, kHandlePath)

constexpr zVector kZeroVector{0.0f, 0.0f, 0.0f, 1.0f};

// Positions answer w = 1.
SQInteger PushPosition(HSQUIRRELVM v, zVector value) {
  value.w = 1.0f;
  return zBindReturnVector(v, value);
}

SQInteger SceneLoadAIPath(HSQUIRRELVM v) {
  KV_SCENE(scene);
  const char* file = zBindString(v, 3);
  if (scene && file) scene->AIWorld().LoadPathFromScene(zString(file));
  return 0;
}

SQInteger SceneFindAIPath(HSQUIRRELVM v) {
  KV_SCENE(scene);
  const char* name = zBindString(v, 3);
  zAIPath* path = scene && name ? scene->AIWorld().Find(zString(name)) : nullptr;
  zHandleLife* life = path ? scene->PathLife(path) : nullptr;
  if (life)
    zPushScriptHandleWithLife(v, kHandlePath, path, life);
  else
    zBindPushHandle(v, kHandlePath, nullptr);
  return 1;
}

// The motion handle shares the path handle's life record.
SQInteger AIPathGetMotion(HSQUIRRELVM v) {
  KV_PATH(path);
  zScriptHandle* h = zGetScriptHandle(v, 2);
  if (path && h && h->life)
    zPushScriptHandleWithLife(v, kHandleMotion, &path->Motion(), h->life);
  else
    zBindPushHandle(v, kHandleMotion, nullptr);
  return 1;
}

SQInteger AIPathGetPosition(HSQUIRRELVM v) {
  KV_PATH(path);
  return PushPosition(v, path ? path->Position(zBindFloat(v, 3)) : kZeroVector);
}

SQInteger AIPathGetClosestPoint(HSQUIRRELVM v) {
  KV_PATH(path);
  KV_BIND_VECTOR(p, 3);
  zVector point;
  float time = -1.0f;
  if (!path || !path->GetClosestPoint(p, point, time)) return PushPosition(v, kZeroVector);
  return PushPosition(v, point);
}

SQInteger AIPathGetClosestTime(HSQUIRRELVM v) {
  KV_PATH(path);
  KV_BIND_VECTOR(p, 3);
  zVector point;
  float time = -1.0f;
  if (!path || !path->GetClosestPoint(p, point, time)) time = -1.0f;
  sq_pushfloat(v, time);
  return 1;
}

const zBindFunction kFunctions[] = {
    {"SceneLoadAIPath", ".us", SceneLoadAIPath},
    {"SceneFindAIPath", ".us", SceneFindAIPath},
    {"SceneAIPathFind", ".us", SceneFindAIPath},
    {"AIPathGetMotion", ".u", AIPathGetMotion},
    {"AIPathGetClosestPosition", ".ux", AIPathGetClosestPoint},
    {"AIPathGetClosestPoint", ".ux", AIPathGetClosestPoint},
    {"AIPathGetPosition", ".un", AIPathGetPosition},
    {"AIPathGetClosestTime", ".ux", AIPathGetClosestTime},
};

const zBindNullHandle kNullHandles[] = {
    {"NullPath", 29},
};

}  // namespace

const zBindFamily kBindAIPathFamily = {"AIPath", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    nullptr, 0, kNullHandles, sizeof(kNullHandles) / sizeof(kNullHandles[0]), nullptr};
