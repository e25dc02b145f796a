// Scene family: the scene object, its items, groups, deletion queue,
// activation, settings, frame phases and diagnostics. Scene handles point at
// the `zScene`, item handles at the `zMItem`, light handles at the `zMLight`
// and group handles at the `zGroup`. A null scene does nothing and answers a
// neutral value; a handle of another kind suspends the machine.
//
// Rows whose native is null belong to systems that are not in this build
// yet (geometry files for preloading, the dynamics world): they are not
// registered. The trigger and recording rows
// live in bind_scene_record.cpp.
#include <vector>

#include "framework/data_structure/zlog.h"
#include "manager/zgroup.h"
#include "manager/zlight.h"
#include "manager/zmitem.h"
#include "manager/zscene.h"
#include "manager/zsceneio.h"
#include "manager_binding/bind_scene_record.h"
#include "manager_binding/zbindpush.h"
#include "manager_binding/zbindregistry.h"

namespace {

// Every scene function takes the scene from argument 2.
#define KV_SCENE(var) KV_BIND_HANDLE(var, zScene, 2, kHandleScene)

// Item handles carry the item's life record: once the item is destroyed
// they read as null.
SQInteger PushItem(HSQUIRRELVM v, int32_t type, zMItem* item) {
  // Returns 1 so a binding can return its result directly.
  zPushItemHandle(v, type, item);
  return 1;
}
SQInteger PushColor(HSQUIRRELVM v, const zRenderColor& c) {
  // When the vector cannot be pushed, 0 is returned and the function answers no value.
  return zBindPushVector(v, zVector{c.r, c.g, c.b, c.a}) ? 1 : 0;
}
// Group handles carry the group's life record: once the group is
// destroyed they read as null.
SQInteger PushGroup(HSQUIRRELVM v, zGroup* group) {
  // A group without a life record gets a plain handle that is not cleared when the group is
  // destroyed. A null group pushes a null group handle.
  if (group && group->Life())
    zPushScriptHandleWithLife(v, kHandleSceneGroup, group, group->Life());
  else
    zBindPushHandle(v, kHandleSceneGroup, group);
  return 1;
}
SQInteger PushItemArray(HSQUIRRELVM v, const std::vector<zMItem*>& items) {
  // The array is created first, so a scene with no items still answers an empty array.
  sq_newarray(v, 0);
  for (zMItem* item : items) {
    if (!item) continue;  // a hole left by a destruction during a walk
    zPushItemHandle(v, kHandleItem, item);
    sq_arrayappend(v, -2);
  }
  return 1;
}
zRenderColor ColorOf(const zVector& v) { return zRenderColor{v.x, v.y, v.z, v.w}; }

// --- loading --------------------------------------------------------------------------------

// SceneFromFile, SceneFromZML (scene, path) -> bool.
SQInteger SceneFromFile(HSQUIRRELVM v) {
  KV_SCENE(scene);
  const char* path = zBindString(v, 3);
  // False for a null scene, a missing path or a failed load.
  return zBindReturnBool(v, scene && path && zSceneFromFile(*scene, zString(path)));
}

// ScenePreloadResources (scene, path) -> bool: the geometries of the file's objects into the cache.
SQInteger ScenePreloadResources(HSQUIRRELVM v) {
  KV_SCENE(scene);
  const char* path = zBindString(v, 3);
  // Same checks as SceneFromFile; the answer is the preload's result.
  return zBindReturnBool(v, scene && path && zScenePreloadResources(*scene, zString(path)));
}

// SceneFromFileStoreGroup, SceneFromZMLStoreGroup (scene, path, flags) ->
// the group of what was read, or null.
SQInteger SceneFromFileStoreGroup(HSQUIRRELVM v) {
  KV_SCENE(scene);
  const char* path = zBindString(v, 3);
  // Flags fall back to kFlagLoadAll (-1, every bit set). A value of 1 | 2 = 3 asks for just
  // FlagLoadCamera and FlagLoadLight.
  const int32_t flags = static_cast<int32_t>(zBindInteger(v, 4, kFlagLoadAll));
  zGroup* group = nullptr;
  // group starts null, so if the call leaves it unset, the answer is a null group handle.
  if (scene && path) zSceneFromMetaFileStoreGroup(*scene, zString(path), true, flags, &group);
  return PushGroup(v, group);
}

// --- scene object ---------------------------------------------------------------------------

SQInteger SceneEnd(HSQUIRRELVM v) {
  KV_SCENE(scene);
  if (scene) scene->RequestEnd();
  return 0;
}

SQInteger SceneSetGlobal(HSQUIRRELVM v) {
  KV_SCENE(scene);
  if (scene) scene->SetGlobal();
  return 0;
}

SQInteger SceneGetScriptInstance(HSQUIRRELVM v) {
  KV_SCENE(scene);
  // A scene whose script instance is null answers null.
  if (scene && !scene->Script().Instance().IsNull()) {
    HSQOBJECT instance = scene->Script().Instance().Object();
    sq_pushobject(v, instance);
  } else {
    sq_pushnull(v);
  }
  return 1;
}

// SceneSetScript (scene, uri, class): stored; SceneSetup creates the instance.
SQInteger SceneSetScript(HSQUIRRELVM v) {
  KV_SCENE(scene);
  const char* uri = zBindString(v, 3);
  const char* class_name = zBindString(v, 4);
  if (scene && uri && class_name) scene->SetScript(zString(uri), zString(class_name));
  return 0;
}

SQInteger SceneGetName(HSQUIRRELVM v) {
  KV_SCENE(scene);
  // A null scene answers the empty string. A length of -1 lets sq_pushstring measure the C string
  // itself.
  sq_pushstring(v, scene ? scene->Name().CStr() : "", -1);
  return 1;
}

SQInteger SceneSetup(HSQUIRRELVM v) {
  KV_SCENE(scene);
  if (scene) scene->Setup(true, 1);
  return 0;
}

SQInteger SceneReset(HSQUIRRELVM v) {
  KV_SCENE(scene);
  if (scene) scene->Reset();
  return 0;
}

SQInteger SceneUpdate(HSQUIRRELVM v) {
  KV_SCENE(scene);
  // kSceneUpdateAll is always used; scripts cannot choose a subset of the update.
  if (scene) scene->Update(kSceneUpdateAll);
  return 0;
}

SQInteger SceneAudit(HSQUIRRELVM v) {
  KV_SCENE(scene);
  if (scene) scene->Audit();
  return 0;
}

SQInteger SceneRecordLocation(HSQUIRRELVM v) {
  KV_SCENE(scene);
  if (scene) scene->RecordLocation();
  return 0;
}

// --- deletion ---------------------------------------------------------------------------------

SQInteger SceneDeleteItem(HSQUIRRELVM v) {
  KV_SCENE(scene);
  KV_BIND_HANDLE(item, zMItem, 3, kHandleItem);
  // Item handles read null once the item is destroyed, as PushItem's handles carry its life
  // record.
  if (scene && item) scene->DeleteItem(item);
  return 0;
}

SQInteger SceneSetItemDeletionDelay(HSQUIRRELVM v) {
  KV_SCENE(scene);
  if (scene) scene->SetItemDeletionDelay(zBindFloat(v, 3));
  return 0;
}

SQInteger SceneEnableItemDeletionQueue(HSQUIRRELVM v) {
  KV_SCENE(scene);
  // The script name maps onto SetDeletionHold, with argument 3 as the hold state.
  if (scene) scene->SetDeletionHold(zBindBool(v, 3));
  return 0;
}

SQInteger SceneDeleteContent(HSQUIRRELVM v) {
  KV_SCENE(scene);
  if (scene) scene->DeleteContent();
  return 0;
}

// Kept for old scripts: the queue is flushed by the next update.
SQInteger SceneFlushDeletionQueue(HSQUIRRELVM v) {
  KV_SCENE(scene);
  (void)scene;
  return 0;
}

// --- lights ------------------------------------------------------------------------------------

SQInteger SceneAddLight(HSQUIRRELVM v) {
  KV_SCENE(scene);
  const char* name = zBindString(v, 3);
  // A null scene or name skips AddLight and answers a null light handle.
  zMLight* light = scene && name ? scene->AddLight(zString(name)) : nullptr;
  return PushItem(v, kHandleLight, light);
}

SQInteger SceneDeleteLight(HSQUIRRELVM v) {
  KV_SCENE(scene);
  const char* name = zBindString(v, 3);
  if (scene && name) scene->DeleteLight(zString(name));
  return 0;
}

SQInteger SceneDeleteAllLights(HSQUIRRELVM v) {
  KV_SCENE(scene);
  if (scene) scene->DeleteAllLights();
  return 0;
}

// --- settings ------------------------------------------------------------------------------------

SQInteger SceneGetAmbientIntensity(HSQUIRRELVM v) {
  KV_SCENE(scene);
  // Ambient and fog settings are public scene fields, read and written directly with no range
  // check. Getters answer 0 for a null scene.
  return zBindReturnFloat(v, scene ? scene->ambient_intensity : 0.0f);
}

SQInteger SceneSetAmbientIntensity(HSQUIRRELVM v) {
  KV_SCENE(scene);
  if (scene) scene->ambient_intensity = zBindFloat(v, 3);
  return 0;
}

SQInteger SceneGetAmbientColor(HSQUIRRELVM v) {
  KV_SCENE(scene);
  // PushColor maps r, g, b, a to x, y, z, w, the reverse of ColorOf. A colour set and then read
  // comes back unchanged.
  return PushColor(v, scene ? scene->ambient_color : zRenderColor{0, 0, 0, 0});
}

SQInteger SceneSetAmbientColor(HSQUIRRELVM v) {
  KV_SCENE(scene);
  KV_BIND_VECTOR(color, 3);
  if (scene) scene->ambient_color = ColorOf(color);
  return 0;
}

SQInteger SceneGetFogColor(HSQUIRRELVM v) {
  KV_SCENE(scene);
  return PushColor(v, scene ? scene->fog_color : zRenderColor{0, 0, 0, 0});
}

SQInteger SceneGetFogNear(HSQUIRRELVM v) {
  KV_SCENE(scene);
  return zBindReturnFloat(v, scene ? scene->fog_near : 0.0f);
}

SQInteger SceneGetFogFar(HSQUIRRELVM v) {
  KV_SCENE(scene);
  return zBindReturnFloat(v, scene ? scene->fog_far : 0.0f);
}

// SceneSetFog (scene, enabled, colour, near, far): fog is on while far > 0,
// so a disabled fog keeps far at 0.
SQInteger SceneSetFog(HSQUIRRELVM v) {
  KV_SCENE(scene);
  // Argument 3 and the colour are read before the null scene check.
  const bool enabled = zBindBool(v, 3);
  KV_BIND_VECTOR(color, 4);
  if (!scene) return 0;
  scene->fog_color = ColorOf(color);
  scene->fog_near = zBindFloat(v, 5);
  // SceneSetFog(scene, false, c, 10, 100) stores colour c, fog_near 10 and fog_far 0. Only far
  // depends on enabled.
  scene->fog_far = enabled ? zBindFloat(v, 6) : 0.0f;
  return 0;
}

SQInteger SceneSetRenderless(HSQUIRRELVM v) {
  KV_SCENE(scene);
  if (scene) scene->SetRenderless(zBindBool(v, 3));
  return 0;
}

// --- drawing ---------------------------------------------------------------------------------------

SQInteger SceneRegisterAsPropertyCallback(HSQUIRRELVM v) {
  KV_SCENE(scene);
  KV_BIND_HANDLE(renderer, zRenderer, 3, kHandleRenderer);
  // Both handles must be non-null before the scene is attached to the renderer.
  if (scene && renderer) scene->AttachToRenderer(renderer);
  return 0;
}

SQInteger SceneRenderSetup(HSQUIRRELVM v) {
  KV_SCENE(scene);
  // Argument 3 is a SceneRenderFlag mask: 1 | 2 = 3 asks for a viewport clear and disabled scripts
  // together.
  if (scene) scene->RenderSetup(static_cast<uint32_t>(zBindInteger(v, 3)));
  return 0;
}

SQInteger SceneRender(HSQUIRRELVM v) {
  KV_SCENE(scene);
  if (scene) scene->Render(static_cast<uint32_t>(zBindInteger(v, 3)));
  return 0;
}

SQInteger SceneRenderToQueue(HSQUIRRELVM v) {
  KV_SCENE(scene);
  // Always renders to the queue with the viewport clear flag; scripts cannot pass flags here.
  if (scene) scene->RenderToQueue(kSceneRenderFlagClearViewport);
  return 0;
}

SQInteger SceneRenderUI(HSQUIRRELVM v) {
  KV_SCENE(scene);
  // Draws the scene UI with no flags.
  if (scene) scene->RenderUI(0);
  return 0;
}

// --- diagnostics ------------------------------------------------------------------------------------

SQInteger ScenePrintItemList(HSQUIRRELVM v) {
  KV_SCENE(scene);
  if (scene) scene->PrintItemList();
  return 0;
}

SQInteger SceneDebug(HSQUIRRELVM v) {
  KV_SCENE(scene);
  if (scene) scene->DebugDraw();
  return 0;
}

SQInteger SceneDebugPath(HSQUIRRELVM v) {
  KV_SCENE(scene);
  if (scene) scene->DebugDrawPaths();
  return 0;
}

// SceneCreateProfiler (scene, font description, font picture base path).
SQInteger SceneCreateProfiler(HSQUIRRELVM v) {
  KV_SCENE(scene);
  const char* description = zBindString(v, 3);
  const char* pictures = zBindString(v, 4);
  // Nothing is created unless both strings are present.
  if (scene && description && pictures) scene->CreateProfiler(description, pictures);
  return 0;
}

SQInteger SceneUpdateProfiler(HSQUIRRELVM v) {
  KV_SCENE(scene);
  if (scene) scene->UpdateProfiler();
  return 0;
}

// --- items and groups ---------------------------------------------------------------------------------

SQInteger SceneGetItemList(HSQUIRRELVM v) {
  KV_SCENE(scene);
  // A null scene answers an empty array.
  return PushItemArray(v, scene ? scene->Items() : std::vector<zMItem*>());
}

SQInteger SceneGetItemChildrenList(HSQUIRRELVM v) {
  KV_SCENE(scene);
  KV_BIND_HANDLE(item, zMItem, 3, kHandleItem);
  // Needs both scene and item; otherwise the array is empty.
  return PushItemArray(v, scene && item ? scene->Children(item) : std::vector<zMItem*>());
}

SQInteger SceneFindItem(HSQUIRRELVM v) {
  KV_SCENE(scene);
  const char* name = zBindString(v, 3);
  return PushItem(v, kHandleItem, scene && name ? scene->Find(zString(name)) : nullptr);
}

// SceneFindItemChild (scene, parent, name): a null parent finds unlinked items.
SQInteger SceneFindItemChild(HSQUIRRELVM v) {
  KV_SCENE(scene);
  KV_BIND_HANDLE(parent, zMItem, 3, kHandleItem);
  const char* name = zBindString(v, 4);
  // parent is passed even when null, which searches unlinked items as noted above.
  return PushItem(v, kHandleItem, scene && name ? scene->Find(zString(name), parent) : nullptr);
}

SQInteger SceneDuplicateItem(HSQUIRRELVM v) {
  KV_SCENE(scene);
  KV_BIND_HANDLE(item, zMItem, 3, kHandleItem);
  // A null scene or item, or a failed duplicate, answers a null item handle.
  return PushItem(v, kHandleItem, scene && item ? scene->DuplicateItem(item) : nullptr);
}

SQInteger SceneDeleteGroup(HSQUIRRELVM v) {
  KV_SCENE(scene);
  KV_BIND_HANDLE(group, zGroup, 3, kHandleSceneGroup);
  // Group handles read null once the group is destroyed, since PushGroup gives them the group's
  // life record.
  if (scene && group) scene->DeleteGroup(group);
  return 0;
}

SQInteger SceneFindGroup(HSQUIRRELVM v) {
  KV_SCENE(scene);
  const char* name = zBindString(v, 3);
  return PushGroup(v, scene && name ? scene->FindGroup(zString(name)) : nullptr);
}

// --- dynamics ------------------------------------------------------------------------------

SQInteger ScenePhysicEnableDeactivation(HSQUIRRELVM v) {
  KV_SCENE(scene);
  if (scene) scene->Dynamics().deactivation = zBindBool(v, 3);
  return 0;
}

SQInteger SceneSetPhysicContactSolverIteration(HSQUIRRELVM v) {
  KV_SCENE(scene);
  // Clamping keeps an out-of-range script integer from wrapping when stored as int32.
  if (scene) scene->Dynamics().contact_iterations = zBindInt32Clamped(v, 3);
  return 0;
}

SQInteger SceneSetPhysicConstraintSolverIteration(HSQUIRRELVM v) {
  KV_SCENE(scene);
  if (scene) scene->Dynamics().constraint_iterations = zBindInt32Clamped(v, 3);
  return 0;
}

SQInteger SceneSetPhysicFrequency(HSQUIRRELVM v) {
  KV_SCENE(scene);
  if (scene) scene->Dynamics().frequency = zBindFloat(v, 3);
  return 0;
}

SQInteger SceneGetPhysicFrequency(HSQUIRRELVM v) {
  KV_SCENE(scene);
  // -1 marks a null scene, unlike the settings getters above, which answer 0.
  return zBindReturnFloat(v, scene ? scene->Dynamics().frequency : -1.0f);
}

SQInteger SceneSetGravity(HSQUIRRELVM v) {
  KV_SCENE(scene);
  KV_BIND_VECTOR(gravity, 3);
  // w is forced to 0 whatever the script vector holds.
  if (scene) scene->Dynamics().gravity = zVector{gravity.x, gravity.y, gravity.z, 0.0f};
  return 0;
}

SQInteger SceneFindConstraint(HSQUIRRELVM v) {
  KV_SCENE(scene);
  const char* name = zBindString(v, 3);
  TauConstraint* c = scene && name ? scene->Dynamics().FindConstraint(zString(name)) : nullptr;
  // The constraint handle is pushed plain, without a life record.
  return zBindReturnHandle(v, kHandlePhysicConstraint, c);
}

SQInteger SceneDebugPhysicSystem(HSQUIRRELVM v) {
  KV_SCENE(scene);
  if (scene) scene->DebugDrawPhysics();
  return 0;
}

// --- collision --------------------------------------------------------------------------------

SQInteger SceneDebugCollisionSystem(HSQUIRRELVM v) {
  KV_SCENE(scene);
  if (scene) scene->DebugDrawCollision();
  return 0;
}

// ScenePhysicAllocateCollisionNode (scene, pairs, contacts): bounds of the
// collision buffers (values below 1 keep the current bound), logged.
SQInteger ScenePhysicAllocateCollisionNode(HSQUIRRELVM v) {
  KV_SCENE(scene);
  if (scene) scene->Dynamics().AllocateBuffers(zBindInt32Clamped(v, 3), zBindInt32Clamped(v, 4));
  return 0;
}

// Expects [table, value] on top of the stack. Pushing the key gives [table, value, key].
// sq_push(-2) gives [table, value, key, value], and sq_remove(-3) gives [table, key, value].
// sq_newslot(-3) then sets table[key] = value, leaving the table on top.
void NewSlot(HSQUIRRELVM v, const char* key) {
  sq_pushstring(v, key, -1);
  sq_push(v, -2);
  sq_remove(v, -3);
  sq_newslot(v, -3, SQFalse);
}

// SceneCollisionRaytrace (scene, from, to, mask, kinds) -> {hit} and, on a
// hit, {shape, item, material, p, n, d}.
SQInteger SceneCollisionRaytrace(HSQUIRRELVM v) {
  KV_SCENE(scene);
  KV_BIND_VECTOR(from, 3);
  KV_BIND_VECTOR(to, 4);
  const int32_t mask = static_cast<int32_t>(zBindInteger(v, 5));
  const int32_t kinds = static_cast<int32_t>(zBindInteger(v, 6));
  GColTraceHit hit;
  zMItem* item = nullptr;
  // A null scene counts as a miss, and the scene's lookup is never called.
  const bool found = scene && scene->CollisionRaytrace(from, to, mask, kinds, hit, &item);
  sq_newtable(v);
  sq_pushbool(v, found ? SQTrue : SQFalse);
  NewSlot(v, "hit");
  // On a miss the table holds only "hit" set to false.
  if (!found) return 1;
  // The shape handle comes from the hit item. With no item, a null shape handle stands in so the
  // slot is still filled.
  if (item)
    item->PushPartHandle(v, kHandleCollisionShape, hit.shape);
  else
    zBindPushHandle(v, kHandleCollisionShape, nullptr);
  NewSlot(v, "shape");
  // zPushItemHandle is also given a null item when none was hit, so "item" is always present on a
  // hit.
  zPushItemHandle(v, kHandleItem, item);
  NewSlot(v, "item");
  // Mesh triangles name their material by index; the engine's geometry
  // materials are not reachable from collision meshes yet.
  zBindPushHandle(v, kHandleMaterial, nullptr);
  NewSlot(v, "material");
  zVector p = hit.point, n = hit.normal;
  // Both vectors get w = 1 before being pushed.
  p.w = 1.0f, n.w = 1.0f;
  // If a vector cannot be pushed, the function answers no value instead of a partial table.
  if (!zBindPushVector(v, p)) return 0;
  NewSlot(v, "p");
  if (!zBindPushVector(v, n)) return 0;
  NewSlot(v, "n");
  sq_pushfloat(v, hit.distance);
  NewSlot(v, "d");
  return 1;
}

// The trigger and record rows use natives from bind_scene_record. SceneRecordNew takes no handle
// argument.
const zBindFunction kFunctions[] = {
    {"ScenePreloadResources", ".us", ScenePreloadResources},
    {"SceneFromFile", ".us", SceneFromFile},
    {"SceneFromZML", ".us", SceneFromFile},
    {"SceneFromFileStoreGroup", ".usi", SceneFromFileStoreGroup},
    {"SceneFromZMLStoreGroup", ".usi", SceneFromFileStoreGroup},
    {"SceneDeleteItem", ".uu", SceneDeleteItem},
    {"SceneEnd", ".u", SceneEnd},
    {"SceneSetGlobal", ".u", SceneSetGlobal},
    {"SceneGetScriptInstance", ".u", SceneGetScriptInstance},
    {"SceneSetScript", ".uss", SceneSetScript},
    {"SceneGetName", ".u", SceneGetName},
    {"SceneSetup", ".u", SceneSetup},
    {"SceneReset", ".u", SceneReset},
    {"SceneUpdate", ".u", SceneUpdate},
    {"SceneAudit", ".u", SceneAudit},
    {"SceneRecordLocation", ".u", SceneRecordLocation},
    {"SceneSetItemDeletionDelay", ".uf", SceneSetItemDeletionDelay},
    {"SceneEnableItemDeletionQueue", ".ub", SceneEnableItemDeletionQueue},
    {"SceneDeleteContent", ".u", SceneDeleteContent},
    {"SceneFlushDeletionQueue", ".u", SceneFlushDeletionQueue},
    {"SceneAddLight", ".us", SceneAddLight},
    {"SceneDeleteLight", ".us", SceneDeleteLight},
    {"SceneDeleteAllLights", ".u", SceneDeleteAllLights},
    {"SceneGetAmbientIntensity", ".u", SceneGetAmbientIntensity},
    {"SceneSetAmbientIntensity", ".uf", SceneSetAmbientIntensity},
    {"SceneGetAmbientColor", ".u", SceneGetAmbientColor},
    {"SceneSetAmbientColor", ".ux", SceneSetAmbientColor},
    {"SceneGetFogColor", ".u", SceneGetFogColor},
    {"SceneGetFogNear", ".u", SceneGetFogNear},
    {"SceneGetFogFar", ".u", SceneGetFogFar},
    {"SceneSetFog", ".ubxff", SceneSetFog},
    {"SceneSetRenderless", ".ub", SceneSetRenderless},
    {"SceneRegisterAsPropertyCallback", ".uu", SceneRegisterAsPropertyCallback},
    {"SceneRenderSetup", ".ui", SceneRenderSetup},
    {"SceneRender", ".ui", SceneRender},
    {"SceneRenderToQueue", ".u", SceneRenderToQueue},
    {"SceneRenderUI", ".u", SceneRenderUI},
    {"SceneCreateProfiler", ".uss", SceneCreateProfiler},
    {"SceneUpdateProfiler", ".u", SceneUpdateProfiler},
    {"ScenePrintItemList", ".u", ScenePrintItemList},
    {"SceneDebugCollisionSystem", ".u", SceneDebugCollisionSystem},
    {"SceneDebugPhysicSystem", ".u", SceneDebugPhysicSystem},
    {"SceneDebugPath", ".u", SceneDebugPath},
    {"SceneDebug", ".u", SceneDebug},
    {"SceneGetItemList", ".u", SceneGetItemList},
    {"SceneGetItemChildrenList", ".uu", SceneGetItemChildrenList},
    {"SceneFindItem", ".us", SceneFindItem},
    {"SceneFindItemChild", ".uus", SceneFindItemChild},
    {"SceneDuplicateItem", ".uu", SceneDuplicateItem},
    {"SceneDeleteGroup", ".uu", SceneDeleteGroup},
    {"SceneFindGroup", ".us", SceneFindGroup},
    {"ScenePhysicAllocateCollisionNode", ".uii", ScenePhysicAllocateCollisionNode},
    {"ScenePhysicEnableDeactivation", ".ub", ScenePhysicEnableDeactivation},
    {"SceneSetPhysicContactSolverIteration", ".ui", SceneSetPhysicContactSolverIteration},
    {"SceneSetPhysicConstraintSolverIteration", ".ui", SceneSetPhysicConstraintSolverIteration},
    {"SceneSetPhysicFrequency", ".uf", SceneSetPhysicFrequency},
    {"SceneGetPhysicFrequency", ".u", SceneGetPhysicFrequency},
    {"SceneSetGravity", ".ux", SceneSetGravity},
    {"SceneFindConstraint", ".us", SceneFindConstraint},
    {"SceneCollisionRaytrace", ".uxxii", SceneCollisionRaytrace},
    {"SceneRaytraceTriggerList", ".uxxi", zBindSceneRaytraceTriggerList},
    {"SceneRecordStartReplay", ".uu", zBindSceneRecordStartReplay},
    {"SceneRecordEndReplay", ".uu", zBindSceneRecordEndReplay},
    {"SceneRecordReplay", ".uuf", zBindSceneRecordReplay},
    {"SceneRecordNew", ".", zBindSceneRecordNew},
    {"SceneRecordDelete", ".u", zBindSceneRecordDelete},
    {"SceneRecordSnapshot", ".uu", zBindSceneRecordSnapshot},
    {"SceneRecordMaterialSnapshot", ".uuu", zBindSceneRecordMaterialSnapshot},
    {"SceneRecordDropOlderSamples", ".uf", zBindSceneRecordDropOlderSamples},
    {"SceneRecordFinalize", ".uu", zBindSceneRecordFinalize},
    {"SceneRecordGetDuration", ".u", zBindSceneRecordGetDuration},
    {"SceneRecordMemoryFootPrint", ".u", zBindSceneRecordMemoryFootPrint},
};

// SceneRenderFlagDefault equals SceneRenderFlagClearViewport. Load flags are distinct powers of
// two from 1 to 1024, and FlagLoadAll is -1, so every bit is set.
const zBindConstant kConstants[] = {
    {"SceneRenderFlagNone", 0},
    {"SceneRenderFlagClearViewport", 1},
    {"SceneRenderFlagDisableScript", 2},
    {"SceneRenderFlagDefault", 1},
    {"FlagLoadCamera", 1},
    {"FlagLoadLight", 2},
    {"FlagLoadObject", 4},
    {"FlagLoadTrigger", 8},
    {"FlagLoadGroup", 16},
    {"FlagLoadSettings", 32},
    {"FlagLoadGlobals", 128},
    {"FlagLoadMotion", 64},
    {"FlagLoadCollision", 256},
    {"FlagLoadPhysic", 512},
    {"FlagLoadPath", 1024},
    {"FlagLoadAll", -1},
};

const zBindNullHandle kNullHandles[] = {
    {"NullItem", 23},
};

}  // namespace

// The register hook comes from bind_scene_record, since this file defines no OnRegister of its
// own.
const zBindFamily kBindSceneFamily = {"Scene", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    kConstants, sizeof(kConstants) / sizeof(kConstants[0]), kNullHandles, sizeof(kNullHandles) / sizeof(kNullHandles[0]), zBindSceneRecordRegister};
