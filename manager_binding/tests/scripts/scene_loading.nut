// Scene loading extras: preloading resources, the "threaded" load (done at once).
local scene = g_scene;
print(ScenePreloadResources(scene, "scene_data/objects.zms"));   // expect: true
// expect-log: Preloading scene 'scene_data/objects.zms' resources...
print(SceneGetItemList(scene).len());                           // expect: 0
print(ScenePreloadResources(scene, "scene_data/no_such.zms"));   // expect: false
print(SceneFromZMLThreaded(scene, "scene_data/objects.zms") == null); // expect: true
print(SceneGetItemList(scene).len());                           // expect: 3
local a = ItemCastToObject(SceneFindItem(scene, "a"));
local b = ItemCastToObject(SceneFindItem(scene, "b"));
print(ObjectIsSame(ObjectGetGeometry(a), ObjectGetGeometry(b))); // expect: true
// Skin motions of an object without bones do nothing.
ObjectSetSkinMotion(a, "walk", 0.5, 1.0, 0.0, false);
ObjectSetSkinMotionClockScale(a, 2.0);
ObjectStopAllSkinMotion(a);
print("done");                                                  // expect: done
