// An item handle is not a camera handle: Camera functions suspend on it.
local item = CameraGetItem(SceneAddCamera(g_scene, "cam"));
print(CameraGetFov(ItemCastToCamera(item)) > 0);  // expect: true
CameraSetFov(item, 1.0);
print("not reached");
// expect-state: suspended
