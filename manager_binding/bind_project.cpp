// Project family: the project, its scene instances and its layer stack.
//
// Instance and layer handles carry the life record of their object: once a
// scene is unloaded or a layer removed, every handle to it reads as a null
// handle, so no script can reach a freed record. The scene handle answered
// by ProjectSceneGetInstance carries the instance's record too. A null
// project, instance or layer makes a function do nothing and answer a null
// handle, false or -1.
#include <new>

#include "core/korvane.h"
#include "framework/data_structure/zlog.h"
#include "manager/zscene.h"
#include "manager_binding/zbindpush.h"
#include "manager_binding/zbindregistry.h"
#include "project/zproject.h"

// Each project-side handle code must equal the registry code for the same kind. Handles pushed by
// zProject's own code then read back through KV_BIND_HANDLE here under the same kind. Any mismatch
// stops the build.
static_assert(kProjectHandleEngine == kHandleEngine);
static_assert(kProjectHandleProject == kHandleProject);
static_assert(kProjectHandleRenderer == kHandleRenderer);
static_assert(kProjectHandleMixer == kHandleMixer);
static_assert(kProjectHandleScene == kHandleScene);
static_assert(kProjectHandleWindowSystem == kHandleWindowSystem);
static_assert(kProjectHandleProjectScene == kHandleProjectScene);
static_assert(kProjectHandleProjectLayer == kHandleProjectLayer);

namespace {

// Pushes through zProject so the handle carries the instance's life record. A null instance pushes
// a null instance handle.
void PushInstance(HSQUIRRELVM v, zProjectSceneInstance* instance) { zProject::PushInstanceHandle(v, instance); }

void PushLayer(HSQUIRRELVM v, zProjectLayer* layer) { zProject::PushLayerHandle(v, layer); }

// Answers the project's script object only when that object lives in the calling machine v. A null
// project, or an object owned by another machine, answers null, so a script never receives a value
// from a different virtual machine.
SQInteger ProjectGetScriptInstance(HSQUIRRELVM v) {
  KV_BIND_HANDLE(project, zProject, 2, kHandleProject);
  if (!project || project->ScriptUnit().Instance().VM() != v) {
    return zBindReturnNull(v);
  }
  // Push leaves the object on top of v's stack, and returning 1 hands that top value back as the
  // result.
  project->ScriptUnit().Instance().Push();
  return 1;
}

SQInteger ProjectUpdateScriptClock(HSQUIRRELVM v) {
  KV_BIND_HANDLE(project, zProject, 2, kHandleProject);
  if (project) project->UpdateClockGlobals();
  return 0;
}

SQInteger ProjectEnd(HSQUIRRELVM v) {
  KV_BIND_HANDLE(project, zProject, 2, kHandleProject);
  if (project) project->RequestEnd();
  return 0;
}

// A null layer, or a layer whose instance field is null, answers a null instance handle.
SQInteger ProjectLayerGetScene(HSQUIRRELVM v) {
  KV_BIND_HANDLE(layer, zProjectLayer, 2, kHandleProjectLayer);
  PushInstance(v, layer ? layer->instance : nullptr);
  return 1;
}

// Argument 4 is narrowed to int32 before it reaches AddLayer. A null project or instance skips
// AddLayer. A null result from AddLayer pushes a null layer handle, just as those skipped cases
// do.
SQInteger ProjectAddLayer(HSQUIRRELVM v) {
  KV_BIND_HANDLE(project, zProject, 2, kHandleProject);
  KV_BIND_HANDLE(instance, zProjectSceneInstance, 3, kHandleProjectScene);
  zProjectLayer* layer = nullptr;
  if (project && instance) layer = project->AddLayer(instance, static_cast<int32_t>(zBindInteger(v, 4)));
  PushLayer(v, layer);
  return 1;
}

// Only the project is checked here. A null layer still reaches MoveLayerToFront, which also
// receives this binding's name as its second argument.
SQInteger ProjectLayerMoveToFront(HSQUIRRELVM v) {
  KV_BIND_HANDLE(project, zProject, 2, kHandleProject);
  KV_BIND_HANDLE(layer, zProjectLayer, 3, kHandleProjectLayer);
  if (project) project->MoveLayerToFront(layer, "ProjectLayerMoveToFront");
  return 0;
}

SQInteger ProjectLayerMoveToBack(HSQUIRRELVM v) {
  KV_BIND_HANDLE(project, zProject, 2, kHandleProject);
  KV_BIND_HANDLE(layer, zProjectLayer, 3, kHandleProjectLayer);
  if (project) project->MoveLayerToBack(layer, "ProjectLayerMoveToBack");
  return 0;
}

// Arguments 3 and 4 use the 'n' typemask, so integers and floats are both accepted and read as
// floats.
SQInteger ProjectSetAll2DLayerOffset(HSQUIRRELVM v) {
  KV_BIND_HANDLE(project, zProject, 2, kHandleProject);
  if (project) project->SetAll2DLayerOffset(zBindFloat(v, 3), zBindFloat(v, 4));
  return 0;
}

// The nothrow allocation turns memory exhaustion into a logged error and a null handle instead of
// an exception. A new scene is pushed as owned, so DeleteScene frees it when the machine releases
// the handle.
SQInteger ProjectNewScene(HSQUIRRELVM v) {
  KV_BIND_HANDLE(project, zProject, 2, kHandleProject);
  zScene* scene = project ? new (std::nothrow) zScene(project->Engine(), &project->ScriptMaster()) : nullptr;
  if (project && !scene) ZLOG_ERROR("ProjectNewScene") << "Failed to allocate scene object.\n";
  if (scene)
    zBindPushOwnedHandle(v, kHandleScene, scene);
  else
    zBindPushHandle(v, kHandleScene, nullptr);
  return 1;
}

SQInteger ProjectFindScene(HSQUIRRELVM v) {
  KV_BIND_HANDLE(project, zProject, 2, kHandleProject);
  const char* uri = zBindString(v, 3);
  // The uri is wrapped in a zString for the lookup. A null project or missing string answers a
  // null instance handle.
  PushInstance(v, project && uri ? project->FindInstance(zString(uri)) : nullptr);
  return 1;
}

SQInteger ProjectGetSceneLayerList(HSQUIRRELVM v) {
  KV_BIND_HANDLE(project, zProject, 2, kHandleProject);
  KV_BIND_HANDLE(instance, zProjectSceneInstance, 3, kHandleProjectScene);
  // The answer is always an array: it is empty for a null project or instance, never null.
  sq_newarray(v, 0);
  if (project && instance)
    for (zProjectLayer* layer : project->Layers())
      if (layer->instance == instance) {
        PushLayer(v, layer);
        // Appends the layer handle just pushed to the array below it. The array keeps the order in
        // which Layers() yields the layers.
        sq_arrayappend(v, -2);
      }
  return 1;
}

SQInteger ProjectSceneIsActive(HSQUIRRELVM v) {
  KV_BIND_HANDLE(project, zProject, 2, kHandleProject);
  KV_BIND_HANDLE(instance, zProjectSceneInstance, 3, kHandleProjectScene);
  (void)project;
  // The project is read only for its argument check. The answer depends on the instance alone, and
  // is false for a null one.
  return zBindReturnBool(v, instance && instance->active);
}

SQInteger ProjectSceneActivate(HSQUIRRELVM v) {
  KV_BIND_HANDLE(project, zProject, 2, kHandleProject);
  KV_BIND_HANDLE(instance, zProjectSceneInstance, 3, kHandleProjectScene);
  if (project && instance) project->Activate(instance, zBindBool(v, 4));
  return 0;
}

SQInteger ProjectInstantiateScene(HSQUIRRELVM v) {
  KV_BIND_HANDLE(project, zProject, 2, kHandleProject);
  const char* uri = zBindString(v, 3);
  // Mode follows the ProjectInstantiateLayer constants below (0 none, 1 front, 2 back). It is
  // passed to Instantiate unchanged.
  int32_t mode = static_cast<int32_t>(zBindInteger(v, 4));
  zProjectSceneInstance* instance = nullptr;
  if (project && uri) {
    zProjectSceneDeclaration* declaration = project->FindDeclaration(zString(uri));
    // A uri with no declaration logs an error, and the answer stays a null handle.
    if (!declaration)
      ZLOG_ERROR("ProjectInstantiateScene") << "Scene '" << uri << "' does not exist in project.\n";
    else
      instance = project->Instantiate(declaration, mode);
  }
  PushInstance(v, instance);
  return 1;
}

SQInteger ProjectSceneSetGlobal(HSQUIRRELVM v) {
  KV_BIND_HANDLE(instance, zProjectSceneInstance, 2, kHandleProjectScene);
  // No project is involved. SetSceneGlobal receives the machine and the instance, even when the
  // instance is null.
  zProject::SetSceneGlobal(v, instance);
  return 0;
}

SQInteger ProjectUnloadScene(HSQUIRRELVM v) {
  KV_BIND_HANDLE(project, zProject, 2, kHandleProject);
  KV_BIND_HANDLE(instance, zProjectSceneInstance, 3, kHandleProjectScene);
  if (project && instance) project->Unload(instance);
  return 0;
}

SQInteger ProjectSceneGetType(HSQUIRRELVM v) {
  KV_BIND_HANDLE(instance, zProjectSceneInstance, 2, kHandleProjectScene);
  // 0 and 1 match ProjectSceneTypeScene3d and ProjectSceneTypeScene2d. -1 answers a null instance.
  return zBindReturnInteger(v, instance ? instance->Type() : -1);
}

SQInteger ProjectSceneGetInstance(HSQUIRRELVM v) {
  KV_BIND_HANDLE(instance, zProjectSceneInstance, 2, kHandleProjectScene);
  zProject::PushSceneHandle(v, instance);
  return 1;
}

SQInteger ProjectSceneGetScriptInstance(HSQUIRRELVM v) {
  KV_BIND_HANDLE(instance, zProjectSceneInstance, 2, kHandleProjectScene);
  const zScriptObject* object = nullptr;
  // The 2D check runs second, so when both scene pointers are set, the 2D script object is the one
  // answered.
  if (instance && instance->scene) object = &instance->scene->Script().Instance();
  if (instance && instance->scene2d) object = instance->scene2d->ScriptInstance();
  // A null object, a null script value, or an object from another machine answers null.
  if (object && !object->IsNull() && object->VM() == v)
    object->Push();
  else
    sq_pushnull(v);
  return 1;
}

SQInteger ProjectRender(HSQUIRRELVM v) {
  KV_BIND_HANDLE(project, zProject, 2, kHandleProject);
  if (!project || !project->Engine()) return 0;
  // Scene scripts run inside the project's busy sections: no frame from there.
  if (!project->IsProjectActionAllowed("zProject::Render")) return 0;
  // Order matters: the frame is opened, the project draws with kProjectRenderNoScript, the frame
  // is closed, and only then is the renderer's output size refreshed.
  Korvane* engine = project->Engine();
  engine->BeginDraw(true, true);
  project->Render(kProjectRenderNoScript);
  engine->EndDraw(true, false, true);
  engine->Renderer()->UpdateOutputSize();
  return 0;
}

// Called by the registry with the raw pointer when an owned scene handle is released.
void DeleteScene(void* object) { delete static_cast<zScene*>(object); }

// Installed when the family registers, before ProjectNewScene can push an owned scene handle.
void OnRegister(HSQUIRRELVM) { zBindSetOwnedDeleter(kHandleScene, DeleteScene); }

// Each row is script name, typemask and native. In the typemask, '.' is the receiver slot, 'u'
// userdata, 'i' integer, 'n' any number, 's' string and 'b' bool. Two names sharing one native are
// aliases.
const zBindFunction kFunctions[] = {
    {"ProjectGetScriptInstance", ".u", ProjectGetScriptInstance},
    {"ProjectUpdateScriptClock", ".u", ProjectUpdateScriptClock},
    {"ProjectEnd", ".u", ProjectEnd},
    {"ProjectLayerGetScene", ".u", ProjectLayerGetScene},
    {"ProjectAddLayer", ".uui", ProjectAddLayer},
    {"ProjectLayerMoveToFront", ".uu", ProjectLayerMoveToFront},
    {"ProjectLayerMoveToBack", ".uu", ProjectLayerMoveToBack},
    {"ProjectSetAll2DLayerOffset", ".unn", ProjectSetAll2DLayerOffset},
    {"ProjectNewScene", ".u", ProjectNewScene},
    {"ProjectFindScene", ".us", ProjectFindScene},
    {"ProjectGetSceneLayerList", ".uu", ProjectGetSceneLayerList},
    {"ProjectSceneIsActive", ".uu", ProjectSceneIsActive},
    {"ProjectIsSceneActive", ".uu", ProjectSceneIsActive},
    {"ProjectSceneActivate", ".uub", ProjectSceneActivate},
    {"ProjectActivateScene", ".uub", ProjectSceneActivate},
    {"ProjectInstantiateScene", ".usi", ProjectInstantiateScene},
    {"ProjectSceneSetGlobal", ".u", ProjectSceneSetGlobal},
    {"ProjectUnloadScene", ".uu", ProjectUnloadScene},
    {"ProjectSceneGetType", ".u", ProjectSceneGetType},
    {"ProjectSceneGetInstance", ".u", ProjectSceneGetInstance},
    {"ProjectSceneGetScriptInstance", ".u", ProjectSceneGetScriptInstance},
    {"ProjectRender", ".u", ProjectRender},
};

const zBindConstant kConstants[] = {
    {"ProjectSceneTypeScene2d", 1},
    {"ProjectSceneTypeScene3d", 0},
    {"ProjectInstantiateLayerNone", 0},
    {"ProjectInstantiateLayerFront", 1},
    {"ProjectInstantiateLayerBack", 2},
};

const zBindNullHandle kNullHandles[] = {
    {"NullItem", 23},
};

}  // namespace

// Counts come from sizeof division, so adding a row to any table updates its count automatically.
const zBindFamily kBindProjectFamily = {"Project", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    kConstants, sizeof(kConstants) / sizeof(kConstants[0]), kNullHandles, sizeof(kNullHandles) / sizeof(kNullHandles[0]), OnRegister};
