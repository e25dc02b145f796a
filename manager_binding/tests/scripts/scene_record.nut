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
