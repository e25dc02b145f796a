// Light handles and their item: conversions both ways, the light's item
// transform, and a null light doing nothing.
local light = SceneAddLight(g_scene, "lamp");
local item = LightGetItem(light);
print(ItemGetName(item) + " " + (ItemGetType(item) == ItemTypeLight)); // expect: lamp true
print(ObjectIsSame(ItemCastToLight(item), light));       // expect: true
print(ItemCompare(ItemDerivedCastToItem(light), item));  // expect: true
print(ObjectIsValid(ItemCastToCamera(item)));            // expect: false
LightSetDiffuseColor(light, Vector(1, 0.5, 0.25));
LightSetDiffuseIntensity(light, 3.0);
ItemSetPosition(item, Vector(0, 4, 0));
print(ItemGetWorldPosition(item).y);                     // expect: 4
// A null light (the light of a camera item) does nothing.
local none = ItemCastToLight(CameraGetItem(SceneAddCamera(g_scene, "cam")));
LightSetDiffuseIntensity(none, 2.0);
LightSetDiffuseColor(none, Vector(1, 1, 1));
print(ObjectIsValid(LightGetItem(none)));                // expect: false
// A Matrix4 is not a colour.
LightSetDiffuseColor(light, Matrix4());
// expect-result: 0
// expect-running: 0
// expect-log: invalid instance type
