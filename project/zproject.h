#pragma once
// zProject: the top of the scene manager. A project is read from an
// "Environment" ZML file and holds the declarations of the scenes the game
// may load (3D scenes and 2D interface scenes), the scene instances loaded
// now, and the layer stack that decides which instances are drawn and in
// which order (first layer = back-most, drawn first). It owns the project
// script unit and the script master whose machine every scene of the
// project shares, and it publishes the engine's handles and frame times to
// scripts (g_engine, g_project, g_mixer, g_render, g_width, g_height,
// g_dt_frame, g_raw_dt_frame, g_clock, g_context_project).
//
// Busy guard: while Evaluate updates the scenes and while Render draws one
// layer the project is busy; the guarded operations (Open, Setup, Evaluate,
// Render, NewScene, Instantiate, Unload, Close) then log
//   "Cannot call '<Class::Method>' while rendering or evaluating the project
//    scene stack."
// and do nothing. Project script callbacks (OnUpdate, OnRender,
// OnRenderScene, OnActivateScene) run outside the busy sections and may
// change the scene stack freely.
//
// Walk safety: Render walks a snapshot of the layer list and Evaluate a
// snapshot of the instance list. Layers and instances removed meanwhile
// (from a callback) leave the lists at once, read as gone to the walk and
// to script handles (their handles turn null), and their records are freed
// when the outermost walk ends; a removed layer is skipped, a layer added
// meanwhile is drawn from the next frame on; a layer whose scene was
// unloaded or deactivated by its own OnRenderScene is not drawn and takes no
// clear. An unload asked for by a scene script while that scene is still
// being loaded (its OnSetup) is done once the load is complete. An unloaded
// 3D scene never stays in g_scene.
//
// Everything runs on the main thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/data_structure/zstring.h"
#include "framework/metafile/zmetaserializable.h"
#include "project/zprojectscene2d.h"
#include "script/zscriptmaster.h"
#include "script/zscriptobject.h"
#include "script/zscriptunit.h"

class Korvane;
class zScene;
struct zHandleLife;

// Handle type codes of the objects the project hands to scripts (the
// binding layer's table holds the same values).
inline constexpr int32_t kProjectHandleEngine = 2;
inline constexpr int32_t kProjectHandleProject = 4;
inline constexpr int32_t kProjectHandleRenderer = 5;
inline constexpr int32_t kProjectHandleMixer = 7;
inline constexpr int32_t kProjectHandleScene = 8;
inline constexpr int32_t kProjectHandleWindowSystem = 11;
inline constexpr int32_t kProjectHandleProjectScene = 42;
inline constexpr int32_t kProjectHandleProjectLayer = 43;

enum : int32_t { kProjectScene3D = 0, kProjectScene2D = 1 };
enum : int32_t { kProjectLayerNone = 0, kProjectLayerFront = 1, kProjectLayerBack = 2 };
// Render flag bit 0: no script callbacks (no OnRenderScene, no OnRenderDone,
// no g_scene publishing).
enum : int32_t { kProjectRenderNoScript = 1 };
// End request bit 0: set by ProjectEnd; the viewer stops after the frame.
enum : int32_t { kProjectEndRequested = 1 };

// A scene the project may load. The URI is both the name and the file.
struct zProjectSceneDeclaration {
  int32_t type = kProjectScene3D;
  zString uri;
  zString folder;  // may be empty
};

// A loaded scene. The instance keeps its own copy of the declaration it was
// made from, so reading another environment never leaves it pointing at a
// freed declaration.
class zProjectSceneInstance {
 public:
  zProjectSceneInstance(const zProjectSceneDeclaration& declaration);
  ~zProjectSceneInstance();
  zProjectSceneInstance(const zProjectSceneInstance&) = delete;
  zProjectSceneInstance& operator=(const zProjectSceneInstance&) = delete;

  int32_t Type() const { return declaration.type; }
  const zString& URI() const { return declaration.uri; }
  // The engine object scripts see for the scene: the zScene (3D) or the 2D
  // scene's handle object; null once unloaded.
  void* SceneObject() const;
  int32_t SceneHandleType() const { return Type() == kProjectScene2D ? kProjectHandleWindowSystem : kProjectHandleScene; }
  // False once unloaded (the record may still wait for a walk to end).
  bool Alive() const;

  uint8_t active = 1;
  // Set while Instantiate reads and sets the scene up; an Unload asked for
  // meanwhile (by a scene script) is done when the load is complete.
  bool loading = false;
  bool unload_requested = false;
  zProjectSceneDeclaration declaration;
  zScene* scene = nullptr;              // 3D, owned
  zProjectScene2D* scene2d = nullptr;   // 2D, owned
  zHandleLife* life = nullptr;          // shared with the script handles
  // Script handles made once and handed out again (no allocation per frame).
  zScriptObject handle;                 // Project Scene handle
  zScriptObject scene_handle;           // the 3D scene's handle (g_scene)
};

// One entry of the layer stack.
class zProjectLayer {
 public:
  explicit zProjectLayer(zProjectSceneInstance* shown);
  ~zProjectLayer();
  zProjectLayer(const zProjectLayer&) = delete;
  zProjectLayer& operator=(const zProjectLayer&) = delete;
  bool Alive() const;

  zProjectSceneInstance* instance = nullptr;  // not owned
  zHandleLife* life = nullptr;
  zScriptObject handle;  // Project Layer handle, made once
};

class zProject : public zMetaSerializable {
 public:
  // Bound on each list read from a file or grown by scripts (declarations,
  // layers, folders, includes, search paths).
  static constexpr size_t kMaxListEntries = 16384;

  explicit zProject(Korvane* engine);
  ~zProject() override;
  zProject(const zProject&) = delete;
  zProject& operator=(const zProject&) = delete;

  Korvane* Engine() const { return engine_; }
  // The engine may be given later (a holder constructed before its engine);
  // ignored while the project is open.
  void SetEngine(Korvane* engine) {
    if (!opened_) engine_ = engine;
  }
  zScriptMaster& ScriptMaster() { return master_; }
  const zScriptMaster& ScriptMaster() const { return master_; }
  zScriptUnit& ScriptUnit() { return script_unit_; }

  // Registers the engine's natives into a freshly opened machine (the
  // binding layer's zBindRegisterAll); called by Open before the globals.
  using zNativeRegistrar = void (*)(HSQUIRRELVM vm);
  void SetNativeRegistrar(zNativeRegistrar registrar) { registrar_ = registrar; }
  // Process-wide factory of 2D scenes (see zprojectscene2d.h); the window system's (zProjectMakeUIScene2D) at start.
  static void SetScene2DFactory(zProjectScene2DFactory factory);
  static zProjectScene2DFactory Scene2DFactory();

  // --- guard ------------------------------------------------------------------------------
  // True unless busy; when busy logs the "Cannot call" line with name.
  bool IsProjectActionAllowed(const char* name) const;
  bool IsBusy() const { return busy_ != 0; }

  // --- life cycle ---------------------------------------------------------------------------
  // Creates the machine (false when the master already has one or it cannot
  // be created), registers the natives, publishes the globals, runs the
  // includes in order, instantiates the project script; then
  // g_context_project = project_context.
  bool Open(bool project_context);
  bool IsOpen() const { return opened_; }
  // Calls the project script's OnSetup when it defines it.
  bool Setup();
  // Per frame: clock globals, OnUpdate, then (busy) every active 3D instance
  // in list order: SetGlobal and Update(flags).
  void Evaluate(int32_t flags);
  // Draws the layer stack back to front (see the file comment).
  void Render(int32_t flags);
  // Republishes g_dt_frame, g_raw_dt_frame and g_clock; nothing before Open.
  void UpdateClockGlobals();
  // OnClose, project script released, layers, instances, declarations,
  // folders and the script unit's strings dropped, end request cleared; the
  // master (and its machine) destroyed when asked. Includes and search paths
  // stay.
  bool Close(bool release_script_master);
  // Close, then name "New Project" and every list emptied.
  void Reset(bool release_script_master);

  // --- declarations and instances -------------------------------------------------------------
  // The existing declaration with that URI, else a new one appended.
  zProjectSceneDeclaration* NewScene(const zString& uri, int32_t type);
  zProjectSceneDeclaration* FindDeclaration(const zString& uri) const;
  zProjectSceneInstance* FindInstance(const zString& uri) const;
  // Loads the declared scene (or answers the existing instance unchanged)
  // and adds a layer by layer_mode (0 none, 1 front, 2 back).
  zProjectSceneInstance* Instantiate(const zProjectSceneDeclaration* declaration, int32_t layer_mode);
  // Removes every layer showing the instance, then the instance; its scene
  // is destroyed (a 3D scene is made g_scene first, and g_scene is cleared
  // afterwards).
  void Unload(zProjectSceneInstance* instance);
  // OnActivateScene(instance, active) when defined, then the flag.
  void Activate(zProjectSceneInstance* instance, bool active);
  // SetGlobal of the instance's 3D scene: g_scene = its scene, g_clock_fq =
  // 10000. The handle carries the instance's life record, so g_scene and
  // every copy a script took of it read as null once the scene is unloaded.
  // Nothing for a 2D instance.
  static void SetSceneGlobal(HSQUIRRELVM vm, zProjectSceneInstance* instance);
  // Push the script handle of an instance, of a layer or of an instance's
  // scene (a null handle of the kind when the object is null or gone). The
  // handles carry the object's life record and are made once per object and
  // machine, so the same object always gives the same handle.
  static void PushInstanceHandle(HSQUIRRELVM vm, zProjectSceneInstance* instance);
  static void PushLayerHandle(HSQUIRRELVM vm, zProjectLayer* layer);
  static void PushSceneHandle(HSQUIRRELVM vm, zProjectSceneInstance* instance);
  // True when the instance is one of this project's live instances.
  bool HasInstance(const zProjectSceneInstance* instance) const;

  // --- layers ---------------------------------------------------------------------------------------
  // position 1: a new front layer, 2: a new back layer; otherwise none (null).
  zProjectLayer* AddLayer(zProjectSceneInstance* instance, int32_t position);
  // false (and the "Failed to locate layer in project." error from `who`)
  // when the layer is not in the list.
  bool MoveLayerToFront(zProjectLayer* layer, const char* who = "zProject::MoveLayerToFront");
  bool MoveLayerToBack(zProjectLayer* layer, const char* who = "zProject::MoveLayerToBack");
  // Removes and frees one layer (freed after the current walk).
  bool RemoveLayer(zProjectLayer* layer);
  // The layers showing the instance, back to front.
  std::vector<zProjectLayer*> LayersOf(const zProjectSceneInstance* instance) const;
  // Every layer showing a 2D instance: view reset, translation (x / width,
  // y / height) in pixels of that scene.
  void SetAll2DLayerOffset(float x, float y);

  // --- state ------------------------------------------------------------------------------------------
  const std::vector<zProjectSceneDeclaration*>& Declarations() const { return declarations_; }
  const std::vector<zProjectSceneInstance*>& Instances() const { return instances_; }
  const std::vector<zProjectLayer*>& Layers() const { return layers_; }
  const zString& Name() const { return name_; }
  void SetName(const zString& name) { name_ = name; }
  std::vector<zString>& Folders() { return folders_; }
  std::vector<zString>& Includes() { return includes_; }
  std::vector<zString>& SearchPaths() { return search_paths_; }
  int32_t EndRequest() const { return end_request_; }
  void RequestEnd() { end_request_ |= kProjectEndRequested; }

  // --- "Environment" ZML ------------------------------------------------------------------------------
  bool FromMetaTag(zMetaFile* document, zMetaTag* tag) override;
  zMetaTag* AsMetaTag(zMetaFile* document) override;

  // Clears g_scene in the master's root table when it holds a handle to
  // scene (the scene is about to go or is gone).
  static void ForgetSceneGlobal(zScriptMaster* master, const void* scene);

 private:
  zProjectSceneDeclaration* Declare(const zString& uri, int32_t type);
  void ClearDeclarations();
  void PublishOpenGlobals();
  void SetRootHandle(const char* name, int32_t type, void* pointer);
  void SetRootFloat(const char* name, float value);
  void SetRootBool(const char* name, bool value);
  bool CallProjectCallback(const char* name);
  void DrawLayer(zProjectLayer* layer, int32_t flags, bool& first);
  void ReleaseInstanceScene(zProjectSceneInstance* instance);
  void DropInstanceRecord(zProjectSceneInstance* instance);
  void DropLayerRecord(zProjectLayer* layer);
  void BeginWalk() { ++walk_depth_; }
  void EndWalk();
  void ClearLists();

  zScriptUnit script_unit_;
  Korvane* engine_ = nullptr;
  zScriptMaster master_;
  zString name_{"New Project"};
  std::vector<zString> folders_;
  std::vector<zProjectSceneDeclaration*> declarations_;
  std::unordered_map<std::string, zProjectSceneDeclaration*> declaration_index_;  // by URI
  std::vector<zProjectSceneInstance*> instances_;
  uint8_t busy_ = 0;
  int32_t end_request_ = 0;
  std::vector<zProjectLayer*> layers_;
  std::vector<zString> includes_;
  std::vector<zString> search_paths_;

  zNativeRegistrar registrar_ = nullptr;
  bool opened_ = false;
  int32_t walk_depth_ = 0;
  std::vector<zProjectLayer*> dead_layers_;
  std::vector<zProjectSceneInstance*> dead_instances_;
  // Snapshots of the outermost walks (kept to avoid allocating per frame).
  std::vector<zProjectLayer*> layer_scratch_;
  std::vector<zProjectSceneInstance*> instance_scratch_;
};
