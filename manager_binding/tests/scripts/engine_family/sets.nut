// Resource sets: a new set is not current until chosen; loads fill the
// current set; DeleteAllResources empties only the current set.
local def = EngineGetResourceSet(g_engine);
local set = EngineNewResourceSet(g_engine);
print(ObjectIsValid(set) + " " + ObjectIsSame(EngineGetResourceSet(g_engine), def));  // expect: true true
print(ObjectIsSame(EngineSetResourceSet(g_engine, set), def));                       // expect: true
print(ObjectIsSame(EngineGetResourceManagerSet(g_engine), set));                     // expect: true

local canvas = EngineCreateCanvasTexture(g_engine, 8, 4);
local sound = EngineLoadSound(g_engine, g_tmp + "/tone.wav");
print(TestSet());                       // expect: textures=1 sounds=1 geometries=0 pictures=0
print(ObjectIsSame(EngineFindTexture(g_engine, "tx"), canvas));                      // expect: true

// Back to the default set (a null set handle selects it): the texture stays
// where it was created.
local none = EngineGetResourceSet(g_no_engine);
print(ObjectIsValid(none));                                                          // expect: false
print(ObjectIsSame(EngineSetResourceManagerSet(g_engine, none), set));               // expect: true
print(ObjectIsSame(EngineGetResourceSet(g_engine), def));                            // expect: true
print(ObjectIsValid(EngineFindTexture(g_engine, "tx")));                             // expect: false
local kept = EngineCreateTexture(g_engine, 2, 2, true);
print(TestSet());                       // expect: textures=1 sounds=0 geometries=0 pictures=0

// Releasing the batch: only the set's own resources go, with their device data.
TestTrace();
EngineSetResourceSet(g_engine, set);
EngineDeleteAllResources(g_engine);
print(TestSet());                       // expect: textures=0 sounds=0 geometries=0 pictures=0
print(TestTrace());                     // expect: renderer[release-texture] mixer[release-sound]
print(ObjectIsSame(EngineGetResourceSet(g_engine), set));                            // expect: true
EngineSetResourceSet(g_engine, def);
print(TestSet());                       // expect: textures=1 sounds=0 geometries=0 pictures=0
print(ObjectIsSame(EngineFindTexture(g_engine, "tx"), kept));                        // expect: true

// A second new set goes to the front; the manager spelling makes sets too.
local third = EngineNewResourceManagerSet(g_engine);
print(ObjectIsValid(third) + " " + ObjectIsSame(third, set));                        // expect: true false
