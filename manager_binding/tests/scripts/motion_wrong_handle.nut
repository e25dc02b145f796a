// A handle of another kind in a motion's place suspends the machine before
// the native does anything; a null motion only answers neutral values.
function V(v) { return format("%.3f %.3f %.3f", v.x + 0.0, v.y + 0.0, v.z + 0.0); }
local item = CameraGetItem(SceneAddCamera(g_scene, "cam"));
local none = ItemGetMotion(item, "none");
print(MotionGetName(none) + "|" + MotionGetLength(none));  // expect: |0
print(V(MotionEvaluatePosition(none, 1.0)));                  // expect: 0.000 0.000 0.000
ItemSetMotion(item, 0, none, 0.0, 1.0, 0.0, 1.0);
print(ItemIsMotionPlaying(item));                                       // expect: false
ItemSetMotion(item, 0, item, 0.0, 1.0, 0.0, 1.0);
print("not reached");
// expect-state: suspended
// expect-running: 1
