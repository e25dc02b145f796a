// Collision: a ball rolls onto a crate; the callbacks of the update after
// the one whose detection first found them touching carry the pair (the
// ball registered first, so it is the pair's first item); traces answer the
// crate's top face; masks and deactivation keep items apart.
local scene = g_scene;
print(SceneFromFile(scene, "scene_data/collision.zms"));  // expect: true
SceneSetup(scene);
SceneReset(scene);
local ball = SceneFindItem(scene, "ball");
local crate = SceneFindItem(scene, "crate");
print(ItemGetMass(crate));                                 // expect: 2
print(ItemGetMass(NullItem));                              // expect: 0

// Frame by frame the ball moves 0.5 towards the crate. The sphere and the
// cuboid touch once the ball's centre is closer than 1 to the crate's.
local frame = 0;
function Frame(dx) {
  local p = ItemGetPosition(ball);
  ItemSetPosition(ball, Vector(p.x + dx, p.y, p.z));
  frame++;
  print("frame " + frame + " x " + (p.x + dx));
  SceneUpdate(scene);
  print("collided " + ItemCollided(ball) + " " + ItemCollided(crate));
}
SceneUpdate(scene);
Frame(0.5);
// expect: frame 1 x -2.5
// expect: collided false false
Frame(0.5);
// expect: frame 2 x -2
// expect: collided false false
Frame(0.5);
// expect: frame 3 x -1.5
// expect: collided false false
Frame(0.5);   // centre 1 from the crate's: exactly touching is not a contact
// expect: frame 4 x -1
// expect: collided false false
Frame(0.25);  // 0.25 deep: found by this update's detection
// expect: frame 5 x -0.75
// expect: collided true true
Frame(0.0);   // reported by the next update, first item first; parts that
              // stood still keep their collided flags
// expect: frame 6 x -0.75
// expect: ball: hit crate first true count 1 p (-0.25, 0, 0) n (1, 0, 0)
// expect: crate: hit ball
// expect: collided true true

// Straight down onto the crate: its top face at y = 0.5.
local t = SceneCollisionRaytrace(scene, Vector(0.25, 10, 0), Vector(0.25, -10, 0), 1, CollisionTraceAll);
print(t.hit + " " + ItemGetName(t.item) + " " + t.d + " " + V(t.p) + " " + V(t.n));
// expect: true crate 9.5 (0.25, 0.5, 0) (0, 1, 0)
print(ItemCompare(ShapeGetItem(t.shape), crate));          // expect: true
print(ShapeGetMass(t.shape));                              // expect: 2
// Spheres only: the crate is not seen.
print(SceneCollisionRaytrace(scene, Vector(0.25, 10, 0), Vector(0.25, -10, 0), 1, CollisionTraceSphere).hit);
// expect: false
// The ball seen from above when spheres are asked for.
local b = SceneCollisionRaytrace(scene, Vector(-0.75, 10, 0), Vector(-0.75, -10, 0), -1, CollisionTraceSphere);
print(ItemGetName(b.item) + " " + b.d);                    // expect: ball 9.5
// A mask the crate's self mask (1) does not share.
print(SceneCollisionRaytrace(scene, Vector(0.25, 10, 0), Vector(0.25, -10, 0), 2, CollisionTraceAll).hit);
// expect: false

// Masks: self mask 1 against mask 2 never pairs (the crate did not move:
// its flag stays from its last detection).
ItemSetCollisionMask(crate, 2);
Frame(0.01);
// expect: frame 7 x -0.74
// expect: collided false true
ItemSetCollisionMask(crate, 1);
Frame(0.01);
// expect: frame 8 x -0.73
// expect: collided true true

// Shapes from script: a new shape has no type until it gets a mesh.
local s = ItemAddCollisionShape(crate);
ShapeSetMass(s, 0.5);
ShapeSetFriction(s, 0.3, 0.2);
ShapeSetRestitution(s, 0.1);
print(ItemGetMass(crate));                                 // expect: 2.5
print(ItemCompare(ShapeGetItem(ItemGetShapeFromIndex(crate, 1)), crate));  // expect: true
print(ShapeGetMass(ItemGetShapeFromIndex(crate, 2)));                       // expect: 0
print(ShapeGetMass(ItemGetShapeFromIndex(crate, -1)));                      // expect: 0

// Switched off, the crate is neither traced nor collided.
ItemCollisionActivate(crate, false);
print(SceneCollisionRaytrace(scene, Vector(0.25, 10, 0), Vector(0.25, -10, 0), 1, CollisionTraceAll).hit);
// expect: false
Frame(0.01);
// expect: frame 9 x -0.72
// expect: collided false false
ItemCollisionActivate(crate, true);
SceneDebugCollisionSystem(scene);
ScenePhysicAllocateCollisionNode(scene, 16, 64);
// Once the crate is destroyed its shape handles read as null.
SceneDeleteItem(scene, crate);
SceneUpdate(scene);
print(ShapeGetMass(s));                                    // expect: 0
