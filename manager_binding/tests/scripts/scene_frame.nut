// Scene family: set-up, reset, the frame update with the scene and item
// scripts, drawing without recursion, deletion and activation from inside
// callbacks, and the deletion hold.
local scene = g_scene;
SceneSetScript(scene, "scene_data/rig.nut", "Stage");
print(SceneGetScriptInstance(scene) == null);      // expect: true
print(SceneFromFile(scene, "scene_data/rig.zms"));  // expect: true
SceneSetup(scene);
// The items' scripts in creation order, then the scene's.
// expect: sun: setup
// expect: lamp: setup
// expect: door: setup
// expect: stage: setup
SceneReset(scene);
// expect: sun: reset
// expect: lamp: reset
// expect: door: reset
// expect: stage: reset
local stage = SceneGetScriptInstance(scene);
print(stage.frames);                                // expect: 0

// One frame: scene first, then the active items (the sun is inactive).
SceneUpdate(scene);
// expect: stage: update 1
// expect: lamp: update
// expect: door: update

// Drawing: a callback is never called from itself, and a drawing asked
// while one is under way does nothing, so each outer call ends.
SceneRender(scene, SceneRenderFlagDefault);
// expect: stage: render done
// expect: stage: render ui
SceneRenderToQueue(scene);  // OnRenderDone's SceneRender gives the interface
// expect: stage: render done
// expect: stage: render ui
SceneRenderUI(scene);       // OnRenderUI's SceneRender queues the scene
// expect: stage: render ui
// expect: stage: render done

// An update asked from inside the update is ignored.
stage.plan = function(s) { SceneUpdate(s); }
SceneUpdate(scene);
// expect: stage: update 2
// expect: lamp: update
// expect: door: update
// expect-log: [*] zScene::Update
// expect-log: Called again from a callback of the same phase of scene '

// Deletion from inside the scene's OnUpdate: the lamp is queued (no longer
// updated this frame, destroyed at the start of the next), the door is
// switched off and on again (OnActivate twice, still active).
stage.plan = function(s) {
  SceneDeleteItem(s, SceneFindItem(s, "lamp"));
  SceneDeleteItem(s, SceneFindItem(s, "lamp"));
  GroupActivate(SceneFindGroup(s, "lights"), false);
  SceneDeleteItem(s, NullItem);
}
SceneUpdate(scene);
// expect: stage: update 3
// expect: lamp: activate false
// expect: door: update
stage.plan = null;
SceneUpdate(scene);
// expect: lamp: delete
// expect: stage: update 4
// expect: door: update
print(SceneGetItemList(scene).len());               // expect: 4

// With the hold flag, a deleted item stays listed but is not updated, and
// it is not found by name any more.
SceneEnableItemDeletionQueue(scene, true);
local door = SceneFindItem(scene, "door");
SceneDeleteItem(scene, door);
SceneUpdate(scene);
// expect: stage: update 5
print(SceneGetItemList(scene).len() + " " + ObjectIsValid(door));  // expect: 4 true
print(ObjectIsValid(SceneFindItem(scene, "door")));  // expect: false
// expect-log: [*] zScene::Find
// expect-log: No item named 'door' in scene '
SceneEnableItemDeletionQueue(scene, false);
SceneUpdate(scene);
// expect: door: delete
// expect: stage: update 6
print(ObjectIsValid(SceneFindItem(scene, "door")));  // expect: false

// The whole content from inside OnUpdate: the frame goes on safely, the
// scene script stays.
stage.plan = function(s) { SceneDeleteContent(s); }
SceneUpdate(scene);
// expect: stage: update 7
// expect: stage: delete
// expect: sun: delete
print(SceneGetItemList(scene).len());               // expect: 0
stage.plan = null;
SceneUpdate(scene);                                 // no camera: nothing runs
print(SceneGetScriptInstance(scene).frames);        // expect: 7
SceneEnd(scene);
SceneReset(scene);
// expect: stage: reset
