// The scene's collision phases: callbacks for the pairs of the previous
// update, the collision parts following their items, detection and the
// overlap solver, traces and the debug drawing.
#include <algorithm>

#include "framework/data_structure/zlog.h"
#include "framework/math/ztransform.h"
#include "framework/math/zvectorops.h"
#include "core/korvane.h"
#include "core/zgeometry.h"
#include "core/zresources.h"
#include "manager/zscene.h"
#include "script/zscriptmaster.h"

namespace {

// Linear search by pointer. Because a destroyed item leaves every list at once, a miss in items_
// means the item is gone.
bool Contains(const std::vector<zMItem*>& list, const zMItem* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// A part's owner is the scene item it belongs to; a null part gives a null item.
zMItem* ItemOf(const GColItem* part) { return part ? static_cast<zMItem*>(part->Owner()) : nullptr; }

// A script Vector made by the Vector class of the root table; null when the
// machine has no such class.
void PushScriptVector(HSQUIRRELVM vm, const zVector& v) {
  // The top is saved so that any failure unwinds to it and pushes one null. Each path leaves
  // exactly one value above the caller's stack.
  const SQInteger top = sq_gettop(vm);
  sq_pushroottable(vm);
  sq_pushstring(vm, "Vector", -1);
  if (SQ_SUCCEEDED(sq_get(vm, -2))) {
    sq_pushroottable(vm);
    sq_pushfloat(vm, v.x);
    sq_pushfloat(vm, v.y);
    sq_pushfloat(vm, v.z);
    sq_pushfloat(vm, 1.0f);
    // The class is called with the root table as its this and then x, y, z and 1, which makes five
    // arguments; the new instance is kept on the stack.
    if (SQ_SUCCEEDED(sq_call(vm, 5, SQTrue, SQFalse))) {
      HSQOBJECT result;
      sq_getstackobj(vm, -1, &result);
      // The reference keeps the instance alive while sq_settop pops it; it is pushed again at the
      // saved top and then released.
      sq_addref(vm, &result);
      sq_settop(vm, top);
      sq_pushobject(vm, result);
      sq_release(vm, &result);
      return;
    }
  }
  sq_settop(vm, top);
  sq_pushnull(vm);
}

// {count: integer, p: [contact points], n: [contact normals]}.
zScriptObject ContactTable(HSQUIRRELVM vm, const GColPair& pair) {
  // The table is wrapped in a zScriptObject and popped, so the VM stack ends as it began.
  sq_newtable(vm);
  sq_pushstring(vm, "count", -1);
  sq_pushinteger(vm, pair.count);
  sq_newslot(vm, -3, SQFalse);
  // Pass 0 fills "p" with contact points and pass 1 fills "n" with normals, one Vector per
  // contact. For count 2, both arrays hold two entries.
  for (int field = 0; field < 2; ++field) {
    sq_pushstring(vm, field == 0 ? "p" : "n", -1);
    sq_newarray(vm, 0);
    for (int32_t i = 0; i < pair.count; ++i) {
      PushScriptVector(vm, field == 0 ? pair.contacts[i].point : pair.contacts[i].normal);
      sq_arrayappend(vm, -2);
    }
    sq_newslot(vm, -3, SQFalse);
  }
  zScriptObject table = zScriptObject::FromStack(vm, -1);
  sq_pop(vm, 1);
  return table;
}

// Kinds 0 to 2 choose a colour; any other kind falls back to the first. The context must be a
// zRenderer.
void DebugLine(void* context, const zVector& from, const zVector& to, int32_t kind) {
  static const zRenderColor kColors[] = {{0.2f, 0.9f, 0.3f, 1.0f}, {0.4f, 0.4f, 0.9f, 0.5f}, {1.0f, 0.2f, 0.2f, 1.0f}};
  static_cast<zRenderer*>(context)->Line3D(from, to, &kColors[kind >= 0 && kind < 3 ? kind : 0]);
}

}  // namespace

void zScene::JoinCollision(zMItem* item) {
  // An already registered part is left alone. The sync runs before Register so the part's previous
  // and current transforms both start at the item's present pose.
  if (!item || !item->CollisionEnabled() || collide_.IsRegistered(&item->Collision())) return;
  SyncItemCollision(item);
  collide_.Register(&item->Collision());
}

void zScene::LeaveCollision(zMItem* item) {
  // Unregisters whether or not collision is enabled, so deactivation always removes the part.
  if (item) collide_.Unregister(&item->Collision());
}

void zScene::SetItemCollision(zMItem* item, bool enabled) {
  if (!item) return;
  item->SetCollisionEnabled(enabled);
  // A part joins only while the item is flagged active and sits in active_. Disabling takes effect
  // at once, whatever the activity.
  if (enabled && item->IsActive() && Contains(active_, item))
    JoinCollision(item);
  else if (!enabled)
    LeaveCollision(item);
}

void zScene::SyncItemCollision(zMItem* item) {
  if (!item) return;
  zVector p, s;
  zMatrix3 r;
  zTxDecompose(item->Core()->WorldMatrix(), p, r, s);
  item->Collision().ResetTransform(p, r, s);
}

// The per-update sync called from UpdateItems. It uses SetTransform rather than ResetTransform and
// does not check for null.
void zScene::SyncCollisionTransform(zMItem* item) {
  zVector p, s;
  zMatrix3 r;
  zTxDecompose(item->Core()->WorldMatrix(), p, r, s);
  item->Collision().SetTransform(p, r, s);
}

void zScene::RunCollisionCallbacks() {
  StartTimer(kTimerCollisionCallback);
  HSQUIRRELVM vm = master_ ? master_->VM() : nullptr;
  // Callbacks may activate, deactivate or delete items: the pairs are
  // copied first, and items destroyed meanwhile are skipped.
  const std::vector<GColPair> pairs = collide_.Pairs();
  for (const GColPair& pair : pairs) {
    zMItem* items[2] = {ItemOf(pair.a), ItemOf(pair.b)};
    zScriptObject contacts;
    bool built = false;
    for (int side = 0; side < 2; ++side) {
      zMItem* self = items[side];
      zMItem* other = items[1 - side];
      // Skips null sides, inactive items and items destroyed by an earlier callback in this loop.
      if (!self || !Contains(items_, self) || !self->IsActive()) continue;
      const zManagerScriptUnit& unit = self->Script();
      if (unit.on_collision_ex.IsNull() && unit.on_collision.IsNull()) continue;
      // The contact table is built at most once per pair, only when a VM exists and this side
      // defines OnCollisionEx. Both sides share it; otherwise contacts stays null.
      if (!built && vm && !unit.on_collision_ex.IsNull()) {
        contacts = ContactTable(vm, pair);
        built = true;
      }
      // The other item is passed as null if it has been destroyed. The last argument tells whether
      // self owns the pair's first part.
      self->OnCollision(Contains(items_, other) ? other : nullptr, contacts, side == 0);
    }
  }
  StopTimer(kTimerCollisionCallback);
}

void zScene::DetectCollisionsAndSolveOverlaps() {
  collide_.Detect();
  SolveOverlaps();
}

void zScene::SolveOverlaps() {
  for (const GColPair& pair : collide_.Pairs()) {
    zMItem* a = ItemOf(pair.a);
    zMItem* b = ItemOf(pair.b);
    if (!a || !b || (a->ItemFlags() & kItemFlagGhost) || (b->ItemFlags() & kItemFlagGhost)) continue;
    const float wa = pair.a->Mass(), wb = pair.b->Mass();
    // Written as a negation so that a NaN sum is skipped as well as a zero one.
    if (!(wa + wb != 0.0f)) continue;
    // Each contact adds the part of its depth the correction does not yet cover.
    zVector c;
    for (int32_t i = 0; i < pair.count; ++i) {
      const GColContact& k = pair.contacts[i];
      // Example: depth 1 along x gives c = (1,0,0). A second contact of depth 1 along x is missing
      // 0 and adds nothing. Depth 0.5 along y then makes c = (1,0.5,0).
      const float missing = k.depth - zVecDot(c, k.normal);
      if (missing > 0.0f) c = zVecAdd(c, zVecScale(k.normal, missing));
    }
    // The correction moves a lighter item less: an item of weight 0 stays.
    const zVector moves[2] = {zVecScale(c, -wa / (wa + wb)), zVecScale(c, wb / (wa + wb))};
    zMItem* items[2] = {a, b};
    const float weights[2] = {wa, wb};
    for (int k = 0; k < 2; ++k) {
      zMItem* item = items[k];
      // Items with no positive weight, without kItemFlagSolveOverlap, or driven by dynamics are
      // not moved.
      if (!(weights[k] > 0.0f) || !(item->ItemFlags() & kItemFlagSolveOverlap) ||
          item->PhysicMode() != kPhysicModeNone)
        continue;
      zItem* core = item->Core();
      // An unlinked item's position is its world position. A linked item is moved by giving it a
      // world matrix with a shifted translation.
      if (!core->Link()) {
        core->SetPosition(zVecAdd(core->Position(), moves[k]));
      } else {
        zMatrix4 world = core->WorldMatrix();
        zTxSetTranslation(world, zVecAdd(zTxGetTranslation(world), moves[k]));
        core->SetMatrix(world);
      }
    }
  }
}

bool zScene::CollisionRaytrace(const zVector& from, const zVector& to, int32_t mask, int32_t kinds,
                               GColTraceHit& hit, zMItem** item) const {
  // Cleared first so that a miss leaves *item null.
  if (item) *item = nullptr;
  if (!collide_.Raytrace(from, to, mask, kinds, hit)) return false;
  if (item) *item = ItemOf(hit.item);
  return true;
}

void zScene::DebugDrawCollision() {
  // The attached renderer comes first, then the engine's; with neither, nothing is drawn.
  zRenderer* r = renderer_ ? renderer_ : (engine_ ? engine_->Renderer() : nullptr);
  if (r) collide_.DebugDraw(&DebugLine, r);
}

// The one place where engine geometry becomes a collision mesh: the
// geometry's positions, triangle indices and triangle materials go through
// GColMeshFromArrays (triangles fanned from the geometry's polygons).
std::shared_ptr<GColMeshTree> zScene::CollisionMeshFromGeometry(zGeometry* geometry) {
  if (!geometry) return nullptr;
  std::vector<zVector> positions;
  std::vector<uint32_t> indices;
  // Caps triangles and positions at 2^24, which keeps the int32 counts passed below in range.
  constexpr size_t kMaxTriangles = size_t(1) << 24;
  if (!geometry->GetTriangleMesh(positions, indices) || indices.empty() || indices.size() / 3 > kMaxTriangles ||
      positions.size() > kMaxTriangles) {
    ZLOG_WARNING("zScene::CollisionMeshFromGeometry") << "Geometry '" << geometry->name
                                                      << "' holds no triangles for a collision mesh.\n";
    return nullptr;
  }
  std::vector<float> xyz;
  xyz.reserve(positions.size() * 3);
  // Positions are flattened to x, y, z triples.
  for (const zVector& p : positions) xyz.insert(xyz.end(), {p.x, p.y, p.z});
  std::vector<int32_t> triangles(indices.begin(), indices.end());
  return GColMeshFromArrays(xyz.data(), static_cast<int32_t>(positions.size()), triangles.data(),
                            static_cast<int32_t>(triangles.size() / 3), nullptr);
}

std::shared_ptr<GColMeshTree> zScene::LoadCollisionMesh(void* scene, const zString& uri) {
  auto* self = static_cast<zScene*>(scene);
  // Returns null with no scene, no engine or an empty URI. A geometry that fails to load also
  // gives null through CollisionMeshFromGeometry.
  if (!self || !self->engine_ || uri.IsEmpty()) return nullptr;
  return CollisionMeshFromGeometry(self->engine_->LoadGeometry(uri));
}
