#pragma once
// zMItem: one item of a scene (camera, object, light or trigger). It owns
// the core transform (`zItem`, or the kind's derived core), its script unit,
// its command list and the per-item state the scene update needs (activity,
// logic ticks, speed, initial matrix).
//
// Script callbacks are called on the item's script instance with the item's
// handle (type code kScriptTypeItem) as first argument; each does nothing
// when the script does not define it.

#include <cstdint>

#include "framework/data_structure/zstring.h"
#include "framework/metafile/zmetavalues.h"
#include "manager/zcommandlist.h"
#include "manager/zitem.h"
#include "manager/zmotionplayer.h"
#include "physic/gcolitem.h"
#include "physic/tauitem.h"
#include "script/zscripthandle.h"
#include "script/zscriptunit.h"

class zScene;
class zScriptMaster;

// Item kinds (script ItemTypeNone ... ItemTypeTrigger).
enum zItemType : int32_t {
  kItemTypeNone = 0,
  kItemTypeCamera = 1,
  kItemTypeObject = 2,
  kItemTypeLight = 3,
  kItemTypeTrigger = 4,
};

// Item flags (script ItemFlagBillboard, ItemFlagSolveOverlap; ZML "Ghost").
enum : uint32_t {
  kItemFlagBillboard = 1,
  kItemFlagSolveOverlap = 2,
  kItemFlagGhost = 4,
};

// Physic modes of the dynamics part (the same values as the TauItem modes).
enum : int32_t { kPhysicModeNone = kTauModeNone, kPhysicModeRigidBody = kTauModeRigid, kPhysicModeSoftBody = kTauModeSoft };

// Handle type codes of the owners passed to scene and item callbacks (the
// binding layer's table holds the same values).
inline constexpr int32_t kScriptTypeScene = 8;
inline constexpr int32_t kScriptTypeItem = 23;

class zMItem : public zACEOwner {
 public:
  // Takes ownership of core (a plain zItem when null).
  zMItem(zScene* scene, int32_t type, zItem* core = nullptr);
  ~zMItem() override;
  zMItem(const zMItem&) = delete;
  zMItem& operator=(const zMItem&) = delete;

  const zString& Name() const { return name_; }
  void SetName(const zString& name) { name_ = name; }
  int32_t UID() const { return uid_; }
  void SetUID(int32_t uid) { uid_ = uid; }
  int32_t Type() const { return type_; }
  zScene* Scene() const { return scene_; }

  // Pushes a handle of the given type code (the item's, or its kind's) that
  // reads as null once the item is destroyed: a script that kept it cannot
  // reach a freed item.
  void PushHandle(HSQUIRRELVM vm, int32_t type = kScriptTypeItem);
  // A handle to something the item owns (a collision shape) that reads as
  // null once the item is destroyed.
  void PushPartHandle(HSQUIRRELVM vm, int32_t type, void* part);
  zItem* Core() const { return core_; }

  bool IsActive() const { return active_ != 0; }
  void SetActiveByte(bool active) { active_ = active ? 1 : 0; }
  uint32_t ItemFlags() const { return item_flags_; }
  void SetItemFlags(uint32_t mask, bool set) { item_flags_ = set ? (item_flags_ | mask) : (item_flags_ & ~mask); }
  float Priority() const { return priority_; }
  // Only stores; the scene re-sorts its lights (zScene::SetItemPriority).
  void SetPriorityValue(float priority) { priority_ = priority; }

  float LogicFrequency() const { return logic_frequency_; }
  void SetLogicFrequency(float hz) { logic_frequency_ = hz; }
  float LogicAccumulator() const { return logic_accumulator_; }
  void SetLogicAccumulator(float seconds) { logic_accumulator_ = seconds; }
  const zMatrix4& LogicMatrix() const { return logic_matrix_; }
  const zMatrix4& PreviousLogicMatrix() const { return previous_logic_matrix_; }
  void SetLogicMatrices(const zMatrix4& previous, const zMatrix4& current) {
    previous_logic_matrix_ = previous;
    logic_matrix_ = current;
  }
  // Both logic matrices (a jump without interpolation).
  void SetLogicTransformation(const zMatrix4& m) { previous_logic_matrix_ = logic_matrix_ = m; }

  const zVector& Speed() const { return speed_; }
  void SetSpeed(const zVector& v) { speed_ = v; }

  bool HasInitialMatrix() const { return has_initial_matrix_ != 0; }
  const zMatrix4& InitialMatrix() const { return initial_matrix_; }
  void SetInitialMatrix(const zMatrix4& m) {
    initial_matrix_ = m;
    has_initial_matrix_ = 1;
  }
  void ClearInitialMatrix() { has_initial_matrix_ = 0; }
  // ItemRecordLocation: the up-to-date local matrix becomes the initial matrix.
  void RecordLocation();

  // The dynamics part's mode; the scene's world lists follow at the item's
  // next physics setup (zScene::SetupItemPhysics).
  int32_t PhysicMode() const { return body_.mode; }
  void SetPhysicMode(int32_t mode) { body_.mode = mode; }

  // Proxy fields (resolved by scene set-up through DoProxy).
  bool is_proxy = false;
  zString proxy_uri;
  zString proxy_group;
  int32_t proxy_load_flags = 4;
  zString proxy_parameter_item;
  bool proxy_resolved = false;
  // How many proxy loads deep the item was created (0: the scene's own file).
  int32_t proxy_depth = 0;
  // Instantiates the proxy scene into this item's scene: the created items
  // form a group (named proxy_group, or the item's name), moved by this
  // item's world matrix, set up and reset; the named receiving item takes
  // this item's script parameters; every group holding this item takes the
  // new members. A proxy created kSceneMaxProxyDepth loads deep is not
  // instantiated (files that include each other). Marks the proxy resolved;
  // false when nothing was instantiated.
  bool DoProxy();
  bool tool_specific = false;
  bool exclude_from_record = false;

  // --- script ---------------------------------------------------------------------------
  zManagerScriptUnit& Script() { return script_; }
  const zManagerScriptUnit& Script() const { return script_; }
  // Stores the script file and class (ItemSetScript, without the set-up).
  void SetScript(const zString& uri, const zString& class_name);
  // Creates the instance when needed. True when an instance exists.
  bool OpenScript();
  bool HasScriptInstance() const { return !script_.Instance().IsNull(); }
  // Members the scene's lists depend on (valid once the script is open).
  bool ScriptHasLogicUpdate() const { return !script_.on_logic_update.IsNull(); }
  bool ScriptHasTrigger() const;

  // Callbacks in table order (the trigger and physics ones are called by
  // their systems).
  void OnSetup();
  void OnReset();
  void OnActivate(bool active);
  void OnPhysicStep(bool sleeping);
  void OnPhysicSleepStep();
  void OnItemEnter(zMItem* item);
  void OnItemExit(zMItem* item);
  void OnEnterTrigger(zMItem* trigger);
  void OnTrigger(zMItem* trigger);
  void OnExitTrigger(zMItem* trigger);
  void OnUpdate();
  void OnLogicUpdate(float dt);
  void OnDelete();

  // --- collision ----------------------------------------------------------------------
  // The item's collision part (its owner pointer is this item).
  GColItem& Collision() { return collision_; }
  const GColItem& Collision() const { return collision_; }
  // ItemCollisionActivate: whether the part takes part while the item is
  // active (default on). The scene registers and unregisters it.
  bool CollisionEnabled() const { return collision_enabled_; }
  void SetCollisionEnabled(bool on) { collision_enabled_ = on; }
  // OnCollisionEx (other, contacts, is-first) when the script defines it,
  // else OnCollision (other). contacts is the pair's table, held by the
  // caller; false when neither callback exists.
  bool OnCollision(zMItem* other, const zScriptObject& contacts, bool is_first);

  // --- dynamics ---------------------------------------------------------------------------
  // The item's rigid body (owner: this item; collision part: Collision()).
  TauItem& Body() { return body_; }
  const TauItem& Body() const { return body_; }

  // --- command list ---------------------------------------------------------------------
  zACEUnit& CommandList() { return command_list_; }
  void ExecACECommand(const zACENode& node, float step) override;

  // --- motions ---------------------------------------------------------------------------
  zMotionPlayer& MotionPlayer() { return motion_player_; }
  const zMotionPlayer& MotionPlayer() const { return motion_player_; }
  // Pushes a handle {type, pointer} to something the item owns (one of its
  // motions) that reads as null once the item is destroyed.
  void PushOwnedHandle(HSQUIRRELVM vm, int32_t type, void* pointer);

  // --- kind operations --------------------------------------------------------------------
  // Kind set-up (ItemSetup); the base does nothing.
  virtual void Setup() {}
  // Per-frame step of the kind (update phase 13) and update of the kind
  // after motions and billboards (phase 14).
  virtual void KindStep(float dt) {}
  virtual void KindUpdate(float dt) {}

  // Scene bookkeeping.
  bool queued_for_deletion = false;

 private:
  void CallWithItem(const char* name, zMItem* other);
  // Per-frame callbacks (OnUpdate, OnLogicUpdate): function, instance and
  // the item's handle, made once and held, are pushed; nothing is allocated
  // per call. false when the call cannot be made (as PrepareCallback).
  bool PrepareFrameCallback(const zScriptObject& held);
  void ReleaseHandle();

  zScene* scene_ = nullptr;
  zItem* core_ = nullptr;
  zString name_;
  int32_t uid_ = -1;
  int32_t type_ = kItemTypeNone;
  uint8_t active_ = 1;
  uint8_t has_initial_matrix_ = 0;
  uint32_t item_flags_ = 0;
  float priority_ = 0.5f;
  float logic_frequency_ = 15.0f;
  float logic_accumulator_ = 0.0f;
  zMatrix4 logic_matrix_;
  zMatrix4 previous_logic_matrix_;
  zVector speed_;
  zMatrix4 initial_matrix_;
  zManagerScriptUnit script_;
  zHandleLife* life_ = nullptr;  // shared with the handles pushed by PushHandle
  zScriptObject handle_;          // the item's own handle, held for the per-frame callbacks
  zACEUnit command_list_;
  zMotionPlayer motion_player_;
  GColItem collision_;
  bool collision_enabled_ = true;
  TauItem body_{this, &collision_};
};

// Pushes the handle of item (null: a null handle of that type).
inline void zPushItemHandle(HSQUIRRELVM vm, int32_t type, zMItem* item) {
  if (item)
    item->PushHandle(vm, type);
  else
    zPushScriptHandle(vm, type, nullptr);
}
