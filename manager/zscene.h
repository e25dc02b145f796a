#pragma once
// zScene: a 3D world of items (cameras, objects, lights, triggers) in a link
// hierarchy, with a scene script, groups and global settings, updated once
// per frame in a fixed order of phases (see Update).
//
// Items and groups that are destroyed while a walk of the scene's lists is
// under way (a script callback deleting a light, a group or the whole
// content) leave every list at once and are freed when the outermost walk
// ends; the walks skip the holes. The list accessors below may therefore
// hold null entries while a callback runs (never between updates).
//
// Collision (a GCollide of the physic library) finds the pairs of items
// whose shapes overlap once per update; the next update reports them to the
// items' OnCollision / OnCollisionEx. Dynamics (a Tau world) steps the
// items with a non-zero physic mode at its fixed frequency in the physics
// phase and draws them at the pose interpolated between their last two
// steps; its step hook calls the items' OnPhysicStep / OnPhysicSleepStep.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ai/zaipath.h"
#include "core/zrenderer.h"
#include "framework/data_structure/zstring.h"
#include "framework/metafile/zmetavalues.h"
#include "manager/zcommandset.h"
#include "manager/zmitem.h"
#include "physic/gcollide.h"
#include "physic/tau.h"
#include "script/zscriptobject.h"
#include "script/zscriptunit.h"

class Korvane;
class zScriptMaster;
struct zHandleLife;
class zMCamera;
class zMLight;
class zMObject;
class zCamera;
class zGroup;
class zSceneRecord;
class zGeometry;
class zScene2D;
class zSceneProfiler;
struct zFrustum;

// Update flag bits (SceneUpdate passes all of them: 63).
enum : uint32_t {
  kSceneUpdateItems = 1,      // kind updates and billboards
  kSceneUpdateMotions = 2,
  kSceneUpdateCollision = 4,  // collision callbacks, collision sync, overlap solving
  kSceneUpdatePhysics = 8,
  kSceneUpdateScripts = 16,   // scene OnUpdate, item OnUpdate, logic ticks
  kSceneUpdateTriggers = 32,
  kSceneUpdateAll = 63,
};

// Render flags.
enum : uint32_t { kSceneRenderFlagClearViewport = 1, kSceneRenderFlagDisableScript = 2 };

// Scene flag bits.
enum : uint32_t { kSceneEndRequested = 1, kSceneRenderless = 2 };

// Profiler timers, in this order.
enum zSceneTimer : int32_t {
  kTimerEvaluate = 0,
  kTimerPhysic,
  kTimerSendToRender,
  kTimerUserInterface,
  kTimerScript,
  kTimerLogicCallback,
  kTimerCollisionCallback,
  kSceneTimerCount
};
extern const char* const kSceneTimerNames[kSceneTimerCount];

// Renderer property request kinds and records.
enum : int32_t { kScenePropertyLightsForPoint = 1, kScenePropertyLightsInRange = 2, kScenePropertyAmbient = 3 };

struct zSceneTimer_ {
  int64_t start = 0;  // microseconds; 0 when stopped
  int64_t total = 0;  // microseconds accumulated since the last reset
};

class zScene {
 public:
  zScene(Korvane* engine, zScriptMaster* master);
  ~zScene();
  zScene(const zScene&) = delete;
  zScene& operator=(const zScene&) = delete;

  Korvane* Engine() const { return engine_; }
  zScriptMaster* ScriptMaster() const { return master_; }
  const zString& Name() const { return name_; }
  void SetName(const zString& name) { name_ = name; }
  const zString& SourceFile() const { return source_file_; }
  void SetSourceFile(const zString& file) { source_file_ = file; }

  // --- flags ----------------------------------------------------------------------------
  void RequestEnd() { flags_ |= kSceneEndRequested; }
  bool EndRequested() const { return (flags_ & kSceneEndRequested) != 0; }
  void SetRenderless(bool on) { flags_ = on ? (flags_ | kSceneRenderless) : (flags_ & ~kSceneRenderless); }
  bool IsRenderless() const { return (flags_ & kSceneRenderless) != 0; }

  // --- script ---------------------------------------------------------------------------
  zManagerScriptUnit& Script() { return script_; }
  // SceneSetScript: stores file and class (the instance is created by Setup).
  void SetScript(const zString& uri, const zString& class_name);
  // Creates the instance when needed and caches OnRenderDone / OnRenderUI.
  bool OpenScript();
  // g_scene = this scene (handle), g_clock_fq = 10000 in the root table.
  // The handle carries the scene's life record: once the scene is destroyed
  // g_scene reads as a null scene.
  void SetGlobal();
  zHandleLife* Life() const { return life_; }

  // --- items ------------------------------------------------------------------------------
  zMCamera* AddCamera(const zString& name);
  zMObject* AddObject(const zString& name, zGeometry* geometry);
  zMLight* AddLight(const zString& name, int32_t type, float priority);
  // SceneAddLight: a point light of priority 0.5, set up and reset.
  zMLight* AddLight(const zString& name);
  zMItem* AddTrigger(const zString& name);
  // Adds an item made elsewhere (loading): typed list, UID when it has none,
  // active list (when active) and all items. Takes ownership.
  void AddItem(zMItem* item);
  // SceneDuplicateItem: a copy of the same kind named "_", read from the
  // source's kind tag (script and parameters included, so the copy is
  // active only when the source is), linked to the source's parent, with a
  // fresh UID; null for type 0 or null.
  zMItem* DuplicateItem(zMItem* source);

  // Name lookups skip the items queued for deletion.
  zMItem* Find(const zString& name) const;
  zMItem* Find(const zString& name, const zMItem* parent) const;
  zMItem* FindByUID(int32_t uid) const;
  const std::vector<zMItem*>& Items() const { return items_; }
  const std::vector<zMItem*>& ActiveItems() const { return active_; }
  const std::vector<zMItem*>& Cameras() const { return cameras_; }
  const std::vector<zMItem*>& Lights() const { return lights_; }
  const std::vector<zMItem*>& Objects() const { return objects_; }
  const std::vector<zMItem*>& Triggers() const { return triggers_; }
  const std::vector<zMItem*>& LogicList() const { return logic_; }
  const std::vector<zMItem*>& TriggerTestList() const { return trigger_test_; }
  // Items whose link is the item (SceneGetItemChildrenList), live ones only.
  std::vector<zMItem*> Children(const zMItem* item) const;
  int32_t ItemCount() const;  // live items

  int32_t NextUID() const { return next_uid_; }
  void SetNextUID(int32_t uid) { next_uid_ = uid; }
  int32_t TakeUID() { return next_uid_++; }

  // ItemActivate (item, active, hierarchy): see the activation rules.
  void ActivateItem(zMItem* item, bool active, bool hierarchy);
  const std::vector<zMItem*>& PendingActivation() const { return pending_activation_; }
  const std::vector<zMItem*>& PendingDeactivation() const { return pending_deactivation_; }
  // ItemHierarchySetInvisible: the item and every item whose link chain holds it.
  void SetHierarchyInvisible(zMItem* item, bool invisible);
  // ItemSetPriority: stores and re-sorts the lights.
  void SetItemPriority(zMItem* item, float priority);
  void SortLights();

  // SceneDeleteItem: leaves the active list, joins the deletion queue once.
  // An item of another scene is handed to its own scene (with a warning).
  void DeleteItem(zMItem* item);
  const std::vector<zMItem*>& DeletionQueue() const { return deletion_queue_; }
  void SetDeletionHold(bool hold) { deletion_hold_ = hold; }
  bool DeletionHold() const { return deletion_hold_; }
  // SceneSetItemDeletionDelay: deprecated, only logs.
  void SetItemDeletionDelay(float delay);
  // Destroys the item now (freed after the current walk, if any).
  void DestroyItem(zMItem* item);
  // SceneDeleteLight / SceneDeleteAllLights: destroyed at once.
  bool DeleteLight(const zString& name);
  void DeleteAllLights();
  // SceneDeleteContent.
  void DeleteContent();
  void RecordLocation();  // SceneRecordLocation

  // --- diagnostics (read only) ---------------------------------------------------------------
  // SceneAudit: which objects use each geometry of the engine's current
  // resource set, then a warning for every ordered pair of objects sharing a
  // geometry at the same position and rotation.
  void Audit() const;
  // ScenePrintItemList: the camera, object, light and group lists, then
  // every item with its link, activity and invisibility, as "[|] " lines.
  void PrintItemList() const;
  // SceneDebug: every light, object and camera (but the current one) that is
  // linked to a parent is drawn as a bone from the parent with the
  // renderer's debug lines.
  void DebugDraw();
  // SceneDebugPath: every path of the path world as a polyline through its
  // points, with a short cross at each point, in the renderer's debug lines.
  void DebugDrawPaths();
  // SceneCreateProfiler: the profiler overlay (zsceneprofiler.h), owned by
  // the scene, loads its raster font and empties its histories. False when
  // the font does not load.
  bool CreateProfiler(const zString& description_path, const zString& picture_base_path);
  // SceneUpdateProfiler: draws the overlay (nothing before CreateProfiler).
  void UpdateProfiler();
  zSceneProfiler* Profiler() const { return profiler_.get(); }

  // ItemSetupScript: opens the item's script (not for proxies), calls its
  // OnSetup, and enters it in the logic / trigger-test lists when its script
  // defines OnLogicUpdate / OnTrigger.
  void SetupItemScript(zMItem* item);
  // ItemSetScript: stores file and class, runs the kind's set-up and the
  // item reset (collision and dynamics re-synchronisation once they exist).
  void SetItemScript(zMItem* item, const zString& uri, const zString& class_name);

  // --- recording ---------------------------------------------------------------------------
  // The record this scene is replaying (SceneRecordStartReplay), or null.
  // The record clears it when it ends the replay or is freed.
  zSceneRecord* replay_record = nullptr;
  // --- collision ---------------------------------------------------------------------------
  GCollide& Collision() { return collide_; }
  const GCollide& Collision() const { return collide_; }
  // ItemCollisionActivate: enables or disables the item's part and registers
  // or unregisters it at once (registered only while the item is active).
  void SetItemCollision(zMItem* item, bool enabled);
  // ItemPhysicSynchronizeCollision / ItemReset: the part takes the item's
  // current world transform as both its previous and current transform.
  void SyncItemCollision(zMItem* item);
  // SceneCollisionRaytrace: nearest hit among registered parts; the hit's
  // item is the scene item owning the part.
  bool CollisionRaytrace(const zVector& from, const zVector& to, int32_t mask, int32_t kinds, GColTraceHit& hit,
                         zMItem** item) const;
  // SceneDebugCollisionSystem: every registered part's shapes and swept box
  // as debug lines (shapes of parts that collided in red).
  void DebugDrawCollision();
  // Turns geometry URIs of collision shapes into mesh trees (the scene's
  // reader hands it to GColItem::FromMetaTag).
  static std::shared_ptr<GColMeshTree> LoadCollisionMesh(void* scene, const zString& uri);
  // ShapeSetMesh: the mesh tree of a geometry (null when the geometry holds
  // no triangles).
  static std::shared_ptr<GColMeshTree> CollisionMeshFromGeometry(zGeometry* geometry);

  // --- dynamics ----------------------------------------------------------------------------
  // The scene's dynamics world (gravity, frequency, iteration counts, sleep
  // settings and constraints live there).
  Tau& Dynamics() { return dynamics_; }
  const Tau& Dynamics() const { return dynamics_; }
  // Physics setup of an item (scene Setup and Reset, ItemSetup, ItemReset,
  // ItemSetScript): a non-zero mode resets the body to the item's world
  // transform and puts it in the world (disabled while the item is
  // inactive); mode 0 takes it out.
  void SetupItemPhysics(zMItem* item);
  // ItemPhysicResetTransformation: the body (and the item) jump to position
  // and Euler rotation (order 4).
  void ResetItemPhysics(zMItem* item, const zVector& position, const zVector& rotation);
  // SceneDebugPhysicSystem: bodies, contacts and constraints as debug lines.
  void DebugDrawPhysics();
  // The step clock of the world (tests step exactly; null: every owed step runs).
  void SetPhysicClock(TauClock clock, void* context) { dynamics_.SetClock(clock, context); }

  // --- groups ------------------------------------------------------------------------------
  zGroup* AddGroup(const zString& name);
  zGroup* FindGroup(const zString& name) const;
  const std::vector<zGroup*>& Groups() const { return groups_; }
  // SceneDeleteGroup: queues every member and destroys the group.
  void DeleteGroup(zGroup* group);
  void GroupActivate(zGroup* group, bool active);
  void GroupSetup(zGroup* group);
  void GroupSetupScript(zGroup* group);
  // GroupReset: the item reset of every member.
  void GroupReset(zGroup* group);

  // --- AI paths ------------------------------------------------------------------------------
  zAIWorld& AIWorld() { return ai_world_; }
  const zAIWorld& AIWorld() const { return ai_world_; }
  // Empties the path world (scene loading, DeleteContent, destruction); the
  // script handles of its paths and of their motions read as null afterwards.
  void ResetAIWorld();
  // The life record the handles of a path of this scene's world carry
  // (made on first use; null when out of memory).
  zHandleLife* PathLife(const zAIPath* path);

  // --- camera -------------------------------------------------------------------------------
  zMCamera* CurrentCamera() const { return current_camera_; }
  // Null selects the first camera of the camera list (no change when none).
  void SetCurrentCamera(zMCamera* camera);

  // --- settings -------------------------------------------------------------------------------
  zRenderColor background_color{0, 0, 0, 1};
  zRenderColor ambient_color{0, 0, 0, 1};
  float ambient_intensity = 1.0f;
  float target_exposure = 0.25f;
  float visualisation_scale = 1.0f;
  float fog_near = 0.0f;
  float fog_far = 0.0f;  // 0: fog off
  zRenderColor fog_color{0, 0, 0, 1};
  // Shader libraries the scene's files named ("Shader" -> "Include"), in order.
  std::vector<zString> shader_libraries;

  const zACECommandSet& CommandSet() const { return command_set_; }

  // --- frame ------------------------------------------------------------------------------------
  // Setup, Reset and Update called from one of their own callbacks (a
  // script calling SceneUpdate from OnUpdate) log a warning and do nothing,
  // instead of recursing without end.
  void Setup(bool optimise = true, int32_t octree_parameter = 1);
  // TestOptimizeGeometry: every large static mesh (see
  // zGeometry::IsSubdivisionCandidate) used by exactly one object gets its
  // box tree with the parameter; one shared by several is logged and left.
  void TestOptimizeGeometry(int32_t octree_parameter);
  void Reset();
  void Update(uint32_t flags = kSceneUpdateAll);
  void RenderSetup(uint32_t flags);
  void RenderToQueue(uint32_t flags);
  // The scene's interface frame (its 2D scene), then OnRenderUI.
  void RenderUI(uint32_t flags);
  // The scene's own user interface (SceneGetUI); never null after construction
  // unless memory ran out.
  zScene2D* UI() const { return ui_; }
  // SceneRender: attach, set up, queue, draw the queue, interface. A call
  // made while one is under way (from OnRenderDone or OnRenderUI) does nothing.
  void Render(uint32_t flags);
  void AttachToRenderer(zRenderer* renderer);
  zRenderer* AttachedRenderer() const { return renderer_; }

  // Frame time given to the items: the engine clock's frame delta in
  // seconds, clamped to [0, 0.2]. SetFrameTimeOverride (seconds, < 0: off)
  // replaces the clock (tools and tests).
  float FrameTime() const;
  void SetFrameTimeOverride(float seconds) { frame_time_override_ = seconds; }

  // Profiler.
  int64_t TimerMicroseconds(int32_t timer) const;
  uint32_t ScriptCallCount() const;

  // Renderer property source (installed by AttachToRenderer).
  static bool PropertyCallback(int32_t request, void* record);

  // Property answers (the request records come with the render queue).
  // Kind 1: up to capacity lights for a point. With more lights than the
  // capacity, active lights are ranked by squared distance x (1 - priority)
  // (at most kMaxRankedLights of them; reaching the limit logs once per
  // query); otherwise every active light in list order. Answers the count.
  static constexpr int32_t kMaxRankedLights = 256;
  int32_t LightsForPoint(const zVector& point, int32_t capacity, zMLight** out);
  // Kind 2: at most kLightsPerPage lights in range of the point, walking the
  // light list from cursor (an index, 0 at the start). Afterwards cursor is
  // the index to continue from, or -1 when the list is done.
  static constexpr int32_t kLightsPerPage = 8;
  int32_t LightsInRange(const zVector& point, const zFrustum* frustum, int32_t& cursor, zMLight** out);
  // Kind 3 (and kinds 1): ambient colour x ambient intensity, four components.
  zRenderColor AmbientLight() const;

 private:
  friend class zSceneWalk;
  void InsertTyped(zMItem* item);
  void ApplyPendingLists();
  void FlushDeletionQueue();
  void RegisterItemScript(zMItem* item);
  // The phases of Update, in the order it runs them:
  //   ApplyPendingLists, FlushDeletionQueue (unless held), script call count
  //   reset, Evaluate timer (the update stops here without a current camera),
  //   StorePreviousWorldMatrices, RunSceneUpdateScript (scripts flag),
  //   StepPhysics (physics flag), RunCollisionCallbacks (collision flag, pairs
  //   of the previous update), TestTriggers (triggers flag),
  //   AdvanceCommandLists, RunItemUpdateScripts and UpdateLogic (scripts
  //   flag), StepItemKinds, UpdateItems (motions, billboards, kind updates,
  //   collision sync), DetectCollisionsAndSolveOverlaps (collision flag),
  //   ComputeItemSpeeds.
  void StorePreviousWorldMatrices();
  void RunSceneUpdateScript();
  void StepPhysics(uint32_t flags, float dt);
  void RunCollisionCallbacks();
  void TestTriggers();
  void AdvanceCommandLists(float dt);
  void RunItemUpdateScripts();
  void UpdateLogic(float dt);
  void StepItemKinds(float dt);
  void UpdateItems(uint32_t flags, float dt);
  void FaceCamera(zMItem* item);
  void DetectCollisionsAndSolveOverlaps();
  void SolveOverlaps();
  void SyncCollisionTransform(zMItem* item);
  // Registration follows activity: joining or leaving the active list.
  void JoinCollision(zMItem* item);
  void LeaveCollision(zMItem* item);
  void ComputeItemSpeeds(float dt);
  void Unlist(zMItem* item);
  void BeginWalk() { ++walk_depth_; }
  void EndWalk();
  void CompactLists();
  void RemoveFrom(std::vector<zMItem*>& list, zMItem* item);
  void StartTimer(int32_t timer);
  void StopTimer(int32_t timer);
  void ReleaseHeld();
  // A destroyed camera must not stay the renderer's view camera.
  void ForgetRenderCamera(zMItem* item);
  // A destroyed object leaves the renderers' item stacks (a script may
  // queue the scene, delete its content and draw the queue afterwards).
  void ForgetRenderObject(zMItem* item);

  Korvane* engine_ = nullptr;
  zScriptMaster* master_ = nullptr;
  zString name_;
  zString source_file_;
  uint32_t flags_ = 0;
  zManagerScriptUnit script_;
  zHandleLife* life_ = nullptr;  // shared with the handles SetGlobal makes
  zScriptObject on_render_done_;
  zScriptObject on_render_ui_;
  zScene2D* ui_ = nullptr;

  std::vector<zMItem*> items_;
  std::vector<zMItem*> active_;
  std::vector<zMItem*> pending_activation_;
  std::vector<zMItem*> pending_deactivation_;
  std::vector<zMItem*> deletion_queue_;
  bool deletion_hold_ = false;
  std::vector<zMItem*> cameras_;
  std::vector<zMItem*> objects_;
  std::vector<zMItem*> lights_;
  std::vector<zMItem*> triggers_;
  std::vector<zMItem*> logic_;
  std::vector<zMItem*> trigger_test_;
  std::vector<zGroup*> groups_;
  zMCamera* current_camera_ = nullptr;
  int32_t next_uid_ = 0;
  zACECommandSet command_set_;

  // Walk bookkeeping: lists hold null holes while walking.
  int32_t walk_depth_ = 0;
  bool lists_dirty_ = false;
  std::vector<zMItem*> dead_items_;
  std::vector<zGroup*> dead_groups_;

  enum : uint32_t { kBusySetup = 1, kBusyReset = 2, kBusyUpdate = 4 };
  bool Enter(uint32_t phase, const char* function);
  uint32_t busy_ = 0;
  bool rendering_ = false;
  bool in_render_done_ = false;   // OnRenderDone under way
  bool in_render_ui_ = false;     // OnRenderUI under way
  bool deleting_content_ = false;  // DeleteContent under way (OnDelete)
  zRenderer* renderer_ = nullptr;
  float frame_time_override_ = -1.0f;
  zAIWorld ai_world_;
  std::vector<std::pair<const zAIPath*, zHandleLife*>> path_lives_;
  zSceneTimer_ timers_[kSceneTimerCount];
  GCollide collide_;
  std::unique_ptr<zSceneProfiler> profiler_;
  // The world's view of the scene: places items before steps, tells their
  // scripts after them.
  class DynamicsHost : public TauHost {
   public:
    explicit DynamicsHost(zScene* scene) : scene_(scene) {}
    void TauPlaceItem(TauItem& body) override;
    void TauStepped(bool simulated) override;

   private:
    zScene* scene_;
  };
  void PlaceInterpolated(float t);
  DynamicsHost dynamics_host_{this};
  Tau dynamics_;
};
