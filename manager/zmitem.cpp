/*
 * Implements the scene item. Construction ties the core transform, script unit, command list,
 * collision part and body back to the item, and destruction takes them down in a fixed order.
 * Named callbacks go through the script unit's PrepareCallback. The per-frame callbacks instead
 * reuse a held function, instance and item handle. Handles given to scripts share one life record,
 * which the destructor marks dead.
 */
#include "manager/zmitem.h"

#include "manager/zscene.h"
#include "script/zscripthandle.h"
#include "script/zscriptmaster.h"

// With a null scene the core gets no engine, the script unit no master and the body no dynamics
// world. A null core is replaced by a plain zItem, and either way the item deletes it.
zMItem::zMItem(zScene* scene, int32_t type, zItem* core)
    : scene_(scene), core_(core ? core : new zItem(scene ? scene->Engine() : nullptr)), type_(type) {
  core_->SetOwnerItem(this);
  script_.SetMaster(scene ? scene->ScriptMaster() : nullptr);
  script_.SetOwner(this, kScriptTypeItem, [](HSQUIRRELVM vm, void* owner, int32_t type) {
    static_cast<zMItem*>(owner)->PushHandle(vm, type);
  });
  command_list_.SetOwner(this);
  collision_.SetOwner(this);
  // The body member was built pointing at collision_, so the body and the collision part refer to
  // each other.
  collision_.body = &body_;
  if (scene) body_.world = &scene->Dynamics();
}

// The held handle is released first, while the script master can still be asked for its machine.
// The script is then closed before the core is deleted. Finally the life record is marked dead
// before it is released, so handles scripts still keep read as null.
zMItem::~zMItem() {
  ReleaseHandle();
  script_.Close();
  delete core_;
  if (life_) {
    life_->alive = false;
    zHandleLifeRelease(life_);
  }
}

// The life record is created on the first push and shared by every later handle. If it cannot be
// created, a plain handle without the life guard is pushed.
void zMItem::PushHandle(HSQUIRRELVM vm, int32_t type) {
  if (!life_) life_ = zHandleLifeNew();
  if (life_)
    zPushScriptHandleWithLife(vm, type, this, life_);
  else
    zPushScriptHandle(vm, type, this);
}

void zMItem::PushOwnedHandle(HSQUIRRELVM vm, int32_t type, void* pointer) {
  if (!pointer) {
    zPushScriptHandle(vm, type, nullptr);
    return;
  }
  if (!life_) life_ = zHandleLifeNew();
  if (life_)
    zPushScriptHandleWithLife(vm, type, pointer, life_);
  else
    zPushScriptHandle(vm, type, pointer);
}

void zMItem::PushPartHandle(HSQUIRRELVM vm, int32_t type, void* part) { PushOwnedHandle(vm, type, part); }

void zMItem::RecordLocation() {
  // The local matrix already carries the offset matrix.
  SetInitialMatrix(core_->LocalMatrix());
}

// The held handle and the open instance are dropped first, so the next OpenScript builds an
// instance of the new class.
void zMItem::SetScript(const zString& uri, const zString& class_name) {
  ReleaseHandle();
  script_.Close();
  script_.SetScriptFile(uri);
  script_.SetClass(class_name);
}

bool zMItem::OpenScript() {
  if (HasScriptInstance()) return true;
  if (script_.ScriptFile().IsEmpty() || script_.ClassName().IsEmpty()) return false;
  // Opening the unit can succeed yet leave no instance, so the instance is checked again.
  return script_.OpenScriptUnit() && HasScriptInstance();
}

bool zMItem::ScriptHasTrigger() const { return !script_.HoldMember("OnTrigger").IsNull(); }

namespace {
HSQUIRRELVM VMOf(zManagerScriptUnit& unit) { return unit.Master() ? unit.Master()->VM() : nullptr; }
}  // namespace

void zMItem::OnSetup() {
  if (script_.PrepareCallback("OnSetup")) script_.ExecuteCallback(0);
}
void zMItem::OnReset() {
  if (script_.PrepareCallback("OnReset")) script_.ExecuteCallback(0);
}
void zMItem::OnActivate(bool active) {
  if (script_.PrepareCallback("OnActivate")) {
    sq_pushbool(VMOf(script_), active ? SQTrue : SQFalse);
    script_.ExecuteCallback(1);
  }
}
void zMItem::OnPhysicStep(bool sleeping) {
  if (script_.PrepareCallback(script_.on_physic_step, "OnPhysicStep")) {
    sq_pushbool(VMOf(script_), sleeping ? SQTrue : SQFalse);
    script_.ExecuteCallback(1);
  }
}
void zMItem::OnPhysicSleepStep() {
  if (script_.PrepareCallback("OnPhysicSleepStep")) script_.ExecuteCallback(0);
}
void zMItem::CallWithItem(const char* name, zMItem* other) {
  if (script_.PrepareCallback(name)) {
    zPushItemHandle(VMOf(script_), kScriptTypeItem, other);
    script_.ExecuteCallback(1);
  }
}
// OnCollisionEx takes precedence when the script defines it, and gets other, contacts and
// is_first. Otherwise OnCollision gets only other. The result is whatever ExecuteCallback returns.
bool zMItem::OnCollision(zMItem* other, const zScriptObject& contacts, bool is_first) {
  HSQUIRRELVM vm = VMOf(script_);
  if (!script_.on_collision_ex.IsNull()) {
    if (!script_.PrepareCallback(script_.on_collision_ex, "OnCollisionEx")) return false;
    zPushItemHandle(vm, kScriptTypeItem, other);
    contacts.Push();
    sq_pushbool(vm, is_first ? SQTrue : SQFalse);
    return script_.ExecuteCallback(3);
  }
  if (!script_.PrepareCallback(script_.on_collision, "OnCollision")) return false;
  zPushItemHandle(vm, kScriptTypeItem, other);
  return script_.ExecuteCallback(1);
}
void zMItem::OnItemEnter(zMItem* item) { CallWithItem("OnItemEnter", item); }
void zMItem::OnItemExit(zMItem* item) { CallWithItem("OnItemExit", item); }
void zMItem::OnEnterTrigger(zMItem* trigger) { CallWithItem("OnEnterTrigger", trigger); }
void zMItem::OnTrigger(zMItem* trigger) { CallWithItem("OnTrigger", trigger); }
void zMItem::OnExitTrigger(zMItem* trigger) { CallWithItem("OnExitTrigger", trigger); }
void zMItem::ReleaseHandle() {
  // Once the machine is closed its objects are gone: forget, never release.
  zScriptMaster* master = script_.Master();
  // A handle made in a machine other than the master's current one is only dropped, like one whose
  // machine is closed.
  if (master && master->VM() && handle_.VM() == master->VM())
    handle_.Reset();
  else
    handle_.Forget();
}

bool zMItem::PrepareFrameCallback(const zScriptObject& held) {
  zScriptMaster* master = script_.Master();
  if (!master || !master->IsRunning() || master->IsSuspended() || script_.IsClosed() || held.IsNull() ||
      script_.Instance().IsNull())
    return false;
  HSQUIRRELVM vm = master->VM();
  if (held.VM() != vm) return false;
  // The held handle is rebuilt when the machine changed. The new handle is pushed, captured from
  // the stack top and popped, which leaves the stack as it was.
  if (handle_.VM() != vm) {
    handle_.Forget();  // a handle of a machine that is gone
    PushHandle(vm);
    handle_ = zScriptObject::FromStack(vm, -1);
    sq_pop(vm, 1);
    if (handle_.IsNull()) return false;
  }
  // The function goes first, then the instance, then the item's handle as first argument. Callers
  // push further arguments and pass only their count.
  held.Push();
  script_.Instance().Push();
  handle_.Push();
  return true;
}

void zMItem::OnUpdate() {
  if (PrepareFrameCallback(script_.on_update)) script_.ExecuteCallback(0);
}
void zMItem::OnLogicUpdate(float dt) {
  if (PrepareFrameCallback(script_.on_logic_update)) {
    sq_pushfloat(VMOf(script_), dt);
    script_.ExecuteCallback(1);
  }
}
void zMItem::OnDelete() {
  if (script_.PrepareCallback("OnDelete")) script_.ExecuteCallback(0);
}

namespace {
// x, y and z moved towards the command's three targets by this step's share.
zVector MoveTowards(zVector v, const zACENode& node, float step) {
  v.x = zACEMoveTo(v.x, node.args[0], node, step);
  v.y = zACEMoveTo(v.y, node.args[1], node, step);
  v.z = zACEMoveTo(v.z, node.args[2], node, step);
  return v;
}
}  // namespace

// Each case moves the core towards the command's arguments by this step's share. Offset position
// instead adds shares to the current position, so it is relative to where the item is now. Unknown
// command ids are ignored.
void zMItem::ExecACECommand(const zACENode& node, float step) {
  zVector v;
  switch (node.id) {
    case kACEItemToPosition:
      core_->SetPosition(MoveTowards(core_->Position(), node, step));
      break;
    case kACEItemOffsetPosition:
      v = core_->Position();
      v.x += zACEShare(node.args[0], node, step);
      v.y += zACEShare(node.args[1], node, step);
      v.z += zACEShare(node.args[2], node, step);
      core_->SetPosition(v);
      break;
    case kACEItemToOffset:
      core_->SetPivot(MoveTowards(core_->Pivot(), node, step));
      break;
    case kACEItemToScale:
      core_->SetScale(MoveTowards(core_->Scale(), node, step));
      break;
    case kACEItemToRotation:
      core_->SetRotation(MoveTowards(core_->Rotation(), node, step));
      break;
    case kACEItemToAlpha:
      core_->SetAlpha(zACEMoveTo(core_->Alpha(), node.args[0], node, step));
      break;
    default:
      break;
  }
}
