// Canvas and sized textures: created in the current set, set up at once,
// found by name, deleted once.
TestTrace();
local canvas = EngineCreateCanvasTexture(g_engine, 16, 8);
local plain = EngineCreateTexture(g_engine, 4, 4, false);
print(TestTrace());                     // expect: renderer[setup-texture,setup-texture] mixer[]
print(TestSet());                       // expect: textures=2 sounds=0 geometries=0 pictures=0
// Both are named "tx": the newest is found first.
print(ObjectIsSame(EngineFindTexture(g_engine, "tx"), plain));                       // expect: true
print(ObjectIsValid(EngineFindTexture(g_engine, "missing")));                        // expect: false

EngineDeleteTexture(g_engine, plain);
print(TestTrace());                     // expect: renderer[release-texture] mixer[]
print(ObjectIsSame(EngineFindTexture(g_engine, "tx"), canvas));                      // expect: true
// A null texture does nothing; a texture no longer in the set is refused.
EngineDeleteTexture(g_engine, NullTexture);
EngineDeleteTexture(g_engine, plain);
print(TestSet());                       // expect: textures=1 sounds=0 geometries=0 pictures=0
print(TestTrace());                     // expect: renderer[] mixer[]
// expect-log: [!] EngineDeleteTexture
// expect-log: Texture is not in the current resource set, not deleted.

// A bad size still answers a texture (empty, the error logged).
local bad = EngineCreateCanvasTexture(g_engine, 0, 99999);
print(ObjectIsValid(bad));                                                           // expect: true
// expect-log: bad canvas size 0x99999.
print(EngineUnloadPicture(g_engine, "nothing.tga"));                                 // expect: false

// Statistics of the current set.
EnginePrintResourceStatistics(g_engine);
// expect-log: Dumping engine resource statistics:
// expect-log:   - 0 geometries,
// expect-log:   - 2 texture(s),
// expect-log:   - 0 sound(s).
