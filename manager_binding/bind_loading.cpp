// Background loading family: the loads run at once on the calling thread;
// the window-system and geometry loads answer a thread handle (code 1) with
// no thread behind it, which LoadThreadIsDone reports as done.
#include "core/korvane.h"
#include "framework/system/zsystemscript.h"
#include "manager/zscene.h"
#include "manager/zsceneio.h"
#include "manager_binding/zbindpush.h"
#include "manager_binding/zbindregistry.h"
#include "ui/zscene2d.h"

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

// WindowSystemLoadBitmapThreaded (window system, name): the bitmap joins the
// window system's pictures.
SQInteger WindowSystemLoadBitmapThreaded(HSQUIRRELVM v) {
  KV_BIND_HANDLE(ui, zScene2D, 2, kHandleWindowSystem);
  const char* name = zBindString(v, 3);
  if (ui && name) ui->LoadBitmap(name);
  return zBindReturnHandle(v, kHandleCThread, nullptr);
}

// EngineLoadGeometryThreaded (engine, path): the geometry joins the current
// resource set, shared by path, as EngineLoadGeometry does.
SQInteger EngineLoadGeometryThreaded(HSQUIRRELVM v) {
  KV_BIND_HANDLE(engine, Korvane, 2, kHandleEngine);
  const char* path = zBindString(v, 3);
  if (engine && path) engine->LoadGeometry(zString(path), true, true, false);
  return zBindReturnHandle(v, kHandleCThread, nullptr);
}

const zBindFunction kFunctions[] = {
    {"WindowSystemLoadBitmapThreaded", ".us", WindowSystemLoadBitmapThreaded},
    {"SceneFromZMLThreaded", ".us", SceneFromZMLThreaded},
    {"EngineLoadGeometryThreaded", ".us", EngineLoadGeometryThreaded},
    {"LoadThreadIsDone", ".u", LoadThreadIsDone},
};

}  // namespace

const zBindFamily kBindLoadingFamily = {"BackgroundLoading", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    nullptr, 0, nullptr, 0, nullptr};
