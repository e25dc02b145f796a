// A handle of another kind given to an Item function suspends the machine
// before the native does anything.
local camera = SceneAddCamera(g_scene, "cam");
local item = CameraGetItem(camera);
ItemSetPosition(item, Vector(1, 2, 3));
print("before");                                  // expect: before
ItemSetPosition(camera, Vector(4, 5, 6));
print("not reached");
// expect-state: suspended
// expect-running: 1
