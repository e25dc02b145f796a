// Background loading family: the catalogue of names and masks, the constants and the null
// handles. Rows whose native is null are not registered yet: they get their
// native when the family's objects exist in the engine.
#include "framework/system/zsystemscript.h"
#include "manager/zscene.h"
#include "manager/zsceneio.h"
#include "manager_binding/zbindpush.h"
#include "manager_binding/zbindregistry.h"

namespace {

// The loading functions load on the calling thread: their handles are
// always done.
SQInteger LoadThreadIsDone(HSQUIRRELVM v) {
  KV_BIND_HANDLE(thread, void, 2, kHandleCThread);
  (void)thread;
  return zBindReturnBool(v, zLoadThreadIsDone());
}

// SceneFromZMLThreaded (scene, path): reads the scene at once, then gives
// its large meshes their box tree; answers null (there is no thread).
SQInteger SceneFromZMLThreaded(HSQUIRRELVM v) {
  KV_BIND_HANDLE(scene, zScene, 2, kHandleScene);
  const char* path = zBindString(v, 3);
  if (scene && path && zSceneFromFile(*scene, zString(path))) scene->TestOptimizeGeometry(1024);
  sq_pushnull(v);
  return 1;
}

const zBindFunction kFunctions[] = {
    {"WindowSystemLoadBitmapThreaded", ".us", nullptr},
    {"SceneFromZMLThreaded", ".us", SceneFromZMLThreaded},
    {"EngineLoadGeometryThreaded", ".us", nullptr},
    {"LoadThreadIsDone", ".u", LoadThreadIsDone},
};

}  // namespace

const zBindFamily kBindLoadingFamily = {"BackgroundLoading", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    nullptr, 0, nullptr, 0, nullptr};
