// Sounds: loaded once per set and path, set up by the mixer unless auto
// set-up is off; a missing file still answers an empty, registered sound.
TestTrace();
local tone = EngineLoadSound(g_engine, g_tmp + "/tone.wav");
print(TestSoundFrames(tone));                                                        // expect: 4
print(ObjectIsSame(EngineLoadSound(g_engine, g_tmp + "//tone.wav"), tone));          // expect: true
print(TestTrace());                     // expect: renderer[] mixer[setup-sound]
// expect-log: Loading sound '

local missing = EngineLoadSound(g_engine, g_tmp + "/missing.wav");
print(ObjectIsValid(missing) + " " + TestSoundFrames(missing));                      // expect: true 0
// expect-log: [!] Korvane::LoadSound
// expect-log: /missing.wav', could not load sound.
print(ObjectIsValid(EngineLoadSound(g_engine, "")));                                 // expect: false
print(TestSet());                       // expect: textures=0 sounds=2 geometries=0 pictures=0
TestTrace();

// Deferred set-up: nothing reaches the mixer until SetupResources.
EngineSetResourceAutoSetup(g_engine, false);
EngineSetResourceSet(g_engine, EngineNewResourceSet(g_engine));
EngineLoadSound(g_engine, g_tmp + "/tone.wav");
print(TestTrace());                     // expect: renderer[] mixer[]
EngineSetupResources(g_engine);
print(TestTrace());                     // expect: renderer[] mixer[setup-sound]
EngineSetResourceAutoSetup(g_engine, true);
