// Item handles handed out by the scene and group functions read as null
// once their item is destroyed: nothing reaches a freed item.
local scene = g_scene;
print(SceneFromFile(scene, "scene_data/rig.zms"));             // expect: true
local door = SceneFindItem(scene, "door");
local listed = SceneGetItemList(scene);
local lamp = GroupFindItem(SceneFindGroup(scene, "lights"), "lamp");
local copy = SceneDuplicateItem(scene, door);
print(ItemIsValid(door) + " " + ItemIsValid(lamp) + " " + ItemIsValid(copy)); // expect: true true true
SceneDeleteItem(scene, door);
SceneDeleteItem(scene, lamp);
SceneDeleteItem(scene, copy);
SceneUpdate(scene);
print(ItemIsValid(door) + " " + ItemIsValid(lamp) + " " + ItemIsValid(copy)); // expect: false false false
print(ItemIsValid(listed[4]) + " [" + ItemGetName(listed[4]) + "]"); // expect: false []
ItemSetPosition(door, Vector(1, 2, 3));                        // does nothing
print(ItemIsValid(SceneFindItem(scene, "pivot")));             // expect: true
