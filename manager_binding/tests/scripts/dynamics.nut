// Dynamics: a rigid ball dropped on a static floor comes to rest on it and
// sleeps; an impulse wakes it and makes it jump; a rod hangs from a hinge
// read from the scene file; null items answer neutral values.
function V(v) { return format("(%g, %g, %g)", v.x, v.y, v.z); }
local scene = g_scene;
EngineResetClock(g_engine);  // frames of 0.0166 s from here on
print(SceneFromFile(scene, "scene_data/dynamics.zms"));     // expect: true
SceneSetup(scene);
SceneReset(scene);
local ball = SceneFindItem(scene, "ball");
local rod = SceneFindItem(scene, "rod");
print(ItemGetPhysicMode(ball) + " " + ItemGetPhysicMode(SceneFindItem(scene, "floor"))); // expect: 1 0
print(SceneGetPhysicFrequency(scene));                        // expect: 60
local hinge = SceneFindConstraint(scene, "hinge");
print(ConstraintGetAnchorHookWorld(hinge).x);                 // expect: 20

// The rod turns: its inertia comes from its collision shape.
ItemUpdateInertiaTensorFromCollision(rod);
ItemReset(rod);
print(ItemGetMass(rod) + " " + V(ItemGetCenterOfMass(rod)));  // expect: 1 (0, 0, 0)

function Run(frames) { for (local i = 0; i < frames; ++i) SceneUpdate(scene); }

// Three seconds of frames.
Run(180);
local p = ItemGetPosition(ball);
print(fabs(p.y - 0.5) < 0.05);                                // expect: true
print(ItemGetLinearVelocity(ball).Len() < 0.05);              // expect: true
print(ItemIsSleeping(ball));                                  // expect: true
// Told about every step while awake (a step dropped by the step budget of a
// slow frame included), and about the others while asleep.
local counts = ItemGetScriptInstance(ball);
print(counts.steps > 60 && counts.slept > 0);                 // expect: true
print(counts.steps + counts.dropped + counts.slept >= 179);   // expect: true

// A push up: awake again, and off the floor a few frames later.
ItemApplyLinearImpulse(ball, Vector(0, 5, 0));
print(ItemIsSleeping(ball));                                  // expect: false
Run(10);
print(ItemGetPosition(ball).y > 1.0);                         // expect: true
Run(240);
print(fabs(ItemGetPosition(ball).y - 0.5) < 0.05);            // expect: true

// The rod swung down from its hinge and kept its length.
local centre = ItemGetPosition(rod);
print(fabs(centre.Dist(Vector(20, 5, 0)) - 1) < 0.01);        // expect: true
print(centre.y < 4.9);                                        // expect: true
print(ConstraintGetCurrentHookDistance(hinge) < 0.01);        // expect: true

// Null handles: setters do nothing, getters answer neutral values.
ItemApplyLinearImpulse(NullItem, Vector(1, 0, 0));
print(ItemIsSleeping(NullItem) + " " + ItemGetPhysicMode(NullItem));  // expect: false 0
print(ItemGetLinearVelocity(NullItem).Len());                 // expect: 0
print(SceneGetPhysicFrequency(ItemGetScene(NullItem)));      // expect: -1
print(ConstraintGetCurrentHookDistance(SceneFindConstraint(scene, "none"))); // expect: 0.1
