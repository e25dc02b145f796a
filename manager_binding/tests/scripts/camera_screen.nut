// Camera projections: world to screen and back, field of view bounds,
// clipping, aspect ratio and the current camera.
function V(v) { return format("%.3f %.3f %.3f", v.x + 0.0, v.y + 0.0, v.z + 0.0); }
function S(v) { return format("%.3f %.3f", v.x + 0.0, v.y + 0.0); }
local first = SceneAddCamera(g_scene, "first");
local cam = SceneAddCamera(g_scene, "cam");
print(ObjectIsSame(SceneGetCurrentCamera(g_scene), first)); // expect: true
SceneSetCurrentCamera(g_scene, cam);
print(ObjectIsSame(SceneGetCurrentCamera(g_scene), cam));   // expect: true
SceneSetCurrentCamera(g_scene, NullItem);
print(ObjectIsSame(SceneGetCurrentCamera(g_scene), first)); // expect: true
print(format("%.2f", CameraGetFov(cam) * 180 / PI));        // expect: 34.71
print(GetGlobalAspectRatio() + " " + CameraGetAspectRatio(cam)); // expect: 1 -1
local item = CameraGetItem(cam);
ItemSetPosition(item, Vector(1, 2, 3));
ItemSetRotation(item, Vector(0.3, -0.8, 0.1));
// Straight ahead is the middle of the screen; behind the camera cannot be shown.
local ahead = Vector(0, 0, 7) * ItemGetMatrix(item);
print(S(CameraWorldToScreen(cam, ahead)));         // expect: 0.500 0.500
local behind = CameraWorldToScreen(cam, Vector(0, 0, -1) * ItemGetMatrix(item));
print(behind.x + " " + behind.y + " " + behind.z + " " + behind.w); // expect: -1 -1 -1 -1
print(V(CameraScreenToWorld(cam, 0.5, 0.5)) == V(Vector(0, 0, 1) * ItemGetMatrix(item))); // expect: true
// Round trips over the screen and depths, with both reference axes and
// changed fields of view.
local screens = [[0, 0], [1, 1], [0.25, 0.75], [0.9, 0.1]];
local depths = [0.5, 3, 40];
foreach (axis in [true, false]) {
  CameraSetAspectRatioRefAxis(cam, axis);
  foreach (fov in [0.3, 1.2, 2.5]) {
    CameraSetFov(cam, fov);
    local good = 0, count = 0;
    foreach (s in screens)
      foreach (d in depths) {
        local w = CameraScreenToWorldPlane(cam, s[0], s[1], d);
        local back = CameraWorldToScreen(cam, w);
        local depth = (w * ItemGetInverseMatrix(item)).z;
        if (fabs(back.x - s[0]) < 1e-3 && fabs(back.y - s[1]) < 1e-3 && fabs(depth - d) < 1e-3 * d) ++good;
        ++count;
      }
    print(axis + " " + fov + " " + good + "/" + count);
  }
}
// expect: true 0.3 12/12
// expect: true 1.2 12/12
// expect: true 2.5 12/12
// expect: false 0.3 12/12
// expect: false 1.2 12/12
// expect: false 2.5 12/12
// Field of view bounds.
CameraSetFov(cam, 0);
print(format("%.6f", CameraGetFov(cam)));          // expect: 0.008727
// The widest angle, 3.1407201, gives a zoom below 0.1: the zoom stays at 0.1.
CameraSetFov(cam, 3.2);
print(format("%.5f", CameraGetFov(cam)));          // expect: 2.94226
CameraSetClipping(cam, 0.01, 10);
CameraSetAspectRatio(cam, 0.75);
print(CameraGetAspectRatio(cam));                  // expect: 0.75
SetGlobalAspectRatio(1.5);
print(GetGlobalAspectRatio());                     // expect: 1.5
// A null camera answers -1 and logs for the functions that change it.
local none = ItemCastToCamera(NullItem);
print(CameraGetFov(none) + " " + CameraGetAspectRatio(none)); // expect: -1 -1
CameraSetFov(none, 1);
CameraSetClipping(none, 1, 2);
// expect-log: CameraSetFov
// expect-log: CameraSetClipping
