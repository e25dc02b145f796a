/*
 * Keeps a scene's items in one master list plus per-type lists (cameras, objects, lights,
 * triggers) and per-state lists (active, pending activation or deactivation, deletion queue,
 * logic, trigger test), and drives set-up, reset, the frame update and rendering over them. While
 * any zSceneWalk is open, removals leave null holes instead of erasing, and destroyed items wait
 * in dead_items_. The outermost walk's end compacts the lists and frees those items, so index
 * loops stay valid while callbacks add or destroy items. DeleteItem only queues an item; the next
 * Update destroys it. Setup, Reset and Update each refuse re-entry from their own callbacks
 * through busy_.
 */
#include "manager/zscene.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/korvane.h"
#include "core/zgeometry.h"
#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "framework/system/zclock.h"
#include "framework/system/ztime.h"
#include "manager/zcamera.h"
#include "manager/zgroup.h"
#include "manager/zitemio.h"
#include "framework/math/ztransform.h"
#include "framework/math/zvectorops.h"
#include "manager/zlight.h"
#include "manager/zobject.h"
#include "manager/zsceneprofiler.h"
#include "manager/ztrigger.h"
#include "script/zscripthandle.h"
#include "script/zscriptmaster.h"
#include "ui/zscene2d.h"

// Indexed by the timer constants, so its order must follow theirs.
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
  // Walks nest: the depth counts open walks, and only the last one to close does the cleanup in
  // EndWalk.
  explicit zSceneWalk(zScene* scene) : scene_(scene) { scene_->BeginWalk(); }
  ~zSceneWalk() { scene_->EndWalk(); }

 private:
  zScene* scene_;
};

zScene::zScene(Korvane* engine, zScriptMaster* master)
    : engine_(engine), master_(master), script_(master), life_(zHandleLifeNew()) {
  script_.SetOwner(this, kScriptTypeScene);
  zACEAddItemCommands(command_set_);
  // nothrow: ui_ may be null, and RenderUI checks it.
  ui_ = new (std::nothrow) zScene2D(engine, master);
  dynamics_.SetCollision(&collide_);
  dynamics_.SetHost(&dynamics_host_);
  dynamics_.SetClock([](void*) { return zClockNow(); }, nullptr);
}

zScene::~zScene() {
  // The parts and bodies belong to the items freed below.
  collide_.Clear();
  dynamics_.Clear();
  if (life_) {
    // The flag is cleared before the release, so script handles still holding this life see the
    // scene as gone.
    life_->alive = false;
    zHandleLifeRelease(life_);
    life_ = nullptr;
  }
  // Held script members are released while the script is still open.
  ReleaseHeld();
  delete ui_;
  ui_ = nullptr;
  script_.Close();
  // The renderer keeps its property source only when it points at another scene.
  if (renderer_ && renderer_->PropertyContext() == this) renderer_->SetPropertySource(nullptr, nullptr);
  // With the depth at zero, any list removal made during the deletes below erases instead of
  // leaving holes.
  walk_depth_ = 0;
  for (zGroup* g : groups_) delete g;
  groups_.clear();
  // Children first is not needed: a destroyed core unlinks its children.
  std::vector<zMItem*> items;
  // items_ is emptied first, so nothing done while these items are deleted finds them in it.
  items.swap(items_);
  for (zMItem* item : items)
    if (item) {
      ForgetRenderCamera(item);
      delete item;
    }
  // Items destroyed during a walk that never ended are still allocated here and are freed now.
  for (zMItem* item : dead_items_) delete item;
  for (zGroup* g : dead_groups_) delete g;
  ResetAIWorld();
}

void zScene::ResetAIWorld() {
  // Each path's life is marked dead before it is released, so holders of it see the path gone.
  for (auto& entry : path_lives_) {
    entry.second->alive = false;
    zHandleLifeRelease(entry.second);
  }
  path_lives_.clear();
  ai_world_.Clear();
}

// One life per path, created on first request by a linear search; when zHandleLifeNew fails, null
// is returned and nothing is stored.
zHandleLife* zScene::PathLife(const zAIPath* path) {
  for (auto& entry : path_lives_)
    if (entry.first == path) return entry.second;
  zHandleLife* life = zHandleLifeNew();
  if (life) path_lives_.emplace_back(path, life);
  return life;
}

// --- walks and lists -----------------------------------------------------------------------

void zScene::RemoveFrom(std::vector<zMItem*>& list, zMItem* item) {
  // Inside a walk, the first match becomes a null hole and the lists are marked dirty; outside,
  // the first match is erased. Example: removing B from [A, B, C] during a walk gives [A, null, C]
  // until CompactLists.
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

// Every list is compacted at once, groups included, whichever list got the holes.
void zScene::CompactLists() {
  std::vector<zMItem*>* lists[] = {&items_,   &active_,  &pending_activation_, &pending_deactivation_,
                                   &deletion_queue_, &cameras_, &objects_, &lights_, &triggers_, &logic_,
                                   &trigger_test_};
  for (auto* list : lists) list->erase(std::remove(list->begin(), list->end(), nullptr), list->end());
  groups_.erase(std::remove(groups_.begin(), groups_.end(), nullptr), groups_.end());
  lists_dirty_ = false;
}

void zScene::EndWalk() {
  // Only the outermost walk goes on; the depth is then pinned at zero.
  if (--walk_depth_ > 0) return;
  walk_depth_ = 0;
  // Holes go first, so no list still names an item when it is freed below.
  if (lists_dirty_) CompactLists();
  // Freeing may run no script: OnDelete was called at destruction time.
  std::vector<zMItem*> items;
  // The swap leaves dead_items_ empty before anything is freed.
  items.swap(dead_items_);
  for (zMItem* item : items) delete item;
  for (zGroup* g : dead_groups_) delete g;
  dead_groups_.clear();
}

// Lights are re-sorted on each insertion, so lights_ stays in descending priority order.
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

// The sort is stable, so equal priorities keep insertion order. Inside a walk the holes keep their
// positions. Example: [A(0.2), null, B(0.9)] becomes [B, null, A].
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

// Only a light's priority change re-sorts, since only lights_ is ordered by priority.
void zScene::SetItemPriority(zMItem* item, float priority) {
  if (!item) return;
  item->SetPriorityValue(priority);
  if (item->Type() == kItemTypeLight) SortLights();
}

// Removes every entry of this object from the render stack of the scene's renderer and of the
// engine's renderer. Both are walked once when they are the same renderer. Each match is cut out
// of the items array, and its sort key is dropped. Example: items [X, obj, Y] with keys pointing
// at 0, 1 and 2 become [X, Y] with keys 0 and 1. i does not advance after a removal, so adjacent
// matches are caught too.
void zScene::ForgetRenderObject(zMItem* item) {
  if (item->Type() != kItemTypeObject) return;
  zObject* object = static_cast<zMObject*>(item)->Object();
  zRenderer* renderers[] = {renderer_, engine_ ? engine_->Renderer() : nullptr};
  for (int k = 0; k < 2; ++k) {
    zRenderer* r = renderers[k];
    if (!r || (k == 1 && r == renderers[0]) || !r->StackItems()) continue;
    zRenderStackItem* items = r->StackItems();
    zRenderSortKey* keys = r->StackSortKeys();
    int32_t count = r->ItemCount();
    for (int32_t i = 0; i < count;) {
      if (items[i].object != object) {
        ++i;
        continue;
      }
      // Drop entry i and its sort key; later entries move down by one.
      for (int32_t j = i; j + 1 < count; ++j) items[j] = items[j + 1];
      int32_t w = 0;
      for (int32_t j = 0; j < count; ++j) {
        if (keys[j].index == i) continue;
        keys[w] = keys[j];
        if (keys[w].index > i) --keys[w].index;
        ++w;
      }
      --count;
    }
    r->SetItemCount(count);
  }
}

// A renderer whose view camera is this camera is left with no view camera.
void zScene::ForgetRenderCamera(zMItem* item) {
  if (item->Type() != kItemTypeCamera) return;
  zRenderCamera* camera = static_cast<zMCamera*>(item)->Camera();
  zRenderer* renderers[] = {renderer_, engine_ ? engine_->Renderer() : nullptr};
  for (zRenderer* r : renderers)
    if (r && r->ViewCamera() == camera) r->SetViewCamera(nullptr);
}

// --- items ----------------------------------------------------------------------------------

void zScene::AddItem(zMItem* item) {
  // The UID is taken only when none is set. The item is added to the per-type list before items_.
  if (!item) return;
  InsertTyped(item);
  if (item->UID() < 0) item->SetUID(TakeUID());
  if (item->IsActive()) active_.push_back(item);
  items_.push_back(item);
  if (item->IsActive()) JoinCollision(item);
  // Previous and current logic matrices both start at the local matrix, so the first interpolation
  // in UpdateLogic does not jump.
  const zMatrix4& local = item->Core()->LocalMatrix();
  item->SetLogicMatrices(local, local);
  // The first camera added becomes current when none is set.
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

// No Setup here, unlike AddLight(name), AddCamera and AddObject; AddTrigger does not call Setup
// either.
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
  auto* trigger = new zTrigger(this);
  trigger->SetName(name);
  AddItem(trigger);
  return trigger;
}

// Copies an item by writing its kind tag and reading that tag into a new item of the same type.
// The copy takes a fresh UID, is set up, and is linked to the source's parent, so it becomes the
// source's sibling. Returns null for type none, when no tag can be written, or when allocation
// fails.
zMItem* zScene::DuplicateItem(zMItem* source) {
  if (!source || source->Type() == kItemTypeNone) return nullptr;
  // The copy is read from the source's own kind tag, so that it carries
  // everything a scene file would (script parameters included).
  zMetaTag* tag = zMItemKindAsMetaTag(*source);
  if (!tag) return nullptr;
  zMItem* copy = nullptr;
  switch (source->Type()) {
    case kItemTypeCamera: copy = new (std::nothrow) zMCamera(this); break;
    case kItemTypeObject:
      // The geometry is given to the constructor and assigned again after the tag is read, since
      // reading may change it.
      copy = new (std::nothrow) zMObject(this, static_cast<zMObject*>(source)->Object()->geometry);
      break;
    case kItemTypeLight: copy = new (std::nothrow) zMLight(this, kLightPoint); break;
    case kItemTypeTrigger: copy = new (std::nothrow) zTrigger(this); break;
    default: copy = new (std::nothrow) zMItem(this, source->Type()); break;
  }
  if (!copy) {
    delete tag;
    ZLOG_ERROR("zScene::DuplicateItem") << "Out of memory duplicating item '" << source->Name() << "'.\n";
    return nullptr;
  }
  zMetaFile document;
  int32_t file_uid = -1;
  zMItemKindFromMetaTag(*copy, &document, tag, &file_uid);
  delete tag;
  if (source->Type() == kItemTypeObject) {
    // Geometry references are not part of the object's tag yet.
    zObject* from = static_cast<zMObject*>(source)->Object();
    zObject* to = static_cast<zMObject*>(copy)->Object();
    to->geometry = from->geometry;
    to->occluder = from->occluder;
  }
  copy->SetName(zString("_"));
  // A fresh UID: the copy must never share the source's.
  copy->SetUID(-1);
  AddItem(copy);
  copy->Setup();
  // The link is set after Setup and uses the source's parent core, null for an unlinked source.
  copy->Core()->SetLink(source->Core()->Link());
  return copy;
}

// Items waiting in the deletion queue are deleted already for the scripts:
// they stay in their lists until the next flush but are never found (a
// round torn down and built again must find the new items, not the old).
zMItem* zScene::Find(const zString& name) const {
  // Only these four lists are searched, in this order: a camera named like a light wins, and items
  // of other types are never found by name.
  const std::vector<zMItem*>* lists[] = {&cameras_, &lights_, &objects_, &triggers_};
  for (const auto* list : lists)
    for (zMItem* item : *list)
      if (item && !item->queued_for_deletion && item->Name() == name) return item;
  ZLOG_WARNING("zScene::Find") << "No item named '" << name << "' in scene '" << name_ << "'.\n";
  return nullptr;
}

// Only items whose core is linked to parent's core match; a null parent matches unlinked items
// only. Every item type is searched here.
zMItem* zScene::Find(const zString& name, const zMItem* parent) const {
  const zItem* link = parent ? parent->Core() : nullptr;
  for (zMItem* item : items_)
    if (item && !item->queued_for_deletion && item->Name() == name && item->Core()->Link() == link) return item;
  ZLOG_WARNING("zScene::Find") << "No item named '" << name << "' in scene '" << name_ << "'. (Being linked to '"
                               << (parent ? parent->Name() : zString()) << "')\n";
  return nullptr;
}

// Unlike Find, items queued for deletion are still found by UID.
zMItem* zScene::FindByUID(int32_t uid) const {
  for (zMItem* item : items_)
    if (item && item->UID() == uid) return item;
  return nullptr;
}

// Direct children only, in items_ order; grandchildren are not included.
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
  // The request is recorded in a pending list and takes effect at the next ApplyPendingLists. The
  // active byte changes at once, so IsActive already answers the new state. OnActivate runs only
  // on a real change. Asking for the opposite state before the next update cancels the earlier
  // request, because the item leaves the other pending list.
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
  // The count is taken before the loop, so items added by OnActivate are not visited; the size
  // check guards against a list that shrinks.
  for (size_t i = 0; i < count && i < items_.size(); ++i) {
    zMItem* other = items_[i];
    if (!other || other == item || !other->Core()->HasAncestor(item->Core())) continue;
    if (!Contains(join, other)) join.push_back(other);
    RemoveFrom(leave, other);
    if (other->IsActive() != active) other->OnActivate(active);
    other->SetActiveByte(active);
  }
}

// Applies to the item and every item whose core descends from it.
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
    // Called for its effect only; the returned matrix is not used.
    item->Core()->WorldMatrix();
    // Restarted at 0, so the first UpdateLogic with dt above the slack runs a tick at once.
    item->SetLogicAccumulator(0.0f);
    // Queued items stay out of the active list, collision and dynamics even if their activation
    // was requested.
    if (!Contains(active_, item) && !item->queued_for_deletion) active_.push_back(item);
    if (!item->queued_for_deletion) {
      JoinCollision(item);
      dynamics_.Enable(&item->Body(), true);
    }
  }
  for (zMItem* item : pending_deactivation_) {
    if (!item) continue;
    item->SetActiveByte(false);
    // An update run from a callback must not shift the outer walk's list.
    RemoveFrom(active_, item);
    LeaveCollision(item);
    dynamics_.Enable(&item->Body(), false);
  }
  // Both lists are cleared only after both passes, so an item in both ends up deactivated.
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
  // The item leaves the active list, collision and simulation at once, but it is destroyed only at
  // the next flush. The flag keeps it from being queued twice.
  RemoveFrom(active_, item);
  LeaveCollision(item);
  dynamics_.Enable(&item->Body(), false);  // not simulated while it waits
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
  // The walk keeps destroyed items allocated until the flush ends, and the index loop sees entries
  // appended by callbacks.
  zSceneWalk walk(this);
  // Items queued by OnDelete callbacks of this flush are destroyed too.
  for (size_t i = 0; i < deletion_queue_.size(); ++i) {
    zMItem* item = deletion_queue_[i];
    if (item) DestroyItem(item);
  }
  deletion_queue_.clear();
}

// Removes the item from every list, from every group, from collision, and from the dynamics.
void zScene::Unlist(zMItem* item) {
  std::vector<zMItem*>* lists[] = {&items_,   &active_,  &pending_activation_, &pending_deactivation_,
                                   &deletion_queue_, &cameras_, &objects_, &lights_, &triggers_, &logic_,
                                   &trigger_test_};
  for (auto* list : lists) RemoveFrom(*list, item);
  for (zGroup* g : groups_)
    if (g) g->Remove(item);
  LeaveCollision(item);
  dynamics_.Forget(&item->Body());
}

// Membership in items_ is tested again after each callback, because trigger exit pairs or OnDelete
// can destroy the item first. The item is then unlisted, dropped as camera and render object,
// removed from skins, unlinked from its parent and children, and its script is closed. It is freed
// when the walk ends.
void zScene::DestroyItem(zMItem* item) {
  if (!item || item->Scene() != this) return;
  if (!Contains(items_, item)) return;  // already destroyed
  zSceneWalk walk(this);
  // The triggers holding it call their exit pair before it goes.
  zTriggersForgetItem(*this, item);
  if (!Contains(items_, item)) return;
  item->OnDelete();
  // OnDelete may have destroyed it already.
  if (!Contains(items_, item)) return;
  Unlist(item);
  if (current_camera_ == item) current_camera_ = nullptr;
  ForgetRenderCamera(item);
  ForgetRenderObject(item);
  // Skins it moves lose the bone.
  for (zMItem* o : objects_)
    if (o) static_cast<zMObject*>(o)->Object()->UnbindSkinItem(item);
  // The items linked to it are unlinked (they keep their local parts).
  zItem* core = item->Core();
  while (!core->Children().empty()) core->Children().back()->SetLink(nullptr);
  core->SetLink(nullptr);
  item->Script().Close();
  dead_items_.push_back(item);
}

// Destroys only the first light with that name, at once, without going through the deletion queue.
bool zScene::DeleteLight(const zString& name) {
  for (zMItem* light : lights_)
    if (light && light->Name() == name) {
      DestroyItem(light);
      return true;
    }
  return false;
}

void zScene::DeleteAllLights() {
  // The walk turns removals into holes, so the index loop does not skip entries.
  zSceneWalk walk(this);
  for (size_t i = 0; i < lights_.size(); ++i)
    if (lights_[i]) DestroyItem(lights_[i]);
}

// The scene script's OnDelete runs first, then every item is destroyed, groups move to
// dead_groups_, and colours, fog, camera and the AI world are reset.
void zScene::DeleteContent() {
  // The scene script's OnDelete may ask for the same again.
  if (deleting_content_) return;
  deleting_content_ = true;
  zSceneWalk walk(this);
  if (script_.PrepareCallback("OnDelete")) script_.ExecuteCallback(0);
  collide_.Clear();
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
  ResetAIWorld();
  deleting_content_ = false;
}

void zScene::RecordLocation() {
  for (zMItem* item : items_)
    if (item) item->RecordLocation();
}

// --- diagnostics --------------------------------------------------------------------------------

void zScene::Audit() const {
  zLog << "\n" << "Running scene audit:\n" << "--------------------\n\n" << "(1/2) Geometry usage:\n\n";
  zResourceSet* set = engine_ ? engine_->CurrentResourceSet() : nullptr;
  for (auto* n = set ? set->geometries.First() : nullptr; n; n = n->next) {
    zGeometry* geometry = n->value;
    int32_t users = 0;
    for (zMItem* o : objects_)
      if (o && static_cast<zMObject*>(o)->Object()->geometry == geometry) ++users;
    zLog << "'" << (geometry ? geometry->name : zString()) << "' used by " << users << " object(s).\n";
    for (zMItem* o : objects_)
      if (o && static_cast<zMObject*>(o)->Object()->geometry == geometry) zLog << " - Object '" << o->Name() << "'\n";
  }
  zLog << "\n" << "(2/2) Check for duplicate geometries:\n\n";
  auto close = [](const zVector& a, const zVector& b) {
    return std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f && std::fabs(a.z - b.z) < 1e-6f;
  };
  for (zMItem* a : objects_) {
    if (!a) continue;
    zObject* oa = static_cast<zMObject*>(a)->Object();
    for (zMItem* b : objects_) {
      if (!b || b == a) continue;
      zObject* ob = static_cast<zMObject*>(b)->Object();
      if (oa->geometry != ob->geometry) continue;
      if (!close(oa->Position(), ob->Position()) || !close(oa->Rotation(), ob->Rotation())) continue;
      ZLOG_WARNING("zScene::Audit") << " - Object '" << a->Name() << "' and '" << b->Name()
                                    << "' might be duplicates.\n";
    }
  }
  zLog << "\n" << "Audit complete.\n\n";
}

// Prints cameras, objects, lights and groups, then every item with its parent found by scanning
// items_. Null holes are skipped in both the listings and the counts.
void zScene::PrintItemList() const {
  ZLOG_PROGRESS() << "Dumping scene content\n\n";
  struct Section {
    const char* title;
    const std::vector<zMItem*>* list;
  } sections[] = {{"Camera list follows (", &cameras_}, {"Object list follows (", &objects_},
                  {"Light list follows (", &lights_}};
  auto live = [](const std::vector<zMItem*>& list) {
    int32_t n = 0;
    for (zMItem* i : list) n += i ? 1 : 0;
    return n;
  };
  for (const Section& section : sections) {
    ZLOG_PROGRESS() << section.title << live(*section.list) << " entries) :\n";
    for (zMItem* item : *section.list)
      if (item) ZLOG_PROGRESS() << "  - " << item->Name() << "\n";
    ZLOG_PROGRESS() << "\n";
  }
  int32_t group_count = 0;
  for (zGroup* g : groups_) group_count += g ? 1 : 0;
  ZLOG_PROGRESS() << "Group list follows (" << group_count << " entries) :\n";
  for (zGroup* g : groups_)
    if (g) ZLOG_PROGRESS() << "  - " << g->Name() << "\n";
  ZLOG_PROGRESS() << "\n";
  ZLOG_PROGRESS() << "-------------------\n\n";
  ZLOG_PROGRESS() << "-------------------\n\n";
  ZLOG_PROGRESS() << "Global item list follows (" << live(items_) << " entries) :\n";
  for (zMItem* item : items_) {
    if (!item) continue;
    const zItem* link = item->Core()->Link();
    const zMItem* parent = nullptr;
    for (zMItem* other : items_)
      if (other && link && other->Core() == link) parent = other;
    if (parent) {
      ZLOG_PROGRESS() << "  - " << item->Name() << " (Linked to '" << parent->Name()
                      << "'), (Active: " << (item->IsActive() ? "yes" : "no")
                      << ", Invisible: " << (item->Core()->IsInvisible() ? "yes" : "no") << ")\n";
    } else {
      ZLOG_PROGRESS() << "  - " << item->Name() << " \n";
    }
  }
  ZLOG_PROGRESS() << "\n";
}

// Each path point gets a small yellow cross of three axis-aligned segments 0.1 long (±0.05).
// Consecutive points are joined by green lines.
void zScene::DebugDrawPaths() {
  zRenderer* r = renderer_ ? renderer_ : (engine_ ? engine_->Renderer() : nullptr);
  if (!r) return;
  const zRenderColor line{0.2f, 0.9f, 0.3f, 1.0f};
  const zRenderColor mark{0.9f, 0.9f, 0.2f, 1.0f};
  constexpr float kMark = 0.05f;
  for (const zAIPath* path : ai_world_.Paths()) {
    const std::vector<zAIPathPoint>& points = path->Points();
    for (size_t i = 0; i < points.size(); ++i) {
      const zVector p{points[i].x, points[i].y, points[i].z, 1.0f};
      for (int axis = 0; axis < 3; ++axis) {
        zVector a = p, b = p;
        (&a.x)[axis] -= kMark;
        (&b.x)[axis] += kMark;
        r->Line3D(a, b, &mark);
      }
      if (i + 1 < points.size()) {
        const zVector q{points[i + 1].x, points[i + 1].y, points[i + 1].z, 1.0f};
        r->Line3D(p, q, &line);
      }
    }
  }
}

// Draws each linked light, object and camera as a bone shape from its parent, plus icons for
// lights and for every camera but the current one.
void zScene::DebugDraw() {
  zRenderer* r = renderer_ ? renderer_ : (engine_ ? engine_->Renderer() : nullptr);
  if (!r) return;
  const zRenderColor color{0.65f, 0.65f, 0.75f, 0.5f};
  auto bone = [&](zMItem* item) {
    zItem* link = item ? item->Core()->Link() : nullptr;
    if (!link) return;
    zVector from = link->WorldPosition();
    zVector to = item->Core()->WorldPosition();
    zVector z = zVecSub(to, from);
    const float d = zVecLength(z);
    // Items sitting on their parent draw no bone, which avoids dividing by zero.
    if (d < 1e-6f) return;
    z = zVecScale(z, 1.0f / d);
    // Any axis not along z gives the two others.
    const zVector a = std::fabs(z.y) < 0.9f ? zVec(0, 1, 0) : zVec(1, 0, 0);
    // x and y are perpendicular unit axes around the bone direction z.
    const zVector x = zVecNormalize(zVecCross(a, z));
    const zVector y = zVecCross(z, x);
    const float sx[4] = {1, -1, -1, 1}, sy[4] = {1, 1, -1, -1};
    zVector corner[4];
    for (int i = 0; i < 4; ++i) {
      // Example: a bone of length d = 2 has its square at 0.4 along z with corners ±0.2 on x and
      // y; its base and tip are joined to every corner.
      const float u = 0.1f * d * sx[i], w = 0.1f * d * sy[i], h = 0.2f * d;
      corner[i] = zVector{from.x + x.x * u + y.x * w + z.x * h, from.y + x.y * u + y.y * w + z.y * h,
                          from.z + x.z * u + y.z * w + z.z * h, 1.0f};
    }
    for (int i = 0; i < 4; ++i) {
      r->Line3D(from, corner[i], &color);
      r->Line3D(corner[i], to, &color);
      r->Line3D(corner[i], corner[(i + 1) % 4], &color);
    }
  };
  // Icons, in the item's own axes (z forward): a point light is a small
  // sphere, a parallel light a disc with its direction, a spot light a cone,
  // a camera a box with its view pyramid.
  const zRenderColor light_colour{1.0f, 0.9f, 0.3f, 1.0f};
  const zRenderColor camera_colour{0.4f, 0.85f, 1.0f, 1.0f};
  auto line = [&](const zMatrix4& m, const zVector& a, const zVector& b, const zRenderColor& c) {
    r->Line3D(zTxTransformPoint(m, a), zTxTransformPoint(m, b), &c);
  };
  auto pyramid = [&](const zMatrix4& m, float depth, float half, const zRenderColor& c) {
    const float sx[4] = {1, -1, -1, 1}, sy[4] = {1, 1, -1, -1};
    for (int i = 0; i < 4; ++i) {
      const zVector corner = zVec(sx[i] * half, sy[i] * half, depth);
      line(m, zVec(0, 0, 0), corner, c);
      line(m, corner, zVec(sx[(i + 1) % 4] * half, sy[(i + 1) % 4] * half, depth), c);
    }
  };
  for (zMItem* l : lights_) {
    if (!l) continue;
    bone(l);
    zLight* light = static_cast<zMLight*>(l)->Light();
    const zMatrix4& m = light->WorldMatrix();
    if (light->type == kLightParallel) {
      r->DrawCircle(m, 0.25f, &light_colour);
      line(m, zVec(0, 0, 0), zVec(0, 0, 1.0f), light_colour);
    } else if (light->type == kLightSpot) {
      pyramid(m, 0.75f, 0.3f, light_colour);
    } else {
      r->DrawSphere(m, 0.15f, &light_colour);
    }
  }
  for (zMItem* o : objects_)
    if (o) bone(o);
  for (zMItem* c : cameras_) {
    // The camera being viewed through draws no icon.
    if (!c || c == current_camera_) continue;
    bone(c);
    const zMatrix4& m = c->Core()->WorldMatrix();
    // The unit box is scaled to 0.3 x 0.3 x 0.4 in the camera's axes, and the view pyramid starts
    // 0.2 ahead along z.
    r->DrawBox(zTxMultiply(m, zTxScaling(zVec(0.3f, 0.3f, 0.4f))), &camera_colour);
    pyramid(zTxMultiply(m, zTxTranslation(zVec(0, 0, 0.2f))), 0.4f, 0.25f, camera_colour);
  }
}

// --- groups -----------------------------------------------------------------------------------

zGroup* zScene::AddGroup(const zString& name) {
  // Names are not checked for duplicates; FindGroup returns the first match.
  auto* g = new zGroup(name, this);
  groups_.push_back(g);
  return g;
}

zGroup* zScene::FindGroup(const zString& name) const {
  for (zGroup* g : groups_)
    if (g && g->Name() == name) return g;
  return nullptr;
}

// Members are only queued for deletion, not destroyed now. The group itself is freed at once, or
// at the end of the walk when one is open.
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
  // OnActivate may destroy members (or the whole content): the walk keeps
  // them allocated, the membership test skips them.
  zSceneWalk walk(this);
  std::vector<zMItem*> members = group->Members();
  for (zMItem* m : members)
    if (Contains(items_, m)) ActivateItem(m, active, false);
}

// Copies the member list and skips members that left items_ during an earlier member's set-up.
void zScene::GroupSetup(zGroup* group) {
  if (!group) return;
  zSceneWalk walk(this);
  std::vector<zMItem*> members = group->Members();
  for (zMItem* m : members)
    if (Contains(items_, m)) {
      m->Setup();
      SetupItemPhysics(m);
    }
}

// Opens no walk and iterates the live member list; no script is run here.
void zScene::GroupReset(zGroup* group) {
  if (!group) return;
  // The item reset: the collision part and the body take the current transform.
  for (zMItem* m : group->Members())
    if (m) {
      SyncItemCollision(m);
      SetupItemPhysics(m);
    }
}

void zScene::GroupSetupScript(zGroup* group) {
  if (!group) return;
  zSceneWalk walk(this);
  std::vector<zMItem*> members = group->Members();
  for (zMItem* m : members)
    if (Contains(items_, m)) RegisterItemScript(m);
}

// A null camera selects the first camera in cameras_; with no cameras the current camera stays as
// it was.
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

// A held member is reset only when it belongs to the master's current VM. Otherwise it is
// forgotten without touching any VM, which is the case when there is no master or no VM.
void zScene::ReleaseHeld() {
  zScriptObject* held[] = {&on_render_done_, &on_render_ui_};
  for (zScriptObject* h : held) {
    if (master_ && master_->VM() && h->VM() == master_->VM())
      h->Reset();
    else
      h->Forget();
  }
}

// On success the OnRenderDone and OnRenderUI members are held, so rendering can call them without
// looking them up each frame.
bool zScene::OpenScript() {
  if (!script_.Instance().IsNull()) return true;
  if (script_.ScriptFile().IsEmpty() || script_.ClassName().IsEmpty()) return false;
  if (!script_.OpenScriptUnit() || script_.Instance().IsNull()) return false;
  on_render_done_ = script_.HoldMember("OnRenderDone");
  on_render_ui_ = script_.HoldMember("OnRenderUI");
  return true;
}

// Defines g_scene and g_clock_fq in the root table and restores the stack top. 10000 matches the
// 0.0001 factor FrameTime applies to frame_delta.
void zScene::SetGlobal() {
  if (!master_ || !master_->VM()) return;
  HSQUIRRELVM vm = master_->VM();
  SQInteger top = sq_gettop(vm);
  sq_pushroottable(vm);
  sq_pushstring(vm, "g_scene", -1);
  zPushScriptHandleWithLife(vm, kScriptTypeScene, this, life_);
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

// The item rejoins the logic and trigger-test lists only through RegisterItemScript, which is not
// called here.
void zScene::SetItemScript(zMItem* item, const zString& uri, const zString& class_name) {
  if (!item) return;
  // A script that goes away leaves the per-frame lists.
  RemoveFrom(logic_, item);
  RemoveFrom(trigger_test_, item);
  item->SetScript(uri, class_name);
  item->Setup();
  SyncItemCollision(item);
  SetupItemPhysics(item);
}

// Proxies get no script. OnSetup runs before the list checks, so an item that destroys itself in
// it is not listed.
void zScene::RegisterItemScript(zMItem* item) {
  if (item->is_proxy || !item->OpenScript()) return;
  item->OnSetup();
  if (!Contains(items_, item)) return;  // its OnSetup destroyed it
  if (item->ScriptHasLogicUpdate() && !Contains(logic_, item)) logic_.push_back(item);
  if (item->ScriptHasTrigger() && !Contains(trigger_test_, item)) trigger_test_.push_back(item);
}

// --- set-up and reset ---------------------------------------------------------------------------

bool zScene::Enter(uint32_t phase, const char* function) {
  // Each phase has its own bit, so one phase may run from another's callback but never from its
  // own.
  if (busy_ & phase) {
    ZLOG_WARNING(function) << "Called again from a callback of the same phase of scene '" << name_
                           << "': ignored.\n";
    return false;
  }
  busy_ |= phase;
  return true;
}

void zScene::TestOptimizeGeometry(int32_t octree_parameter) {
  // A large static mesh gets a box tree when exactly one object uses it: the
  // tree's leaves are drawn and culled in that object's place.
  std::vector<zGeometry*> seen;
  for (zMItem* item : objects_) {
    zGeometry* g = item ? static_cast<zMObject*>(item)->Object()->geometry : nullptr;
    // Each geometry is judged once, however many objects use it.
    if (!g || !g->IsSubdivisionCandidate() || std::find(seen.begin(), seen.end(), g) != seen.end()) continue;
    seen.push_back(g);
    int32_t users = 0;
    for (zMItem* other : objects_)
      if (other && static_cast<zMObject*>(other)->Object()->geometry == g) ++users;
    if (users == 1) {
      zLog << "   Generating octree for geometry '" << g->name << "'.\n";
      g->BuildSubdivision(octree_parameter);
    } else {
      zLog << "Geometry '" << g->name << "' should be optimized but will not be as it is used by more than one item.\n";
    }
  }
}

// Order: proxies are resolved, geometry is optimised, every item is set up with its physics, the
// logic and trigger-test lists are rebuilt from the item scripts, the scene OnSetup runs, and
// lights are sorted. The Leave guard clears the busy bit on every return.
void zScene::Setup(bool optimise, int32_t octree_parameter) {
  if (!Enter(kBusySetup, "zScene::Setup")) return;
  struct Leave {
    zScene* s;
    ~Leave() { s->busy_ &= ~kBusySetup; }
  } leave{this};
  ZLOG_HEADING() << "Scene setup\n\n";
  zSceneWalk walk(this);
  // In tool mode, proxies stay unresolved and no item script is opened.
  const bool tool = Korvane::State().tool_mode != NoTool;
  // By index: a proxy appends its items, and their proxies are resolved in
  // the same walk (DoProxy bounds how deep that goes).
  if (!tool)
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i] && items_[i]->is_proxy && !items_[i]->proxy_resolved) items_[i]->DoProxy();
  if (optimise) TestOptimizeGeometry(octree_parameter);
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i]) {
      items_[i]->Setup();
      SetupItemPhysics(items_[i]);
    }
  logic_.clear();
  trigger_test_.clear();
  if (!tool) {
    // Items that OnSetup callbacks add past the recorded count are not registered in this pass.
    const size_t count = items_.size();
    for (size_t i = 0; i < count && i < items_.size(); ++i)
      if (items_[i]) RegisterItemScript(items_[i]);
  }
  if (OpenScript() && script_.PrepareCallback("OnSetup")) script_.ExecuteCallback(0);
  SortLights();
}

void zScene::Reset() {
  if (!Enter(kBusyReset, "zScene::Reset")) return;
  struct Leave {
    zScene* s;
    ~Leave() { s->busy_ &= ~kBusyReset; }
  } leave{this};
  ZLOG_HEADING() << "Scene reset\n";
  zSceneWalk walk(this);
  collide_.ClearPairs();
  for (zMItem* item : items_)
    if (item && item->HasInitialMatrix()) item->Core()->SetMatrix(item->InitialMatrix(), true);
  for (zMItem* item : items_)
    if (item) SyncItemCollision(item);
  dynamics_.Reset();
  for (zMItem* item : items_)
    if (item) SetupItemPhysics(item);
  for (zMItem* item : items_) {
    if (!item) continue;
    const zMatrix4& local = item->Core()->LocalMatrix();
    // As in AddItem, both logic matrices restart at the local matrix, so interpolation starts from
    // the reset pose.
    item->SetLogicMatrices(local, local);
  }
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i]) items_[i]->OnReset();
  if (script_.PrepareCallback("OnReset")) script_.ExecuteCallback(0);
  // Profiling totals restart at each reset, and a pending end request is dropped.
  for (auto& t : timers_) t = zSceneTimer_();
  flags_ &= ~kSceneEndRequested;
}

// --- update -------------------------------------------------------------------------------------

float zScene::FrameTime() const {
  // Example: frame_delta 166 gives 0.0166 s, and 5000 gives 0.5 s, clamped to 0.2. An override of
  // 0 or more replaces the measured value.
  float dt = frame_time_override_ >= 0.0f ? frame_time_override_
                                          : static_cast<float>(Korvane::State().frame_delta) * 0.0001f;
  // This also catches NaN, since every comparison with NaN is false.
  if (!(dt > 0.0f)) return 0.0f;
  return dt > 0.2f ? 0.2f : dt;
}

// No range check here, unlike TimerMicroseconds.
void zScene::StartTimer(int32_t timer) { timers_[timer].start = zTimeNowMicroseconds(); }

void zScene::StopTimer(int32_t timer) {
  timers_[timer].total += zTimeNowMicroseconds() - timers_[timer].start;
  timers_[timer].start = 0;
}

int64_t zScene::TimerMicroseconds(int32_t timer) const {
  return timer >= 0 && timer < kSceneTimerCount ? timers_[timer].total : 0;
}

uint32_t zScene::ScriptCallCount() const { return master_ ? master_->CallbackCount() : 0; }

// Runs OnLogicUpdate at a fixed rate per item, then shows each item between its last two logic
// poses. The frequency is floored at 0.1, so a period is at most 10 s. dt is subtracted from the
// accumulator, and each tick adds one period back until it is no longer below -kLogicSlack.
// Example: at 15 Hz with dt 0.2, three ticks bring -0.2 back to about 0.
void zScene::UpdateLogic(float dt) {
  StartTimer(kTimerLogicCallback);
  for (size_t i = 0; i < logic_.size(); ++i) {
    zMItem* item = logic_[i];
    if (!item || !item->IsActive() || item->queued_for_deletion) continue;
    const float period = 1.0f / std::max(item->LogicFrequency(), 0.1f);
    item->SetLogicAccumulator(item->LogicAccumulator() - dt);
    while (item->LogicAccumulator() < -kLogicSlack) {
      // Before a tick, previous and current are both the last logic pose. After it, previous keeps
      // that pose and current takes whatever the callback left in the local matrix.
      item->SetLogicMatrices(item->LogicMatrix(), item->LogicMatrix());
      item->SetLogicAccumulator(item->LogicAccumulator() + period);
      item->OnLogicUpdate(period);
      // Inside Update's walk, a destroyed item's entry becomes a null hole, which this check sees.
      if (logic_[i] != item) break;  // destroyed by its own callback
      item->SetLogicMatrices(item->PreviousLogicMatrix(), item->Core()->LocalMatrix());
      if (!item->IsActive()) break;
    }
  }
  for (zMItem* item : logic_) {
    if (!item || !item->IsActive() || item->queued_for_deletion || item->PhysicMode() == kPhysicModeRigidBody)
      continue;
    // t is the share of a period the accumulator is ahead: 0 shows the current logic pose and 1
    // the previous one. Example: at 15 Hz an accumulator of 1/30 gives t = 0.5, halfway.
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
    // Each column of the interpolated rotation is scaled by the interpolated scale.
    for (int row = 0; row < 3; ++row) m.s[row * 4] *= s.x, m.s[row * 4 + 1] *= s.y, m.s[row * 4 + 2] *= s.z;
    zTxSetTranslation(m, zVector{pc.x + (pp.x - pc.x) * t, pc.y + (pp.y - pc.y) * t, pc.z + (pp.z - pc.z) * t, 1});
    item->Core()->SetMatrix(m, true);
  }
  StopTimer(kTimerLogicCallback);
}

// The frame update runs these phases in order; each later system (physics,
// collision, triggers, motions) fills in its own phase function.
void zScene::Update(uint32_t flags) {
  // Order matters: pending activations and the deletion flush come first, so no phase sees a
  // queued item. Physics runs before collision callbacks and triggers, scripts and logic run
  // before motions and kind updates, and collision detection and speeds come last.
  if (!Enter(kBusyUpdate, "zScene::Update")) return;
  struct Leave {
    zScene* s;
    ~Leave() { s->busy_ &= ~kBusyUpdate; }
  } leave{this};
  zSceneWalk walk(this);
  ApplyPendingLists();
  // While deletion_hold_ is set, queued items survive across updates.
  if (!deletion_hold_) FlushDeletionQueue();
  if (master_) master_->ResetCallbackCount();
  StartTimer(kTimerEvaluate);
  // With no current camera, nothing is simulated, though the pending lists and deletions were
  // still applied.
  if (!current_camera_) {
    StopTimer(kTimerEvaluate);
    return;
  }
  StorePreviousWorldMatrices();
  if (flags & kSceneUpdateScripts) RunSceneUpdateScript();
  const float dt = FrameTime();
  StepPhysics(flags, dt);
  if (flags & kSceneUpdateCollision) RunCollisionCallbacks();
  if (flags & kSceneUpdateTriggers) TestTriggers();
  AdvanceCommandLists(dt);
  if (flags & kSceneUpdateScripts) {
    RunItemUpdateScripts();
    UpdateLogic(dt);
  }
  StepItemKinds(dt);
  UpdateItems(flags, dt);
  if (flags & kSceneUpdateCollision) DetectCollisionsAndSolveOverlaps();
  ComputeItemSpeeds(dt);
  StopTimer(kTimerEvaluate);
}

void zScene::StorePreviousWorldMatrices() {
  for (zMItem* item : active_)
    if (item) item->Core()->StorePreviousWorldMatrix();
}

void zScene::RunSceneUpdateScript() {
  StartTimer(kTimerScript);
  if (script_.PrepareCallback(script_.on_update, "OnUpdate")) script_.ExecuteCallback(0);
  StopTimer(kTimerScript);
}

void zScene::TestTriggers() {
  for (size_t i = 0; i < triggers_.size(); ++i) {
    zTrigger* trigger = zTrigger::Cast(triggers_[i]);
    if (trigger && trigger->IsActive()) zTriggerRunPass(*this, trigger, trigger_test_);
  }
}

void zScene::AdvanceCommandLists(float dt) {
  for (size_t i = 0; i < active_.size(); ++i)
    if (active_[i]) active_[i]->CommandList().Advance(dt);
}

void zScene::RunItemUpdateScripts() {
  StartTimer(kTimerScript);
  // Items activated by OnUpdate callbacks past the recorded count wait for the next frame.
  const size_t count = active_.size();
  for (size_t i = 0; i < count && i < active_.size(); ++i)
    if (active_[i]) active_[i]->OnUpdate();
  StopTimer(kTimerScript);
}

void zScene::StepItemKinds(float dt) {
  for (size_t i = 0; i < active_.size(); ++i)
    if (active_[i]) active_[i]->KindStep(dt);
}

// The item is turned to look along the eye-to-item direction while keeping its world position and
// scale; its previous rotation is discarded.
void zScene::FaceCamera(zMItem* item) {
  const zVector at = item->Core()->WorldPosition();
  const zVector eye = current_camera_->Core()->WorldPosition();
  const zMatrix3 face = zTxLookAt(zVecSub(at, eye));
  zVector p, s;
  zMatrix3 r;
  zTxDecompose(item->Core()->WorldMatrix(), p, r, s);
  zMatrix4 m = zTxFromMatrix3(face);
  for (int row = 0; row < 3; ++row) m.s[row * 4] *= s.x, m.s[row * 4 + 1] *= s.y, m.s[row * 4 + 2] *= s.z;
  zTxSetTranslation(m, p);
  item->Core()->SetMatrix(m);
}

void zScene::UpdateItems(uint32_t flags, float dt) {
  // Motions, billboards and kind updates, then the collision part takes the
  // item's transform (rigid bodies are synchronised by the dynamics step
  // instead, unless physics is off this update).
  for (size_t i = 0; i < active_.size(); ++i) {
    zMItem* item = active_[i];
    if (!item) continue;
    if (flags & kSceneUpdateMotions) item->MotionPlayer().Step(*item, dt);
    if (flags & kSceneUpdateItems) {
      if ((item->ItemFlags() & kItemFlagBillboard) && current_camera_) FaceCamera(item);
      item->KindUpdate(dt);
    }
    // Rigid bodies are synced by the dynamics step, except in an update whose flags leave physics
    // out.
    if ((flags & kSceneUpdateCollision) &&
        ((item->PhysicMode() & kPhysicModeRigidBody) == 0 || (flags & kSceneUpdatePhysics) == 0))
      SyncCollisionTransform(item);
  }
}

// Speeds are set only for items without a physics mode, from the world-position change over dt; dt
// = 0 gives zero speed.
void zScene::ComputeItemSpeeds(float dt) {
  for (zMItem* item : active_) {
    if (!item || item->PhysicMode() != kPhysicModeNone) continue;
    if (dt > 0.0f) {
      const zVector now = item->Core()->WorldPosition(), before = item->Core()->PreviousWorldPosition();
      item->SetSpeed(zVecScale(zVecSub(now, before), 1.0f / dt));
    } else {
      item->SetSpeed(zVector());
    }
  }
}

// --- rendering -----------------------------------------------------------------------------------

void zScene::AttachToRenderer(zRenderer* renderer) {
  // The old renderer is unhooked only when it still points at this scene.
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
  // Without a current camera, the renderer's existing view camera lets objects still be queued.
  zRenderCamera* view = current_camera_ ? current_camera_->Camera() : (r ? r->ViewCamera() : nullptr);
  if (r && view && !IsRenderless()) {
    if (current_camera_) r->SetViewCamera(current_camera_->Camera());
    for (zMItem* item : objects_) {
      // Inactive objects and proxy objects are not drawn.
      if (!item || !item->IsActive() || item->is_proxy) continue;
      r->PushObject(static_cast<zMObject*>(item)->Object());
    }
  }
  StopTimer(kTimerSendToRender);
  // OnRenderDone may queue the scene again: it is not called from itself.
  if (!(flags & kSceneRenderFlagDisableScript) && !in_render_done_ &&
      script_.PrepareCallback(on_render_done_, "OnRenderDone")) {
    in_render_done_ = true;
    script_.ExecuteCallback(0);
    in_render_done_ = false;
  }
}

void zScene::RenderUI(uint32_t flags) {
  StartTimer(kTimerUserInterface);
  if (ui_ && !in_render_ui_) ui_->Frame((flags & kSceneRenderFlagDisableScript) != 0);
  if (!(flags & kSceneRenderFlagDisableScript) && !in_render_ui_ &&
      script_.PrepareCallback(on_render_ui_, "OnRenderUI")) {
    in_render_ui_ = true;
    script_.ExecuteCallback(0);
    in_render_ui_ = false;
  }
  StopTimer(kTimerUserInterface);
}

void zScene::Render(uint32_t flags) {
  // A Render started from inside a render callback is ignored.
  if (rendering_) return;
  rendering_ = true;
  // Items destroyed by OnRenderDone stay allocated until the queue is drawn.
  zSceneWalk walk(this);
  zRenderer* r = engine_ ? engine_->Renderer() : nullptr;
  AttachToRenderer(r);
  RenderSetup(flags);
  RenderToQueue(flags);
  if (r && !IsRenderless()) r->RenderQueue();
  // RenderUI gets 0 rather than flags, so kSceneRenderFlagDisableScript given to Render does not
  // reach it.
  RenderUI(0);
  rendering_ = false;
}

// Every channel, alpha included, is multiplied by the intensity.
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
    // At most kMaxRankedLights are ranked; later active lights are left out.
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
    // A light with range 0 is never excluded by distance or frustum.
    if (light->range != 0.0f) {
      zVector p = light->WorldPosition();
      float dx = p.x - point.x, dy = p.y - point.y, dz = p.z - point.z;
      if (std::sqrt(dx * dx + dy * dy + dz * dz) >= light->range + light->clip_distance) continue;
      // A spot light is bounded by the sphere of its range around it.
      if (frustum && (light->type == kLightPoint || light->type == kLightSpot) &&
          !zCamera::SphereVisible(*frustum, p, light->range))
        continue;
    }
    // On a full page, i stays on the light not yet returned, so the next call starts there.
    if (count == kLightsPerPage) break;
    out[count++] = static_cast<zMLight*>(item);
  }
  // -1 means the list is exhausted.
  cursor = i < size ? i : -1;
  return count;
}

// Answers the renderer's light queries: ambient is always filled in, and then either the closest
// lights or one page of lights in range. The page cursor travels in a void* as index + 1, so null
// means start for a request and finished for an answer. Example: resuming at index 0 is stored as
// 1.
bool zScene::PropertyCallback(int32_t request, void* record) {
  auto* r = static_cast<zRenderPropertyRequest*>(record);
  zScene* scene = r ? static_cast<zScene*>(r->context) : nullptr;
  if (!scene || request < kScenePropertyLightsForPoint || request > kScenePropertyAmbient) {
    ZLOG_WARNING("zScene::PropertyCallback")
        << "** Scene could not process one of the property request (" << request << ").\n";
    return false;
  }
  zRenderColor ambient = scene->AmbientLight();
  r->ambient[0] = ambient.r, r->ambient[1] = ambient.g, r->ambient[2] = ambient.b, r->ambient[3] = ambient.a;
  const zVector point{r->viewer[0], r->viewer[1], r->viewer[2], 1.0f};
  zMLight* found[kMaxRankedLights];
  int32_t count = 0;
  if (request == kScenePropertyLightsForPoint) {
    // Capacity is limited to what the request's results array holds.
    int32_t capacity = static_cast<int32_t>(std::min<uint32_t>(r->max_count, kRenderRequestMaxLights));
    count = scene->LightsForPoint(point, capacity, found);
  } else if (request == kScenePropertyLightsInRange) {
    // The cursor holds the index of the next light plus one.
    int32_t cursor = static_cast<int32_t>(reinterpret_cast<intptr_t>(r->cursor)) - 1;
    if (cursor < 0) cursor = 0;
    zFrustum frustum;
    if (r->frustum)
      for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 4; ++k) frustum.planes[i][k] = r->frustum[i][k];
    count = scene->LightsInRange(point, r->frustum ? &frustum : nullptr, cursor, found);
    r->cursor = cursor < 0 ? nullptr : reinterpret_cast<void*>(static_cast<intptr_t>(cursor) + 1);
  }
  r->result_count = static_cast<uint32_t>(count);
  for (int32_t i = 0; i < count && i < kRenderRequestMaxLights; ++i) r->results[i] = found[i]->Light();
  r->answered = 1;
  return true;
}
