// Motions and AI paths of a scene file: a motion's samples at and between
// its keys, slots driving an item over frames, group and replica plays,
// path queries, and handles that read as null once their owners are gone.
function V(v) { return format("%.3f %.3f %.3f", v.x + 0.0, v.y + 0.0, v.z + 0.0); }
local scene = g_scene;
print(SceneFromFile(scene, "scene_data/motion.zms"));  // expect: true
local mover = SceneFindItem(scene, "mover");
local slide = ItemGetMotion(mover, "slide");
print(MotionGetName(slide) + " " + MotionGetLength(slide));  // expect: slide 2
print(MotionGetName(ItemGetMotionFromIndex(mover, 1)));       // expect: spin
print(MotionGetName(ItemGetMotion(mover, "absent")) == "");   // expect: true

// The keys, and exact interpolation between linear keys.
print(V(MotionEvaluatePosition(slide, 0.0)));   // expect: 0.000 1.000 0.000
print(V(MotionEvaluatePosition(slide, 1.0)));   // expect: 2.000 3.000 -1.000
print(V(MotionEvaluatePosition(slide, 2.0)));   // expect: 4.000 1.000 -2.000
print(V(MotionEvaluatePosition(slide, 0.25)));  // expect: 0.500 1.500 -0.250
print(V(MotionEvaluatePosition(slide, 1.5)));   // expect: 3.000 2.000 -1.500
print(V(MotionEvaluatePosition(slide, 9.0)));   // expect: 4.000 1.000 -2.000

// Played in slot 0 at 0.1 s per frame, the item follows the motion.
EngineSetFixedDeltaFrame(g_engine, 0.1);
EngineBeginDraw(g_engine);
EngineEndDraw(g_engine);
EngineBeginDraw(g_engine);
EngineEndDraw(g_engine);
ItemSetMotion(mover, 0, slide, 0.0, 1.0, 0.0, 1.0);
print(ItemIsMotionPlaying(mover) + " " + ItemMotionSlotIsPlaying(mover, 0) + " " + ItemMotionSlotIsPlaying(mover, 1)); // expect: true true false
print(MotionGetName(ItemMotionSlotGet(mover, 0)));  // expect: slide
for (local i = 0; i < 6; i += 1) SceneUpdate(scene);
print(V(ItemGetPosition(mover)));                  // expect: 1.000 2.000 -0.500
print(format("%.3f", ItemMotionSlotGetTime(mover, 0)));  // expect: 0.600
ItemSetMotion(mover, 0, slide, 0.0, 1.0, 0.0, 1.0);      // already playing: no restart
print(format("%.3f", ItemMotionSlotGetTime(mover, 0)));  // expect: 0.600
ItemMotionSetPaused(mover, true);
SceneUpdate(scene);
print(ItemMotionGetPaused(mover) + " " + format("%.3f", ItemMotionSlotGetTime(mover, 0)));  // expect: true 0.600
ItemMotionSetPaused(mover, false);
ItemMotionSlotSetClockScale(mover, 0, 4.0);
print(ItemMotionSlotGetClockScale(mover, 0));            // expect: 4
SceneUpdate(scene);
print(format("%.3f", ItemMotionSlotGetTime(mover, 0)));  // expect: 1.000
ItemMotionSlotSetTime(mover, 0, 2.5);
print(ItemMotionSlotIsDone(mover, 0) + " " + ItemIsMotionDone(mover));  // expect: true true
SceneUpdate(scene);  // past the last key: the last sample lands, the slot empties
print(V(ItemGetPosition(mover)));                        // expect: 4.000 1.000 -2.000
print(ItemIsMotionPlaying(mover) + " " + ItemMotionSlotGetTime(mover, 0)); // expect: false 0
print(ItemMotionSlotGetTime(mover, 4) + " " + ItemMotionSlotIsDone(mover, 9)); // expect: -1 true

// A replica plays the same motions at the same times; a group starts
// slot 0 of its members by name.
local eye = SceneFindItem(scene, "eye");
ItemSetMotion(mover, 2, slide, 0.0, 1.0, 0.5, 1.0);
ItemReplicateItemMotion(eye, mover);
print(MotionGetName(ItemMotionSlotGet(eye, 2)) + " " + ItemMotionSlotGetTime(eye, 2)); // expect: slide 0.5
ItemStopMotion(mover);
print(ItemIsMotionPlaying(mover));                       // expect: false
local group = SceneFindGroup(scene, "movers");
GroupSetMotion(group, "slide", 0.0, 1.0);
print(MotionGetName(ItemMotionSlotGet(mover, 0)) + " " + ItemMotionSlotGetTime(mover, 0)); // expect: slide 1
GroupSetMotionClockScale(group, 0.5);
print(ItemMotionSlotGetClockScale(mover, 3));            // expect: 0.5
ItemMotionSlotStop(mover, 0);
GroupSetMotionFromIndex(group, 1, 0.0, 0.0);
print(MotionGetName(ItemMotionSlotGet(mover, 0)));       // expect: spin

// Paths: projection beside a segment, its time, positions, the unnamed path.
local road = SceneFindAIPath(scene, "road");
print(MotionGetName(AIPathGetMotion(road)));             // expect: road
print(V(AIPathGetClosestPoint(road, Vector(4, 3, -2)))); // expect: 4.000 0.000 0.000
print(V(AIPathGetClosestPosition(road, Vector(12, -1, 5)))); // expect: 10.000 0.000 5.000
print(format("%.3f", AIPathGetClosestTime(road, Vector(4, 3, -2))));  // expect: 0.400
print(V(AIPathGetPosition(road, 2.0)));                  // expect: 10.000 0.000 5.000
print(AIPathIsValid(SceneAIPathFind(scene, "Unnamed")) + " " + AIPathIsValid(SceneFindAIPath(scene, "lane"))); // expect: true false
print(V(AIPathGetClosestPoint(NullPath, Vector(1, 1, 1))) + " " + AIPathGetClosestTime(NullPath, Vector(1, 1, 1))); // expect: 0.000 0.000 0.000 -1

SceneDebugPath(scene);  // draws through the null renderer: nothing to see, nothing to fail

// An item may play a path's motion.
local road_motion = AIPathGetMotion(road);
ItemSetMotion(eye, 1, road_motion, 0.0, 1.0, 0.0, 1.0);
print(MotionGetName(ItemMotionSlotGet(eye, 1)));         // expect: road

// Once the content is gone, the paths, their motions and the items' motions
// read as null; the slot that played the path's motion has stopped.
SceneDeleteContent(scene);
print(AIPathGetClosestTime(road, Vector(4, 3, -2)));     // expect: -1
print(MotionGetName(road_motion) + "|" + MotionGetLength(slide)); // expect: |0
SceneLoadAIPath(scene, "scene_data/motion.zms");
SceneLoadAIPath(scene, "scene_data/motion.zms");
print(AIPathIsValid(SceneFindAIPath(scene, "road")));    // expect: true
// expect-log: 4 AI path(s) in world.
EngineSetFixedDeltaFrame(g_engine, -1.0);
