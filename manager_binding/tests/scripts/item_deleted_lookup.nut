// A deleted item is not found by name, even while it waits in the deletion
// queue (SceneFlushDeletionQueue leaves the queue to the next update); an
// item made again under the same name is the one found. Deleting twice,
// then deleting the content, destroys each item once.
local cam = SceneAddCamera(g_scene, "cam");
local first = ObjectGetItem(SceneAddObject(g_scene, "cell"));
local parent = CameraGetItem(SceneAddCamera(g_scene, "board"));
local child = LightGetItem(SceneAddLight(g_scene, "lamp"));
ItemSetParent(child, parent);
print(ObjectIsSame(SceneFindItemChild(g_scene, parent, "lamp"), child)); // expect: true

SceneDeleteItem(g_scene, first);
SceneDeleteItem(g_scene, first);
SceneDeleteItem(g_scene, child);
SceneFlushDeletionQueue(g_scene);
print(ItemIsValid(first) + " " + ItemIsValid(SceneFindItem(g_scene, "cell")));  // expect: true false
print(ItemIsValid(SceneFindItemChild(g_scene, parent, "lamp")));               // expect: false
local second = ObjectGetItem(SceneAddObject(g_scene, "cell"));
print(ObjectIsSame(SceneFindItem(g_scene, "cell"), second));                   // expect: true
print(SceneGetItemList(g_scene).len());                                         // expect: 5

SceneUpdate(g_scene);
print(ItemIsValid(first) + " " + ItemIsValid(child) + " " + SceneGetItemList(g_scene).len()); // expect: false false 3
print(ObjectIsSame(SceneFindItem(g_scene, "cell"), second));                   // expect: true

// Held queue: the item stays queued (and unfound) through updates, and the
// content deletion destroys it once.
SceneEnableItemDeletionQueue(g_scene, true);
SceneDeleteItem(g_scene, second);
SceneUpdate(g_scene);
print(ItemIsValid(second) + " " + ItemIsValid(SceneFindItem(g_scene, "cell"))); // expect: true false
SceneDeleteContent(g_scene);
SceneEnableItemDeletionQueue(g_scene, false);
SceneUpdate(g_scene);
print(ItemIsValid(second) + " " + SceneGetItemList(g_scene).len());            // expect: false 0
