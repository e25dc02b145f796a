// Handles of an item that was destroyed read as null: the functions do
// nothing with them and answer neutral values (no freed item is reached).
local camera = SceneAddCamera(g_scene, "cam");
local doomed = CameraGetItem(SceneAddCamera(g_scene, "doomed"));
local lamp = LightGetItem(SceneAddLight(g_scene, "lamp"));
local light = ItemCastToLight(lamp);
ItemSetPosition(doomed, Vector(1, 2, 3));
print(ItemIsValid(doomed) + " " + ItemGetName(doomed)); // expect: true doomed
SceneDeleteItem(g_scene, doomed);
SceneUpdate(g_scene);
print(ItemIsValid(doomed) + " [" + ItemGetName(doomed) + "]"); // expect: false []
ItemSetPosition(doomed, Vector(4, 5, 6));
print(ItemGetPosition(doomed).x);                       // expect: 0
SceneDeleteLight(g_scene, "lamp");
print(ItemIsValid(lamp) + " " + ObjectIsValid(light));  // expect: false false
LightSetDiffuseIntensity(light, 2.0);
print(ItemIsValid(CameraGetItem(camera)));              // expect: true
