// Scene recording from scripts: records are script objects freed with their
// handle; a null record does nothing.
local scene = g_scene;
local cam = CameraGetItem(SceneAddCamera(scene, "rec_cam"));
local r = SceneRecordNew();
print(ObjectIsValid(r));                                      // expect: true
print(SceneRecordMemoryFootPrint(r));                         // expect: 24
print(SceneRecordSnapshot(scene, r));                         // expect: true
ItemSetPosition(cam, Vector(4, 0, 0));
print(SceneRecordSnapshot(scene, r));                         // expect: true
print(SceneRecordMemoryFootPrint(r));                         // expect: 8296
print(SceneRecordGetDuration(r));                             // expect: 0
print(SceneRecordFinalize(scene, r));                         // expect: true
// expect-log: [H] Finalizing scene record...
print(SceneRecordStartReplay(scene, r));                      // expect: true
SceneRecordReplay(scene, r, 0.0);
print(ItemGetWorldPosition(cam).x);                           // expect: 4
local other = SceneRecordNew();
print(SceneRecordEndReplay(scene, other));                    // expect: false
print(SceneRecordEndReplay(scene, r));                        // expect: true
SceneRecordDelete(r);
// expect-log: [*] SceneRecordDelete
print(SceneRecordDropOlderSamples(r, -1.0));                  // expect: 2
print(SceneRecordGetDuration(r));                             // expect: 0
r = null;
other = null;

// Interface windows: the exclusion flag, one window or every window of a
// 2D scene; a recorded window is placed by the replay, an excluded one not.
local ui = SceneGetUI(scene);
local w = UIAddWindow(ui, 3, 10.0, 10.0, 100.0, 50.0);
local hud = UIAddWindow(ui, 4, 0.0, 0.0, 32.0, 32.0);
print(WindowGetExcludeFromRecord(w));                         // expect: false
WindowSetExcludeFromRecord(w, true);
print(WindowGetExcludeFromRecord(w));                         // expect: true
UISetExcludeFromRecord(ui, false);
print(WindowGetExcludeFromRecord(w));                         // expect: false
WindowSystemSetExcludeFromRecord(ui, true);
print(WindowGetExcludeFromRecord(hud));                       // expect: true
WindowSetExcludeFromRecord(w, false);
print(WindowGetExcludeFromRecord(NullWindow));                // expect: false
local wr = SceneRecordNew();
WindowSetPosition(w, 60.0, 10.0);
WindowSetPosition(hud, 5.0, 5.0);
SceneRecordSnapshot(scene, wr);
WindowSetPosition(w, 99.0, 10.0);
WindowSetPosition(hud, 7.0, 7.0);
SceneRecordStartReplay(scene, wr);
SceneRecordReplay(scene, wr, 0.0);
print(WindowGetPosition(w).x + " " + WindowGetPosition(hud).x); // expect: 60 7
SceneRecordEndReplay(scene, wr);
wr = null;
