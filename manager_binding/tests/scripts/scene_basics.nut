// Scene family: loading, lookups, lists, lights, groups, settings.
function V(v) { return format("%.2f %.2f %.2f %.2f", v.x, v.y, v.z, v.w); }
function Same(a, b) { return ObjectIsSame(a, b); }
local scene = g_scene;
print(SceneGetName(scene));                                   // expect: runner
print(SceneFromFile(scene, "scene_data/rig.zms"));            // expect: true
print(SceneFromZML(scene, "scene_data/no_such.zms"));         // expect: false
// expect-log: Could not load scene 'scene_data/no_such.zms'.

// Lookups: creation order, children, link-aware search, misses.
local items = SceneGetItemList(scene);
local pivot = SceneFindItem(scene, "pivot");
local eye = SceneFindItem(scene, "eye");
local lamp = SceneFindItem(scene, "lamp");
print(items.len());                                           // expect: 5
print(Same(items[0], pivot) + " " + Same(items[1], eye) + " " + Same(items[3], lamp)); // expect: true true true
local children = SceneGetItemChildrenList(scene, pivot);
print(children.len() + " " + Same(children[0], eye));        // expect: 1 true
print(SceneGetItemChildrenList(scene, lamp).len());           // expect: 0
print(Same(SceneFindItemChild(scene, pivot, "eye"), eye));    // expect: true
print(ObjectIsValid(SceneFindItemChild(scene, lamp, "eye"))); // expect: false
// expect-log: No item named 'eye' in scene '
print(ObjectIsValid(SceneFindItem(scene, "nobody")));         // expect: false
// expect-log: No item named 'nobody' in scene '
print(SceneGetItemList(scene).len());                         // expect: 5

// Lights: added at once, deleted at once (not through the queue).
local bulb = SceneAddLight(scene, "bulb");
print(ObjectIsValid(bulb) + " " + SceneGetItemList(scene).len()); // expect: true 6
SceneDeleteLight(scene, "bulb");
print(SceneGetItemList(scene).len());                         // expect: 5
SceneDeleteLight(scene, "bulb");                              // gone already: nothing
SceneAddLight(scene, "spare");
SceneAddLight(scene, "spare2");
print(SceneGetItemList(scene).len());                         // expect: 7
SceneDeleteAllLights(scene);
print(SceneGetItemList(scene).len());                         // expect: 3
print(ObjectIsValid(SceneFindItem(scene, "lamp")));           // expect: false

// Groups: the file's group lost its two lights with them.
local lights = SceneFindGroup(scene, "lights");
print(ObjectIsValid(lights) + " " + GroupGetItemList(lights).len()); // expect: true 0
print(ObjectIsValid(SceneFindGroup(scene, "none")));          // expect: false
// A second read into the same scene, collected into a group named after the path.
local g = SceneFromFileStoreGroup(scene, "scene_data/rig.zms", FlagLoadLight | FlagLoadCamera);
print(ObjectIsValid(g) + " " + GroupGetItemList(g).len());   // expect: true 3
print(Same(SceneFindGroup(scene, "scene_data/rig.zms"), g));  // expect: true
print(ObjectIsValid(SceneFromZMLStoreGroup(scene, "scene_data/no_such.zms", FlagLoadAll))); // expect: false
SceneDeleteGroup(scene, g);                                   // the group goes, its items are queued
print(ObjectIsValid(SceneFindGroup(scene, "scene_data/rig.zms")) + " " + SceneGetItemList(scene).len()); // expect: false 6
SceneUpdate(scene);
print(SceneGetItemList(scene).len());                         // expect: 3
// A handle of the destroyed group reads as null: no effect, neutral answers.
print(ObjectIsValid(g) + " " + GroupGetItemList(g).len());   // expect: false 0
GroupSetInvisible(g, true);
SceneDeleteGroup(scene, SceneFindGroup(scene, "none"));       // a null group: nothing

// Duplicates: same kind, named "_", a fresh item of the scene.
local door = SceneFindItem(scene, "door");
local copy = SceneDuplicateItem(scene, door);
print(Same(SceneFindItem(scene, "_"), copy) + " " + Same(copy, door)); // expect: true false
print(ObjectIsValid(SceneDuplicateItem(scene, NullItem)));    // expect: false

// Settings.
print(SceneGetAmbientIntensity(scene));                       // expect: 1
SceneSetAmbientIntensity(scene, 0.5);
print(SceneGetAmbientIntensity(scene));                       // expect: 0.5
print(V(SceneGetAmbientColor(scene)));                        // expect: 0.00 0.00 0.00 1.00
SceneSetAmbientColor(scene, Vector(0.25, 0.5, 0.75, 0.5));
print(V(SceneGetAmbientColor(scene)));                        // expect: 0.25 0.50 0.75 0.50
SceneSetFog(scene, true, Vector(1, 0.5, 0, 1), 10.0, 100.0);
print(V(SceneGetFogColor(scene)) + " " + SceneGetFogNear(scene) + " " + SceneGetFogFar(scene)); // expect: 1.00 0.50 0.00 1.00 10 100
SceneSetFog(scene, false, Vector(1, 1, 1, 1), 5.0, 50.0);
print(SceneGetFogNear(scene) + " " + SceneGetFogFar(scene));  // expect: 5 0
print(SceneGetPhysicFrequency(scene));                        // expect: 60
SceneSetPhysicFrequency(scene, 120.0);
print(SceneGetPhysicFrequency(scene));                        // expect: 120
SceneSetGravity(scene, Vector(0, -1, 0));
SceneSetPhysicContactSolverIteration(scene, 4);
SceneSetPhysicConstraintSolverIteration(scene, 5);
ScenePhysicEnableDeactivation(scene, false);
SceneSetRenderless(scene, true);
SceneRenderSetup(scene, SceneRenderFlagClearViewport);
SceneSetRenderless(scene, false);
SceneSetItemDeletionDelay(scene, 2.0);
// expect-log: [|] SceneSetItemDeletionDelay() is deprecated, please use SceneEnableItemDeletionQueue() instead.
SceneFlushDeletionQueue(scene);
SceneSetGlobal(scene);
print(Same(g_scene, scene) + " " + g_clock_fq);               // expect: true 10000

// Diagnostics only read the scene.
ScenePrintItemList(scene);
// expect-log: [|] Dumping scene content
// expect-log: [|] Camera list follows (1 entries) :
// expect-log: [|] Light list follows (0 entries) :
// expect-log: [|] Group list follows (1 entries) :
// expect-log: [|]   - eye (Linked to 'pivot'), (Active: yes, Invisible: no)
SceneAudit(scene);
// expect-log: Running scene audit:
// expect-log: Audit complete.
SceneDebug(scene);
SceneDebugPhysicSystem(scene);
SceneUpdateProfiler(scene);  // no profiler yet: nothing
SceneCreateProfiler(scene, "missing_font.zml", "missing_font");
// expect-log: Failed to load raster font description file 'missing_font.zml'.
SceneUpdateProfiler(scene);
print(SceneGetItemList(scene).len());                         // expect: 4
