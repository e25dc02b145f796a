// An item handle given to a Light function suspends the machine.
local light = SceneAddLight(g_scene, "lamp");
LightSetDiffuseIntensity(light, 2.0);
print("before");                                         // expect: before
LightSetDiffuseIntensity(LightGetItem(light), 2.0);
print("not reached");
// expect-state: suspended
