// Triggers: an item moved by its script through a gate gets OnTrigger while
// inside, OnEnterTrigger and OnExitTrigger once each; the gate gets
// OnItemEnter and OnItemExit once each; entering runs in that order within
// one update and leaving shows in the update after the last inside test.
local scene = g_scene;
print(SceneFromFile(scene, "trigger_data/gate.zms"));      // expect: true
SceneSetup(scene);
local gate = SceneFindItem(scene, "gate");
local walker = SceneFindItem(scene, "walker");
for (local i = 0; i < 10; i++) SceneUpdate(scene);
// expect: in gate at 2.5
// expect: enter walker gate
// expect: gate enter gate walker
// expect: in gate at 3
// expect: in gate at 3.5
// expect: exit walker gate
// expect: gate exit gate walker

// Trigger rays meet the box from 0 to 1 of the gate's space (x from 3 to 5).
local hit = SceneRaytraceTriggerList(scene, Vector(4.5, 0.5, -5), Vector(0, 0, 1), -1);
print(ObjectIsSame(hit, gate));                              // expect: true
print(ObjectIsValid(SceneRaytraceTriggerList(scene, Vector(2.5, 0.5, -5), Vector(0, 0, 1), -1))); // expect: false
print(ObjectIsValid(SceneRaytraceTriggerList(scene, Vector(4.5, 0.5, -5), Vector(0, 0, 1), 4))); // expect: false

// Deleting an item that is inside calls the exit pair before it goes.
ItemSetPosition(walker, Vector(3, 0, 0));
SceneUpdate(scene);
// expect: in gate at 3
// expect: enter walker gate
// expect: gate enter gate walker
SceneDeleteItem(scene, walker);
SceneUpdate(scene);
// expect: exit walker gate
// expect: gate exit gate walker
print(ObjectIsValid(walker));                                // expect: false
SceneDeleteContent(scene);
