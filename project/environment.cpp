/*
 * Keeps a project's scene declarations (one per URI), the live scene instances made from them and
 * the ordered layers that draw those instances, all tied to one script master and a project script
 * unit. Open starts the virtual machine and publishes the g_ globals. Evaluate and Render then
 * walk copies of the instance and layer lists, running project callbacks around the scenes.
 * Records removed during a walk are marked dead and deleted only by the outermost EndWalk. A busy
 * flag refuses structural calls while scenes update or draw.
 */
#include "project/zproject.h"

#include <algorithm>
#include <new>

#include "core/korvane.h"
#include "framework/data_structure/zlog.h"
#include "manager/zscene.h"
#include "manager/zsceneio.h"
#include "script/zscripthandle.h"
#include "project/zprojectui.h"

namespace {

// Makes the object behind every 2D instance. It is replaced process-wide by SetScene2DFactory and
// may be null, which Instantiate checks.
zProjectScene2DFactory g_scene2d_factory = zProjectMakeUIScene2D;

// Declarations are found by exact URI.
std::string Key(const zString& uri) { return std::string(uri.CStr(), static_cast<size_t>(uri.Length())); }

template <class T>
bool Contains(const std::vector<T*>& list, const T* value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

template <class T>
void Erase(std::vector<T*>& list, const T* value) {
  auto at = std::find(list.begin(), list.end(), value);
  if (at != list.end()) list.erase(at);
}

}  // namespace

// --- records --------------------------------------------------------------------------------

zProjectSceneInstance::zProjectSceneInstance(const zProjectSceneDeclaration& source)
    : declaration(source), life(zHandleLifeNew()) {}

// Marks the shared life record dead before releasing it, so any script handle made with it reads
// as gone even if the script outlives this record.
zProjectSceneInstance::~zProjectSceneInstance() {
  // The scene is released by the project before the record goes.
  if (life) {
    life->alive = false;
    zHandleLifeRelease(life);
  }
}

// For a 2D instance the script-visible object is the 2D scene's handle object; for a 3D one it is
// the zScene itself. Nothing is returned once the life is dead.
void* zProjectSceneInstance::SceneObject() const {
  if (!Alive()) return nullptr;
  if (Type() == kProjectScene2D) return scene2d ? scene2d->HandleObject() : nullptr;
  return scene;
}

bool zProjectSceneInstance::Alive() const { return life && life->alive; }

zProjectLayer::zProjectLayer(zProjectSceneInstance* shown) : instance(shown), life(zHandleLifeNew()) {}

zProjectLayer::~zProjectLayer() {
  if (life) {
    life->alive = false;
    zHandleLifeRelease(life);
  }
}

bool zProjectLayer::Alive() const { return life && life->alive; }

// --- project --------------------------------------------------------------------------------

zProject::zProject(Korvane* engine) : script_unit_(&master_), engine_(engine) {
  script_unit_.SetOwner(this, kProjectHandleProject);
}

zProject::~zProject() {
  // Clearing these lets Close pass IsProjectActionAllowed and lets its own walk end at depth zero,
  // so the records it drops are deleted there. Anything still in the dead lists is deleted just
  // below.
  busy_ = 0;
  walk_depth_ = 0;
  Close(true);
  ClearDeclarations();
  for (zProjectLayer* layer : dead_layers_) delete layer;
  dead_layers_.clear();
  for (zProjectSceneInstance* instance : dead_instances_) delete instance;
  dead_instances_.clear();
  // The master goes before the unit (member order): the unit must not look at it.
  script_unit_.SetMaster(nullptr);
}

void zProject::SetScene2DFactory(zProjectScene2DFactory factory) { g_scene2d_factory = factory; }
zProjectScene2DFactory zProject::Scene2DFactory() { return g_scene2d_factory; }

// Refuses any structural change while busy_ is set, that is while Evaluate updates scenes or
// DrawLayer draws one, and logs the caller's name.
bool zProject::IsProjectActionAllowed(const char* name) const {
  if (!busy_) return true;
  ZLOG_ERROR("zProject::IsProjectActionAllowed")
      << "Cannot call '" << (name ? name : "") << "' while rendering or evaluating the project scene stack.\n";
  return false;
}

// --- globals ----------------------------------------------------------------------------------

void zProject::SetRootHandle(const char* name, int32_t type, void* pointer) {
  // Sets root[name] to the handle through a non-static sq_newslot, then restores the stack top, so
  // callers need no cleanup. It does nothing when no machine is open. SetRootFloat and SetRootBool
  // follow the same pattern.
  HSQUIRRELVM vm = master_.VM();
  if (!vm) return;
  SQInteger top = sq_gettop(vm);
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  zPushScriptHandle(vm, type, pointer);
  sq_newslot(vm, -3, SQFalse);
  sq_settop(vm, top);
}

void zProject::SetRootFloat(const char* name, float value) {
  HSQUIRRELVM vm = master_.VM();
  if (!vm) return;
  SQInteger top = sq_gettop(vm);
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  sq_pushfloat(vm, value);
  sq_newslot(vm, -3, SQFalse);
  sq_settop(vm, top);
}

void zProject::SetRootBool(const char* name, bool value) {
  HSQUIRRELVM vm = master_.VM();
  if (!vm) return;
  SQInteger top = sq_gettop(vm);
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  sq_pushbool(vm, value ? SQTrue : SQFalse);
  sq_newslot(vm, -3, SQFalse);
  sq_settop(vm, top);
}

// Frame deltas start at 1/60 until UpdateClockGlobals replaces them. Without a renderer, the
// published size is 0 x 0.
void zProject::PublishOpenGlobals() {
  zRenderer* renderer = engine_ ? engine_->Renderer() : nullptr;
  zMixer* mixer = engine_ ? engine_->Mixer() : nullptr;
  SetRootHandle("g_engine", kProjectHandleEngine, engine_);
  SetRootHandle("g_project", kProjectHandleProject, this);
  SetRootHandle("g_mixer", kProjectHandleMixer, mixer);
  SetRootHandle("g_render", kProjectHandleRenderer, renderer);
  float width = 0.0f, height = 0.0f;
  if (renderer) renderer->GetOutputSize(width, height);
  SetRootFloat("g_width", width);
  SetRootFloat("g_height", height);
  SetRootFloat("g_dt_frame", 1.0f / 60.0f);
  SetRootFloat("g_raw_dt_frame", 1.0f / 60.0f);
  SetRootFloat("g_clock", static_cast<float>(engine_ ? engine_->TotalClock() : Korvane::State().total_clock));
}

void zProject::UpdateClockGlobals() {
  if (!opened_ || !master_.IsOpen()) return;
  const zEngineState& state = Korvane::State();
  // Deltas are scaled by 0.0001, so a frame_delta of 167 publishes 0.0167. g_clock is published
  // unscaled.
  SetRootFloat("g_dt_frame", static_cast<float>(static_cast<double>(state.frame_delta) * 0.0001));
  SetRootFloat("g_raw_dt_frame", static_cast<float>(static_cast<double>(state.raw_frame_delta) * 0.0001));
  SetRootFloat("g_clock", static_cast<float>(state.total_clock));
}

namespace {

// Pushes the held handle, making it first when it is missing or belongs to
// another machine.
void PushHeld(HSQUIRRELVM vm, zScriptObject& held, int32_t type, void* pointer, zHandleLife* life) {
  // The cached script object is reused only within the machine that made it. A null or
  // other-machine cache gets a fresh handle carrying the record's life; the handle stays on the
  // stack and is also kept in held.
  if (held.IsNull() || held.VM() != vm) {
    held.Forget();  // a handle of an earlier machine: that machine is gone
    zPushScriptHandleWithLife(vm, type, pointer, life);
    held = zScriptObject::FromStack(vm, -1);
    return;
  }
  held.Push();
}

// Drops a held handle: released while its machine is open, else forgotten.
void DropHeld(zScriptObject& held, zScriptMaster& master) {
  // Reset releases the reference inside the current master's machine. A handle belonging to any
  // other machine is only forgotten, without touching that machine.
  if (!held.IsNull() && held.VM() == master.VM())
    held.Reset();
  else
    held.Forget();
}

}  // namespace

// A dead or missing record pushes a null handle of the same type, so the callback still receives
// one value in that slot.
void zProject::PushInstanceHandle(HSQUIRRELVM vm, zProjectSceneInstance* instance) {
  if (instance && instance->Alive())
    PushHeld(vm, instance->handle, kProjectHandleProjectScene, instance, instance->life);
  else
    zPushScriptHandle(vm, kProjectHandleProjectScene, nullptr);
}

void zProject::PushLayerHandle(HSQUIRRELVM vm, zProjectLayer* layer) {
  if (layer && layer->Alive())
    PushHeld(vm, layer->handle, kProjectHandleProjectLayer, layer, layer->life);
  else
    zPushScriptHandle(vm, kProjectHandleProjectLayer, nullptr);
}

// Cached in scene_handle, apart from the instance handle. Its type follows the instance's kind and
// it carries the instance's life, so it reads null once the record is dropped.
void zProject::PushSceneHandle(HSQUIRRELVM vm, zProjectSceneInstance* instance) {
  void* object = instance ? instance->SceneObject() : nullptr;
  int32_t type = instance ? instance->SceneHandleType() : kProjectHandleScene;
  if (object)
    PushHeld(vm, instance->scene_handle, type, object, instance->life);
  else
    zPushScriptHandle(vm, type, nullptr);
}

// Acts only for a live 3D instance with a scene. It publishes g_scene for that instance and
// g_clock_fq as 10000 before the scene's scripts run.
void zProject::SetSceneGlobal(HSQUIRRELVM vm, zProjectSceneInstance* instance) {
  if (!vm || !instance || !instance->Alive() || instance->Type() != kProjectScene3D || !instance->scene) return;
  SQInteger top = sq_gettop(vm);
  sq_pushroottable(vm);
  sq_pushstring(vm, "g_scene", -1);
  PushSceneHandle(vm, instance);
  sq_newslot(vm, -3, SQFalse);
  sq_pushstring(vm, "g_clock_fq", -1);
  sq_pushinteger(vm, 10000);
  sq_newslot(vm, -3, SQFalse);
  sq_settop(vm, top);
}

// On success, sq_get replaces the key with g_scene's value. A missing slot's error is reset so no
// error stays pending on the machine.
void zProject::ForgetSceneGlobal(zScriptMaster* master, const void* scene) {
  if (!master || !master->VM() || !scene) return;
  HSQUIRRELVM vm = master->VM();
  SQInteger top = sq_gettop(vm);
  sq_pushroottable(vm);
  sq_pushstring(vm, "g_scene", -1);
  if (SQ_SUCCEEDED(sq_get(vm, -2))) {
    // Handles are shared blocks: clearing the pointer in place also clears
    // every copy a script took of g_scene. Handles with a life record (the
    // project's own) read as null by themselves once the scene is gone.
    zScriptHandle* h = zGetScriptHandle(vm, -1);
    if (h && !h->life && h->pointer == scene) h->pointer = nullptr;
  } else {
    sq_reseterror(vm);
  }
  sq_settop(vm, top);
}

// --- life cycle ---------------------------------------------------------------------------------

bool zProject::Open(bool project_context) {
  if (!IsProjectActionAllowed("zProject::Open")) return false;
  if (master_.IsOpen()) {
    ZLOG_ERROR("zProject::Open") << "Project is already open (its script master holds a virtual machine).\n";
    return false;
  }
  // The order matters: the registrar binds native types before any script runs, globals exist
  // before includes run, and includes load before the project unit is instantiated.
  if (!master_.Open()) return false;
  if (registrar_) registrar_(master_.VM());
  opened_ = true;
  PublishOpenGlobals();
  // A copy: an include may not change the list under the walk.
  std::vector<zString> includes = includes_;
  for (const zString& include : includes) master_.RunScriptFileOnce(include);
  script_unit_.SetMaster(&master_);
  script_unit_.SetOwner(this, kProjectHandleProject);
  if (!script_unit_.OpenScriptUnit()) {
    ZLOG_ERROR("zProject::Open") << "Failed to instantiate the project script unit (class '"
                                 << script_unit_.ClassName() << "' of '" << script_unit_.ScriptFile() << "').\n";
    return false;
  }
  // Published last, and only once the unit has opened.
  SetRootBool("g_context_project", project_context);
  return true;
}

// Runs inside a walk, so records the callback removes are deleted only after it returns. Returns
// what ExecuteCallback reported, or false when PrepareCallback refused.
bool zProject::CallProjectCallback(const char* name) {
  BeginWalk();
  bool called = false;
  if (script_unit_.PrepareCallback(name)) called = script_unit_.ExecuteCallback(0);
  EndWalk();
  return called;
}

bool zProject::Setup() {
  if (!IsProjectActionAllowed("zProject::Setup")) return false;
  CallProjectCallback("OnSetup");
  return true;
}

void zProject::Evaluate(int32_t flags) {
  if (!IsProjectActionAllowed("zProject::Evaluate")) return;
  UpdateClockGlobals();
  CallProjectCallback("OnUpdate");
  BeginWalk();
  std::vector<zProjectSceneInstance*> nested;
  // The outermost walk reuses instance_scratch_ to avoid an allocation each frame. A nested
  // Evaluate, started from a callback, uses its own local list because the outer walk is still
  // iterating the scratch one.
  std::vector<zProjectSceneInstance*>& walk = walk_depth_ == 1 ? instance_scratch_ : nested;
  walk.assign(instances_.begin(), instances_.end());
  // busy_ covers only the scene updates, after OnUpdate has run, so that callback may still load
  // or unload scenes. Each copied entry is rechecked for life and activity.
  busy_ = 1;
  for (zProjectSceneInstance* instance : walk) {
    if (!instance->Alive() || !instance->active || instance->Type() != kProjectScene3D || !instance->scene) continue;
    SetSceneGlobal(master_.VM(), instance);
    instance->scene->Update(static_cast<uint32_t>(flags));
  }
  busy_ = 0;
  walk.clear();
  EndWalk();
}

void zProject::Render(int32_t flags) {
  if (!IsProjectActionAllowed("zProject::Render")) return;
  CallProjectCallback("OnRender");
  BeginWalk();
  std::vector<zProjectLayer*> nested;
  // Same scratch scheme as Evaluate, using layer_scratch_.
  std::vector<zProjectLayer*>& walk = walk_depth_ == 1 ? layer_scratch_ : nested;
  walk.assign(layers_.begin(), layers_.end());
  // Only the first layer actually drawn consumes first; skipped layers leave it set.
  bool first = true;
  for (zProjectLayer* layer : walk) DrawLayer(layer, flags, first);
  walk.clear();
  EndWalk();
}

void zProject::DrawLayer(zProjectLayer* layer, int32_t flags, bool& first) {
  auto shown = [layer] {
    return layer->Alive() && layer->instance && layer->instance->Alive() && layer->instance->active;
  };
  if (!shown()) return;
  zProjectSceneInstance* instance = layer->instance;
  const bool no_script = (flags & kProjectRenderNoScript) != 0;
  if (!no_script) {
    if (script_unit_.PrepareCallback("OnRenderScene")) {
      HSQUIRRELVM vm = master_.VM();
      PushInstanceHandle(vm, instance);
      PushLayerHandle(vm, layer);
      script_unit_.ExecuteCallback(2);
    }
    // The callback may have removed the layer, unloaded or deactivated the
    // scene: such a layer is not drawn and takes no clear.
    if (!shown()) return;
  }
  zRenderer* renderer = engine_ ? engine_->Renderer() : nullptr;
  if (!renderer) return;
  // The first drawn layer clears with its 3D scene's background colour (black for 2D) and a last
  // argument of false. Every later layer calls ClearFrame with black and true.
  if (first) {
    zRenderColor color{0.0f, 0.0f, 0.0f, 1.0f};
    if (instance->Type() == kProjectScene3D && instance->scene) color = instance->scene->background_color;
    renderer->ClearFrame(color.r, color.g, color.b, 1.0f, false);
    first = false;
  } else {
    renderer->ClearFrame(0.0f, 0.0f, 0.0f, 1.0f, true);
  }
  // Saved and restored instead of cleared, so the flag returns to whatever the caller had.
  // OnRenderScene above ran before it was set, so that callback could still change layers.
  uint8_t was_busy = busy_;
  busy_ = 1;
  if (instance->Type() == kProjectScene3D) {
    if (zScene* scene = instance->scene) {
      scene->AttachToRenderer(renderer);
      scene->RenderSetup(0);
      if (!no_script) SetSceneGlobal(master_.VM(), instance);
      // With scripts disabled, the scene renders with scripting off and g_scene is left as it was;
      // otherwise the scene clears its viewport.
      scene->RenderToQueue(no_script ? kSceneRenderFlagDisableScript : kSceneRenderFlagClearViewport);
      renderer->RenderQueue();
      renderer->EmptyItemStack();
    }
  } else if (instance->scene2d) {
    instance->scene2d->UpdateAndDraw(no_script);
  }
  busy_ = was_busy;
}

// OnClose runs while the unit and the scenes still exist. The lists are swapped out first, so
// anything reacting during teardown finds them empty. The surrounding walk defers every record
// deletion to EndWalk.
bool zProject::Close(bool release_script_master) {
  if (!IsProjectActionAllowed("zProject::Close")) return false;
  CallProjectCallback("OnClose");
  script_unit_.Close();
  BeginWalk();
  std::vector<zProjectLayer*> layers;
  layers.swap(layers_);
  for (zProjectLayer* layer : layers) DropLayerRecord(layer);
  std::vector<zProjectSceneInstance*> instances;
  instances.swap(instances_);
  for (zProjectSceneInstance* instance : instances) {
    ReleaseInstanceScene(instance);
    DropInstanceRecord(instance);
  }
  EndWalk();
  ClearDeclarations();
  folders_.clear();
  script_unit_.SetScriptFile(zString());
  script_unit_.SetClass(zString());
  end_request_ = 0;
  // With release_script_master false, the machine and its root globals survive and opened_ stays
  // true, so Open is refused until the master closes.
  if (release_script_master) {
    master_.Close();
    opened_ = false;
  }
  return true;
}

// After Close, restores the default name and empties includes and search paths.
void zProject::Reset(bool release_script_master) {
  Close(release_script_master);
  name_ = "New Project";
  includes_.clear();
  search_paths_.clear();
  ClearDeclarations();
  folders_.clear();
}

// --- declarations and instances ---------------------------------------------------------------------

zProjectSceneDeclaration* zProject::FindDeclaration(const zString& uri) const {
  // Exact byte match on the URI.
  auto at = declaration_index_.find(Key(uri));
  return at == declaration_index_.end() ? nullptr : at->second;
}

void zProject::ClearDeclarations() {
  for (zProjectSceneDeclaration* d : declarations_) delete d;
  declarations_.clear();
  declaration_index_.clear();
}

// Linear search by URI. Each URI has at most one instance, because Instantiate returns an existing
// one.
zProjectSceneInstance* zProject::FindInstance(const zString& uri) const {
  for (zProjectSceneInstance* instance : instances_)
    if (instance->URI() == uri) return instance;
  return nullptr;
}

bool zProject::HasInstance(const zProjectSceneInstance* instance) const {
  return instance && Contains(instances_, instance);
}

zProjectSceneDeclaration* zProject::NewScene(const zString& uri, int32_t type) {
  if (!IsProjectActionAllowed("zProject::NewScene")) return nullptr;
  return Declare(uri, type);
}

zProjectSceneDeclaration* zProject::Declare(const zString& uri, int32_t type) {
  // A duplicate URI returns the first declaration unchanged, even when another type is asked for.
  // Any type other than kProjectScene2D becomes 3D.
  if (zProjectSceneDeclaration* existing = FindDeclaration(uri)) return existing;
  if (declarations_.size() >= kMaxListEntries) {
    ZLOG_ERROR("zProject::NewScene") << "Too many scene declarations, '" << uri << "' ignored.\n";
    return nullptr;
  }
  zProjectSceneDeclaration* d = new (std::nothrow) zProjectSceneDeclaration;
  if (!d) {
    ZLOG_ERROR("zProject::NewScene") << "Failed to allocate new project scene.\n";
    return nullptr;
  }
  d->type = type == kProjectScene2D ? kProjectScene2D : kProjectScene3D;
  d->uri = uri;
  declarations_.push_back(d);
  declaration_index_[Key(uri)] = d;
  return d;
}

// A second request for the same URI returns the existing instance and adds no layer.
zProjectSceneInstance* zProject::Instantiate(const zProjectSceneDeclaration* declaration, int32_t layer_mode) {
  if (!IsProjectActionAllowed("zProject::Instantiate")) return nullptr;
  if (!declaration) return nullptr;
  if (zProjectSceneInstance* existing = FindInstance(declaration->uri)) return existing;

  zProjectSceneInstance* instance = nullptr;
  if (declaration->type == kProjectScene2D) {
    zProjectScene2D* scene2d = g_scene2d_factory ? g_scene2d_factory(engine_, &master_) : nullptr;
    if (!scene2d) {
      ZLOG_ERROR("zProject::Instantiate") << "Failed to allocate scene 2D object.\n";
      return nullptr;
    }
    instance = new (std::nothrow) zProjectSceneInstance(*declaration);
    if (!instance || !instance->life) {
      delete scene2d;
      delete instance;
      ZLOG_ERROR("zProject::Instantiate") << "Failed to allocate project scene instance.\n";
      return nullptr;
    }
    instance->scene2d = scene2d;
    // Listed before loading, so scripts run by the load can find and address the instance.
    instances_.push_back(instance);
    // A scene script may unload the instance while it loads: the unload
    // waits until the load is complete.
    instance->loading = true;
    scene2d->Activate();
    scene2d->FromFile(declaration->uri);
    scene2d->Setup();
    scene2d->Activate();
    instance->loading = false;
  } else {
    zScene* scene = new (std::nothrow) zScene(engine_, &master_);
    if (!scene) {
      ZLOG_ERROR("zProject::Instantiate") << "Failed to allocate scene object.\n";
      return nullptr;
    }
    instance = new (std::nothrow) zProjectSceneInstance(*declaration);
    if (!instance || !instance->life) {
      delete scene;
      delete instance;
      ZLOG_ERROR("zProject::Instantiate") << "Failed to allocate project scene instance.\n";
      return nullptr;
    }
    instance->scene = scene;
    scene->Reset();  // activation of a new 3D instance
    instances_.push_back(instance);
    instance->loading = true;
    // g_scene points at the new scene before its file runs scripts.
    SetSceneGlobal(master_.VM(), instance);
    // A scene file that cannot be read leaves the instance with what it holds.
    zSceneFromFile(*scene, declaration->uri);
    scene->Setup(true, 1024);
    scene->Reset();
    instance->loading = false;
  }
  // An Unload asked for during loading was only recorded, for example by a scene script unloading
  // its own instance. It runs now, after loading is cleared, and the caller gets null.
  if (instance->unload_requested) {
    Unload(instance);
    return nullptr;
  }
  if (layer_mode == kProjectLayerFront || layer_mode == kProjectLayerBack) AddLayer(instance, layer_mode);
  return instance;
}

// ForgetSceneGlobal clears an unlifed g_scene handle that points at this scene. SetSceneGlobal
// then re-points g_scene at the instance's life-tracked handle, which reads null once
// DropInstanceRecord marks the life dead. Each pointer is nulled before delete, so code run by a
// destructor sees no scene.
void zProject::ReleaseInstanceScene(zProjectSceneInstance* instance) {
  if (instance->scene) {
    zScene* scene = instance->scene;
    // Handles the scene published itself (SceneSetGlobal) carry no life
    // record: the one in g_scene is cleared in place.
    ForgetSceneGlobal(&master_, scene);
    SetSceneGlobal(master_.VM(), instance);
    instance->scene = nullptr;
    delete scene;
  }
  if (instance->scene2d) {
    zProjectScene2D* scene2d = instance->scene2d;
    instance->scene2d = nullptr;
    delete scene2d;
  }
}

// Marks the life dead first so script handles read null at once, then drops the cached handles.
// Inside a walk, the memory waits in dead_instances_ for the outermost EndWalk.
void zProject::DropInstanceRecord(zProjectSceneInstance* instance) {
  if (instance->life) instance->life->alive = false;
  DropHeld(instance->handle, master_);
  DropHeld(instance->scene_handle, master_);
  if (walk_depth_ > 0)
    dead_instances_.push_back(instance);
  else
    delete instance;
}

void zProject::DropLayerRecord(zProjectLayer* layer) {
  if (layer->life) layer->life->alive = false;
  DropHeld(layer->handle, master_);
  if (walk_depth_ > 0)
    dead_layers_.push_back(layer);
  else
    delete layer;
}

// Only the outermost EndWalk deletes deferred records. The swap empties the dead lists before
// deleting, so a deletion that queues more records cannot disturb this loop. The reset to 0 also
// absorbs an unmatched extra EndWalk.
void zProject::EndWalk() {
  if (--walk_depth_ > 0) return;
  walk_depth_ = 0;
  std::vector<zProjectLayer*> layers;
  layers.swap(dead_layers_);
  for (zProjectLayer* layer : layers) delete layer;
  std::vector<zProjectSceneInstance*> instances;
  instances.swap(dead_instances_);
  for (zProjectSceneInstance* instance : instances) delete instance;
}

void zProject::Unload(zProjectSceneInstance* instance) {
  if (!IsProjectActionAllowed("zProject::Unload")) return;
  if (!instance) return;
  // A request for an instance still loading is recorded and carried out at the end of Instantiate.
  if (HasInstance(instance) && instance->loading) {
    instance->unload_requested = true;
    return;
  }
  // Layers first, so that no layer ever shows a scene that is gone.
  for (size_t i = layers_.size(); i-- > 0;) {
    zProjectLayer* layer = layers_[i];
    if (layer->instance != instance) continue;
    layers_.erase(layers_.begin() + static_cast<std::ptrdiff_t>(i));
    DropLayerRecord(layer);
  }
  auto at = std::find(instances_.begin(), instances_.end(), instance);
  // An instance not in the list only logs a warning.
  if (at == instances_.end()) {
    ZLOG_WARNING("zProject::Unload") << "Trying to unload an invalid scene instance.\n";
    return;
  }
  instances_.erase(at);
  BeginWalk();  // the scene's destruction may run scripts
  ReleaseInstanceScene(instance);
  DropInstanceRecord(instance);
  EndWalk();
}

void zProject::Activate(zProjectSceneInstance* instance, bool active) {
  if (!HasInstance(instance)) return;
  BeginWalk();
  // OnActivateScene receives the instance and the requested state before active changes.
  if (script_unit_.PrepareCallback("OnActivateScene")) {
    HSQUIRRELVM vm = master_.VM();
    PushInstanceHandle(vm, instance);
    sq_pushbool(vm, active ? SQTrue : SQFalse);
    script_unit_.ExecuteCallback(2);
  }
  // The callback may have unloaded the instance (its record waits for EndWalk).
  if (instance->Alive()) instance->active = active ? 1 : 0;
  EndWalk();
}

// --- layers -------------------------------------------------------------------------------------------

zProjectLayer* zProject::AddLayer(zProjectSceneInstance* instance, int32_t position) {
  if (position != kProjectLayerFront && position != kProjectLayerBack) return nullptr;
  if (!HasInstance(instance)) return nullptr;
  if (layers_.size() >= kMaxListEntries) {
    ZLOG_ERROR("zProject::AddLayer") << "Too many layers.\n";
    return nullptr;
  }
  zProjectLayer* layer = new (std::nothrow) zProjectLayer(instance);
  if (!layer || !layer->life) {
    delete layer;
    ZLOG_ERROR("zProject::AddLayer") << "Failed to allocate project layer.\n";
    return nullptr;
  }
  // Layers are drawn from the start of the list. Front therefore means appended (drawn last, on
  // top), and back means inserted first, where its scene also sets the frame's clear colour.
  if (position == kProjectLayerFront)
    layers_.push_back(layer);
  else
    layers_.insert(layers_.begin(), layer);
  return layer;
}

// who names the caller in the error log.
bool zProject::MoveLayerToFront(zProjectLayer* layer, const char* who) {
  auto at = std::find(layers_.begin(), layers_.end(), layer);
  if (!layer || at == layers_.end()) {
    ZLOG_ERROR(who) << "Failed to locate layer in project.\n";
    return false;
  }
  layers_.erase(at);
  layers_.push_back(layer);
  return true;
}

bool zProject::MoveLayerToBack(zProjectLayer* layer, const char* who) {
  auto at = std::find(layers_.begin(), layers_.end(), layer);
  if (!layer || at == layers_.end()) {
    ZLOG_ERROR(who) << "Failed to locate layer in project.\n";
    return false;
  }
  layers_.erase(at);
  layers_.insert(layers_.begin(), layer);
  return true;
}

bool zProject::RemoveLayer(zProjectLayer* layer) {
  auto at = std::find(layers_.begin(), layers_.end(), layer);
  if (!layer || at == layers_.end()) return false;
  layers_.erase(at);
  DropLayerRecord(layer);
  return true;
}

// Returned in drawing order, back to front.
std::vector<zProjectLayer*> zProject::LayersOf(const zProjectSceneInstance* instance) const {
  std::vector<zProjectLayer*> list;
  for (zProjectLayer* layer : layers_)
    if (layer->instance == instance) list.push_back(layer);
  return list;
}

void zProject::SetAll2DLayerOffset(float x, float y) {
  for (zProjectLayer* layer : layers_) {
    zProjectSceneInstance* instance = layer->instance;
    if (!instance || instance->Type() != kProjectScene2D || !instance->scene2d) continue;
    zProjectScene2D* scene2d = instance->scene2d;
    // A scene of no size has no meaningful fraction: it keeps no offset.
    float w = scene2d->Width(), h = scene2d->Height();
    // Offsets become fractions of the scene size: x 100 on a 400-wide scene gives 0.25.
    scene2d->SetViewTranslation(w > 0.0f ? x / w : 0.0f, h > 0.0f ? y / h : 0.0f);
  }
}
