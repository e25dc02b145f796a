#include "manager/zscene.h"

#include <algorithm>
#include <cmath>

#include "core/korvane.h"
#include "framework/data_structure/zlog.h"
#include "framework/system/ztime.h"
#include "manager/zcamera.h"
#include "manager/zgroup.h"
#include "manager/zitemmath.h"
#include "manager/zlight.h"
#include "manager/zobject.h"
#include "script/zscripthandle.h"
#include "script/zscriptmaster.h"

const char* const kSceneTimerNames[kSceneTimerCount] = {
    "Evaluate", "Physic", "Send to render", "User interface", "Script", "Logic callback", "Collision callback"};

namespace {

// A tick is due once the accumulator is below zero by more than float
// rounding (0.2f is slightly above 0.2: three 1/15 s ticks must not become four).
constexpr float kLogicSlack = 1e-6f;

bool Contains(const std::vector<zMItem*>& list, const zMItem* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

void EraseOne(std::vector<zMItem*>& list, zMItem* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

}  // namespace

// Scoped walk: items destroyed inside it are freed when the outermost ends.
class zSceneWalk {
 public:
  explicit zSceneWalk(zScene* scene) : scene_(scene) { scene_->BeginWalk(); }
  ~zSceneWalk() { scene_->EndWalk(); }

 private:
  zScene* scene_;
};

zScene::zScene(Korvane* engine, zScriptMaster* master) : engine_(engine), master_(master), script_(master) {
  script_.SetOwner(this, kScriptTypeScene);
  zACEAddItemCommands(command_set_);
}

zScene::~zScene() {
  ReleaseHeld();
  script_.Close();
  if (renderer_ && renderer_->PropertyContext() == this) renderer_->SetPropertySource(nullptr, nullptr);
  walk_depth_ = 0;
  for (zGroup* g : groups_) delete g;
  groups_.clear();
  // Children first is not needed: a destroyed core unlinks its children.
  std::vector<zMItem*> items;
  items.swap(items_);
  for (zMItem* item : items)
    if (item) {
      ForgetRenderCamera(item);
      delete item;
    }
  for (zMItem* item : dead_items_) delete item;
  for (zGroup* g : dead_groups_) delete g;
}

// --- walks and lists -----------------------------------------------------------------------

void zScene::RemoveFrom(std::vector<zMItem*>& list, zMItem* item) {
  if (walk_depth_ > 0) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) {
      *it = nullptr;
      lists_dirty_ = true;
    }
  } else {
    EraseOne(list, item);
  }
}

void zScene::CompactLists() {
  std::vector<zMItem*>* lists[] = {&items_,   &active_,  &pending_activation_, &pending_deactivation_,
                                   &deletion_queue_, &cameras_, &objects_, &lights_, &triggers_, &logic_,
                                   &trigger_test_};
  for (auto* list : lists) list->erase(std::remove(list->begin(), list->end(), nullptr), list->end());
  groups_.erase(std::remove(groups_.begin(), groups_.end(), nullptr), groups_.end());
  lists_dirty_ = false;
}

void zScene::EndWalk() {
  if (--walk_depth_ > 0) return;
  walk_depth_ = 0;
  if (lists_dirty_) CompactLists();
  // Freeing may run no script: OnDelete was called at destruction time.
  std::vector<zMItem*> items;
  items.swap(dead_items_);
  for (zMItem* item : items) delete item;
  for (zGroup* g : dead_groups_) delete g;
  dead_groups_.clear();
}

void zScene::InsertTyped(zMItem* item) {
  switch (item->Type()) {
    case kItemTypeCamera: cameras_.push_back(item); break;
    case kItemTypeObject: objects_.push_back(item); break;
    case kItemTypeLight:
      lights_.push_back(item);
      SortLights();
      break;
    case kItemTypeTrigger: triggers_.push_back(item); break;
    default: break;
  }
}

void zScene::SortLights() {
  if (walk_depth_ > 0) {
    // Holes stay where they are; only live entries move.
    std::vector<zMItem*> live;
    for (zMItem* l : lights_)
      if (l) live.push_back(l);
    std::stable_sort(live.begin(), live.end(), [](zMItem* a, zMItem* b) { return a->Priority() > b->Priority(); });
    size_t k = 0;
    for (zMItem*& l : lights_)
      if (l) l = live[k++];
    return;
  }
  std::stable_sort(lights_.begin(), lights_.end(),
                   [](zMItem* a, zMItem* b) { return a->Priority() > b->Priority(); });
}

void zScene::SetItemPriority(zMItem* item, float priority) {
  if (!item) return;
  item->SetPriorityValue(priority);
  if (item->Type() == kItemTypeLight) SortLights();
}

void zScene::ForgetRenderCamera(zMItem* item) {
  if (item->Type() != kItemTypeCamera) return;
  zRenderCamera* camera = static_cast<zMCamera*>(item)->Camera();
  zRenderer* renderers[] = {renderer_, engine_ ? engine_->Renderer() : nullptr};
  for (zRenderer* r : renderers)
    if (r && r->ViewCamera() == camera) r->SetViewCamera(nullptr);
}

// --- items ----------------------------------------------------------------------------------

void zScene::AddItem(zMItem* item) {
  if (!item) return;
  InsertTyped(item);
  if (item->UID() < 0) item->SetUID(TakeUID());
  if (item->IsActive()) active_.push_back(item);
  items_.push_back(item);
  const zMatrix4& local = item->Core()->LocalMatrix();
  item->SetLogicMatrices(local, local);
  if (item->Type() == kItemTypeCamera && !current_camera_) current_camera_ = static_cast<zMCamera*>(item);
}

zMCamera* zScene::AddCamera(const zString& name) {
  auto* camera = new zMCamera(this);
  camera->SetName(name);
  AddItem(camera);
  camera->Setup();
  return camera;
}

zMObject* zScene::AddObject(const zString& name, zGeometry* geometry) {
  auto* object = new zMObject(this, geometry);
  object->SetName(name);
  AddItem(object);
  object->Setup();
  return object;
}

zMLight* zScene::AddLight(const zString& name, int32_t type, float priority) {
  auto* light = new zMLight(this, type);
  light->SetName(name);
  light->SetPriorityValue(priority);
  AddItem(light);
  return light;
}

zMLight* zScene::AddLight(const zString& name) {
  zMLight* light = AddLight(name, kLightPoint, 0.5f);
  // Set-up, then the item reset (collision and dynamics re-synchronisation
  // once those systems exist); a new light has no script to call.
  light->Setup();
  return light;
}

zMItem* zScene::AddTrigger(const zString& name) {
  auto* trigger = new zMItem(this, kItemTypeTrigger);
  trigger->SetName(name);
  AddItem(trigger);
  return trigger;
}

zMItem* zScene::DuplicateItem(zMItem* source) {
  if (!source || source->Type() == kItemTypeNone) return nullptr;
  zMItem* copy = nullptr;
  switch (source->Type()) {
    case kItemTypeCamera: {
      auto* c = new zMCamera(this);
      zCamera* from = static_cast<zMCamera*>(source)->Camera();
      zCamera* to = c->Camera();
      to->zoom_factor = from->zoom_factor, to->z_near = from->z_near, to->z_far = from->z_far;
      to->orthographic = from->orthographic, to->orthographic_width = from->orthographic_width;
      to->orthographic_height = from->orthographic_height, to->viewport_size = from->viewport_size;
      to->viewport_origin = from->viewport_origin, to->aspect_ratio = from->aspect_ratio;
      to->reference_axis = from->reference_axis, to->f_stop = from->f_stop;
      to->focal_distance = from->focal_distance;
      copy = c;
      break;
    }
    case kItemTypeObject:
      copy = new zMObject(this, static_cast<zMObject*>(source)->Object()->geometry);
      break;
    case kItemTypeLight: {
      auto* l = new zMLight(this, kLightPoint);
      zLight* from = static_cast<zMLight*>(source)->Light();
      zLight* to = l->Light();
      to->type = from->type, to->range = from->range, to->volume_range = from->volume_range;
      to->clip_distance = from->clip_distance, to->diffuse_color = from->diffuse_color;
      to->diffuse_intensity = from->diffuse_intensity, to->specular_color = from->specular_color;
      to->specular_intensity = from->specular_intensity, to->cone_angle = from->cone_angle;
      to->edge_angle = from->edge_angle, to->shadow_mode = from->shadow_mode;
      to->falloff = from->falloff;
      to->UpdateDerived();
      copy = l;
      break;
    }
    default:
      copy = new zMItem(this, source->Type());
      break;
  }
  zItem* from = source->Core();
  zItem* to = copy->Core();
  to->SetRotationOrder(from->RotationOrder());
  to->SetOrientationMethod(from->OrientationMethod());
  to->SetPosition(from->Position());
  to->SetRotation(from->Rotation());
  to->SetScale(from->Scale());
  to->SetQuaternion(from->Quaternion());
  to->SetRotationMatrix(from->RotationMatrix());
  if (from->OrientationMethod() == kOrientationEuler) to->SetRotation(from->Rotation());
  to->SetOffsetMatrix(from->OffsetMatrix());
  to->SetAlpha(from->Alpha());
  to->SetInvisible(from->IsInvisible());
  to->SetLinkInheritsPositionOnly(from->LinkInheritsPositionOnly());
  if (from->HasTarget()) to->SetTarget(from->Target());
  to->SetTargetOffsetRotation(from->TargetOffsetRotation());
  copy->SetName(zString("_"));
  copy->SetItemFlags(~0u, false);
  copy->SetItemFlags(source->ItemFlags(), true);
  copy->SetPriorityValue(source->Priority());
  copy->SetLogicFrequency(source->LogicFrequency());
  copy->SetPhysicMode(source->PhysicMode());
  copy->SetScript(source->Script().ScriptFile(), source->Script().ClassName());
  if (source->HasInitialMatrix()) copy->SetInitialMatrix(source->InitialMatrix());
  // A fresh UID: the copy must never share the source's.
  AddItem(copy);
  copy->Core()->SetLink(from->Link());
  return copy;
}

zMItem* zScene::Find(const zString& name) const {
  const std::vector<zMItem*>* lists[] = {&cameras_, &lights_, &objects_, &triggers_};
  for (const auto* list : lists)
    for (zMItem* item : *list)
      if (item && item->Name() == name) return item;
  ZLOG_WARNING("zScene::Find") << "No item named '" << name << "' in scene '" << name_ << "'.\n";
  return nullptr;
}

zMItem* zScene::Find(const zString& name, const zMItem* parent) const {
  const zItem* link = parent ? parent->Core() : nullptr;
  for (zMItem* item : items_)
    if (item && item->Name() == name && item->Core()->Link() == link) return item;
  ZLOG_WARNING("zScene::Find") << "No item named '" << name << "' in scene '" << name_ << "'. (Being linked to '"
                               << (parent ? parent->Name() : zString()) << "')\n";
  return nullptr;
}

zMItem* zScene::FindByUID(int32_t uid) const {
  for (zMItem* item : items_)
    if (item && item->UID() == uid) return item;
  return nullptr;
}

std::vector<zMItem*> zScene::Children(const zMItem* parent) const {
  std::vector<zMItem*> out;
  if (!parent) return out;
  for (zMItem* item : items_)
    if (item && item->Core()->Link() == parent->Core()) out.push_back(item);
  return out;
}

int32_t zScene::ItemCount() const {
  int32_t n = 0;
  for (zMItem* item : items_)
    if (item) ++n;
  return n;
}

// --- activation ----------------------------------------------------------------------------

void zScene::ActivateItem(zMItem* item, bool active, bool hierarchy) {
  if (!item || item->Scene() != this) return;
  zSceneWalk walk(this);
  std::vector<zMItem*>& join = active ? pending_activation_ : pending_deactivation_;
  std::vector<zMItem*>& leave = active ? pending_deactivation_ : pending_activation_;
  if (!Contains(join, item)) join.push_back(item);
  RemoveFrom(leave, item);
  if (item->IsActive() != active) item->OnActivate(active);
  item->SetActiveByte(active);
  if (!hierarchy) return;
  // Snapshot by index: callbacks may add items (they are not part of the walk).
  const size_t count = items_.size();
  for (size_t i = 0; i < count && i < items_.size(); ++i) {
    zMItem* other = items_[i];
    if (!other || other == item || !other->Core()->HasAncestor(item->Core())) continue;
    if (!Contains(join, other)) join.push_back(other);
    RemoveFrom(leave, other);
    if (other->IsActive() != active) other->OnActivate(active);
    other->SetActiveByte(active);
  }
}

void zScene::SetHierarchyInvisible(zMItem* item, bool invisible) {
  if (!item) return;
  item->Core()->SetInvisible(invisible);
  for (zMItem* other : items_)
    if (other && other->Core()->HasAncestor(item->Core())) other->Core()->SetInvisible(invisible);
}

void zScene::ApplyPendingLists() {
  for (zMItem* item : pending_activation_) {
    if (!item) continue;
    item->SetActiveByte(true);
    item->Core()->WorldMatrix();
    item->SetLogicAccumulator(0.0f);
    if (!Contains(active_, item) && !item->queued_for_deletion) active_.push_back(item);
  }
  for (zMItem* item : pending_deactivation_) {
    if (!item) continue;
    item->SetActiveByte(false);
    EraseOne(active_, item);
  }
  pending_activation_.clear();
  pending_deactivation_.clear();
}

// --- deletion -------------------------------------------------------------------------------

void zScene::DeleteItem(zMItem* item) {
  if (!item) return;
  zScene* owner = item->Scene();
  if (owner != this) {
    ZLOG_WARNING("SceneDeleteItem") << "Deleting item '" << item->Name() << "' (uid=" << item->UID()
                                    << ") using the wrong owner scene '" << name_ << "' (current owner is scene '"
                                    << (owner ? owner->Name() : zString()) << "').\n";
    // The item's lists are its own scene's: queue it there.
    if (owner) owner->DeleteItem(item);
    return;
  }
  RemoveFrom(active_, item);
  if (!item->queued_for_deletion) {
    item->queued_for_deletion = true;
    deletion_queue_.push_back(item);
  }
}

void zScene::SetItemDeletionDelay(float) {
  ZLOG_PROGRESS() << "SceneSetItemDeletionDelay() is deprecated, please use SceneEnableItemDeletionQueue() instead.\n";
}

void zScene::FlushDeletionQueue() {
  if (deletion_queue_.empty()) return;
  zSceneWalk walk(this);
  // Items queued by OnDelete callbacks of this flush are destroyed too.
  for (size_t i = 0; i < deletion_queue_.size(); ++i) {
    zMItem* item = deletion_queue_[i];
    if (item) DestroyItem(item);
  }
  deletion_queue_.clear();
}

void zScene::Unlist(zMItem* item) {
  std::vector<zMItem*>* lists[] = {&items_,   &active_,  &pending_activation_, &pending_deactivation_,
                                   &deletion_queue_, &cameras_, &objects_, &lights_, &triggers_, &logic_,
                                   &trigger_test_};
  for (auto* list : lists) RemoveFrom(*list, item);
  for (zGroup* g : groups_)
    if (g) g->Remove(item);
}

void zScene::DestroyItem(zMItem* item) {
  if (!item || item->Scene() != this) return;
  if (!Contains(items_, item)) return;  // already destroyed
  zSceneWalk walk(this);
  item->OnDelete();
  // OnDelete may have destroyed it already.
  if (!Contains(items_, item)) return;
  Unlist(item);
  if (current_camera_ == item) current_camera_ = nullptr;
  ForgetRenderCamera(item);
  // The items linked to it are unlinked (they keep their local parts).
  zItem* core = item->Core();
  while (!core->Children().empty()) core->Children().back()->SetLink(nullptr);
  core->SetLink(nullptr);
  item->Script().Close();
  dead_items_.push_back(item);
}

bool zScene::DeleteLight(const zString& name) {
  for (zMItem* light : lights_)
    if (light && light->Name() == name) {
      DestroyItem(light);
      return true;
    }
  return false;
}

void zScene::DeleteAllLights() {
  zSceneWalk walk(this);
  for (size_t i = 0; i < lights_.size(); ++i)
    if (lights_[i]) DestroyItem(lights_[i]);
}

void zScene::DeleteContent() {
  zSceneWalk walk(this);
  if (script_.PrepareCallback("OnDelete")) script_.ExecuteCallback(0);
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i]) DestroyItem(items_[i]);
  for (zGroup*& g : groups_) {
    if (!g) continue;
    dead_groups_.push_back(g);
    g = nullptr;
  }
  background_color = zRenderColor{0, 0, 0, 1};
  fog_near = fog_far = 0.0f;
  current_camera_ = nullptr;
}

void zScene::RecordLocation() {
  for (zMItem* item : items_)
    if (item) item->RecordLocation();
}

// --- groups -----------------------------------------------------------------------------------

zGroup* zScene::AddGroup(const zString& name) {
  auto* g = new zGroup(name);
  groups_.push_back(g);
  return g;
}

zGroup* zScene::FindGroup(const zString& name) const {
  for (zGroup* g : groups_)
    if (g && g->Name() == name) return g;
  return nullptr;
}

void zScene::DeleteGroup(zGroup* group) {
  auto it = std::find(groups_.begin(), groups_.end(), group);
  if (!group || it == groups_.end()) return;
  std::vector<zMItem*> members = group->Members();
  for (zMItem* m : members) DeleteItem(m);
  if (walk_depth_ > 0) {
    *it = nullptr;
    lists_dirty_ = true;
    dead_groups_.push_back(group);
  } else {
    groups_.erase(it);
    delete group;
  }
}

void zScene::GroupActivate(zGroup* group, bool active) {
  if (!group) return;
  std::vector<zMItem*> members = group->Members();
  for (zMItem* m : members) ActivateItem(m, active, false);
}

void zScene::GroupSetup(zGroup* group) {
  if (!group) return;
  for (zMItem* m : group->Members()) m->Setup();
}

void zScene::GroupSetupScript(zGroup* group) {
  if (!group) return;
  zSceneWalk walk(this);
  std::vector<zMItem*> members = group->Members();
  for (zMItem* m : members)
    if (Contains(items_, m)) RegisterItemScript(m);
}

void zScene::SetCurrentCamera(zMCamera* camera) {
  if (camera) {
    current_camera_ = camera;
    return;
  }
  for (zMItem* c : cameras_)
    if (c) {
      current_camera_ = static_cast<zMCamera*>(c);
      return;
    }
}

// --- script -------------------------------------------------------------------------------------

void zScene::SetScript(const zString& uri, const zString& class_name) {
  ReleaseHeld();
  script_.Close();
  script_.SetScriptFile(uri);
  script_.SetClass(class_name);
}

void zScene::ReleaseHeld() {
  zScriptObject* held[] = {&on_render_done_, &on_render_ui_};
  for (zScriptObject* h : held) {
    if (master_ && master_->VM() && h->VM() == master_->VM())
      h->Reset();
    else
      h->Forget();
  }
}

bool zScene::OpenScript() {
  if (!script_.Instance().IsNull()) return true;
  if (script_.ScriptFile().IsEmpty() || script_.ClassName().IsEmpty()) return false;
  if (!script_.OpenScriptUnit() || script_.Instance().IsNull()) return false;
  on_render_done_ = script_.HoldMember("OnRenderDone");
  on_render_ui_ = script_.HoldMember("OnRenderUI");
  return true;
}

void zScene::SetGlobal() {
  if (!master_ || !master_->VM()) return;
  HSQUIRRELVM vm = master_->VM();
  SQInteger top = sq_gettop(vm);
  sq_pushroottable(vm);
  sq_pushstring(vm, "g_scene", -1);
  zPushScriptHandle(vm, kScriptTypeScene, this);
  sq_newslot(vm, -3, SQFalse);
  sq_pushstring(vm, "g_clock_fq", -1);
  sq_pushinteger(vm, 10000);
  sq_newslot(vm, -3, SQFalse);
  sq_settop(vm, top);
}

void zScene::SetupItemScript(zMItem* item) {
  if (!item || item->Scene() != this || !Contains(items_, item)) return;
  zSceneWalk walk(this);
  RegisterItemScript(item);
}

void zScene::SetItemScript(zMItem* item, const zString& uri, const zString& class_name) {
  if (!item) return;
  // A script that goes away leaves the per-frame lists.
  RemoveFrom(logic_, item);
  RemoveFrom(trigger_test_, item);
  item->SetScript(uri, class_name);
  item->Setup();
}

void zScene::RegisterItemScript(zMItem* item) {
  if (item->is_proxy || !item->OpenScript()) return;
  item->OnSetup();
  if (!Contains(items_, item)) return;  // its OnSetup destroyed it
  if (item->ScriptHasLogicUpdate() && !Contains(logic_, item)) logic_.push_back(item);
  if (item->ScriptHasTrigger() && !Contains(trigger_test_, item)) trigger_test_.push_back(item);
}

// --- set-up and reset ---------------------------------------------------------------------------

void zScene::Setup(bool optimise, int32_t octree_parameter) {
  (void)optimise;
  (void)octree_parameter;  // geometry octrees come with the geometry resources
  ZLOG_HEADING() << "Scene setup\n\n";
  zSceneWalk walk(this);
  const bool tool = Korvane::State().tool_mode != NoTool;
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i]) items_[i]->Setup();
  logic_.clear();
  trigger_test_.clear();
  if (!tool) {
    const size_t count = items_.size();
    for (size_t i = 0; i < count && i < items_.size(); ++i)
      if (items_[i]) RegisterItemScript(items_[i]);
  }
  if (OpenScript() && script_.PrepareCallback("OnSetup")) script_.ExecuteCallback(0);
  SortLights();
}

void zScene::Reset() {
  ZLOG_HEADING() << "Scene reset\n";
  zSceneWalk walk(this);
  for (zMItem* item : items_)
    if (item && item->HasInitialMatrix()) item->Core()->SetMatrix(item->InitialMatrix(), true);
  for (zMItem* item : items_) {
    if (!item) continue;
    const zMatrix4& local = item->Core()->LocalMatrix();
    item->SetLogicMatrices(local, local);
  }
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i]) items_[i]->OnReset();
  if (script_.PrepareCallback("OnReset")) script_.ExecuteCallback(0);
  for (auto& t : timers_) t = zSceneTimer_();
  flags_ &= ~kSceneEndRequested;
}

// --- update -------------------------------------------------------------------------------------

float zScene::FrameTime() const {
  float dt = frame_time_override_ >= 0.0f ? frame_time_override_
                                          : static_cast<float>(Korvane::State().frame_delta) * 0.0001f;
  if (!(dt > 0.0f)) return 0.0f;
  return dt > 0.2f ? 0.2f : dt;
}

void zScene::StartTimer(int32_t timer) { timers_[timer].start = zTimeNowMicroseconds(); }

void zScene::StopTimer(int32_t timer) {
  timers_[timer].total += zTimeNowMicroseconds() - timers_[timer].start;
  timers_[timer].start = 0;
}

int64_t zScene::TimerMicroseconds(int32_t timer) const {
  return timer >= 0 && timer < kSceneTimerCount ? timers_[timer].total : 0;
}

uint32_t zScene::ScriptCallCount() const { return master_ ? master_->CallbackCount() : 0; }

void zScene::UpdateLogic(float dt) {
  StartTimer(kTimerLogicCallback);
  for (size_t i = 0; i < logic_.size(); ++i) {
    zMItem* item = logic_[i];
    if (!item || !item->IsActive() || item->queued_for_deletion) continue;
    const float period = 1.0f / std::max(item->LogicFrequency(), 0.1f);
    item->SetLogicAccumulator(item->LogicAccumulator() - dt);
    while (item->LogicAccumulator() < -kLogicSlack) {
      item->SetLogicMatrices(item->LogicMatrix(), item->LogicMatrix());
      item->SetLogicAccumulator(item->LogicAccumulator() + period);
      item->OnLogicUpdate(period);
      if (logic_[i] != item) break;  // destroyed by its own callback
      item->SetLogicMatrices(item->PreviousLogicMatrix(), item->Core()->LocalMatrix());
      if (!item->IsActive()) break;
    }
  }
  for (zMItem* item : logic_) {
    if (!item || !item->IsActive() || item->queued_for_deletion || item->PhysicMode() == kPhysicModeRigidBody)
      continue;
    float t = item->LogicAccumulator() * std::max(item->LogicFrequency(), 0.1f);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    zVector pc, pp, sc, sp;
    zMatrix3 rc, rp;
    zTxDecompose(item->LogicMatrix(), pc, rc, sc);
    zTxDecompose(item->PreviousLogicMatrix(), pp, rp, sp);
    zQuaternion q = zTxSlerp(zTxQuaternionFromRotation(rc), zTxQuaternionFromRotation(rp), t);
    zMatrix3 r = zTxRotationFromQuaternion(q);
    zMatrix4 m = zTxFromMatrix3(r);
    zVector s{sc.x + (sp.x - sc.x) * t, sc.y + (sp.y - sc.y) * t, sc.z + (sp.z - sc.z) * t, 1.0f};
    for (int row = 0; row < 3; ++row) m.s[row * 4] *= s.x, m.s[row * 4 + 1] *= s.y, m.s[row * 4 + 2] *= s.z;
    zTxSetTranslation(m, zVector{pc.x + (pp.x - pc.x) * t, pc.y + (pp.y - pc.y) * t, pc.z + (pp.z - pc.z) * t, 1});
    item->Core()->SetMatrix(m, true);
  }
  StopTimer(kTimerLogicCallback);
}

void zScene::Update(uint32_t flags) {
  zSceneWalk walk(this);
  // 1-2: activation lists, deletion queue.
  ApplyPendingLists();
  if (!deletion_hold_) FlushDeletionQueue();
  // 3-4.
  if (master_) master_->ResetCallbackCount();
  StartTimer(kTimerEvaluate);
  if (!current_camera_) {
    StopTimer(kTimerEvaluate);
    return;
  }
  // 5.
  for (zMItem* item : active_)
    if (item) item->Core()->StorePreviousWorldMatrix();
  // 6.
  if (flags & kSceneUpdateScripts) {
    StartTimer(kTimerScript);
    if (script_.PrepareCallback(script_.on_update, "OnUpdate")) script_.ExecuteCallback(0);
    StopTimer(kTimerScript);
  }
  // 7.
  const float dt = FrameTime();
  // 8: physics (no dynamics world yet).
  StartTimer(kTimerPhysic);
  StopTimer(kTimerPhysic);
  // 9: collision callbacks (no collision system yet: no pairs).
  if (flags & kSceneUpdateCollision) {
    StartTimer(kTimerCollisionCallback);
    StopTimer(kTimerCollisionCallback);
  }
  // 10: triggers (none yet).
  // 11: command lists.
  for (size_t i = 0; i < active_.size(); ++i)
    if (active_[i]) active_[i]->CommandList().Advance(dt);
  // 12: scripts and logic.
  if (flags & kSceneUpdateScripts) {
    StartTimer(kTimerScript);
    const size_t count = active_.size();
    for (size_t i = 0; i < count && i < active_.size(); ++i)
      if (active_[i]) active_[i]->OnUpdate();
    StopTimer(kTimerScript);
    UpdateLogic(dt);
  }
  // 13.
  for (size_t i = 0; i < active_.size(); ++i)
    if (active_[i]) active_[i]->KindStep(dt);
  // 14: motions (none yet), billboards, kind updates.
  for (size_t i = 0; i < active_.size(); ++i) {
    zMItem* item = active_[i];
    if (!item) continue;
    if ((flags & kSceneUpdateItems)) {
      if ((item->ItemFlags() & kItemFlagBillboard) && current_camera_) {
        zVector at = item->Core()->WorldPosition();
        zVector eye = current_camera_->Core()->WorldPosition();
        zMatrix3 face = zTxLookAt(zVector{at.x - eye.x, at.y - eye.y, at.z - eye.z, 0.0f});
        zMatrix4 world = item->Core()->WorldMatrix();
        zVector p, s;
        zMatrix3 r;
        zTxDecompose(world, p, r, s);
        zMatrix4 m = zTxFromMatrix3(face);
        for (int row = 0; row < 3; ++row) m.s[row * 4] *= s.x, m.s[row * 4 + 1] *= s.y, m.s[row * 4 + 2] *= s.z;
        zTxSetTranslation(m, p);
        item->Core()->SetMatrix(m);
      }
      item->KindUpdate(dt);
    }
  }
  // 15: collision detection and overlap solving (no collision system yet).
  // 16: speeds.
  for (zMItem* item : active_) {
    if (!item || item->PhysicMode() != kPhysicModeNone) continue;
    if (dt > 0.0f) {
      zVector now = item->Core()->WorldPosition(), before = item->Core()->PreviousWorldPosition();
      item->SetSpeed(zVector{(now.x - before.x) / dt, (now.y - before.y) / dt, (now.z - before.z) / dt, 0.0f});
    } else {
      item->SetSpeed(zVector());
    }
  }
  StopTimer(kTimerEvaluate);
}

// --- rendering -----------------------------------------------------------------------------------

void zScene::AttachToRenderer(zRenderer* renderer) {
  if (renderer_ && renderer_ != renderer && renderer_->PropertyContext() == this)
    renderer_->SetPropertySource(nullptr, nullptr);
  renderer_ = renderer;
  if (renderer) renderer->SetPropertySource(&zScene::PropertyCallback, this);
}

void zScene::RenderSetup(uint32_t flags) {
  if (IsRenderless()) return;
  zRenderer* r = renderer_ ? renderer_ : (engine_ ? engine_->Renderer() : nullptr);
  if (!r) return;
  if (flags & kSceneRenderFlagClearViewport)
    r->ClearFrame(background_color.r, background_color.g, background_color.b, 1.0f, false);
  r->SetFog(fog_far > 0.0f, fog_color, fog_near, fog_far);
  if (current_camera_) {
    zCamera* cam = current_camera_->Camera();
    r->SetViewCamera(cam);
    r->ApplyView();
    r->SetDepthOfField(cam->f_stop, cam->focal_distance);
  }
}

void zScene::RenderToQueue(uint32_t flags) {
  StartTimer(kTimerSendToRender);
  zRenderer* r = renderer_ ? renderer_ : (engine_ ? engine_->Renderer() : nullptr);
  zRenderCamera* view = current_camera_ ? current_camera_->Camera() : (r ? r->ViewCamera() : nullptr);
  if (r && view && !IsRenderless()) {
    const zMatrix4 to_view = view->ViewMatrix();
    for (zMItem* item : objects_) {
      if (!item || !item->IsActive() || item->is_proxy) continue;
      zObject* object = static_cast<zMObject*>(item)->Object();
      float depth = zTxTransformPoint(to_view, object->WorldPosition()).z;
      r->PushStackItem(object, !object->IsInvisible(), depth);
    }
  }
  StopTimer(kTimerSendToRender);
  if (!(flags & kSceneRenderFlagDisableScript) && script_.PrepareCallback(on_render_done_, "OnRenderDone"))
    script_.ExecuteCallback(0);
}

void zScene::RenderUI(uint32_t flags) {
  StartTimer(kTimerUserInterface);
  if (!(flags & kSceneRenderFlagDisableScript) && script_.PrepareCallback(on_render_ui_, "OnRenderUI"))
    script_.ExecuteCallback(0);
  StopTimer(kTimerUserInterface);
}

void zScene::Render(uint32_t flags) {
  if (rendering_) return;
  rendering_ = true;
  zRenderer* r = engine_ ? engine_->Renderer() : nullptr;
  AttachToRenderer(r);
  RenderSetup(flags);
  RenderToQueue(flags);
  if (r && !IsRenderless()) r->RenderQueue();
  RenderUI(0);
  rendering_ = false;
}

zRenderColor zScene::AmbientLight() const {
  return zRenderColor{ambient_color.r * ambient_intensity, ambient_color.g * ambient_intensity,
                      ambient_color.b * ambient_intensity, ambient_color.a * ambient_intensity};
}

int32_t zScene::LightsForPoint(const zVector& point, int32_t capacity, zMLight** out) {
  if (capacity <= 0 || !out) return 0;
  int32_t total = 0;
  for (zMItem* l : lights_) total += l ? 1 : 0;
  int32_t count = 0;
  if (total <= capacity) {
    for (zMItem* l : lights_)
      if (l && l->IsActive()) out[count++] = static_cast<zMLight*>(l);
    return count;
  }
  struct Ranked {
    float key;
    zMLight* light;
  } ranked[kMaxRankedLights];
  int32_t n = 0;
  for (zMItem* l : lights_) {
    if (!l || !l->IsActive()) continue;
    if (n == kMaxRankedLights) {
      ZLOG_WARNING("zScene::PropertyCallback")
          << "the light proximity query cannot sort more than 256 lights! CORRECT THE HACK!\n";
      break;
    }
    zVector p = l->Core()->WorldPosition();
    float dx = p.x - point.x, dy = p.y - point.y, dz = p.z - point.z;
    ranked[n].key = (dx * dx + dy * dy + dz * dz) * (1.0f - l->Priority());
    ranked[n].light = static_cast<zMLight*>(l);
    ++n;
  }
  std::stable_sort(ranked, ranked + n, [](const Ranked& a, const Ranked& b) { return a.key < b.key; });
  for (int32_t i = 0; i < n && count < capacity; ++i) out[count++] = ranked[i].light;
  return count;
}

int32_t zScene::LightsInRange(const zVector& point, const zFrustum* frustum, int32_t& cursor, zMLight** out) {
  int32_t count = 0;
  if (!out || cursor < 0) {
    cursor = -1;
    return 0;
  }
  const int32_t size = static_cast<int32_t>(lights_.size());
  int32_t i = cursor;
  for (; i < size; ++i) {
    zMItem* item = lights_[i];
    if (!item || !item->IsActive()) continue;
    zLight* light = static_cast<zMLight*>(item)->Light();
    if (light->range != 0.0f) {
      zVector p = light->WorldPosition();
      float dx = p.x - point.x, dy = p.y - point.y, dz = p.z - point.z;
      if (std::sqrt(dx * dx + dy * dy + dz * dz) >= light->range + light->clip_distance) continue;
      // A spot light is bounded by the sphere of its range around it.
      if (frustum && (light->type == kLightPoint || light->type == kLightSpot) &&
          !zCamera::SphereVisible(*frustum, p, light->range))
        continue;
    }
    if (count == kLightsPerPage) break;
    out[count++] = static_cast<zMLight*>(item);
  }
  cursor = i < size ? i : -1;
  return count;
}

bool zScene::PropertyCallback(int32_t request, void* record) {
  (void)record;
  // The three known kinds are answered once the render queue's request
  // records exist; until then they are left unanswered without noise.
  if (request >= kScenePropertyLightsForPoint && request <= kScenePropertyAmbient) return false;
  ZLOG_WARNING("zScene::PropertyCallback")
      << "** Scene could not process one of the property request (" << request << ").\n";
  return false;
}
